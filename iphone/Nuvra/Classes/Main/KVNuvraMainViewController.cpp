// A white page under the title until the library's shelves arrive.
#include "iphone/Nuvra/Classes/Main/KVNuvraMainViewController.h"

#include "platform/ui/color.h"
#include "platform/ui/view.h"

void KVNuvraMainViewController::viewDidLoad() {
  view()->setBackgroundColor(qx::ui::Color::whiteColor());
}
