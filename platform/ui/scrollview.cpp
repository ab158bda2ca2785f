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
    if (owner_) owner_->touchDown();
  }
  void reset() override {
    PanGestureRecognizer::reset();
    if (owner_) owner_->touchUp();
  }
  ScrollView* owner_;
};

ScrollView::ScrollView(const Rect& frame) : View(frame) {
  setClipsToBounds(true);
  pan_ = std::make_shared<TouchPan>(this);
  addGestureRecognizer(pan_);
}

ScrollView::~ScrollView() {
  pan_->owner_ = nullptr;
  stopAnimation();
}

PanGestureRecognizer* ScrollView::panGestureRecognizer() const { return pan_.get(); }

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
      if (delegate_) delegate_->scrollViewDidEndDragging(*this, willSettle);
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
