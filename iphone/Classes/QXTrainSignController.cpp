// Shows the title its opener gave it; nothing more yet.
#include "iphone/Classes/QXTrainSignController.h"

#include "platform/ui/label.h"

void QXTrainSignController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
}
