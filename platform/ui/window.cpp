// Touch delivery. A touch begins at the hit-tested view; every enabled recognizer on that
// view and its ancestors sees it too. The view gets touchesBegan at once (nothing is delayed);
// when a recognizer claims the touch (continuous Began, discrete Ended) the others fail and,
// if it cancels touches, the view gets touchesCancelled and nothing more of this touch.
// Ancestors' tap recognizers skip touches that start inside a control: the control's own
// tap wins, as the phone does since its sixth system. A scroll view that a touch stopped
// withholds that touch from its content (withholdTouchFrom) without claiming it.
#include "platform/ui/window.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/clock.h"
#include "platform/ui/application.h"
#include "platform/ui/control.h"
#include "platform/ui/gesture.h"
#include "platform/ui/screen.h"

namespace qx::ui {

Window::Window(const Rect& frame) : View(frame.isEmpty() ? Screen::bounds() : frame) {
  View::setHidden(true);
  setBackgroundColor(Color::clear());
}

Window::~Window() { Application::shared().windowHidden(this); }

void Window::makeKeyAndVisible() {
  // As on the phone, the window also comes in front of the others of its level: a window
  // handed back after an overlay's window came down to its level is the one on top again.
  setHidden(false);
  Application::shared().windowOrderedFront(this);
  makeKey();
}

void Window::makeKey() { Application::shared().windowMadeKey(this); }

bool Window::isKeyWindow() const { return Application::shared().keyWindow() == this; }

void Window::setHidden(bool h) {
  View::setHidden(h);
  if (h) {
    Application::shared().windowHidden(this);
  } else {
    Application::shared().windowShown(this);
    setNeedsLayout();
  }
}

namespace {
// A view the window shows: in it, with no hidden ancestor (a screen covered by one presented
// over it is hidden).
bool ShownIn(const View* v, const Window* w) {
  for (; v; v = v->superview()) {
    if (v == w) return true;
    if (v->isHidden()) return false;
  }
  return false;
}
}  // namespace

View* Window::sendKey(Key k) {
  std::shared_ptr<View> keepSelf = weak_from_this().lock();  // a handler may drop the window
  // A first responder on a covered screen keeps its text but not the keys: they go to what
  // shows in front.
  View* start = firstResponder_ && ShownIn(firstResponder_, this) ? firstResponder_
                                                                  : hitTest(bounds().center());
  for (View* v = start; v; v = v->superview())
    if (v->handleKey(k)) return v;
  return nullptr;
}

View* Window::sendTouch(TouchPhase phase, Point location, int touchCount, Point other) {
  std::shared_ptr<View> keepSelf = weak_from_this().lock();  // an action may drop the window
  double now = Clock::Now();
  if (phase == TouchPhase::Began) {
    if (touchActive_) sendTouch(TouchPhase::Cancelled, touch_.location);
    View* hit = hitTest(Point(location.x + bounds().x(), location.y + bounds().y()));
    if (!hit) return nullptr;
    touchActive_ = true;
    touchCancelledInView_ = false;
    touchBeganInView_ = false;
    touchView_ = hit->weak_from_this().lock();
    bool nearLast = std::hypot(location.x - lastTapLocation_.x, location.y - lastTapLocation_.y) < 20;
    tapCount_ = (lastTapTime_ >= 0 && now - lastTapTime_ <= 0.35 && nearLast) ? tapCount_ + 1 : 1;
    touch_ = Touch();
    touch_.phase = TouchPhase::Began;
    touch_.location = touch_.previousLocation = location;
    touch_.timestamp = now;
    touch_.tapCount = tapCount_;
    touch_.touchCount = touchCount;
    touch_.otherLocation = other;
    touch_.window = this;
    touch_.view = hit;
    touchGestures_.clear();
    bool inControl = false;
    for (View* v = hit; v; v = v->superview()) {
      for (auto& g : v->gestureRecognizers()) {
        if (!g->isEnabled()) continue;
        if (inControl && v != hit && dynamic_cast<TapGestureRecognizer*>(g.get())) continue;
        touchGestures_.push_back(g);
      }
      if (dynamic_cast<Control*>(v)) inControl = true;
    }
    for (auto& g : std::vector<std::shared_ptr<GestureRecognizer>>(touchGestures_)) g->touchBegan(touch_);
    deliverToView(phase);
    return hit;
  }

  if (!touchActive_) return nullptr;
  touch_.previousLocation = touch_.location;
  touch_.location = location;
  touch_.touchCount = touchCount;
  touch_.otherLocation = other;
  touch_.timestamp = now;
  touch_.phase = phase;
  std::vector<std::shared_ptr<GestureRecognizer>> gestures = touchGestures_;
  for (auto& g : gestures) {
    auto st = g->state();
    if (st == GestureRecognizer::State::Failed || st == GestureRecognizer::State::Cancelled) continue;
    if (st == GestureRecognizer::State::Ended) continue;
    switch (phase) {
      case TouchPhase::Moved:
      case TouchPhase::Stationary: g->touchMoved(touch_); break;
      case TouchPhase::Ended: g->touchEnded(touch_); break;
      case TouchPhase::Cancelled: g->touchCancelled(touch_); break;
      default: break;
    }
  }
  deliverToView(phase);
  View* target = touchView_.get();
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
    if (phase == TouchPhase::Ended) {
      lastTapTime_ = now;
      lastTapLocation_ = location;
    }
    for (auto& g : gestures) g->reset();
    touchActive_ = false;
    touchGestures_.clear();
    touchView_.reset();
  }
  return target;
}

void Window::deliverToView(TouchPhase phase) {
  if (touchCancelledInView_ || !touchView_) return;
  View* v = touchView_.get();
  switch (phase) {
    case TouchPhase::Began:
      touchBeganInView_ = true;
      v->touchesBegan(touch_);
      break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary: v->touchesMoved(touch_); break;
    case TouchPhase::Ended: v->touchesEnded(touch_); break;
    case TouchPhase::Cancelled: v->touchesCancelled(touch_); break;
  }
}

void Window::gestureRecognized(GestureRecognizer* winner) {
  if (!touchActive_) return;
  std::vector<std::shared_ptr<GestureRecognizer>> gestures = touchGestures_;
  for (auto& g : gestures) {
    if (g.get() == winner || g->hasRecognized()) continue;
    bool together = (winner->shouldRecognizeSimultaneously && winner->shouldRecognizeSimultaneously(*winner, *g)) ||
                    (g->shouldRecognizeSimultaneously && g->shouldRecognizeSimultaneously(*g, *winner));
    if (!together) g->failByOther();
  }
  if (winner->cancelsTouchesInView() && !touchCancelledInView_ && touchView_) {
    Touch t = touch_;
    t.phase = TouchPhase::Cancelled;
    touchCancelledInView_ = true;
    touchView_->touchesCancelled(t);
  }
}

void Window::withholdTouchFrom(const View* container) {
  if (!touchActive_ || !container) return;
  std::vector<std::shared_ptr<GestureRecognizer>> gestures = touchGestures_;
  for (auto& g : gestures) {
    View* v = g->view();
    if (v && v != container && v->isDescendantOf(container)) g->failByOther();
  }
  if (touchCancelledInView_ || !touchView_ || !touchView_->isDescendantOf(container)) return;
  touchCancelledInView_ = true;
  if (!touchBeganInView_) return;
  Touch t = touch_;
  t.phase = TouchPhase::Cancelled;
  touchView_->touchesCancelled(t);
}

}  // namespace qx::ui
