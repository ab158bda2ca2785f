// Shows the title its opener gave it; nothing more yet.
#include "iphone/Classes/QXTrainApplyController.h"

#include "platform/ui/label.h"

void QXTrainApplyController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
}
