// The application delegate's start-up and life cycle. The order of the start-up matters to
// the rest of the client: the logger and settings first, the reader kit and the book database
// before any screen, the global listener before any command can be sent, and the push
// registration only once the window shows, since a launch from a notification may push a
// screen. Each step leaves its name in the start-up trace.
#include "iphone/App/QuorbelAppDelegate.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "NuvraKit/Source/NuvraKit.h"
#include "iphone/Classes/Common/FaceView/FaceBoard.h"
#include "iphone/Classes/QXAdvertController.h"
#include "iphone/App/QXLoadingControl.h"
#include "iphone/Classes/QXChatOpeners.h"
#include "iphone/Classes/QXGuide.h"
#include "iphone/Classes/QXURLPageLoader.h"
#include "iphone/Interaction/QXChatShell.h"
#include "iphone/Interaction/QXXmppHandler.h"
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabaseFile.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeDownloadReport.h"
#include "iphone/Nuvra/Classes/cms/ZezizeAnnoKVViewController.h"
#include "libs/tools/qxlogger.h"
#include "platform/analytics/analytics.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "platform/foundation/userdefaults.h"
#include "platform/keychain/keychain.h"
#include "platform/push/pushclient.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {

// The analytics key is a setting (user defaults) so a deployment can give its own.
const char kAnalyticsKeySetting[] = "AnalyticsAppKey";
const char kAnalyticsDefaultKey[] = "b7e3f09a1c6d5284e0f9ab3c";

}  // namespace

QuorbelAppDelegate::QuorbelAppDelegate() : xmppHandler_(std::make_unique<QXXmppHandler>()) {
  PLOV_DownloadManager::setDefaultDelegate(this);
}

QuorbelAppDelegate::~QuorbelAppDelegate() {
  if (PLOV_DownloadManager::defaultDelegate() == this) PLOV_DownloadManager::setDefaultDelegate(nullptr);
  if (downTime0_) qx::RunLoop::Main().CancelTimer(downTime0_);
  if (tagsRetry_) qx::RunLoop::Main().CancelTimer(tagsRetry_);
  if (QXGlobalListener::GetListener() == mGlobalListener_.get()) QXGlobalListener::SetListener(nullptr);
  if (guideWindow) QXGuide::SetWindows(nullptr, nullptr);  // the windows go with us
}

QuorbelAppDelegate* QuorbelAppDelegate::Shared() {
  return dynamic_cast<QuorbelAppDelegate*>(Application::shared().delegate());
}

