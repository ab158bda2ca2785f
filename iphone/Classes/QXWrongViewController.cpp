// The wrong-question screen. Leaving before any list was counted stores nothing: the count
// would read 0 and overwrite the profile's good one.
#include "iphone/Classes/QXWrongViewController.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXWrongControl.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

// Fills the screen with one category list, kept in wrongControl_ from loading until gotoBack reads
// its count. The profile is updated before the notice goes out, so an observer that reads it finds
// the new number. Without a list, or before it has counted, the notice and the pop still happen.
void QXWrongViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  const bool pad = Device::isPad();
  const double w = pad ? 1024 : 320;
  const double h = (pad ? 768 : tool::screenHeight()) - 64;
  wrongControl_ = View::make<QXWrongControl>(Rect(0, 0, w, h));
  wrongControl_->startFlash();
  view()->addSubview(wrongControl_);
}

void QXWrongViewController::gotoBack() {
  if (wrongControl_ && wrongControl_->hasCounted())
    QXMyInfo::GetInstance()->SetWrongQa(wrongControl_->nWrongPractice());
  qx::NotificationCenter::Default().Post("refreshwrongcount");
  if (NavigationController* nav = navigationController()) {
    // Popping can drop the navigation stack's reference, so this one keeps the controller alive
    // until the call returns.
    auto keep = shared_from_this();
    nav->popViewController(true);
  }
}
