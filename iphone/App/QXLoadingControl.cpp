// The loading chain pauses by running the main loop in place, so anything may happen meanwhile:
// a relogin may take the user back to the log-in screen, or the user may give up. After every
// pause the chain asks again whether it is still wanted (the back flag clear and this screen
// on top of its stack), and listeners hold the screen weakly, so a late answer reaches nothing.
//
//   viewDidLoad --network--> Login --OnLogin 0/4--> (next turn) GetCategory --0--> pause 0.5
//        |                        \--other--> cancelBack(3 or 4)      \--fail--> pause 1.0
//        +--no network--> offline question --OK--> LoginOffline       cancelBack(3)
//                                        \--cancel--> cancelBack(3)   GotoMain (once)
#include "iphone/App/QXLoadingControl.h"

#include <strings.h>

#include <cstdlib>

#include "iphone/App/QuorbelAppDelegate.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXApplicationControl.h"
#include "iphone/Classes/QXMainControl.h"
#include "iphone/Interaction/QXContactManager.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXGroupManager.h"
#include "iphone/Interaction/QXXmppHandler.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "libs/business_model/content/qxcategory.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxhandler.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/drawercontroller.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/tabbarcontroller.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {
const Color kThemeRed = Color::rgba(200 / 255.0, 20 / 255.0, 46 / 255.0, 1);

// The handler's connection runs on a worker of its own; once authenticated it joins the cached
// rooms. The screen may be gone by now: this needs only the application.
void ConnectXmpp() {
  if (QuorbelAppDelegate* app = QuorbelAppDelegate::Shared())
    if (app->xmppHandler()) app->xmppHandler()->connect();
}
}

// ---- Listeners

void QXloginListener::OnLogin(void* userData, int result, int hasNewVersion) {
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_D, "QXloginListener OnLogin result = %d", result);
  auto* screen = static_cast<QXLoadingControl*>(userData);
  if (!screen) return;
  if (result != RESULT_OK && result != RESULT_EMPTY) {
    tool::DisimissActivityIndicator();
    tool::ShowError(result);
    screen->cancelBack(result == -5 || result == -6 ? 4 : 3);
    return;
  }
  if (!tool::GetIsBack()) screen->OnLoginResult(result, hasNewVersion != 0);
}

void QXCategoryLister::OnUpdateDataFinish(void*, int result) {
  if (tool::GetIsBack()) return;
  std::shared_ptr<QXLoadingControl> screen = screen_.lock();
  if (!screen || !screen->stillWanted()) return;
  if (result != RESULT_OK) {
    tool::DisimissActivityIndicator();
    tool::ShowError(result);
    qx::RunLoop::Main().RunFor(QXLoadingControl::kFailurePause);
    screen = screen_.lock();
    if (screen) screen->cancelBack(3);
    return;
  }
  qx::RunLoop::Main().RunFor(QXLoadingControl::kSuccessPause);
  // The pause ran other work: a relogin or a give-up may have left this screen meanwhile.
  screen = screen_.lock();
  if (!screen || !screen->stillWanted()) return;
  std::weak_ptr<QXLoadingControl> weak = screen;
  qx::RunLoop::Main().Post([weak] {
    if (auto s = weak.lock()) s->GotoMain();
  });
}

void QXMyInfoListener::OnUpdateDataProgress(void*, int) {
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_D, "OnUpdateDataProgress login");
}

void QXMyInfoListener::OnUpdateDataFinish(void*, int) {
  // One answer is enough: later answers of the shared handler must not reach this screen.
  QXMyInfo::GetInstance()->SetListener(nullptr, nullptr);
  QXMyInfo::GetInstance()->SetUserData(nullptr);
  if (auto screen = screen_.lock()) screen->GotoMain();
}

// ---- QXLoadingControl

QXLoadingControl::QXLoadingControl() = default;

QXLoadingControl::~QXLoadingControl() {
  if (offlineAlert_) offlineAlert_->setDelegate(nullptr);
  if (m_pLogin) m_pLogin->SetUserData(nullptr);
  m_pLogin.reset();
  if (m_pCategory) {
    m_pCategory->SetUserData(nullptr);
    m_pCategory->SetListener(nullptr);
  }
  if (m_pMyinfoListener) {
    QXMyInfo::GetInstance()->SetListener(nullptr, nullptr);
    QXMyInfo::GetInstance()->SetUserData(nullptr);
  }
}

