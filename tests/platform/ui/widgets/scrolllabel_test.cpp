// The scrolling label: text that fits stays put, text that does not runs round while the
// label is in a window, a restart puts it back at rest, and leaving the window stops it.
#include "platform/ui/widgets/scrolllabel.h"

#include <gtest/gtest.h>

#include "platform/ui/testdriver.h"
#include "platform/ui/ui.h"
#include "tests/support/testenv.h"

namespace {

using namespace qx::ui;

// Puts labels of a fixed width in a key window and steps a virtual clock to see whether, when and
// how far their text moves. A run starts after a pause at rest, carries the text by its width plus
// a gap, and ends at rest before the next pause. The tests read the offset and the run counter at
// chosen moments.
class ScrollLabelTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    UseVirtualTime();
    window_ = View::make<Window>();
    window_->makeKeyAndVisible();
  }
  void TearDown() override {
    window_.reset();
    LoopTest::TearDown();
  }
  std::shared_ptr<ScrollLabel> Make(const std::string& text, double width = 60) {
    auto label = View::make<ScrollLabel>(Rect(0, 0, width, 37), 4.0, 0);
    label->setFont(Font::systemFont(16));
    label->setText(text);
    window_->addSubview(label);
    return label;
  }
  std::shared_ptr<Window> window_;
};

TEST_F(ScrollLabelTest, OnlyTextWiderThanTheLabelRuns) {
  struct Case { const char* name; const char* text; bool runs; };
  const Case kCases[] = {
      {"fits", "管理", false},
      {"too wide", "一个很长很长的栏目名称", true},
      {"empty", "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto label = Make(c.text);
    EXPECT_EQ(c.runs, label->needsScrolling());
    // One second past the pause is inside the first run, so a moving label shows a positive offset
    // and a count of 1.
    UITestDriver::advance(ScrollLabel::kPauseSeconds + 1);
    EXPECT_EQ(c.runs, label->scrollOffset() > 0);
    EXPECT_EQ(c.runs ? 1 : 0, label->runCount());
    label->removeFromSuperview();
  }
}

TEST_F(ScrollLabelTest, ARunGoesRoundAndARestartBeginsAgain) {
  auto label = Make("一个很长很长的栏目名称");
  const double distance = label->font().widthOf(label->text()) + ScrollLabel::kGap;
  UITestDriver::advance(ScrollLabel::kPauseSeconds + 2);  // half of the 4-second linear run
  EXPECT_NEAR(distance / 2, label->scrollOffset(), distance / 20);
  // 2 + 2.1 = 4.1 seconds, just past the 4-second run, so the label is 0.1 seconds into its next
  // pause.
  UITestDriver::advance(2.1);
  EXPECT_DOUBLE_EQ(0, label->scrollOffset()) << "back at rest between runs";
  // With that 0.1 already spent, a full pause from here lands just inside the second run.
  UITestDriver::advance(ScrollLabel::kPauseSeconds);
  EXPECT_EQ(2, label->runCount());
  label->restartLabel();
  EXPECT_DOUBLE_EQ(0, label->scrollOffset());
  label->removeFromSuperview();
  UITestDriver::advance(5);
  EXPECT_DOUBLE_EQ(0, label->scrollOffset()) << "out of the window it stays still";
  // Neither the restart nor the time outside the window began a third run.
  EXPECT_EQ(2, label->runCount());
}

}  // namespace