bool QuorbelAppDelegate::didFinishLaunching(Application& app, const LaunchOptions& options) {
  qx::UserDefaults& defaults = qx::UserDefaults::Standard();
  // 1. The theme bundle other screens load their pictures from.
  defaults.SetString("viewBundle", "redStyle.bundle");
  defaults.Synchronize();
  Trace("viewBundle");
  // 2. Console logging at debug level.
  QXLogger::GetLogger()->SetType(LOG_TYPE_CONSOLE);
  QXLogger::GetLogger()->SetLevel(LOG_LVL_D);
  Trace("logger");
  // Where the secrets live is said once; which store answers is settled here, before a log-in.
  const qx::Keychain& keychain = qx::Keychain::Default();
  if (keychain.store() == qx::Keychain::Store::kSecretService) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I, "keychain: secrets kept in the desktop's Secret Service");
  } else {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I,
          "keychain: no Secret Service answers; secrets kept in %s, readable by this user only",
          keychain.path().c_str());
  }
  // 3, 4. The reader kit and the book database.
  initNuvraKit();
  initDatabases();
  // The reader kit receives the book database's connection and lock before any screen.
  ZezizeBookDatabase::shareZezizeBookDatabase();
  // 5. Usage analytics.
  qx::analytics::Analytics& analytics = qx::analytics::Analytics::Shared();
  analytics.SetCrashReportEnabled(true);
  analytics.SetAppVersion(QuorbelShortVersionString());
  analytics.StartWithAppKey(defaults.GetString(kAnalyticsKeySetting, kAnalyticsDefaultKey), 7, "");
  analytics.CheckUpdate();
  Trace("analytics");
  // 6. The receiver of the kick-out and relogin verdicts.
  mGlobalListener_ = std::make_unique<QXGlobalListener_ios>();
  QXGlobalListener::SetListener(mGlobalListener_.get());
  Trace("globalListener");
  // 7. The guide overlays' window, one level above the status bar; not shown yet.
  Rect guide = Device::isPad() ? Rect(0, 0, 1024, 768)
                               : Rect(0, 0, 320, Screen::bounds().size.height);
  guideWindow = std::make_shared<Window>(guide);
  guideWindow->setWindowLevel(Window::kLevelStatusBar + 1);
  Trace("guideWindow");
  if (!window) window = std::make_shared<Window>();
  // The library's announcements panel lays its help overlay in the guide window; a guide
  // tapped away hands the main window back.
  ZezizeAnnoKVViewController::setAppWindows([this] { return window.get(); },
                                            [this] { return guideWindow.get(); });
  QXGuide::SetWindows(guideWindow.get(), window.get());
  // The chat screens tint the window while a picker shows and open the learning screens.
  QXChatShell::SetWindow(window);
  QXRegisterChatOpeners();
  // Every web view loads its pages through the URL layer, the e-book module's announcements
  // and the credit pages too, not only the screens that name the loader themselves.
  WebView::setDefaultPageLoader(LoadPageThroughURLLayer);
  // 8. The theme red on systems that tint, an opaque black status bar before.
  if (Device::systemVersionNumber() >= 7.0) {
    window->setTintColor(Color::rgba(200 / 255.0, 20 / 255.0, 46 / 255.0, 1));
  } else {
    app.setStatusBarStyle(2);
  }
  // 9.
  app.setBadgeNumber(0);
  Trace("tint");
  // 10. The root navigation stack with the advert screen.
  auto advert = ViewController::make<QXAdvertController>();
  navigationController = ViewController::make<NavigationController>(advert);
  navigationController->setNavigationBarHidden(true);
  window->setRootViewController(navigationController);
  window->makeKeyAndVisible();
  Trace("rootNavigation");
  // 11. The launch image over everything, fading and growing away.
  Rect screen = Screen::bounds();
  splashView_ = View::make<ImageView>(screen);
  splashView_->setImage(Image::named("Default"));
  window->addSubview(splashView_);
  window->bringSubviewToFront(splashView_.get());
  const double h = screen.size.height;
  Rect end = static_cast<int>(h) > 500 ? Rect(-60, -85, 440, h + 170) : Rect(-50, -65, 420, h + 130);
  auto splash = splashView_;
  View::animate(kSplashSeconds, [splash, end] {
    splash->setAlpha(0);
    splash->setFrame(end);
  }, [this, splash, alive = std::weak_ptr<bool>(alive_)](bool) {
    splash->removeFromSuperview();
    if (!alive.expired() && splashView_ == splash) splashView_.reset();
  });
  Trace("launchImage");
  // 12.
  isActive_ = false;
  app.setBadgeNumber(0);
  // 13. Push registration; a launch from a notification is handled as a received one.
  qx::push::PushClient& push = qx::push::PushClient::Shared();
  push.RegisterForTypes(qx::push::kTypeBadge | qx::push::kTypeSound | qx::push::kTypeAlert);
  push.SetupWithOptions(options);
  Trace("push");
  auto launched = options.find(qx::push::kLaunchRemoteNotificationKey);
  if (launched != options.end()) {
    qx::push::Payload payload;
    if (qx::push::ParsePayloadJson(launched->second, &payload)) {
      didReceiveRemoteNotification(app, payload);
      Trace("launchNotification");
    }
  }
  // 14. The player may later run SDL's main function on a thread of its own.
  SDL_SetMainReady();
  Trace("SDL_SetMainReady");
  // 15. The emoji board, unplaced until a chat screen takes it.
  faceBoard = View::make<FaceBoard>(Rect());
  faceBoard->setBackgroundColor(Color::clear());
  QXChatShell::SetFaceBoard(faceBoard);
  Trace("faceBoard");
  return true;
}

