// ScrollView: the pan moves the offset one to one with the finger from the touch-down point,
// past the content's edges too when bouncing (a 70-point pull shows 70 points); on release the offset settles into range,
// or onto the nearest page, with an animation on the run loop.
//
//   idle --pan Began--> dragging --pan Ended--> (out of range or paging) decelerating --> idle
//                                           \-> (in range) idle
//
// A finger landing while an animation moves the offset (settle, animated offset, scroll to
// top) stops it where it is (touchDown); the window then keeps that touch from the content,
// so stopping a scroll never taps a row. The finger may go on to drag; if it lifts without
// dragging, an offset left out of range or between pages settles again (touchUp).
#include "platform/ui/scrollview.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"
#include "platform/ui/window.h"

namespace qx::ui {

// The pan also hears the finger land and the touch end before (or without) any pan. It
// reaches its scroll view through owner_, cleared when the view dies: the window holds the
// recognizer for the rest of the touch, and the view may go first.
class ScrollView::TouchPan : public PanGestureRecognizer {
 public:
  explicit TouchPan(ScrollView* owner) : owner_(owner) {
    addAction([this](GestureRecognizer&) {
      if (owner_) owner_->onPan();
    });
  }
  void touchBegan(const Touch& t) override {
    PanGestureRecognizer::touchBegan(t);
    start_ = t.location;
    if (owner_) owner_->touchDown();
  }
  // A drag mostly along an axis this view cannot scroll is left to the views around it (a
  // vertical list inside a horizontally paged area lets sideways drags through).
  void touchMoved(const Touch& t) override {
    if (owner_ && state() == State::Possible && t.touchCount <= maximumNumberOfTouches()) {
      const double dx = t.location.x - start_.x, dy = t.location.y - start_.y;
      if (std::hypot(dx, dy) >= kStartDistance &&
          (std::fabs(dx) > std::fabs(dy) ? !owner_->canScrollH() : !owner_->canScrollV())) {
        setState(State::Failed);
        return;
      }
    }
    PanGestureRecognizer::touchMoved(t);
  }
  void reset() override {
    PanGestureRecognizer::reset();
    if (owner_) owner_->touchUp();
  }
  ScrollView* owner_;
  Point start_;
};

ScrollView::ScrollView(const Rect& frame) : View(frame) {
  setClipsToBounds(true);
  pan_ = std::make_shared<TouchPan>(this);
  pan_->setMaximumNumberOfTouches(1);
  addGestureRecognizer(pan_);
  // The pinch reaches this view through a weak handle: the window may hold the recognizer
  // for the rest of the touch after the view is gone.
  pinch_ = std::make_shared<PinchGestureRecognizer>();
  pinch_->addAction([this, alive = std::weak_ptr<bool>(alive_)](GestureRecognizer&) {
    if (alive.lock()) onPinch();
  });
  pinch_->shouldRecognizeSimultaneously = [](GestureRecognizer&, GestureRecognizer&) { return true; };
  addGestureRecognizer(pinch_);
}

ScrollView::~ScrollView() {
  pan_->owner_ = nullptr;
  alive_.reset();
  stopAnimation();
  if (zoomAnimation_) CancelAnimation(zoomAnimation_);
}

PanGestureRecognizer* ScrollView::panGestureRecognizer() const { return pan_.get(); }
PinchGestureRecognizer* ScrollView::pinchGestureRecognizer() const { return pinch_.get(); }

View* ScrollView::zoomingView() const {
  return delegate_ ? delegate_->viewForZoomingInScrollView(const_cast<ScrollView&>(*this)) : nullptr;
}

void ScrollView::onPinch() {
  using S = GestureRecognizer::State;
  View* v = zoomingView();
  switch (pinch_->state()) {
    case S::Began:
      if (!v) return;
      if (zoomAnimation_) CancelAnimation(zoomAnimation_);
      stopAnimation();
      zooming_ = true;
      pinchStartScale_ = zoomScale_;
      if (delegate_) delegate_->scrollViewWillBeginZooming(*this, v);
      setZoomScale(pinchStartScale_ * pinch_->scale());
      break;
    case S::Changed:
      if (zooming_) setZoomScale(pinchStartScale_ * pinch_->scale());
      break;
    case S::Ended:
    case S::Cancelled:
      if (!zooming_) return;
      zooming_ = false;
      {
        // Offsets left outside the zoomed content come back into range.
        Point p = contentOffset(), mn = minContentOffset(), mx = maxContentOffset();
        Point in(std::min(std::max(p.x, mn.x), mx.x), std::min(std::max(p.y, mn.y), mx.y));
        if (in != p) moveOffset(in);
      }
      if (delegate_) delegate_->scrollViewDidEndZooming(*this, v, zoomScale_);
      break;
    default: break;
  }
}

void ScrollView::setZoomScale(double scale, bool animated) {
  View* v = zoomingView();
  if (!animated || !v) {
    setZoomScale(scale);
    return;
  }
  zoomToRect(Rect(), animated);  // stops one running
  double from = zoomScale_;
  double to = maxZoom_ >= minZoom_ ? std::min(std::max(scale, minZoom_), maxZoom_) : scale;
  Point offset = contentOffset();
  zooming_ = true;
  if (delegate_) delegate_->scrollViewWillBeginZooming(*this, v);
  zoomAnimation_ = Animate(
      kSettleDuration, [this, from, to, offset](double t) {
        setZoomScale(Lerp(from, to, t));
        Point mn = minContentOffset(), mx = maxContentOffset();
        Point p(std::min(std::max(offset.x, mn.x), mx.x), std::min(std::max(offset.y, mn.y), mx.y));
        if (p != contentOffset()) moveOffset(p);
      },
      [this](bool) {
        zoomAnimation_ = 0;
        zooming_ = false;
        if (delegate_) delegate_->scrollViewDidEndZooming(*this, zoomingView(), zoomScale_);
      });
}

void ScrollView::zoomToRect(const Rect& r, bool animated) {
  if (zoomAnimation_) {
    AnimationId id = zoomAnimation_;
    zoomAnimation_ = 0;
    CancelAnimation(id);
  }
  View* v = zoomingView();
  if (!v || r.width() <= 0 || r.height() <= 0) return;
  double to = std::min(bounds().width() / r.width(), bounds().height() / r.height());
  if (maxZoom_ >= minZoom_) to = std::min(std::max(to, minZoom_), maxZoom_);
  const double from = zoomScale_ > 0 ? zoomScale_ : 1;
  const Point fromOffset = contentOffset();
  const Point origin = v->frame().origin;
  auto offsetAt = [this, r, origin](double scale) {
    Point c(origin.x + r.center().x * scale - bounds().width() / 2,
            origin.y + r.center().y * scale - bounds().height() / 2);
    Point mn = minContentOffset(), mx = maxContentOffset();
    return Point(std::min(std::max(c.x, mn.x), mx.x), std::min(std::max(c.y, mn.y), mx.y));
  };
  if (!animated) {
    setZoomScale(to);
    moveOffset(offsetAt(zoomScale_));
    return;
  }
  stopAnimation();
  zooming_ = true;
  if (delegate_) delegate_->scrollViewWillBeginZooming(*this, v);
  zoomAnimation_ = Animate(
      kSettleDuration, [this, from, to, fromOffset, offsetAt](double t) {
        setZoomScale(Lerp(from, to, t));
        Point target = offsetAt(zoomScale_);
        moveOffset(Point(Lerp(fromOffset.x, target.x, t), Lerp(fromOffset.y, target.y, t)));
      },
      [this](bool finished) {
        zoomAnimation_ = 0;
        zooming_ = false;
        if (finished && delegate_) delegate_->scrollViewDidEndZooming(*this, zoomingView(), zoomScale_);
      });
}

void ScrollView::setContentSize(Size s) { contentSize_ = s; }

void ScrollView::setZoomScale(double scale) {
  if (!(scale > 0)) return;
  if (maxZoom_ >= minZoom_) scale = std::min(std::max(scale, minZoom_), maxZoom_);
  View* v = delegate_ ? delegate_->viewForZoomingInScrollView(*this) : nullptr;
  if (!v) return;
  const double old = zoomScale_ > 0 ? zoomScale_ : 1;
  Rect f = v->frame();
  const Size base(f.width() / old, f.height() / old);
  zoomScale_ = scale;
  v->setFrame(Rect(f.x(), f.y(), base.width * scale, base.height * scale));
  contentSize_ = v->frame().size;
  if (delegate_) delegate_->scrollViewDidZoom(*this);
}

void ScrollView::setScrollEnabled(bool e) {
  scrollEnabled_ = e;
  pan_->setEnabled(e);
}

Point ScrollView::minContentOffset() const { return Point(-contentInset_.left, -contentInset_.top); }

Point ScrollView::maxContentOffset() const {
  Point mn = minContentOffset();
  double mx = contentSize_.width + contentInset_.right - bounds().width();
  double my = contentSize_.height + contentInset_.bottom - bounds().height();
  return Point(std::max(mn.x, mx), std::max(mn.y, my));
}

bool ScrollView::canScrollH() const {
  return bounceH_ || contentSize_.width + contentInset_.left + contentInset_.right > bounds().width();
}

bool ScrollView::canScrollV() const {
  return bounceV_ || contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().height() ||
         !canScrollH();
}

void ScrollView::setContentOffset(Point p, bool animated) {
  stopAnimation();
  if (animated) {
    animateOffsetTo(p, false);
    return;
  }
  if (p == contentOffset()) return;
  moveOffset(p);
}

void ScrollView::moveOffset(Point p) {
  setBounds(Rect(p, bounds().size));
  contentOffsetDidChange();
  if (delegate_) delegate_->scrollViewDidScroll(*this);
}

void ScrollView::scrollRectToVisible(const Rect& r, bool animated) {
  Point o = contentOffset();
  Rect visible = bounds();
  if (r.maxX() > visible.maxX()) o.x = r.maxX() - visible.width();
  if (r.minX() < o.x) o.x = r.minX();
  if (r.maxY() > visible.maxY()) o.y = r.maxY() - visible.height();
  if (r.minY() < o.y) o.y = r.minY();
  Point mn = minContentOffset(), mx = maxContentOffset();
  o.x = std::min(std::max(o.x, mn.x), mx.x);
  o.y = std::min(std::max(o.y, mn.y), mx.y);
  setContentOffset(o, animated);
}

void ScrollView::scrollToTop() {
  if (!scrollsToTop_) return;
  if (delegate_ && !delegate_->scrollViewShouldScrollToTop(*this)) return;
  stopAnimation();
  Point target(contentOffset().x, minContentOffset().y);
  ScrollViewDelegate* d = delegate_;
  animation_ = Animate(
      kSettleDuration, [this, from = contentOffset(), target](double t) {
        moveOffset(Point(Lerp(from.x, target.x, t), Lerp(from.y, target.y, t)));
      },
      [this, d](bool finished) {
        animation_ = 0;
        if (finished && d && d == delegate_) d->scrollViewDidScrollToTop(*this);
      });
}

void ScrollView::stopAnimation() {
  if (!animation_) return;
  AnimationId id = animation_;
  animation_ = 0;
  decelerating_ = false;
  CancelAnimation(id);
}

void ScrollView::touchDown() {
  if (!animation_) return;
  stopAnimation();
  stoppedByTouch_ = true;
  if (Window* w = window()) w->withholdTouchFrom(this);
}

void ScrollView::touchUp() {
  if (!stoppedByTouch_) return;
  stoppedByTouch_ = false;
  if (dragging_ || animation_ || isAtRest()) return;
  settle();
}

bool ScrollView::isAtRest() const {
  Point p = contentOffset();
  Point mn = minContentOffset(), mx = maxContentOffset();
  if (std::min(std::max(p.x, mn.x), mx.x) != p.x || std::min(std::max(p.y, mn.y), mx.y) != p.y) return false;
  if (!paging_) return true;
  double w = bounds().width(), h = bounds().height();
  bool onX = w <= 0 || p.x == mx.x || std::fmod(p.x, w) == 0;
  bool onY = h <= 0 || p.y == mx.y || std::fmod(p.y, h) == 0;
  return onX && onY;
}

void ScrollView::onPan() {
  using S = GestureRecognizer::State;
  switch (pan_->state()) {
    case S::Began: {
      stopAnimation();
      stoppedByTouch_ = false;  // the drag ends by settling on its own
      tracking_ = dragging_ = true;
      dragStartOffset_ = contentOffset();
      willBeginDragging();
      if (delegate_) delegate_->scrollViewWillBeginDragging(*this);
      break;
    }
    case S::Changed: {
      Point t = pan_->translationIn(this);
      Point p = dragStartOffset_;
      if (canScrollH()) p.x -= t.x;
      if (canScrollV()) p.y -= t.y;
      Point mn = minContentOffset(), mx = maxContentOffset();
      auto limit = [this](double v, double lo, double hi) {
        if (!bounces_) return std::min(std::max(v, lo), hi);
        return v;
      };
      p.x = limit(p.x, mn.x, mx.x);
      p.y = limit(p.y, mn.y, mx.y);
      if (p != contentOffset()) moveOffset(p);
      break;
    }
    case S::Ended:
    case S::Cancelled: {
      tracking_ = dragging_ = false;
      // The delegate may change the insets here (pull to refresh); settling uses the new ones.
      Point target = contentOffset();
      Point mn = minContentOffset(), mx = maxContentOffset();
      auto inRange = [&](Point p) {
        return std::min(std::max(p.x, mn.x), mx.x) == p.x && std::min(std::max(p.y, mn.y), mx.y) == p.y;
      };
      bool willSettle = paging_ || !inRange(target);
      Point v = pan_->velocityIn(this);
      bool flings = decelerationEnabled_ && !willSettle && pan_->state() == GestureRecognizer::State::Ended &&
                    std::hypot(v.x, v.y) >= kFlingMinimumVelocity;
      if (flings) {
        // Only the directions the content scrolls in carry on.
        Point mn2 = minContentOffset(), mx2 = maxContentOffset();
        if (mx2.x <= mn2.x) v.x = 0;
        if (mx2.y <= mn2.y) v.y = 0;
        flings = std::hypot(v.x, v.y) >= kFlingMinimumVelocity;
      }
      if (delegate_) delegate_->scrollViewDidEndDragging(*this, willSettle || flings);
      if (flings && !animation_ && inRange(contentOffset()) && fling(v)) break;
      if (willSettle || !inRange(contentOffset())) settle();
      break;
    }
    default: break;
  }
}

void ScrollView::settle() {
  Point mn = minContentOffset(), mx = maxContentOffset();
  Point p = contentOffset();
  if (paging_) {
    double w = bounds().width(), h = bounds().height();
    Point v = pan_->velocityIn(this);
    auto page = [](double off, double size, double vel) {
      if (size <= 0) return off;
      double f = off / size;
      double k = vel < -300 ? std::ceil(f) : vel > 300 ? std::floor(f) : std::round(f);
      return k * size;
    };
    p.x = page(p.x, w, v.x);
    p.y = page(p.y, h, v.y);
  }
  p.x = std::min(std::max(p.x, mn.x), mx.x);
  p.y = std::min(std::max(p.y, mn.y), mx.y);
  animateOffsetTo(p, true);
}

// The finger's velocity decays exponentially: the offset covers v * tau in all, stopping at
// the content's edges; it is done when less than half a point is left to go.
bool ScrollView::fling(Point velocity) {
  const double tau = kDecelerationTime;
  Point from = contentOffset();
  Point mn = minContentOffset(), mx = maxContentOffset();
  // The content moves against the finger: a finger moving up scrolls the offset down.
  Point target(std::min(std::max(from.x - velocity.x * tau, mn.x), mx.x),
               std::min(std::max(from.y - velocity.y * tau, mn.y), mx.y));
  double distance = std::hypot(target.x - from.x, target.y - from.y);
  if (distance < 0.5) return false;
  double speed = std::hypot(velocity.x, velocity.y);
  double duration = std::min(3.0, std::max(kSettleDuration, tau * std::log(speed * tau / 0.5)));
  const double norm = 1 - std::exp(-duration / tau);
  stopAnimation();
  decelerating_ = true;
  if (delegate_) delegate_->scrollViewWillBeginDecelerating(*this);
  animation_ = Animate(
      duration,
      [this, from, target, duration, tau, norm](double t) {
        double k = std::min(1.0, (1 - std::exp(-t * duration / tau)) / norm);
        Point p(Lerp(from.x, target.x, k), Lerp(from.y, target.y, k));
        if (p != contentOffset()) moveOffset(p);
      },
      [this](bool finished) {
        animation_ = 0;
        decelerating_ = false;
        if (finished && delegate_) delegate_->scrollViewDidEndDecelerating(*this);
      },
      Curve::Linear);
  return true;
}

void ScrollView::animateOffsetTo(Point target, bool fromDrag) {
  stopAnimation();
  Point from = contentOffset();
  ScrollViewDelegate* d = delegate_;
  if (fromDrag) {
    decelerating_ = true;
    if (d) d->scrollViewWillBeginDecelerating(*this);
  }
  animation_ = Animate(
      kSettleDuration,
      [this, from, target](double t) {
        Point p(Lerp(from.x, target.x, t), Lerp(from.y, target.y, t));
        if (p != contentOffset()) moveOffset(p);
      },
      [this, fromDrag](bool finished) {
        animation_ = 0;
        decelerating_ = false;
        if (!finished || !delegate_) return;
        if (fromDrag) delegate_->scrollViewDidEndDecelerating(*this);
        else delegate_->scrollViewDidEndScrollingAnimation(*this);
      },
      Curve::EaseOut);
}

}  // namespace qx::ui
