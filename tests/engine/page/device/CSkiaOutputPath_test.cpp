// Device paths: the pending-start rule, joins within the tolerance, rectangle snapping,
// reversal, flattening, widening and the whole-pixel hit tests.
#include "engine/page/device/CSkiaOutputPath.h"

#include "engine/page/device/CSkiaOutputPen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The path as text: "M x y", "L x y", "Q ...", "C ...", "Z", separated by spaces.
std::string Dump(const CSkiaOutputPath& path) {
  // Walks the verbs in order while i counts the points used so far. A move or line uses one point,
  // a quad two, a cubic three and a close none, so i stays on the first point of the next verb as
  // long as verbs and points agree.
  std::string out;
  const CDevicePath& d = path.Data();
  size_t i = 0;
  auto pt = [&](size_t k) {
    char b[64];
    // %g keeps six significant digits, which hides small storage differences: the expected texts
    // below can say 10.6 whatever lies past the sixth digit.
    std::snprintf(b, sizeof b, " %g %g", d.Points()[k].x, d.Points()[k].y);
    return std::string(b);
  };
  for (DevVerb v : d.Verbs()) {
    if (!out.empty()) out += " ";
    switch (v) {
      case DevVerb::kMove: out += "M" + pt(i++); break;
      case DevVerb::kLine: out += "L" + pt(i++); break;
      // The index moves on in a separate statement because the order in which the operands of +
      // are evaluated is not something to rely on; several i++ in one expression could swap the
      // points.
      case DevVerb::kQuad: out += "Q" + pt(i) + pt(i + 1); i += 2; break;
      case DevVerb::kCubic: out += "C" + pt(i) + pt(i + 1) + pt(i + 2); i += 3; break;
      case DevVerb::kClose: out += "Z"; break;
    }
  }
  return out;
}

