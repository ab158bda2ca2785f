// The base paging view: zoomed frames, the visible part of a zoomed page, points to pages,
// animated offsets and the one-finger brightness gesture.
#include "NuvraKit/Source/Scene/DocView/Paging/QXKDocView.h"

#include <gtest/gtest.h>

#include "tests/NuvraKit/Source/Scene/DocView/Paging/pagingtest.h"

namespace paging_test {
namespace {

using qx::ui::UITestDriver;

// Drives the view's geometry and gesture methods one at a time, on a 320 x 568 page area.
// Open(pages, layout, page) sets up a document, and the tests then write public state such as
// dScale, ptWhenDragging or bBeganZooming directly instead of acting out whole gestures. Changing
// dScale moves nothing by itself: setEdgeViewImage has to lay the cells out again before frames or
// visible parts are read. Settings are shared between cases, so each table that depends on them
// sets them before Open.
class DocViewTest : public PagingTest {};

TEST_F(DocViewTest, ZoomedFramesCentreWhileSmallerThanThePageArea) {
  Open(5, 0, 1);
  FinishLoads();  // the neighbours Open queued read the scale and the layout set below
  struct Case {
    const char* name;
    double scale;
    Rect original, expect;
  };
  // The origin passed in is ignored: (7, 7) still gives x = (320 - 160) / 2 = 80 and y = (568 -
  // 200) / 2 = 184. Each axis is judged separately, so a cell that is only too wide sits at x 0
  // and is still centred vertically.
  const Case kCases[] = {
      {"smaller both ways", 1, Rect(7, 7, 160, 200), Rect(80, 184, 160, 200)},
      {"larger both ways sits at the origin", 4, Rect(0, 0, 160, 200), Rect(0, 0, 640, 800)},
      {"wider only", 1, Rect(0, 0, 400, 100), Rect(0, 234, 400, 100)},
      {"exactly the area", 2, Rect(0, 0, 160, 284), Rect(0, 0, 320, 568)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    view->dScale = c.scale;
    EXPECT_EQ(c.expect, view->getZoomedFrameFromOriginal(c.original));
  }
  view->dScale = 2;
  EXPECT_EQ(Rect(0, 0, 640, 1136), view->getKeepZoomedDocPageRect());
  // In a two-page layout the initial rectangle is for one page, so it has half the width of the
  // area.
  view->setLayout(2);
  EXPECT_EQ(Rect(0, 0, 160, 568), view->getIntialDocPageRect());
}

// Layout 2, pages 1 and 2 of 160 x 214 points each, zoomed 4 times: the cell is 1280 x 856.
TEST_F(DocViewTest, TheVisiblePartOfAZoomedSpread) {
  Open(5, 2, 1);
  view->dScale = 4;
  view->setEdgeViewImage();
  QXKDocPageGroupView* cell = view->getCurrentReadingPageView();
  ASSERT_EQ(Rect(0, 0, 1280, 856), cell->frame());
  // The page is 2 points shorter than its cell because they round at different times. The page
  // scales its exact height, 213.33 x 4 = 853.33, and rounds up to 854, while the cell was already
  // rounded to 214 before it was multiplied.
  ASSERT_EQ(Rect(0, 0, 640, 854), view->getImageViewFirstRect());
  struct Case {
    const char* name;
    Point offset;
    Rect left, right;
  };
  // The window is 320 wide and the spine is at 640. At offset 480 it covers 480 to 800, so the
  // left page shows its last 160 points and the right page its first 160. Each part is in its own
  // page's coordinates: offset 800 is 800 - 640 = 160 on the right page. A page out of sight gets
  // an empty part, yet its bDrawPart is still set.
  const Case kCases[] = {
      {"inside the left page", Point(100, 100), Rect(100, 100, 320, 568), Rect()},
      {"across the spine splits at the page edge", Point(480, 100), Rect(480, 100, 160, 568),
       Rect(0, 100, 160, 568)},
      {"inside the right page", Point(800, 100), Rect(), Rect(160, 100, 320, 568)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    view->setContentOffset(c.offset);
    view->setDrawPartStatus();
    EXPECT_TRUE(view->bDrawPart);
    EXPECT_TRUE(view->getImageViewFirst()->docPageData()->bDrawPart);
    EXPECT_TRUE(view->getImageViewSecond()->docPageData()->bDrawPart);
    EXPECT_EQ(c.left, view->getImageViewFirst()->docPageData()->rcPart);
    EXPECT_EQ(c.right, view->getImageViewSecond()->docPageData()->rcPart);
  }

  view->dScale = 1;
  view->setEdgeViewImage();
  view->setDrawPartStatus();
  EXPECT_FALSE(view->bDrawPart) << "a cell smaller than the view is drawn whole";
  EXPECT_FALSE(view->getImageViewFirst()->docPageData()->bDrawPart);
  // When drawn whole, both halves get the frame of the entire cell as their part, not their own
  // half of it.
  EXPECT_EQ(cell->frame(), view->getImageViewFirst()->docPageData()->rcPart);
  EXPECT_EQ(cell->frame(), view->getImageViewSecond()->docPageData()->rcPart);
}

TEST_F(DocViewTest, PointsFindTheirPages) {
  Open(8, 2, 3);  // pages 3 and 4 side by side, each 160 wide, the cell at y 177
  struct Case {
    const char* name;
    Point inWindow;
    int page;
    Point inPage;
  };
  // The cell's origin is taken off first and then, for the right page, the width of the left one:
  // (250, 300) becomes (250 - 160, 300 - 177) = (90, 123).
  const Case kCases[] = {
      {"left half", Point(40, 300), 3, Point(40, 123)},
      {"right half", Point(250, 300), 4, Point(90, 123)},
      {"on the spine counts as left", Point(160, 200), 3, Point(160, 23)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.page, view->getPageNumberfromPoint(c.inWindow));
    EXPECT_EQ(c.inPage, view->convertPointFromSuperView(c.inWindow));
  }
  EXPECT_EQ(view->getImageViewSecond(), view->getReadingDocPageByAniPoint(Point(161, 5)));
  EXPECT_EQ(view->getImageViewSecond(), view->getImageViewByNumber(4));
  EXPECT_EQ(view->getImageViewFirstRect(), view->getRectFromPageNumber(3));

  Open(8, 0, 6);
  EXPECT_EQ(6, view->getPageNumberfromPoint(Point(300, 300))) << "one page: always the left";
  EXPECT_EQ(Rect(), view->getImageViewSecondRect());
}

TEST_F(DocViewTest, AnimatedOffsetsAreCountedUntilTheyEnd) {
  Open(5, 0, 1);
  view->setContentSize(Size(960, 568));
  view->setOffsetAnimation(Point(320, 0));
  EXPECT_EQ(1, view->getOffsestCount());
  // The animation has to be still running at 0.1 seconds and finished by 0.25, so changing its
  // duration beyond those bounds breaks this test.
  UITestDriver::advance(0.1);
  EXPECT_EQ(1, view->getOffsestCount());
  UITestDriver::advance(0.15);
  EXPECT_EQ(0, view->getOffsestCount());
  EXPECT_EQ(Point(320, 0), view->contentOffset());
  EXPECT_EQ(Point(320, 0), view->ptWhenDragging) << "the end locks the position";
}

TEST_F(DocViewTest, OneFingerUpAndDownSetsTheBrightness) {
  struct Case {
    const char* name;
    double dx, dy;
    int fingers;
    bool verticalPaging, gestureOn;
    float expect;  // 0: unchanged
  };
  // The phone is 568 points high: a quarter is 142.
  const Case kCases[] = {
      {"up a quarter from 0.9 stops at 1.0", 0, -142, 1, false, true, 1.0f},
      {"down 57 points", 0, 57, 1, false, true, 0.9f - 114.0f / 568},
      {"a long way down stops at 0.2", 0, 400, 1, false, true, 0.2f},
      {"steep diagonal counts", 40, -71, 1, false, true, 1.0f},
      {"shallow diagonal does not", 200, 50, 1, false, true, 0},
      {"purely horizontal does not", 120, 0, 1, false, true, 0},
      {"two fingers never", 0, -142, 2, false, true, 0},
      {"vertical paging switches it off", 0, -142, 1, true, true, 0},
      {"the setting switches it off", 0, -142, 1, false, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The gesture writes its result back to the shared setting, so 0.9 must be restored for every
    // case or the next one would start from the last brightness.
    QXKSettingData::change([&](QXKSettingValues& v) {
      v.viewDegree = 0.9f;
      v.bEnableVerticalPage = c.verticalPaging;
      v.bEnableAjustLightDegreeByGesture = c.gestureOn;
    });
    Open(5, 0, 1);
    // Slowly: the finger's first step stays under the scroll's pan threshold, as a hand's does.
    UITestDriver::drag(view.get(), Point(100, 400), c.dx, c.dy, 1.0, 0, c.fingers);
    if (c.expect == 0) {
      EXPECT_TRUE(controller->lights.empty());
      EXPECT_TRUE(controller->saved.empty());
      EXPECT_FLOAT_EQ(0.9f, QXKSettingData::sharedSetting()->viewDegree);
    } else {
      // The value is saved once, when the gesture is over, while the light may be set many times
      // on the way, so only its last value is compared.
      ASSERT_EQ(1u, controller->saved.size());
      EXPECT_NEAR(c.expect, controller->saved[0], 1e-5);
      EXPECT_NEAR(c.expect, controller->lights.back(), 1e-5);
      EXPECT_NEAR(c.expect, QXKSettingData::sharedSetting()->viewDegree, 1e-5);
    }
    EXPECT_EQ(0, view->fNewLightDegree);
    EXPECT_TRUE(view->isScrollEnabled()) << "scrolling comes back when the finger lifts";
  }
}

TEST_F(DocViewTest, ReversedDirectionHoldsTheHorizontalOffset) {
  struct Case {
    const char* name;
    bool reversed, zooming, dragEnded;
    double x;
  };
  const Case kCases[] = {
      {"reversed: x held, y moves", true, false, false, 100},
      {"not reversed: free", false, false, false, 150},
      {"while zooming: free", true, true, false, 150},
      {"after the drag was judged: free", true, false, true, 150},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKSettingData::change([&](QXKSettingValues& v) { v.bDirectionReverse = c.reversed; });
    Open(5, 0, 1);
    view->setContentSize(Size(960, 1200));
    view->ptWhenDragging = Point(100, 0);  // where the drag began
    view->bBeganZooming = c.zooming;
    view->bDraggedEnd = c.dragEnded;
    view->setDelegate(nullptr);  // no tiling or centring: only the hold is under test
    // The offset moves 50 points sideways and 30 down from the start of the drag. Holding puts x
    // back to that of ptWhenDragging and keeps the new y.
    view->setContentOffset(Point(150, 30));
    view->disableHorizontalDragging();
    EXPECT_EQ(Point(c.x, 30), view->contentOffset());
    view->bBeganZooming = false;
  }
}

TEST_F(DocViewTest, ClearingTheEdgesTakesTheirWidthOffTheOffset) {
  Open(5, 0, 2);
  auto left = qx::ui::View::make<QXKDocPageGroupView>(Rect(0, 0, 320, 568));
  left->setTag(QXKDocView::kTagLeft);
  view->addSubview(left);
  QXKDocPageGroupView* current = view->getCurrentReadingPageView();
  // The left cell is 320 wide and the current one starts at 330, so there is a gap of 10 that must
  // come off the offset as well.
  current->setFrame(Rect(330, 0, 320, 428));
  view->setContentSize(Size(650, 568));
  view->setContentOffset(Point(330, 0));
  view->clearEdgeImage();
  EXPECT_EQ(nullptr, view->getLeftReadingPageView());
  EXPECT_EQ(Point(0, 0), view->contentOffset());
  // The y of 70 is (568 - 428) / 2, the centred place that getZoomedFrameFromOriginal gives.
  EXPECT_EQ(Rect(0, 70, 320, 428), current->frame()) << "back at its zoomed place";
  EXPECT_EQ(current->frame().size, view->contentSize());

  // With no cell left, the lookups have to answer null, an empty rectangle or page 0 instead of
  // reaching into a missing cell.
  view->clearImageView();
  EXPECT_EQ(nullptr, view->getCurrentReadingPageView());
  EXPECT_EQ(nullptr, view->getNextPageView());
  EXPECT_EQ(Rect(), view->getImageViewFirstRect());
  EXPECT_EQ(0, view->getPageNumberfromPoint(Point(10, 10)));
}

}  // namespace
}  // namespace paging_test
