// Shows the title its opener gave it; nothing more yet.
#include "iphone/Classes/QXAddressControl.h"

#include "platform/ui/label.h"

void QXAddressControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
}
