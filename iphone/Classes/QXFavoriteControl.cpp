// Shows the title its opener gave it; nothing more yet.
#include "iphone/Classes/QXFavoriteControl.h"

#include "platform/ui/label.h"

void QXFavoriteControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
}
