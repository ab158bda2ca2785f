// Shows the title its opener gave it; nothing more yet.
#include "iphone/Classes/QXQuestionDetailControl.h"

#include "platform/ui/label.h"

void QXQuestionDetailControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
}
