// The menu's rows are the "app" category's children; each button acts by the child's type.
#include "iphone/Classes/QXApplicationControl.h"

#include "iphone/Classes/QuorbelAppDelegate.h"
#include "iphone/Classes/tool.h"
#include "iphone/Interaction/QXXmppHandler.h"
#include "libs/business_model/content/qxcategory.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"

using namespace qx::ui;

void QXApplicationControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  navigationItem().setLeftBarButtonItem(nullptr);
  view()->setBackgroundColor(Color::rgb255(40, 40, 40));
  QXCategoryItem* parent = QXCategory::GetInstance()->GetTopItem(parentId_);
  if (!parent) return;
  double y = 64;
  for (int i = 0; i < parent->ChildItemCount(); ++i) {
    QXCategoryItem* child = parent->GetChildItem(i);
    auto row = std::make_shared<Button>(Rect(0, y, kWidth, 48), ButtonType::Custom);
    row->setTitle(child->m_title, StateNormal);
    row->setTitleColor(Color::whiteColor(), StateNormal);
    row->setTag(5000 + i);
    std::string key = child->m_type;
    std::weak_ptr<ViewController> weak = weak_from_this();
    row->addTarget(this, TouchUpInside, [weak, key](Control&) {
      if (auto self = std::static_pointer_cast<QXApplicationControl>(weak.lock())) self->actOnKey(key);
    });
    view()->addSubview(row);
    y += 48;
  }
}

void QXApplicationControl::actOnKey(const std::string& key) {
  if (key == "logout") {
    logout();
    return;
  }
  tool::ShowAlert(qx::LocalizedString("configerror"));
}

void QXApplicationControl::logout() {
  QXSettings::GetInstance()->Logout();
  QXSettings::GetInstance()->LogoutWithClearSid();
  qx::UserDefaults& d = qx::UserDefaults::Standard();
  d.Remove("OpenPush");
  d.Remove("PushID");
  d.Remove("PushType");
  QuorbelAppDelegate* app = QuorbelAppDelegate::Shared();
  if (!app) return;
  if (app->xmppHandler()) app->xmppHandler()->goOffline();
  if (app->navigationController && app->navigationController->viewControllers().size() >= 2)
    app->navigationController->popToViewController(
        app->navigationController->viewControllers()[1].get(), false);
  qx::NotificationCenter::Default().Post("loginstate", nullptr, {{"name", "2"}});
}
