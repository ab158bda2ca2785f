// Shows the title its opener gave it; nothing more yet.
#include "iphone/Classes/QXKmsQaViewController.h"

#include "platform/ui/label.h"

void QXKmsQaViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
}
