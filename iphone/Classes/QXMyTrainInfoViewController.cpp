// Shows the title its opener gave it; nothing more yet.
#include "iphone/Classes/QXMyTrainInfoViewController.h"

#include "platform/ui/label.h"

void QXMyTrainInfoViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
}