bool QXLoadingControl::stillWanted() {
  if (tool::GetIsBack()) return false;
  NavigationController* nav = navigationController();
  return nav && nav->topViewController() == this;
}

void QXLoadingControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  auto background = View::make<ImageView>(view()->bounds());
  background->setImage(Image::named("loginbg"));
  background->setBackgroundColor(Color::rgb255(242, 242, 242));
  // The view grows by the status bar once the bar is hidden; the background follows it.
  background->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  view()->addSubview(background);
  tool::SetIsBack(false);
  m_pListener = std::make_unique<QXloginListener>();
  m_pLogin = std::make_unique<QXLogin>(m_pListener.get());
  loadingStatelbl = View::make<Label>(Rect(0, 0, 200, 20));
  loadingStatelbl->setText(qx::LocalizedString("onlogin"));
  if (QXGlobal::TheOne()->IsExistNetwork()) {
    tool::ShowLoadingView(view());
    m_pLogin->SetUserData(this);
    m_pLogin->Login(eid.c_str(), username.c_str(), passwd.c_str(), userid.c_str(),
                    checkAuto ? 1 : 0, smsnum.c_str());
  } else {
    offlineAlert_ = AlertView::create(qx::LocalizedString("prompt"),
                                      qx::LocalizedString("offlinelogin"),
                                      qx::LocalizedString("OK"), {qx::LocalizedString("cancel")});
    offlineAlert_->setDelegate(this);
    offlineAlert_->show();
  }
}

void QXLoadingControl::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(true);
}

void QXLoadingControl::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
  if (&alert != offlineAlert_.get()) return;
  offlineAlert_.reset();
  if (index == 1) {
    cancelBack(3);
    return;
  }
  tool::ShowLoadingView(view());
  isOfflineLogin = true;
  m_pLogin->SetUserData(this);
  m_pLogin->LoginOffline(eid.c_str(), username.c_str(), passwd.c_str(), checkAuto ? 1 : 0);
}

void QXLoadingControl::cancelBack(int state) {
  tool::SetIsBack(true);
  NavigationController* nav = navigationController();
  if (!nav || nav->topViewController() != this) return;  // another flow already left
  qx::NotificationCenter::Default().Post("loginstate", nullptr, {{"name", std::to_string(state)}});
  nav->popViewController(true);
}

void QXLoadingControl::OnLoginResult(int, bool) {
  std::weak_ptr<QXLoadingControl> weak =
      std::static_pointer_cast<QXLoadingControl>(shared_from_this());
  qx::RunLoop::Main().Post([weak] {
    auto s = weak.lock();
    if (s && s->stillWanted()) s->GetCategory();
  });
}

void QXLoadingControl::GetCategory() {
  loadingStatelbl->setText(qx::LocalizedString("getcategory"));
  m_pLogin->SetUserData(nullptr);  // a late log-in answer reaches no screen
  if (!m_pCategoryLister)
    m_pCategoryLister = std::make_unique<QXCategoryLister>(
        std::static_pointer_cast<QXLoadingControl>(shared_from_this()));
  if (!m_pCategory) m_pCategory = QXCategory::GetInstance();
  m_pCategory->SetUserData(this);
  m_pCategory->SetListener(m_pCategoryLister.get());
  if (!m_pCategory->UpdateData()) {
    // A request of an abandoned loading screen still runs: this one supersedes it.
    m_pCategory->Cancel();
    m_pCategory->UpdateData();
  }
}

void QXLoadingControl::connectXmppAndJoinRoom() { ConnectXmpp(); }

