// The path editor's XML by version and subset: the abbreviated text, the element form with
// its data editors, what is left out as a default, and the shapes version 1.0 has no element
// for, which read back through the part parser with the bounds they were drawn with.
#include "engine/editing/CXPLPathEditor.h"

#include "engine/model/base/CXPLPath.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "tests/engine/editing/editor_xml_testutil.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using edit_test::ElementXML;

namespace {

// Builds a fresh editor over the path for the write, so the XML depends on what the path itself
// holds and not on the editor that drew it. The result of Write goes out through rc, apart from
// the text, because the element can still be produced when Write answers with a code other than 0.
std::string PathXML(CXPLPath& path, KTVF_SUBSET subset, KTVF_VERSION version, long* rc) {
  CXPLPathEditor editor(&path);
  return ElementXML(
      L"Path", [&](IEosXMLSAXWriter* w) { return editor.Write(w, subset, version); }, rc);
}

// The id 7 set here is the one in every expected string of the table test. Each row takes a new
// path, so commands from one row cannot leak into the next.
std::unique_ptr<CXPLPath> NewPath() {
  auto path = std::make_unique<CXPLPath>();
  path->InitForEdit();
  path->SetID(7);
  return path;
}

// The written "Path" read back through the resource part's tree of the version.
struct ReadBack {
  // The parse is handed pointers to this resource, so the resource is declared first: members are
  // destroyed in reverse order, and the parse goes before what it points to.
  CXPLSingleResource resource;
  std::unique_ptr<SchemaParse> parse;
  // Points into the resource's first collection and is not owned, so it is valid only while this
  // ReadBack lives.
  CXPLPath* path = nullptr;

