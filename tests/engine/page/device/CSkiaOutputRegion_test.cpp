// Regions of whole pixels: the whole plane, rounding of boxes, path coverage, and the set
// operations.
#include "engine/page/device/CSkiaOutputRegion.h"

#include "engine/page/device/CSkiaOutputPath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectBox(const __DK_BOX& want, const __DK_BOX& got) {
  // Exact comparison is fine here, because the region's bounds are whole pixels.
  EXPECT_EQ(want.x0, got.x0);
  EXPECT_EQ(want.y0, got.y0);
  EXPECT_EQ(want.x1, got.x1);
  EXPECT_EQ(want.y1, got.y1);
}

TEST(SkiaOutputRegion, Bounds) {
  struct Case {
    const char* name;
    void (*build)(CSkiaOutputRegion&);
    __DK_BOX want;
  };
  // The whole plane is reported as the reversed box 0 0 −1 −1, which keeps it apart from an empty
  // region, 0 0 0 0. Halves round away from zero: 9.5 goes to 10 and −2.5 to −3, while −1.4 goes
  // to −1.
  const Case kCases[] = {
      {"new region is the whole plane", [](CSkiaOutputRegion&) {}, {0, 0, -1, -1}},
      {"intersected with a box rounds half away",
       [](CSkiaOutputRegion& r) { r.Intersect(__DK_BOX{0.4, 0.4, 9.5, 9.6}); }, {0, 0, 10, 10}},
      {"a reversed box is normalised first",
       [](CSkiaOutputRegion& r) { r.Intersect(__DK_BOX{9.5, 9.6, 0.4, 0.4}); }, {0, 0, 10, 10}},
      {"negative halves round away from zero",
       [](CSkiaOutputRegion& r) { r.Intersect(__DK_BOX{-2.5, -1.4, 1, 1}); }, {-3, -1, 1, 1}},
      {"union with the whole plane stays whole",
       [](CSkiaOutputRegion& r) { r.Union(__DK_BOX{0, 0, 5, 5}); }, {0, 0, -1, -1}},
      {"union of two boxes",
       [](CSkiaOutputRegion& r) {
         // The region has to be cut down first, as a union with the whole plane would stay whole.
         // The bounds then span both boxes and the gap between them.
         r.Intersect(__DK_BOX{0, 0, 2, 2});
         r.Union(__DK_BOX{5, 6, 7, 8});
       },
       {0, 0, 7, 8}},
      {"reset gives the whole plane back",
       [](CSkiaOutputRegion& r) {
         r.Intersect(__DK_BOX{0, 0, 2, 2});
         r.Reset();
       },
       {0, 0, -1, -1}},
      {"an even-odd hole one pixel wide",
       [](CSkiaOutputRegion& r) {
         CSkiaOutputPath star;
         for (int i = 0; i < 5; ++i) {
           double a = -M_PI / 2 + i * 4 * M_PI / 5;
           // No MoveTo comes first, so the contour begins at the origin. The added edges pass left
           // of x = 50 and do not change the winding in the tested column.
           star.Line(50 + 40 * std::cos(a), 50 + 40 * std::sin(a));
         }
         star.CloseSubPath();
         star.SetFillMode(DK_FILLMODE_EVENODD);
         // This column lies wholly in the star's inner pentagon, which is wound twice and so left
         // out by even-odd. Nothing remains, and the bounds are all zero.
         r.Intersect(__DK_BOX{50, 45, 51, 55});
         r.Intersect(&star);
       },
       {0, 0, 0, 0}},
      {"a path past what cairo addresses is cut there",
       [](CSkiaOutputRegion& r) {
         CSkiaOutputPath p;
         // The rectangle runs from −1e8 to 1e8. Cairo's 24.8 fixed-point coordinates stop at a
         // whole part of 8388607, so the bounds end there on each side.
         p.AddRectangle(-1e8, -1e8, 2e8, 2e8);
         r.Intersect(&p);
       },
       {-8388607, -8388607, 8388607, 8388607}},
      {"a tall slanted shape",
       [](CSkiaOutputRegion& r) {
         CSkiaOutputPath p;
         p.MoveTo(0, 0);
         p.Line(10, 0);
         // At 200000 rows the shape is far taller than the 32767 a cairo image surface allows, yet
         // its full height must come back. The slant makes the bounds take x from different rows:
         // 0 at the top, 20 at the bottom.
         p.Line(20, 200000);
         p.Line(10, 200000);
         p.CloseSubPath();
         r.Intersect(&p);
       },
       {0, 0, 20, 200000}},
      {"a path's pixels",
       [](CSkiaOutputRegion& r) {
         CSkiaOutputPath p;
         p.AddRectangle(2.3, 3.7, 4, 2);  // centres from 2.5 to 5.5, 4.5 to 5.5
         // The last covered pixels are 5 and 5, and the right and bottom bounds are exclusive,
         // hence 6 and 6.
         r.Intersect(&p);
       },
       {2, 4, 6, 6}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CSkiaOutputRegion r;
    c.build(r);
    ExpectBox(c.want, r.GetBounds());
  }
}

TEST(SkiaOutputRegion, Tests) {
  CSkiaOutputRegion whole;
  EXPECT_TRUE(whole.IsVisible(__DK_POS{-1e9, 1e9}));
  EXPECT_TRUE(whole.ContainsRect(__DK_BOX{-1e6, -1e6, 1e6, 1e6}));
  EXPECT_FALSE(whole.IsVisible(__DK_BOX{1, 1, 1, 5}));  // holds no pixel

  CSkiaOutputRegion r;
  r.Intersect(__DK_BOX{0, 0, 10, 10});
  CSkiaOutputPath tri;
  tri.MoveTo(0, 0);
  tri.Line(10, 0);
  tri.Line(0, 10);
  tri.CloseSubPath();
  // Leaves the half of the square above the diagonal x + y = 10, a region whose bounds say much
  // less than its pixels do.
  r.Intersect(&tri);
  struct Case {
    const char* name;
    __DK_POS p;
    bool in;
  };
  // Points are rounded to a pixel with halves away from zero, so −0.4 belongs to pixel 0 but −0.5
  // already to pixel −1, outside the region.
  const Case kCases[] = {{"near the corner", {1, 1}, true},
                         {"past the diagonal", {8, 8}, false},
                         {"rounds to pixel 0", {-0.4, 0.4}, true},
                         {"rounds to pixel -1", {-0.5, 0}, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.in, r.IsVisible(c.p));
  }
  // The box overlaps the region's bounds but starts at 7 7, past the diagonal, so the test must
  // look at the pixels themselves.
  EXPECT_TRUE(r.IsVisible(__DK_BOX{7, 7, 12, 12}) == false);
  EXPECT_TRUE(r.IsVisible(__DK_BOX{0, 0, 3, 3}));
  EXPECT_TRUE(r.ContainsRect(__DK_BOX{0, 0, 3, 3}));
  // IsVisible asks for one shared pixel, ContainsRect for all of them: the corner at 8 8 is
  // missing here.
  EXPECT_FALSE(r.ContainsRect(__DK_BOX{0, 0, 9, 9}));

  CSkiaOutputRegion other;
  other.Intersect(__DK_BOX{20, 20, 30, 30});
  // The two parts do not touch. Intersecting with the second one afterwards must drop the triangle
  // completely.
  r.Union(&other);
  EXPECT_TRUE(r.IsVisible(__DK_POS{25, 25}));
  r.Intersect(&other);
  ExpectBox({20, 20, 30, 30}, r.GetBounds());
  CSkiaOutputRegion all;
  // The whole plane is neutral for an intersection but takes over in a union, as the last step
  // shows.
  r.Intersect(&all);  // the whole plane changes nothing
  ExpectBox({20, 20, 30, 30}, r.GetBounds());
  r.Union(&all);
  ExpectBox({0, 0, -1, -1}, r.GetBounds());
}

}  // namespace
