// DesktopScreen: the phone's screen as a window on the desktop (SDL2). It shows what the
// renderer paints, feeds mouse and keyboard through DesktopInput, and runs the main run loop
// on real time, drawing only when work ran or input came: an idle window sleeps in the wait
// for its next event. A screen made to be seen with the phone held sideways (one that supports
// no portrait orientation, as the player) turns the window a quarter, so it stands upright.
// Main thread only; one per process.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/ui/window/desktopinput.h"

struct SDL_Window;

namespace qx::ui {

class DesktopScreen {
 public:
  struct Options {
    Size points = Size(320, 568);  // the device's screen
    double scale = 0;              // window pixels per point; 0: FitScale for the display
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
  ScreenTurn turn() const { return turn_; }

  /// The scale a window takes by itself: the largest quarter step from kMaxScale down to
  /// kMinScale at which a screen of `points` fits `usable` pixels both upright and turned (a
  /// landscape screen turns the window); 2 when the display's size is unknown (empty).
  static double FitScale(Size points, Size usable);
  static constexpr double kMinScale = 0.5;
  static constexpr double kMaxScale = 4;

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
  /// Turned (`screen`: the upright screen's size), frames are where the turned window shows
  /// them, as the picture beside the tree.
  static std::string DumpScreen(ScreenTurn turn = ScreenTurn::Upright, Size screen = Size());

 private:
  DesktopScreen() = default;
  /// Renders the screen and shows it, turning the window first when the screen asks for it.
  void Present();
  void TurnTo(ScreenTurn turn);

  SDL_Window* window_ = nullptr;
  std::unique_ptr<DesktopInput> input_;
  ImagePtr frame_;  // what the window shows now
  std::string dir_;
  double scale_ = 2;
  Size points_;                            // the upright screen
  ScreenTurn turn_ = ScreenTurn::Upright;
  unsigned wakeEvent_ = 0;  // SDL's event type for a post from another thread
  bool closed_ = false;
};

}  // namespace qx::ui
