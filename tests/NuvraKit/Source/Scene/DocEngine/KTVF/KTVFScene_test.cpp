// A KTVF book through the kit's public scene: it opens as type 0 at its fixed first page, goes
// to a page, and a tap on the page's video plays the video's file written in the engine's own
// folder, which is gone once the scene closes; a zoomed page is drawn sharp, the part alike to
// the whole page drawn at the zoom; marks made on a page come back over the word's own boxes
// at the strategy's zoom.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

#include "NuvraKit/Source/Scene/DocController/QXKAnnotationController.h"
#include "NuvraKit/Source/Scene/DocController/QXKMovieController.h"
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnotationView.h"
#include "platform/ui/editmenu.h"
#include "tests/NuvraKit/Source/Scene/DocController/doccontrollertest.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/KTVF/ktvftest.h"

namespace {

using doccontroller_test::Point;
using doccontroller_test::Rect;

class KTVFScene : public doccontroller_test::DocControllerTest {
 protected:
  void SetUp() override {
    DocControllerTest::SetUp();
    ASSERT_TRUE(ktvf_test::StartKit());
    QXKKTVFEngine::registerMaker();
    qx::ui::EditMenu::reset();
  }
  void TearDown() override {
    qx::ui::EditMenu::reset();
    DocControllerTest::TearDown();
  }

