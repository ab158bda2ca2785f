// LRNavigationController: a navigation controller with its own slide for pushing and popping
// and a drag from the left that pops the top screen. The covered screen's own view is lent
// to a container behind the navigation view while it shows; no picture of it is made.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/ui/controllers/navigationcontroller.h"

namespace qx::ui {
class GestureRecognizer;
}

class LRNavigationController : public qx::ui::NavigationController {
 public:
  explicit LRNavigationController(qx::ui::ViewControllerPtr root = nullptr);
  ~LRNavigationController() override;
  const char* className() const override { return "LRNavigationController"; }

  /// Push with the slide; the pushed screen gets the drag-back gesture unless its class name
  /// has an entry in unGestureDic.
  void pushViewControllerWithLRAnimated(const qx::ui::ViewControllerPtr& vc);
  /// Pop with the slide; nothing with only the root on the stack.
  void popViewControllerWithLRAnimated();
  /// Places the current page, the mask and the covered page for the page's position x.
  void moveViewWithX(double x);
  /// The drag handler (the recognizer attached by the slide push).
  void paningGestureReceive(qx::ui::GestureRecognizer& g);

  bool canDragBack = true;
  double startX = -200;      // x of the covered page while fully covered
  double judgeOffset = 50;   // a drag must end further right than this to pop
  double contentScale = 1.0; // size of the covered page while fully covered
  std::map<std::string, std::string> unGestureDic;
  bool isMoving() const { return isMoving_; }
  qx::ui::View* backgroundView() const { return backgroundView_.get(); }
  qx::ui::View* blackMask() const { return blackMask_.get(); }
  qx::ui::View* lastScreenShotView() const { return lastScreenShotView_.get(); }

  static constexpr double kSlideSeconds = 0.3;

 private:
  void prepareBackground();
  void replaceContainer();
  // Slides the top screen off to the right, then pops it without a second animation.
  void slideOutAndPop();
  qx::ui::View* navView();

  qx::ui::ViewPtr backgroundView_;
  qx::ui::ViewPtr blackMask_;
  qx::ui::ViewPtr lastScreenShotView_;
  qx::ui::Point startTouch_;
  bool isMoving_ = false;
  // Guards completions that outlive a controller released mid-slide.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
