// Shadings and patterns on a real target, sampled at chosen pixels: axial extend rules,
// periods and directions, radial stops and degenerate circles, the triangle's exact
// corners, pattern cells, mirroring and clamped cell counts.
#include "engine/page/device/CCPKSkiaOutputSystem.h"

#include "engine/page/device/CCPKSkiaOutputImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;

// The page starts out white, a colour that none of the shadings use, so a white pixel means
// nothing was painted there. As with the device's other targets, words must outlive dev, and the
// member order sees to that.
struct ShadingPage {
  ShadingPage(int w, int h) : width(w), words(static_cast<size_t>(w) * h, kWhite) {
    bmp.width = w;
    bmp.height = h;
    bmp.format = DK_BITMAP_OPAQUE;
    bmp.rowBytes = 4 * w;
    bmp.resolution = 96;
    bmp.pixels = words.data();
    EXPECT_EQ(1, dev.BeginPage(DK_OUTPUTDEV_BITMAP, &bmp, false, nullptr, nullptr));
  }
  uint32_t At(int x, int y) const { return words[static_cast<size_t>(y) * width + x]; }
  // The shift binds tighter than &, so this takes bits 16 to 23.
  int Red(int x, int y) const { return At(x, y) >> 16 & 0xFF; }
  int Blue(int x, int y) const { return At(x, y) & 0xFF; }
  int width;
  std::vector<uint32_t> words;
  __DK_OUTPUTBITMAP bmp;
  CCPKSkiaOutputSystem dev;
};

// The members run blue, green, red, alpha, which is why red has its 255 in third place.
const __DK_RGBQUAD kRedQuad{0, 0, 255, 255}, kBlueQuad{255, 0, 0, 255}, kGreenQuad{0, 255, 0, 255};

// Builds a red-to-blue axis and leaves the period fields mapType and mapUnit at their defaults;
// tests that need a repeat set them afterwards.
__DK_ARSHADINGPARAMBASE Axial(double x0, double y0, double x1, double y1, int extend) {
  __DK_ARSHADINGPARAMBASE p;
  p.start = {x0, y0};
  p.end = {x1, y1};
  p.startColor = kRedQuad;
  p.endColor = kBlueQuad;
  p.extend = extend;
  return p;
}

TEST(DeviceShadings, AxialExtendRulesUnderAWiderClip) {
  struct Row {
    const char* name;
    int extend;
    uint32_t before, after;  // pixels 25 and 175, left of the start and right of the end
  };
  // The value works as two bits: 1 continues the start colour, 2 the end colour, and 3 does both.
  const Row kRows[] = {
      {"extend 0 paints the axis only", 0, kWhite, kWhite},
      {"extend 1 continues the start", 1, 0xFFFF0000, kWhite},
      {"extend 2 continues the end", 2, kWhite, 0xFF0000FF},
      {"extend 3 covers the clip", 3, 0xFFFF0000, 0xFF0000FF},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ShadingPage page(220, 10);
    // The clip is wider than the axis, which runs from 50 to 150. Pixels 25 and 175 therefore
    // depend on the extend rule, and 210 on the clip alone.
    page.dev.ClipRect({0, 0, 200, 10}, DK_COMBINE_REPLACE);
    page.dev.OutputAxialShading(Axial(50, 0, 150, 0, row.extend));
    EXPECT_EQ(row.before, page.At(25, 5));
    EXPECT_EQ(row.after, page.At(175, 5));
    EXPECT_GT(page.Red(52, 5), 240);
    EXPECT_GT(page.Blue(148, 5), 240);
    // Colours are taken near the pixel's centre: 100.5 lies 0.505 along the axis, giving a red of
    // about 126, within the margin of 4.
    EXPECT_NEAR(128, page.Red(100, 5), 4);
    EXPECT_EQ(kWhite, page.At(210, 5));  // outside the clip
  }
}

