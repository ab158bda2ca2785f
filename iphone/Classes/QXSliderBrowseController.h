// QXSliderBrowseController: the screen of the "course", "news" and "kb" tabs: the shown
// columns of the tab's top category as pages under a strip of titles, an arrow that drops
// down the column subscription panel, a search button, and on the learning tab ("course")
// a shake that closes the curtains, asks for random courses and opens their list.
// Main thread only.
//
// Shake: ready --motionBegan--> sliding in --both in, reset--> requesting --answer--> ready
//        (reset also follows the gesture's end; it acts only on closed curtains)
// Panel: closed --arrow--> opening (0.4 s, arrow off) --> open --arrow/search--> closing
//        (strip rebuilt from the stored flags; 0.4 s, arrow off) --> closed
#pragma once
#include <memory>

#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/QXSystemSound.h"
#include "iphone/Classes/ZBSlideSwitchView.h"
#include "libs/business_model/qxhandler.h"
#include "platform/ui/motion.h"

class QXCategoryItem;
class QXShake;
class QXShakeCurtains;
class QXSubscribeView;

/// The shake's answer; the user data is the screen.
class QXSliderShakeUpdateListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int value) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};

class QXSliderBrowseController : public QXViewController,
                                 public ZBSlideSwitchViewDataSource,
                                 public ZBSlideSwitchViewDelegate,
                                 public qx::ui::MotionResponder {
 public:
  QXSliderBrowseController();
  /// Takes the curtains out of the window and frees the shake handler and its listener.
  ~QXSliderBrowseController() override;
  const char* className() const override { return "QXSliderBrowseController"; }

  void viewDidLoad() override;
  /// Becomes the motion receiver: only this screen's view hears shakes while it shows, and
  /// a screen pushed over it takes them away (the drawer's gestures follow the same rule).
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  /// Keeps at most 15 bytes of whole characters; null changes nothing.
  void setFlag(const char* text);
  const char* flag() const { return m_sFlag; }
  /// The first top category whose type equals `type` ignoring case; null when none.
  static QXCategoryItem* GetCategory(const char* type);
  QXCategoryItem* categoryItem() const { return m_pCategoryItem; }

  unsigned numberOfTab(ZBSlideSwitchView& view) override;
  qx::ui::ViewControllerPtr slideSwitchViewViewOfTab(ZBSlideSwitchView& view, unsigned number) override;
  void slideSwitchViewDidselectTab(qx::ui::ViewController* page, unsigned number) override;

  /// The arrow: opens the panel when it is hidden, else closes it. Nothing without a panel.
  void showSubscribeView(qx::ui::Button* arrow);
  /// Closes an open panel, or else opens the search screen.
  void gotoSearch();
  void scrollToTop();

  bool canBecomeFirstResponder() const { return true; }
  void motionBegan(qx::ui::EventSubtype motion) override;
  void motionEnded(qx::ui::EventSubtype motion) override;
  void motionCancelled(qx::ui::EventSubtype motion) override;
  /// With both curtains in: the sound, the vibration, the request, the curtains out.
  void reset();
  void shakeToDetail();
  void shakeDown();

  ZBSlideSwitchView* slideSwitchView() const { return slideSwitchView_.get(); }
  QXSubscribeView* subscribeView() const { return subscribeView_.get(); }
  qx::ui::View* coverView() const { return coverView_.get(); }
  qx::ui::Button* arrowButton() const { return arrow_.get(); }
  qx::ui::Button* searchButton() const { return search_.get(); }
  QXShakeCurtains* curtains() const { return curtains_.get(); }
  QXShake* shakeHandler() const { return m_pShake.get(); }
  bool isShakeReady() const { return animationDone; }
  int viewIndex = 0;

  static constexpr double kPanelTop = 64 + 37;  // status and navigation bars, the titles
  static constexpr double kPanelSeconds = 0.4;
  static constexpr double kArrowSeconds = 0.3;
  static constexpr unsigned kOpenGestures = 30, kCloseGestures = 254;

 private:
  void createCoverView();
  void OpenAnimaon();
  void CloseAnimaon();
  void closePanel(std::function<void()> done);
  void loadShakeDate();
  void scheduleReset();
  void takeMotions();
  void setDrawerMasks(unsigned open, unsigned close);
  bool drawerIsOpen() const;

  char m_sFlag[16] = {};
  QXCategoryItem* m_pCategoryItem = nullptr;
  std::shared_ptr<ZBSlideSwitchView> slideSwitchView_;
  std::unique_ptr<QXShakeCurtains> curtains_;
  bool animationDone = true;
  QXSystemSound::SoundId sysSoundID = 0;
  std::unique_ptr<QXSliderShakeUpdateListener> m_pShakeListener;
  std::unique_ptr<QXShake> m_pShake;
  std::shared_ptr<QXSubscribeView> subscribeView_;
  std::shared_ptr<qx::ui::View> coverView_;
  std::shared_ptr<qx::ui::Button> arrow_, search_, menu_;
};
