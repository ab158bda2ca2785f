// Shows the title its opener gave it; nothing more yet.
#include "iphone/Classes/QXCourseDetailControl.h"

#include "platform/ui/label.h"

void QXCourseDetailControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
}
