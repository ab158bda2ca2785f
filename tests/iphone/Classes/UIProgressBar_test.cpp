// The progress bar: the fill's share of the range measured from the minimum and clamped, an
// empty range that divides by nothing, the cap kept inside the fill, and goldens at 0, 50 and
// 100 %. Set QX_UPDATE_GOLDEN=1 to rewrite the goldens.
#include "iphone/Classes/UIProgressBar.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;

// The tests go from arithmetic to pixels: fraction and fillEnd are checked as numbers first, then
// Rendered draws a bar and compares the picture with fillEnd, and last the goldens fix the whole
// look.
class ProgressBarTest : public qx::ui::test::UITest {};

// In points. Rendered draws at scale 1, so these are also its pixel counts, and a fill position
// can be compared with a column number.
constexpr double kW = 200, kH = 20;

TEST_F(ProgressBarTest, FillIsTheValuesShareOfTheRange) {
  struct Case { const char* name; float min, max, cur; double fraction; };
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  // For 50 to 150 at 100 the share is (100 - 50) / (150 - 50) = 0.5. An empty or inverted range
  // gives 0, although 5 in the range 10 to 0 would work out as a half. NaN needs its own care
  // because every ordered comparison with it is false.
  const Case kCases[] = {
      {"empty", 0, 1, 0, 0},
      {"half", 0, 1, 0.5f, 0.5},
      {"full", 0, 1, 1, 1},
      {"above the maximum is full", 0, 1, 3, 1},
      {"below the minimum is empty", 0, 1, -2, 0},
      {"measured from the minimum", 50, 150, 100, 0.5},
      {"at the minimum of a raised range", 50, 150, 50, 0},
      {"maximum equal to minimum", 5, 5, 5, 0},
      {"inverted range", 10, 0, 5, 0},
      {"not a number", 0, 1, kNaN, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto bar = View::make<UIProgressBar>(Rect(0, 0, kW, kH));
    bar->setMinValue(c.min);
    bar->setMaxValue(c.max);
    bar->setCurrentValue(c.cur);
    EXPECT_DOUBLE_EQ(c.fraction, bar->fraction());
    // The fill runs between the two insets, not the full width: a half ends at 100 whatever the
    // inset is.
    EXPECT_DOUBLE_EQ(UIProgressBar::kFillInset + c.fraction * (kW - 2 * UIProgressBar::kFillInset),
                     bar->fillEnd());
  }
}

// Pixel colour on the bar's middle line at x (points), rendered at scale 1 on black.
class Rendered {
 public:
  // Blue fill, green remainder and black ground keep the parts apart by channel. No range is set,
  // so values are shares of the default 0 to 1. The picture is taken once, here; changing bar()
  // later does not alter it.
  explicit Rendered(float value) {
    root_ = View::make<View>(Rect(0, 0, kW, kH));
    root_->setBackgroundColor(Color::black());
    bar_ = View::make<UIProgressBar>(Rect(0, 0, kW, kH));
    bar_->setProgressColor(Color::rgb255(0, 0, 255));
    bar_->setProgressRemainingColor(Color::rgb255(0, 255, 0));
    bar_->setCurrentValue(value);
    root_->addSubview(bar_);
    img_ = RenderView(*root_, 1);
  }
  bool IsFill(double x) const {
    Color c = img_->pixelAt(static_cast<int>(x), static_cast<int>(kH / 2));
    // Tight limits, so an edge pixel blended with its neighbour does not count as fill.
    return c.b() > 0.9 && c.g() < 0.1;
  }
  int FillPixels() const {
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        Color c = img_->pixelAt(x, y);
        // Looser than IsFill and run over the whole picture, so that even a partly covered blue
        // pixel shows up in the zero test.
        if (c.b() > 0.5 && c.g() < 0.5) ++n;
      }
    return n;
  }
  int LastFillColumn() const {
    // Stays -1 when the middle line has no fill at all.
    int last = -1;
    for (int x = 0; x < kW; ++x) if (IsFill(x + 0.5)) last = x;
    return last;
  }
  UIProgressBar& bar() { return *bar_; }

 private:
  std::shared_ptr<View> root_;
  std::shared_ptr<UIProgressBar> bar_;
  ImagePtr img_;
};

TEST_F(ProgressBarTest, CapStaysInsideTheFill) {
  struct Case { const char* name; float value; };
  // At 0.02 the fill is less than 4 points wide on a bar 20 high, where a cap could most easily
  // stick out.
  const Case kCases[] = {{"a sliver", 0.02f}, {"a third", 0.33f}, {"nearly full", 0.97f}, {"full", 1.0f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rendered r(c.value);
    double end = r.bar().fillEnd();
    EXPECT_TRUE(r.IsFill(UIProgressBar::kFillInset + 0.5));
    // The margins allow for a blended edge: with an end at 66.3 the last column may be 64 to 67.
    EXPECT_LE(r.LastFillColumn(), std::ceil(end)) << "fill drawn past the value";
    EXPECT_GE(r.LastFillColumn(), std::floor(end) - 2) << "fill stops short of the value";
  }
}

TEST_F(ProgressBarTest, ZeroShowsOnlyTrackAndOutline) {
  Rendered r(0);
  EXPECT_EQ(0, r.FillPixels());
  Rendered full(1);
  EXPECT_TRUE(full.IsFill(kW - UIProgressBar::kFillInset - 2));
  EXPECT_FALSE(full.IsFill(kW - 1)) << "the outline stays outside the fill";
}

TEST_F(ProgressBarTest, MatchesItsGoldens) {
  struct Case { const char* file; float value; };
  // These values are on a scale of 100, so the maximum is raised below. The bar's colours are left
  // alone, which makes the goldens pin the defaults.
  const Case kCases[] = {{"widgets_progress_0.png", 0}, {"widgets_progress_50.png", 50},
                         {"widgets_progress_100.png", 100}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    auto root = View::make<View>(Rect(0, 0, 240, 40));
    root->setBackgroundColor(Color::rgb255(200, 20, 46));
    auto bar = View::make<UIProgressBar>(Rect(20, 10, 200, 20));
    bar->setMaxValue(100);
    bar->setCurrentValue(c.value);
    root->addSubview(bar);
    ImagePtr img = RenderView(*root, 2);
    ASSERT_TRUE(img);
    qx::ui::test::ExpectMatchesGolden(*img, c.file);
  }
}

}  // namespace
