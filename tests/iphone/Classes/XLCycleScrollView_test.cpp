// The cycling banner: wrap-around in both directions, the single page that does not scroll,
// taps reporting the current page, reloads (also to no pages), missing pages, the dots'
// placement, and its golden picture. Set QX_UPDATE_GOLDEN=1 to rewrite the golden.
#include "iphone/Classes/XLCycleScrollView.h"

#include <cstdlib>

#include "iphone/Classes/Common/FaceView/GrayPageControl.h"
#include "platform/foundation/dataroot.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;

// Each of the first four pages has its own colour, so neighbours differ in the picture;
// pageAtIndex wraps the index with % 4.
const Color kPageColors[] = {Color::rgb255(200, 20, 46), Color::rgb255(40, 120, 200),
                             Color::rgb255(60, 170, 90), Color::rgb255(230, 160, 30)};

// Serves as both data source and delegate. Tests change count and missing between reloads, and the
// banner picks the new values up at the next reloadData.
class Pages : public XLCycleScrollViewDatasource, public XLCycleScrollViewDelegate {
 public:
  int count = 3;
  int missing = -1;  // this page's view is null
  Size size{320, 150};
  std::vector<int> clicks;

  int numberOfPages() override { return count; }
  ViewPtr pageAtIndex(int index) override {
    if (index == missing) return nullptr;
    auto l = View::make<Label>(Rect(0, 0, size.width, size.height));
    l->setText("page " + std::to_string(index));
    l->setTextAlignment(TextAlignment::Center);
    l->setTextColor(Color::whiteColor());
    l->setFont(Font::boldSystemFont(24));
    l->setBackgroundColor(kPageColors[index % 4]);
    return l;
  }
  void didClickPage(XLCycleScrollView& csView, int index) override {
    // The index handed over and the banner's own state must already agree at the moment of the
    // call.
    EXPECT_EQ(csView.currentPage(), index);
    clicks.push_back(index);
  }
};

// The page the banner shows: the one whose view lies under the strip's visible area.
std::string ShownPage(XLCycleScrollView& b) {
  ScrollView* sv = b.scrollView();
  // The content offset is the top left corner of the visible area in the strip's own coordinates,
  // the same ones the page frames use.
  Rect visible(sv->contentOffset(), sv->bounds().size);
  for (const ViewPtr& v : sv->subviews()) {
    // A page counts as shown only if it fills the visible width to within half a point. Halfway
    // through a scroll no page does, and the result is the empty string.
    if (v->frame().intersection(visible).width() >= visible.width() - 0.5) return v->displayText();
  }
  return "";
}

class BannerTest : public qx::ui::test::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    // Points image lookups at the resources in the source tree; the cache is cleared next so that
    // no image loaded earlier is used in their place.
    qx::SetBundleDir(qx::test::SourceDir() + "/iphone/Resources");
    Image::clearCache();
    window_ = ShowWindow();
    banner_ = View::make<XLCycleScrollView>(Rect(0, 0, 320, 150));
    banner_->setDataource(&pages_);
    banner_->setDelegate(&pages_);
    window_->addSubview(banner_);
  }
  void Swipe(unsigned direction) {
    UITestDriver::swipe(banner_->scrollView(), direction);
    // A second on the test clock lets the scroll come to rest and the banner rearrange its pages
    // before anything is checked.
    UITestDriver::advance(1.0);
  }
  // Declared before the window and the banner, so it is destroyed after both; the banner is given
  // plain pointers to it.
  Pages pages_;
  std::shared_ptr<Window> window_;
  std::shared_ptr<XLCycleScrollView> banner_;
};

