// The slide moves the whole navigation view (bar and page together) over a background view
// that sits just below it in the same superview; the covered page lies in a container there
// under a black mask, shifted by a parallax of |startX| / screen width of the movement.
#include "iphone/Classes/LRNavigationController.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/application.h"
#include "platform/ui/gesture.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

using namespace qx::ui;

// Slides the top page sideways while the page below it shows behind. Push, pop and drag prepare
// alike: the background is made and unhidden, a fresh container takes the covered page, and the
// container goes under the mask. After that moveViewWithX sets each position, where x 0 covers the
// lower page and x equal to the width uncovers it. isMoving_ goes up at the start and comes down
// in the completion of the closing animation.
LRNavigationController::LRNavigationController(ViewControllerPtr root)
    : NavigationController(std::move(root)) {}

LRNavigationController::~LRNavigationController() {
  *alive_ = false;
  // The background sits in the navigation view's superview, not inside the navigation view, so it
  // would stay on screen after this controller has gone.
  if (backgroundView_) backgroundView_->removeFromSuperview();
}

View* LRNavigationController::navView() { return view(); }

void LRNavigationController::prepareBackground() {
  // Built once: later slides reuse the frame and the place in the superview chosen on the first
  // call.
  if (backgroundView_) return;
  Rect v = navView()->frame();
  Application& app = Application::shared();
  backgroundView_ = View::make<View>();
  blackMask_ = View::make<View>();
  if (navigationBar()->isTranslucent() || app.statusBarStyle() == 1) {
    backgroundView_->setFrame(Rect(0, 0, v.size.width, v.size.height));
    blackMask_->setFrame(Rect(0, 0, v.size.width, v.size.height));
  } else {
    // With a 320 x 480 view and a 20-point status bar, the background is (0, 20, 320, 460). The
    // mask starts at 0 because its frame is relative to the background.
    double s = app.statusBarFrame().size.height;
    backgroundView_->setFrame(Rect(0, s, v.size.width, v.size.height - s));
    blackMask_->setFrame(Rect(0, 0, v.size.width, v.size.height - s));
  }
  if (View* parent = navView()->superview()) parent->insertSubviewBelow(backgroundView_, navView());
  blackMask_->setBackgroundColor(Color::black());
  backgroundView_->addSubview(blackMask_);
}

void LRNavigationController::replaceContainer() {
  if (lastScreenShotView_) lastScreenShotView_->removeFromSuperview();
  lastScreenShotView_ = View::make<View>();
  const auto& stack = viewControllers();
  // The push calls this after the new page is on the stack, so the second from the top is the page
  // being covered.
  if (stack.size() >= 2) lastScreenShotView_->addSubview(stack[stack.size() - 2]->viewPtr());
}

void LRNavigationController::moveViewWithX(double x) {
  View* nav = navView();
  Rect f = nav->frame();
  // A drag to the left of its start stays at 0 and cannot pull the page off the left edge.
  x = std::min(x, f.size.width);
  x = std::max(x, 0.0);
  f.origin.x = x;
  nav->setFrame(f);
  // The mask fades from 0.4 at x 0 to 0.08 at x 320.
  if (blackMask_) blackMask_->setAlpha(0.4 - x / 1000);
  if (!lastScreenShotView_) return;
  double screenWidth = Screen::bounds().size.width;
  // With startX -200 and a 320-point screen, r is 0.625. At x 160 the offset is 100 and the
  // container stands at -100; at x 320 it reaches 0. A contentScale of 0.9 would start it with a
  // 16-point margin on each side.
  double r = screenWidth > 0 ? std::fabs(std::trunc(startX)) / screenWidth : 0;
  double offset = x * r;
  double scale = contentScale + (f.size.width > 0 ? x / f.size.width : 0) * (1 - contentScale);
  View* parent = lastScreenShotView_->superview();
  Size s = parent ? parent->frame().size : f.size;
  lastScreenShotView_->setFrame(Rect(startX + offset + s.width * (1 - scale) / 2,
                                     s.height * (1 - scale) / 2, s.width * scale,
                                     s.height * scale));
}

