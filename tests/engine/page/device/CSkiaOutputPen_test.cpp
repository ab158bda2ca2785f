// The pen's rules over its paint: minimum width, the transform's scale, caps and joins, and
// the minimum dash.
#include "engine/page/device/CSkiaOutputPen.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SkiaOutputPen, StrokeWidth) {
  struct Case {
    const char* name;
    // Elements a and b alone set the expected scale, √(a² + b²): 3 and 4 give 5, and the sign of
    // −4 drops out.
    float a, b;
    bool transform;
    double width;
    double want;
  };
  // The minimum applies after scaling. Width 2 under a scale of 0.01 comes to 0.02 and is raised
  // to 0.75, while 1.5 is already above it and stays.
  const Case kCases[] = {
      {"width 0 is raised to 0.75", 1, 0, false, 0, 0.75},
      {"width 2 under a = 0, b = 3", 0, 3, true, 2, 6},
      {"width 2 under a = -4, b = 0", -4, 0, true, 2, 8},
      {"width 1 under a rotation and scale of 5", 3, 4, true, 1, 5},
      {"a tiny scale keeps the minimum", 0.01f, 0, true, 2, 0.75},
      {"width 1.5", 1, 0, false, 1.5, 1.5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CSkiaOutputPen pen;
    // The minimum does not touch a new pen; its width stays 0 until SetPenWidth is called, even
    // when that call passes 0.
    EXPECT_EQ(0, pen.Paint().strokeWidth);  // hairline until set
    // The transform is in place before the width is set, so SetPenWidth can take its scale into
    // account.
    if (c.transform) {
      __DK_MATRIX m;
      m.a = c.a;
      m.b = c.b;
      pen.SetTransform(m);
    }
    pen.SetPenWidth(c.width);
    EXPECT_NEAR(c.want, pen.Paint().strokeWidth, 1e-6);
  }
}

TEST(SkiaOutputPen, CapsAndJoins) {
  struct Cap {
    int value;
    cairo_line_cap_t want;
  };
  // Values 16 to 18 give the same caps as 0 to 2, and a value outside both groups, such as 7,
  // gives the flat cap.
  for (const Cap& c : {Cap{0, CAIRO_LINE_CAP_BUTT}, Cap{1, CAIRO_LINE_CAP_SQUARE},
                       Cap{2, CAIRO_LINE_CAP_ROUND}, Cap{16, CAIRO_LINE_CAP_BUTT},
                       Cap{17, CAIRO_LINE_CAP_SQUARE}, Cap{18, CAIRO_LINE_CAP_ROUND},
                       Cap{7, CAIRO_LINE_CAP_BUTT}}) {
    SCOPED_TRACE(c.value);
    CSkiaOutputPen pen;
    pen.SetLineCap(c.value);
    EXPECT_EQ(c.want, pen.Paint().cap);
    CSkiaOutputPen both;
    // The first argument decides the paint's one cap. For value 0 the result must be flat although
    // the second argument, 2, would mean round.
    both.SetLineCap(c.value, 2, 0);
    EXPECT_EQ(c.want, both.Paint().cap);
  }
  struct Join {
    int value;
    cairo_line_join_t want;
  };
  for (const Join& j : {Join{0, CAIRO_LINE_JOIN_MITER}, Join{1, CAIRO_LINE_JOIN_BEVEL},
                        Join{2, CAIRO_LINE_JOIN_ROUND}, Join{3, CAIRO_LINE_JOIN_MITER},
                        Join{9, CAIRO_LINE_JOIN_MITER}}) {
    SCOPED_TRACE(j.value);
    CSkiaOutputPen pen;
    // Bevel is set first so that an unknown value such as 9 can be seen to go back to miter, not
    // merely to leave the old join alone.
    pen.SetLineJoin(1);
    pen.SetLineJoin(j.value);
    EXPECT_EQ(j.want, pen.Paint().join);
  }
  CSkiaOutputPen pen;
  pen.SetLineMiterLimit(7);
  pen.SetLineMiterLimit(-1);  // ignored
  EXPECT_EQ(7, pen.Paint().miterLimit);
  pen.SetPenColor({1, 2, 3, 4});
  // The colour's members run blue, green, red, alpha and pack from the lowest byte up, so 1 ends
  // up lowest and the alpha 4 highest.
  EXPECT_EQ(0x04030201u, pen.Paint().color);
}

TEST(SkiaOutputPen, MinimumDash) {
  struct Case {
    const char* name;
    std::vector<double> lengths;
    double offset;
    std::vector<double> want;  // empty: solid
  };
  // Even entries are dashes and odd ones gaps. The raised dash is a twentieth of the longest gap
  // but at least 0.015: a gap of 4 gives 0.2, while 0.2 would give 0.01 and gets 0.015. In the
  // fourth case 30 / 20 = 1.5 replaces both 0 and 0.01. A dash of 0.02 is kept although 10 / 20 is
  // larger.
  const Case kCases[] = {
      {"dots far apart get a twentieth of the gap", {0, 4}, 0, {0.2, 4}},
      {"dots close together get 0.015", {0, 0.2}, 0, {0.015, 0.2}},
      {"dashes of 0.02 stay", {0.02, 10}, 1.5, {0.02, 10}},
      {"longest dash and gap decide", {0, 1, 0.01, 30}, 0, {1.5, 1, 1.5, 30}},
      {"ordinary dashes stay", {6, 3}, 2, {6, 3}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CSkiaOutputPen pen;
    std::vector<double> lengths = c.lengths;
    pen.SetDashPatternAndOffset(lengths.data(), static_cast<int>(lengths.size()), c.offset);
    EXPECT_FALSE(pen.Paint().HasDash());  // solid until the style is custom
    pen.SetDashStyle(DK_DASHSTYLE_CUSTOM);
    // Stops the test on a wrong count, since the loop below indexes both vectors by the expected
    // size.
    ASSERT_EQ(c.want.size(), pen.Paint().Dash().size());
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_NEAR(c.want[i], pen.Paint().Dash()[i], 1e-9);
    // The offset passes through unchanged even when dashes are raised.
    EXPECT_EQ(c.offset, pen.Paint().DashPhase());
    pen.SetDashStyle(DK_DASHSTYLE_SOLID);
    EXPECT_FALSE(pen.Paint().HasDash());
  }
  // With the custom style in force, a new pattern applies at once; bad patterns are ignored.
  CSkiaOutputPen pen;
  pen.SetDashStyle(DK_DASHSTYLE_CUSTOM);
  // The custom style without a pattern still draws solid.
  EXPECT_FALSE(pen.Paint().HasDash());
  double d[] = {5, 5};
  pen.SetDashPatternAndOffset(d, 2, 0);
  EXPECT_TRUE(pen.Paint().HasDash());
  pen.SetDashPatternAndOffset(nullptr, 2, 0);
  pen.SetDashPatternAndOffset(d, 0, 0);
  // A null pointer or a count of 0 leaves the earlier pattern of two lengths in force.
  EXPECT_EQ(2u, pen.Paint().Dash().size());
}

}  // namespace
