// Shows the title its opener gave it; nothing more yet.
#include "iphone/Classes/QXTrainContentViewController.h"

#include "platform/ui/label.h"

void QXTrainContentViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
}
