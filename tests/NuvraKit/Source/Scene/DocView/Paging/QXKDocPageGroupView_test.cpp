// Page cells: page rectangles from page sizes, zoom fitting, layouts and the separator, page
// views' whole-point frames and part views, and the window steps through a zoomed page.
#include "NuvraKit/Source/Scene/DocView/Paging/QXKDocPageGroupView.h"

#include <gtest/gtest.h>

#include "tests/NuvraKit/Source/Scene/DocView/Paging/pagingtest.h"

namespace paging_test {
namespace {

// Builds page cells on their own, with no window or controller, and checks their geometry as plain
// numbers. Cell() gives each page view a data object, because a cell writes the rectangles it
// works out both to the page views' frames and to that data. setBaseRectfromSize has to run before
// zoomToFitScale, which multiplies the base rectangles it leaves behind. The part view tests draw
// straight into a page view, and the last suite needs no view at all.
class CellTest : public qx::ui::test::UITest {
 protected:
  // The layout is set before the page data exists, because setLayout decides whether there is a
  // right page view to give data to. A test that reads what the layout writes into the data must
  // therefore call setLayout again. In the one-page layouts imageViewRight() is null, hence the
  // check on p.
  std::shared_ptr<QXKDocPageGroupView> Cell(int layout, Size area = Size(768, 1004)) {
    auto cell = qx::ui::View::make<QXKDocPageGroupView>(Rect(Point(), area));
    cell->rcInitFrame = Rect(Point(), area);
    cell->setLayout(layout);
    for (QXKDocPageView* p : {cell->imageViewLeft(), cell->imageViewRight()}) {
      if (p) p->setDocPageData(std::make_unique<QXKDocPageData>());
    }
    return cell;
  }
};

TEST_F(CellTest, PageRectanglesFromPageSizes) {
  struct Case {
    const char* name;
    int layout;
    Size left, right;
    Rect original, leftPage, rightPage;
  };
  // The cell is centred in 768 x 1004 and each offset stops at 0. Two pages of 300 and 320 make
  // 620, so x is (768 - 620) / 2 = 74, y is (1004 - 420) / 2 = 292, and the shorter page drops by
  // (420 - 400) / 2 = 10. An empty size in a two-page layout borrows the other page's size. A
  // width of 300.5 centres at 233.75 and ends at 534.25, which rounds outwards to 233 and 535, so
  // the width is 302 rather than 301.
  const Case kCases[] = {
      {"spread with only a right page", 2, Size(0, 0), Size(300, 400), Rect(84, 302, 600, 400),
       Rect(0, 0, 300, 400), Rect(300, 0, 300, 400)},
      {"one page in layout 3 takes the left size", 3, Size(300, 400), Size(0, 0),
       Rect(84, 302, 600, 400), Rect(0, 0, 300, 400), Rect(300, 0, 300, 400)},
      {"unequal pages: the shorter one centred, 10 lower", 2, Size(300, 400), Size(320, 420),
       Rect(74, 292, 620, 420), Rect(0, 10, 300, 400), Rect(300, 0, 320, 420)},
      {"spread wider than the area sits at 0", 2, Size(500, 400), Size(500, 400),
       Rect(0, 302, 1000, 400), Rect(0, 0, 500, 400), Rect(500, 0, 500, 400)},
      {"one page centred", 0, Size(300, 400), Size(0, 0), Rect(234, 302, 300, 400),
       Rect(0, 0, 300, 400), Rect()},
      {"one page larger than the area", 1, Size(800, 1200), Size(0, 0), Rect(0, 0, 800, 1200),
       Rect(0, 0, 800, 1200), Rect()},
      {"fractional centring encloses whole points", 0, Size(300.5, 400), Size(0, 0),
       Rect(233, 302, 302, 400), Rect(0, 0, 301, 400), Rect()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto cell = Cell(c.layout);
    cell->setBaseRectfromSize(c.left, c.right);
    EXPECT_EQ(c.original, cell->rcCellOriginal());
    EXPECT_EQ(c.leftPage, cell->imageViewLeft()->frame());
    // The data may keep the fractional size, such as 300.5, while the frame is already whole, so
    // the two only agree after the same outward rounding.
    EXPECT_EQ(c.leftPage, QXKIntegralRect(cell->imageViewLeft()->docPageData()->rcViewMinimumPage));
    if (c.rightPage.isEmpty()) {
      EXPECT_EQ(nullptr, cell->imageViewRight());
    } else {
      ASSERT_NE(nullptr, cell->imageViewRight());
      EXPECT_EQ(c.rightPage, cell->imageViewRight()->frame());
      EXPECT_EQ(c.rightPage, cell->imageViewRight()->docPageData()->rcViewMinimumPage);
    }
  }
}

TEST_F(CellTest, ZoomToFitScalesOriginsAndSizes) {
  auto cell = Cell(2);
  cell->setBaseRectfromSize(Size(300, 400), Size(320, 420));
  struct Case {
    const char* name;
    double scale;
    Rect left, right;
    Size bounds;
  };
  // Each scale applies to the base rectangles, not to the result of the case before: 0.5 after 2.0
  // gives a width of 150, not 300. The 10 points that centre the shorter page scale too, to 20 and
  // 5.
  const Case kCases[] = {
      {"twice", 2.0, Rect(0, 20, 600, 800), Rect(600, 0, 640, 840), Size(1240, 840)},
      {"half", 0.5, Rect(0, 5, 150, 200), Rect(150, 0, 160, 210), Size(310, 210)},
      {"back to one", 1.0, Rect(0, 10, 300, 400), Rect(300, 0, 320, 420), Size(620, 420)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    cell->zoomToFitScale(c.scale);
    EXPECT_EQ(c.left, cell->imageViewLeft()->frame());
    EXPECT_EQ(c.right, cell->imageViewRight()->frame());
    EXPECT_EQ(c.left, cell->imageViewLeft()->docPageData()->rcPage);
    EXPECT_EQ(c.right, cell->imageViewRight()->docPageData()->rcPage);
    EXPECT_EQ(c.bounds, cell->bounds().size);
  }
}

TEST_F(CellTest, PageViewFramesEncloseWholePoints) {
  struct Case {
    const char* name;
    Rect in, out;
  };
  // The origin rounds down and the far edge rounds up, each on its own. From -1.5 with width 2 the
  // far edge is 0.5, so the frame runs from -2 to 1 and is 3 wide.
  const Case kCases[] = {
      {"fractions grow outwards", Rect(0.5, 0.5, 10.2, 10.2), Rect(0, 0, 11, 11)},
      {"whole points stay", Rect(3, 4, 5, 6), Rect(3, 4, 5, 6)},
      {"negative origin", Rect(-1.5, -0.25, 2, 2), Rect(-2, -1, 3, 3)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto page = qx::ui::View::make<QXKDocPageView>();
    page->setFrame(c.in);
    EXPECT_EQ(c.out, page->frame());
  }
}

TEST_F(CellTest, LayoutsCreateAndDropTheRightPage) {
  auto cell = Cell(2);
  cell->setLayout(2);  // again, now that the pages have data
  EXPECT_EQ(Rect(0, 0, 384, 1004), cell->imageViewLeft()->frame());
  ASSERT_NE(nullptr, cell->imageViewRight());
  EXPECT_EQ(Rect(384, 0, 384, 1004), cell->imageViewRight()->frame());
  // The part is measured from the page's own corner, so it starts at 0 although the page's frame
  // starts at 384.
  EXPECT_EQ(Rect(0, 0, 384, 1004), cell->imageViewRight()->docPageData()->rcPart);

  cell->setLayout(0);
  EXPECT_EQ(nullptr, cell->imageViewRight()) << "layout 2 to 0 removes the right page view";
  EXPECT_EQ(1u, cell->subviews().size());
  EXPECT_EQ(Rect(0, 0, 768, 1004), cell->imageViewLeft()->frame());

  cell->setLayout(1);
  EXPECT_EQ(1, cell->imageViewLeft()->docPageData()->nFitType) << "layout 1 fits the width";
  cell->setLayout(3);
  ASSERT_NE(nullptr, cell->imageViewRight()) << "back to two pages makes a new right view";
  EXPECT_EQ(0, cell->imageViewLeft()->docPageData()->nFitType);
  // The right view made for layout 3 must survive, which shows that an unknown value does not fall
  // through to the one-page case.
  cell->setLayout(7);
  EXPECT_NE(nullptr, cell->imageViewRight()) << "an unknown layout moves nothing";
}

TEST_F(CellTest, TheSeparatorShowsInLayoutTwoOnly) {
  struct Case {
    const char* name;
    int layout;
    bool shown;
  };
  const Case kCases[] = {{"layout 0", 0, false}, {"layout 1", 1, false}, {"layout 2", 2, true},
                         {"layout 3", 3, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto cell = Cell(c.layout);
    cell->setSperatedImage(false);
    EXPECT_EQ(c.shown, cell->seperatedImageView() != nullptr);
    if (!c.shown) continue;
    // The line is 3 wide and centred on the spine at 384, so it starts at 382.5. Its height of 768
    // is centred in 1004, which leaves 118 above.
    EXPECT_EQ(Rect(382.5, 118, 3, 768), cell->seperatedImageView()->frame());
    qx::ui::ImageView* first = cell->seperatedImageView();
    cell->setSperatedImage(false);
    EXPECT_EQ(first, cell->seperatedImageView()) << "the same flag keeps the separator";
    EXPECT_EQ(first, cell->subviews().back().get()) << "and brings it to the front";
    // Without this reference the old view could be freed and its address reused by the new one,
    // and the comparison below would fail by chance.
    std::shared_ptr<qx::ui::View> keep = first->self();  // still held: compared while alive
    cell->setSperatedImage(true);
    EXPECT_NE(first, cell->seperatedImageView()) << "the other variant replaces it";
    EXPECT_TRUE(cell->bSeperateWhite);
    cell->removeSeperatedImageView();
    EXPECT_EQ(nullptr, cell->seperatedImageView());
  }
}

TEST_F(CellTest, APartImageReplacesThePreviousPartView) {
  auto cell = Cell(0);
  QXKDocPageView* page = cell->imageViewLeft();
  page->drawTitledLayerImage(PageImage(1, Size(20, 20)), Rect(10, 10, 20, 20));
  ASSERT_NE(nullptr, page->partView());
  page->drawTitledLayerImage(PageImage(2, Size(30, 30)), Rect(5, 5, 30, 30));
  EXPECT_EQ(1u, page->subviews().size()) << "no second part view stacks up";
  EXPECT_EQ(Rect(5, 5, 30, 30), page->partView()->frame());
  EXPECT_EQ(Rect(0, 0, 30, 30), page->partView()->bounds());
  // The background arrives after the part here, so simply adding it last would cover the part.
  page->drawBackgroundImage(PageImage(1, Size(10, 10)));
  EXPECT_EQ(page->partView(), page->subviews().back().get()) << "the part stays on top";
  page->removePartView();
  EXPECT_EQ(nullptr, page->partView());
  EXPECT_TRUE(page->subviews().empty());
}

TEST_F(CellTest, APartImageFromAWorkerArrivesOnTheMainLoop) {
  auto cell = Cell(0);
  QXKDocPageView* page = cell->imageViewLeft();
  std::thread worker([&] { page->drawTitledLayerImage(PageImage(3, Size(8, 8)), Rect(1, 1, 8, 8)); });
  // Joining first makes sure the call has returned, so a null part view below means it is waiting
  // on the main loop and not that the worker is late.
  worker.join();
  EXPECT_EQ(nullptr, page->partView()) << "posted, not applied on the worker";
  qx::RunLoop::Main().RunPending();
  ASSERT_NE(nullptr, page->partView());
  EXPECT_EQ(Rect(1, 1, 8, 8), page->partView()->frame());
}

TEST(ScrollToNextRect, StepsThroughTheRemainingDistance) {
  const Rect content(0, 0, 1000, 2000);
  const Rect window(0, 0, 200, 400);
  struct Case {
    const char* name;
    int area;
    Point at;
    Rect expect;
  };
  // The distance left is split into floor(distance / window) + 1 equal steps, and the result is
  // the new offset with the step as its size along the direction. To the right from 300, 1000 -
  // 300 - 200 = 500 is 2.5 windows, so three steps of 500 / 3. Exactly two windows also give three
  // steps. The areas are 0 left, 1 right, 2 up and 3 down.
  const Case kCases[] = {
      {"right, 2.5 windows left: 5/6 of a window", 1, Point(300, 0), Rect(300 + 500.0 / 3, 0, 500.0 / 3, 400)},
      {"right, less than a window: the rest", 1, Point(650, 0), Rect(800, 0, 150, 400)},
      {"right, under a point left: zero", 1, Point(799.5, 0), Rect()},
      {"left, half a window", 0, Point(100, 40), Rect(0, 40, 100, 400)},
      {"left at the edge: zero", 0, Point(0, 40), Rect()},
      {"down, exactly two windows: thirds", 3, Point(0, 800), Rect(0, 800 + 800.0 / 3, 200, 800.0 / 3)},
      {"up, 1.5 windows", 2, Point(10, 600), Rect(10, 300, 200, 300)},
      {"an unknown area: zero", 4, Point(10, 10), Rect()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rect r = ScrollToNextRectObject::getNextRect(content, c.area, c.at, window);
    EXPECT_NEAR(c.expect.x(), r.x(), 1e-9);
    EXPECT_NEAR(c.expect.y(), r.y(), 1e-9);
    EXPECT_NEAR(c.expect.width(), r.width(), 1e-9);
    EXPECT_NEAR(c.expect.height(), r.height(), 1e-9);
  }
}

}  // namespace
}  // namespace paging_test
