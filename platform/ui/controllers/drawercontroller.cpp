// Drawer container. The centre lives in a container that moves right by up to the drawer's
// width; the left drawer's view sits under it. Opening tells the drawer will-appear when the
// movement starts and did-appear when it ends (closing: will/did disappear); while open, the
// centre's own view takes no touches so a tap on it closes the drawer instead.
#include "platform/ui/controllers/drawercontroller.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/animation.h"
#include "platform/ui/controllers/containerview.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/gesture.h"
#include "platform/ui/screen.h"

namespace qx::ui {

namespace {
/// A soft shadow along the centre's left edge.
class EdgeShadow : public View {
 public:
  // Touches are turned off so that one landing on the shadow strip is not taken by it.
  EdgeShadow() { setBackgroundColor(Color::clear()); setUserInteractionEnabled(false); }
  const char* className() const override { return "DrawerShadow"; }
  void draw(cairo_t* cr, const Rect&) override {
    Rect b = bounds();
    // The gradient runs from clear at the left to 35% black at the right, so the dark end lies
    // against the centre's edge.
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, b.width(), 0);
    cairo_pattern_add_color_stop_rgba(g, 0, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(g, 1, 0, 0, 0, 0.35);
    cairo_set_source(cr, g);
    cairo_rectangle(cr, 0, 0, b.width(), b.height());
    cairo_fill(cr);
    // Cairo's context took its own reference in cairo_set_source, so this drops only ours.
    cairo_pattern_destroy(g);
  }
};
}  // namespace

// Either controller may be null. Null ones are kept out of the child list, and later code tests
// center_ and left_ before using them.
DrawerController::DrawerController(ViewControllerPtr center, ViewControllerPtr leftDrawer)
    : center_(std::move(center)), left_(std::move(leftDrawer)) {
  std::vector<ViewControllerPtr> kids;
  if (center_) kids.push_back(center_);
  if (left_) kids.push_back(left_);
  replaceChildren(kids);
}

// By now the weak pointer in the animation's lambdas no longer locks, so they cannot reach back
// into the controller. The root view is shared and may outlive it, so the layout callback, which
// captures this, is cleared. The isViewLoaded test keeps the destructor from asking for a view
// that was never made.
DrawerController::~DrawerController() {
  if (animation_) CancelAnimation(animation_);
  if (isViewLoaded()) {
    if (auto* c = dynamic_cast<ContainerView*>(view())) c->onLayout = nullptr;
  }
}

void DrawerController::loadView() {
  auto root = std::make_shared<ContainerView>(Screen::bounds(), "DrawerView");
  root->setBackgroundColor(Color::black());
  Rect b = root->bounds();
  // Only the drawer's container is made here. The drawer's own view is added by moveTo or onPan
  // when it first has to show.
  leftContainer_ = std::make_shared<View>(Rect(0, 0, maxWidth_, b.height()));
  leftContainer_->setBackgroundColor(Color::clear());
  root->addSubview(leftContainer_);
  shadowView_ = std::make_shared<EdgeShadow>();
  shadowView_->setHidden(!shadow_);
  root->addSubview(shadowView_);
  centerContainer_ = std::make_shared<View>(b);
  centerContainer_->setBackgroundColor(Color::clear());
  root->addSubview(centerContainer_);
  if (center_) {
    centerContainer_->addSubview(center_->viewPtr());
    center_->view()->setFrame(centerContainer_->bounds());
    center_->view()->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  }
  // A desktop's back key closes the open drawer, as a tap on the centre does.
  root->setKeyHandler([this](Key k) {
    if (k != Key::Escape || !open_) return false;
    closeDrawer(true);
    return true;
  });
  pan_ = std::make_shared<PanGestureRecognizer>([this](GestureRecognizer&) { onPan(); });
  // Decides from where the finger went down, not where it is now, so the distance already moved is
  // taken off. With the drawer open at 280, the bezel test accepts starts between 260 and 300,
  // both ends excluded; when closed it accepts starts left of 20. In these conditions & binds
  // tighter than &&, so each mask bit is tested before the position.
  pan_->shouldBegin = [this](GestureRecognizer& g) {
    Point p = g.locationIn(view());
    auto& pan = static_cast<PanGestureRecognizer&>(g);
    Point start = Point(p.x - pan.translationIn(view()).x, p.y - pan.translationIn(view()).y);
    double off = centerOffset();
    if (open_) {
      if (closeMask_ & CloseDrawerGesturePanningCenterView && start.x >= off) return true;
      if (closeMask_ & CloseDrawerGestureBezelPanningCenterView && std::fabs(start.x - off) < kBezelWidth) return true;
      if (closeMask_ & CloseDrawerGesturePanningNavigationBar && inNavigationBar(start)) return true;
      if (closeMask_ & CloseDrawerGesturePanningDrawerView && start.x < off) return true;
      return false;
    }
    if (!left_) return false;
    if (openMask_ & OpenDrawerGesturePanningCenterView) return true;
    if (openMask_ & OpenDrawerGestureBezelPanningCenterView && start.x < kBezelWidth) return true;
    if (openMask_ & OpenDrawerGesturePanningNavigationBar && inNavigationBar(start)) return true;
    return false;
  };
  root->addGestureRecognizer(pan_);
  tap_ = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { onTap(); });
  tap_->shouldBegin = [this](GestureRecognizer& g) {
    if (!open_) return false;
    Point p = g.locationIn(view());
    return (closeMask_ & CloseDrawerGestureTapCenterView) ||
           ((closeMask_ & CloseDrawerGestureTapNavigationBar) && inNavigationBar(p));
  };
  // The tap sits on the container rather than on the centre's view, because moveTo turns off
  // touches on that view while the drawer is open.
  centerContainer_->addGestureRecognizer(tap_);
  View* raw = root.get();
  // The lambda holds a raw pointer because a shared one would make the root own itself through its
  // own callback. The comparison ignores layouts of a root that is no longer the controller's
  // view.
  root->onLayout = [this, raw]() {
    if (view() == raw) viewWillLayoutSubviews();
  };
  setView(root);
}

