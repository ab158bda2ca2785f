// Until the content handlers can fetch the pushed item, the screen names what it will open.
#include "iphone/Classes/QXGetNewControl.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/label.h"

using namespace qx::ui;

void QXGetNewControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  auto label = View::make<Label>(Rect(20, 40, view()->bounds().size.width - 40, 60));
  label->setNumberOfLines(0);
  label->setTextAlignment(TextAlignment::Center);
  label->setText(qx::LocalizedString("lastpush") + " " + sType + " " + sId);
  view()->addSubview(label);
}

void QXGetNewControl::gotoBack() {
  qx::UserDefaults::Standard().SetString("OpenPush", "0");
  QXViewController::gotoBack();
}