void QXLoadingControl::GotoMain() {
  if (mainShown_ || !stillWanted()) return;
  mainShown_ = true;
  // The user's own chat store, profile and room cache come first: the connection's rejoin reads
  // the cache, so it starts once the room list has answered, whatever the answer.
  XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
  QXContactManager::manager()->doRequestOwnerUserInfo();
  QXGroupManager::manager()->doRequestMyGroup(
      [](QXGroup& rooms) {
        for (int i = 0; i < rooms.GetItemCount(); ++i) {
          TGroupInfoItem room;
          if (rooms.GetItem(i, room)) QXCoreDataUtils::saveGruopCacheFromTGroupInfoItem(room, true);
        }
        QXCoreDataUtils::removeNotExistGroupCache(rooms);
        ConnectXmpp();
      },
      [](int) { ConnectXmpp(); });

  auto main = ViewController::make<QXMainControl>();
  main->bIsOfflineLogin = isOfflineLogin;
  if (isOfflineLogin) main->selectTab(0);
  main->selectTab(2);
  if (Device::systemVersionNumber() >= 7.0) {
    main->view();
    main->tabBar()->setSelectedColor(kThemeRed);
    main->tabBar()->setBackgroundImage(Image::named("bottombk1"));
  }

  auto menu = ViewController::make<QXApplicationControl>();
  QXCategory* categories = QXCategory::GetInstance();
  for (int i = 0; i < categories->TopItemCount(); ++i)
    if (strcasecmp(categories->GetTopItem(i)->m_type.c_str(), "app") == 0) menu->setParentid(i);

  auto drawer = ViewController::make<DrawerController>(main, menu);
  drawer->setMaximumLeftDrawerWidth(kDrawerWidth);
  drawer->setOpenDrawerGestureModeMask(OpenDrawerGestureAll);
  drawer->setCloseDrawerGestureModeMask(CloseDrawerGestureAll);
  drawer->setShowsShadow(false);
  drawer->setDrawerVisualStateBlock([](DrawerController& d, DrawerSide, double percent) {
    ViewController* centre = d.centerViewController();
    if (!centre) return;
    double scale = 1 - 0.12 * percent;
    centre->view()->setTransform(AffineTransform::scale(scale, scale));
    // At rest, open or closed: a category strip that handed us its drag scrolls again.
    if (percent <= 0 || percent >= 1) qx::NotificationCenter::Default().Post("LeftVcFinishMove");
  });
  drawer_ = drawer;
  tool::DisimissActivityIndicator();
  NavigationController* nav = navigationController();
  if (bIsPush) {
    main->bIsPush = true;
    qx::UserDefaults::Standard().SetString("OpenPush", "1");
    nav->pushViewController(drawer, false);
  } else {
    nav->pushViewController(drawer, true);
  }
}

void QXLoadingControl::GetMyinfo() {
  if (!m_pMyinfoListener)
    m_pMyinfoListener = std::make_unique<QXMyInfoListener>(
        std::static_pointer_cast<QXLoadingControl>(shared_from_this()));
  QXMyInfo::GetInstance()->SetListener(m_pMyinfoListener.get(), nullptr);
  QXMyInfo::GetInstance()->SetUserData(this);
}

void QXLoadingControl::DoCategory() {
  if (!m_pCategory) return;
  for (int i = 0; i < m_pCategory->TopItemCount(); ++i) {
    QXCategoryItem* top = m_pCategory->GetTopItem(i);
    if (strcasecmp(top->m_type.c_str(), "app") != 0) continue;
    // After a removal the next entry moves into place j, so look at j again; two entries in
    // a row would otherwise leave the second one in the menu.
    for (int j = 0; j < top->FrontChildItemCount();) {
      QXCategoryItem* child = top->GetAllChildItem(j);  // hidden rows count here too
      int before = top->FrontChildItemCount();
      if (child && strcasecmp(child->m_type.c_str(), "coursejqtools") == 0) {
        top->RemoveChildItem(j);
        if (top->FrontChildItemCount() < before) continue;
      }
      ++j;
    }
  }
}

void QXLoadingControl::OpenUpdate(const std::map<std::string, std::string>& info) {
  auto it = info.find("update");
  if (it != info.end() && strcasecmp(it->second.c_str(), "YES") == 0) {
    if (MessageBox::DoModalWithTitle(qx::LocalizedString("completehit"),
                                     qx::LocalizedString("comfirmuploadexam"), 3)) {
      Application::shared().openURL(kStorePage);
      std::exit(0);
    }
    return;
  }
  GetMyinfo();
}

void QXLoadingControl::tagsAliasCallback(int result, const std::string& tags,
                                         const std::string& alias) {
  if (result == 0) return;
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "rescode: %d,\ntags: %s, \nalias: %s\n", result,
        tags.c_str(), alias.c_str());
}
