// A plain-text book through the kit's public scene: it opens in the reflow view with its first
// page drawn, and a pinch becomes a larger text size with the view's zoom back at 1.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "NuvraKit/Source/Director/QXKDirector.h"
#include "NuvraKit/Source/NuvraKitScene.h"
#include "NuvraKit/Source/Scene/DocController/QXKDocController.h"
#include "NuvraKit/Source/Scene/QXKScene.h"
#include "platform/foundation/runloop.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/TXT/txttest.h"
#include "tests/platform/ui/uitest.h"

namespace {

using qx::ui::Rect;

class Delegate : public NuvraKitSceneDelegate {
 public:
  void donePageDrawing() override { ++drawings; }
  // The page-break pass reports on its own thread.
  void processingPages(float) override {
    std::unique_lock<std::mutex> hold(lock);
    ++progress;
    changed.notify_all();
    // Held at its first page, when asked to, until closing switches the pass off (a setting,
    // which wakes nobody).
    while (holdPass && QXKSettingData::sharedSetting()->bEnablePagesBreak)
      changed.wait_for(hold, std::chrono::milliseconds(1));
  }
  void savePagesBreakInfo(const std::vector<long long>& info) override {
    std::lock_guard<std::mutex> hold(lock);
    saved.push_back(info);
    changed.notify_all();
  }
  /// Blocks until the pass has saved something.
  void WaitForSave() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return !saved.empty(); });
  }
  /// Blocks until the pass has reported its first page.
  void WaitForProgress() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return progress > 0; });
  }
  int drawings = 0;
  std::mutex lock;
  std::condition_variable changed;
  bool holdPass = false;
  int progress = 0;
  std::vector<std::vector<long long>> saved;
};

class TXTScene : public qx::ui::test::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    ASSERT_TRUE(txt_test::StartKit());
    qx::ui::Screen::usePhone(false, 2);
    txt_test::ResetSettings();
  }
  void TearDown() override {
    if (scene_) scene_->close();
    scene_.reset();
    window_.reset();
    QXKDirector::releaseSharedDirector();
    UITest::TearDown();
  }
  void OpenBook(const std::string& name) {
    scene_ = NuvraKitScene::create();
    scene_->setDelegate(&delegate_);
    ASSERT_EQ(0, scene_->open(txt_test::Book(name), QXKDocTXT));
    window_ = ShowWindow();
    window_->addSubview(scene_->getNuvraKitView());
    scene_->setNuvraKitViewFrame(Rect(0, 0, 320, 480));
    scene_->updateView();
    Settle();
  }
  static void SwitchPagesBreak(bool on) {
    QXKSettingData::change([on](QXKSettingValues& v) {
      v.bEnablePagesBreak = on;
      v.pagesBreakInfo.clear();
    });
  }
  void Settle() {
    for (int i = 0; i < 3; ++i) {
      if (auto* v = dynamic_cast<QXKReadingFixedDocView*>(view()))
        v->getPageLoadingQueue()->waitUntilAllOperationsAreFinished();
      if (controller()) controller()->drawPartPageQueue()->waitUntilAllOperationsAreFinished();
      qx::RunLoop::Main().RunPending();
    }
  }
  QXKScene* scene() const { return scene_ ? scene_->internalScene() : nullptr; }
  QXKDocController* controller() const {
    return scene() ? static_cast<QXKDocController*>(scene()->docController()) : nullptr;
  }
  QXKReadingDocView* view() const { return scene() ? scene()->getActiveDocView() : nullptr; }
  QXKTXTEngine* engine() const {
    return scene() ? dynamic_cast<QXKTXTEngine*>(scene()->getDocEngine()) : nullptr;
  }

  std::shared_ptr<NuvraKitScene> scene_;
  std::shared_ptr<qx::ui::Window> window_;
  Delegate delegate_;
};

TEST_F(TXTScene, OpensInTheReflowViewAndTurnsAPinchIntoTextSize) {
  scene_ = NuvraKitScene::create();
  scene_->setDelegate(&delegate_);
  ASSERT_EQ(0, scene_->open(txt_test::Book("novel-gbk.txt"), QXKDocTXT));
  window_ = ShowWindow();
  window_->addSubview(scene_->getNuvraKitView());
  scene_->setNuvraKitViewFrame(Rect(0, 0, 320, 480));
  scene_->updateView();
  Settle();
  ASSERT_NE(nullptr, view());
  EXPECT_STREQ("QXKReadingReflowDocView", view()->className());
  ASSERT_NE(nullptr, engine());
  const double before = engine()->fontSize();
  EXPECT_NEAR(38.4, before, 1e-9);

  controller()->scrollViewWillBeginZooming(*view(), view()->getAnimationView());
  view()->setZoomScale(1.5);
  controller()->scrollViewDidEndZooming(*view(), view()->getAnimationView(), 1.5);
  qx::RunLoop::Main().RunFor(1.0);
  Settle();
  EXPECT_DOUBLE_EQ(1.0, view()->zoomScale());
  EXPECT_DOUBLE_EQ(0.1, view()->minimumZoomScale());
  EXPECT_DOUBLE_EQ(6.0, view()->maximumZoomScale());
  // 1.5 times 38.4 pixels, snapped to the nearest font-size step.
  EXPECT_DOUBLE_EQ(58, engine()->fontSize());
  EXPECT_NEAR(58 / 38.4, engine()->flow()->dScale(), 1e-6);
}

TEST_F(TXTScene, ThePageBreakPassStoresItsListInTheSettings) {
  SwitchPagesBreak(true);
  OpenBook("novel-gbk.txt");
  ASSERT_NE(nullptr, controller());
  controller()->startProcessPagesBreak();
  delegate_.WaitForSave();
  std::vector<long long> list;
  {
    std::lock_guard<std::mutex> hold(delegate_.lock);
    ASSERT_EQ(1u, delegate_.saved.size());
    list = delegate_.saved[0];
    EXPECT_EQ(static_cast<int>(list.size()), delegate_.progress);
  }
  ASSERT_GT(list.size(), 2u);
  EXPECT_EQ(0, list[0]);
  for (size_t i = 1; i < list.size(); ++i) ASSERT_LT(list[i - 1], list[i]) << i;
  EXPECT_LT(list.back(), engine()->totalFileLength());
  EXPECT_EQ(list, QXKSettingData::sharedSetting()->pagesBreakInfo);
  scene_->close();
  scene_.reset();
  SwitchPagesBreak(false);
}

TEST_F(TXTScene, ClosingDuringThePageBreakPassStopsAndWaitsForIt) {
  SwitchPagesBreak(true);
  OpenBook("novel-gbk.txt");
  ASSERT_NE(nullptr, controller());
  delegate_.holdPass = true;
  controller()->startProcessPagesBreak();
  delegate_.WaitForProgress();
  scene_->close();
  {
    // Nothing of the pass is left once close returns.
    std::lock_guard<std::mutex> hold(delegate_.lock);
    ASSERT_EQ(1u, delegate_.saved.size());
    EXPECT_EQ(std::vector<long long>{QXKTXTBreakSwitchedOff}, delegate_.saved[0]);
    EXPECT_EQ(1, delegate_.progress);
  }
  EXPECT_FALSE(QXKSettingData::sharedSetting()->hasPagesBreakInfo());
  scene_.reset();
  SwitchPagesBreak(false);
}

}  // namespace