TEST(SkiaOutputPath, PendingStartRule) {
  // build is a plain function pointer, so the lambdas in the table must not capture; everything
  // they need arrives through the path argument.
  struct Case {
    const char* name;
    void (*build)(CSkiaOutputPath&);
    const char* want;
  };
  const Case kCases[] = {
      {"AddLine twice draws a line back to the second start",
       [](CSkiaOutputPath& p) {
         // The first AddLine finds an empty path and opens a contour at 0 0. The second finds the
         // path at 10 0 with no start pending, so its own start is reached by a line: L 0 0, then
         // L 10 0.
         p.AddLine(0, 0, 10, 0);
         p.AddLine(0, 0, 10, 0);
       },
       "M 0 0 L 10 0 L 0 0 L 10 0"},
      {"a start within 0.0001 of the last point joins without a line",
       [](CSkiaOutputPath& p) {
         // The gap is 0.00005, inside the 0.0001 tolerance, so the second call adds its end alone.
         // A larger gap would add a line to its start, as in the case above.
         p.AddLine(0, 0, 10.00005, 0);
         p.AddLine(10, 0, 20, 0);
       },
       "M 0 0 L 10 0 L 20 0"},
      {"a close makes the next AddLine start a contour",
       [](CSkiaOutputPath& p) {
         p.AddLine(0, 0, 10, 0);
         // The close leaves the start pending, so 5 5 becomes M and not a line from the closed
         // contour.
         p.CloseSubPath();
         p.AddLine(5, 5, 6, 6);
       },
       "M 0 0 L 10 0 Z M 5 5 L 6 6"},
      {"after a rectangle AddLine starts a contour",
       [](CSkiaOutputPath& p) {
         // The rectangle ends in Z, and so has the same effect on the next start as an explicit
         // close.
         p.AddRectangle(0, 0, 2, 2);
         p.AddLine(5, 5, 6, 6);
       },
       "M 0 0 L 2 0 L 2 2 L 0 2 Z M 5 5 L 6 6"},
      {"AddBezier follows the same rule",
       [](CSkiaOutputPath& p) {
         // MoveTo settles the start, unlike StartSubPath below: the curve's first point 2 2 is
         // then joined by a line instead of opening a contour of its own.
         p.MoveTo(1, 1);
         p.AddBezier(2, 2, 3, 3, 4, 4, 5, 5);
       },
       "M 1 1 L 2 2 C 3 3 4 4 5 5"},
      {"StartSubPath moves to the origin and leaves the start pending",
       [](CSkiaOutputPath& p) {
         // The move to the origin stays in the data even though nothing is drawn from it, hence
         // two moves in a row.
         p.StartSubPath();
         p.AddLine(1, 1, 2, 2);
       },
       "M 0 0 M 1 1 L 2 2"},
      {"a line without a move starts at the origin",
       [](CSkiaOutputPath& p) { p.Line(3, 4); },
       "M 0 0 L 3 4"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CSkiaOutputPath p;
    c.build(p);
    // Comparing a char pointer with a std::string compares the characters, not the addresses.
    EXPECT_EQ(c.want, Dump(p));
  }
}

TEST(SkiaOutputPath, AlignToIntForRectPath) {
  struct Case {
    const char* name;
    void (*build)(CSkiaOutputPath&);
    bool ok;
    const char* want;  // the path afterwards
  };
  // In the first case the corners 1.2 1.2 and 10.6 5.4 round to 1 1 and 11 5. A successful call
  // also leaves a trailing move at the second corner with its unrounded position, here 10.6 1.2; a
  // failed one leaves the path as it was.
  const Case kCases[] = {
      {"rectangle from AddRectangle",
       [](CSkiaOutputPath& p) { p.AddRectangle(1.2, 1.2, 10.6 - 1.2, 5.4 - 1.2); }, true,
       "M 1 1 L 11 1 L 11 5 L 1 5 Z M 10.6 1.2"},
      {"rectangle of four lines ending at its start",
       [](CSkiaOutputPath& p) {
         // Rounding takes 0.4 to 0, 3.6 to 4 and 2.6 to 3. The fourth line returns to the start
         // and the fifth runs over the first side again; the result still counts as one rectangle,
         // and the trailing move keeps the raw 3.6 0.4.
         p.MoveTo(0.4, 0.4);
         p.Line(3.6, 0.4);
         p.Line(3.6, 2.6);
         p.Line(0.4, 2.6);
         p.Line(0.4, 0.4);
         p.Line(3.6, 0.4);
       },
       true, "M 0 0 L 4 0 L 4 3 L 0 3 Z M 3.6 0.4"},
      {"triangle", [](CSkiaOutputPath& p) {
         // Three corners and a close are no rectangle, so the call reports false.
         p.MoveTo(0, 0);
         p.Line(10, 0);
         p.Line(0, 10);
         p.CloseSubPath();
       },
       false, "M 0 0 L 10 0 L 0 10 Z"},
      {"two rectangles", [](CSkiaOutputPath& p) {
         // Each contour would pass alone, but the path must hold a single rectangle.
         p.AddRectangle(0, 0, 2, 2);
         p.AddRectangle(5, 5, 2, 2);
       },
       false, "M 0 0 L 2 0 L 2 2 L 0 2 Z M 5 5 L 7 5 L 7 7 L 5 7 Z"},
      {"open rectangle of three lines", [](CSkiaOutputPath& p) {
         // The fourth side is neither drawn nor closed, so three right-angled lines are not
         // enough.
         p.MoveTo(0, 0);
         p.Line(4, 0);
         p.Line(4, 3);
         p.Line(0, 3);
       },
       false, "M 0 0 L 4 0 L 4 3 L 0 3"},
      {"empty path", [](CSkiaOutputPath&) {}, false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CSkiaOutputPath p;
    c.build(p);
    // The call changes the path, so it has to run before the dump on the next line.
    EXPECT_EQ(c.ok, p.AlignToIntForRectPath());
    EXPECT_EQ(c.want, Dump(p));
  }
}

TEST(SkiaOutputPath, ReverseTwiceGivesTheOriginal) {
  struct Case {
    const char* name;
    void (*build)(CSkiaOutputPath&);
    const char* reversed;
  };
  // An open contour comes back from its last point to its first. A closed one keeps its start and
  // walks the other corners backwards, so the rectangle still begins at 0 0 and still ends in Z.
  const Case kCases[] = {
      {"open polyline", [](CSkiaOutputPath& p) {
         p.MoveTo(0, 0);
         p.Line(1, 0);
         p.Line(1, 1);
       },
       "M 1 1 L 1 0 L 0 0"},
      {"closed rectangle", [](CSkiaOutputPath& p) { p.AddRectangle(0, 0, 2, 3); },
       "M 0 0 L 0 3 L 2 3 L 2 0 Z"},
      {"curves and two contours", [](CSkiaOutputPath& p) {
         // Reversal works on three levels: the second contour comes first, the curves within a
         // contour swap places, and each curve's control points swap too. The cubic to 6 0 with
         // controls 4 1 and 5 2 becomes one from 6 0 with controls 5 2 and 4 1, ending at 3 0.
         p.MoveTo(0, 0);
         p.QuadraticBezier({1, 2}, {3, 0});
         p.Bezier({4, 1}, {5, 2}, {6, 0});
         p.MoveTo(10, 10);
         p.Line(11, 10);
       },
       "M 11 10 L 10 10 M 6 0 C 5 2 4 1 3 0 Q 1 2 0 0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CSkiaOutputPath p;
    c.build(p);
    // Taken before the first Reverse, which works in place and would otherwise leave nothing to
    // compare with.
    std::string original = Dump(p);
    p.Reverse();
    EXPECT_EQ(c.reversed, Dump(p));
    p.Reverse();
    EXPECT_EQ(original, Dump(p));
  }
  CSkiaOutputPath open;
  open.MoveTo(0, 0);
  open.Line(1, 1);
  open.Reverse();
  // The pending flag must match the new last contour: after an open one the next AddLine start
  // joins by a line, after a closed one it opens a contour.
  EXPECT_FALSE(open.PendingStart());
  CSkiaOutputPath closed;
  closed.AddRectangle(0, 0, 1, 1);
  closed.Reverse();
  EXPECT_TRUE(closed.PendingStart());
}

TEST(SkiaOutputPath, SubdivideKeepsACircleWithinTheTolerance) {
  const double cx = 50, cy = 40, r = 30;
  for (double tol : {1.0, 0.25, 0.05}) {
    SCOPED_TRACE(tol);
    CSkiaOutputPath p;
    // The ellipse is given as left, top, width and height: 20, 10, 60 and 60 put its centre at 50
    // 40.
    p.AddEllipse(cx - r, cy - r, 2 * r, 2 * r);
    std::vector<__DK_POS> pts;
    // Holds, for each contour, the index of its first point in pts; a single ellipse therefore
    // gives just 0.
    std::vector<unsigned> starts;
    ASSERT_TRUE(p.Subdivide(tol, pts, starts));
    ASSERT_EQ(1u, starts.size());
    EXPECT_EQ(0u, starts[0]);
    // Rules out a result too coarse to mean anything. At tolerance 1, a regular polygon with its
    // corners on the circle needs 13 sides, since 30 × (1 − cos(π/n)) is 1.02 for 12 and 0.87 for
    // 13.
    ASSERT_GT(pts.size(), 8u);
    for (size_t i = 0; i < pts.size(); ++i) {
      EXPECT_NEAR(r, std::hypot(pts[i].x - cx, pts[i].y - cy), tol);
      // The first point has no chord behind it, and i - 1 would wrap round because i is unsigned.
      if (i == 0) continue;
      // Each chord's middle stays near the circle too.
      double mx = (pts[i].x + pts[i - 1].x) / 2, my = (pts[i].y + pts[i - 1].y) / 2;
      // A chord strays furthest from its arc at the middle, so checking the points alone would
      // miss long chords between points that lie exactly on the circle.
      EXPECT_NEAR(r, std::hypot(mx - cx, my - cy), tol);
    }
  }
  CSkiaOutputPath lines;
  lines.MoveTo(0, 0);
  lines.Line(100, 0);
  lines.Line(100, 100);
  // Both vectors start with stale entries. Three points and a lone 0 afterwards show that
  // Subdivide replaces the contents and does not append.
  std::vector<__DK_POS> pts{{9, 9}};
  std::vector<unsigned> starts{7};
  lines.Subdivide(0.01, pts, starts);
  EXPECT_EQ(3u, pts.size());  // straight lines stay whole
  EXPECT_EQ(std::vector<unsigned>{0}, starts);
}

TEST(SkiaOutputPath, WidenAndOutlineHitTests) {
  CSkiaOutputPen pen;
  // Width 4 reaches 2 to each side of y = 10, so the stroke covers 8 to 12: rows 9 and 11 are hit,
  // rows 7 and 13 are not.
  pen.SetPenWidth(4);
  struct Case {
    const char* name;
    __DK_POS p;
    bool inside;
  };
  const Case kCases[] = {
      {"on the line", {50, 10}, true},
      {"1 pixel off", {50, 11}, true},
      {"1 pixel off above", {50, 9}, true},
      {"3 pixels off", {50, 13}, false},
      {"3 pixels off above", {50, 7}, false},
      {"past the flat end", {103, 10}, false},
  };
  CSkiaOutputPath line;
  line.MoveTo(0, 10);
  line.Line(100, 10);
  // Widen turns the path into the outline of its stroke, so it works on a copy. The untouched line
  // then asks the same question through IsOutlineVisible, and the two answers must agree.
  CSkiaOutputPath widened(line);
  widened.Widen(&pen);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.inside, widened.IsVisible(c.p));
    EXPECT_EQ(c.inside, line.IsOutlineVisible(c.p, &pen));
  }
  // A hairline without a pen is one pixel wide.
  CSkiaOutputPath mid;
  // At y = 10.5 a line one pixel wide covers 10 to 11, exactly row 10, so the rows on both sides
  // must miss.
  mid.MoveTo(0, 10.5);
  mid.Line(100, 10.5);
  EXPECT_TRUE(mid.IsOutlineVisible({50, 10}, nullptr));
  EXPECT_FALSE(mid.IsOutlineVisible({50, 11}, nullptr));
  EXPECT_FALSE(mid.IsOutlineVisible({50, 9}, nullptr));
  // Round caps reach past the end.
  pen.SetLineCap(DK_LINECAP_ROUND);
  // The cap's radius is half of 4, so it reaches x = 102 and takes in 101, which a flat end at 100
  // leaves out.
  EXPECT_TRUE(line.IsOutlineVisible({101, 10}, &pen));
  // 18 selects a round cap just as DK_LINECAP_ROUND does, so the answer stays the same.
  pen.SetLineCap(18);
  EXPECT_TRUE(line.IsOutlineVisible({101, 10}, &pen));
}

TEST(SkiaOutputPath, IsVisibleByFillRule) {
  // A five-pointed star: its centre is outside by even-odd and inside by winding.
  CSkiaOutputPath star;
  for (int i = 0; i < 5; ++i) {
    // Each step turns 144 degrees, two fifths of a circle, so every line skips a corner and the
    // path goes round the centre twice. Starting at −π/2 puts the first tip at 50 10, the top,
    // since y grows downwards.
    double a = -M_PI / 2 + i * 4 * M_PI / 5;
    if (i == 0) star.MoveTo(50 + 40 * std::cos(a), 50 + 40 * std::sin(a));
    else star.Line(50 + 40 * std::cos(a), 50 + 40 * std::sin(a));
  }
  star.CloseSubPath();
  // This runs before any fill mode is set, so it also fixes the default: a winding number of 2 is
  // not zero, and the centre is inside. Even-odd sees an even 2 and leaves it out.
  EXPECT_TRUE(star.IsVisible({50, 50}));
  star.SetFillMode(DK_FILLMODE_EVENODD);
  EXPECT_FALSE(star.IsVisible({50, 50}));
  // The mode stays even-odd; a fall back to winding would make the centre visible again.
  star.SetFillMode(2);  // ignored
  EXPECT_FALSE(star.IsVisible({50, 50}));
  // This point lies in the top tip, which is wound once and so is inside under both rules.
  EXPECT_TRUE(star.IsVisible({50, 15}));
  EXPECT_FALSE(star.IsVisible({5, 5}));
}

TEST(SkiaOutputPath, BoundsArcsAndTransforms) {
  CSkiaOutputPath p;
  __DK_BOX b;
  EXPECT_FALSE(p.GetBounds(nullptr, 1));
  p.MoveTo(1, 2);
  p.Bezier({0, 10}, {5, -3}, {4, 4});
  // A negative width is refused even though the path has points.
  EXPECT_FALSE(p.GetBounds(&b, -1));
  ASSERT_TRUE(p.GetBounds(&b, 2));
  // The box spans the start and all control points, x 0 to 5 and y −3 to 10, even where the curve
  // itself does not reach. Half the width of 2 is then added on each side: −1, −4, 6 and 11.
  EXPECT_DOUBLE_EQ(-1, b.x0);
  EXPECT_DOUBLE_EQ(-4, b.y0);
  EXPECT_DOUBLE_EQ(6, b.x1);
  EXPECT_DOUBLE_EQ(11, b.y1);

  // A quarter arc, clockwise on the device from +x to +y.
  CSkiaOutputPath arc;
  // The box 0 0 20 20 gives a centre of 10 10 and a radius of 10, so the arc runs from 20 10 to 10
  // 20.
  arc.Arch({0, 0, 20, 20}, 0, 90, nullptr);
  __DK_POS end = arc.GetLastPoint();
  EXPECT_NEAR(10, end.x, 1e-4);
  EXPECT_NEAR(20, end.y, 1e-4);
  // Mapped through a matrix other than the identity.
  __DK_MATRIX shift;
  shift.e = 100;
  CSkiaOutputPath moved;
  moved.Arch({0, 0, 20, 20}, 0, 90, &shift);
  EXPECT_NEAR(110, moved.GetLastPoint().x, 1e-4);
  // A full turn closes the ellipse.
  CSkiaOutputPath full;
  // The sweep of 400 degrees goes past a full turn, and the centre of the 20 by 10 box must then
  // be inside.
  full.Arch({0, 0, 20, 10}, 0, 400, nullptr);
  EXPECT_TRUE(full.IsVisible({10, 5}));

  CSkiaOutputPath r;
  r.MoveTo(10, 0);
  // The angle is in degrees and turns the same way as the arc above, taking 10 0 to 0 10.
  r.Rotate(90);
  EXPECT_NEAR(0, r.GetLastPoint().x, 1e-5);
  EXPECT_NEAR(10, r.GetLastPoint().y, 1e-5);
  __DK_MATRIX scale;
  scale.a = 2;
  scale.d = 3;
  // Acts on the rotated point, so y goes from 10 to 30 by the factor d = 3.
  r.Transform(scale);
  EXPECT_NEAR(30, r.GetLastPoint().y, 1e-4);

  // The caller owns the clone, which is released through the interface pointer.
  std::unique_ptr<IDKOutputPath> copy(r.Clone());
  EXPECT_NEAR(30, copy->GetLastPoint().y, 1e-4);
  // An empty path answers with 0 instead of reading a point it does not have.
  EXPECT_EQ(0, CSkiaOutputPath().GetLastPoint().x);
}

}  // namespace