void DrawerController::viewWillLayoutSubviews() {
  Rect b = view()->bounds();
  leftContainer_->setFrame(Rect(0, 0, maxWidth_, b.height()));
  if (left_ && left_->isViewLoaded()) left_->view()->setFrame(leftContainer_->bounds());
  // A running animation owns the centre's position, so layout leaves it alone. Otherwise an open
  // centre follows the drawer's width, and a closed one keeps its present offset, so a layout in
  // the middle of an opening drag does not throw it back to 0.
  if (!animation_) placeCenter(open_ ? maxWidth_ : centerOffset());
}

// The drawer is listed only while leftShowing_ is set, so a hidden drawer takes no part in this
// controller's own appearance.
std::vector<ViewController*> DrawerController::childrenForAppearance() {
  std::vector<ViewController*> out;
  if (center_) out.push_back(center_.get());
  if (left_ && leftShowing_) out.push_back(left_.get());
  return out;
}

double DrawerController::centerOffset() const {
  return centerContainer_ ? centerContainer_->frame().x() : 0;
}

// Only the height is compared: the strip runs from the top of the root to the bar's lower edge,
// including what lies above the bar. A centre that is not a navigation controller, or whose bar is
// hidden, has no such strip.
bool DrawerController::inNavigationBar(Point p) const {
  auto* nav = dynamic_cast<NavigationController*>(center_.get());
  if (!nav || nav->isNavigationBarHidden() || !centerContainer_) return false;
  NavigationBar* bar = nav->navigationBar();
  Rect r = bar->convertRectTo(bar->bounds(), const_cast<DrawerController*>(this)->view());
  return p.y >= 0 && p.y < r.maxY();
}

