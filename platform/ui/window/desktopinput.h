// DesktopInput: a mouse and a keyboard standing in for the phone's finger and keyboard. A left
// button press, drag and release is one touch through the windows' hit testing and gesture
// recognizers (a window showing nothing, no views and no colour, takes none); the wheel
// scrolls the scroll view under the pointer; typed text, Backspace and Return go to the first
// responder; the arrow and page keys go where Window::sendKey sends
// them; Escape goes there first as Key::Escape (what is open over a screen takes it), and
// when no view takes it, presses the back button of the top navigation bar.
// Needs no display: it reads SDL events, whoever made them. Main thread only.
#pragma once
#include <SDL.h>

#include <functional>
#include <memory>

#include "platform/ui/geometry.h"
#include "platform/ui/view.h"

namespace qx::ui {

class View;
class Window;

/// How a window shows the phone's screen: upright, or turned a quarter for a screen made to be
/// seen with the phone held sideways (Left: the picture turned counter-clockwise, for content
/// turned clockwise inside the upright screen, as a landscape-right screen is).
enum class ScreenTurn { Upright, Left, Right };

/// A point of the upright screen (`screen`: its size, upright) where the turned window shows
/// it, and back; a rect as the box of its turned corners. Any unit, as long as it is one.
Point TurnPoint(Point upright, ScreenTurn turn, Size screen);
Point UnturnPoint(Point turned, ScreenTurn turn, Size screen);
Rect TurnRect(const Rect& upright, ScreenTurn turn, Size screen);

class DesktopInput {
 public:
  /// `scale`: window pixels per point.
  explicit DesktopInput(double scale) : scale_(scale > 0 ? scale : 1) {}
  ~DesktopInput();
  DesktopInput(const DesktopInput&) = delete;
  DesktopInput& operator=(const DesktopInput&) = delete;

  /// F12: the owner saves a screenshot.
  void setOnScreenshot(std::function<void()> f) { onScreenshot_ = std::move(f); }
  /// The window shows the screen (`points`, upright) turned: positions map back through it.
  void setTurn(ScreenTurn turn, Size points) {
    turn_ = turn;
    points_ = points;
  }

  /// Handles one event and runs the main loop's work it made due (as the device did between
  /// events). Answers whether the screen may have changed (hovering changes nothing).
  bool handle(const SDL_Event& e);
  /// Ends a touch still in progress (the window lost the mouse), as the phone cancels one.
  void cancelTouch();
  bool hasTouch() const { return touchWindow_ != nullptr; }

  /// Points a wheel notch scrolls.
  static constexpr double kWheelStep = 40;

  /// The view the first responder is, or null: the key window's, else the first visible
  /// window's from the top that has one.
  static View* FindResponder();
  /// The back button of the topmost visible navigation bar, or, when that bar has none, its
  /// left item while its controller has somewhere to go back to (a pushed screen) or was
  /// presented (the item closes it). Null when there is none.
  static View* FindBackControl();

 private:
  Point toPoints(int x, int y) const { return UnturnPoint(Point(x / scale_, y / scale_), turn_, points_); }
  bool mouseDown(Point p);
  bool mouseMoved(Point p);
  bool mouseUp(Point p);
  bool wheel(Point at, double dx, double dy);
  bool key(const SDL_KeyboardEvent& k);
  bool sendKey(Key k);

  double scale_;
  ScreenTurn turn_ = ScreenTurn::Upright;
  Size points_;
  std::function<void()> onScreenshot_;
  std::shared_ptr<View> touchWindow_;  // kept alive while the button is down
  Point pointer_;                      // last pointer position, points
};

}  // namespace qx::ui
