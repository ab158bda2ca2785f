// Shared by the document controller's tests: a generated PDF book read through the kit's public
// scene on virtual time, with helpers that find the page a picture shows.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "NuvraKit/Source/Director/QXKDirector.h"
#include "NuvraKit/Source/NuvraKitScene.h"
#include "NuvraKit/Source/Scene/DocController/QXKDocController.h"
#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFEngine.h"
#include "NuvraKit/Source/Scene/QXKScene.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/runloop.h"
#include "platform/pdf/dpk.h"
#include "platform/ui/renderer.h"
#include "tests/platform/pdf/testpdf.h"
#include "tests/platform/ui/uitest.h"

namespace doccontroller_test {

using qx::ui::Point;
using qx::ui::Rect;
using qx::ui::Size;

constexpr double kFirstBaseline = 120;
constexpr double kBaselineStep = 60;
inline double BaselineOf(int n) { return kFirstBaseline + kBaselineStep * (n - 1); }

/// Page n holds "Page n" in large type on a baseline that moves down 60 points a page, so a
/// picture tells its page by where the ink is.
inline qx::testpdf::Doc Book(int pages) {
  qx::testpdf::Doc d;
  for (int n = 1; n <= pages; ++n) {
    qx::testpdf::Page p;
    p.words.push_back({"Page " + std::to_string(n), 72, BaselineOf(n), 40});
    d.pages.push_back(p);
  }
  return d;
}

constexpr double kWordSize = 24;

/// Every page holds the same four words in two lines at known places, for selections.
inline qx::testpdf::Doc WordsBook(int pages) {
  qx::testpdf::Doc d;
  for (int n = 1; n <= pages; ++n) {
    qx::testpdf::Page p;
    p.words = {{"alpha", 72, 200, kWordSize}, {"beta", 250, 200, kWordSize},
               {"gamma", 72, 300, kWordSize}, {"delta", 250, 300, kWordSize}};
    d.pages.push_back(p);
  }
  return d;
}

class Delegate : public NuvraKitSceneDelegate {
 public:
  void donePageDrawing() override { ++drawings; }
  void singleTap(Point) override { ++taps; }
  int drawings = 0, taps = 0;
};

class DocControllerTest : public qx::ui::test::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    qx::SetDataRoot(root_.path());
    qx::ui::Screen::set({768, 1024}, 2);
    ASSERT_EQ(0, DPK_Initialize(L"/res/"));
    QXKPDFEngine::registerMaker();
    QXKSettingData::destroy();
    QXKSettingData::change([](QXKSettingValues& v) {
      v.bEnableHorizontalPage = true;
      v.bEnableVerticalPage = false;
      v.animationType = 0;
      v.viewDegree = 1;  // no veil over the page
    });
  }
  void TearDown() override {
    Close();
    window_.reset();
    QXKDirector::releaseSharedDirector();
    QXKSettingData::destroy();
    DPK_Destroy();
    UITest::TearDown();
  }

  std::string MakeBook(int pages, const std::string& name = "book.pdf") {
    std::string path = root_.path() + "/" + name;
    EXPECT_TRUE(qx::testpdf::Write(path, Book(pages)));
    return path;
  }
  /// Opens `book` in a view of `size` in `layout` as a document of `type` and draws its first
  /// page.
  void Open(const std::string& book, Size size, int layout = 0, QXKDocFormat type = QXKDocPDF) {
    Close();
    QXKSettingData::change([layout](QXKSettingValues& v) { v.viewLayoutType = layout; });
    scene_ = NuvraKitScene::create();
    scene_->setDelegate(&delegate_);
    ASSERT_EQ(QXKOpenOK, scene_->open(book, type));
    if (!window_) window_ = ShowWindow();
    window_->addSubview(scene_->getNuvraKitView());
    scene_->setNuvraKitViewFrame(Rect(0, 0, size.width, size.height));
    scene_->updateView();
    Settle();
  }
  void Close() {
    if (!scene_) return;
    scene_->close();
    scene_.reset();
  }
  /// Lets neighbour renders and the controller's queue finish and their results land.
  void Settle() {
    for (int i = 0; i < 3; ++i) {
      if (fixed()) fixed()->getPageLoadingQueue()->waitUntilAllOperationsAreFinished();
      if (controller()) controller()->drawPartPageQueue()->waitUntilAllOperationsAreFinished();
      qx::RunLoop::Main().RunPending();
    }
  }
  void Advance(double seconds) {
    qx::RunLoop::Main().RunFor(seconds);
    Settle();
  }

  QXKScene* scene() const { return scene_ ? scene_->internalScene() : nullptr; }
  QXKDocController* controller() const {
    return scene() ? static_cast<QXKDocController*>(scene()->docController()) : nullptr;
  }
  QXKReadingFixedDocView* fixed() const {
    return scene() ? static_cast<QXKReadingFixedDocView*>(scene()->getActiveDocView()) : nullptr;
  }
  int CurrentPage() const {
    const QXKDocPageData* d = controller() ? controller()->currentDocPageData() : nullptr;
    return d ? d->nPageNumber : 0;
  }
  static int PageOf(QXKDocPageView* v) {
    return v && v->docPageData() ? v->docPageData()->nPageNumber : 0;
  }
  int Prompts() const {
    int n = 0;
    for (const auto& v : scene()->getView()->subviews()) n += v->tag() == QXKScene::kPromptTag;
    return n;
  }
  void Tap(Point p) { scene()->singleTapped(p); }
  /// A pinch that ends at `scale` of the zoom it started from.
  void ZoomEnd(double scale) {
    controller()->scrollViewWillBeginZooming(*fixed(), fixed()->getAnimationView());
    fixed()->setZoomScale(scale);
    controller()->scrollViewDidEndZooming(*fixed(), fixed()->getAnimationView(), scale);
  }
  QXKDocPageView* PartView() const {
    QXKDocPageView* page = fixed()->getImageViewFirst();
    return page ? page->partView() : nullptr;
  }

  /// The page whose ink the scene view shows inside the current left page image, from the
  /// mean height of its dark pixels; 0 when there is no ink.
  int ShownPage() {
    qx::ui::View* root = scene()->getView().get();
    // One pixel a point is finer than the 60 points between two pages' lines.
    qx::ui::ImagePtr img = qx::ui::RenderView(*root, 1);
    QXKDocPageView* page = fixed()->getImageViewFirst();
    if (!img || !page) return 0;
    const Rect f = page->convertRectTo(page->bounds(), root);
    double sum = 0;
    long count = 0;
    // Only the page image counts: the prompt label is dark too.
    for (int y = std::max(0, static_cast<int>(f.y()));
         y < std::min(img->pixelHeight(), static_cast<int>(f.maxY())); ++y) {
      for (int x = std::max(0, static_cast<int>(f.x()));
           x < std::min(img->pixelWidth(), static_cast<int>(f.maxX())); ++x) {
        qx::ui::Color c = img->pixelAt(x, y);
        if (c.r() + c.g() + c.b() < 1.2 && c.a() > 0.5) sum += y, ++count;
      }
    }
    if (!count || f.height() <= 0) return 0;
    const double yPage = (sum / count - f.y()) * 792 / f.height();
    return static_cast<int>(std::lround((yPage + 12 - kFirstBaseline) / kBaselineStep)) + 1;
  }

  qx::test::TempDir root_;
  Delegate delegate_;
  std::unique_ptr<NuvraKitScene> scene_;
  std::shared_ptr<qx::ui::Window> window_;
};

}  // namespace doccontroller_test
