// DesktopInput: a mouse and a keyboard standing in for the phone's finger and keyboard. A left
// button press, drag and release is one touch through the windows' hit testing and gesture
// recognizers; the wheel scrolls the scroll view under the pointer; typed text, Backspace and
// Return go to the first responder; the arrow and page keys go where Window::sendKey sends
// them; Escape presses the back button of the top navigation bar.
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

class DesktopInput {
 public:
  /// `scale`: window pixels per point.
  explicit DesktopInput(double scale) : scale_(scale > 0 ? scale : 1) {}
  ~DesktopInput();
  DesktopInput(const DesktopInput&) = delete;
  DesktopInput& operator=(const DesktopInput&) = delete;

  /// F12: the owner saves a screenshot.
  void setOnScreenshot(std::function<void()> f) { onScreenshot_ = std::move(f); }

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
  /// left item while its controller has somewhere to go back to. Null when there is none.
  static View* FindBackControl();

 private:
  Point toPoints(int x, int y) const { return Point(x / scale_, y / scale_); }
  bool mouseDown(Point p);
  bool mouseMoved(Point p);
  bool mouseUp(Point p);
  bool wheel(Point at, double dx, double dy);
  bool key(const SDL_KeyboardEvent& k);
  bool sendKey(Key k);

  double scale_;
  std::function<void()> onScreenshot_;
  std::shared_ptr<View> touchWindow_;  // kept alive while the button is down
  Point pointer_;                      // last pointer position, points
};

}  // namespace qx::ui
