// The swipe-back may start only when the screen on top is the one last reported shown: a
// push or pop under way has not been reported yet, so it names the screen before.
#include "iphone/Classes/Common/QXNavigationController.h"

#include "platform/ui/color.h"
#include "platform/ui/gesture.h"

using namespace qx::ui;

QXNavigationController::QXNavigationController(ViewControllerPtr root)
    : NavigationController(std::move(root)), hasPopGesture_(true) {
  setDelegate(this);
}

QXNavigationController::QXNavigationController() : NavigationController(nullptr) {}

void QXNavigationController::viewDidLoad() {
  NavigationController::viewDidLoad();
  view()->setBackgroundColor(Color::whiteColor());
  // Tab screens lay out from the bar's bottom edge, as their fixed layouts expect.
  navigationBar()->setTranslucent(false);
  if (!hasPopGesture_) return;
  auto pan = std::make_shared<PanGestureRecognizer>(
      [this](GestureRecognizer& g) { onPan(g); });
  // Only from the left edge, so pans inside the screens (scrolling) stay theirs.
  pan->shouldBegin = [this](GestureRecognizer& g) {
    return g.locationIn(view()).x <= kEdgeWidth + PanGestureRecognizer::kStartDistance &&
           gestureRecognizerShouldBegin(g);
  };
  popGesture_ = pan.get();
  view()->addGestureRecognizer(pan);
}

void QXNavigationController::pushViewController(const ViewControllerPtr& vc, bool animated) {
  NavigationController::pushViewController(vc, animated);
}

void QXNavigationController::didShowViewController(NavigationController&, ViewController& vc,
                                                   bool) {
  if (viewControllers().size() == 1) currentShowVC.reset();
  else currentShowVC = vc.weak_from_this();
}

bool QXNavigationController::gestureRecognizerShouldBegin(GestureRecognizer& g) {
  if (!hasPopGesture_) return true;
  if (&g != popGesture_) return false;
  ViewController* top = topViewController();
  if (dynamic_cast<IMKeepsEdgeSwipe*>(top)) return false;
  auto shown = currentShowVC.lock();
  return shown && shown.get() == top;
}

void QXNavigationController::onPan(GestureRecognizer& g) {
  auto& pan = static_cast<PanGestureRecognizer&>(g);
  double width = view()->bounds().size.width;
  double share = width > 0 ? pan.translationIn(view()).x / width : 0;
  if (share < 0) share = 0;
  switch (g.state()) {
    case GestureRecognizer::State::Began:
      beginInteractivePop();  // refused ones leave update and finish without effect
      break;
    case GestureRecognizer::State::Changed:
      updateInteractivePop(share);
      break;
    case GestureRecognizer::State::Ended:
      finishInteractivePop(share > kPopShare);
      break;
    case GestureRecognizer::State::Cancelled:
      finishInteractivePop(false);
      break;
    default:
      break;
  }
}
