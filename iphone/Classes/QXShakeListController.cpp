// Shows the title its opener gave it; nothing more yet.
#include "iphone/Classes/QXShakeListController.h"

#include "platform/ui/label.h"

void QXShakeListController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
}
