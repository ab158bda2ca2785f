// QXChatShell: what the application shell hands the chat side at start: the main window (its
// tint follows the pickers) and the emoji board every chat shares, and the screens a chat opens
// (learning screens, a room's information). Those sit above the chat, so they are registered
// rather than included.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "libs/business_model/assessment/qxqalist.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/group/qxcontacts.h"

class FaceBoard;
namespace qx::ui {
class NavigationController;
class ViewController;
class Window;
}  // namespace qx::ui

/// The screens a chat or a contact opens. An opener not registered opens nothing.
struct QXChatOpeners {
  /// Pushes a colleague's detail, opened from a chat, unless one is on top; true when pushed.
  std::function<bool(const TContactsItem& item, qx::ui::NavigationController& nav)> contact;
  /// Pushes the detail of a shared course, opened from a chat.
  std::function<void(const TBrowserItem& item, qx::ui::NavigationController& nav)> course;
  /// Pushes a shared question's detail under `title`, its answer field focused.
  std::function<void(const TQAItem& item, const std::string& title, qx::ui::NavigationController& nav)>
      question;
  /// The picture viewer to present: of the links url and thumb when both are given, else of
  /// the local picture file (empty: no picture).
  std::function<std::shared_ptr<qx::ui::ViewController>(const std::string& url, const std::string& thumb,
                                                        const std::string& file)>
      picture;
  /// Opens a news or courseware item from `from`, as its own list would.
  std::function<void(qx::ui::ViewController& from, const TBrowserItem& item)> item;
  /// Pushes a room's information (members, exit), opened from the room's chat.
  std::function<void(const std::string& roomId, const std::string& roomJid, qx::ui::NavigationController& nav)>
      room;
};

/// Main thread. The shell sets these before the first chat shows; both are borrowed.
namespace QXChatShell {
void SetWindow(std::weak_ptr<qx::ui::Window> window);
/// Null without a shell (a chat alone in a test): the chat's own window serves then.
qx::ui::Window* Window();
void SetFaceBoard(std::weak_ptr<FaceBoard> board);
/// Null without a shell: each chat makes its own board then.
std::shared_ptr<FaceBoard> SharedFaceBoard();

void RegisterOpeners(QXChatOpeners openers);
const QXChatOpeners& Openers();
}  // namespace QXChatShell
