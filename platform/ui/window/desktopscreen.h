// DesktopScreen: the phone's screen as a window on the desktop (SDL2). It shows what the
// renderer paints, feeds mouse and keyboard through DesktopInput, and runs the main run loop
// on real time, drawing only when work ran or input came: an idle window sleeps in the wait
// for its next event. Main thread only; one per process.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

struct SDL_Window;

namespace qx::ui {

class DesktopInput;

class DesktopScreen {
 public:
  struct Options {
    Size points = Size(320, 568);  // the device's screen
    double scale = 0;              // window pixels per point; 0: 2, or 1 when 2 does not fit
    std::string title = "quorbel";
    std::string screenshotDir = ".";  // F12 writes here
  };

  /// Opens the window. Null, with a reason a person can act on in *error, when there is no
  /// display or the window cannot be made.
  static std::unique_ptr<DesktopScreen> Open(const Options& options, std::string* error);
  ~DesktopScreen();
  DesktopScreen(const DesktopScreen&) = delete;
  DesktopScreen& operator=(const DesktopScreen&) = delete;

  double scale() const { return scale_; }

  /// Runs until the window is closed, then sends the application's closing calls (resign
  /// active, enter background, terminate) and saves the user defaults, so nothing is lost.
  void Run();
  /// Ends Run on its next turn without the closing calls being skipped (any thread).
  void Close();

  /// Writes the screen as "<dir>/screen-NNNN.png" (the first unused number) with the view
  /// tree beside it as "screen-NNNN.txt", frames in screen points; the picture is renamed into
  /// place last, so a reader that sees it finds both whole. Answers the PNG's path, or "".
  std::string SaveScreenshot();

  /// The tree of every visible window, one line per shown view: two spaces per level, the
  /// class name, its frame in screen points "(x,y,w,h)", then ` "text"` when it shows one.
  static std::string DumpScreen();

 private:
  DesktopScreen() = default;
  /// Renders the screen and shows it.
  void Present();

  SDL_Window* window_ = nullptr;
  std::unique_ptr<DesktopInput> input_;
  ImagePtr frame_;  // what the window shows now
  std::string dir_;
  double scale_ = 2;
  unsigned wakeEvent_ = 0;  // SDL's event type for a post from another thread
  bool closed_ = false;
};

}  // namespace qx::ui
