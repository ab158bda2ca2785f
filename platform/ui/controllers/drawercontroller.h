// DrawerController: the drawer container — a centre controller that slides right to uncover
// a left drawer (the menu), opened and closed from code or by the gestures its masks allow,
// with a visual-state callback as the drawer shows.
#pragma once
#include <functional>
#include <memory>

#include "platform/ui/controllers/viewcontroller.h"

namespace qx::ui {

class PanGestureRecognizer;
class TapGestureRecognizer;

enum class DrawerSide { None, Left };

enum OpenDrawerGestureMode : unsigned {
  OpenDrawerGestureNone = 0,
  OpenDrawerGesturePanningNavigationBar = 1 << 1,
  OpenDrawerGesturePanningCenterView = 1 << 2,
  OpenDrawerGestureBezelPanningCenterView = 1 << 3,
  OpenDrawerGestureAll = 0x0E,
};

enum CloseDrawerGestureMode : unsigned {
  CloseDrawerGestureNone = 0,
  CloseDrawerGesturePanningNavigationBar = 1 << 1,
  CloseDrawerGesturePanningCenterView = 1 << 2,
  CloseDrawerGestureBezelPanningCenterView = 1 << 3,
  CloseDrawerGestureTapNavigationBar = 1 << 4,
  CloseDrawerGestureTapCenterView = 1 << 5,
  CloseDrawerGesturePanningDrawerView = 1 << 6,
  CloseDrawerGestureAll = 0x7E,
};

class DrawerController : public ViewController {
 public:
  using Completion = std::function<void(bool finished)>;
  /// Called at every step of a movement with how much of the drawer shows (0..1).
  using VisualState = std::function<void(DrawerController& drawer, DrawerSide side, double percentVisible)>;

  static constexpr double kDefaultWidth = 280;
  static constexpr double kAnimationDuration = 0.3;
  static constexpr double kBezelWidth = 20;

  DrawerController(ViewControllerPtr center, ViewControllerPtr leftDrawer);
  ~DrawerController() override;
  const char* className() const override { return "DrawerController"; }

  ViewController* centerViewController() const { return center_.get(); }
  /// Replaces the centre; with `closeAnimated` an open drawer then closes, animated.
  void setCenterViewController(ViewControllerPtr vc, bool closeAnimated = false, Completion completion = nullptr);
  ViewController* leftDrawerViewController() const { return left_.get(); }

  double maximumLeftDrawerWidth() const { return maxWidth_; }
  void setMaximumLeftDrawerWidth(double w);
  unsigned openDrawerGestureModeMask() const { return openMask_; }
  void setOpenDrawerGestureModeMask(unsigned m) { openMask_ = m; }
  unsigned closeDrawerGestureModeMask() const { return closeMask_; }
  void setCloseDrawerGestureModeMask(unsigned m) { closeMask_ = m; }
  bool showsShadow() const { return shadow_; }
  void setShowsShadow(bool s);
  void setDrawerVisualStateBlock(VisualState v) { visual_ = std::move(v); }

  DrawerSide openSide() const { return open_ ? DrawerSide::Left : DrawerSide::None; }
  /// The completion runs when the movement ends (at once when not animated).
  void openDrawerSide(DrawerSide side, bool animated, Completion completion = nullptr);
  void closeDrawer(bool animated, Completion completion = nullptr);
  void toggleDrawerSide(DrawerSide side, bool animated, Completion completion = nullptr);
  /// How far the centre is moved right now.
  double centerOffset() const;
  View* centerContainerView() { view(); return centerContainer_.get(); }

  void loadView() override;
  void viewWillLayoutSubviews() override;

 protected:
  std::vector<ViewController*> childrenForAppearance() override;

 private:
  void moveTo(double x, bool animated, bool opening, Completion completion);
  void placeCenter(double x);
  void finishMove(bool opening, Completion completion, bool finished);
  void onPan();
  void onTap();
  bool inNavigationBar(Point p) const;

  ViewControllerPtr center_, left_;
  ViewPtr centerContainer_, leftContainer_, shadowView_;
  std::shared_ptr<PanGestureRecognizer> pan_;
  std::shared_ptr<TapGestureRecognizer> tap_;
  VisualState visual_;
  double maxWidth_ = kDefaultWidth;
  double panStartX_ = 0;
  uint64_t animation_ = 0;
  unsigned openMask_ = OpenDrawerGestureNone;
  unsigned closeMask_ = CloseDrawerGestureNone;
  bool open_ = false;
  bool shadow_ = true;
  bool leftShowing_ = false;
};

}  // namespace qx::ui
