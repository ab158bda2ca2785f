// Application: the one application object: its delegate and life-cycle calls, its windows
// (ordered by level), the status bar, the badge and opening URLs (recorded, not performed).
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

namespace qx::ui {

class Application;
class Window;

using LaunchOptions = std::map<std::string, std::string>;

/// Life-cycle calls; all optional. Borrowed by the application.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual bool didFinishLaunching(Application& app, const LaunchOptions& options) {
    (void)app; (void)options; return true;
  }
  virtual void didBecomeActive(Application& app) { (void)app; }
  virtual void willResignActive(Application& app) { (void)app; }
  virtual void didEnterBackground(Application& app) { (void)app; }
  virtual void willEnterForeground(Application& app) { (void)app; }
  virtual void willTerminate(Application& app) { (void)app; }
  virtual void didReceiveMemoryWarning(Application& app) { (void)app; }
  /// A URL handed to the application (another app opened it); true when handled.
  virtual bool handleOpenURL(Application& app, const std::string& url) { (void)app; (void)url; return false; }
  virtual void didRegisterForRemoteNotifications(Application& app, const std::string& token) { (void)app; (void)token; }
  virtual void didFailToRegisterForRemoteNotifications(Application& app, const std::string& error) { (void)app; (void)error; }
  virtual void didReceiveRemoteNotification(Application& app, const std::map<std::string, std::string>& payload) {
    (void)app; (void)payload;
  }
};

class Application {
 public:
  enum class State { NotRunning, Active, Inactive, Background };

  static Application& shared();

  void setDelegate(ApplicationDelegate* d) { delegate_ = d; }
  ApplicationDelegate* delegate() const { return delegate_; }
  State state() const { return state_; }

  // ---- Life cycle, driven by the program's main or by tests. Each sends the delegate calls
  // in the order the phone did.
  /// didFinishLaunching then didBecomeActive; answers didFinishLaunching's result.
  bool launch(const LaunchOptions& options = {});
  void resignActive();          // willResignActive
  void enterBackground();       // willResignActive (if active), didEnterBackground
  void enterForeground();       // willEnterForeground, didBecomeActive
  void terminate();             // willTerminate
  void memoryWarning();
  /// Hands a URL to the delegate (as when another app opens one of ours).
  bool deliverURL(const std::string& url);
  void deliverRemoteNotification(const std::map<std::string, std::string>& payload);

  // ---- Windows: visible ones in level order (lowest first; equal levels in showing order).
  std::vector<Window*> windows() const;
  Window* keyWindow() const { return key_; }

  // ---- Opening URLs elsewhere: recorded for tests; answers canOpen for http(s), tel, sms,
  // mailto and the schemes tests allow.
  bool openURL(const std::string& url);
  bool canOpenURL(const std::string& url) const;
  const std::vector<std::string>& openedURLs() const { return opened_; }
  void allowURLScheme(const std::string& scheme) { schemes_.push_back(scheme); }
  /// After recording, https URLs and "tel://" / "sms://" with a plain encoded number (only
  /// those) are handed on to `f`: the program sets the desktop's handler; tests and headless
  /// runs set nothing. reset() clears it.
  void setURLHandOff(std::function<void(const std::string&)> f) { handOff_ = std::move(f); }
  /// The URLs openURL recorded that are not handed on (another app's scheme, a plain-http
  /// page elsewhere) go to `f`, so that the program can say the desktop cannot open them.
  /// reset() clears it.
  void setURLUnopened(std::function<void(const std::string&)> f) { unopened_ = std::move(f); }
  /// Opens an https or plain dial URL with xdg-open, as one argument and without a shell; the
  /// child is reaped in the background. False for any other URL or when it could not start.
  /// When xdg-open starts but ends in failure (nothing on this desktop opens the URL),
  /// `onFailed` runs on the main run loop.
  static bool OpenInDesktopBrowser(const std::string& url, std::function<void()> onFailed = nullptr);

  int badgeNumber() const { return badge_; }
  void setBadgeNumber(int n) { badge_ = n; }
  bool isNetworkActivityIndicatorVisible() const { return networkIndicator_; }
  void setNetworkActivityIndicatorVisible(bool v) { networkIndicator_ = v; }
  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool d) { idleTimerDisabled_ = d; }

  // ---- Status bar (20 points high, at the top, unless hidden).
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool h) { statusBarHidden_ = h; }
  int statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(int s) { statusBarStyle_ = s; }
  Rect statusBarFrame() const;

  /// While ignoring, the test driver's touches are dropped (counted; pairs nest).
  void beginIgnoringInteractionEvents() { ++ignoring_; }
  void endIgnoringInteractionEvents() { if (ignoring_ > 0) --ignoring_; }
  bool isIgnoringInteractionEvents() const { return ignoring_ > 0; }

  /// Remote notification registration: recorded for tests.
  void registerForRemoteNotifications() { registeredForRemote_ = true; }
  bool isRegisteredForRemoteNotifications() const { return registeredForRemote_; }

  /// Back to a fresh state: no delegate, no windows, nothing recorded (tests, between cases).
  void reset();

 private:
  friend class Window;
  Application() = default;
  void windowShown(Window* w);
  void windowHidden(Window* w);
  void windowMadeKey(Window* w);
  /// Moves a shown window in front of the others of its level.
  void windowOrderedFront(Window* w);

  ApplicationDelegate* delegate_ = nullptr;
  State state_ = State::NotRunning;
  std::vector<Window*> windows_;  // visible, in showing order; borrowed
  Window* key_ = nullptr;
  std::vector<std::string> opened_;
  std::vector<std::string> schemes_;
  std::function<void(const std::string&)> handOff_;
  std::function<void(const std::string&)> unopened_;
  int badge_ = 0;
  int statusBarStyle_ = 0;
  int ignoring_ = 0;
  bool networkIndicator_ = false;
  bool idleTimerDisabled_ = false;
  bool statusBarHidden_ = false;
  bool registeredForRemote_ = false;
};

}  // namespace qx::ui
