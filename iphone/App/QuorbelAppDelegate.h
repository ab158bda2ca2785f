// QuorbelAppDelegate: the application's delegate: the start-up, the life-cycle notices, push
// notifications, and the kick-out and relogin notices of the business layer. It owns the XMPP
// handler, the windows and the root navigation stack for the life of the process, and is the
// shell the screens below reach through QXAppShell.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "iphone/Classes/QXAppShell.h"
#include "iphone/Nuvra/Libs/PLOV_Libs/PLOV_DownloadManager.h"
#include "libs/business_model/qxglobal.h"
#include "platform/ui/application.h"
#include "platform/ui/controllers/alertview.h"

namespace qx::ui {
class ImageView;
class NavigationController;
class ViewController;
class Window;
}  // namespace qx::ui

class FaceBoard;
class QXXmppHandler;
class QXGetNewControl;

/// The business layer's kick-out (-4) and relogin (-10) notices, from any thread, handed to
/// the delegate on a later turn of the main run loop.
class QXGlobalListener_ios : public QXGlobalListener {
 public:
  void OnKicked(int code) override;
};

class QuorbelAppDelegate : public qx::ui::ApplicationDelegate, public qx::ui::AlertViewDelegate,
                           public downloadManagerDelegate, public QXAppShell {
 public:
  /// Creates the XMPP handler, kept for the process.
  QuorbelAppDelegate();
  ~QuorbelAppDelegate() override;
  QuorbelAppDelegate(const QuorbelAppDelegate&) = delete;
  QuorbelAppDelegate& operator=(const QuorbelAppDelegate&) = delete;

  /// The application's delegate when it is one of these, else null.
  static QuorbelAppDelegate* Shared();

  // ---- Life cycle.
  bool didFinishLaunching(qx::ui::Application& app, const qx::ui::LaunchOptions& options) override;
  void willResignActive(qx::ui::Application& app) override;
  void didBecomeActive(qx::ui::Application& app) override;
  void willTerminate(qx::ui::Application& app) override;
  void didReceiveMemoryWarning(qx::ui::Application& app) override;
  void initNuvraKit();
  void initDatabases();
  /// The download queue's status change, told to the book database: progress, and the book's
  /// file on status 7. The queue's default delegate; library screens holding the role record
  /// through the same ZezizeRecordDownloadReport.
  void requestChangeStatus(const PLOV_File& file, int status) override;
  /// Progress stays below 1 until the file is in place (status 7), so a book never shows as
  /// downloaded while its file is still partial.
  static void recordDownloadStatus(const PLOV_File& file, int status);

  // ---- Push notifications, kick-out and relogin.
  void didRegisterForRemoteNotifications(qx::ui::Application& app, const std::string& token) override;
  void didFailToRegisterForRemoteNotifications(qx::ui::Application& app, const std::string& error) override;
  void didReceiveRemoteNotification(qx::ui::Application& app,
                                    const std::map<std::string, std::string>& payload) override;
  void ShowNotification();
  void ShowNewContent();
  void OnKicked();
  void OnRelogin();
  void setTagsAlias() override;
  void tagsAliasCallback(int result, const std::set<std::string>& tags, const std::string& alias);
  void DelayHandleRemoteNotification();
  void startJob_0();
  void HandleRemoteNotification() {}
  void alertViewClickedButtonAtIndex(qx::ui::AlertView& alert, int index) override;

  static constexpr size_t kMaxAlertBytes = 512;
  static constexpr double kTagsRetrySeconds = 300;
  static constexpr double kSplashSeconds = 1.5;

  // ---- What the rest of the client reaches (the windows, the root stack and the player
  // screen are QXAppShell's).
  QXXmppHandler* xmppHandler() const override { return xmppHandler_.get(); }
  /// A QXLoadingControl with the log-in screen's fields.
  std::shared_ptr<qx::ui::ViewController> makeLoadingScreen(const QXLogInRequest& request) override;
  /// The emoji board the chat screens share, made at start-up.
  std::shared_ptr<FaceBoard> faceBoard;
  /// The launch picture while it fades (null once gone).
  qx::ui::ImageView* splashView() const { return splashView_.get(); }
  /// The push device token as text; nothing fills it, the loading screen reads it.
  std::string g_strDeviceToken;

  /// The start-up steps in the order they ran (tests, the run log).
  const std::vector<std::string>& startupTrace() const { return trace_; }
  /// The alert of a kick-out while one is being handled; further kick-outs are ignored.
  bool isHandlingKick() const { return kickAlert_ != nullptr; }
  const std::string& lastNotificationText() const { return sNotificationText_; }

 private:
  void Trace(const char* step) { trace_.push_back(step); }
  void ReturnToLogIn();
  void DetachStreamDelegates();

  std::unique_ptr<QXXmppHandler> xmppHandler_;
  std::unique_ptr<QXGlobalListener_ios> mGlobalListener_;
  std::shared_ptr<qx::ui::ImageView> splashView_;
  // Expires with the delegate: animations and posted tasks that outlive it check it first.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<qx::ui::AlertView> pushAlert_;
  std::shared_ptr<qx::ui::AlertView> kickAlert_;
  std::weak_ptr<QXGetNewControl> m_pNewControl_;
  std::vector<std::string> trace_;
  std::string sNotificationText_, sType_, sID_;
  uint64_t downTime0_ = 0;
  uint64_t tagsRetry_ = 0;
  bool isActive_ = false;
};

/// The major number of the running system version, computed once per process.
int DeviceSystemMajorVersion();
