// Asks an X window to close as a window manager does when its close box is clicked
// (WM_DELETE_WINDOW); kept apart because Xlib's macros clash with GoogleTest's names.
#pragma once
#include <string>

namespace qx::ui::test {
/// False when the display cannot be opened or the message not sent.
bool AskWindowToClose(const std::string& display, unsigned long window);
}  // namespace qx::ui::test
