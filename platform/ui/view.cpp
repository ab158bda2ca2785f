// View tree bookkeeping: adding and removing subviews (with the window and first-responder
// notifications), autoresizing, the coalesced layout pass, hit testing and coordinates.
#include "platform/ui/view.h"

#include <algorithm>
#include <atomic>
#include <cassert>

#include "platform/foundation/runloop.h"
#include "platform/ui/application.h"
#include "platform/ui/gesture.h"
#include "platform/ui/window.h"

namespace qx::ui {

Point Touch::locationIn(const View* v) const {
  if (!v) return location;
  return v->convertPointFrom(location, nullptr);
}

View::View(const Rect& frame) : frame_(frame) {}

namespace {
// Views may be built and drawn ahead on a worker while no window holds them; a tree in a
// window is the main thread's alone. Debug builds stop at the first change from elsewhere.
// The window is looked up first: a detached view may die inside the loop's own bookkeeping
// (a posted task's last reference), where asking the loop for its thread would deadlock.
void AssertTreeOnMain(const View* v) {
  (void)v;
  assert((!v->window() || RunLoop::Main().IsMainThread()) &&
         "a view in a window changed off the main thread");
}
}  // namespace

View::~View() {
  for (auto& g : gestures_) g->view_ = nullptr;
  for (auto& s : subviews_) s->superview_ = nullptr;
}

void View::setFrame(const Rect& f) {
  AssertTreeOnMain(this);
  Size old = frame_.size;
  frame_ = f;
  if (old != f.size) {
    autoresize(old);
    boundsSizeChanged(old);
    setNeedsLayout();
  }
}

void View::setBounds(const Rect& b) {
  boundsOrigin_ = b.origin;
  if (b.size != frame_.size) {
    // Keep the centre, as a bounds change does.
    Point c = center();
    setFrame(Rect(c.x - b.width() / 2, c.y - b.height() / 2, b.width(), b.height()));
  }
}

void View::setCenter(Point c) {
  frame_.origin = Point(c.x - frame_.size.width / 2, c.y - frame_.size.height / 2);
}

void View::setAlpha(double a) { alpha_ = a < 0 ? 0 : (a > 1 ? 1 : a); }

Color View::tintColor() const {
  for (const View* v = this; v; v = v->superview_)
    if (v->hasTint_) return v->tintColor_;
  return Color::rgb255(0, 122, 255);
}

Window* View::window() const {
  const View* v = this;
  while (v->superview_) v = v->superview_;
  return dynamic_cast<Window*>(const_cast<View*>(v));
}

bool View::isDescendantOf(const View* ancestor) const {
  for (const View* v = this; v; v = v->superview_)
    if (v == ancestor) return true;
  return false;
}

bool View::insertAt(const ViewPtr& v, size_t index) {
  AssertTreeOnMain(this);
  if (!v || isDescendantOf(v.get())) return false;
  ViewPtr keep = v;  // the old superview's reference may be the last one
  Window* oldWindow = v->window();
  Window* newWindow = window();
  if (v->superview_ == this) {
    auto it = std::find(subviews_.begin(), subviews_.end(), v);
    size_t old = static_cast<size_t>(it - subviews_.begin());
    subviews_.erase(it);
    if (index > old) --index;
    subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), v);
    return true;
  }
  if (oldWindow != newWindow) v->willMoveToWindow(newWindow);
  v->willMoveToSuperview(this);
  if (v->superview_) v->detachFromSuperview();
  v->superview_ = this;
  subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), v);
  v->didMoveToSuperview();
  if (oldWindow != newWindow) v->notifyWindowChange(oldWindow, newWindow);
  didAddSubview(v.get());
  setNeedsLayout();
  if (newWindow) ScheduleLayoutPass();
  return true;
}

bool View::addSubview(const ViewPtr& v) { return insertAt(v, subviews_.size()); }
bool View::insertSubview(const ViewPtr& v, size_t index) { return insertAt(v, index); }

