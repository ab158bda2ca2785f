// Shows the title its opener gave it; nothing more yet.
#include "iphone/Classes/QXSurveyListControl.h"

#include "platform/ui/label.h"

void QXSurveyListControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
}
