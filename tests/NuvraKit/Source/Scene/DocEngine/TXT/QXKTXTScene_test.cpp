// A plain-text book through the kit's public scene: it opens in the reflow view with its first
// page drawn, and a pinch becomes a larger text size with the view's zoom back at 1.
#include <gtest/gtest.h>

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
  int drawings = 0;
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

}  // namespace
