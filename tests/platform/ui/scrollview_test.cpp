// Scroll views under a finger: following the drag, settling back, honouring insets the
// delegate sets at release, and paging.
#include "tests/platform/ui/uitest.h"

namespace qx::ui::test {
namespace {

struct Recorder : ScrollViewDelegate {
  std::vector<std::string> calls;
  double minY = 0;
  bool insetOnRelease = false;
  void scrollViewDidScroll(ScrollView& sv) override { minY = std::min(minY, sv.contentOffset().y); }
  void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("begin"); }
  void scrollViewDidEndDragging(ScrollView& sv, bool decelerate) override {
    calls.push_back(decelerate ? "end-drag settle" : "end-drag");
    if (insetOnRelease && sv.contentOffset().y <= -65) sv.setContentInset(EdgeInsets(60, 0, 0, 0));
  }
  void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("settled"); }
};

class ScrollViewTest : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    window = ShowWindow();
    sv = std::make_shared<ScrollView>(Rect(0, 0, 320, 400));
    sv->setContentSize(Size(320, 1000));
    sv->setDelegate(&rec);
    window->addSubview(sv);
  }
  std::shared_ptr<Window> window;
  std::shared_ptr<ScrollView> sv;
  Recorder rec;
};

TEST_F(ScrollViewTest, PullDownFollowsTheFingerThenSettlesBack) {
  double during = 0;
  UITestDriver::drag(sv.get(), Point(160, 100), 0, 70, 0.3);
  during = rec.minY;
  EXPECT_DOUBLE_EQ(during, -70);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"begin", "end-drag settle"}));
  EXPECT_TRUE(sv->isDecelerating());
  UITestDriver::advance(ScrollView::kSettleDuration + 0.05);
  EXPECT_EQ(sv->contentOffset(), Point(0, 0));
  EXPECT_EQ(rec.calls.back(), "settled");
}

TEST_F(ScrollViewTest, InsetSetAtReleaseIsWhereItSettles) {
  rec.insetOnRelease = true;
  struct Case {
    const char* name;
    double pull;
    double rest;
  };
  const Case kCases[] = {{"past the threshold", 70, -60}, {"short of it", 60, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sv->setContentInset(EdgeInsets());
    sv->setContentOffset(Point(0, 0));
    UITestDriver::drag(sv.get(), Point(160, 100), 0, c.pull, 0.3);
    UITestDriver::advance(1);
    EXPECT_DOUBLE_EQ(sv->contentOffset().y, c.rest);
  }
}

TEST_F(ScrollViewTest, AnimatedOffsetsEndOnTheLoopAndScrollToTopAsksTheDelegate) {
  struct Listener : ScrollViewDelegate {
    std::vector<std::string> calls;
    bool allowTop = true;
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { calls.push_back("end-animation"); }
    bool scrollViewShouldScrollToTop(ScrollView&) override { return allowTop; }
    void scrollViewDidScrollToTop(ScrollView&) override { calls.push_back("at-top"); }
  } l;
  sv->setDelegate(&l);
  sv->setContentOffset(Point(0, 300), true);
  EXPECT_EQ(sv->contentOffset().y, 0) << "an animated move starts on the loop";
  UITestDriver::advance(ScrollView::kSettleDuration / 2);
  EXPECT_GT(sv->contentOffset().y, 0);
  EXPECT_LT(sv->contentOffset().y, 300);
  EXPECT_TRUE(l.calls.empty());
  UITestDriver::advance(ScrollView::kSettleDuration);
  EXPECT_EQ(sv->contentOffset().y, 300);
  EXPECT_EQ(l.calls, std::vector<std::string>{"end-animation"});

  l.allowTop = false;
  sv->scrollToTop();
  UITestDriver::advance(1);
  EXPECT_EQ(sv->contentOffset().y, 300) << "the delegate refused";
  l.allowTop = true;
  sv->scrollToTop();
  UITestDriver::advance(1);
  EXPECT_EQ(sv->contentOffset().y, 0);
  EXPECT_EQ(l.calls.back(), "at-top");
}

TEST_F(ScrollViewTest, NoBounceClampsToTheContent) {
  sv->setBounces(false);
  UITestDriver::drag(sv.get(), Point(160, 100), 0, 70, 0.3);
  EXPECT_EQ(rec.minY, 0);
  UITestDriver::drag(sv.get(), Point(160, 300), 0, -2000, 0.3);
  EXPECT_EQ(sv->contentOffset().y, 600);
}

TEST_F(ScrollViewTest, PagingSnapsToTheNearestPage) {
  sv->setContentSize(Size(960, 400));
  sv->setPagingEnabled(true);
  UITestDriver::drag(sv.get(), Point(300, 100), -200, 0, 1.0);  // slowly, past half a page
  UITestDriver::advance(1);
  EXPECT_EQ(sv->contentOffset(), Point(320, 0));
  UITestDriver::drag(sv.get(), Point(300, 100), -100, 0, 1.0);  // less than half
  UITestDriver::advance(1);
  EXPECT_EQ(sv->contentOffset(), Point(320, 0));
}

TEST_F(ScrollViewTest, ScrolledContentIsHitAtItsMovedPlace) {
  auto b = std::make_shared<Button>(Rect(0, 500, 100, 40));
  int taps = 0;
  b->addAction(TouchUpInside, [&](Control&) { ++taps; });
  sv->addSubview(b);
  sv->setContentOffset(Point(0, 450));
  EXPECT_EQ(UITestDriver::tapWindowAt(window.get(), Point(50, 70)), b.get());
  EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace qx::ui::test
