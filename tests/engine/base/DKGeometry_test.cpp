// Geometry: matrix products and inverses, boxes, decomposition and rebuild, and the image
// placement example.
#include "engine/base/DKGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The translations get a looser tolerance, since float rounding error grows with the size of the
// number. The checks are non-fatal, so one wrong entry does not hide the rest.
void ExpectMatrix(const __DK_MATRIX& m, float a, float b, float c, float d, float e, float f) {
  EXPECT_NEAR(a, m.a, 1e-5);
  EXPECT_NEAR(b, m.b, 1e-5);
  EXPECT_NEAR(c, m.c, 1e-5);
  EXPECT_NEAR(d, m.d, 1e-5);
  EXPECT_NEAR(e, m.e, 1e-4);
  EXPECT_NEAR(f, m.f, 1e-4);
}

TEST(DKGeometry, MatrixProductsAndInverse) {
  __DK_MATRIX translate{1, 0, 0, 1, 10, 0}, scale{2, 0, 0, 2, 0, 0}, r;
  // The left operand applies first: the origin moves to x = 10 and is then doubled to 20. In the
  // reverse order below it is scaled first, so the move stays 10.
  MatrixMulpy(translate, scale, r);
  ExpectMatrix(r, 2, 0, 0, 2, 20, 0);
  MatrixMulpy(scale, translate, r);
  ExpectMatrix(r, 2, 0, 0, 2, 10, 0);
  __DK_MATRIX alias = translate;
  // The output is also the left operand here, so the product must not read entries it has already
  // overwritten.
  MatrixMulpy(alias, scale, alias);
  ExpectMatrix(alias, 2, 0, 0, 2, 20, 0);
  ASSERT_TRUE(InvertMatrix({1, 0, 0, 1, 5, 7}, r));
  ExpectMatrix(r, 1, 0, 0, 1, -5, -7);
  // A determinant of 0.00005 is not zero but still counts as singular. The nines show whether a
  // refused inversion wrote to its output.
  __DK_MATRIX untouched{9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(InvertMatrix({0.00005f, 0, 0, 1, 0, 0}, untouched));
  EXPECT_EQ(9, untouched.a);
}

TEST(DKGeometry, PointsAndBoxes) {
  __DK_MATRIX quarter{0, 1, -1, 0, 0, 0};
  __DK_POS p{1, 1};
  TransformPos(quarter, p);
  EXPECT_DOUBLE_EQ(-1, p.x);
  EXPECT_DOUBLE_EQ(1, p.y);
  // The corners land on (0,0), (0,2), (-1,0) and (-1,2), so the bounds run from -1 to 0 in x and
  // from 0 to 2 in y.
  __DK_BOX b = TransformBox2Bounding(quarter, {0, 0, 2, 1});
  EXPECT_DOUBLE_EQ(-1, b.x0);
  EXPECT_DOUBLE_EQ(0, b.y0);
  EXPECT_DOUBLE_EQ(0, b.x1);
  EXPECT_DOUBLE_EQ(2, b.y1);
  // Boxes sharing an edge meet in a zero-width box at x = 1, which is distinct from the zeros
  // returned for disjoint boxes.
  __DK_BOX touch = GetBoxIntersect({0, 0, 1, 1}, {1, 0, 2, 1});
  EXPECT_DOUBLE_EQ(1, touch.x0);
  EXPECT_DOUBLE_EQ(1, touch.x1);
  __DK_BOX none = GetBoxIntersect({0, 0, 1, 1}, {2, 2, 3, 3});
  EXPECT_EQ(0, none.x0 + none.y0 + none.x1 + none.y1);
  EXPECT_DOUBLE_EQ(5, Pos2BoxMinDist({3, 4}, {0, 0, 0, 0}));
  // The box is given with its corners swapped and must still contain the point.
  EXPECT_DOUBLE_EQ(0, Pos2BoxMinDist({0.5, 0.5}, {1, 1, 0, 0}));
  EXPECT_DOUBLE_EQ(0, CharDir2RotateAngle(45));
  EXPECT_NEAR(M_PI / 2, VectorAngle(1, 0, 0, 1), 1e-12);
  EXPECT_NEAR(-M_PI / 2, VectorAngle(1, 0, 0, -1), 1e-12);
  // An off-diagonal of 0.00005 is within tolerance, while a negative diagonal counts as rotation
  // even with zero off-diagonals.
  EXPECT_FALSE(IsRotateOrSkewMatrix({1, 0.00005f, 0, 1, 0, 0}));
  EXPECT_TRUE(IsRotateOrSkewMatrix({-1, 0, 0, 1, 0, 0}));
}

TEST(DKGeometry, AnalyzeAndRebuild) {
  struct Case {
    const char* name;
    __DK_MATRIX m;
    double sx, rot, skew, sy;
  };
  // A mirror in x comes out as a half turn with a negative y scale: the turn gives (-1, -1) and sy
  // = -1 flips y back.
  const Case kCases[] = {
      {"scale and move", {2, 0, 0, 3, 4, 5}, 2, 0, 0, 3},
      {"quarter turn", {0, 1, -1, 0, 0, 0}, 1, M_PI / 2, 0, 1},
      {"mirror", {-1, 0, 0, 1, 0, 0}, 1, M_PI, 0, -1},
      {"skewed", {1.5f, 0.5f, 0.7f, 2.2f, -3, 8}, NAN, NAN, NAN, NAN},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    double sx, rot, skew, sy, tx, ty;
    AnalyzeMatrix(c.m, sx, rot, skew, sy, tx, ty);
    // NaN marks a row with no expected parts; such a row is judged by its rebuilt matrix alone.
    if (!std::isnan(c.sx)) {
      EXPECT_NEAR(c.sx, sx, 1e-6);
      EXPECT_NEAR(c.rot, rot, 1e-6);
      EXPECT_NEAR(c.skew, skew, 1e-6);
      EXPECT_NEAR(c.sy, sy, 1e-6);
    }
    __DK_MATRIX back;
    CalcMatrix(sx, rot, skew, sy, tx, ty, back);
    ExpectMatrix(back, c.m.a, c.m.b, c.m.c, c.m.d, c.m.e, c.m.f);
  }
}

TEST(DKGeometry, ImagePlacementExample) {
  CdRect rect{0, 0, 100, 50};
  CdParallelogram par(CdPoint(10, 20), CdSize(200, 0), CdSize(0, 100));
  DKTranStruct t = CalculateTranStruct(rect, par);
  EXPECT_NEAR(2, t.scale.x, 1e-9);
  EXPECT_NEAR(2, t.scale.y, 1e-9);
  EXPECT_NEAR(0, t.skewDeg, 1e-9);
  EXPECT_NEAR(0, t.rotationDeg, 1e-9);
  // The offset joins the centres: (110, 70) for the parallelogram minus (50, 25) for the rectangle
  // is (60, 45).
  EXPECT_NEAR(60, t.offset.x, 1e-9);
  EXPECT_NEAR(45, t.offset.y, 1e-9);
}

}  // namespace
