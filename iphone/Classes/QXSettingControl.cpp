// Shows the title its opener gave it; nothing more yet.
#include "iphone/Classes/QXSettingControl.h"

#include "platform/ui/label.h"

void QXSettingControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
}
