// Guide pages: the indicator follows the page under the middle, the guide ends only on a drag
// beyond the last page after resting on it, measured in the view's own width; pages that do
// not come are asked for again.
#include "iphone/Classes/PageView.h"

#include "tests/iphone/Classes/QuorbelShellTest.h"

namespace {

using namespace qx::ui;

// A three-page source that counts what the view asks of it. Setting missing to an index makes that
// page come back null, and asked holds the number of requests for each page.
class Source : public PageViewDataSource {
 public:
  int numberOfPages() override { return 3; }
  int currentPage() override { return first; }
  ViewPtr viewAtIndex(int index) override {
    ++asked[index];
    return index == missing ? nullptr : View::make<View>();
  }
  void returnPage() override { ++returns; }
  void endPage() override { ++ends; }
  int first = 0, missing = -1, returns = 0, ends = 0;
  int asked[3] = {};
};

class PageViewTest : public shell_test::ShellTest {
 protected:
  // The view gets a bare pointer to the fixture's source, which outlives the view held by the test
  // body. Its pages are set up by updateInit, which runs before any scrolling.
  std::shared_ptr<PageView> Make(double width) {
    auto pv = std::make_shared<PageView>(Rect(0, 0, width, 480), &source_);
    pv->updateInit();
    return pv;
  }
  static void ScrollTo(PageView& pv, double x) { pv.scrollView()->setContentOffset(Point(x, 0)); }
  // Reports the end of a scroll by calling the delegate method directly. ScrollTo only moves the
  // offset and does not count as resting on a page.
  static void Rest(PageView& pv) { pv.scrollViewDidEndDecelerating(*pv.scrollView()); }
  Source source_;
};

TEST_F(PageViewTest, IndicatorShowsThePageUnderTheMiddle) {
  struct Case { const char* name; double x; int page; };
  // The page is the whole part of (x + 160) / 320, half a page being added to reach the middle. At
  // 159 that is 319 / 320, page 0; at 160 it is exactly 1; at 479 it is 639 / 320, still 1.
  const Case kCases[] = {{"159", 159, 0}, {"160", 160, 1}, {"479", 479, 1}, {"480", 480, 2}};
  auto pv = Make(320);
  EXPECT_EQ(Size(960, 480), pv->scrollView()->contentSize());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScrollTo(*pv, c.x);
    EXPECT_EQ(c.page, pv->pageControl()->currentPage());
  }
}

TEST_F(PageViewTest, GuideEndsOnceAfterRestingOnTheLastPage) {
  auto pv = Make(320);
  ScrollTo(*pv, 320);
  ScrollTo(*pv, 640);
  EXPECT_EQ(0, source_.ends) << "reaching the last page does not end it";
  Rest(*pv);
  // The last page sits at 640, so 650 is beyond it, and the guide ends because the view has rested
  // there. Going on to 660 must not end it a second time.
  ScrollTo(*pv, 650);
  EXPECT_EQ(1, source_.ends);
  ScrollTo(*pv, 660);
  EXPECT_EQ(1, source_.ends);
}

TEST_F(PageViewTest, DragBackOnAWideViewDoesNotEndTheGuide) {
  auto pv = Make(768);
  ScrollTo(*pv, 768);
  ScrollTo(*pv, 1536);
  Rest(*pv);
  // The last page sits at 2 * 768 = 1536, so 1400 is a drag backwards. It still lies past 640, the
  // last page's offset in a 320-point view, so measuring with a fixed width of 320 would end the
  // guide here.
  ScrollTo(*pv, 1400);
  EXPECT_EQ(0, source_.ends);
  EXPECT_EQ(2, pv->pageControl()->currentPage());
}

TEST_F(PageViewTest, ReturnPageOnlyWhileRestingOnTheFirst) {
  auto pv = Make(320);
  ScrollTo(*pv, -10);
  EXPECT_EQ(1, source_.returns) << "started on page 0";
  ScrollTo(*pv, 100);
  ScrollTo(*pv, -10);
  EXPECT_EQ(1, source_.returns) << "left page 0 without resting";
  ScrollTo(*pv, 0);
  // Resting on page 0 again is what allows the next pull to the left to count.
  Rest(*pv);
  ScrollTo(*pv, -10);
  EXPECT_EQ(2, source_.returns);
}

TEST_F(PageViewTest, MissingPageIsAskedForAgain) {
  source_.missing = 1;
  auto pv = Make(320);
  ScrollTo(*pv, 320);
  ScrollTo(*pv, 0);
  ScrollTo(*pv, 320);
  // A null page is not remembered, so the second visit to page 1 asks the source again.
  EXPECT_EQ(2, source_.asked[1]);
  EXPECT_EQ(nullptr, pv->allViews()[1]);
  EXPECT_EQ(1, source_.asked[0]) << "a loaded page is kept";
}

TEST_F(PageViewTest, GuideHostEndsInTheMainTabBar) {
  Launch();
  auto guide = ViewController::make<QXNavControl>();
  Nav()->pushViewController(guide, false);
  UITestDriver::advance(0.5);
  ASSERT_NE(nullptr, guide->pageView());
  EXPECT_EQ(3, guide->pageView()->pageControl()->numberOfPages());
  // The end of the guide is triggered directly, without scrolling through its pages, to check only
  // where it leads.
  guide->endPage();
  UITestDriver::advance(1);
  EXPECT_STREQ("QXMainControl", Top()->className());
}

}  // namespace