// With three pages the steps go 0, 1, 2, 0, then back to 2 and 1, which crosses the wrap once in
// each direction. The banner's index, the view on screen and the dots are compared separately,
// because they could drift apart.
TEST_F(BannerTest, WrapsAroundInBothDirections) {
  banner_->reloadData();
  UITestDriver::settle();
  EXPECT_EQ("page 0", ShownPage(*banner_));
  struct Step { const char* name; unsigned direction; int page; };
  const Step kSteps[] = {
      {"left to 1", SwipeLeft, 1},
      {"left to 2", SwipeLeft, 2},
      {"left from the last page wraps to the first", SwipeLeft, 0},
      {"right from the first page wraps to the last", SwipeRight, 2},
      {"right back to 1", SwipeRight, 1},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    Swipe(s.direction);
    EXPECT_EQ(s.page, banner_->currentPage());
    EXPECT_EQ("page " + std::to_string(s.page), ShownPage(*banner_));
    EXPECT_EQ(s.page, banner_->pageControl()->currentPage());
    // Always back on the middle of three pages, so the next swipe can go either way.
    EXPECT_EQ(320, banner_->scrollView()->contentOffset().x);
    EXPECT_EQ(3u, banner_->scrollView()->subviews().size());
  }
}

// A single page gets content one page wide (320) and rests at offset 0, whereas several pages rest
// at 320, on the middle slot.
TEST_F(BannerTest, OnePageDoesNotScroll) {
  pages_.count = 1;
  banner_->reloadData();
  UITestDriver::settle();
  EXPECT_EQ(320, banner_->scrollView()->contentSize().width);
  for (unsigned direction : {SwipeLeft, SwipeRight}) {
    Swipe(direction);
    EXPECT_EQ(0, banner_->currentPage());
    EXPECT_EQ(0, banner_->scrollView()->contentOffset().x);
    EXPECT_EQ("page 0", ShownPage(*banner_));
  }
}

// One swipe left goes from page 0 to 1, and two swipes right go through 0 to 2, hence the clicks
// 0, 1, 2. The last tap gives 0 because a reload returns to the first page.
TEST_F(BannerTest, TapReportsTheCurrentPage) {
  banner_->reloadData();
  UITestDriver::settle();
  UITestDriver::tap(banner_.get());
  Swipe(SwipeLeft);
  UITestDriver::tap(banner_.get());
  Swipe(SwipeRight);
  Swipe(SwipeRight);
  UITestDriver::tap(banner_.get());
  EXPECT_EQ((std::vector<int>{0, 1, 2}), pages_.clicks);
  // Reloading many times must not make one tap report twice.
  for (int i = 0; i < 3; ++i) banner_->reloadData();
  UITestDriver::tap(banner_.get());
  EXPECT_EQ((std::vector<int>{0, 1, 2, 0}), pages_.clicks);
}

TEST_F(BannerTest, TapWithoutDelegateDoesNothing) {
  banner_->setDelegate(nullptr);
  banner_->reloadData();
  UITestDriver::settle();
  // The tap still lands on a view, so the empty click list comes from the absent delegate and not
  // from a tap that missed.
  EXPECT_NE(nullptr, UITestDriver::tap(banner_.get()));
  EXPECT_TRUE(pages_.clicks.empty());
}

TEST_F(BannerTest, GotoNextMovesOnePage) {
  banner_->reloadData();
  // Three steps over three pages, so the last one has to wrap from 2 to 0.
  for (int expect : {1, 2, 0}) {
    banner_->gotoNext();
    UITestDriver::advance(1.0);
    EXPECT_EQ(expect, banner_->currentPage());
    EXPECT_EQ("page " + std::to_string(expect), ShownPage(*banner_));
  }
}

TEST_F(BannerTest, ReloadWithNoPagesDropsTheOldPages) {
  banner_->reloadData();
  // Moves off page 0 first; otherwise the check that the index returns to 0 would prove nothing.
  Swipe(SwipeLeft);
  ASSERT_EQ(1, banner_->currentPage());
  pages_.count = 0;
  banner_->reloadData();
  UITestDriver::settle();
  EXPECT_TRUE(banner_->scrollView()->subviews().empty());
  EXPECT_TRUE(banner_->curViews().empty());
  EXPECT_EQ(0, banner_->pageControl()->numberOfPages());
  EXPECT_EQ(0, banner_->currentPage());
  // Swipes and taps on the empty banner are harmless, and pages come back on the next reload.
  Swipe(SwipeLeft);
  UITestDriver::tap(banner_.get());
  EXPECT_TRUE(pages_.clicks.empty());
  pages_.count = 2;
  banner_->reloadData();
  UITestDriver::settle();
  EXPECT_EQ("page 0", ShownPage(*banner_));
  EXPECT_EQ(2, banner_->pageControl()->numberOfPages());
}

