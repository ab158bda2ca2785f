// Shading units read from resource parts by the real parser: colour space and function
// checks with their log, element counts, the records handed to a recording cairo device
// under various matrices, functions run on the colours, and the element getters.
#include "engine/page/units/CXPLImageUnits.h"
#include "tests/engine/page/units/fillunits_test.h"

#include <functional>

using namespace fill_test;

namespace {

// {F} marks where Axial() puts a function element. ColorSpace 4 is resolved only when RGBSpace()
// is in the same resource, which is how a row tests a missing space.
const std::string kAxial =
    "<Shadings><AxialShd ID='1' MapType='Repeat' MapUnit='10' StartPoint='0 0' "
    "EndPoint='30 0'><ColorSpace>4</ColorSpace>{F}<StartColor Value='[R 255 0 0]'/>"
    "<EndColor Value='[R 0 0 255]'/></AxialShd></Shadings>";

// Works on a copy, so the template keeps its marker. The default empty string simply removes it.
std::string Axial(const std::string& function = "") {
  std::string s = kAxial;
  s.replace(s.find("{F}"), 3, function);
  return s;
}

// Ellipse i has radius 10 * i and red 255 - 100 * i: radii 0, 10, 20 with reds 255, 155, 55. A
// fourth would need a red of -45, so keep the count at three or below.
std::string Radial(int ellipses, const std::string& attrs = "") {
  std::string s = "<Shadings><RadialShd ID='2' " + attrs + "><ColorSpace>4</ColorSpace>";
  for (int i = 0; i < ellipses; ++i)
    s += "<Ellipse Center='20 20' Radius='" + std::to_string(i * 10) +
         "'><Color Value='[R " + std::to_string(255 - i * 100) + " 0 0]'/></Ellipse>";
  return s + "</RadialShd></Shadings>";
}

// Point i sits at (10i, i * i) with green 50i: (0, 0), (10, 1), (20, 4). The squared y keeps the
// first three points off one line, so they form a real triangle.
std::string Tri(int points) {
  std::string s = "<Shadings><TriShd ID='3'><ColorSpace>4</ColorSpace>";
  for (int i = 0; i < points; ++i)
    s += "<Point Pos='" + std::to_string(i * 10) + " " + std::to_string(i * i) +
         "'><Color Value='[R 0 " + std::to_string(i * 50) + " 0]'/></Point>";
  return s + "</TriShd></Shadings>";
}

// The document functions' evaluator is not part of this layer: these stand in for it.
long Invert(CXPLFunction*, double** channels, unsigned k, unsigned n, uint64_t) {
  // Only the last three channels are inverted, so any that come before the colour would stay as
  // they are. k must be at least 3, since k - 3 is unsigned and would wrap.
  for (unsigned i = k - 3; i < k; ++i)
    for (unsigned j = 0; j < n; ++j) channels[i][j] = 1 - channels[i][j];
  return 0;
}
long Fails(CXPLFunction*, double** channels, unsigned, unsigned, uint64_t) {
  channels[0][0] = 0.5;  // a half-done run must not leak into the colours
  // A nonzero result marks the run as failed; Invert returns 0.
  return 3080;
}

}  // namespace