  /// Opens the book without structure at `page`.
  void OpenAt(int page) {
    Open(ktvf_test::Book("reader_nostructure.ktvf"), {768, 1004}, 0, QXKDocKTVF);
    QXKDictionary position;
    position["page"] = page;
    scene_->gotoPosition(position);
    Settle();
    ASSERT_EQ(CurrentPage(), page);
  }
  QXKKTVFEngine* engine() const {
    return dynamic_cast<QXKKTVFEngine*>(scene()->getDocEngine());
  }
  /// The middle of character `column` of text line `line` (baselines 300, 420, 540 from
  /// x 200, 45 units a character, on the 2100 x 2970 page) in the page image's units.
  static Point Char(QXKDocPageView* page, int line, int column) {
    const Rect b = page->bounds();
    return Point((200 + 45 * column + 22) * b.width() / 2100,
                 (300 + 120 * line - 12) * b.height() / 2970);
  }
  /// Long-presses "paper" at `at` (page image units) of the left page and marks it.
  void Mark(Point at, const char* action) {
    QXKDocPageView* page = fixed()->getImageViewFirst();
    controller()->longTap(page->convertPointTo(at, scene()->getView().get()));
    ASSERT_EQ(controller()->getSelectText(), "paper");
    controller()->performMenuAction(action);
  }
  std::vector<AnnotationView*> ViewsOver(QXKDocPageView* page) {
    return controller()->annotationController()->viewsForKey(QXKDocController::keyFor(page));
  }
};

TEST_F(KTVFScene, OpensGoesToAPageAndPlaysItsVideo) {
  Open(ktvf_test::Book("reader_nostructure.ktvf"), {768, 1004}, 0, QXKDocKTVF);
  auto* engine = dynamic_cast<QXKKTVFEngine*>(scene()->getDocEngine());
  ASSERT_NE(nullptr, engine);
  EXPECT_EQ(engine->getCurrentStrategy(), QXKStrategyFixed);
  EXPECT_EQ(CurrentPage(), 1);
  QXKDictionary position;
  position["page"] = 3;
  scene_->gotoPosition(position);
  Settle();
  ASSERT_EQ(CurrentPage(), 3);

  // The video's box is (1000, 1500) to (1400, 1800) of the 2100 x 2970 page.
  QXKDocPageView* page = fixed()->getImageViewFirst();
  ASSERT_NE(nullptr, page);
  const Rect f = page->convertRectTo(page->bounds(), nullptr);
  const Point centre(f.x() + f.width() * 1200 / 2100, f.y() + f.height() * 1650 / 2970);
  Tap(scene()->getView()->convertPointFrom(centre, nullptr));
  QXKMovieController* movie = controller()->movieController();
  ASSERT_NE(nullptr, movie);
  EXPECT_EQ(movie->movieID(), 70);
  const std::string file = engine->videoFolder() + "/70.mp4";
  EXPECT_EQ(movie->url(), "file://" + file);
  struct stat st;
  EXPECT_EQ(stat(file.c_str(), &st), 0);
  Close();
  EXPECT_NE(stat(file.c_str(), &st), 0);
}

TEST_F(KTVFScene, ZoomedPartMatchesTheWholePageAtTheZoom) {
  Open(ktvf_test::Book("reader_nostructure.ktvf"), {768, 1004}, 0, QXKDocKTVF);
  ZoomEnd(2.0);
  Advance(0.75);
  ASSERT_NE(nullptr, PartView());
  qx::ui::ImagePtr part = PartView()->image();
  ASSERT_NE(nullptr, part);
  std::shared_ptr<const QXKDocPageData> d = fixed()->getImageViewFirst()->docPageData();
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(static_cast<int>(d->rcPart.width() * 2), part->pixelWidth());
  auto* engine = static_cast<QXKKTVFEngine*>(scene()->getDocEngine());
  QXKKTVFDocPageData whole;
  whole.nPageNumber = 1;
  whole.rcPage = d->rcPage;
  qx::ui::ImagePtr full = engine->getPageImage(whole);
  ASSERT_NE(nullptr, full);
  qx::ui::ImagePtr same = full->subImage(
      Rect(d->rcPart.x() * 2, d->rcPart.y() * 2, d->rcPart.width() * 2, d->rcPart.height() * 2));
  ASSERT_NE(nullptr, same);
  qx::ui::PngDiff diff = qx::ui::CompareImages(*part, *same, 40);
  EXPECT_TRUE(diff.ok(0.01)) << diff.error << " differing=" << diff.differing;
  EXPECT_EQ(engine->heldPageCount(), 0);
}

// The book keeps no view boxes for a mark, only its reference: a highlight made on page 4 and
// handed back to the display pass that way is drawn over the boxes the engine finds for the
// reference on the page as shown, which are the word's own.
TEST_F(KTVFScene, AHighlightIsDrawnOverTheWordsOwnBoxes) {
  OpenAt(4);
  QXKDocPageView* page = fixed()->getImageViewFirst();
  ASSERT_NE(nullptr, page);
  const Point at = Char(page, 1, 1);
  ASSERT_NO_FATAL_FAILURE(Mark(at, "highlightMenuItem:"));
  std::vector<AnnotationView*> made = ViewsOver(page);
  ASSERT_EQ(1u, made.size());
  std::unique_ptr<QXKAnnotationObject> kept = made[0]->dataObject()->clone();
  ASSERT_EQ(kept->nType, QXKAnnHighlight);
  kept->dataArray.clear();

  OpenAt(4);
  page = fixed()->getImageViewFirst();
  ASSERT_NE(nullptr, page);
  QXKAnnotationObjects::List list;
  list.push_back(std::move(kept));
  controller()->drawPagesAnnInfoByDocPage(page, list);
  std::vector<AnnotationView*> views = ViewsOver(page);
  ASSERT_EQ(1u, views.size());
  auto* shown = dynamic_cast<const QXKAnnTextBlockObject*>(views[0]->dataObject());
  ASSERT_TRUE(shown && shown->refObject);
  qx::ui::View* s = page->superview();
  const std::vector<Rect> expected =
      engine()->getRectsfromRefContent(*shown->refObject, page, *page->docPageData(), s);
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(expected.size(), shown->dataArray.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_DOUBLE_EQ(expected[i].x(), shown->dataArray[i].x());
    EXPECT_DOUBLE_EQ(expected[i].y(), shown->dataArray[i].y());
    EXPECT_DOUBLE_EQ(expected[i].width(), shown->dataArray[i].width());
    EXPECT_DOUBLE_EQ(expected[i].height(), shown->dataArray[i].height());
  }
  // Those boxes are the word's: the highlight covers "paper" and no more.
  qx::ui::Point start, end;
  std::unique_ptr<QXKPageTextObject> word =
      engine()->ktvfFixed()->getWordByPoint(*page->docPageData(), at, &start, &end, false);
  ASSERT_TRUE(word && !word->textRectArray.empty());
  Rect box = word->textRectArray.front();
  for (const Rect& r : word->textRectArray) box = box.unionWith(r);
  const Rect drawn = views[0]->superview()->convertRectTo(views[0]->frame(), page);
  EXPECT_NEAR(drawn.x(), box.x(), 1.0);
  EXPECT_NEAR(drawn.y(), box.y(), 1.0);
  EXPECT_NEAR(drawn.width(), box.width(), 1.0);
  EXPECT_NEAR(drawn.height(), box.height(), 1.0);
  EXPECT_EQ(engine()->heldPageCount(), 0);
}

// The scale a mark is drawn at is the fixed strategy's zoom for the page as shown, not the
// request's untouched default.
TEST_F(KTVFScene, AMarkIsDrawnAtTheStrategysZoom) {
  OpenAt(4);
  QXKDocPageView* page = fixed()->getImageViewFirst();
  ASSERT_NE(nullptr, page);
  ASSERT_NO_FATAL_FAILURE(Mark(Char(page, 1, 1), "underlineMenuItem:"));
  std::vector<AnnotationView*> views = ViewsOver(page);
  ASSERT_EQ(1u, views.size());
  QXKKTVFDocPageData same;
  same.nPageNumber = page->docPageData()->nPageNumber;
  same.rcPage = page->docPageData()->rcPage;
  same.nFitType = page->docPageData()->nFitType;
  same.dDocZoomScale = 0;
  engine()->ktvfFixed()->setDocZoomScale(&same);
  ASSERT_GT(same.dDocZoomScale, 0.f);
  ASSERT_GT(std::fabs(same.dDocZoomScale - 1.f), 0.05f);
  EXPECT_FLOAT_EQ(page->docPageData()->dDocZoomScale, same.dDocZoomScale);
  const float expected = same.dDocZoomScale * (qx::ui::Device::isPad() ? 1.f : 0.5f);
  EXPECT_FLOAT_EQ(views[0]->scale(), expected);
}

}  // namespace
