// Shows the title its opener gave it; nothing more yet.
#include "iphone/Classes/QXPlayerControl.h"

#include "platform/ui/label.h"

void QXPlayerControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
}
