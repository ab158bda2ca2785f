// Shows the title its opener gave it; nothing more yet.
#include "iphone/Classes/QXIntrodocutionViewController.h"

#include "platform/ui/label.h"

void QXIntrodocutionViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
}
