// Turning through the fixed-page view with the controller on virtual time: drags decided at a
// quarter of the view, flings, the slide and the curl, tap areas, and a zoomed previous page
// shown from its right end.
#include "platform/ui/testdriver.h"
#include "tests/NuvraKit/Source/Scene/DocController/doccontrollertest.h"

namespace doccontroller_test {
namespace {

// Each case opens the book on page 2, so there is a page to turn to on both sides. Drag calls the
// controller's scroll callbacks itself instead of sending touches, which lets a case stop at an
// exact number of points.
class TurningTest : public DocControllerTest {
 protected:
  // The base SetUp runs first, so the screen set here is the one in force when a test opens its
  // book.
  void SetUp() override {
    DocControllerTest::SetUp();
    qx::ui::Screen::set({768, 1024}, 1);  // a pixel a point keeps the many renders cheap
  }
  /// Opens the book on page 2 with its neighbours rendered.
  void OpenOnPageTwo(int layout = 0) {
    // The book is made on the first call and reused by later cases of the same test; GoogleTest
    // builds a new fixture for each test, so book_ starts empty. A failed ASSERT_EQ below leaves
    // only this helper, not the test that called it.
    Open(book_.empty() ? (book_ = MakeBook(5)) : book_, {768, 1004}, layout);
    controller()->gotoPosition({{"page", 2}});
    Settle();
    ASSERT_EQ(2, CurrentPage());
  }
  /// A drag that shows `shown` points of the previous (or next) page, then lets go; with
  /// vertical paging the page above (below).
  void Drag(bool previous, double shown, bool fling, bool vertical) {
    QXKReadingFixedDocView* v = fixed();
    controller()->scrollViewWillBeginDragging(*v);
    // The starting offset is kept so that the drag moves along one axis only: at() replaces x or y
    // and leaves the other as it was.
    const Point o = v->contentOffset();
    auto at = [&](double a) { return vertical ? Point(o.x, a) : Point(a, o.y); };
    v->setContentOffset(at(previous ? -1 : 11));  // tiles the neighbour(s)
    const double V = vertical ? v->rcInitFrame.height() : v->rcInitFrame.width();
    if (previous) {
      // The neighbour's frame can be read only after the offset change above has tiled it. The
      // view's near edge is then put `shown` points before the neighbour's far edge.
      const Rect L = (vertical ? v->getUpReadingPageView() : v->getLeftReadingPageView())->frame();
      v->setContentOffset(at((vertical ? L.maxY() : L.maxX()) - shown));
    } else {
      const Rect R =
          (vertical ? v->getDownReadingPageView() : v->getRightReadingPageView())->frame();
      // Here the view's far edge must lie `shown` points into the neighbour, so the offset is that
      // point less the view's length. With a neighbour at 778, a length of 768 and 193 shown, it
      // is 778 + 193 - 768 = 203.
      v->setContentOffset(at((vertical ? R.y() : R.x()) + shown - V));
    }
    controller()->scrollViewDidEndDragging(*v, fling);
    if (fling) controller()->scrollViewWillBeginDecelerating(*v);
  }
  std::string book_;
};

// Without a fling the distance decides, and exactly a quarter is not enough. The fling cases show
// a single point, far below a quarter, so only the fling can turn the page.
TEST_F(TurningTest, DragsAndFlings) {
  struct Case {
    const char* name;
    bool vertical, previous;
    double shown;  // points of the neighbour in view; -1 a quarter of the view, -2 one more
    bool fling;
    int page;
  };
  const Case kCases[] = {
      {"a quarter of the previous page stays", false, true, -1, false, 2},
      {"a point more turns back", false, true, -2, false, 1},
      {"a quarter of the next page stays", false, false, -1, false, 2},
      {"a point more turns on", false, false, -2, false, 3},
      {"a fling showing a point of the next page turns", false, false, 1, true, 3},
      {"a fling showing a point of the previous page turns", false, true, 1, true, 1},
      {"vertical: a quarter of the page above stays", true, true, -1, false, 2},
      {"vertical: a point more turns back", true, true, -2, false, 1},
      {"vertical: a point more of the page below turns on", true, false, -2, false, 3},
      {"vertical: a fling showing a point below turns", true, false, 1, true, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both paging flags are set in every case, before the book is opened, so no case inherits the
    // direction of the one before.
    QXKSettingData::change([&](QXKSettingValues& v) {
      v.bEnableHorizontalPage = !c.vertical;
      v.bEnableVerticalPage = c.vertical;
    });
    OpenOnPageTwo();
    const Rect f = fixed()->frame();
    // The quarter is cut to whole points: a view 768 wide gives 192, which stays, and 193 turns;
    // one 1004 high gives 251 and 252.
    const double q = std::trunc((c.vertical ? f.height() : f.width()) / 4);
    const double shown = c.shown == -1 ? q : c.shown == -2 ? q + 1 : c.shown;
    Drag(c.previous, shown, c.fling, c.vertical);
    EXPECT_EQ(1, fixed()->getOffsestCount()) << "the offset settles with an animation";
    Advance(0.3);
    EXPECT_EQ(0, fixed()->getOffsestCount());
    EXPECT_EQ(c.page, CurrentPage());
    EXPECT_EQ(c.page, ShownPage());
    for (int tag :
         {QXKDocView::kTagLeft, QXKDocView::kTagRight, QXKDocView::kTagUp, QXKDocView::kTagDown})
      EXPECT_EQ(nullptr, fixed()->viewWithTag(tag)) << "no neighbour stays tiled";
    EXPECT_EQ(Point(0, 0), fixed()->contentOffset());
  }
}

// The same decisions reached through driven touches. 384 points is half of a 768 point view and
// beyond its quarter of 192. The flings cover only 80, so their speed must turn the page, while
// the drag of 60 has too little distance.
TEST_F(TurningTest, FingerDragsAndFlings) {
  struct Case {
    const char* name;
    double dx;
    bool fling;
    int page;
  };
  const Case kCases[] = {
      {"dragged left half the view turns on", -384, false, 3},
      {"dragged right half the view turns back", 384, false, 1},
      {"a short drag stays", -60, false, 2},
      // 80 points in the fling's 0.1 s: well over the 600 points a second a fling needs (60
      // sat on that edge, and rounding of the clock's time stamps decided it).
      {"a short fling turns on", -80, true, 3},
      {"a short fling turns back", 80, true, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    OpenOnPageTwo();
    if (c.fling)
      qx::ui::UITestDriver::fling(fixed(), c.dx, 0);
    else
      qx::ui::UITestDriver::drag(fixed(), Point(384, 500), c.dx, 0, 0.5);
    Advance(1.0);
    EXPECT_EQ(c.page, CurrentPage());
    EXPECT_EQ(c.page, ShownPage());
    EXPECT_EQ(Point(0, 0), fixed()->contentOffset());
  }
}

TEST_F(TurningTest, TapsInsideAZoomedPage) {
  struct Case {
    const char* name;
    bool reversed;
    Point tap;
    bool scrolls;
  };
  const Case kCases[] = {
      {"left tap scrolls left", false, {10, 500}, true},
      {"bottom tap scrolls down", false, {384, 990}, true},
      {"reversed: left tap neither scrolls nor turns", true, {10, 500}, false},
      {"reversed: right tap neither scrolls nor turns", true, {758, 500}, false},
      {"reversed: bottom tap still scrolls", true, {384, 990}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKSettingData::change([&](QXKSettingValues& v) { v.bDirectionReverse = c.reversed; });
    OpenOnPageTwo();
    ZoomEnd(2.0);
    // The drag start is set before the offset and to the same x. With another value a reversed
    // view would hold that x instead, and the comparison with (300, 300) below would fail without
    // any tap.
    fixed()->ptWhenDragging = Point(300, 300);  // a reversed view holds x where a drag began
    fixed()->setContentOffset(Point(300, 300));
    Tap(c.tap);
    Advance(0.3);
    EXPECT_EQ(2, CurrentPage());
    EXPECT_EQ(c.scrolls, fixed()->contentOffset() != Point(300, 300));
  }
}

// The page number changes when the slide ends, not when the tap starts it: at 0.1 s the count is 1
// and the page still 2, at 0.25 s the count is 0 and the page 3. The further 0.5 s shows that the
// turn is not committed twice.
TEST_F(TurningTest, TheSlideCommitsWhenItsAnimationEnds) {
  QXKSettingData::change([](QXKSettingValues& v) { v.animationType = 2; });
  OpenOnPageTwo();
  Tap({740, 500});
  Advance(0.1);
  EXPECT_EQ(1, fixed()->getOffsestCount());
  EXPECT_EQ(2, CurrentPage());
  Advance(0.15);
  EXPECT_EQ(0, fixed()->getOffsestCount());
  EXPECT_EQ(3, CurrentPage());
  Advance(0.5);  // the late commit finds no neighbour to take
  EXPECT_EQ(3, CurrentPage());
  EXPECT_EQ(3, ShownPage());
}

TEST_F(TurningTest, TheCurlKeepsTheViewMovingUntilItEnds) {
  QXKSettingData::change([](QXKSettingValues& v) { v.animationType = 1; });
  OpenOnPageTwo();
  Tap({740, 500});
  ASSERT_NE(nullptr, fixed()->curlView());
  EXPECT_EQ(1, fixed()->getOffsestCount());
  EXPECT_FALSE(fixed()->isUserInteractionEnabled());
  // The curl draws the turning page, then its back folding over in grey.
  auto count = [this](int* ink, int* back) {
    // ASSERT_NE needs a function returning void, which is why the counts come back through
    // pointers. On failure it leaves only the lambda, with the counts unchanged.
    qx::ui::ImagePtr curl = qx::ui::RenderView(*fixed()->curlView(), 1);
    ASSERT_NE(nullptr, curl);
    *ink = *back = 0;
    // Every second pixel is read in both directions, about a quarter of them, so the limits of 50
    // and 1000 below are counts of samples. Another step would need other limits.
    for (int y = 0; y < curl->pixelHeight(); y += 2) {
      for (int x = 0; x < curl->pixelWidth(); x += 2) {
        qx::ui::Color c = curl->pixelAt(x, y);
        // The mean of the channels sorts the samples: below 0.4 is ink, between 0.75 and 0.96 the
        // grey back. White paper lies above that band, and mostly transparent pixels count as
        // neither.
        const double g = (c.r() + c.g() + c.b()) / 3;
        *ink += c.a() > 0.5 && g < 0.4;
        *back += c.a() > 0.5 && g > 0.75 && g < 0.96;
      }
    }
  };
  int ink = 0, back = 0;
  Advance(0.03);
  count(&ink, &back);
  EXPECT_GT(ink, 50) << "page 2 is still on the curl";
  Advance(0.17);
  count(&ink, &back);
  EXPECT_GT(back, 1000) << "its back folds over";
  EXPECT_EQ(1, fixed()->getOffsestCount());
  EXPECT_EQ(2, CurrentPage());
  // This tap comes at 0.2 s, with the curl still running. Ending on page 3 shows that it neither
  // turned a second page nor was kept for later.
  Tap({740, 500});  // edge taps wait while the view moves
  Advance(0.2);
  EXPECT_EQ(0, fixed()->getOffsestCount());
  EXPECT_EQ(nullptr, fixed()->curlView());
  EXPECT_TRUE(fixed()->isUserInteractionEnabled());
  EXPECT_EQ(3, CurrentPage());
  EXPECT_EQ(3, ShownPage());
}

// The taps for vertical paging are at x 384, the middle of the width, so only their height can
// decide the turn. The first and fourth cases tap the same point and differ only in
// bEnablePageLelf, which changes the result from page 1 to page 3.
TEST_F(TurningTest, TapAreas) {
  struct Case {
    const char* name;
    int layout;
    bool pageLeft, vertical;
    Point tap;
    int page;
  };
  const Case kCases[] = {
      {"left area turns back", 0, false, false, {10, 500}, 1},
      {"right area turns on", 0, false, false, {758, 500}, 3},
      {"layout 1: left at the page's left edge stays", 1, false, false, {10, 500}, 2},
      {"left area turns forward when set so", 0, true, false, {10, 500}, 3},
      {"right area turns on when left turns forward", 0, true, false, {758, 500}, 3},
      {"vertical paging: bottom turns on", 0, false, true, {384, 990}, 3},
      {"vertical paging: top turns back", 0, false, true, {384, 10}, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKSettingData::change([&](QXKSettingValues& v) {
      v.bEnablePageLelf = c.pageLeft;
      v.bEnableHorizontalPage = !c.vertical;
      v.bEnableVerticalPage = c.vertical;
    });
    OpenOnPageTwo(c.layout);
    Tap(c.tap);
    Settle();
    EXPECT_EQ(c.page, CurrentPage());
    EXPECT_EQ(c.page, ShownPage());
  }
}

TEST_F(TurningTest, AZoomedPreviousPageShowsItsRightEnd) {
  OpenOnPageTwo();
  ZoomEnd(2.0);
  EXPECT_EQ(2, controller()->getPageAnimationType());
  // At x 0 nothing is left to scroll to on the left, so the tap turns back; from x 300 the same
  // tap only scrolls, as TapsInsideAZoomedPage checks.
  fixed()->setContentOffset(Point(0, fixed()->contentOffset().y));
  Tap({10, 500});
  Advance(0.3);
  EXPECT_EQ(1, CurrentPage());
  const Rect C = fixed()->getCurrentReadingPageView()->frame();
  // The page must be wider than the view, or its left and right ends would give the same offset. A
  // page 1536 wide at x 0 has its right end in view at 1536 - 768 = 768.
  EXPECT_GT(C.width(), 768);
  EXPECT_DOUBLE_EQ(C.x() + C.width() - 768, fixed()->contentOffset().x);
}

}  // namespace
}  // namespace doccontroller_test
