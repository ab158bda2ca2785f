// Shows the title its opener gave it; nothing more yet.
#include "iphone/Classes/QXRecentControl.h"

#include "platform/ui/label.h"

void QXRecentControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
}
