// QXNavigationController: the navigation controller at the root of every tab. It adds a
// swipe from the left edge that pops the top screen, refused at the root, while a push or
// pop is still under way, and over the player.
#pragma once
#include <memory>

#include "platform/ui/controllers/navigationcontroller.h"

namespace qx::ui { class GestureRecognizer; class PanGestureRecognizer; }

/// A screen that keeps the edge swipe for itself (the player scrubs with it): the navigation
/// controller's swipe back does not begin over it.
class IMKeepsEdgeSwipe {
 protected:
  ~IMKeepsEdgeSwipe() = default;
};

class QXNavigationController : public qx::ui::NavigationController,
                               private qx::ui::NavigationControllerDelegate {
 public:
  /// Its own navigation delegate, with the swipe-back.
  explicit QXNavigationController(qx::ui::ViewControllerPtr root);
  /// Built as from a nib: no delegate and no swipe-back of its own.
  QXNavigationController();
  const char* className() const override { return "QXNavigationController"; }

  void viewDidLoad() override;
  void pushViewController(const qx::ui::ViewControllerPtr& vc, bool animated) override;

  /// May the gesture start: only the swipe-back, only over a finished transition above the
  /// root, never over the player.
  bool gestureRecognizerShouldBegin(qx::ui::GestureRecognizer& g);
  /// The swipe-back (null on the nib path or before the view loads).
  qx::ui::PanGestureRecognizer* interactivePopGestureRecognizer() const { return popGesture_; }
  /// The screen last reported shown; empty at the root.
  std::weak_ptr<qx::ui::ViewController> currentShowVC;

  /// A swipe that ends further right than this share of the width pops.
  static constexpr double kPopShare = 0.5;
  /// How far from the left edge a swipe-back may start.
  static constexpr double kEdgeWidth = 30;

 private:
  void didShowViewController(qx::ui::NavigationController& nav, qx::ui::ViewController& vc,
                             bool animated) override;
  void onPan(qx::ui::GestureRecognizer& g);

  qx::ui::PanGestureRecognizer* popGesture_ = nullptr;  // owned by the view
  bool hasPopGesture_ = false;
};
