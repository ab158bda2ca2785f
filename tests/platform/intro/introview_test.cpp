// Intro pages: swiping through them, finishing by swiping past the last or tapping it, the
// delegate told exactly once and the intro gone from the screen.
#include "platform/intro/introview.h"

#include "platform/foundation/clock.h"
#include "platform/ui/controllers/pagecontrol.h"
#include "platform/ui/renderer.h"
#include "platform/ui/ui.h"
#include "tests/support/testenv.h"

namespace qx::ui {
namespace {

// Gives each test a fresh application and a key window with a white background. Time is virtual,
// so animations move on when a test calls advance and not by the clock. The window is released
// before the application is reset for the next test.
class IntroTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    UseVirtualTime();
    Application::shared().reset();
    window_ = View::make<Window>();
    window_->setBackgroundColor(Color::whiteColor());
    window_->makeKeyAndVisible();
  }
  void TearDown() override {
    window_.reset();
    Application::shared().reset();
    LoopTest::TearDown();
  }
  std::shared_ptr<Window> window_;
};

// Counts the calls, so that a second notice would be seen and not just a missing one.
struct Finish : IntroViewDelegate {
  int count = 0;
  void introDidFinish(IntroView&) override { ++count; }
};

const std::vector<IntroPage> kPages = {{"intro_learn", ""}, {"intro_news", ""}, {"intro_qa", ""}};

TEST_F(IntroTest, FinishesOnceWhenTheUserSwipesPastTheLastPageOrTapsIt) {
  struct Case { const char* name; bool tapLast; };
  const Case kCases[] = {{"swipe past the last", false}, {"tap the last", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Declared before the intro, which holds a plain pointer to it: locals are destroyed in
    // reverse order, so the delegate outlives the view.
    Finish fin;
    auto intro = View::make<IntroView>(window_->bounds(), kPages);
    intro->setDelegate(&fin);
    intro->showInView(window_.get(), 0);
    EXPECT_EQ(3, intro->pageCount());
    // Two swipes lead from page 0 to page 2, the last of three. Reaching it must not finish the
    // intro yet; that takes one more swipe or a tap.
    for (int i = 0; i < 2; ++i) {
      UITestDriver::swipe(intro.get(), SwipeLeft);
      UITestDriver::advance(2);
    }
    EXPECT_EQ(2, intro->currentPage());
    EXPECT_EQ(0, fin.count);
    if (c.tapLast) {
      UITestDriver::tap(intro.get());
    } else {
      UITestDriver::swipe(intro.get(), SwipeLeft);
    }
    UITestDriver::advance(2);
    EXPECT_EQ(1, fin.count);
    EXPECT_TRUE(intro->isFinished());
    EXPECT_EQ(nullptr, intro->superview());
    // Calling finish on an intro that is already done must not tell the delegate again.
    intro->finish();
    UITestDriver::advance(1);
    EXPECT_EQ(1, fin.count);
  }
}

// Pages without their pictures are white: the dots must still show, and say which page is up.
TEST_F(IntroTest, TheIndicatorShowsWhereOneIsAndATapBesideItSteps) {
  auto intro = View::make<IntroView>(window_->bounds(), kPages);
  intro->showInView(window_.get(), 0);
  PageControl* dots = intro->pageControl();
  ASSERT_NE(nullptr, dots);
  EXPECT_EQ(3, dots->numberOfPages());
  // Counts the dark pixels in the screen area of the indicator. A white pixel sums to 3.0 over its
  // three channels, and one below 2.7 counts as ink; the comparison adds 1 or 0.
  auto inkOfDots = [&] {
    ImagePtr shot = RenderScreen(1);
    const Rect band = dots->convertRectTo(dots->bounds(), nullptr);
    int ink = 0;
    for (int y = static_cast<int>(band.minY()); y < band.maxY(); ++y)
      for (int x = static_cast<int>(band.minX()); x < band.maxX(); ++x) {
        const Color c = shot->pixelAt(x, y);
        ink += c.r() + c.g() + c.b() < 2.7;
      }
    return ink;
  };
  // More than 60 pixels, about 20 for each dot, so faint traces on the white page do not pass.
  EXPECT_GT(inkOfDots(), 3 * 20) << "three dots seen on white";
  UITestDriver::swipe(intro.get(), SwipeLeft);
  UITestDriver::advance(2);
  EXPECT_EQ(1, intro->currentPage());
  EXPECT_EQ(1, dots->currentPage());
  // The tap lands 4 points inside the right edge at middle height, beside the dots but still
  // within the control.
  UITestDriver::tapAt(dots, Point(dots->bounds().width() - 4, dots->bounds().midY()));
  UITestDriver::advance(2);
  EXPECT_EQ(2, intro->currentPage()) << "a tap right of the dots steps on";
  EXPECT_FALSE(intro->isFinished());
}

// The last page says how to go on where the dots were; the earlier pages keep their dots.
TEST_F(IntroTest, TheLastPageShowsItsHintInPlaceOfTheDots) {
  auto intro = View::make<IntroView>(window_->bounds(), kPages);
  intro->setLastPageHint("向左滑动或轻点，开始使用");
  intro->showInView(window_.get(), 0);
  // The hint is found while the first page is up, though it is not visible there; the loop then
  // watches the same view on each page.
  View* hint = UITestDriver::findText("向左滑动或轻点，开始使用");
  ASSERT_NE(nullptr, hint);
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    const bool last = page == 2;
    EXPECT_EQ(last, UITestDriver::isVisible(hint));
    EXPECT_EQ(!last, UITestDriver::isVisible(intro->pageControl()));
    if (last) {
      const Rect dots = intro->pageControl()->frame();
      EXPECT_NEAR(dots.midY(), hint->frame().midY(), 1) << "in the dots' place";
      EXPECT_LE(hint->frame().width(), window_->bounds().width());
    }
    // On pages 0 and 1 this swipe turns the page. On page 2 it goes past the end and finishes the
    // intro, which is why the checks come before it and the last wait is longer.
    UITestDriver::swipe(intro.get(), SwipeLeft);
    UITestDriver::advance(last ? 2 : 0.8);
  }
  EXPECT_TRUE(intro->isFinished());
}

TEST_F(IntroTest, ShownAtOnceWithZeroDuration) {
  auto intro = View::make<IntroView>(window_->bounds(), kPages);
  intro->showInView(window_.get(), 0);
  EXPECT_EQ(1.0, intro->alpha());
  EXPECT_TRUE(UITestDriver::isVisible(intro.get()));
  // The content is four widths wide for three pages: the extra one gives the swipe past the last
  // page somewhere to go. If no scroll view is found, the 0 makes the check fail without using a
  // null pointer.
  EXPECT_EQ(window_->bounds().size.width * 4, UITestDriver::find("ScrollView") ? 
            static_cast<ScrollView*>(UITestDriver::find("ScrollView"))->contentSize().width : 0);
}

}  // namespace
}  // namespace qx::ui