// Each row parses its own resource, compares the full log in order, then looks at the unit. Two
// kinds of outcome matter: a bad colour space, function or eccentricity is reset and the shading
// stays, while too few ellipses or points remove the shading.
TEST(CXPLShading, ParseChecks) {
  struct Row {
    const char* name;
    std::string xml;
    std::vector<long> codes;
    std::function<void(Parsed&)> check;
  };
  // A function must match the channels of the space: RGB takes three arguments, and four are
  // refused. Surplus ellipses or points only log XPLR_SHD_REDUNDANT, but a shortage logs
  // XPLR_SHD_INSUFFICIENT followed by XPL_LOG_BADELEM.
  const std::vector<Row> rows = {
      {"no colour space", Res(Axial()), {XPLR_SHD_COLORSPACE},
       [](Parsed& p) {
         auto* s = p.Unit<CXPLAxialShd>(1);
         ASSERT_NE(nullptr, s);
         EXPECT_EQ(0, s->m_nColorSpace);
       }},
      {"no colour space drops the function too",
       Res("<Functions><Function ID='6' Name='f'><InOutArgs>[r g b]</InOutArgs><Expression>"
           "[set r 1]</Expression></Function></Functions>" +
           Axial("<Function>6</Function>")),
       {XPLR_SHD_COLORSPACE, XPLR_SHD_FUNCTION},
       [](Parsed& p) { EXPECT_EQ(nullptr, p.Unit<CXPLAxialShd>(1)->GetFunction()); }},
      {"RGB with a four-argument function", Res(RGBSpace(4) + Axial("<Function>6</Function>")),
       {XPLR_SHD_FUNCTION},
       [](Parsed& p) { EXPECT_EQ(nullptr, p.Unit<CXPLAxialShd>(1)->GetFunction()); }},
      {"RGB with a three-argument function", Res(RGBSpace(3) + Axial("<Function>6</Function>")),
       {},
       [](Parsed& p) { EXPECT_NE(nullptr, p.Unit<CXPLAxialShd>(1)->GetFunction()); }},
      {"a function that is not there", Res(RGBSpace() + Axial("<Function>9</Function>")),
       {XPLR_SHD_FUNCTION},
       [](Parsed& p) { EXPECT_EQ(0, p.Unit<CXPLAxialShd>(1)->m_nFunction); }},
      {"colours convert through the space", Res(RGBSpace() + Axial()), {},
       [](Parsed& p) {
         // '[R 0 0 255]' must come back as blue 255 and red 0, which also catches swapped
         // channels.
         auto* s = p.Unit<CXPLAxialShd>(1);
         __DK_ARGBCOLOR c;
         s->GetEndColor(c);
         EXPECT_EQ(255, c.blue);
         EXPECT_EQ(0, c.red);
         EXPECT_EQ(nullptr, s->m_pStartColor);  // parsed form freed
       }},
      {"three ellipses", Res(RGBSpace() + Radial(3)), {XPLR_SHD_REDUNDANT},
       [](Parsed& p) { EXPECT_NE(nullptr, p.Unit<CXPLRadialShd>(2)); }},
      {"one ellipse", Res(RGBSpace() + Radial(1)), {XPLR_SHD_INSUFFICIENT, XPL_LOG_BADELEM},
       [](Parsed& p) { EXPECT_EQ(nullptr, p.Unit<CXPLRadialShd>(2)); }},
      {"eccentricity above 1", Res(RGBSpace() + Radial(2, "Eccentricity='1.5'")),
       {XPLR_SHD_ECCENTRICITY},
       [](Parsed& p) { EXPECT_EQ(0, p.Unit<CXPLRadialShd>(2)->GetEccentricity()); }},
      {"two points", Res(RGBSpace() + Tri(2)), {XPLR_SHD_INSUFFICIENT, XPL_LOG_BADELEM},
       [](Parsed& p) { EXPECT_EQ(nullptr, p.Unit<CXPLTriShd>(3)); }},
      {"four points", Res(RGBSpace() + Tri(4)), {XPLR_SHD_REDUNDANT},
       [](Parsed& p) { EXPECT_NE(nullptr, p.Unit<CXPLTriShd>(3)); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Parsed p(row.xml);
    EXPECT_EQ(row.codes, p.Codes());
    if (row.check) row.check(p);
  }
}

TEST(CXPLShading, RecordsUnderMatrices) {
  // All three shadings share one resource, and the blocks below change their fields. A block that
  // does so puts the value back, because later blocks draw the same objects.
  Parsed p(Res(RGBSpace() + Axial() + Radial(3, "Angle='10' Eccentricity='0.5'") + Tri(3)));
  auto* axial = p.Unit<CXPLAxialShd>(1);
  auto* radial = p.Unit<CXPLRadialShd>(2);
  auto* tri = p.Unit<CXPLTriShd>(3);
  ASSERT_NE(nullptr, axial);
  ASSERT_NE(nullptr, radial);
  ASSERT_NE(nullptr, tri);
  {
    SCOPED_TRACE("map unit 10 under a scale of 2");
    Page page(80, 80);
    // Lengths scale with the matrix: map unit 10 becomes 20 and the end point moves from x 30 to x
    // 60. With no function attached, no list of stops is passed.
    axial->Draw(&page, Scale(2, 2), nullptr);
    ASSERT_EQ(1u, page.axial.size());
    EXPECT_DOUBLE_EQ(20, page.axial[0].mapUnit);
    EXPECT_DOUBLE_EQ(60, page.axial[0].end.x);
    EXPECT_TRUE(page.axial[0].stops == nullptr);
  }
  {
    SCOPED_TRACE("alpha 0.5 halves the alpha bytes; 1.0 leaves them");
    Page page(40, 40);
    // 255 * 0.5 is 127.5, cut down to 127. Both draws go to one page, so record 0 is the
    // half-transparent one and record 1 the opaque one.
    axial->m_fAlpha = 0.5f;
    axial->Draw(&page, __DK_MATRIX(), nullptr);
    axial->m_fAlpha = 1.0f;
    axial->Draw(&page, __DK_MATRIX(), nullptr);
    ASSERT_EQ(2u, page.axial.size());
    EXPECT_EQ(127, page.axial[0].startColor.alpha);
    EXPECT_EQ(127, page.axial[0].endColor.alpha);
    EXPECT_EQ(255, page.axial[1].startColor.alpha);
  }
  {
    SCOPED_TRACE("three ellipses draw with the first two");
    Page page(80, 80);
    // The second radius 10 doubles to 20; using the third ellipse would give 40. The matrix's 30
    // degrees add to the shading's own 10, and a uniform scale leaves the eccentricity alone.
    radial->Draw(&page, ScaleRotate(2, 30), nullptr);
    ASSERT_EQ(1u, page.radial.size());
    EXPECT_NEAR(0, page.radial[0].startRadius, 1e-4);
    EXPECT_NEAR(20, page.radial[0].endRadius, 1e-4);
    EXPECT_NEAR(40, page.radial[0].angle, 1e-3);
    EXPECT_NEAR(0.5, page.radial[0].eccentricity, 1e-6);
  }
  {
    SCOPED_TRACE("an (x 2, y 1) scale squeezes the ellipses instead of dropping them");
    Page page(80, 80);
    // Starting from true circles means that all the eccentricity in the record comes from the
    // matrix. Radius 10 turns into half axes 20 and 10, and (20 - 10) / (20 + 10) is 1/3.
    radial->m_dEccentricity = 0;
    radial->Draw(&page, Scale(2, 1), nullptr);
    ASSERT_EQ(1u, page.radial.size());
    EXPECT_NEAR(20, page.radial[0].endRadius, 1e-3);  // the long axis, along x
    EXPECT_NEAR(1.0 / 3, page.radial[0].eccentricity, 1e-6);  // axes 2:1
    // An ellipse looks the same after half a turn, so the angle is compared modulo 180. Adding 360
    // first keeps a negative angle from giving a negative remainder.
    EXPECT_NEAR(0, std::fmod(page.radial[0].angle + 360, 180), 1e-3);
    radial->m_dEccentricity = 0.5;
  }
  {
    SCOPED_TRACE("triangle points go through the matrix");
    Page page(80, 80);
    // Point 2 is (20, 4), which lands on (40, 12). Its green of 100 is not touched by the matrix.
    tri->Draw(&page, Scale(2, 3), nullptr);
    ASSERT_EQ(1u, page.tri.size());
    EXPECT_DOUBLE_EQ(40, page.tri[0].vertex[2].x);
    EXPECT_DOUBLE_EQ(12, page.tri[0].vertex[2].y);
    EXPECT_EQ(100, page.tri[0].vertex[2].color.green);
  }
  {
    SCOPED_TRACE("invisible");
    Page page(10, 10);
    tri->m_bInvisible = true;
    tri->Draw(&page, __DK_MATRIX(), nullptr);
    tri->m_bInvisible = false;
    EXPECT_TRUE(page.tri.empty());
  }
}

// Checks the pixels themselves, where the test above checks only the record. The centre (10, 10)
// lands on (20, 10), and the samples sit on either side of the expected edge along both axes.
TEST(CXPLShading, RadialUnderNonUniformScaleInks) {
  // Circles at (10, 10) of radius 0 and 10, no extend; x doubled: an ellipse 20 by 10.
  Parsed p(Res(RGBSpace() + "<Shadings><RadialShd ID='2'><ColorSpace>4</ColorSpace>"
                            "<Ellipse Center='10 10' Radius='0'><Color Value='[R 255 0 0]'/>"
                            "</Ellipse><Ellipse Center='10 10' Radius='10'><Color "
                            "Value='[R 0 0 255]'/></Ellipse></RadialShd></Shadings>"));
  auto* radial = p.Unit<CXPLRadialShd>(2);
  ASSERT_NE(nullptr, radial);
  Page page(60, 30);
  radial->Draw(&page, Scale(2, 1), nullptr);
  EXPECT_FALSE(page.White(20, 10));  // the centre
  EXPECT_FALSE(page.White(36, 10));  // 16 along x: inside the 20-wide half axis
  EXPECT_TRUE(page.White(44, 10));   // 24 along x: outside
  EXPECT_TRUE(page.White(20, 24));   // 14 along y: outside the 10-high half axis
}

TEST(CXPLShading, FunctionsOnColours) {
  // The function has to have three arguments, or parsing would drop it and no runner could affect
  // the colours.
  Parsed p(Res(RGBSpace(3) + Axial("<Function>6</Function>")));
  auto* axial = p.Unit<CXPLAxialShd>(1);
  ASSERT_NE(nullptr, axial);
  struct Row {
    const char* name;
    XPLPixelFunctionRunner runner;
    int startRed, startBlue;
  };
  // The start colour is pure red, so inverting it gives red 0 and blue 255. In the failing row the
  // 0.5 left in the first channel would show as a red near 127 if the result were used.
  const Row rows[] = {
      {"no evaluator keeps plain colours", nullptr, 255, 0},
      {"a run inverts them", &Invert, 0, 255},
      {"a failed run keeps plain colours", &Fails, 255, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The runner is global, so it is set for each row before drawing.
    XPLSetPixelFunctionRunner(row.runner);
    Page page(40, 40);
    axial->Draw(&page, __DK_MATRIX(), nullptr);
    ASSERT_EQ(1u, page.axial.size());
    EXPECT_EQ(row.startRed, page.axial[0].startColor.red);
    EXPECT_EQ(row.startBlue, page.axial[0].startColor.blue);
    // Inversion must touch the colour channels only; an inverted alpha would be 0 here.
    EXPECT_EQ(255, page.axial[0].startColor.alpha);
  }
  // Put back to none, so that tests running later in this process do not inherit a runner.
  XPLSetPixelFunctionRunner(nullptr);
}

TEST(CXPLShading, ElementGettersAnswerErrors) {
  Parsed p(Res(RGBSpace() + Radial(2) + Tri(3)));
  auto* radial = p.Unit<CXPLRadialShd>(2);
  auto* tri = p.Unit<CXPLTriShd>(3);
  ASSERT_NE(nullptr, radial);
  ASSERT_NE(nullptr, tri);
  __DK_POS pos;
  // The position getter brings an index that is too high down to the last point, 2, so asking for
  // 7 succeeds. The colour getter below instead refuses index 3.
  EXPECT_EQ(0, tri->GetPointXPos(7, pos));
  EXPECT_EQ(20, pos.x);  // point 2
  __DK_ARGBCOLOR c;
  // A value no real colour has, so the check after the call can tell that a failing getter leaves
  // its output alone.
  c.green = -1;
  EXPECT_EQ(XPLR_SHD_INSUFFICIENT, tri->GetPointXColor(3, c));
  EXPECT_EQ(-1, c.green);
  double r = 0;
  // Index 5 comes down to ellipse 1, radius 10. Reading ellipse 0 next sets r back to 0, so the 10
  // from GetEllipse1Radius is freshly written.
  EXPECT_EQ(0, radial->GetEllipseXRadius(5, r));
  EXPECT_EQ(10, r);
  EXPECT_EQ(0, radial->GetEllipseXRadius(0, r));
  EXPECT_EQ(0, r);
  EXPECT_EQ(0, radial->GetEllipse1Radius(r));
  EXPECT_EQ(10, r);
  __DK_ARGBCOLOR point1;
  EXPECT_EQ(0, tri->GetPoint1Color(point1));
  EXPECT_EQ(50, point1.green);

  // A shading whose lists fell short: every getter answers an error, nothing throws.
  CXPLTriShd shortTri;
  // With two points, index 9 comes down to 2 and still finds nothing, so the list length has to be
  // checked after the index is limited. Index 1 remains readable.
  shortTri.m_pPoints.push_back(std::make_unique<__XPL_SHDPOINT>());
  shortTri.m_pPoints.push_back(std::make_unique<__XPL_SHDPOINT>());
  pos = __DK_POS{-7, -7};
  EXPECT_EQ(XPLR_SHD_INSUFFICIENT, shortTri.GetPointXPos(2, pos));
  EXPECT_EQ(XPLR_SHD_INSUFFICIENT, shortTri.GetPointXPos(9, pos));
  EXPECT_EQ(-7, pos.x);
  EXPECT_EQ(0, shortTri.GetPointXPos(1, pos));
  CXPLRadialShd empty;
  bool extend = true;
  EXPECT_EQ(XPLR_SHD_INSUFFICIENT, empty.GetEllipseXExtend(0, extend));
  EXPECT_EQ(XPLR_SHD_INSUFFICIENT, empty.GetEllipseXCenter(1, pos));
  // Starts at 1 so that the 0 below proves the box was written. With no ellipses the call still
  // returns 1 and gives an empty box.
  __DK_BOX box{1, 1, 1, 1};
  EXPECT_EQ(1, empty.CalcBoundary(nullptr, box));
  EXPECT_EQ(0, box.x1);
  Page page(10, 10);
  // Neither shading has enough elements to build a record, so both draws must return without
  // reaching the device.
  empty.Draw(&page, __DK_MATRIX(), nullptr);
  shortTri.Draw(&page, __DK_MATRIX(), nullptr);
  EXPECT_TRUE(page.radial.empty());
  EXPECT_TRUE(page.tri.empty());
}

TEST(CXPLShading, Setters) {
  struct Row {
    int in, mapType, extend;
  };
  // Map types run from 0 to 2 and extend values from 0 to 3, so 3 is the row where they part: it
  // is kept as an extend but becomes 0 as a map type. The values 4 and -1 are 0 for both.
  const Row rows[] = {{0, 0, 0}, {2, 2, 2}, {3, 0, 3}, {4, 0, 0}, {-1, 0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.in);
    CXPLAxialShd a;
    a.SetMapType(row.in);
    a.SetExtend(row.in);
    EXPECT_EQ(row.mapType, a.GetMapType());
    EXPECT_EQ(row.extend, a.GetExtend());
    // The radial shading has to limit its map type in the same way as the axial one.
    CXPLRadialShd r;
    r.SetMapType(row.in);
    EXPECT_EQ(row.mapType, r.GetMapType());
  }
}
