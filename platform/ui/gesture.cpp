// Gesture recognizers' state machines. Discrete (tap, swipe): Possible -> Ended or Failed.
// Continuous (long press, pan): Possible -> Began -> Changed* -> Ended or Cancelled.
// Entering Began, or Ended straight from Possible, claims the touch (Window::gestureRecognized).
#include "platform/ui/gesture.h"

#include <cmath>

#include "platform/foundation/clock.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/window.h"

namespace qx::ui {

// Turns a stream of touches into gesture states and reports them through actions. Each subclass
// keeps where or how the touch started, compares later touches with it, and moves on through
// setState, which handles the veto, the claim on the window and the actions. The base class holds
// the last touch, which location queries read, so handlers store it before changing state. A
// recognizer that has failed or ended stays so until reset makes it Possible again for the next
// touch sequence.
GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::setEnabled(bool e) {
  enabled_ = e;
  // A recognizer switched off mid-touch hears the rest of that touch but never begins.
  if (!e && isActive()) setState(State::Cancelled);
  else if (!e && state_ == State::Possible) state_ = State::Failed;
}

Point GestureRecognizer::locationIn(const View* v) const { return lastTouch_.locationIn(v); }

void GestureRecognizer::touchBegan(const Touch& t) { lastTouch_ = t; }

void GestureRecognizer::touchCancelled(const Touch& t) {
  lastTouch_ = t;
  if (isActive()) setState(State::Cancelled);
  else if (state_ == State::Possible) state_ = State::Failed;
}

void GestureRecognizer::reset() {
  state_ = State::Possible;
  recognized_ = false;
}

// A gesture already under way is Cancelled and its actions hear of it; one still Possible fails
// silently. Finished states are left alone. Subclasses also call this to fail themselves.
void GestureRecognizer::failByOther() {
  if (isActive()) setState(State::Cancelled);
  else if (state_ == State::Possible) state_ = State::Failed;
}

void GestureRecognizer::setState(State s) {
  // Ended claims the touch only when it comes straight from Possible, as for a tap. After Began or
  // Changed the touch was claimed earlier, so shouldBegin is not asked again.
  bool claims = s == State::Began || (s == State::Ended && state_ == State::Possible);
  if (claims && shouldBegin && !shouldBegin(*this)) {
    state_ = State::Failed;
    return;
  }
  // Set before the window and the actions are called, so that both see the new state.
  state_ = s;
  if (claims) {
    recognized_ = true;
    if (lastTouch_.window) lastTouch_.window->gestureRecognized(this);
  }
  if (s == State::Possible || s == State::Failed) return;
  std::vector<Action> run = actions_;  // an action may remove this recognizer
  for (Action& a : run) a(*this);
}

// ---- Tap

void TapGestureRecognizer::touchBegan(const Touch& t) {
  GestureRecognizer::touchBegan(t);
  start_ = t.location;
}

void TapGestureRecognizer::touchMoved(const Touch& t) {
  lastTouch_ = t;
  // Straying too far fails the tap for good: moving back within the radius does not revive it.
  if (std::hypot(t.location.x - start_.x, t.location.y - start_.y) > kMaxMovement)
    failByOther();
}

void TapGestureRecognizer::touchEnded(const Touch& t) {
  lastTouch_ = t;
  if (state() != State::Possible) return;
  if (std::hypot(t.location.x - start_.x, t.location.y - start_.y) > kMaxMovement) return;
  // With two taps required, the first lift arrives with a count of 1 and leaves the state
  // Possible.
  if (t.tapCount >= taps_) setState(State::Ended);
}

// ---- Long press

LongPressGestureRecognizer::~LongPressGestureRecognizer() { cancelTimer(); }

void LongPressGestureRecognizer::cancelTimer() {
  // Zero means no timer is pending, which makes repeated calls harmless.
  if (timer_) RunLoop::Main().CancelTimer(timer_);
  timer_ = 0;
}

void LongPressGestureRecognizer::touchBegan(const Touch& t) {
  GestureRecognizer::touchBegan(t);
  start_ = t.location;
  cancelTimer();
  timer_ = RunLoop::Main().AddTimer(duration_, [this] {
    // The timer has fired, so its id is dropped before any action can lead to cancelTimer.
    timer_ = 0;
    // failByOther and setEnabled do not stop the timer, so it may fire after the gesture has
    // failed; the check keeps it from beginning then.
    if (state() == State::Possible) setState(State::Began);
  });
}

void LongPressGestureRecognizer::touchMoved(const Touch& t) {
  lastTouch_ = t;
  if (state() == State::Possible) {
    // The movement limit applies only while waiting. Once begun, the finger may travel any
    // distance and each move reports Changed.
    if (std::hypot(t.location.x - start_.x, t.location.y - start_.y) > movement_) {
      cancelTimer();
      failByOther();
    }
  } else if (isActive()) {
    setState(State::Changed);
  }
}

void LongPressGestureRecognizer::touchEnded(const Touch& t) {
  lastTouch_ = t;
  cancelTimer();
  if (isActive()) setState(State::Ended);
  else if (state() == State::Possible) failByOther();
}

void LongPressGestureRecognizer::touchCancelled(const Touch& t) {
  cancelTimer();
  GestureRecognizer::touchCancelled(t);
}

void LongPressGestureRecognizer::reset() {
  cancelTimer();
  GestureRecognizer::reset();
}

// ---- Pan

void PanGestureRecognizer::touchBegan(const Touch& t) {
  GestureRecognizer::touchBegan(t);
  start_ = lastLocation_ = t.location;
  lastTime_ = t.timestamp;
  velocity_ = Point();
}

void PanGestureRecognizer::touchMoved(const Touch& t) {
  // More fingers than allowed: this movement is not a pan (a pinch on a scroll view).
  if (t.touchCount > maxTouches_) {
    lastTime_ = t.timestamp;
    return;
  }
  lastTouch_ = t;
  double dt = t.timestamp - lastTime_;
  // Two touches with the same timestamp keep the previous velocity instead of dividing by zero.
  // Moving 4 points in 0.02 seconds gives 200 points per second.
  if (dt > 0) {
    velocity_ = Point((t.location.x - lastLocation_.x) / dt, (t.location.y - lastLocation_.y) / dt);
  }
  lastTime_ = t.timestamp;
  lastLocation_ = t.location;
  if (state() == State::Possible) {
    // start_ stays where the finger went down, so the first reported translation already includes
    // the distance needed to begin.
    if (std::hypot(t.location.x - start_.x, t.location.y - start_.y) >= kStartDistance) {
      setState(State::Began);
    }
  } else if (isActive()) {
    setState(State::Changed);
  }
}

void PanGestureRecognizer::touchEnded(const Touch& t) {
  lastTouch_ = t;
  if (isActive()) setState(State::Ended);
  else if (state() == State::Possible) failByOther();
}

Point PanGestureRecognizer::translationIn(const View*) const {
  return lastTouch_.location - start_;
}

void PanGestureRecognizer::setTranslation(Point t, const View*) {
  // Moves the start so that translationIn returns t from here on. With a start at x 100 and the
  // finger at 130, setting zero moves the start to 130, and a move to 135 then reports 5.
  start_ = lastTouch_.location - t;
}

Point PanGestureRecognizer::velocityIn(const View*) const { return velocity_; }

// ---- Pinch

namespace {
double Spread(const Touch& t) {
  return std::hypot(t.otherLocation.x - t.location.x, t.otherLocation.y - t.location.y);
}
}  // namespace

void PinchGestureRecognizer::touchBegan(const Touch& t) {
  GestureRecognizer::touchBegan(t);
  // Zero marks that no two-finger distance has been measured yet; touchMoved then takes it from
  // its first two-finger touch.
  startSpread_ = t.touchCount == 2 ? Spread(t) : 0;
  scale_ = 1;
  velocity_ = 0;
  lastTime_ = t.timestamp;
}

void PinchGestureRecognizer::touchMoved(const Touch& t) {
  lastTouch_ = t;
  if (t.touchCount != 2) return;
  double spread = Spread(t);
  if (startSpread_ <= 0) {  // the second finger joined after the first went down
    startSpread_ = spread;
    lastTime_ = t.timestamp;
    return;
  }
  if (startSpread_ <= 0 || spread <= 0) return;
  double scale = spread / startSpread_;
  double dt = t.timestamp - lastTime_;
  if (dt > 0) velocity_ = (scale - scale_) / dt;
  lastTime_ = t.timestamp;
  if (state() == State::Possible) {
    // The threshold is in points, not a ratio: from a spread of 100, 107 is still ignored, while
    // 108 begins with scale 1.08.
    if (std::fabs(spread - startSpread_) < kStartDistance) return;
    scale_ = scale;
    setState(State::Began);
  } else if (isActive()) {
    scale_ = scale;
    setState(State::Changed);
  }
}

void PinchGestureRecognizer::touchEnded(const Touch& t) {
  lastTouch_ = t;
  if (isActive()) setState(State::Ended);
  else if (state() == State::Possible) failByOther();
}

Point PinchGestureRecognizer::centerIn(const View* v) const {
  // Works on a copy so that the midpoint goes through the same view conversion as a touch. When
  // the last touch has one finger, its own location is used.
  Touch mid = lastTouch_;
  if (mid.touchCount == 2) {
    mid.location = Point((mid.location.x + mid.otherLocation.x) / 2,
                         (mid.location.y + mid.otherLocation.y) / 2);
  }
  return mid.locationIn(v);
}

// ---- Swipe

void SwipeGestureRecognizer::touchBegan(const Touch& t) {
  GestureRecognizer::touchBegan(t);
  start_ = t.location;
  startTime_ = t.timestamp;
}

bool SwipeGestureRecognizer::check(const Touch& t) {
  double dx = t.location.x - start_.x, dy = t.location.y - start_.y;
  // main is the signed travel towards dir, so moving the opposite way is negative and fails. For a
  // right swipe, dx 60 allows dy up to 30 either way. direction_ is a bit mask, so several
  // directions can be allowed at once.
  auto along = [&](unsigned dir, double main, double cross) {
    return (direction_ & dir) && main >= kMinDistance && std::fabs(cross) <= main / 2;
  };
  return along(SwipeRight, dx, dy) || along(SwipeLeft, -dx, dy) || along(SwipeDown, dy, dx) ||
         along(SwipeUp, -dy, dx);
}

void SwipeGestureRecognizer::touchMoved(const Touch& t) {
  lastTouch_ = t;
  if (state() != State::Possible) return;
  if (t.timestamp - startTime_ > kMaxDuration) {
    failByOther();
    return;
  }
  // Recognised while the finger is still down; the later lift finds the state no longer Possible
  // and does nothing.
  if (check(t)) setState(State::Ended);
}

void SwipeGestureRecognizer::touchEnded(const Touch& t) {
  lastTouch_ = t;
  if (state() != State::Possible) return;
  if (t.timestamp - startTime_ <= kMaxDuration && check(t)) setState(State::Ended);
  else failByOther();
}

}  // namespace qx::ui
