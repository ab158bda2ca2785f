/*
 * Keeps what the application shell hands the chats in one static object made on first use, holding
 * the window and emoji board weakly so that chats never prolong their lives.
 */
#include "iphone/Interaction/QXChatShell.h"

#include <utility>

namespace {

struct Shell {
  std::weak_ptr<qx::ui::Window> window;
  std::weak_ptr<FaceBoard> faceBoard;
  QXChatOpeners openers;
};

Shell& TheShell() {
  static Shell shell;
  return shell;
}

}  // namespace

namespace QXChatShell {

void SetWindow(std::weak_ptr<qx::ui::Window> window) { TheShell().window = std::move(window); }
qx::ui::Window* Window() { return TheShell().window.lock().get(); }
void SetFaceBoard(std::weak_ptr<FaceBoard> board) { TheShell().faceBoard = std::move(board); }
std::shared_ptr<FaceBoard> SharedFaceBoard() { return TheShell().faceBoard.lock(); }
// Replaces the whole set, so openers left empty in a later call are gone.
void RegisterOpeners(QXChatOpeners openers) { TheShell().openers = std::move(openers); }
const QXChatOpeners& Openers() { return TheShell().openers; }

}  // namespace QXChatShell
