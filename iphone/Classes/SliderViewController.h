// SliderViewController: a container for the learning tab: the main content slides aside with a
// shrink to uncover a left or right side controller (drag, call, tap to close); shaking the
// device closes two panels over the screen, plays a sound and asks for random courses; a
// pending push notice opens when it shows. Main thread only.
//
// Side bar:  closed --showLeft/showRight or drag past the judge offset--> shown
//            shown  --closeSideBar (tap, same show again, new content) or short drag--> closed
// Shake:     ready --motionBegan--> closing --both panels in--> closed --reset--> waiting
//            waiting --reply (shakeToDetail / shakeDown)--> ready
#pragma once
#include <map>
#include <memory>
#include <string>

#include "iphone/Classes/QXSystemSound.h"
#include "libs/business_model/qxhandler.h"
#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/gesture.h"
#include "platform/ui/motion.h"

class QXShake;
class SliderViewController;
namespace qx::ui { class Window; }

/// Shake answers; the user data is the container. Named apart from the browse screen's
/// listener, whose user data is that screen.
class QXSliderContainerShakeListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void* userData, int result) override;
};

class SliderViewController : public qx::ui::ViewController, public qx::ui::MotionResponder {
 public:
  SliderViewController();
  ~SliderViewController() override;
  const char* className() const override { return "SliderViewController"; }

  /// The shared instance, made on first use.
  static std::shared_ptr<SliderViewController> sharedSliderController();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  /// Keeps at most 15 bytes, on a character boundary; null leaves the flag.
  void setFlag(const char* text);
  const char* flag() const { return m_sFlag; }

  void showContentController(const qx::ui::ViewControllerPtr& vc);
  /// The controller made for the class name (kept for the next call); nothing for an unknown name.
  void showContentControllerWithModel(const std::string& className);
  void resetView();
  void showLeftViewController();
  void showRightViewController();
  void closeSideBar();

  void moveViewWithGesture(qx::ui::PanGestureRecognizer& pan);
  /// The pan's steps with its translation along x; what the recogniser hands on.
  void moveView(qx::ui::GestureRecognizer::State state, double translationX);
  bool gestureRecognizerShouldReceiveTouch(const qx::ui::View* touched) const;

  /// 1: the left side; 0: the right side.
  qx::ui::AffineTransform transformWithDirection(int direction) const;
  void configureViewShadowWithDirection(int direction);
  /// The device's machine identifier without commas: the user default kMachineKey, else the
  /// system's machine name.
  static std::string deviceWithNumString();
  static constexpr const char* kMachineKey = "DeviceMachine";

  // Shake-to-learn.
  /// Receives motions while shown (between will-appear and will-disappear).
  bool canBecomeFirstResponder() const { return true; }
  void motionBegan(qx::ui::EventSubtype motion) override;
  void motionEnded(qx::ui::EventSubtype motion) override;
  void motionCancelled(qx::ui::EventSubtype motion) override;
  void loadShakeDate();
  void shakeToDetail();
  void shakeDown();
  void reset();
  bool isShakeReady() const { return animationDone; }
  QXShake* shake() const { return m_pShake.get(); }

  // Settings.
  float LeftSContentOffset = 160, RightSContentOffset = 160;
  float LeftSContentScale = 0.85f, RightSContentScale = 0.85f;
  float LeftSJudgeOffset = 100, RightSJudgeOffset = 100;
  float LeftSOpenDuration = 0.4f, RightSOpenDuration = 0.4f;
  float LeftSCloseDuration = 0.3f, RightSCloseDuration = 0.3f;
  bool canShowLeft = true, canShowRight = true;

  qx::ui::ViewControllerPtr LeftVC, RightVC, MainVC;
  std::map<std::string, qx::ui::ViewControllerPtr> controllersDict;
  bool showingLeft = false, showingRight = false;

  qx::ui::View* mainContentView() const { return _mainContentView.get(); }
  qx::ui::View* leftSideView() const { return _leftSideView.get(); }
  qx::ui::View* rightSideView() const { return _rightSideView.get(); }
  qx::ui::View* upperPanel() const { return m_pImgUp.get(); }
  qx::ui::View* lowerPanel() const { return m_pImgDown.get(); }
  qx::ui::TapGestureRecognizer* tapRecognizer() const { return _tapGestureRec.get(); }
  /// The shadow the content carries now (the view layer has none of its own).
  bool hasShadow() const { return shadowOpacity_ > 0; }
  qx::ui::Point shadowOffset() const { return shadowOffset_; }

  static constexpr double kCloseDuration = 0.18;
  static constexpr double kDefaultAnimation = 0.25;
  static constexpr double kPanelDuration = 0.5;
  static constexpr double kResetDelay = 0.3;

 private:
  void initSubviews();
  void initChildControllers(const qx::ui::ViewControllerPtr& left, const qx::ui::ViewControllerPtr& right);
  void setMainInteraction(bool on);
  void scheduleReset();
  double panelHeight() const;

  std::shared_ptr<qx::ui::View> _mainContentView, _leftSideView, _rightSideView;
  std::shared_ptr<qx::ui::TapGestureRecognizer> _tapGestureRec;
  std::shared_ptr<qx::ui::PanGestureRecognizer> _panGestureRec;
  std::shared_ptr<qx::ui::View> m_pImgUp, m_pImgDown;
  char m_sFlag[16] = {};
  bool upImgHidden = true, downImgHidden = true, animationDone = true;
  QXSystemSound::SoundId sysSoundID = 0;
  std::unique_ptr<QXSliderContainerShakeListener> m_pShakeListener;
  std::unique_ptr<QXShake> m_pShake;  // after its listener: goes first
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for delayed work
  qx::ui::Point shadowOffset_;
  double shadowOpacity_ = 0;
};
