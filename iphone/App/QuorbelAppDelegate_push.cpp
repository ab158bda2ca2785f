// The delegate's push notifications and the business layer's two verdicts. A payload names
// the screen that opens and the item it loads, so its type and id are taken only from the
// known list and in a plain, bounded form; anything else is shown as text and opens nothing.
// A kick-out shows one alert however many sessions report it; the IM screen is reached
// through its registration on the XMPP stream, not through where it sits in the tab bar.
#include <cstring>

#include "iphone/App/QuorbelAppDelegate.h"
#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/QXGetNewControl.h"
#include "iphone/Interaction/QXXmppHandler.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "platform/foundation/userdefaults.h"
#include "platform/push/pushclient.h"
#include "platform/ui/controllers/navigationcontroller.h"

using namespace qx::ui;

namespace {

// The text of a notification, bounded and cut on a character boundary.
std::string Bounded(const std::string& s, size_t max) {
  if (s.size() <= max) return s;
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

void RemovePushKeys(bool alsoExam) {
  qx::UserDefaults& d = qx::UserDefaults::Standard();
  d.Remove("OpenPush");
  d.Remove("PushID");
  d.Remove("PushType");
  if (alsoExam) d.Remove("exam");
}

}  // namespace

void QXGlobalListener_ios::OnKicked(int code) {
  // Any thread; the notice always runs on a later turn of the main loop.
  if (code != -4 && code != -10) return;
  qx::RunLoop::Main().Post([code] {
    QuorbelAppDelegate* d = QuorbelAppDelegate::Shared();
    if (!d) return;
    if (code == -10) d->OnRelogin(); else d->OnKicked();
  });
}

void QuorbelAppDelegate::didRegisterForRemoteNotifications(Application&, const std::string& token) {
  qx::push::PushClient::Shared().RegisterDeviceToken(token);
}

void QuorbelAppDelegate::didFailToRegisterForRemoteNotifications(Application&, const std::string&) {}

void QuorbelAppDelegate::didReceiveRemoteNotification(
    Application& app, const std::map<std::string, std::string>& payload) {
  qx::push::PushClient::Shared().HandleRemoteNotification(payload);
  qx::UserDefaults& defaults = qx::UserDefaults::Standard();
  if (defaults.GetString("exam") == "exam") return;  // an exam is being answered

  auto get = [&](const char* key, std::string* out) {
    auto it = payload.find(key);
    if (it == payload.end()) return false;
    *out = it->second;
    return true;
  };
  std::string alert;
  if (!get("aps.alert", &alert)) alert = qx::LocalizedString("lastpush");
  sNotificationText_ = Bounded(alert, kMaxAlertBytes);
  // The type and id decide what opens: only known types and plain ids count. A payload with
  // anything else is shown as text only and leaves the pending push as it was.
  std::string type, id;
  bool hasType = get("cmdtype", &type), hasId = get("cmdkeys", &id);
  bool openable = (!hasType || IsKnownPushType(type)) && (!hasId || IsPlainPushId(id));
  if (!openable) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "push: unknown type or malformed id ignored");
    if (app.state() == Application::State::Active) {
      isActive_ = true;
      auto textOnly = AlertView::create(qx::LocalizedString("app_name"), sNotificationText_,
                                        qx::LocalizedString("close"));
      textOnly->setTag(10);  // answers nothing; the shown alert keeps itself
      textOnly->show();
    } else {
      isActive_ = false;
    }
    return;
  }
  if (hasType) sType_ = type;
  if (hasId) sID_ = id;
  defaults.SetString("PushType", sType_);
  defaults.SetString("PushID", sID_);
  if (sType_.empty()) defaults.Remove("PushType");
  if (sID_.empty()) defaults.Remove("PushID");
  app.setBadgeNumber(1);
  app.setBadgeNumber(0);
  if (app.state() != Application::State::Active) {
    isActive_ = false;
    if (sType_ != "train_unaudit") ShowNewContent();
  } else {
    isActive_ = true;
    ShowNotification();
  }
}

void QuorbelAppDelegate::ShowNotification() {
  std::vector<std::string> others;
  if (sType_ != "train_unaudit") others.push_back(qx::LocalizedString("viewdetail"));
  pushAlert_ = AlertView::create(qx::LocalizedString("app_name"), sNotificationText_,
                                 qx::LocalizedString("close"), others);
  pushAlert_->setDelegate(this);
  pushAlert_->setTag(1);
  pushAlert_->show();
}

