// Scroll views under a finger: following the drag, settling back, honouring insets the
// delegate sets at release, paging, and a finger that lands on a moving scroll stopping it.
#include <functional>

#include "tests/platform/ui/uitest.h"

namespace qx::ui::test {
namespace {

// Drags, pinches and raw touches move scroll views inside a window, and virtual time is then
// advanced so that settling, animations and flings can run to their end. Recording delegates turn
// callbacks into strings, which lets the tests check the order of calls beside the resulting
// offsets. Offsets grow as the finger moves up or left; pulling down at the top makes them
// negative. One fixture covers scrolling and paging, another zooming and deceleration, and two
// tests call the zoom methods on a scroll view without any window.
struct Recorder : ScrollViewDelegate {
  std::vector<std::string> calls;
  // The lowest offset seen since construction. It starts at 0 and so stays 0 unless the content is
  // pulled below its top edge; nothing resets it.
  double minY = 0;
  bool insetOnRelease = false;
  void scrollViewDidScroll(ScrollView& sv) override { minY = std::min(minY, sv.contentOffset().y); }
  void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("begin"); }
  void scrollViewDidEndDragging(ScrollView& sv, bool decelerate) override {
    // The flag is folded into the text, so comparing the calls also checks whether the view
    // announced that it would move on after the release.
    calls.push_back(decelerate ? "end-drag settle" : "end-drag");
    // The inset is changed inside the release callback, before settling has picked its goal. That
    // is what lets a pull of 65 points or more come to rest at -60 instead of 0.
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
    // The content is 1000 high in a view of 400, so resting offsets run from 0 to 600. The width
    // matches, so nothing scrolls sideways.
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
  // The content follows the finger one to one, with no resistance beyond the edge: 70 points down
  // give exactly -70.
  EXPECT_DOUBLE_EQ(during, -70);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"begin", "end-drag settle"}));
  EXPECT_TRUE(sv->isDecelerating());
  // The extra 0.05 seconds make sure that the last step of the settling has run.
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
  // A pull of 70 reaches -70, passes the -65 mark and rests at -60, where the new inset of 60
  // begins. A pull of 60 stops at -60, sets no inset and returns to 0.
  const Case kCases[] = {{"past the threshold", 70, -60}, {"short of it", 60, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The first row leaves both an inset and an offset behind, so both are cleared before each
    // pull.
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
  // Halfway through, the offset must lie strictly between start and goal and the end must not have
  // been reported yet. The full duration that follows carries the animation past its end.
  UITestDriver::advance(ScrollView::kSettleDuration / 2);
  EXPECT_GT(sv->contentOffset().y, 0);
  EXPECT_LT(sv->contentOffset().y, 300);
  EXPECT_TRUE(l.calls.empty());
  UITestDriver::advance(ScrollView::kSettleDuration);
  EXPECT_EQ(sv->contentOffset().y, 300);
  EXPECT_EQ(l.calls, std::vector<std::string>{"end-animation"});

  // A refusal has to leave the offset alone; the same call then succeeds once the delegate allows
  // it.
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
  // The finger moves far beyond the content, and the offset stops at 1000 - 400 = 600. Both drags
  // are checked without advancing time, so the limit holds during the drag and is not the result
  // of settling back.
  UITestDriver::drag(sv.get(), Point(160, 300), 0, -2000, 0.3);
  EXPECT_EQ(sv->contentOffset().y, 600);
}

TEST_F(ScrollViewTest, PagingSnapsToTheNearestPage) {
  // Three pages of 320 points, with no vertical range.
  sv->setContentSize(Size(960, 400));
  sv->setPagingEnabled(true);
  // The offset reaches 200, past the half page at 160, and snaps to 320. The second drag reaches
  // 420, only 100 beyond that page, and falls back to 320.
  UITestDriver::drag(sv.get(), Point(300, 100), -200, 0, 1.0);  // slowly, past half a page
  UITestDriver::advance(1);
  EXPECT_EQ(sv->contentOffset(), Point(320, 0));
  UITestDriver::drag(sv.get(), Point(300, 100), -100, 0, 1.0);  // less than half
  UITestDriver::advance(1);
  EXPECT_EQ(sv->contentOffset(), Point(320, 0));
}

TEST_F(ScrollViewTest, ADragAlongAnAxisAListCannotScrollReachesTheViewAroundIt) {
  // sv pages sideways; the list inside it scrolls only up and down.
  sv->setContentSize(Size(960, 400));
  sv->setPagingEnabled(true);
  auto list = std::make_shared<ScrollView>(Rect(0, 0, 320, 400));
  // The list's content is as wide as its frame, which leaves it no sideways range of its own.
  list->setContentSize(Size(320, 1000));
  sv->addSubview(list);
  struct Case { const char* name; double dx, dy; Point outer, inner; };
  // The rows build on each other: nothing is reset, so the second one also shows that the list
  // keeps its 100 points while the pages move.
  const Case kCases[] = {
      {"down the list: the list moves", 0, -100, Point(0, 0), Point(0, 100)},
      {"sideways: the pages move", -200, 0, Point(320, 0), Point(0, 100)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both drags land on the inner list; the axis alone decides which of the two views moves.
    UITestDriver::drag(list.get(), Point(160, 300), c.dx, c.dy, 1.0);
    UITestDriver::advance(1);
    EXPECT_EQ(c.outer, sv->contentOffset());
    EXPECT_EQ(c.inner, list->contentOffset());
  }
}

TEST_F(ScrollViewTest, ScrolledContentIsHitAtItsMovedPlace) {
  auto b = std::make_shared<Button>(Rect(0, 500, 100, 40));
  int taps = 0;
  b->addAction(TouchUpInside, [&](Control&) { ++taps; });
  sv->addSubview(b);
  // The button's content range of 500 to 540 now appears at window y 50 to 90, so a touch at y 70
  // meets its middle.
  sv->setContentOffset(Point(0, 450));
  EXPECT_EQ(UITestDriver::tapWindowAt(window.get(), Point(50, 70)), b.get());
  EXPECT_EQ(taps, 1);
}

TEST_F(ScrollViewTest, AFingerLandingOnAMovingScrollStopsItWhereItIs) {
  struct Listener : ScrollViewDelegate {
    std::vector<std::string> calls;
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { calls.push_back("end-animation"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("settled"); }
    void scrollViewDidScrollToTop(ScrollView&) override { calls.push_back("at-top"); }
  } l;
  struct Case {
    const char* name;
    std::function<void(ScrollView&)> start;  // sets a scroll moving
    double liftedY;                          // where it rests once the finger lifts (-1: where it stopped)
    const char* liftedCall;                  // what the delegate hears after the lift, if anything
  };
  // The pull leaves the offset at -150, outside the content, so it still has to return to 0 after
  // the lift. In the last row the pages are 400 high and the drag reaches 300, nearer to 400 than
  // to 0. The first two rows stop at places where a scroll view may rest, so nothing follows the
  // lift.
  const Case kCases[] = {
      {"animated offset", [](ScrollView& s) { s.setContentOffset(Point(0, 300), true); }, -1, nullptr},
      {"scroll to top", [](ScrollView& s) {
         s.setContentOffset(Point(0, 500));
         s.scrollToTop();
       }, -1, nullptr},
      {"settle after a pull, left out of range", [](ScrollView& s) {
         s.setContentOffset(Point(0, 0));
         UITestDriver::drag(&s, Point(160, 100), 0, 150, 0.3);
       }, 0, "settled"},
      {"settle onto a page, left between pages", [](ScrollView& s) {
         s.setContentSize(Size(320, 1200));
         s.setPagingEnabled(true);
         s.setContentOffset(Point(0, 0));
         UITestDriver::drag(&s, Point(160, 350), 0, -300, 1.0);
       }, 400, "settled"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sv->setPagingEnabled(false);
    sv->setContentSize(Size(320, 1000));
    // The start runs while the fixture's recorder is still the delegate, so the calls made by its
    // drags do not reach the listener installed next.
    c.start(*sv);
    sv->setDelegate(&l);
    l.calls.clear();
    UITestDriver::advance(ScrollView::kSettleDuration / 3);
    Point moving = sv->contentOffset();
    // A second look shortly afterwards proves that the offset is still changing. Without it a
    // scroll that had already finished would pass the checks below.
    UITestDriver::advance(1.0 / 30);
    ASSERT_NE(sv->contentOffset(), moving) << "the scroll is under way";

    Point stopped = sv->contentOffset();
    // Raw phases are sent instead of a tap so that the finger can stay down for a whole second.
    window->sendTouch(TouchPhase::Began, Point(160, 200));
    EXPECT_FALSE(sv->isDecelerating());
    UITestDriver::advance(1);
    EXPECT_EQ(sv->contentOffset(), stopped) << "held where the finger landed";
    EXPECT_TRUE(l.calls.empty()) << "a stopped scroll does not say it finished";

    // The finger lifts where it landed, so no drag begins and only unfinished settling may move
    // the view.
    window->sendTouch(TouchPhase::Ended, Point(160, 200));
    UITestDriver::advance(1);
    EXPECT_EQ(sv->contentOffset().y, c.liftedY < 0 ? stopped.y : c.liftedY);
    if (c.liftedCall) {
      EXPECT_EQ(l.calls, std::vector<std::string>{c.liftedCall});
    } else {
      EXPECT_TRUE(l.calls.empty());
    }
    // Puts the recorder back, so that the next row's start is again not heard by the listener.
    sv->setDelegate(&rec);
  }
}

TEST_F(ScrollViewTest, TheFingerThatStoppedAScrollCanDragItButDoesNotTapTheContent) {
  // The button fills the whole content, so each touch lands on it whatever the offset is.
  auto b = std::make_shared<Button>(Rect(0, 0, 320, 1000));
  int taps = 0;
  b->addAction(TouchUpInside, [&](Control&) { ++taps; });
  sv->addSubview(b);

  EXPECT_EQ(UITestDriver::tapWindowAt(window.get(), Point(160, 200)), b.get());
  EXPECT_EQ(taps, 1) << "a still scroll view lets the tap through";

  // The view must be moving when the finger lands; the animation is caught at half its time.
  sv->setContentOffset(Point(0, 300), true);
  UITestDriver::advance(ScrollView::kSettleDuration / 2);
  Point stopped = sv->contentOffset();
  ASSERT_GT(stopped.y, 0);
  UITestDriver::tapWindowAt(window.get(), Point(160, 200));
  UITestDriver::advance(1);
  EXPECT_EQ(taps, 1) << "stopping the scroll is not a tap";
  EXPECT_FALSE(b->isHighlighted());
  EXPECT_EQ(sv->contentOffset(), stopped);

  // This animation starts from the offset where the previous one was stopped and again heads for
  // 300.
  sv->setContentOffset(Point(0, 300), true);
  UITestDriver::advance(ScrollView::kSettleDuration / 2);
  stopped = sv->contentOffset();
  window->sendTouch(TouchPhase::Began, Point(160, 300));
  // Ten moves of 8 points take the finger from y 300 to 220. The offset must grow by all 80, with
  // nothing lost to the distance needed to start a drag, and it stays well below the limit of 600.
  for (int i = 1; i <= 10; ++i) {
    UITestDriver::advance(1.0 / 60);
    window->sendTouch(TouchPhase::Moved, Point(160, 300 - 8 * i));
  }
  EXPECT_TRUE(sv->isDragging());
  EXPECT_DOUBLE_EQ(sv->contentOffset().y, stopped.y + 80) << "the drag goes on from where it stopped";
  window->sendTouch(TouchPhase::Ended, Point(160, 220));
  UITestDriver::advance(1);
  EXPECT_EQ(taps, 1);
  EXPECT_DOUBLE_EQ(sv->contentOffset().y, stopped.y + 80);

  EXPECT_EQ(UITestDriver::tapWindowAt(window.get(), Point(160, 200)), b.get());
  EXPECT_EQ(taps, 2) << "the next touch on the still view taps again";
}

struct Zoomer : ScrollViewDelegate {
  // Left null, it tells the scroll view that there is nothing to zoom, which the second of the two
  // zoom tests relies on.
  View* target = nullptr;
  int zooms = 0;
  View* viewForZoomingInScrollView(ScrollView&) override { return target; }
  void scrollViewDidZoom(ScrollView&) override { ++zooms; }
};

TEST(ScrollViewZoom, ResizesTheZoomingViewWithinTheBounds) {
  ScrollView sv(Rect(0, 0, 320, 480));
  auto inner = View::make<View>(Rect(10, 20, 200, 100));
  sv.addSubview(inner);
  Zoomer z;
  z.target = inner.get();
  sv.setDelegate(&z);
  sv.setMinimumZoomScale(0.5);
  sv.setMaximumZoomScale(3);
  struct Step {
    const char* name;
    double scale;
    double expect;
  };
  // Scales are absolute and not relative to the step before: after 3, the limit of 0.5 gives 100 x
  // 50, half of the original 200 x 100. Each step changes the scale, which is why four zoom calls
  // are expected.
  const Step kSteps[] = {
      {"doubles", 2, 2},
      {"above the maximum stops there", 10, 3},
      {"below the minimum stops there", 0.1, 0.5},
      {"back to one", 1, 1},
  };
  for (const Step& s : kSteps) {
    sv.setZoomScale(s.scale);
    EXPECT_DOUBLE_EQ(sv.zoomScale(), s.expect) << s.name;
    // Zooming changes the view's size and leaves its origin at (10, 20).
    EXPECT_EQ(inner->frame(), Rect(10, 20, 200 * s.expect, 100 * s.expect)) << s.name;
    EXPECT_EQ(sv.contentSize(), inner->frame().size) << s.name;
  }
  EXPECT_EQ(z.zooms, 4);
  // The scale is 1 at this point, so multiplying by 2 gives 2.
  sv.zoomBy(2);
  EXPECT_DOUBLE_EQ(sv.zoomScale(), 2) << "a pinch multiplies";
}

TEST(ScrollViewZoom, WithoutAZoomingViewNothingChanges) {
  ScrollView sv(Rect(0, 0, 320, 480));
  Zoomer z;
  sv.setDelegate(&z);
  sv.setMaximumZoomScale(4);
  sv.setZoomScale(2);
  // The limits would allow 2; the scale stays 1 only because the delegate names no view.
  EXPECT_DOUBLE_EQ(sv.zoomScale(), 1);
  EXPECT_EQ(z.zooms, 0);
}

// Zooming under fingers and by script: the delegate hears will-begin, every step, did-end.
struct ZoomRecorder : ScrollViewDelegate {
  View* target = nullptr;
  std::vector<std::string> calls;
  double endScale = 0;
  View* viewForZoomingInScrollView(ScrollView&) override { return target; }
  void scrollViewWillBeginZooming(ScrollView& sv, View* v) override {
    // The question mark records a call with the wrong view or with isZooming() still false, so a
    // comparison with the plain word fails. The end callback uses the same mark, but there
    // isZooming() must already be false.
    calls.push_back(v == target && sv.isZooming() ? "will-zoom" : "will-zoom?");
  }
  void scrollViewDidZoom(ScrollView&) override {
    // Consecutive steps collapse into one entry, so the expected lists do not depend on how many
    // steps a pinch or an animation takes.
    if (calls.empty() || calls.back() != "zoom") calls.push_back("zoom");
  }
  void scrollViewDidEndZooming(ScrollView& sv, View* v, double scale) override {
    calls.push_back(v == target && !sv.isZooming() ? "did-zoom" : "did-zoom?");
    endScale = scale;
  }
  void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("drag"); }
  void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
    calls.push_back(decelerate ? "end-drag decelerate" : "end-drag");
  }
  void scrollViewWillBeginDecelerating(ScrollView&) override { calls.push_back("decelerate"); }
  void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("stopped"); }
};

class ScrollZoomTest : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    window = ShowWindow();
    sv = std::make_shared<ScrollView>(Rect(0, 0, 320, 400));
    // At scale 1 the zoomed view fills the scroll view exactly, so the only resting offset is (0,
    // 0). Room to scroll appears only after zooming in.
    inner = View::make<View>(Rect(0, 0, 320, 400));
    sv->addSubview(inner);
    sv->setContentSize(Size(320, 400));
    rec.target = inner.get();
    sv->setDelegate(&rec);
    sv->setMinimumZoomScale(1);
    sv->setMaximumZoomScale(4);
    window->addSubview(sv);
  }
  std::shared_ptr<Window> window;
  std::shared_ptr<ScrollView> sv;
  std::shared_ptr<View> inner;
  ZoomRecorder rec;
};

