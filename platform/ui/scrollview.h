// ScrollView: a view whose bounds origin is the content offset, moved by a pan of the
// finger; on release it settles back inside the content (or onto a page) with an animation
// on the run loop, telling its delegate each step. A finger landing on it while it moves
// stops it there, and that touch is kept from the content.
#pragma once
#include <memory>

#include "platform/ui/view.h"

namespace qx::ui {

class PanGestureRecognizer;
class PinchGestureRecognizer;
class ScrollView;

/// Every call is optional; the delegate is borrowed and must outlive its registration.
class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView& sv) { (void)sv; }
  virtual void scrollViewWillBeginDragging(ScrollView& sv) { (void)sv; }
  /// `decelerate` is true when a settling animation follows (out of range, or paging).
  virtual void scrollViewDidEndDragging(ScrollView& sv, bool decelerate) { (void)sv; (void)decelerate; }
  virtual void scrollViewWillBeginDecelerating(ScrollView& sv) { (void)sv; }
  virtual void scrollViewDidEndDecelerating(ScrollView& sv) { (void)sv; }
  /// After setContentOffset(..., true) or scrollRectToVisible(..., true) finished.
  virtual void scrollViewDidEndScrollingAnimation(ScrollView& sv) { (void)sv; }
  virtual bool scrollViewShouldScrollToTop(ScrollView& sv) { (void)sv; return true; }
  virtual void scrollViewDidScrollToTop(ScrollView& sv) { (void)sv; }
  /// The view that zooming resizes; none (the default) turns zooming off.
  virtual View* viewForZoomingInScrollView(ScrollView& sv) { (void)sv; return nullptr; }
  /// After every change of the zoom scale.
  virtual void scrollViewDidZoom(ScrollView& sv) { (void)sv; }
  /// A pinch or an animated zoom starts resizing `view` / has left it at `scale`.
  virtual void scrollViewWillBeginZooming(ScrollView& sv, View* view) { (void)sv; (void)view; }
  virtual void scrollViewDidEndZooming(ScrollView& sv, View* view, double scale) {
    (void)sv; (void)view; (void)scale;
  }
};

class ScrollView : public View {
 public:
  explicit ScrollView(const Rect& frame = Rect());
  ~ScrollView() override;
  const char* className() const override { return "ScrollView"; }

  /// Subclasses that keep views current with the offset (tables, grids) do so through the
  /// protected hooks below, so replacing the delegate, through any pointer, never stops them.
  void setDelegate(ScrollViewDelegate* d) { delegate_ = d; }
  ScrollViewDelegate* delegate() const { return delegate_; }

  Size contentSize() const { return contentSize_; }
  void setContentSize(Size s);
  Point contentOffset() const { return bounds().origin; }
  /// Tells the delegate scrollViewDidScroll when the offset changes. Animated: moves over
  /// kSettleDuration, then scrollViewDidEndScrollingAnimation.
  void setContentOffset(Point p, bool animated = false);
  EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(const EdgeInsets& e) { contentInset_ = e; }
  EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
  void setScrollIndicatorInsets(const EdgeInsets& e) { indicatorInsets_ = e; }
  /// Scrolls the least distance that shows the rectangle (content coordinates).
  void scrollRectToVisible(const Rect& r, bool animated);
  /// The range the offset rests in: from -inset.top/left to content - bounds + inset.
  Point minContentOffset() const;
  Point maxContentOffset() const;