TEST(DeviceShadings, AxialPeriodsAndDirections) {
  ShadingPage page(100, 100);
  __DK_ARSHADINGPARAMBASE p = Axial(0, 0, 100, 0, 3);
  p.mapType = 1;
  // A unit of 25 on an axis of 100 gives four runs from red to blue. Each starts afresh, so pixels
  // 12, 37, 62 and 87 sit at the same phase and must look alike.
  p.mapUnit = 25;
  page.dev.ClipRect({0, 0, 100, 10}, DK_COMBINE_REPLACE);
  page.dev.OutputAxialShading(p);
  for (int period = 0; period < 4; ++period) {
    SCOPED_TRACE(period);
    EXPECT_GT(page.Red(25 * period + 1, 5), 230);
    EXPECT_GT(page.Blue(25 * period + 23, 5), 200);
    EXPECT_NEAR(page.Red(12, 5), page.Red(25 * period + 12, 5), 2);
  }
  // Replacing the clip keeps the vertical run off the rows painted above it.
  page.dev.ClipRect({0, 10, 100, 100}, DK_COMBINE_REPLACE);
  page.dev.OutputAxialShading(Axial(0, 10, 0, 100, 0));
  EXPECT_GT(page.Red(50, 11), 240);
  EXPECT_GT(page.Blue(50, 98), 240);
  EXPECT_EQ(kWhite, ShadingPage(4, 4).At(0, 0));
  ShadingPage none(20, 20);
  // Points 0.00001 apart give no usable direction, so nothing is painted, even though extend 3
  // would otherwise fill the page.
  none.dev.OutputAxialShading(Axial(5, 5, 5.00001, 5, 3));  // coincident points
  EXPECT_EQ(kWhite, none.At(5, 5));
}

// Colours run from the start circle, red, to the end circle, blue; centre and radius change
// together along the way.
__DK_RADIALSHADINGPARAM Radial(double x0, double y0, double r0, double x1, double y1, double r1,
                               int extend) {
  __DK_RADIALSHADINGPARAM p;
  p.start = {x0, y0};
  p.end = {x1, y1};
  p.startRadius = r0;
  p.endRadius = r1;
  p.startColor = kRedQuad;
  p.endColor = kBlueQuad;
  p.extend = extend;
  return p;
}

TEST(DeviceShadings, RadialStopsAndDegenerateCircles) {
  {
    ShadingPage page(120, 120);
    // With the same centre and the same radius there is no way from one circle to the other, so
    // extend 3 has nothing to continue, inside or outside.
    page.dev.OutputRadialShading(Radial(60, 60, 20, 60, 60, 20, 3));
    for (int x : {0, 60, 79, 119}) EXPECT_EQ(kWhite, page.At(x, 60)) << x;
  }
  {
    // Radii 0 to 50 around one centre: red at the centre, blue at the rim, half-way at 25.
    ShadingPage page(120, 120);
    page.dev.OutputRadialShading(Radial(60, 60, 0, 60, 60, 50, 0));
    EXPECT_GT(page.Red(60, 60), 250);
    // The centre of pixel 85 is 25.5 from the middle, 0.51 of the radius, so red is about 125.
    // Pixel 115 lies 55.5 away, outside the end circle.
    EXPECT_NEAR(128, page.Red(85, 60), 6);
    EXPECT_GT(page.Blue(108, 60), 240);
    EXPECT_EQ(kWhite, page.At(115, 60));  // past the end circle, not extended
    EXPECT_EQ(kWhite, page.At(5, 5));
  }
  {
    // Internally tangent circles: the quadratic degenerates, colours stay defined.
    ShadingPage page(120, 120);
    // The centres are 10 apart and the radii differ by 10, so the circles touch at 30 60. The
    // quadratic's leading term, 10² − 10², is then 0, and dividing by it would leave the colours
    // undefined.
    page.dev.OutputRadialShading(Radial(40, 60, 10, 50, 60, 20, 3));
    uint32_t inside = page.At(55, 60);
    EXPECT_NE(kWhite, inside);
    EXPECT_EQ(0xFFu, inside >> 24);
    EXPECT_EQ(0, static_cast<int>(inside >> 8 & 0xFF));  // green never appears
  }
  {
    // A period far below a pixel is clamped, not looped over.
    ShadingPage page(64, 64);
    __DK_RADIALSHADINGPARAM p = Radial(32, 32, 0, 32, 32, 30, 3);
    p.mapType = 1;
    // A radius of 30 would hold 3e8 such periods.
    p.mapUnit = 1e-7;
    page.dev.OutputRadialShading(p);
    EXPECT_NE(kWhite, page.At(40, 32));
  }
  {
    ShadingPage page(20, 20);
    // A negative radius paints nothing, even with both extensions asked for.
    page.dev.OutputRadialShading(Radial(10, 10, -1, 10, 10, 5, 3));
    EXPECT_EQ(kWhite, page.At(10, 10));
  }
}