// Negative widths become 0. With the view loaded, an open centre moves to the new width at once
// unless an animation is running.
void DrawerController::setMaximumLeftDrawerWidth(double w) {
  maxWidth_ = std::max(0.0, w);
  if (isViewLoaded()) viewWillLayoutSubviews();
}

void DrawerController::setShowsShadow(bool s) {
  shadow_ = s;
  if (shadowView_) shadowView_->setHidden(!s);
}

// Needs the view loaded, as it uses the containers directly. The shadow is kept just left of the
// centre: at x = 280 it covers 274 to 280. Layout passes also come through here, so the
// visual-state callback can run without any movement; a drawer of zero width reports 0.
void DrawerController::placeCenter(double x) {
  Rect b = view()->bounds();
  centerContainer_->setFrame(Rect(x, 0, b.width(), b.height()));
  shadowView_->setFrame(Rect(x - 6, 0, 6, b.height()));
  if (visual_ && left_) visual_(*this, DrawerSide::Left, maxWidth_ > 0 ? x / maxWidth_ : 0);
}

void DrawerController::openDrawerSide(DrawerSide side, bool animated, Completion completion) {
  if (side != DrawerSide::Left || !left_) {
    if (completion) completion(false);
    return;
  }
  // Makes sure the containers exist before moveTo places them.
  view();
  moveTo(maxWidth_, animated, true, std::move(completion));
}

void DrawerController::closeDrawer(bool animated, Completion completion) {
  view();
  moveTo(0, animated, false, std::move(completion));
}

void DrawerController::toggleDrawerSide(DrawerSide side, bool animated, Completion completion) {
  if (open_) closeDrawer(animated, std::move(completion));
  else openDrawerSide(side, animated, std::move(completion));
}

// Every opening and closing, from code or gesture, ends up here. It stops the earlier animation,
// records the new state before anything moves, starts the drawer's appearance transition and then
// places or animates the centre. finishMove ends the transition.
void DrawerController::moveTo(double x, bool animated, bool opening, Completion completion) {
  if (animation_) CancelAnimation(animation_);
  animation_ = 0;
  bool showing = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
  open_ = opening;
  if (opening && left_) {
    if (left_->view()->superview() != leftContainer_.get()) {
      leftContainer_->addSubview(left_->viewPtr());
      left_->view()->setFrame(leftContainer_->bounds());
      left_->view()->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    }
    // A drag may already have set leftShowing_ and begun the appearance, so it is not begun twice.
    if (!leftShowing_) {
      leftShowing_ = true;
      if (showing) left_->beginAppearanceTransition(true, animated);
    }
  } else if (!opening && leftShowing_ && showing) {
    left_->beginAppearanceTransition(false, animated);
  }
  if (center_) center_->view()->setUserInteractionEnabled(!opening);
  double from = centerOffset();
  // A centre already in place finishes at once, even when animation was asked for, so the
  // completion still runs.
  if (!animated || from == x) {
    placeCenter(x);
    finishMove(opening, std::move(completion), true);
    return;
  }
  // A partial movement takes proportionally less time: from 70 to 280 with a width of 280 is 0.75
  // of the way, so 0.225 seconds. The inner maximum avoids dividing by zero for a drawer without
  // width.
  double duration = kAnimationDuration * std::min(1.0, std::fabs(x - from) / std::max(1.0, maxWidth_));
  // The animation does not keep the controller alive. If the controller goes first, the steps do
  // nothing and the completion is not called.
  std::weak_ptr<ViewController> weak = weak_from_this();
  animation_ = Animate(
      duration,
      [weak, from, x](double t) {
        if (auto s = weak.lock()) static_cast<DrawerController*>(s.get())->placeCenter(Lerp(from, x, t));
      },
      [weak, x, opening, completion](bool finished) {
        if (auto s = weak.lock()) {
          auto* d = static_cast<DrawerController*>(s.get());
          // Cleared before finishMove, so a completion that starts another move finds no animation
          // to cancel.
          d->animation_ = 0;
          if (finished) d->placeCenter(x);
          d->finishMove(opening, completion, finished);
        }
      },
      Curve::EaseOut);
}