void QuorbelAppDelegate::ShowNewContent() {
  qx::UserDefaults& defaults = qx::UserDefaults::Standard();
  if (!navigationController) return;
  if (QXGlobal::TheOne()->HasSessionID()) {
    if (defaults.GetString("OpenPush") == "1") {
      // A second notification replaces the first new-content screen and what lies above it.
      std::vector<ViewControllerPtr> stack = navigationController->viewControllers();
      for (size_t i = 0; i < stack.size(); ++i) {
        if (dynamic_cast<QXGetNewControl*>(stack[i].get())) {
          stack.resize(i);
          navigationController->setViewControllers(stack, false);
          break;
        }
      }
    }
    defaults.SetString("OpenPush", "1");
    defaults.SetString("PushType", sType_);
    defaults.SetString("PushID", sID_);
    auto screen = ViewController::make<QXGetNewControl>();
    screen->setTitle(qx::LocalizedString("lastpush"));
    screen->sType = sType_;
    screen->sId = sID_;
    screen->bAppStateIsBackground = isActive_;
    screen->view()->setBackgroundColor(Color::whiteColor());
    m_pNewControl_ = screen;
    navigationController->pushViewController(screen, true);
  } else {
    // Before log-in the mark travels along the log-in chain to the main frame.
    defaults.SetString("OpenPush", "1");
    const auto& stack = navigationController->viewControllers();
    if (!stack.empty())
      if (auto* advert = dynamic_cast<QXViewController*>(stack[0].get())) advert->bIsPush = true;
    if (stack.size() >= 2)
      if (auto* login = dynamic_cast<QXViewController*>(stack[1].get())) login->bIsPush = true;
  }
}

void QuorbelAppDelegate::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
  if (alert.tag() == 1 && &alert == pushAlert_.get()) {
    if (index == 1) {
      ShowNewContent();
    } else {
      RemovePushKeys(false);
    }
    pushAlert_.reset();
  } else if (alert.tag() == 2 && &alert == kickAlert_.get()) {
    kickAlert_.reset();
    ReturnToLogIn();
  }
}

void QuorbelAppDelegate::ReturnToLogIn() {
  if (navigationController && navigationController->viewControllers().size() >= 2)
    navigationController->popToViewController(navigationController->viewControllers()[1].get(), false);
  qx::NotificationCenter::Default().Post("loginstate", nullptr, {{"name", "2"}});
}

void QuorbelAppDelegate::DetachStreamDelegates() {
  if (xmppHandler_) xmppHandler_->xmppStream().detachAllDelegates();
}

void QuorbelAppDelegate::OnKicked() {
  // Several sessions may report the same kick-out; the first one is handled, once.
  if (kickAlert_) return;
  QXSettings::GetInstance()->Logout();
  QXSettings::GetInstance()->LogoutWithClearSid();
  RemovePushKeys(true);
  qx::UserDefaults::Standard().Synchronize();
  if (xmppHandler_) xmppHandler_->goOffline();
  DetachStreamDelegates();
  kickAlert_ = AlertView::create(qx::LocalizedString("app_name"), qx::LocalizedString("relogin"),
                                 qx::LocalizedString("OK"));
  kickAlert_->setDelegate(this);
  kickAlert_->setTag(2);
  kickAlert_->show();
}

void QuorbelAppDelegate::OnRelogin() {
  QXSettings::GetInstance()->Logout();
  QXSettings::GetInstance()->LogoutWithClearSid();
  RemovePushKeys(false);
  ReturnToLogIn();
}

void QuorbelAppDelegate::setTagsAlias() {
  QXMyInfo* info = QXMyInfo::GetInstance();
  if (info->CompareAlias() && info->CompareTags()) return;
  std::string alias = info->GetUid();
  std::string text = info->GetTags();
  std::set<std::string> tags;
  size_t start = 0;
  while (start <= text.size()) {
    size_t bar = text.find('|', start);
    if (bar == std::string::npos) bar = text.size();
    if (bar > start) tags.insert(text.substr(start, bar - start));
    start = bar + 1;
  }
  if (alias.empty() && text.empty()) return;
  qx::push::PushClient::Shared().SetTagsAndAlias(
      tags, alias, [](int r, const std::set<std::string>& t, const std::string& a) {
        if (QuorbelAppDelegate* d = QuorbelAppDelegate::Shared()) d->tagsAliasCallback(r, t, a);
      });
}

void QuorbelAppDelegate::tagsAliasCallback(int result, const std::set<std::string>& tags,
                                           const std::string& alias) {
  if (result == 0) return;
  if (tagsRetry_) qx::RunLoop::Main().CancelTimer(tagsRetry_);
  tagsRetry_ = qx::RunLoop::Main().AddTimer(kTagsRetrySeconds, [this] {
    tagsRetry_ = 0;
    setTagsAlias();
  });
  std::string joined;
  for (const std::string& t : tags) joined += (joined.empty() ? "" : ",") + t;
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "rescode: %d,\ntags: %s, \nalias: %s\n", result,
        joined.c_str(), alias.c_str());
}

void QuorbelAppDelegate::DelayHandleRemoteNotification() {
  if (downTime0_) qx::RunLoop::Main().CancelTimer(downTime0_);
  downTime0_ = qx::RunLoop::Main().AddTimer(3.0, [this] { startJob_0(); });
}

void QuorbelAppDelegate::startJob_0() {
  HandleRemoteNotification();
  downTime0_ = 0;
}
