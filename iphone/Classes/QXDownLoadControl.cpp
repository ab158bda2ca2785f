// Shows the title its opener gave it; nothing more yet.
#include "iphone/Classes/QXDownLoadControl.h"

#include "platform/ui/label.h"

void QXDownLoadControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
}
