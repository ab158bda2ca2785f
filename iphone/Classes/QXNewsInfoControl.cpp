// Shows the title its opener gave it; nothing more yet.
#include "iphone/Classes/QXNewsInfoControl.h"

#include "platform/ui/label.h"

void QXNewsInfoControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
}
