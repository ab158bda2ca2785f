// UITestDriver: scripts the UI the way a finger and a keyboard would: taps, long presses,
// drags and swipes through the windows' hit testing and gesture recognizers, typing into the
// first responder, finding views, and advancing the clock by running the main loop.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

namespace qx::ui {

class View;
class Window;
enum class Key;

class UITestDriver {
 public:
  // ---- Finding. Search the key window first, then the other visible windows from the top.
  /// Views whose className() equals `className` (any class when empty) and, when `text` is
  /// not empty, whose displayText() equals it.
  static std::vector<View*> findAll(const std::string& className, const std::string& text = "");
  static View* find(const std::string& className, const std::string& text = "");
  /// The first view whose displayText() equals `text` (or contains it when `contains`).
  static View* findText(const std::string& text, bool contains = false);
  static View* findTag(int tag);
  /// Visible: in a window, it and its ancestors not hidden and alpha > 0.
  static bool isVisible(const View* v);

  // ---- Fingers. Points are in the view's bounds coordinates, default its centre. Each
  // runs the loop's due work after every event, as the device would between events.
  /// Down and up at the view's centre. Answers the view the touch reached (the hit-tested
  /// view: it may be a subview, or a view covering this one); null when nothing was hit or
  /// the view is not in a visible window.
  static View* tap(View* v);
  static View* tapAt(View* v, Point p);
  static View* tapWindowAt(Window* w, Point p);
  /// Down, hold `seconds` (running the loop), up.
  static View* longPress(View* v, double seconds = 0.8);
  /// Down at `from` (bounds coordinates of v), moves in steps of 1/60 s to from + (dx, dy)
  /// over `duration` seconds, optionally holds, then up.
  /// With `fingers` 2 a second finger moves alongside, kSecondFingerOffset to the right.
  static View* drag(View* v, Point from, double dx, double dy, double duration = 0.3,
                    double holdAtEnd = 0.0, int fingers = 1);
  static constexpr double kSecondFingerOffset = 30;
  /// Two fingers on a horizontal line through `center` (bounds coordinates of v), moving
  /// apart (or together) from `fromSpread` to `toSpread` points over `duration`, then up.
  static View* pinch(View* v, Point center, double fromSpread, double toSpread,
                     double duration = 0.3);
  /// A quick drag from the centre by (dx, dy) over 0.1 s that lifts while moving: a scroll
  /// view carries on decelerating.
  static View* fling(View* v, double dx, double dy);
  /// Drag from the centre by (dx, dy).
  static View* pan(View* v, double dx, double dy, double duration = 0.3);
  /// A quick 120-point flick from the centre in the direction (SwipeDirection bits).
  static View* swipe(View* v, unsigned direction);

  // ---- Keyboard: goes to the key window's first responder. False when there is none.
  static bool type(const std::string& utf8);
  static bool backspace(int times = 1);
  static bool pressReturn();
  /// A key that types no text, as a desktop keyboard sends it: offered to the visible
  /// windows from the key window down (Window::sendKey). False when none used it.
  static bool pressKey(Key k);

  // ---- Time.
  /// Runs the main loop for `seconds` of Clock time (instant with virtual time).
  static void advance(double seconds);
  /// Runs the loop until `done` or `timeout` seconds of Clock time.
  static bool waitUntil(const std::function<bool()>& done, double timeout = 5);
  /// Runs what is due now and lays out every window.
  static void settle();
};

}  // namespace qx::ui