TEST_F(ScrollZoomTest, APinchZoomsWithinTheLimitsAndNeverPans) {
  struct Case {
    const char* name;
    double from, to;
    double scale;
  };
  // The scale is the final finger distance over the first, held between 1 and 4: 400 / 40 would be
  // 10 and stops at 4, while 50 / 200 would be 0.25 and stops at 1.
  const Case kCases[] = {
      {"spreading 100 to 200 doubles", 100, 200, 2},
      {"far beyond the maximum stops there", 40, 400, 4},
      {"pinching in stops at the minimum", 200, 50, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sv->setZoomScale(1);
    sv->setContentOffset(Point());
    // Cleared after the reset, because setting the scale may itself report zooming.
    rec.calls.clear();
    UITestDriver::pinch(sv.get(), Point(160, 200), c.from, c.to);
    EXPECT_DOUBLE_EQ(c.scale, sv->zoomScale());
    EXPECT_DOUBLE_EQ(c.scale, rec.endScale);
    EXPECT_NEAR(320 * c.scale, sv->contentSize().width, 1e-9);
    EXPECT_NEAR(400 * c.scale, sv->contentSize().height, 1e-9);
    // The same list is expected in the last row, although its scale ends at the 1 it began with.
    std::vector<std::string> want{"will-zoom", "zoom", "did-zoom"};
    EXPECT_EQ(want, rec.calls) << "no drag: two fingers do not pan";
    EXPECT_FALSE(sv->isZooming());
  }
}

TEST_F(ScrollZoomTest, ZoomToARectangleIsAnimatedAndCentred) {
  // The rectangle fits the view at 320 / 80 = 400 / 100 = 4, which is also the maximum.
  sv->zoomToRect(Rect(40, 50, 80, 100), true);
  EXPECT_TRUE(sv->isZooming());
  // The beginning is reported at once, inside the call, while the zoom steps wait for the loop.
  EXPECT_EQ(std::vector<std::string>{"will-zoom"}, rec.calls);
  UITestDriver::advance(ScrollView::kSettleDuration + 0.05);
  EXPECT_DOUBLE_EQ(4, sv->zoomScale());
  // The rectangle's centre (80, 100) at scale 4 sits in the middle of the view.
  EXPECT_NEAR(80 * 4 - 160, sv->contentOffset().x, 1e-9);
  EXPECT_NEAR(100 * 4 - 200, sv->contentOffset().y, 1e-9);
  EXPECT_EQ("did-zoom", rec.calls.back());
  EXPECT_FALSE(sv->isZooming());

  rec.calls.clear();
  // At scale 1 the content is just as large as the view, so the offset left by the zoom has to
  // shrink to 0 along with it.
  sv->setZoomScale(1, true);
  UITestDriver::advance(ScrollView::kSettleDuration + 0.05);
  EXPECT_DOUBLE_EQ(1, sv->zoomScale());
  EXPECT_NEAR(0, sv->contentOffset().x, 1e-9) << "the offset comes back into the content";
  EXPECT_NEAR(0, sv->contentOffset().y, 1e-9);
  EXPECT_EQ((std::vector<std::string>{"will-zoom", "zoom", "did-zoom"}), rec.calls);
}

TEST_F(ScrollZoomTest, AFlingDeceleratesToAStopAndASlowDragDoesNot) {
  // In a view of 320 x 400 this allows offsets up to 960 across and 1200 down.
  sv->setZoomScale(4);  // content 1280 x 1600
  sv->setDecelerationEnabled(true);
  struct Case {
    const char* name;
    double dy, duration;
    bool decelerates;
  };
  // The first drag moves at 60 / 0.5 = 120 points per second, the second at 150 / 0.1 = 1500. Only
  // the faster one may carry on after the release.
  const Case kCases[] = {
      {"slow drag stops with the finger", -60, 0.5, false},
      {"fling carries on", -150, 0.1, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sv->setContentOffset(Point(0, 400));
    rec.calls.clear();
    // With an offset of 400 the start point at y 700 lies at window y 300, inside the visible
    // part.
    UITestDriver::drag(sv.get(), Point(160, 700), 0, c.dy, c.duration);  // bounds coordinates
    double released = sv->contentOffset().y;
    EXPECT_DOUBLE_EQ(400 - c.dy, released);
    UITestDriver::advance(4);
    if (c.decelerates) {
      // Deceleration has to add more than 100 points beyond the release; the exact distance is
      // left open.
      EXPECT_GT(sv->contentOffset().y, released + 100);
      EXPECT_EQ((std::vector<std::string>{"drag", "end-drag decelerate", "decelerate", "stopped"}),
                rec.calls);
    } else {
      EXPECT_DOUBLE_EQ(released, sv->contentOffset().y);
      EXPECT_EQ((std::vector<std::string>{"drag", "end-drag"}), rec.calls);
    }
  }
  // The finger alone would reach 1100 + 150 = 1250, so the end at 1200 has to hold against the
  // drag and the speed left over from it.
  sv->setContentOffset(Point(0, 1100));
  UITestDriver::fling(sv.get(), 0, -150);  // from the visible centre
  UITestDriver::advance(4);
  EXPECT_DOUBLE_EQ(1200, sv->contentOffset().y) << "a fling stops at the content's end";

  // The same gesture now ends at 400 + 150 = 550, and the release reports no deceleration.
  sv->setDecelerationEnabled(false);
  sv->setContentOffset(Point(0, 400));
  rec.calls.clear();
  UITestDriver::fling(sv.get(), 0, -150);
  UITestDriver::advance(4);
  EXPECT_DOUBLE_EQ(550, sv->contentOffset().y) << "without deceleration it stops with the finger";
  EXPECT_EQ((std::vector<std::string>{"drag", "end-drag"}), rec.calls);
}

}  // namespace
}  // namespace qx::ui::test