bool View::insertSubviewBelow(const ViewPtr& v, const View* sibling) {
  for (size_t i = 0; i < subviews_.size(); ++i)
    if (subviews_[i].get() == sibling) return insertAt(v, i);
  return addSubview(v);
}

bool View::insertSubviewAbove(const ViewPtr& v, const View* sibling) {
  for (size_t i = 0; i < subviews_.size(); ++i)
    if (subviews_[i].get() == sibling) return insertAt(v, i + 1);
  return addSubview(v);
}

void View::bringSubviewToFront(const View* v) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& p) { return p.get() == v; });
  if (it == subviews_.end()) return;
  ViewPtr keep = *it;
  subviews_.erase(it);
  subviews_.push_back(keep);
}

void View::sendSubviewToBack(const View* v) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& p) { return p.get() == v; });
  if (it == subviews_.end()) return;
  ViewPtr keep = *it;
  subviews_.erase(it);
  subviews_.insert(subviews_.begin(), keep);
}

void View::exchangeSubviews(size_t i, size_t j) {
  if (i < subviews_.size() && j < subviews_.size()) std::swap(subviews_[i], subviews_[j]);
}

void View::detachFromSuperview() {
  View* parent = superview_;
  if (!parent) return;
  parent->willRemoveSubview(this);
  // A responder leaving its window resigns by force once it is out, so an editor does not
  // keep believing it edits (and a later becomeFirstResponder takes the keys again).
  ViewPtr leaving;
  if (Window* w = parent->window()) {
    View* fr = w->firstResponder_;
    if (fr && fr->isDescendantOf(this)) {
      w->firstResponder_ = nullptr;
      leaving = fr->weak_from_this().lock();
    }
  }
  auto& list = parent->subviews_;
  auto it = std::find_if(list.begin(), list.end(), [&](const ViewPtr& p) { return p.get() == this; });
  superview_ = nullptr;
  if (it != list.end()) list.erase(it);  // may destroy this view: touch nothing after
  if (leaving) leaving->resignFirstResponder();
}

void View::removeFromSuperview() {
  AssertTreeOnMain(this);
  if (!superview_) return;
  ViewPtr keep = shared_from_this();
  Window* oldWindow = window();
  if (oldWindow) willMoveToWindow(nullptr);
  willMoveToSuperview(nullptr);
  detachFromSuperview();
  didMoveToSuperview();
  if (oldWindow) notifyWindowChange(oldWindow, nullptr);
}

void View::removeAllSubviews() {
  std::vector<ViewPtr> copy = subviews_;
  for (auto& v : copy) v->removeFromSuperview();
}

void View::notifyWindowChange(Window* from, Window* to) {
  (void)from;
  std::vector<ViewPtr> copy = subviews_;
  didMoveToWindow();
  for (auto& s : copy) {
    s->willMoveToWindow(to);
    s->notifyWindowChange(from, to);
  }
}

View* View::viewWithTag(int tag) {
  if (tag_ == tag) return this;
  for (auto& s : subviews_)
    if (View* v = s->viewWithTag(tag)) return v;
  return nullptr;
}

void View::autoresize(Size old) {
  if (!autoresizesSubviews_) return;
  double dw = frame_.size.width - old.width, dh = frame_.size.height - old.height;
  for (auto& s : subviews_) {
    unsigned m = s->autoresizingMask_;
    if (m == AutoresizingNone) continue;
    Rect f = s->frame_;
    // Distribute the change over the flexible parts, in proportion to their sizes, as the
    // spring-and-strut rule does.
    auto share = [](double delta, bool a, double av, bool b, double bv, bool c, double cv,
                    double* outA, double* outB) {
      double total = (a ? av : 0) + (b ? bv : 0) + (c ? cv : 0);
      int n = (a ? 1 : 0) + (b ? 1 : 0) + (c ? 1 : 0);
      *outA = *outB = 0;
      if (n == 0) return;
      if (total <= 0) {
        if (a) *outA = delta / n;
        if (b) *outB = delta / n;
        return;
      }
      if (a) *outA = delta * av / total;
      if (b) *outB = delta * bv / total;
    };
    double left, width;
    share(dw, m & FlexibleLeftMargin, f.x(), m & FlexibleWidth, f.width(),
          m & FlexibleRightMargin, old.width - f.maxX(), &left, &width);
    double top, height;
    share(dh, m & FlexibleTopMargin, f.y(), m & FlexibleHeight, f.height(),
          m & FlexibleBottomMargin, old.height - f.maxY(), &top, &height);
    if (left == 0 && width == 0 && top == 0 && height == 0) continue;
    s->setFrame(Rect(f.x() + left, f.y() + top, f.width() + width, f.height() + height));
  }
}

