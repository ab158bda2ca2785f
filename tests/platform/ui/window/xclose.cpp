// The close request a window manager sends, over Xlib.
#include "tests/platform/ui/window/xclose.h"

#include <X11/Xlib.h>

#include <cstring>

namespace qx::ui::test {

// Opens its own connection to the display and sends the window a WM_PROTOCOLS message carrying
// WM_DELETE_WINDOW. The window is only asked, so it may still exist on return.
bool AskWindowToClose(const std::string& display, unsigned long window) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // An empty event mask sends the event to the client that created the window.
  Status ok = XSendEvent(d, window, False, NoEventMask, &e);
  XFlush(d);
  XCloseDisplay(d);
  return ok != 0;
}

}  // namespace qx::ui::test
