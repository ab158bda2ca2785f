// QXAppShell: what the learning screens take from the application shell, which sits above them
// (iphone/App): its windows, the root navigation stack, the chat connection, the push tags, the
// player it pauses and the loading chain the log-in screen starts. The shell's application
// delegate implements it; a screen alone in a test finds no shell and does without.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "libs/business_model/qxpushid.h"

namespace qx::ui {
class NavigationController;
class ViewController;
class Window;
}  // namespace qx::ui

class QXXmppHandler;

/// What the shell asks of the player screen while it is shown.
class IMPlayerScreen {
 public:
  virtual void onPause() = 0;

 protected:
  ~IMPlayerScreen() = default;
};

/// What the log-in screen hands the loading chain.
struct QXLogInRequest {
  std::string eid, username, passwd, smsnum;
  bool checkAuto = false;
  bool checkpass = false;
  bool isPush = false;  // a notification's item is to open once the main frame shows
};

class QXAppShell {
 public:
  /// The application's delegate when it is the shell, else null. Main thread.
  static QXAppShell* Shared();

  /// The main window, given before start-up (the program's main, or a test).
  std::shared_ptr<qx::ui::Window> window;
  /// The guide overlays' window, one level above the status bar; made at start-up.
  std::shared_ptr<qx::ui::Window> guideWindow;
  /// The root stack: the advert, the log-in, the loading chain and the main frame's drawer.
  std::shared_ptr<qx::ui::NavigationController> navigationController;
  /// The player screen while shown (borrowed; the player sets and clears it).
  IMPlayerScreen* playerController = nullptr;

  /// The XMPP handler, kept for the process.
  virtual QXXmppHandler* xmppHandler() const = 0;
  /// Gives the push client the profile's tags and alias when they changed; retries on failure.
  virtual void setTagsAlias() = 0;
  /// The screen that logs in and builds the main frame, for the log-in screen to push.
  virtual std::shared_ptr<qx::ui::ViewController> makeLoadingScreen(const QXLogInRequest& request) = 0;

  /// Payload checks: the push types a notification may name, and the plain, bounded form of
  /// its item id (letters, digits, '_', '-', '.', ',', at most kMaxPushIdBytes).
  static bool IsKnownPushType(const std::string& type);
  static bool IsPlainPushId(const std::string& id);
  static constexpr size_t kMaxPushIdBytes = qxpush::kMaxIdBytes;

 protected:
  QXAppShell() = default;
  ~QXAppShell() = default;
};

/// The application's version as the user sees it ("2.1.6").
const char* QuorbelShortVersionString();