  bool isPagingEnabled() const { return paging_; }
  void setPagingEnabled(bool p) { paging_ = p; }
  bool bounces() const { return bounces_; }
  void setBounces(bool b) { bounces_ = b; }
  bool alwaysBounceVertical() const { return bounceV_; }
  void setAlwaysBounceVertical(bool b) { bounceV_ = b; }
  bool alwaysBounceHorizontal() const { return bounceH_; }
  void setAlwaysBounceHorizontal(bool b) { bounceH_ = b; }
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool e);
  bool showsVerticalScrollIndicator() const { return showsV_; }
  void setShowsVerticalScrollIndicator(bool s) { showsV_ = s; }
  bool showsHorizontalScrollIndicator() const { return showsH_; }
  void setShowsHorizontalScrollIndicator(bool s) { showsH_ = s; }
  bool scrollsToTop() const { return scrollsToTop_; }
  void setScrollsToTop(bool s) { scrollsToTop_ = s; }
  /// Tapping the status bar: scrolls to the top (animated) when the delegate agrees.
  void scrollToTop();

  /// Zooming resizes the delegate's zooming view to its size at scale 1 times the scale (its
  /// origin stays) and makes that the content size. The bounds do not clamp the scale
  /// already set; the next setZoomScale does.
  double zoomScale() const { return zoomScale_; }
  void setZoomScale(double scale);
  double minimumZoomScale() const { return minZoom_; }
  void setMinimumZoomScale(double s) { minZoom_ = s; }
  double maximumZoomScale() const { return maxZoom_; }
  void setMaximumZoomScale(double s) { maxZoom_ = s; }
  /// A pinch: multiplies the scale by `factor`, within the bounds.
  void zoomBy(double factor) { setZoomScale(zoomScale_ * factor); }
  /// Animated: the scale moves over kSettleDuration between will-begin and did-end zooming.
  void setZoomScale(double scale, bool animated);
  /// Zooms so that `r` (in the zooming view's unzoomed coordinates) fills the view as far
  /// as the scale bounds allow, centred; animated as setZoomScale.
  void zoomToRect(const Rect& r, bool animated);
  /// Between will-begin and did-end zooming (a pinch or an animated zoom).
  bool isZooming() const { return zooming_; }
  PinchGestureRecognizer* pinchGestureRecognizer() const;

  /// Off by default: the screens were laid out against scrolls that stop with the finger.
  bool isDecelerationEnabled() const { return decelerationEnabled_; }
  void setDecelerationEnabled(bool d) { decelerationEnabled_ = d; }

  bool isTracking() const { return tracking_; }
  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }
  PanGestureRecognizer* panGestureRecognizer() const;

  /// Seconds of the settle and animated-offset animations.
  static constexpr double kSettleDuration = 0.3;
  /// With deceleration on, a drag released faster than this (points per second) flings: the
  /// offset carries on, slowing with time constant kDecelerationTime, and stops at the
  /// content's edge.
  static constexpr double kFlingMinimumVelocity = 600;
  static constexpr double kDecelerationTime = 0.325;

 protected:
  /// Runs after every offset change made by the scroll view (setContentOffset, a drag, a
  /// settle, scrolling to top), before the delegate hears scrollViewDidScroll.
  virtual void contentOffsetDidChange() {}
  /// Runs when a drag begins, before the delegate hears scrollViewWillBeginDragging.
  virtual void willBeginDragging() {}

 private:
  class TouchPan;
  void moveOffset(Point p);
  void onPan();
  /// A finger landed on this view or its content / every finger lifted (or was cancelled).
  void touchDown();
  void touchUp();
  bool isAtRest() const;
  void settle();
  bool fling(Point velocity);
  void onPinch();
  void animateOffsetTo(Point target, bool fromDrag);
  View* zoomingView() const;
  void stopAnimation();
  bool canScrollH() const;
  bool canScrollV() const;

  ScrollViewDelegate* delegate_ = nullptr;
  std::shared_ptr<TouchPan> pan_;
  std::shared_ptr<PinchGestureRecognizer> pinch_;
  double pinchStartScale_ = 1;
  uint64_t zoomAnimation_ = 0;
  bool zooming_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Size contentSize_;
  EdgeInsets contentInset_, indicatorInsets_;
  Point dragStartOffset_;
  uint64_t animation_ = 0;
  double zoomScale_ = 1, minZoom_ = 1, maxZoom_ = 1;
  bool paging_ = false;
  bool decelerationEnabled_ = false;
  bool bounces_ = true;
  bool bounceV_ = false;
  bool bounceH_ = false;
  bool scrollEnabled_ = true;
  bool showsV_ = true;
  bool showsH_ = true;
  bool scrollsToTop_ = true;
  bool tracking_ = false;
  bool dragging_ = false;
  bool decelerating_ = false;
  bool stoppedByTouch_ = false;  // the finger now down stopped a moving scroll
};

}  // namespace qx::ui