// The self reference keeps the controller alive if the completion drops its last owner.
// leftShowing_ is cleared only after the closing transition has ended; closing a drawer that was
// not showing skips the transition and just reports.
void DrawerController::finishMove(bool opening, Completion completion, bool finished) {
  auto keep = shared_from_this();
  if (left_ && (opening || leftShowing_)) {
    left_->endAppearanceTransition();
    if (!opening) leftShowing_ = false;
  }
  if (completion) completion(finished);
}

void DrawerController::onPan() {
  using S = GestureRecognizer::State;
  switch (pan_->state()) {
    case S::Began:
      if (animation_) CancelAnimation(animation_);
      // Starting from the present offset lets a drag catch a moving centre without a jump.
      panStartX_ = centerOffset();
      break;
    case S::Changed: {
      double x = std::max(0.0, std::min(maxWidth_, panStartX_ + pan_->translationIn(view()).x));
      // The drawer's view and its appearance start with the first step that uncovers it, not when
      // the finger goes down.
      if (x > 0 && left_ && !leftShowing_) {
        if (left_->view()->superview() != leftContainer_.get()) {
          leftContainer_->addSubview(left_->viewPtr());
          left_->view()->setFrame(leftContainer_->bounds());
        }
        leftShowing_ = true;
        if (appearance() == Appearance::Appeared) left_->beginAppearanceTransition(true, true);
      }
      placeCenter(x);
      break;
    }
    case S::Ended:
    case S::Cancelled: {
      double x = centerOffset();
      double v = pan_->velocityIn(view()).x;
      // A fast flick decides by direction; otherwise the half-way mark does. With a width of 280,
      // a slow release at 150 opens and one at exactly 140 closes.
      bool open = v > 300 ? true : v < -300 ? false : x > maxWidth_ / 2;
      if (!left_) open = false;
      moveTo(open ? maxWidth_ : 0, true, open, nullptr);
      break;
    }
    default: break;
  }
}

void DrawerController::onTap() { closeDrawer(true); }

void DrawerController::setCenterViewController(ViewControllerPtr vc, bool closeAnimated, Completion completion) {
  // A null or unchanged centre is not a replacement: the call only closes an open drawer, or
  // completes at once.
  if (!vc || vc == center_) {
    if (open_) closeDrawer(closeAnimated, std::move(completion));
    else if (completion) completion(true);
    return;
  }
  bool showing = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
  ViewControllerPtr old = center_;
  if (old && showing) old->beginAppearanceTransition(false, false);
  // The old view is removed only if it still sits in this container, so one already moved
  // elsewhere stays there. This falls between the old controller's will and did disappear calls.
  if (old && old->isViewLoaded() && centerContainer_ && old->view()->superview() == centerContainer_.get()) {
    old->view()->removeFromSuperview();
  }
  if (old && showing) old->endAppearanceTransition();
  center_ = vc;
  std::vector<ViewControllerPtr> kids{vc};
  if (left_) kids.push_back(left_);
  replaceChildren(kids);
  // Before the view is loaded nothing is added here, since loadView picks up center_ itself.
  if (isViewLoaded()) {
    centerContainer_->addSubview(vc->viewPtr());
    vc->view()->setFrame(centerContainer_->bounds());
    vc->view()->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // While the drawer is open the new centre takes no touches either; the close below turns them
    // on again.
    vc->view()->setUserInteractionEnabled(!open_);
  }
  if (showing) {
    vc->beginAppearanceTransition(true, false);
    vc->endAppearanceTransition();
  }
  if (open_) closeDrawer(closeAnimated, std::move(completion));
  else if (completion) completion(true);
}

}  // namespace qx::ui