void LRNavigationController::pushViewControllerWithLRAnimated(const ViewControllerPtr& vc) {
  if (!vc) return;
  if (unGestureDic.find(vc->className()) == unGestureDic.end()) {
    auto pan = std::make_shared<PanGestureRecognizer>(
        [this](GestureRecognizer& g) { paningGestureReceive(g); });
    vc->view()->addGestureRecognizer(pan);
  }
  pushViewController(vc, false);
  isMoving_ = true;
  prepareBackground();
  backgroundView_->setHidden(false);
  replaceContainer();
  Rect bg = backgroundView_->frame();
  lastScreenShotView_->setFrame(Rect(0, 0, bg.size.width, bg.size.height));
  Rect f = navView()->frame();
  // The new page starts just off the right edge and the covered one at 0; the animation to x 0
  // then takes the covered page to startX.
  f.origin.x = f.size.width;
  navView()->setFrame(f);
  backgroundView_->insertSubviewBelow(lastScreenShotView_, blackMask_.get());
  std::weak_ptr<bool> alive = alive_;
  View::animate(kSlideSeconds, [this] { moveViewWithX(0); }, [this, alive](bool) {
    if (alive.expired()) return;
    isMoving_ = false;
    backgroundView_->setHidden(true);
  });
}

void LRNavigationController::popViewControllerWithLRAnimated() {
  if (viewControllers().size() < 2) return;
  isMoving_ = true;
  prepareBackground();
  backgroundView_->setHidden(false);
  replaceContainer();
  Rect c = lastScreenShotView_->frame();
  c.origin.x = startX;
  lastScreenShotView_->setFrame(c);
  backgroundView_->insertSubviewBelow(lastScreenShotView_, blackMask_.get());
  slideOutAndPop();
}

void LRNavigationController::slideOutAndPop() {
  std::weak_ptr<bool> alive = alive_;
  View::animate(kSlideSeconds, [this] { moveViewWithX(navView()->frame().size.width); },
                [this, alive](bool) {
                  if (alive.expired()) return;
                  popViewController(false);
                  Rect f = navView()->frame();
                  // The slide left the whole navigation view off screen, so it must come back to 0
                  // once the top page is popped, or the page below would not be seen.
                  f.origin.x = 0;
                  navView()->setFrame(f);
                  isMoving_ = false;
                });
}

void LRNavigationController::paningGestureReceive(GestureRecognizer& g) {
  if (viewControllers().size() < 2 || !canDragBack) return;
  auto* pan = dynamic_cast<PanGestureRecognizer*>(&g);
  Point p = g.locationIn(nullptr);
  switch (g.state()) {
    case GestureRecognizer::State::Began: {
      isMoving_ = true;
      // Measured from where the finger came down, not from where the pan was recognised.
      Point t = pan ? pan->translationIn(nullptr) : Point();
      startTouch_ = Point(p.x - t.x, p.y - t.y);
      prepareBackground();
      backgroundView_->setHidden(false);
      replaceContainer();
      Rect bg = backgroundView_->frame();
      lastScreenShotView_->setFrame(Rect(startX, 0, bg.size.width, bg.size.height));
      backgroundView_->insertSubviewBelow(lastScreenShotView_, blackMask_.get());
      break;
    }
    case GestureRecognizer::State::Ended:
      // With the default offset of 50, a drag begun at x 20 pops when it ends beyond 70; ending at
      // exactly 70 slides back.
      if (p.x - startTouch_.x > judgeOffset) {
        slideOutAndPop();
        return;
      }
      [[fallthrough]];  // not far enough: the screen slides back as on a cancel
    case GestureRecognizer::State::Cancelled: {
      std::weak_ptr<bool> alive = alive_;
      View::animate(kSlideSeconds, [this] { moveViewWithX(0); }, [this, alive](bool) {
        if (alive.expired()) return;
        isMoving_ = false;
        backgroundView_->setHidden(true);
      });
      return;
    }
    default:
      break;
  }
  // Reached on the start and on each move; the ended and cancelled cases return earlier, leaving
  // the position to their animations.
  if (isMoving_) moveViewWithX(p.x - startTouch_.x);
}
