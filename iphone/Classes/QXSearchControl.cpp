// Shows the title its opener gave it; nothing more yet.
#include "iphone/Classes/QXSearchControl.h"

#include "platform/ui/label.h"

void QXSearchControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
}
