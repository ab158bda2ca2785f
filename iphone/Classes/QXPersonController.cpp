// Shows the title its opener gave it; nothing more yet.
#include "iphone/Classes/QXPersonController.h"

#include "platform/ui/label.h"

void QXPersonController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
}