namespace {
std::atomic<void (*)()> gDisplayObserver{nullptr};
}  // namespace

void View::SetDisplayObserver(void (*observer)()) { gDisplayObserver = observer; }

void View::setNeedsDisplay() {
  if (auto observer = gDisplayObserver.load()) observer();
}

void View::setNeedsLayout() {
  AssertTreeOnMain(this);
  needsLayout_ = true;
  if (superview_ || dynamic_cast<Window*>(this)) ScheduleLayoutPass();
}

void View::layoutIfNeeded() {
  ViewPtr keep = shared_from_this();
  if (needsLayout_) {
    needsLayout_ = false;
    layoutSubviews();
  }
  std::vector<ViewPtr> copy = subviews_;
  for (auto& s : copy)
    if (s->superview_ == this) s->layoutIfNeeded();
}

void View::ScheduleLayoutPass() {
  // A zero-delay timer rather than a flag: a loop Reset (tests) drops it, and HasTimer
  // then tells us to schedule again.
  static RunLoop::TimerId pending = 0;
  RunLoop& loop = RunLoop::Main();
  // Off the main thread only views outside any window get here (asserted above); they are
  // laid out when they join one.
  if (!loop.IsMainThread()) return;
  if (pending && loop.HasTimer(pending)) return;
  pending = loop.AddTimer(0, [] {
    pending = 0;
    for (Window* w : Application::shared().windows()) w->layoutIfNeeded();
  });
}

Size View::sizeThatFits(Size) const { return frame_.size; }

void View::invalidateIntrinsicContentSize() {
  if (superview_) superview_->subviewContentSizeChanged(*this);
}

void View::sizeToFit() {
  Size s = sizeThatFits(frame_.size);
  setFrame(Rect(frame_.origin, s));
}

void View::draw(cairo_t*, const Rect&) {}

bool View::pointInside(Point p) const { return bounds().contains(p); }

View* View::hitTest(Point p) {
  if (hidden_ || !userInteraction_ || alpha_ < 0.01) return nullptr;
  if (!pointInside(p)) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    View* s = it->get();
    if (View* hit = s->hitTest(s->FromSuperview(p))) return hit;
  }
  return this;
}

// A view's transform turns its content about the centre of its frame, as the renderer draws
// it; frame and bounds stay untransformed.
Point View::ToSuperview(Point p) const {
  if (transform_.isIdentity())  // the plain offset, with no rounding through the centre
    return Point(p.x - boundsOrigin_.x + frame_.x(), p.y - boundsOrigin_.y + frame_.y());
  Point centre(frame_.width() / 2, frame_.height() / 2);
  Point local = transform_.apply(Point(p.x - boundsOrigin_.x - centre.x, p.y - boundsOrigin_.y - centre.y));
  return Point(local.x + frame_.x() + centre.x, local.y + frame_.y() + centre.y);
}

Point View::FromSuperview(Point p) const {
  if (transform_.isIdentity())
    return Point(p.x - frame_.x() + boundsOrigin_.x, p.y - frame_.y() + boundsOrigin_.y);
  Point centre(frame_.width() / 2, frame_.height() / 2);
  Point local = transform_.inverted().apply(Point(p.x - frame_.x() - centre.x, p.y - frame_.y() - centre.y));
  return Point(local.x + centre.x + boundsOrigin_.x, local.y + centre.y + boundsOrigin_.y);
}