std::shared_ptr<ViewController> QuorbelAppDelegate::makeLoadingScreen(const QXLogInRequest& request) {
  auto loading = ViewController::make<QXLoadingControl>();
  loading->bIsPush = request.isPush;
  loading->eid = request.eid;
  loading->username = request.username;
  loading->passwd = request.passwd;
  loading->checkAuto = request.checkAuto;
  loading->checkpass = request.checkpass;
  loading->smsnum = request.smsnum;
  return loading;
}

void QuorbelAppDelegate::initNuvraKit() {
  bool ok = NuvraKit::initialize();
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I, "%s",
        ok ? "initialize nuvrakit successful." : "initialize nuvrakit failed.");
  Trace("initNuvraKit");
}

void QuorbelAppDelegate::initDatabases() {
  std::string folder = PLOV_CommonStuff::getAppDocumentPath() + "/userdata";
  if (!PLOV_CommonStuff::isPathExist(folder)) PLOV_CommonStuff::createDir(folder);
  std::string target = folder + "/" + ZezizeBookDatabase::kFileName;
  // A bundle may carry a prepared database; ours carries the SQL template and runs it.
  qx::Bundle& bundle = qx::Bundle::Main();
  const std::string resource = bundle.PathForResource("BookDatabase_v1_0", "sqlite");
  auto makeCurrent = [&](const std::string& path) {
    return resource.empty() ? ZezizeBookDatabaseFile::createFromScript(
                                  bundle.PathForResource("BookDatabase_v1_0", "sql"), path)
                            : ZezizeBookDatabaseFile::copyTemplate(resource, path);
  };
  std::string moved;
  switch (ZezizeBookDatabaseFile::migrateFirstSchema(target, makeCurrent, &moved)) {
    case ZezizeBookDatabaseFile::Migration::kMigrated:
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "book database of the first schema moved to the current one (%s); kept as .old",
            moved.c_str());
      break;
    case ZezizeBookDatabaseFile::Migration::kFailed:
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "book database of the first schema left as it is: %s", moved.c_str());
      break;
    case ZezizeBookDatabaseFile::Migration::kNone:
      break;
  }
  if (!PLOV_CommonStuff::isPathExist(target)) {
    bool copied = makeCurrent(target);
    if (!copied) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "error=%s,%d", "book database", 1);
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I, "[PLOV_CommonStuff userDB]=%d",
          PLOV_CommonStuff::isPathExist(target) ? 1 : 0);
    Trace("bookDatabaseCopied");
  }
  qx::UserDefaults::Standard().Remove("borrowing");
  Trace("initDatabases");
}

void QuorbelAppDelegate::willResignActive(Application&) {
  if (playerController) playerController->onPause();
  qx::NotificationCenter::Default().Post("ExamTimePause");
}

void QuorbelAppDelegate::didBecomeActive(Application&) {
  qx::NotificationCenter::Default().Post("QXPlayStartTimer");
  qx::NotificationCenter::Default().Post("ExamTimeContinue");
}

void QuorbelAppDelegate::willTerminate(Application&) {}

void QuorbelAppDelegate::didReceiveMemoryWarning(Application&) {
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "%s", "iphone --->  applicationDidReceiveMemoryWarning  内存警告！！");
}

void QuorbelAppDelegate::requestChangeStatus(const PLOV_File& file, int status) {
  recordDownloadStatus(file, status);
}

void QuorbelAppDelegate::recordDownloadStatus(const PLOV_File& file, int status) {
  ZezizeRecordDownloadReport(file, status);
}

int DeviceSystemMajorVersion() {
  static std::once_flag once;
  static int major = 0;
  std::call_once(once, [] { major = std::atoi(Device::systemVersion().c_str()); });
  return major;
}