  // Reports failure by leaving path null: when no trees exist for the version and subset, when the
  // read made no collection, or when the first unit is not a path. Callers assert on path before
  // they touch parse, which is also null in the first case.
  ReadBack(const std::string& element, KTVF_VERSION version, KTVF_SUBSET subset) {
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(version, subset);
    if (!trees) return;
    // The parse starts from the resource tree, so a bare Path element has to be wrapped in the Res
    // and Paths elements around it.
    const std::string xml = "<Res BaseLoc='Res'><Paths>" + element + "</Paths></Res>";
    parse = std::make_unique<SchemaParse>(trees->GetResourceParserTree(), &resource, xml,
                                          &resource);
    if (!resource.m_pCollections.empty())
      path = dynamic_cast<CXPLPath*>(resource.m_pCollections[0]->GetUnitByIndex(0));
  }
};

using Build = std::function<void(CXPLPathEditor&)>;

// Adds a single line and a close, not three sides: the text form is "S 0 0 L 10 0 C".
void Triangle(CXPLPathEditor& e) {
  e.StartSubPath({0, 0});
  e.AddLine({10, 0});
  e.CloseSubPath(true);
}

TEST(CXPLPathEditor, WritesEachFormByVersionAndSubset) {
  struct Row {
    const char* name;
    Build build;
    KTVF_SUBSET subset;
    KTVF_VERSION version;
    long rc;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"start, line and close as text", Triangle, 16, 0x101, 0,
       "<Path ID=\"7\"><AbbreviatedData>S 0 0 L 10 0 C</AbbreviatedData></Path>"},
      {"a rectangle as text", [](CXPLPathEditor& e) { e.AddRect({0, 0, 10, 5}); }, 16, 0x102, 0,
       "<Path ID=\"7\"><AbbreviatedData>R 0 0 10 5</AbbreviatedData></Path>"},
      {"corners right to left give a positive size",
       [](CXPLPathEditor& e) { e.AddRect({10, 5, 0, 0}); }, 16, 0x102, 0,
       "<Path ID=\"7\"><AbbreviatedData>R 10 5 10 5</AbbreviatedData></Path>"},
      {"an arc names its end last, numbers to three decimals",
       [](CXPLPathEditor& e) {
         // The radius 0.1236 is written as 0.124, and the two flags true and false become 1 and 0
         // ahead of the end point.
         e.StartSubPath({0, 0});
         e.AddArc(0.5, 0.1236, 30, true, false, {1, 0});
       },
       16, 0x101, 0,
       "<Path ID=\"7\"><AbbreviatedData>S 0 0 A 0.5 0.124 30 1 0 1 0</AbbreviatedData></Path>"},
      {"even-odd fill, no stroke",
       [](CXPLPathEditor& e) {
         Triangle(e);
         e.SetFill(true);
         e.SetFillRule(2);
         e.SetStroke(false);
       },
       16, 0x101, 0,
       "<Path ID=\"7\" Stroke=\"false\" Fill=\"true\" Rule=\"Even-Odd\"><AbbreviatedData>S 0 0 "
       "L 10 0 C</AbbreviatedData></Path>"},
      {"no rule without fill",
       [](CXPLPathEditor& e) {
         // The rule is set but fill is not, so the writer has to drop the Rule attribute and the
         // output equals that of the plain shape.
         Triangle(e);
         e.SetFillRule(2);
       },
       16, 0x101, 0, "<Path ID=\"7\"><AbbreviatedData>S 0 0 L 10 0 C</AbbreviatedData></Path>"},
      {"element form at 1.0", Triangle, 16, 0x100, 0,
       "<Path ID=\"7\"><Start>0 0</Start><Line>10 0</Line><Close>true</Close></Path>"},
      {"arc elements by their radii",
       [](CXPLPathEditor& e) {
         // Equal radii 5 and 5 shrink to "[5]", while 5 and 3 are both written as "[5 3]".
         e.StartSubPath({0, 0});
         e.AddArc(5, 5, 0, false, true, {10, 0});
         e.AddArc(5, 3, 45, true, false, {0, 0});
       },
       16, 0x100, 0,
       "<Path ID=\"7\"><Start>0 0</Start><Arc EndPoint=\"10 0\" EllipseSize=\"[5]\" "
       "RotationAngle=\"0\" LargeArc=\"false\" SweepDirection=\"true\"/><Arc EndPoint=\"0 0\" "
       "EllipseSize=\"[5 3]\" RotationAngle=\"45\" LargeArc=\"true\" "
       "SweepDirection=\"false\"/></Path>"},
      {"a 1.0 rectangle as a start, three lines and a close",
       [](CXPLPathEditor& e) { e.AddRect({1, 2, 11, 7}); }, 1, 0x100, 0,
       "<Path ID=\"7\"><Start>1 2</Start><Line>11 2</Line><Line>11 7</Line><Line>1 7</Line>"
       "<Close>true</Close></Path>"},
      {"no commands", [](CXPLPathEditor&) {}, 16, 0x102, XPLR_PAED_WRITE_NOCOMMANDS,
       "<Path ID=\"7\"/>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto path = NewPath();
    CXPLPathEditor editor(path.get());
    row.build(editor);
    // Starts at a value no row expects, so a result that was never set cannot pass for success.
    long rc = -1;
    EXPECT_EQ(row.expected, PathXML(*path, row.subset, row.version, &rc));
    EXPECT_EQ(row.rc, rc);
  }
}

// Version 1.0 has no rectangle or ellipse element, and subset A no arc: each shape reads back
// from the written elements covering what the edited path covered.
TEST(CXPLPathEditor, VersionOneShapesReadBackWithTheirBounds) {
  struct Row {
    const char* name;
    Build build;
    KTVF_SUBSET subset;
    // At 1.0 a rectangle comes back as a start, three lines and a close, hence 5. The row with
    // both shapes expects 11, the 5 of a rectangle plus the 6 of an ellipse.
    size_t commands;  // read back
  };
  const std::vector<Row> rows = {
      {"rectangle", [](CXPLPathEditor& e) { e.AddRect({5, 5, 25, 15}); }, 16, 5},
      {"ellipse", [](CXPLPathEditor& e) { e.AddEllipse({50, 40}, 20, 0.5, 0); }, 16, 6},
      {"turned ellipse", [](CXPLPathEditor& e) { e.AddEllipse({50, 40}, 20, 0.2, 90); }, 16, 6},
      {"rectangle and ellipse in subset A",
       [](CXPLPathEditor& e) {
         e.AddRect({0, 0, 10, 10});
         e.AddEllipse({30, 30}, 5, 0, 0);
       },
       1, 11},
      {"half circle arc in subset A",
       [](CXPLPathEditor& e) {
         // The ends lie 20 apart and both radii are 10, so the centre must be (10, 0) and exactly
         // half the circle is drawn.
         e.StartSubPath({0, 0});
         e.AddArc(10, 10, 0, false, true, {20, 0});
       },
       1, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto path = NewPath();
    CXPLPathEditor editor(path.get());
    row.build(editor);
    __DK_BOX edited;
    // Measured before writing, as the reference that the bounds of the read path are held against.
    ASSERT_EQ(1, path->CalcBoundary(nullptr, edited));
    long rc = -1;
    const std::string xml = PathXML(*path, row.subset, 0x100, &rc);
    ASSERT_EQ(0, rc) << xml;
    // The tag is left open so that the search also finds an element with attributes.
    EXPECT_EQ(std::string::npos, xml.find("<Rect")) << xml;
    EXPECT_EQ(std::string::npos, xml.find("<Ellipse")) << xml;
    ReadBack back(xml, 0x100, row.subset);
    ASSERT_NE(nullptr, back.path) << xml;
    back.parse->ExpectOutcome({}, nullptr);
    EXPECT_EQ(row.commands, back.path->Commands().size()) << xml;
    __DK_BOX read;
    ASSERT_EQ(1, back.path->CalcBoundary(nullptr, read));
    // The branch is chosen by the row's name: a subset A row with "arc" in it gets the half
    // circle's checks. Renaming a row can therefore change what is compared.
    if (row.subset == 1 && std::string(row.name).find("arc") != std::string::npos) {
      // An arc's own bounds take its whole ellipse; the curves of the half drawn span its
      // ends and reach the radius on the side it turns to.
      EXPECT_NEAR(0, read.x0, 0.01);
      EXPECT_NEAR(20, read.x1, 0.01);
      // The whole circle spans y from -10 to 10. The half drawn keeps the -10 side but ends at 0
      // on the other, so only y0 can be compared with the edited bounds.
      EXPECT_NEAR(edited.y0, read.y0, 0.01);
      EXPECT_NEAR(0, read.y1, 0.01);
      continue;
    }
    EXPECT_NEAR(edited.x0, read.x0, 0.01);
    EXPECT_NEAR(edited.y0, read.y0, 0.01);
    EXPECT_NEAR(edited.x1, read.x1, 0.01);
    EXPECT_NEAR(edited.y1, read.y1, 0.01);
  }
}

// A radius below one keeps its fraction in both forms.
TEST(CXPLPathEditor, ArcOfRadiusOneHalfSurvives) {
  // 0x100 writes the arc as an element and 0x101 as abbreviated text, so both number formats are
  // covered.
  for (KTVF_VERSION version : {KTVF_VERSION(0x100), KTVF_VERSION(0x101)}) {
    SCOPED_TRACE(version);
    auto path = NewPath();
    CXPLPathEditor editor(path.get());
    ASSERT_EQ(0, editor.StartSubPath({0, 0}));
    ASSERT_EQ(0, editor.AddArc(0.5, 0.5, 0, false, true, {1, 0}));
    long rc = -1;
    const std::string xml = PathXML(*path, 16, version, &rc);
    ASSERT_EQ(0, rc);
    ReadBack back(xml, version, 16);
    ASSERT_NE(nullptr, back.path) << xml;
    ASSERT_EQ(0, back.path->FullParsePathData());
    ASSERT_EQ((std::vector<uint8_t>{1, 6}), back.path->Commands()) << xml;
    // After the start point, the arc's values are stored with the end point first: 1 0, then radii
    // 0.5 0.5, angle 0 and flags 0 1. The abbreviated text puts the end point last, so the read
    // has to reorder them.
    EXPECT_EQ((std::vector<double>{0, 0, 1, 0, 0.5, 0.5, 0, 0, 1}), back.path->Coordinates());
  }
}

// Batches measure once at their end; commands outside one measure at once; a refused command
// changes nothing.
TEST(CXPLPathEditor, BatchUpdateMeasuresAtItsEnd) {
  auto path = NewPath();
  CXPLPathEditor editor(path.get());
  editor.BeginUpdate();
  ASSERT_EQ(0, editor.AddRect({0, 0, 10, 10}));
  // The rectangle is already accepted, yet the stored bounds stay at 0 until EndUpdate.
  EXPECT_EQ(0, path->m_boundary.x1);
  editor.EndUpdate();
  EXPECT_EQ(10, path->m_boundary.x1);
  ASSERT_EQ(0, editor.AddRect({0, 0, 30, 10}));
  EXPECT_EQ(30, path->m_boundary.x1);
  // Left and right are both 0, so the rectangle has no width and is refused.
  EXPECT_EQ(XPL_LOG_PATH_BADRECT, editor.AddRect({0, 0, 0, 10}));
  // Each accepted rectangle counts as one command, although version 1.0 writes it as five
  // elements. The refused one adds nothing.
  EXPECT_EQ(2u, path->GetPathOpCount());
}

}  // namespace
