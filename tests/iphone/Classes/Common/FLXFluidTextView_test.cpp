// The growing text view: heights from the line height and padding, heights kept when the font
// changes later, and when content-size changes are announced and scrolled.
#include "iphone/Classes/Common/FLXFluidTextView.h"

#include <cmath>

#include "platform/foundation/notificationcenter.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;

class FluidTest : public qx::ui::test::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    qx::NotificationCenter::Default().AddObserver(
        this, FLXFluidTextView::kHeightConstraintDidChangeNotification,
        [this](const qx::Notification& n) { posts_.push_back(n.object); });
  }
  void TearDown() override {
    qx::NotificationCenter::Default().RemoveObserver(this);
    UITest::TearDown();
  }
  std::vector<const void*> posts_;
};

TEST_F(FluidTest, HeightsFollowLineHeightAndPadding) {
  struct Case { const char* name; double size; EdgeInsets inset; unsigned minLines, maxLines; };
  const Case kCases[] = {
      {"chat box, 1 to 3 lines", 15, EdgeInsets(8, 5, 8, 5), 1, 3},
      {"no padding", 17, EdgeInsets(0, 0, 0, 0), 2, 5},
      {"uneven padding", 13, EdgeInsets(3, 0, 10, 0), 1, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FLXFluidTextView v(Rect(0, 0, 240, 40));
    v.setFont(Font::systemFont(c.size));
    v.setTextContainerInset(c.inset);
    v.setMinimumNumberOfLines(c.minLines);
    v.setMaximumNumberOfLines(c.maxLines);
    double lh = Font::systemFont(c.size).lineHeight(), pad = c.inset.top + c.inset.bottom;
    EXPECT_EQ(static_cast<unsigned>(std::ceil(lh * c.minLines + pad)), v.minimumHeight());
    EXPECT_EQ(static_cast<unsigned>(std::ceil(lh * c.maxLines + pad)), v.maximumHeight());
    EXPECT_EQ(pad, FLXFluidTextView::padding(v));
  }
}

TEST_F(FluidTest, HeightsKeepTheFontInForceWhenSet) {
  FLXFluidTextView v(Rect(0, 0, 240, 40));
  v.setFont(Font::systemFont(12));
  v.setMaximumNumberOfLines(3);
  unsigned before = v.maximumHeight();
  v.setFont(Font::systemFont(24));
  v.setTextContainerInset(EdgeInsets(20, 0, 20, 0));
  EXPECT_EQ(before, v.maximumHeight());
  v.setMaximumNumberOfLines(3);
  EXPECT_GT(v.maximumHeight(), before);
}

TEST_F(FluidTest, ContentSizeChangesAreAnnouncedAndScrolled) {
  auto w = ShowWindow();
  auto v = View::make<FLXFluidTextView>(Rect(0, 0, 200, 40));
  w->addSubview(v);
  // Empty text: nothing posted, nothing scrolled.
  v->setContentSize(Size(200, 300));
  EXPECT_TRUE(posts_.empty());
  EXPECT_EQ(0, v->contentOffset().y);

  // Typing at the end until the text is taller than the box: announced, bottom in view.
  UITestDriver::tap(v.get());
  for (int i = 0; i < 6; ++i) UITestDriver::type("第" + std::to_string(i) + "行文字\n");
  ASSERT_FALSE(posts_.empty());
  EXPECT_EQ(v.get(), posts_.back());
  double overflow = v->contentSize().height - 40;
  ASSERT_GT(overflow, 0);
  EXPECT_EQ(overflow, v->contentOffset().y);

  // Caret in the middle: announced, not scrolled.
  size_t before = posts_.size();
  v->setContentOffset(Point(0, 0));
  v->setSelectedRange(TextRange(2, 0));
  v->setContentSize(Size(200, v->contentSize().height + 20));
  EXPECT_EQ(before + 1, posts_.size());
  EXPECT_EQ(0, v->contentOffset().y);

  // Content not taller than the box: announced, not scrolled.
  v->setSelectedRange(TextRange(Utf16Length(v->text()), 0));
  v->setContentSize(Size(200, 30));
  EXPECT_EQ(before + 2, posts_.size());
  EXPECT_EQ(0, v->contentOffset().y);
}

}  // namespace
