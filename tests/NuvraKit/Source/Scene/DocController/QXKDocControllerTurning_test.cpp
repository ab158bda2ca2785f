// Turning through the fixed-page view with the controller on virtual time: drags decided at a
// quarter of the view, flings, the slide and the curl, tap areas, and a zoomed previous page
// shown from its right end.
#include "tests/NuvraKit/Source/Scene/DocController/doccontrollertest.h"

namespace doccontroller_test {
namespace {

class TurningTest : public DocControllerTest {
 protected:
  /// Opens the book on page 2 with its neighbours rendered.
  void OpenOnPageTwo(int layout = 0) {
    Open(book_.empty() ? (book_ = MakeBook(5)) : book_, {768, 1004}, layout);
    controller()->gotoPosition({{"page", 2}});
    Settle();
    ASSERT_EQ(2, CurrentPage());
  }
  /// A drag that shows `shown` points of the previous (or next) page, then lets go.
  void Drag(bool previous, double shown, bool fling) {
    QXKReadingFixedDocView* v = fixed();
    controller()->scrollViewWillBeginDragging(*v);
    const double y = v->contentOffset().y;
    v->setContentOffset(Point(previous ? -1 : 11, y));  // tiles the neighbour(s)
    if (previous) {
      const Rect L = v->getLeftReadingPageView()->frame();
      v->setContentOffset(Point(L.x() + L.width() - shown, y));
    } else {
      const Rect R = v->getRightReadingPageView()->frame();
      v->setContentOffset(Point(R.x() + shown - v->rcInitFrame.width(), y));
    }
    controller()->scrollViewDidEndDragging(*v, fling);
    if (fling) controller()->scrollViewWillBeginDecelerating(*v);
  }
  std::string book_;
};

TEST_F(TurningTest, DragsAndFlings) {
  struct Case {
    const char* name;
    bool previous;
    double shown;  // points of the neighbour in view; -1 a quarter of the view, -2 one more
    bool fling;
    int page;
  };
  const Case kCases[] = {
      {"a quarter of the previous page stays", true, -1, false, 2},
      {"a point more turns back", true, -2, false, 1},
      {"a quarter of the next page stays", false, -1, false, 2},
      {"a point more turns on", false, -2, false, 3},
      {"a fling showing a point of the next page turns", false, 1, true, 3},
      {"a fling showing a point of the previous page turns", true, 1, true, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    OpenOnPageTwo();
    const double q = std::trunc(fixed()->frame().width() / 4);
    const double shown = c.shown == -1 ? q : c.shown == -2 ? q + 1 : c.shown;
    Drag(c.previous, shown, c.fling);
    EXPECT_EQ(1, fixed()->getOffsestCount()) << "the offset settles with an animation";
    Advance(0.3);
    EXPECT_EQ(0, fixed()->getOffsestCount());
    EXPECT_EQ(c.page, CurrentPage());
    EXPECT_EQ(c.page, ShownPage());
    EXPECT_EQ(nullptr, fixed()->getLeftReadingPageView()) << "no neighbour stays tiled";
    EXPECT_EQ(nullptr, fixed()->getRightReadingPageView());
    EXPECT_EQ(Point(0, 0), fixed()->contentOffset());
  }
}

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
  Advance(0.2);
  EXPECT_EQ(1, fixed()->getOffsestCount());
  EXPECT_EQ(2, CurrentPage());
  Tap({740, 500});  // edge taps wait while the view moves
  Advance(0.2);
  EXPECT_EQ(0, fixed()->getOffsestCount());
  EXPECT_EQ(nullptr, fixed()->curlView());
  EXPECT_TRUE(fixed()->isUserInteractionEnabled());
  EXPECT_EQ(3, CurrentPage());
  EXPECT_EQ(3, ShownPage());
}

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
  fixed()->setContentOffset(Point(0, fixed()->contentOffset().y));
  Tap({10, 500});
  Advance(0.3);
  EXPECT_EQ(1, CurrentPage());
  const Rect C = fixed()->getCurrentReadingPageView()->frame();
  EXPECT_GT(C.width(), 768);
  EXPECT_DOUBLE_EQ(C.x() + C.width() - 768, fixed()->contentOffset().x);
}

}  // namespace
}  // namespace doccontroller_test
