// Path units: the abbreviated text against hand-read command forms and logs, the element
// form, arcs against centre forms worked out by hand, bounds, drawing and hit tests on the
// cairo device, the editing operations and the enumerator; and the drawing road of a unit
// with an annotation that keeps it upright and unscaled.
#include "engine/base/DKGeometry.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLAnnotation.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/page/device/CCPKSkiaOutputSystem.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

// Copies the codes in the order they were logged and gives each result back. The log itself is not
// emptied, so a second call lists the same codes and shows whether new ones came.
std::vector<long> Logged(CXPLParserContext& context) {
  std::vector<long> out;
  for (unsigned i = 0; i < context.Logger().GetLogCount(); ++i) {
    __XEK_VERIFYRESULT r{};
    context.Logger().GetLog(i, r);
    out.push_back(r.code);
    CXPLParserLogger::FreeResult(r);
  }
  return out;
}

/// A fresh path with a logging context.
struct LoggedPath {
  LoggedPath() {
    context.Logger().SetEnabled(true);
    path.SetParserContext(&context);
    path.SetID(7);
  }
  // Declared before the path, so it is destroyed after it: the path has been given a pointer to
  // this context.
  CXPLParserContext context{L"/nonexistent"};
  CXPLPath path;
};

TEST(CXPLPath, AbbreviatedText) {
  // Commands are stored as numbers: S is 1, M 2, L 3, A 6, C 7 and E 9. Their operands follow each
  // other in one flat list, where a close takes up one entry, a 1.
  struct Row {
    const char* name;
    const wchar_t* text;
    long result;
    std::vector<uint8_t> commands;
    std::vector<double> operands;
    std::vector<long> logged;
  };
  // A failure does not empty the path: commands read whole before it stay, as in "S 0 0 L 5 5 Q
  // 1", which keeps the start and the line. Arc operands change places: "A 3 4 30 1 0 10 0" has
  // its end point last in the text, and it is stored first, as 10 0 3 4 30 1 0. The code 1061
  // comes with 1062 when the text does not begin with a start.
  const Row rows[] = {
      {"square outline", L"S 0 0 L 10 0 L 10 10 C", 0, {1, 3, 3, 7}, {0, 0, 10, 0, 10, 10, 1}, {}},
      {"no start", L"L 10 10", 1062, {}, {}, {1061, 1062}},
      {"a number missing in a curve keeps what came before", L"S 0 0 L 5 5 Q 1", 1062, {1, 3},
       {0, 0, 5, 5}, {1062}},
      {"letters need no blanks", L"S10 20L30 40", 0, {1, 3}, {10, 20, 30, 40}, {}},
      {"a comma is no separator", L"S 1,2", 1062, {1}, {1, 0}, {1062}},
      {"a tab in front of a number", L"S 0\t0 L 1 1", 0, {1, 3}, {0, 0, 1, 1}, {}},
      {"a tab in front of a letter", L"S 0 0\tL 1 1", 1062, {1}, {0, 0}, {1062}},
      {"a trailing tab", L"S 0 0\t", 1062, {1}, {0, 0}, {1062}},
      {"a number missing at the end", L"S 0 0 L 5", 1062, {1}, {0, 0}, {1062}},
      {"a letter where a number stands reads 0", L"S 0 0 L C", 0, {1, 3, 7},
       {0, 0, 0, 0, 1}, {}},
      {"an empty rectangle", L"R 0 0 0 5", 1062, {}, {}, {1063, 1062}},
      {"an eccentricity above 1 becomes 0", L"E 5 5 2 1.5 0", 0, {9}, {5, 5, 2, 0, 0}, {1065}},
      {"an arc whose ends meet is kept", L"S 0 0 A 5 5 0 0 1 0 0", 0, {1, 6},
       {0, 0, 0, 0, 5, 5, 0, 0, 1}, {}},
      {"arc operands are stored end point first", L"S 0 0 A 3 4 30 1 0 10 0", 0, {1, 6},
       {0, 0, 10, 0, 3, 4, 30, 1, 0}, {}},
      {"a character above U+007F is no letter", L"S 0 0 \u014C 5 5", 1062, {1}, {0, 0}, {1062}},
      {"a character above U+007F at the start", L"\u0153 0 0", 1062, {}, {}, {1061, 1062}},
      {"an overflowing operand", L"S 0 0 L 9e308 1", 1062, {1}, {0, 0}, {1062}},
      {"an unknown letter", L"S 0 0 D 1", 1062, {1}, {0, 0}, {1062}},
      {"blanks only", L"   ", 1060, {}, {}, {1060}},
      {"consecutive starts keep the second", L"S 0 0 S 3 3", 0, {1}, {3, 3}, {}},
      {"consecutive moves keep the second", L"S 0 0 M 1 1 M 2 2", 0, {1, 2}, {0, 0, 2, 2}, {}},
      {"close after a start adds nothing", L"S 0 0 C", 0, {1}, {0, 0}, {}},
      {"a curve first has no start", L"B 1 2 3 4 5 6", 1062, {}, {}, {1061, 1062}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    LoggedPath p;
    EXPECT_EQ(r.result, p.path.InitFromAbbrData(r.text));
    // Compared for failing texts as well, because the part that was kept is what gets drawn.
    EXPECT_EQ(r.commands, p.path.Commands());
    EXPECT_EQ(r.operands, p.path.Coordinates());
    EXPECT_EQ(r.logged, Logged(p.context));
    // The conversion ran once: asking again changes nothing.
    EXPECT_EQ(0, p.path.FullParsePathData());
    // Even a text that failed gives 0 the second time, and its failure is not logged again.
    EXPECT_EQ(r.logged.size(), Logged(p.context).size());
  }
}

TEST(CXPLPath, Queries) {
  LoggedPath p;
  ASSERT_EQ(0, p.path.InitFromAbbrData(L"S 1 2 L 3 4 E 5 5 2 0 450"));
  EXPECT_EQ(3u, p.path.GetPathOpCount());
  __XEK_PATHOP op;
  // One past the last of the three commands.
  EXPECT_EQ(5, p.path.GetPathOpByIndex(3, op));
  ASSERT_EQ(0, p.path.GetPathOpByIndex(2, op));
  EXPECT_EQ(9, op.type);
  EXPECT_EQ(450.0, op.data[4]);  // the rotation as stored, not reduced
  // GetAllPathOp is given no size, so the array must have room for GetPathOpCount() entries.
  __XEK_PATHOP all[3];
  EXPECT_EQ(5, p.path.GetAllPathOp(nullptr));
  ASSERT_EQ(0, p.path.GetAllPathOp(all));
  EXPECT_EQ(3, all[1].type);
  EXPECT_EQ(4.0, all[1].data[1]);

  // The enumerator hands each command with the current point before it.
  CXPLPath::Enumerator e(&p.path);
  std::vector<int> codes;
  std::vector<__DK_POS> before;
  // A new enumerator already stands on the first command, so it is read before the first move.
  do {
    const double* ops = nullptr;
    __DK_POS b;
    codes.push_back(e.Current(ops, &b));
    before.push_back(b);
  } while (e.MoveNext());
  EXPECT_EQ((std::vector<int>{1, 3, 9}), codes);
  // The point before the first command is 0 0. The line then starts from 1 2, and the ellipse
  // finds the line's end, 3 4.
  EXPECT_EQ(0.0, before[0].x);
  EXPECT_EQ(1.0, before[1].x);
  EXPECT_EQ(4.0, before[2].y);
}

TEST(CXPLPath, Editing) {
  LoggedPath p;
  p.path.InitForEdit();
  EXPECT_EQ(0, p.path.CloseSubPath(true));  // empty: nothing
  EXPECT_EQ(0, p.path.SetStartPos({1, 1}));
  // A second start in a row replaces the first, so 1 1 does not appear in the operands below.
  EXPECT_EQ(0, p.path.SetStartPos({2, 3}));
  EXPECT_EQ(0, p.path.AddLine({4, 4}));
  EXPECT_EQ(0, p.path.CloseSubPath(false));
  EXPECT_EQ(0, p.path.CloseSubPath(true));
  // A negative height and zero radii are refused with the code that is also logged, and nothing is
  // added to the path.
  EXPECT_EQ(XPL_LOG_PATH_BADRECT, p.path.AddRect({0, 0}, 5, -1));
  EXPECT_EQ(XPL_LOG_PATH_BADRADIUS, p.path.AddEllipse({0, 0}, 0, 0, 0));
  EXPECT_EQ(5, p.path.AddLine({NAN, 0}));
  EXPECT_EQ(5, p.path.AddLine({INFINITY, 0}));
  // The two closes in a row have left a single one, with the operand 1.
  EXPECT_EQ((std::vector<uint8_t>{1, 3, 7}), p.path.Commands());
  EXPECT_EQ((std::vector<double>{2, 3, 4, 4, 1}), p.path.Coordinates());
  // Points that are not finite were refused with 5 and left no entry here; only the rectangle and
  // the ellipse did.
  EXPECT_EQ((std::vector<long>{1063, 1064}), Logged(p.context));

  CXPLPath rect;
  rect.InitForEdit();
  // A rectangle needs no start in front of it. It is kept as a corner with width and height, and a
  // start after it is refused without changing the path.
  ASSERT_EQ(0, rect.AddRect({0, 0}, 1, 1));
  EXPECT_EQ(XPLR_PATH_NOTSTART, rect.SetStartPos({1, 1}));
  EXPECT_EQ((std::vector<double>{0, 0, 1, 1}), rect.Coordinates());
}

/// A resource part of one or two path units read at version 1.2.
struct ParsedPaths {
  // Wraps the units in a resource part and reads it through the resource tree, so that units come
  // into being as they do from a package and not through the path's own methods.
  explicit ParsedPaths(const std::string& paths) {
    XPLRegisterSchemaTrees();
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(0x102, KTVF_SUBSET_FULL);
    const std::string xml = "<Res BaseLoc='Res'><Paths>" + paths + "</Paths></Res>";
    parse.reset(new SchemaParse(trees->GetResourceParserTree(), &resource, xml, &resource));
  }
  // Null when the id is missing, when the unit was dropped on reading, or when it is no path. The
  // pointer is the registry's own, so it must not outlive this object.
  CXPLPath* Path(long id) {
    auto& all = resource.GetUnitRegistry()->AllUnits();
    auto it = all.find(id);
    return it == all.end() ? nullptr : dynamic_cast<CXPLPath*>(it->second);
  }
  // Declared before the parse, which gets its address, and so destroyed after it.
  CXPLSingleResource resource;
  std::unique_ptr<SchemaParse> parse;
};

TEST(CXPLPath, SourceForms) {
  ParsedPaths p(
      "<Path ID='1'><AbbreviatedData>S 0 0 L 1 1</AbbreviatedData></Path>"
      "<Path ID='2'><AbbreviatedData>S 5 5 L 6 6</AbbreviatedData><Start>0 0</Start>"
      "<Line>9 9</Line></Path>"
      "<Path ID='3' Fill='true' Stroke='false'><Rect>0 0 -4 5</Rect></Path>"
      "<Path ID='4'><Line>1 1</Line></Path>"
      "<Path ID='5'><Start>0 0</Start><Arc EndPoint='10 0' EllipseSize='[5]' RotationAngle='0' "
      "LargeArc='false' SweepDirection='true'/></Path>");
  CXPLPath* lazy = p.Path(1);
  ASSERT_NE(nullptr, lazy);
  EXPECT_EQ(0u, lazy->GetPathOpCount());  // the text waits for its first use
  __DK_BOX box;
  // Working out the bounds is a first use and converts the text. Asking for the count is not: it
  // gave 0 just before and gives 2 right after.
  EXPECT_EQ(1, lazy->CalcBoundary(nullptr, box));
  EXPECT_EQ(2u, lazy->GetPathOpCount());
  EXPECT_EQ(1.0, box.x1);

  CXPLPath* both = p.Path(2);
  ASSERT_NE(nullptr, both);
  EXPECT_TRUE(both->m_pPathData.empty());  // the text wins over the elements
  EXPECT_EQ(1, both->CalcBoundary(nullptr, box));
  EXPECT_EQ(5.0, box.x0);
  EXPECT_EQ(6.0, box.x1);

  CXPLPath* rect = p.Path(3);
  ASSERT_NE(nullptr, rect);
  // In the element form a negative width is taken by its size, with the corner left in place: 0 0
  // -4 5 becomes 0 0 4 5. AddRect refuses a negative height instead.
  EXPECT_EQ((std::vector<double>{0, 0, 4, 5}), rect->Coordinates());

  EXPECT_EQ(nullptr, p.Path(4));  // no start: the element form fails and the unit is dropped

  CXPLPath* arc = p.Path(5);
  ASSERT_NE(nullptr, arc);
  // The single number in EllipseSize serves as both radii, and the operands stand in the same
  // order as those of an arc read from text.
  EXPECT_EQ((std::vector<double>{0, 0, 10, 0, 5, 5, 0, 0, 1}), arc->Coordinates());
}

TEST(CXPLPath, FirstUseFromManyThreadsConvertsOnce) {
  // Pages are drawn on several threads; a path kept as text converts on its first use.
  std::string units;
  // Each path is a start and 200 lines, so its bounds reach x = 200 and its commands come to 201.
  // The long text makes it likelier that a conversion is still going on when the next thread asks.
  for (int id = 1; id <= 20; ++id) {
    std::string text = "S 0 0";
    for (int i = 1; i <= 200; ++i) text += " L " + std::to_string(i) + " " + std::to_string(id);
    units += "<Path ID='" + std::to_string(id) + "'><AbbreviatedData>" + text +
             "</AbbreviatedData></Path>";
  }
  ParsedPaths p(units.c_str());
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    // All threads go through the ids in the same order from 1, so that they meet on paths not
    // converted yet.
    threads.emplace_back([&] {
      for (int id = 1; id <= 20; ++id) {
        __DK_BOX box;
        CXPLPath* path = p.Path(id);
        // The order of these checks matters: the bounds are asked for first because the count
        // alone would not convert the text. A thread that saw a half converted path would find too
        // few commands or a smaller box.
        if (!path || path->CalcBoundary(nullptr, box) != 1 || box.x1 != 200.0 ||
            path->GetPathOpCount() != 201u)
          ++wrong;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(0, wrong.load());
}

TEST(CXPLGraphicUnit, CustomObjectsAndLocations) {
  // Three objects, named a, b and a again; only the first has a property of type j.
  ParsedPaths p(
      "<Path ID='1'><CustomObject AppName='a' AppVersion='1'><Property Type='k' Data='v'/>"
      "<Property Type='j' Data='w'/></CustomObject><CustomObject AppName='b' AppVersion='2'>"
      "<Property Type='k' Data='x'/></CustomObject><CustomObject AppName='a' AppVersion='3'>"
      "<Property Type='k' Data='y'/></CustomObject><Start>0 0</Start></Path>");
  CXPLPath* path = p.Path(1);
  ASSERT_NE(nullptr, path);
  EXPECT_EQ(3u, path->GetCustomObjectCount());
  EXPECT_EQ(0, path->GetFirstCustomObject(L"a"));
  // The search begins after the given index, so from 0 it finds the second a at 2, and from 2
  // nothing. A negative index, as in the call with -5, searches from the beginning.
  EXPECT_EQ(2, path->GetNextCustomObject(L"a", 0));
  EXPECT_EQ(-1, path->GetNextCustomObject(L"a", 2));
  EXPECT_EQ(1, path->GetNextCustomObject(L"b", -5));
  EXPECT_EQ(-1, path->GetFirstCustomObject(nullptr));
  EXPECT_STREQ(L"3", path->GetCustomObjectAppVersion(2));
  EXPECT_EQ(nullptr, path->GetCustomObjectAppName(3));
  EXPECT_EQ(2u, path->GetCustomObjectPropertyCount(0));
  // An index past the last object counts no properties and is no failure.
  EXPECT_EQ(0u, path->GetCustomObjectPropertyCount(9));
  EXPECT_STREQ(L"v", path->GetCustomObjectPropertyByType(0, L"k"));
  EXPECT_EQ(nullptr, path->GetCustomObjectPropertyByType(0, L""));
  EXPECT_STREQ(L"x", path->GetCustomObjectPropertyByType(1, L"k"));
  // The type j is looked for in that one object only, although object 0 has it.
  EXPECT_EQ(nullptr, path->GetCustomObjectPropertyByType(1, L"j"));
  const wchar_t* type = nullptr;
  const wchar_t* data = nullptr;
  ASSERT_EQ(0, path->GetCustomObjectPropertyByIndex(0, 1, type, data));
  EXPECT_STREQ(L"j", type);
  EXPECT_STREQ(L"w", data);
  // Both a property index past the end and an object index past the end give 1.
  EXPECT_EQ(1, path->GetCustomObjectPropertyByIndex(0, 2, type, data));
  EXPECT_EQ(1, path->GetCustomObjectPropertyByIndex(5, 0, type, data));

  // A colour space reports the location of its profile as a file it refers to.
  CXPLColorSpace space;
  space.m_pProfile = std::make_unique<CXPLContainerFile>();
  *space.m_pProfile = L"icc/gray.icc";
  std::vector<CUnicodeString> locs;
  space.GetReferendedLocs(locs);
  ASSERT_EQ(1u, locs.size());
  EXPECT_STREQ(L"icc/gray.icc", locs[0].GetBuffer());
}

TEST(CXPLPath, ArcCentreForm) {
  struct Row {
    const char* name;
    __DK_POS start;
    double ops[7];  // end x, end y, rx, ry, rotation, large, sweep
    double cx, cy, rx, ry, startAngle, sweepAngle;
  };
  const double pi = M_PI;
  // With a chord of 10, radii of 1 are too small and grow to half of it, 5; radii of 2 and 1 grow
  // by the same factor of 2.5 to 5 and 2.5. From 0 0 to 10 10 with radius 10 there are two
  // possible centres, 0 10 and 10 0. The small arc takes the first and turns a quarter, the large
  // one the second and turns three quarters.
  const Row rows[] = {
      {"half circle, sweep set", {0, 0}, {10, 0, 5, 5, 0, 0, 1}, 5, 0, 5, 5, pi, pi},
      {"half circle, sweep clear", {0, 0}, {10, 0, 5, 5, 0, 0, 0}, 5, 0, 5, 5, pi, -pi},
      {"radii too small grow to the chord", {0, 0}, {10, 0, 1, 1, 0, 0, 1}, 5, 0, 5, 5, pi, pi},
      {"unequal radii grow together", {0, 0}, {10, 0, 2, 1, 0, 0, 1}, 5, 0, 5, 2.5, pi, pi},
      {"quarter, small arc", {0, 0}, {10, 10, 10, 10, 0, 0, 1}, 0, 10, 10, 10, -pi / 2, pi / 2},
      {"quarter, large arc", {0, 0}, {10, 10, 10, 10, 0, 1, 1}, 10, 0, 10, 10, pi, 1.5 * pi},
      {"negative radii count by size", {0, 0}, {10, 0, -5, -5, 0, 0, 1}, 5, 0, 5, 5, pi, pi},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CXPLPathArcData arc(r.ops);
    arc.CalculateParams(r.start);
    EXPECT_TRUE(arc.m_bCalculated);
    // The centre is carried in the matrix, as its translation.
    EXPECT_NEAR(r.cx, arc.m_matrix.e, 1e-4);
    EXPECT_NEAR(r.cy, arc.m_matrix.f, 1e-4);
    EXPECT_NEAR(r.rx, arc.m_dRx, 1e-3);
    EXPECT_NEAR(r.ry, arc.m_dRy, 1e-3);
    // Half the chord, measured against the grown radii. With no rotation in these rows, an ellipse
    // reaches both ends only if this sum is at most 1: 25/25 for the half circle, 25/100 + 25/100
    // for the quarter.
    const double x1 = (r.start.x - r.ops[0]) / 2, y1 = (r.start.y - r.ops[1]) / 2;
    EXPECT_LE(std::fabs(x1 * x1 / (arc.m_dRx * arc.m_dRx) + y1 * y1 / (arc.m_dRy * arc.m_dRy)),
              1 + 1e-4);
    EXPECT_NEAR(r.startAngle, arc.m_dStartAngle, 1e-6);
    EXPECT_NEAR(r.sweepAngle, arc.m_dSweepAngle, 1e-6);
  }
}

/// A device over a small bitmap with its page begun.
struct PathPage {
  // The bitmap starts out white, and its rows follow each other without padding, which At relies
  // on. The device is the last member, so it goes before the pixels it draws into.
  explicit PathPage(int size = 32, double zoom = 1, double rotation = 0, bool printing = false)
      : pixels(static_cast<size_t>(size) * size, 0xFFFFFFFFu) {
    bmp.width = bmp.height = size;
    bmp.format = DK_BITMAP_OPAQUE;
    bmp.rowBytes = 4 * size;
    bmp.resolution = 96;
    bmp.pixels = pixels.data();
    status.zoomX = status.zoomY = zoom;
    status.rotation = rotation;
    EXPECT_EQ(1, dev.BeginPage(DK_OUTPUTDEV_BITMAP, &bmp, printing, nullptr, &status));
  }
  // Ends the page while the bitmap and its pixels still exist, since members are destroyed only
  // after this body.
  ~PathPage() { dev.EndPage(); }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * bmp.width + x]; }
  std::vector<uint32_t> pixels;
  __DK_OUTPUTBITMAP bmp;
  __DK_RENDERINFOSTATUS status;
  CCPKSkiaOutputSystem dev;
};

TEST(CXPLPath, BoundsAndHits) {
  CXPLDrawParam width2;
  width2.SetLineWidth(2);
  CXPLDrawParam width9;
  width9.SetLineWidth(9);
  struct Row {
    const char* name;
    const wchar_t* text;
    bool withParam;
    __DK_BOX want;
  };
  // A pen of width 2 adds 1 on each side. An arc counts with its whole ellipse, so the half circle
  // around 5 0 reaches from -5 to 5 in y although it passes through one side only. The arc after
  // the curve starts at 10 10, has its centre at 15 10 and so takes the box to 20 15. In the
  // turned ellipse the half axis of 3 stands upright and the other comes out at 1.
  const Row rows[] = {
      {"square", L"S 0 0 L 10 0 L 10 10 L 0 10 C", false, {0, 0, 10, 10}},
      {"square with width 2", L"S 0 0 L 10 0 L 10 10 L 0 10 C", true, {-1, -1, 11, 11}},
      {"rectangle", L"R 2 3 4 5", false, {2, 3, 6, 8}},
      {"circle", L"E 5 5 2 0 0", false, {3, 3, 7, 7}},
      {"flattened ellipse turned upright", L"E 0 0 3 0.5 90", false, {-1, -3, 1, 3}},
      {"half circle is bounded by its whole circle", L"S 0 0 A 5 5 0 0 1 10 0", false,
       {0, -5, 10, 5}},
      {"arc after a curve starts at the curve's end", L"S 0 0 Q 0 10 10 10 A 5 5 0 0 1 20 10",
       false, {0, 0, 20, 15}},
      {"an arc whose ends meet adds nothing", L"S 0 0 A 5 5 0 0 1 0 0", false, {0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CXPLPath path;
    ASSERT_EQ(0, path.InitFromAbbrData(r.text));
    __DK_BOX box;
    ASSERT_EQ(1, path.CalcBoundary(r.withParam ? &width2 : nullptr, box));
    EXPECT_NEAR(r.want.x0, box.x0, 1e-4);
    EXPECT_NEAR(r.want.y0, box.y0, 1e-4);
    EXPECT_NEAR(r.want.x1, box.x1, 1e-4);
    EXPECT_NEAR(r.want.y1, box.y1, 1e-4);
  }
  CXPLPath empty;
  // Filled with values of its own to show that a path without commands gives 0 and does not write
  // to the box.
  __DK_BOX untouched{1, 2, 3, 4};
  EXPECT_EQ(0, empty.CalcBoundary(nullptr, untouched));
  EXPECT_EQ(4.0, untouched.y1);

  struct Hit {
    const char* name;
    const wchar_t* text;
    bool fill, stroke;
    CXPLDrawParam* param;
    __DK_POS point;
    bool hit;
  };
  // Without a parameter the pen is 2.0 wide, so a point 4 away misses. With width 9 the pen is 10
  // wide and reaches 5 to each side: 4 away hits and 7 away misses. The point at x = 50 lies
  // outside the 32 pixel bitmap and is still found.
  const Hit hits[] = {
      {"on a line with the 2.0 pen", L"S 0 0 L 100 0", false, true, nullptr, {50, 0}, true},
      {"beside a line with the 2.0 pen", L"S 0 0 L 100 0", false, true, nullptr, {50, 4}, false},
      {"beside a line with width 9 + 1", L"S 0 0 L 100 0", false, true, &width9, {50, 4}, true},
      {"past width 9 + 1", L"S 0 0 L 100 0", false, true, &width9, {50, 7}, false},
      {"inside a filled square", L"R 0 0 10 10", true, false, nullptr, {5, 5}, true},
      {"outside a filled square", L"R 0 0 10 10", true, false, nullptr, {20, 20}, false},
      {"inside a stroked square is no hit", L"R 0 0 20 20", false, true, nullptr, {10, 10},
       false},
      {"neither filled nor stroked tests the inside", L"R 0 0 10 10", false, false, nullptr,
       {5, 5}, true},
  };
  for (const Hit& h : hits) {
    SCOPED_TRACE(h.name);
    PathPage page;
    CXPLPath path;
    ASSERT_EQ(0, path.InitFromAbbrData(h.text));
    path.m_bFill = h.fill;
    path.m_bStroke = h.stroke;
    EXPECT_EQ(h.hit, path.HitTest(h.point, &page.dev, h.param));
  }
  CXPLPath path;
  // Without a device there is no hit.
  EXPECT_FALSE(path.HitTest({0, 0}, nullptr, nullptr));
}

TEST(CXPLPath, Drawing) {
  __DK_COLOR red;
  ASSERT_NE(nullptr, Str2Color(L"[R 255 0 0]", red));
  CXPLDrawParam param;
  param.SetFillColor(red);
  struct Row {
    const char* name;
    const wchar_t* text;
    bool invisible;
    uint32_t inside;
  };
  // The squares reach from 4 to 20, so 12 12 is inside and 30 30 outside. In the third row the
  // curve fails, but the start and three lines before it are kept and filled, without a close.
  const Row rows[] = {
      {"a filled rectangle", L"R 4 4 16 16", false, 0xFFFF0000u},
      {"an invisible unit paints nothing", L"R 4 4 16 16", true, 0xFFFFFFFFu},
      {"a path that failed to convert keeps its good part", L"S 4 4 L 20 4 L 20 20 L 4 20 Q 1",
       false, 0xFFFF0000u},
      {"an arc whose ends meet draws nothing", L"S 0 0 A 5 5 0 0 1 0 0", false, 0xFFFFFFFFu},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PathPage page;
    CXPLPath path;
    // The code is not checked because one of the rows is meant to fail here and be drawn all the
    // same.
    path.InitFromAbbrData(r.text);
    path.m_bFill = true;
    path.m_bStroke = false;
    path.m_bInvisible = r.invisible;
    path.Draw(&page.dev, __DK_MATRIX(), &param);
    // The alpha byte is set on the pixel before comparing, so only the colour counts.
    EXPECT_EQ(r.inside, page.At(12, 12) | 0xFF000000u);
    EXPECT_EQ(0xFFFFFFFFu, page.At(30, 30) | 0xFF000000u);
  }
}

/// A unit that only remembers how it was asked to draw.
class Probe : public CXPLGraphicUnit {
 public:
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_PATH; }
  // Reached only when Draw lets the unit through; the matrix kept here is the one Draw settled on.
  void DoDraw(ICPKOutputSystem*, const __DK_MATRIX& m, CXPLDrawParam*) override {
    drawn = true;
    matrix = m;
  }
  bool drawn = false;
  __DK_MATRIX matrix;
};

TEST(CXPLGraphicUnit, AnnotationRoad) {
  __DK_MATRIX unitToDevice;
  unitToDevice.a = unitToDevice.d = 2;
  unitToDevice.e = 10;
  unitToDevice.f = 20;
  __DK_MATRIX upright;  // scale 0.5, a quarter turn, then the unit's own matrix
  __DK_MATRIX keep;
  // Scale 0.5 undoes the zoom of 2, and the quarter turn the page's 90 degrees. It is put in front
  // of the unit's own matrix, so the unit is changed in its own coordinates and stays at its place
  // on the page.
  CalcMatrix(0.5, M_PI / 2, 0, 0.5, 0, 0, keep);
  MatrixMulpy(keep, unitToDevice, upright);
  struct Row {
    const char* name;
    int flags;  // 1 invisible, 2 print, 4 no zoom, 8 no rotate; -1 no annotation
    double zoom, rotation;
    bool printing;
    bool drawn;
    __DK_MATRIX want;
  };
  // The print flag counts only on a printing device: flags of 0 are drawn on screen, while
  // printing needs the 2. The invisible flag wins over the others. At zoom 1 without rotation the
  // two keeping flags have nothing to undo, and the matrix passes through unchanged.
  const Row rows[] = {
      {"no annotation", -1, 2, 90, false, true, unitToDevice},
      {"no zoom and no rotate at zoom 2, 90 degrees", 4 | 8, 2, 90, false, true, upright},
      {"nothing to undo at zoom 1", 4 | 8, 1, 0, false, true, unitToDevice},
      {"an annotation without the flags", 0, 2, 90, false, true, unitToDevice},
      {"invisible", 1 | 4, 2, 90, false, false, unitToDevice},
      {"not printed", 4, 2, 0, true, false, unitToDevice},
      {"printed", 2, 2, 0, true, true, unitToDevice},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PathPage page(16, r.zoom, r.rotation, r.printing);
    Probe unit;
    // A negative value leaves the unit without an annotation, which is a different case from one
    // with no flags set.
    if (r.flags >= 0) {
      unit.m_pAnnotation.reset(new CXPLAnnotation());
      unit.m_pAnnotation->m_nFlag = r.flags;
    }
    unit.Draw(&page.dev, unitToDevice, nullptr);
    EXPECT_EQ(r.drawn, unit.drawn);
    // A unit that was not drawn never received a matrix, so there is nothing to compare.
    if (!r.drawn) continue;
    EXPECT_NEAR(r.want.a, unit.matrix.a, 1e-5);
    EXPECT_NEAR(r.want.b, unit.matrix.b, 1e-5);
    EXPECT_NEAR(r.want.c, unit.matrix.c, 1e-5);
    EXPECT_NEAR(r.want.d, unit.matrix.d, 1e-5);
    EXPECT_NEAR(r.want.e, unit.matrix.e, 1e-5);
    EXPECT_NEAR(r.want.f, unit.matrix.f, 1e-5);
  }
}

/// An operation that hands out its own number.
class NumberOp : public CXPLActionOp {
 public:
  explicit NumberOp(int n) : n_(n) {}
  // Writes an int through the untyped pointer, so whoever asks must pass the address of an int, as
  // the test does.
  long GetActionData(void* out) const override {
    *static_cast<int*>(out) = n_;
    return 0;
  }

 private:
  int n_;
};

TEST(CXPLGraphicUnit, ActionData) {
  Probe unit;
  int got = 0;
  EXPECT_EQ(1, unit.GetActionData(1, &got));  // no actions
  unit.m_pActions.reset(new CXPLActions());
  // Adds one action at the end of the list; the order of the calls below is the order in which the
  // actions are searched.
  auto add = [&](int event, std::vector<CXPLActionOp*> ops) {
    auto action = std::make_unique<CXPLAction>();
    action->m_nEvent = event;
    for (CXPLActionOp* op : ops) action->m_pOps.emplace_back(op);
    unit.m_pActions->m_pActions.push_back(std::move(action));
  };
  add(3, {});                  // no operation: passed over
  add(3, {new NumberOp(30)});  // the first with an operation answers
  add(3, {new NumberOp(31)});
  add(4, {new NumberOp(40), new NumberOp(41)});
  EXPECT_EQ(0, unit.GetActionData(3, &got));
  EXPECT_EQ(30, got);
  EXPECT_EQ(0, unit.GetActionData(4, &got));
  // Only the first operation of the action is asked, so 41 never comes up, just as 31 did not for
  // event 3.
  EXPECT_EQ(40, got);
  // An event without an action gives 1, the same as a unit with no actions at all.
  EXPECT_EQ(1, unit.GetActionData(5, &got));
}

}  // namespace
