// Shows the title its opener gave it; nothing more yet.
#include "iphone/Classes/QXExamControl.h"

#include "platform/ui/label.h"

void QXExamControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
}