// At page 0 of three, the slots hold pages 2, 0 and 1. Page 2 is null, so curViews has two
// entries, with page 1 at index 1. Page 1 still sits at 2 * 320 = 640: the gap is kept and the
// others don't move up.
TEST_F(BannerTest, MissingPageLeavesOnlyItsSlotEmpty) {
  pages_.missing = 2;
  banner_->reloadData();
  UITestDriver::settle();
  ASSERT_EQ(2u, banner_->curViews().size());
  EXPECT_EQ("page 0", ShownPage(*banner_));
  EXPECT_EQ("page 1", banner_->curViews()[1]->displayText());
  EXPECT_EQ(640, banner_->curViews()[1]->frame().x());
}

// The views live on after the banner is gone, so whatever the banner attached to them for taps
// must not call back into it or its delegate.
TEST_F(BannerTest, PagesKeptByTheDataSourceOutliveTheBanner) {
  // A data source that hands out the same views each time, and keeps them.
  class Kept : public XLCycleScrollViewDatasource {
   public:
    std::vector<ViewPtr> views;
    int numberOfPages() override { return static_cast<int>(views.size()); }
    ViewPtr pageAtIndex(int index) override {
      views[index]->setFrame(Rect(0, 0, 320, 150));
      return views[index];
    }
  } kept;
  for (int i = 0; i < 3; ++i) kept.views.push_back(View::make<View>(Rect(0, 0, 320, 150)));
  auto banner = View::make<XLCycleScrollView>(Rect(0, 0, 320, 150));
  banner->setDataource(&kept);
  banner->setDelegate(&pages_);
  banner->reloadData();
  // This banner was never added to a window, so dropping the pointer here is meant to destroy it
  // while kept.views still holds the pages.
  banner.reset();
  auto holder = View::make<View>(Rect(0, 0, 320, 150));
  window_->addSubview(holder);
  for (const ViewPtr& v : kept.views) {
    // The banner moved the views to its slots, so each goes back to the origin to lie inside the
    // holder. Added last, it is also on top for the tap.
    v->setFrame(Rect(0, 0, 320, 150));
    holder->addSubview(v);
    UITestDriver::tap(v.get());
  }
  EXPECT_TRUE(pages_.clicks.empty());
}

// The dots are 60 by 25 for four pages. On the right, x is 320 - 10 - 60 = 250; centred, it is
// (320 - 60) / 2 = 130. In both cases y is 150 - 25 = 125, at the bottom edge.
TEST_F(BannerTest, DotsSitRightOrCentred) {
  pages_.count = 4;
  banner_->reloadData();
  struct Case { const char* name; bool centre; Rect frame; };
  const Case kCases[] = {
      {"right, 10 points from the edge", false, Rect(250, 125, 60, 25)},
      {"centred", true, Rect(130, 125, 60, 25)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    banner_->setPagecontrolcenter(c.centre);
    // The frame is read straight away, so the layout has to be brought up to date first.
    banner_->layoutIfNeeded();
    EXPECT_EQ(c.frame, banner_->pageControl()->frame());
  }
}

TEST_F(BannerTest, MatchesItsGolden) {
  banner_->setPagecontrolcenter(true);
  banner_->reloadData();
  Swipe(SwipeLeft);
  ImagePtr img = RenderView(*banner_, 2);
  ASSERT_TRUE(img);
  qx::ui::test::ExpectMatchesGolden(*img, "widgets_banner.png");
  // Another page shown is a different picture.
  Swipe(SwipeLeft);
  // Shows that the comparison can tell two pages apart; one that accepted anything would pass the
  // golden check too.
  EXPECT_FALSE(CompareImages(*RenderView(*banner_, 2), *img, 40).ok(0.005));
}

}  // namespace