TEST(DeviceShadings, RadialEllipses) {
  // Eccentricity 1/3 makes the y semi-axis half the x one.
  ShadingPage page(120, 120);
  __DK_RADIALSHADINGPARAM p = Radial(60, 60, 0, 60, 60, 40, 0);
  // The outer circle becomes 40 by 20. A point 35 away is thus inside along x but outside along y,
  // while 15 away along y is inside again.
  p.eccentricity = 1.0 / 3;
  page.dev.OutputRadialShading(p);
  EXPECT_NE(kWhite, page.At(95, 60));
  EXPECT_EQ(kWhite, page.At(60, 95));
  EXPECT_NE(kWhite, page.At(60, 75));
}

TEST(DeviceShadings, TriangleCornersAreExact) {
  ShadingPage page(12, 12);
  __DK_TRISHADINGPARAM t;
  t.vertex[0] = {0, 0, kRedQuad};
  t.vertex[1] = {10, 0, kGreenQuad};
  t.vertex[2] = {0, 10, kBlueQuad};
  page.dev.OutputTriShading(t);
  EXPECT_EQ(0xFFFF0000u, page.At(0, 0));
  // Halfway along an edge each of its two corner colours gives 127.5, cut to 7F, and the third
  // corner adds nothing. The colour is taken at the pixel's own coordinates here, which makes
  // pixel 0 0 exactly red.
  EXPECT_EQ(0xFF7F7F00u, page.At(5, 0));
  EXPECT_EQ(0xFF7F007Fu, page.At(0, 5));
  EXPECT_EQ(kWhite, page.At(9, 9));
  __DK_TRISHADINGPARAM far;
  // This triangle spans 2e12 pixels and covers the whole 12 by 12 page.
  far.vertex[0] = {-1e12, 0, kRedQuad};
  far.vertex[1] = {1e12, 0, kGreenQuad};
  far.vertex[2] = {0, 1e12, kBlueQuad};
  page.dev.OutputTriShading(far);  // clamped to the canvas, not allocated at its size
  EXPECT_EQ(0xFFu, page.At(6, 6) >> 24);
}

/// A 4 × 2 cell whose columns have blue 10, 20, 30 and 40.
std::unique_ptr<IDKOutputImage> Cell() {
  // Each column has its own blue value, so a sampled pixel tells which source column it came from
  // and whether the cell was mirrored.
  auto cell = std::make_unique<CCPKSkiaOutputImage>(4, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      cell->SetPixel(x, y, {static_cast<uint8_t>(10 * (x + 1)), 0, 0, 255});
  return cell;
}

TEST(DeviceShadings, PatternCellsAndMirrors) {
  struct Row {
    const char* name;
    int wrap;
    double xStep;
    std::vector<int> blues;  // pixels 0 to 11 of row 0
  };
  // Mirroring reads the second cell from right to left, which puts the two 40s side by side, and
  // the third cell is normal again. With a step of 6 a cell 4 wide leaves two pixels unpainted,
  // and their blue is the page's 255.
  const Row kRows[] = {
      {"x step 0 takes the bitmap width", 0, 0, {10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40}},
      {"wrap 1 mirrors every second cell", 1, 0, {10, 20, 30, 40, 40, 30, 20, 10, 10, 20, 30, 40}},
      {"a step of 6 leaves gaps", 0, 6, {10, 20, 30, 40, 255, 255, 10, 20, 30, 40, 255, 255}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ShadingPage page(12, 4);
    std::unique_ptr<IDKOutputImage> cell = Cell();
    page.dev.OutputPattern(cell.get(), row.xStep, 0, {0, 0}, {0, 0, 12, 4}, row.wrap,
                           __DK_MATRIX());
    for (int x = 0; x < 12; ++x) EXPECT_EQ(row.blues[x], page.Blue(x, 0)) << x;
    // Row 3 belongs to the second cell down, so this also checks that a y step of 0 takes the
    // bitmap's height of 2.
    EXPECT_EQ(row.blues[5], page.Blue(5, 3));
  }
}

TEST(DeviceShadings, PatternsWithTinyStepsAreBounded) {
  ShadingPage page(16, 16);
  std::unique_ptr<IDKOutputImage> cell = Cell();
  // Steps this small would mean about 145,000 cells along each side, over 2e10 in all, if each one
  // were painted.
  page.dev.OutputPattern(cell.get(), 0.00011, 0.00011, {0, 0}, {0, 0, 16, 16}, 3, __DK_MATRIX());
  EXPECT_EQ(10, page.Blue(0, 0));
  CCPKSkiaOutputImage empty;
  // No expectation follows; the call just has to return.
  page.dev.OutputPattern(&empty, 0, 0, {0, 0}, {0, 0, 16, 16}, 0, __DK_MATRIX());
}

}  // namespace