void View::touchesBegan(const Touch& t) { if (superview_) superview_->touchesBegan(t); }
void View::touchesMoved(const Touch& t) { if (superview_) superview_->touchesMoved(t); }
void View::touchesEnded(const Touch& t) { if (superview_) superview_->touchesEnded(t); }
void View::touchesCancelled(const Touch& t) { if (superview_) superview_->touchesCancelled(t); }

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g) {
  if (!g) return;
  if (g->view_ && g->view_ != this) g->view_->removeGestureRecognizer(g.get());
  if (g->view_ == this) return;
  g->view_ = this;
  gestures_.push_back(g);
}

void View::removeGestureRecognizer(const GestureRecognizer* g) {
  auto it = std::find_if(gestures_.begin(), gestures_.end(), [&](auto& p) { return p.get() == g; });
  if (it == gestures_.end()) return;
  (*it)->view_ = nullptr;
  gestures_.erase(it);
}

// Coordinates: a point in a view's bounds maps to its superview's through ToSuperview;
// windows are the root, so "window coordinates" are the root's bounds coordinates.
namespace {
Point ToRoot(const View* v, Point p) {
  for (; v && v->superview(); v = v->superview()) p = v->ToSuperview(p);
  return p;
}
Point FromRoot(const View* v, Point p) {
  std::vector<const View*> chain;
  for (; v && v->superview(); v = v->superview()) chain.push_back(v);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->FromSuperview(p);
  return p;
}
// Whether a view or one of its ancestors is transformed.
bool Turned(const View* v) {
  for (; v; v = v->superview())
    if (!v->transform().isIdentity()) return true;
  return false;
}
// The smallest rectangle holding the four corners as `map` places them.
template <class Map>
Rect MapRect(const Rect& r, Map map) {
  Point c[4] = {map(r.origin), map(Point(r.maxX(), r.y())), map(Point(r.x(), r.maxY())),
                map(Point(r.maxX(), r.maxY()))};
  double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (const Point& q : c) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}
}  // namespace

Point View::convertPointTo(Point p, const View* other) const {
  return FromRoot(other, ToRoot(this, p));
}

Point View::convertPointFrom(Point p, const View* other) const {
  return FromRoot(this, ToRoot(other, p));
}

Rect View::convertRectTo(const Rect& r, const View* other) const {
  if (!Turned(this) && !Turned(other)) return Rect(convertPointTo(r.origin, other), r.size);
  return MapRect(r, [&](Point p) { return convertPointTo(p, other); });
}

Rect View::convertRectFrom(const Rect& r, const View* other) const {
  if (!Turned(this) && !Turned(other)) return Rect(convertPointFrom(r.origin, other), r.size);
  return MapRect(r, [&](Point p) { return convertPointFrom(p, other); });
}

bool View::becomeFirstResponder() {
  if (!canBecomeFirstResponder()) return false;
  Window* w = window();
  if (!w) return false;
  if (w->firstResponder_ == this) return true;
  if (w->firstResponder_ && !w->firstResponder_->resignFirstResponder()) return false;
  w->firstResponder_ = this;
  return true;
}

bool View::resignFirstResponder() {
  Window* w = window();
  if (w && w->firstResponder_ == this) w->firstResponder_ = nullptr;
  return true;
}

bool View::isFirstResponder() const {
  Window* w = window();
  return w && w->firstResponder_ == this;
}

bool View::endEditing(bool) {
  Window* w = window();
  if (!w || !w->firstResponder_ || !w->firstResponder_->isDescendantOf(this)) return false;
  w->firstResponder_->resignFirstResponder();
  if (w->firstResponder_ && w->firstResponder_->isDescendantOf(this)) w->firstResponder_ = nullptr;
  return true;
}

}  // namespace qx::ui
