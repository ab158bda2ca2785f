// Shows the title its opener gave it; the search itself is not made yet.
#include "iphone/Classes/QXQaSearchControl.h"

#include "platform/ui/label.h"

void QXQaSearchControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(navigationItem().title());
}
