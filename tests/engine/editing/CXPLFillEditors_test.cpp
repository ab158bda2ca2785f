// The pattern and shading editors: what each writes and leaves out, their refusals after what
// precedes them was written, the setters' clamps and index tests, the ids a page copy gives
// them, and a page of fills saved, reopened and written again alike.
#include "engine/editing/CXPLFillEditors.h"

#include "engine/editing/CXPLAnimationEditors.h"
#include "engine/editing/CXPLContentEditor.h"
#include "engine/editing/CXPLScriptEditors.h"
#include "engine/editing/CXPLTimeLineEditor.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/interactive/CXPLScript.h"
#include "engine/model/base/CXPLIDBase.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLFillUnits.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "tests/engine/editing/graphic_unit_testutil.h"
#include "tests/engine/editing/editor_ids_testutil.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using edit_test::EditingTest;
using edit_test::PageUnitTest;
using edit_test::UnitXML;

namespace {

using edit_test::ExpectEditorIdsReachTheirInterfaces;
using edit_test::InterfaceOf;
using edit_test::Make;

// Each of present in this order, none of absent.
void ExpectParts(const std::string& xml, const std::vector<std::string>& present,
                 const std::vector<std::string>& absent) {
  // The position moves past each match, so a part that appears only before the previous one counts
  // as missing. With parts A and B, the text BA fails on B.
  size_t at = 0;
  for (const std::string& part : present) {
    const size_t found = xml.find(part, at);
    EXPECT_NE(std::string::npos, found) << part << " in order in " << xml;
    // After a miss the position stays where it was, so the remaining parts are still checked and
    // reported in the same run.
    if (found != std::string::npos) at = found + part.size();
  }
  // Unwanted parts are searched for in the whole text, whatever their position.
  for (const std::string& part : absent)
    EXPECT_EQ(std::string::npos, xml.find(part)) << part << " in " << xml;
}

using FillEditorTest = EditingTest;

// Each row starts from a pattern with an empty cell. Refused rows are checked for text as well,
// which pins how far the writer gets before it stops.
TEST_F(FillEditorTest, PatternWritesWhatDiffersFromItsCell) {
  struct Row {
    const char* name;
    std::function<void(CXPLPatternEditor&)> change;
    long rc;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // These four sizes are the least a pattern needs to be written. All are 0.5, so a step counts as
  // different only when it departs from 0.5.
  auto sized = [](CXPLPatternEditor& e) {
    e.SetWidth(0.5);
    e.SetHeight(0.5);
    e.SetCellWidth(0.5);
    e.SetCellHeight(0.5);
  };
  const std::vector<Row> rows = {
      {"new pattern", [](CXPLPatternEditor&) {}, XPLR_PTED_SIZE, {"<Pattern ID=\"9\"/>"}, {}},
      {"height missing",
       [](CXPLPatternEditor& e) { e.SetWidth(2); },
       XPLR_PTED_SIZE, {"Width=\"2\""}, {"Height"}},
      {"cell not sized",
       [](CXPLPatternEditor& e) {
         // With the outer size given, the refusal moves on to the cell. By then the pattern's
         // attributes and the CellContent element are already in the output.
         e.SetWidth(2);
         e.SetHeight(3);
       },
       XPLR_PTED_CELLSIZE, {"Width=\"2\" Height=\"3\"", "<CellContent/>"}, {"CellWidth"}},
      {"steps within a hair of the cell",
       [&](CXPLPatternEditor& e) {
         sized(e);
         // The step is 0.00005 away from the cell width of 0.5, which counts as equal, so no XStep
         // is written.
         e.SetXStep(0.50005);
       },
       0,
       {"<Pattern ID=\"9\" Width=\"0.5\" Height=\"0.5\"><CellContent CellWidth=\"0.5\" "
        "CellHeight=\"0.5\"><Layer",
        "</CellContent></Pattern>"},
       {"ViewportOrg", "XStep", "YStep", "ReflectMethod"}},
      {"a wider step",
       [&](CXPLPatternEditor& e) {
         sized(e);
         // The two steps are judged separately: 0.6 is written for x, while y, still equal to the
         // cell, stays out.
         e.SetXStep(0.6);
       },
       0, {"XStep=\"0.6\""}, {"YStep"}},
      {"a negative step",
       [&](CXPLPatternEditor& e) {
         sized(e);
         // A step below zero is dropped without failing the write.
         e.SetYStep(-1);
       },
       0, {}, {"XStep", "YStep"}},
      {"viewport near the origin",
       [&](CXPLPatternEditor& e) {
         sized(e);
         e.SetViewportOrg(__DK_POS{0, 0.00005});
       },
       0, {}, {"ViewportOrg"}},
      {"viewport off the origin",
       [&](CXPLPatternEditor& e) {
         sized(e);
         // One coordinate off the origin is enough to write both, hence 0 0.001. The row before,
         // at 0.00005, still counts as the origin.
         e.SetViewportOrg(__DK_POS{0, 0.001});
       },
       0, {"Height=\"0.5\" ViewportOrg=\"0 0.001\""}, {}},
      {"reflect 7 stored as none",
       [&](CXPLPatternEditor& e) {
         sized(e);
         // A method outside the known ones does not keep the 7 but falls back to none, which has
         // no attribute.
         e.SetReflectMethod(7);
       },
       0, {}, {"ReflectMethod"}},
      {"reflect by rows and columns",
       [&](CXPLPatternEditor& e) {
         sized(e);
         // The step differs from the cell, so the row also fixes the order of the attributes:
         // XStep comes before ReflectMethod.
         e.SetXStep(1);
         e.SetReflectMethod(3);
       },
       0, {"XStep=\"1\" ReflectMethod=\"RowAndColumn\"><CellContent"}, {}},
      {"reflect by columns",
       [&](CXPLPatternEditor& e) {
         sized(e);
         e.SetReflectMethod(2);
       },
       0, {"ReflectMethod=\"Column\""}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLPattern pattern;
    pattern.SetID(9);
    CXPLPatternEditor editor(&pattern);
    // A pattern constructed directly has no cell. Without this call each row would end in
    // XPLR_PTED_NOCELL, as the bare pattern below does.
    ASSERT_EQ(0, editor.InitEmptyPattern());
    row.change(editor);
    long rc = -1;
    const std::string xml = UnitXML(L"Pattern", &editor, 16, 0x102, &rc);
    EXPECT_EQ(row.rc, rc);
    ExpectParts(xml, row.present, row.absent);
  }
  CXPLPattern bare;
  CXPLPatternEditor editor(&bare);
  editor.SetCellWidth(1);  // nothing to size yet: harmless
  long rc = -1;
  // Only the result counts here, so the text is ignored.
  UnitXML(L"Pattern", &editor, 16, 0x102, &rc);
  EXPECT_EQ(XPLR_PTED_NOCELL, rc);
  // A missing writer is answered with an error code before anything is written, not with a crash.
  EXPECT_EQ(DKR_INVALIDARG, editor.Write(nullptr, 16, 0x102));
}

// The rows build their unit when they run. The row's function fills the unit pointer passed to it
// and returns the editor, so the loop owns the shading and the editor stays usable after the
// function has returned.
TEST_F(FillEditorTest, ShadingsWriteTheirKindsRules) {
  struct Row {
    const char* name;
    std::function<CXPLShadingEditor*(std::unique_ptr<CXPLShading>&)> make;
    KTVF_SUBSET subset;
    long rc;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // The change function is captured by value, because the returned lambda sits in the table long
  // after this parameter is gone.
  auto axial = [](std::function<void(CXPLAxialShdEditor&)> set) {
    return [set](std::unique_ptr<CXPLShading>& unit) -> CXPLShadingEditor* {
      unit = std::make_unique<CXPLAxialShd>();
      unit->SetID(4);
      auto* editor = dynamic_cast<CXPLAxialShdEditor*>(unit->GetEditorObj());
      // A failed cast skips the change and returns null, which the loop then asserts on, so a
      // wrong editor class is reported and not dereferenced.
      if (editor) set(*editor);
      return editor;
    };
  };
  // The number of ellipses is a parameter so that a row can also build a shading that has to be
  // refused.
  auto radial = [](int ellipses, std::function<void(CXPLRadialShdEditor&)> set) {
    return [=](std::unique_ptr<CXPLShading>& unit) -> CXPLShadingEditor* {
      // The concrete type is kept until the ellipses are in, since they belong to the radial
      // class. After the move only unit may be used.
      auto made = std::make_unique<CXPLRadialShd>();
      for (int i = 0; i < ellipses; ++i)
        made->m_pEllipses.push_back(std::make_unique<__XPL_SHDELLIPSE>());
      unit = std::move(made);
      unit->SetID(4);
      auto* editor = dynamic_cast<CXPLRadialShdEditor*>(unit->GetEditorObj());
      if (editor) set(*editor);
      return editor;
    };
  };
  const __DK_ARGBCOLOR red{255, 255, 0, 0};
  const std::vector<Row> rows = {
      {"new axial: empty colours",
       axial([](CXPLAxialShdEditor&) {}), 16, 0,
       {"<AxialShd ID=\"4\" StartPoint=\"0 0\" EndPoint=\"0 0\"><ColorSpace>0</ColorSpace>"
        "<StartColor Value=\"\"/><EndColor Value=\"\"/></AxialShd>"},
       {}},
      {"map unit without a map type",
       axial([](CXPLAxialShdEditor& e) { e.SetMapUnit(5); }), 16, 0, {}, {"MapType", "MapUnit"}},
      {"reflect without a map unit",
       axial([](CXPLAxialShdEditor& e) { e.SetMapType(2); }), 16, 0,
       {"ID=\"4\" MapType=\"Reflect\" StartPoint"}, {"MapUnit"}},
      {"repeat with its unit",
       axial([](CXPLAxialShdEditor& e) {
         // Map type 1 is written as Repeat and 2 as Reflect, and the unit follows only when there
         // is a type.
         e.SetMapType(1);
         e.SetMapUnit(2.5);
       }),
       16, 0, {"MapType=\"Repeat\" MapUnit=\"2.5\""}, {}},
      {"map type 3 stored as none",
       axial([](CXPLAxialShdEditor& e) {
         // 3 is stored as none, and that takes the valid unit of 2.5 out of the text as well.
         e.SetMapType(3);
         e.SetMapUnit(2.5);
       }),
       16, 0, {}, {"MapType", "MapUnit"}},
      {"extend 9 stored as none", axial([](CXPLAxialShdEditor& e) { e.SetExtend(9); }), 16, 0,
       {}, {"Extend"}},
      {"extend 3 as an integer", axial([](CXPLAxialShdEditor& e) { e.SetExtend(3); }), 16, 0,
       {"Extend=\"3\" StartPoint"}, {}},
      {"axis and a set colour",
       axial([&](CXPLAxialShdEditor& e) {
         // The start colour is set and the end colour is not, which shows that each is written on
         // its own and an unset one keeps its element with an empty value.
         e.SetStartPoint(__DK_POS{1, 2});
         e.SetEndPoint(__DK_POS{3.25, 4});
         e.SetStartColor(red);
       }),
       16, 0,
       {"StartPoint=\"1 2\" EndPoint=\"3.25 4\"",
        "<StartColor Value=\"[AR 255 255 0 0]\"/><EndColor Value=\"\"/>"},
       {}},
      {"function written in the full subset",
       axial([](CXPLAxialShdEditor& e) {
         // QueryInterface gives an untyped pointer to the CXPLObject base for this id. It must be
         // cast to that base first and only then down to the shading, or the address could be
         // wrong.
         static_cast<CXPLShading*>(static_cast<CXPLObject*>(
             e.QueryInterface(XEK_IID_IXEKShading)))->m_nFunction = 12;
       }),
       16, 0, {"<ColorSpace>0</ColorSpace><Function>12</Function><StartColor"}, {}},
      {"no function in subset A",
       axial([](CXPLAxialShdEditor& e) {
         // The value is the same 12 as in the row before; only the subset differs, and the
         // function is dropped without an error.
         static_cast<CXPLShading*>(static_cast<CXPLObject*>(
             e.QueryInterface(XEK_IID_IXEKShading)))->m_nFunction = 12;
       }),
       1, 0, {"<ColorSpace>0</ColorSpace><StartColor"}, {"Function"}},
      {"eccentricity above 1 left out",
       radial(2, [](CXPLRadialShdEditor& e) { e.SetEccentricity(1.5); }), 16, 0, {},
       {"Eccentricity"}},
      {"eccentricity 0 left out", radial(2, [](CXPLRadialShdEditor& e) { e.SetEccentricity(0); }),
       16, 0, {}, {"Eccentricity"}},
      {"eccentricity 1 and an angle",
       radial(2,
              [](CXPLRadialShdEditor& e) {
                // 1 is the top of the accepted range and still written, whereas 0 and 1.5 in the
                // rows above are left out.
                e.SetEccentricity(1);
                e.SetAngle(30);
              }),
       16, 0, {"<RadialShd ID=\"4\" Eccentricity=\"1\" Angle=\"30\"><ColorSpace>"}, {}},
      {"two ellipses",
       radial(2,
              [&](CXPLRadialShdEditor& e) {
                // Geometry goes to ellipse 1 and a colour to ellipse 0, so the expected text shows
                // both untouched halves: zero centre and radius on one side, an empty colour on
                // the other.
                e.SetEllipse1Center(__DK_POS{5, 6});
                e.SetEllipse1Radius(7);
                e.SetEllipse1Extend(true);
                e.SetEllipse0Color(red);
              }),
       16, 0,
       {"<Ellipse Center=\"0 0\" Radius=\"0\"><Color Value=\"[AR 255 255 0 0]\"/></Ellipse>"
        "<Ellipse Center=\"5 6\" Radius=\"7\" Extend=\"true\"><Color Value=\"\"/></Ellipse>"
        "</RadialShd>"},
       {}},
      {"one ellipse refused after the shared children",
       radial(1, [](CXPLRadialShdEditor& e) { e.SetAngle(30); }), 16,
       XPLR_RAED_NOT_TWO_ELLIPSES, {"Angle=\"30\"><ColorSpace>0</ColorSpace></RadialShd>"},
       {"Ellipse"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The unit is declared outside the row's function so that the shading, which the editor works
    // on, lives until the text has been compared.
    std::unique_ptr<CXPLShading> unit;
    CXPLShadingEditor* editor = row.make(unit);
    ASSERT_NE(nullptr, editor);
    long rc = -1;
    // The rows build only axial and radial shadings, so type 0 means axial and everything else
    // here is radial. A row of a third kind would need its own name.
    const wchar_t* element = unit->ShadingType() == 0 ? L"AxialShd" : L"RadialShd";
    const std::string xml = UnitXML(element, editor, row.subset, 0x102, &rc);
    EXPECT_EQ(row.rc, rc);
    ExpectParts(xml, row.present, row.absent);
  }
}

// Valid indexes are 0 and 1 for ellipses and 0 to 2 for corners. The first index past the end is
// tried, and each property has its own refusal code.
TEST_F(FillEditorTest, IndexSettersRefuseAndChangeNothing) {
  CXPLRadialShd radial;
  // A new radial shading has no ellipses, so they are added by hand before the index setters can
  // accept anything.
  for (int i = 0; i < 2; ++i) radial.m_pEllipses.push_back(std::make_unique<__XPL_SHDELLIPSE>());
  auto* radialEditor = dynamic_cast<CXPLRadialShdEditor*>(radial.GetEditorObj());
  ASSERT_NE(nullptr, radialEditor);
  EXPECT_EQ(XPLR_RAED_RADIUS_INDEX, radialEditor->SetEllipseXRadius(2, 9));
  EXPECT_EQ(XPLR_RAED_CENTER_INDEX, radialEditor->SetEllipseXCenter(2, __DK_POS{1, 1}));
  EXPECT_EQ(XPLR_RAED_EXTEND_INDEX, radialEditor->SetEllipseXExtend(5, true));
  EXPECT_EQ(XPLR_RAED_COLOR_INDEX, radialEditor->SetEllipseXColor(2, __DK_ARGBCOLOR{}));
  // The refused calls carried a radius of 9 and an extend of true, so any trace of them in either
  // ellipse would show here.
  for (const auto& ellipse : radial.m_pEllipses) {
    EXPECT_EQ(0, ellipse->m_dRadius);
    EXPECT_FALSE(ellipse->m_bExtend);
  }
  // The same radius with a valid index is taken, which ties the refusal above to the index and not
  // to the value.
  EXPECT_EQ(0, radialEditor->SetEllipseXRadius(1, 9));
  EXPECT_EQ(9, radial.m_pEllipses[1]->m_dRadius);

  CXPLTriShd triangle;
  auto* triEditor = dynamic_cast<CXPLTriShdEditor*>(triangle.GetEditorObj());
  ASSERT_NE(nullptr, triEditor);
  // The limit is the number of corners actually present, so even index 0 is refused while there
  // are none.
  EXPECT_EQ(XPLR_TRED_POS_INDEX, triEditor->SetPointXPos(0, __DK_POS{1, 1})) << "no corners";
  triEditor->SetPoint0Pos(__DK_POS{1, 1});  // harmless without corners
  for (int i = 0; i < 3; ++i) triangle.m_pPoints.push_back(std::make_unique<__XPL_SHDPOINT>());
  EXPECT_EQ(XPLR_TRED_POS_INDEX, triEditor->SetPointXPos(3, __DK_POS{1, 1}));
  EXPECT_EQ(XPLR_TRED_COLOR_INDEX, triEditor->SetPointXColor(3, __DK_ARGBCOLOR{}));
  EXPECT_EQ(0, triEditor->SetPointXPos(2, __DK_POS{1, 1}));
  EXPECT_EQ(1, triangle.m_pPoints[2]->m_point.x);
  long rc = -1;
  // With two corners left the write itself is refused. The rule of three is enforced on writing,
  // not when corners are added or removed.
  triangle.m_pPoints.pop_back();
  UnitXML(L"TriShd", triEditor, 16, 0x102, &rc);
  EXPECT_EQ(XPLR_TRED_NOT_THREE_POINTS, rc);

  // Each id has to lead to the matching base of the editor, while the read id leads to the shading
  // itself. The casts make the addresses comparable.
  EXPECT_EQ(static_cast<IXEKTriShdEditor*>(triEditor),
            triEditor->QueryInterface(XEK_IID_IXEKTriShdEditor));
  EXPECT_EQ(static_cast<IXEKShadingEditor*>(triEditor),
            triEditor->QueryInterface(XEK_IID_IXEKShadingEditor));
  EXPECT_EQ(static_cast<IXEKGraphicUnitEditor*>(triEditor),
            triEditor->QueryInterface(XEK_IID_IXEKGraphicUnitEditor));
  EXPECT_EQ(static_cast<CXPLObject*>(&triangle), triEditor->QueryInterface(XEK_IID_IXEKTriShd));
}

// An axial shading has no boundary of its own; a radial one follows its ellipses.
TEST_F(FillEditorTest, OnlyGeometryThatBoundsTheUnitRemeasuresIt) {
  // No measurement of the points used here could give this box, so finding it unchanged means that
  // nothing was measured.
  const __DK_BOX stale{-9, -9, -8, -8};
  CXPLAxialShd axial;
  axial.m_boundary = stale;
  auto* axialEditor = dynamic_cast<CXPLAxialShdEditor*>(axial.GetEditorObj());
  ASSERT_NE(nullptr, axialEditor);
  axialEditor->SetStartPoint(__DK_POS{50, 50});
  axialEditor->SetEndPoint(__DK_POS{80, 90});
  // The axis was moved to 50, 50 and 80, 90, yet the old box is still there.
  EXPECT_EQ(stale.x0, axial.m_boundary.x0);
  EXPECT_EQ(stale.y1, axial.m_boundary.y1);

  CXPLRadialShd radial;
  for (int i = 0; i < 2; ++i) radial.m_pEllipses.push_back(std::make_unique<__XPL_SHDELLIPSE>());
  radial.m_boundary = stale;
  auto* radialEditor = dynamic_cast<CXPLRadialShdEditor*>(radial.GetEditorObj());
  ASSERT_NE(nullptr, radialEditor);
  ASSERT_EQ(0, radialEditor->SetEllipseXRadius(1, 10));
  ASSERT_EQ(0, radialEditor->SetEllipseXCenter(1, __DK_POS{50, 50}));
  // The exact box is not fixed here, only that it was replaced and has a positive width.
  EXPECT_NE(stale.x0, radial.m_boundary.x0);
  EXPECT_LT(radial.m_boundary.x0, radial.m_boundary.x1);
}

// A function has no editor id of its own, yet once editing has started it gets its editor.
TEST_F(FillEditorTest, FunctionMakesItsEditor) {
  // With no id to ask for, the editor is fetched from the object directly.
  CXPLFunction function;
  EXPECT_NE(nullptr, dynamic_cast<CXPLFunctionEditor*>(function.GetEditorObj()));
}

// Every editor id of these kinds, asked of a new object, reaches that object's one editor,
// and the editor answers the id with the interface of its own class.
TEST_F(FillEditorTest, EveryEditorIdReachesItsKindsInterface) {
  // Each entry names a maker, an id and the editor class with the interface expected from it. Some
  // ids belong to a base, such as the shading id asked of a radial shading, and are there to show
  // that the derived editor answers for its base too.
  ExpectEditorIdsReachTheirInterfaces({
      {"animation", Make<CXPLAnimation>, XEK_IID_IXEKAnimationEditor,
       InterfaceOf<CXPLAnimationEditor, IXEKAnimationEditor>},
      {"operation base of a set", Make<CXPLSetAnimationOp>,
       XEK_IID_IXEKBaseAnimationOpEditor,
       InterfaceOf<CXPLSetAnimationOpEditor, IXEKBaseAnimationOpEditor>},
      {"simple operation", Make<CXPLSimpleAnimationOp>,
       XEK_IID_IXEKSimpleAnimationOpEditor,
       InterfaceOf<CXPLSimpleAnimationOpEditor, IXEKSimpleAnimationOpEditor>},
      {"set operation", Make<CXPLSetAnimationOp>,
       XEK_IID_IXEKSetAnimationOpEditor,
       InterfaceOf<CXPLSetAnimationOpEditor, IXEKSetAnimationOpEditor>},
      {"motion operation", Make<CXPLMotionAnimationOp>,
       XEK_IID_IXEKMotionAnimationOpEditor,
       InterfaceOf<CXPLMotionAnimationOpEditor, IXEKMotionAnimationOpEditor>},
      {"colour operation", Make<CXPLColorAnimationOp>,
       XEK_IID_IXEKColorAnimationOpEditor,
       InterfaceOf<CXPLColorAnimationOpEditor, IXEKColorAnimationOpEditor>},
      {"time line", Make<CXPLTimeLine>, XEK_IID_IXEKTimeLineEditor,
       InterfaceOf<CXPLTimeLineEditor, IXEKTimeLineEditor>},
      {"script", Make<CXPLScript>, XEK_IID_IXEKScriptEditor,
       InterfaceOf<CXPLScriptEditor, IXEKScriptEditor>},
      {"pattern", Make<CXPLPattern>, XEK_IID_IXEKPatternEditor,
       InterfaceOf<CXPLPatternEditor, IXEKPatternEditor>},
      {"graphic unit of a pattern", Make<CXPLPattern>,
       XEK_IID_IXEKGraphicUnitEditor, InterfaceOf<CXPLPatternEditor, IXEKGraphicUnitEditor>},
      {"axial shading", Make<CXPLAxialShd>, XEK_IID_IXEKAxialShdEditor,
       InterfaceOf<CXPLAxialShdEditor, IXEKAxialShdEditor>},
      {"radial shading", Make<CXPLRadialShd>, XEK_IID_IXEKRadialShdEditor,
       InterfaceOf<CXPLRadialShdEditor, IXEKRadialShdEditor>},
      {"triangle shading", Make<CXPLTriShd>, XEK_IID_IXEKTriShdEditor,
       InterfaceOf<CXPLTriShdEditor, IXEKTriShdEditor>},
      {"shading base of a radial", Make<CXPLRadialShd>,
       XEK_IID_IXEKShadingEditor, InterfaceOf<CXPLRadialShdEditor, IXEKShadingEditor>},
  });
}

// A page of fills made through the resource editor, as a converter or editor adds them.
class FillPageTest : public PageUnitTest {
 protected:
  // The editor comes back through the reference parameter, so callers get the unit and its editor
  // from one call and need no InitEmptyPattern of their own.
  CXPLPattern* NewPattern(CXPLPatternEditor*& editor) {
    // The resource editor gives a new pattern its empty cell itself.
    return AddUnit<CXPLPattern>(XEK_UNIT_PATTERN, editor);
  }
};

// The refusals come in a fixed order, outer size first and then cell size, and each step removes
// one of them.
TEST_F(FillPageTest, NewPatternRefusesUntilSized) {
  CXPLPatternEditor* editor = nullptr;
  CXPLPattern* pattern = NewPattern(editor);
  ASSERT_NE(nullptr, pattern);
  CXPLPatternCellContent* cell = pattern->GetCellContent();
  ASSERT_NE(nullptr, cell);
  // The empty cell already has one layer with one block, so content can be added without building
  // these first.
  ASSERT_EQ(1u, cell->m_pLayers.size());
  EXPECT_EQ(1u, cell->m_pLayers[0]->GetPageBlockCount());
  EXPECT_EQ(0, editor->InitEmptyPattern()) << "a second call keeps the cell";
  // The pointer is still the same, so calling the initialisation again cannot throw away a cell
  // that is already filled.
  EXPECT_EQ(cell, pattern->GetCellContent());
  long rc = -1;
  UnitXML(L"Pattern", editor, 16, 0x102, &rc);
  EXPECT_EQ(XPLR_PTED_SIZE, rc);
  // With the outer size of 20 by 10 in place the next write no longer stops at XPLR_PTED_SIZE but
  // at the cell.
  editor->SetWidth(20);
  editor->SetHeight(10);
  UnitXML(L"Pattern", editor, 16, 0x102, &rc);
  EXPECT_EQ(XPLR_PTED_CELLSIZE, rc);
  editor->SetCellWidth(5);
  editor->SetCellHeight(5);
  UnitXML(L"Pattern", editor, 16, 0x102, &rc);
  EXPECT_EQ(0, rc);
  EXPECT_EQ(static_cast<IXEKPatternEditor*>(editor),
            editor->QueryInterface(XEK_IID_IXEKPatternEditor));
  EXPECT_EQ(static_cast<CXPLObject*>(pattern), editor->QueryInterface(XEK_IID_IXEKPattern));
}

// The copy's id table maps colour space 7 to 31: shadings follow it, the pattern's cell takes
// fresh block ids so they cannot collide with the target's.
TEST_F(FillPageTest, PageCopyRemapsReferencesAndCellBlocks) {
  CXPLAxialShdEditor* axialEditor = nullptr;
  auto* axial = AddUnit<CXPLAxialShd>(XEK_UNIT_AXIALSHD, axialEditor);
  CXPLTriShdEditor* triEditor = nullptr;
  auto* triangle = AddUnit<CXPLTriShd>(XEK_UNIT_TRISHD, triEditor);
  CXPLPatternEditor* patternEditor = nullptr;
  CXPLPattern* pattern = NewPattern(patternEditor);
  // All three are checked before any of them is used, as AddUnit may return null.
  ASSERT_TRUE(axial && triangle && pattern);
  axial->m_nColorSpace = 7;
  axial->m_nFunction = 8;  // no mapping: stays
  // 0 stands for no colour space and has to stay 0; it must not be given a new ID.
  triangle->m_nColorSpace = 0;
  CXPLLayer* layer = pattern->GetCellContent()->m_pLayers[0].get();
  // The layer's draw parameter uses the same number 7, so it shows that references inside the cell
  // go through the same table and also become 31.
  layer->m_nDrawParam = 7;
  CXPLPageBlock* block = layer->GetPageBlockByIndex(0);
  ASSERT_NE(nullptr, block);
  // The ID is kept from before the copy, since it is the key under which the new one is found in
  // the table.
  const long oldBlock = block->GetID();

  // The table counts on from 30, so the first ID collected, 7, becomes 31 and later ones are
  // higher. The mapping is set up before anything is collected.
  CXPLIDBase ids(30);
  ASSERT_TRUE(ids.InitIDMapping());
  ASSERT_EQ(31, ids.CollectID(7));
  __XPLPAGEMOVEPARAM param;
  // The document serves as its own target here, which is enough to see the IDs change.
  param.m_pTargetContext = doc_->GetParserContext();
  param.m_pTargetIDs = &ids;
  const __XPLPAGEMOVEVAR var;
  ASSERT_EQ(0, axialEditor->DoChangeForMove(param, var));
  ASSERT_EQ(0, triEditor->DoChangeForMove(param, var));
  // The pattern goes last, after 31 has been given out, so its block has to receive a higher
  // number.
  ASSERT_EQ(0, patternEditor->DoChangeForMove(param, var));

  EXPECT_EQ(31, axial->m_nColorSpace);
  EXPECT_EQ(8, axial->m_nFunction);
  EXPECT_EQ(0, triangle->m_nColorSpace);
  EXPECT_EQ(31, layer->m_nDrawParam);
  // Three things must agree: the block's ID has changed, the table knows the change, and the new
  // ID is beyond the one already used for the colour space.
  EXPECT_NE(oldBlock, block->GetID());
  EXPECT_EQ(ids.GetNewID(oldBlock), block->GetID());
  EXPECT_GT(block->GetID(), 31);
  // The layer must find the block under its new ID. Changing the number in the block alone would
  // leave this lookup behind.
  EXPECT_EQ(block, layer->GetPageBlockByID(block->GetID()));
  EXPECT_EQ(ids.GetNewID(pattern->GetID()), pattern->GetID());
}

// A colour space, a sized pattern and one shading of each kind, every value set.
class FillRoundTripTest : public FillPageTest {
 protected:
  // The type and ID find the unit again after reopening, the element name is needed to write it,
  // and xml keeps the text from before the save for comparison.
  struct Written {
    XEK_UNIT_TYPE type;
    long id;
    const wchar_t* element;
    std::string xml;
  };
  /// The units as their editors write them before any save.
  bool MakeFills(std::vector<Written>& written) {
    auto* space = dynamic_cast<CXPLColorSpace*>(resources_->AddBaseUnit(XEK_UNIT_COLORSPACE));
    if (!space) return false;
    // RGB with 8 bits is a pair the colour space editor accepts. A refused one would make the
    // later writing of the whole part fail.
    space->m_nType = 2;
    space->m_nBitsPerComponent = 8;
    CXPLPatternEditor* patternEditor = nullptr;
    CXPLPattern* pattern = NewPattern(patternEditor);
    CXPLAxialShdEditor* axialEditor = nullptr;
    auto* axial = AddUnit<CXPLAxialShd>(XEK_UNIT_AXIALSHD, axialEditor);
    CXPLRadialShdEditor* radialEditor = nullptr;
    auto* radial = AddUnit<CXPLRadialShd>(XEK_UNIT_RADIALSHD, radialEditor);
    CXPLTriShdEditor* triEditor = nullptr;
    auto* triangle = AddUnit<CXPLTriShd>(XEK_UNIT_TRISHD, triEditor);
    // This one check comes before any editor is used, so the setters below can rely on all of
    // them.
    if (!pattern || !axial || !radial || !triangle) return false;

    patternEditor->SetWidth(20);
    patternEditor->SetHeight(12.5);
    patternEditor->SetCellWidth(10);
    patternEditor->SetCellHeight(6.25);
    // 11 differs from the cell width of 10, so the step is really written and takes part in the
    // comparison.
    patternEditor->SetXStep(11);
    patternEditor->SetViewportOrg(__DK_POS{1.5, -2});
    patternEditor->SetReflectMethod(1);
    patternEditor->SetName(L"tiles");

    axial->m_nColorSpace = space->GetID();
    // The map type is needed for the unit of 4 to appear in the text at all.
    axialEditor->SetMapType(1);
    axialEditor->SetMapUnit(4);
    axialEditor->SetExtend(2);
    axialEditor->SetStartPoint(__DK_POS{0, 0});
    axialEditor->SetEndPoint(__DK_POS{100, 50});
    axialEditor->SetStartColor(__DK_ARGBCOLOR{255, 10, 20, 30});
    axialEditor->SetEndColor(__DK_ARGBCOLOR{128, 200, 100, 0});

    radial->m_nColorSpace = space->GetID();
    // Both ellipses must exist before the indexed setters run, or each call would be refused.
    for (int i = 0; i < 2; ++i) radial->m_pEllipses.push_back(std::make_unique<__XPL_SHDELLIPSE>());
    radialEditor->SetMapType(2);
    radialEditor->SetEccentricity(0.5);
    radialEditor->SetAngle(45);
    // This helper returns a bool, where the fatal gtest macros cannot be used, so each refusal
    // ends it with false and the calling test asserts on that.
    if (radialEditor->SetEllipseXCenter(0, __DK_POS{10, 10}) != 0) return false;
    if (radialEditor->SetEllipseXRadius(0, 2) != 0) return false;
    if (radialEditor->SetEllipseXColor(0, __DK_ARGBCOLOR{255, 0, 0, 255}) != 0) return false;
    if (radialEditor->SetEllipseXCenter(1, __DK_POS{12, 11}) != 0) return false;
    if (radialEditor->SetEllipseXRadius(1, 9.5) != 0) return false;
    if (radialEditor->SetEllipseXExtend(1, true) != 0) return false;
    if (radialEditor->SetEllipseXColor(1, __DK_ARGBCOLOR{255, 255, 255, 0}) != 0) return false;

    triangle->m_nColorSpace = space->GetID();
    // The corners come first, because the point setters below do nothing at all when a corner is
    // missing and give no sign of it here.
    for (int i = 0; i < 3; ++i) triangle->m_pPoints.push_back(std::make_unique<__XPL_SHDPOINT>());
    triEditor->SetPoint0Pos(__DK_POS{0, 0});
    triEditor->SetPoint1Pos(__DK_POS{40, 0});
    triEditor->SetPoint2Pos(__DK_POS{20, 30});
    triEditor->SetPoint0Color(__DK_ARGBCOLOR{255, 255, 0, 0});
    triEditor->SetPoint1Color(__DK_ARGBCOLOR{255, 0, 255, 0});
    triEditor->SetPoint2Color(__DK_ARGBCOLOR{255, 0, 0, 255});

    // The shadings were added under their own types but are looked up under the common shading
    // type.
    written = {
        {XEK_UNIT_PATTERN, pattern->GetID(), L"Pattern", ""},
        {XEK_UNIT_SHADING, axial->GetID(), L"AxialShd", ""},
        {XEK_UNIT_SHADING, radial->GetID(), L"RadialShd", ""},
        {XEK_UNIT_SHADING, triangle->GetID(), L"TriShd", ""},
    };
    // The order must be that of the records above, since the loop pairs the two lists by index.
    const std::vector<CXPLBaseUnitEditor*> editors = {patternEditor, axialEditor, radialEditor,
                                                      triEditor};
    for (size_t i = 0; i < editors.size(); ++i) {
      long rc = -1;
      written[i].xml = UnitXML(written[i].element, editors[i], 16, 0x102, &rc);
      // A text from a failed write would be useless as a reference, so it ends the setup.
      if (rc != 0) return false;
    }
    return true;
  }
};

// Written, read through the resource part's tree and written again: the same text.
TEST_F(FillRoundTripTest, ReadThroughThePartTreeWritesAlike) {
  std::vector<Written> written;
  ASSERT_TRUE(MakeFills(written));
  // The part's lists as the resource writer puts them.
  auto partXML = [](CXPLSingleResource* part) {
    long rc = -1;
    std::string xml = edit_test::ElementXML(
        L"Res",
        [&](IEosXMLSAXWriter* w) {
          // The lists are written in the order in which the part holds them, so a reader that
          // stored them in another order would change the text.
          for (const auto& list : part->m_pCollections) {
            auto* editor = dynamic_cast<CXPLBaseUnitCollectionEditor*>(list->GetEditorObj());
            // A list without an editor is turned into an error code, so it fails the check on rc
            // instead of being skipped unnoticed.
            if (!editor) return static_cast<long>(DKR_OUTOFMEMORY);
            if (long rc = editor->Write(w, 16, 0x102)) return rc;
          }
          return 0L;
        },
        &rc);
    EXPECT_EQ(0, rc);
    return xml;
  };
  const std::string first = partXML(Part());
  // These parts show that the lists are really filled before two texts are compared, and the
  // joined tags also fix the order axial, radial, triangle within one list.
  for (const char* list : {"<ColorSpaces>", "<Shadings><AxialShd", "</AxialShd><RadialShd",
                           "</RadialShd><TriShd", "<Patterns><Pattern"})
    EXPECT_NE(std::string::npos, first.find(list)) << list;
  CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(0x102, KTVF_SUBSET_FULL);
  ASSERT_NE(nullptr, trees);
  auto parsed = std::make_unique<CXPLSingleResource>();
  // The change is made on a copy, because the original text is still needed for the final
  // comparison.
  std::string stored = first;
  // The five characters replaced are exactly the bare root tag, which the helper writes without
  // attributes.
  stored.replace(0, 5, "<Res BaseLoc='Res'>");  // the attribute the part writer adds
  SchemaParse p(trees->GetResourceParserTree(), parsed.get(), stored, parsed.get());
  ASSERT_TRUE(p.codes.empty()) << p.Dump() << first;
  // Both sides come from the same function, so the added attribute does not get into the
  // comparison.
  EXPECT_EQ(first, partXML(parsed.get()));
}

// Saved into the package, reopened, and each unit written again by its editor: the same text.
TEST_F(FillRoundTripTest, SavedAndReopenedWritesAlike) {
  // Unlike the test above, this one passes through the saved package, and each unit is looked up
  // on its own by type and ID.
  std::vector<Written> written;
  ASSERT_TRUE(MakeFills(written));
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  for (size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(written[i].xml);
    // The common base class is enough here, since the three shadings and the pattern are all
    // handled alike from this point on.
    auto* read = ReadBack<CXPLGraphicUnit>(written[i].type, written[i].id);
    ASSERT_NE(nullptr, read);
    auto* editor = dynamic_cast<CXPLBaseUnitEditor*>(read->GetEditorObj());
    ASSERT_NE(nullptr, editor);
    long rc = -1;
    // The reference text was made before the save, so anything the save, the stored file or the
    // reader changed in a unit shows as a difference.
    EXPECT_EQ(written[i].xml, UnitXML(written[i].element, editor, 16, 0x102, &rc));
    EXPECT_EQ(0, rc);
  }
}

}  // namespace
