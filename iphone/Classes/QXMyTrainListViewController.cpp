// Shows the title its opener gave it; nothing more yet.
#include "iphone/Classes/QXMyTrainListViewController.h"

#include "platform/ui/label.h"

void QXMyTrainListViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
}
