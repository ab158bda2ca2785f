// Shows the title its opener gave it; nothing more yet.
#include "iphone/Classes/QXQaControl.h"

#include "platform/ui/label.h"

void QXQaControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
}
