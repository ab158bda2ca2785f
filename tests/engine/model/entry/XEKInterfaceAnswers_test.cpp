// Which interface ids each model class answers once the editors are installed: its own read and
// editor ids, the shared ids of its bases, nothing else; every editor id it answers gives an
// interface of its one editor, and the editor answers every id as the object does.
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLAnnotation.h"
#include "engine/interactive/CXPLControls.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/model/entry/XEKInterfaceIDs.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLGraphicUnits.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/structure/CXPLPagePieceManager.h"
#include "engine/structure/CXPLStructureTypes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

namespace {

// The ids every unit, graphic unit, control and shading answers besides its own.
const std::set<int> kUnit = {0, 22, 102};
// Ids come in pairs, a read id and its editor id. The graphic unit adds the pair 44 and 122 to the
// unit's 22 and 102; 0 is the object itself.
const std::set<int> kGraphicUnit = {0, 22, 102, 44, 122};
// Adds the control's own pair 30 and 110 to the graphic unit's ids, since a control still answers
// as a graphic unit.
const std::set<int> kControl = {0, 22, 102, 44, 122, 30, 110};
const std::set<int> kShading = {0, 22, 102, 44, 122, 71, 148};

// The base set is taken by value, so the shared constants stay as they are. With(kGraphicUnit,
// {77, 154}) gives {0, 22, 44, 77, 102, 122, 154}; an id already in the base is merged without
// notice.
std::set<int> With(std::set<int> base, std::initializer_list<int> own) {
  base.insert(own);
  return base;
}

// Returns a factory rather than an object: the table below is filled before the editors are
// installed, and the objects must be made after that. The caller owns what the factory returns.
template <typename T>
std::function<CXPLObject*()> Make() {
  return [] { return new T(); };
}

}  // namespace

TEST(XEKInterfaceAnswers, EachClassAnswersItsOwnAndItsBasesIds) {
  // editorOwn has a default, so a row names it only where the editor and the object differ on an
  // id.
  struct Case {
    const char* name;
    std::function<CXPLObject*()> make;
    std::set<int> ids;
    // Ids the editor answers otherwise than its object.
    std::set<int> editorOwn = {};
  };
  // Some ids here have no editor id beside them: 6, 42 and 70 are read ids shared by several
  // classes. So {0, 6, 2, 83} is the object, the shared 6, and the pair 2 and 83.
  const Case kCases[] = {
      {"text", Make<CXPLText>(), With(kGraphicUnit, {77, 154})},
      {"path", Make<CXPLPath>(), With(kGraphicUnit, {55, 133})},
      {"image", Make<CXPLImage>(), With(kGraphicUnit, {45, 123})},
      {"composite", Make<CXPLCompositeGraphicUnit>(), With(kGraphicUnit, {28, 108})},
      {"table", Make<CXPLTable>(), With(kGraphicUnit, {75, 152})},
      {"pattern", Make<CXPLPattern>(), With(kGraphicUnit, {56, 134})},
      {"audio", Make<CXPLAudio>(), With(kGraphicUnit, {20, 100})},
      {"video", Make<CXPLVideo>(), With(kGraphicUnit, {81, 158})},
      {"axial shading", Make<CXPLAxialShd>(), With(kShading, {21, 101})},
      {"radial shading", Make<CXPLRadialShd>(), With(kShading, {59, 137})},
      {"triangle shading", Make<CXPLTriShd>(), With(kShading, {80, 157})},
      {"button", Make<CXPLButton>(), With(kControl, {23, 103})},
      {"check box", Make<CXPLCheckBox>(), With(kControl, {25, 105})},
      {"drop-down list", Make<CXPLDropdownList>(), With(kControl, {35, 115})},
      {"image field", Make<CXPLImageField>(), With(kControl, {46, 124})},
      {"list box", Make<CXPLListBox>(), With(kControl, {48, 126})},
      {"radio", Make<CXPLRadio>(), With(kControl, {60, 138})},
      {"radio group", Make<CXPLRadioGroup>(), With(kControl, {61, 139})},
      {"rich text field", Make<CXPLRichTextField>(), With(kControl, {66, 144})},
      {"text field", Make<CXPLTextField>(), With(kControl, {78, 155})},
      {"colour space: no interface of its own", Make<CXPLColorSpace>(), kUnit, {107}},
      {"function", Make<CXPLFunction>(), kUnit},
      {"draw parameter", Make<CXPLDrawParam>(), With(kUnit, {34, 114})},
      {"form", Make<CXPLForm>(), With(kUnit, {38, 117})},
      {"graphic reference", Make<CXPLGraphicRef>(), With(kUnit, {43, 121})},
      {"page block", Make<CXPLPageBlock>(), With(kUnit, {52, 130})},
      {"piece style", Make<CXPLPieceStyle>(), With(kUnit, {58, 136})},
      {"script", Make<CXPLScript>(), With(kUnit, {68, 146})},
      {"template page", Make<CXPLTemplatePage>(), With(kUnit, {76, 153})},
      {"time line: a unit without 22", Make<CXPLTimeLine>(), {0, 79, 156, 102}, {22}},
      {"region area", Make<CXPLRegionArea>(), {0, 63, 141}, {0}},
      {"go-to", Make<CXPLGotoActionOp>(), {0, 6, 2, 83}},
      {"go-to remote", Make<CXPLGotoRActionOp>(), {0, 6, 3, 84}},
      {"launch", Make<CXPLLaunchActionOp>(), {0, 6, 4, 85}},
      {"movie", Make<CXPLMovieActionOp>(), {0, 6, 5, 86}},
      {"run script", Make<CXPLRunScriptActionOp>(), {0, 6, 8, 88}},
      {"sound", Make<CXPLSoundActionOp>(), {0, 6, 10, 90}},
      {"URI", Make<CXPLURIActionOp>(), {0, 6, 12, 92}},
      {"action", Make<CXPLAction>(), {0, 1, 82}},
      {"actions", Make<CXPLActions>(), {0, 9, 89}},
      {"animation", Make<CXPLAnimation>(), {0, 13, 93}},
      {"annotation", Make<CXPLAnnotation>(), {0, 14, 94}},
      {"simple animation", Make<CXPLSimpleAnimationOp>(), {0, 15, 95, 16, 96}},
      {"set animation", Make<CXPLSetAnimationOp>(), {0, 15, 95, 17, 97}},
      {"motion animation", Make<CXPLMotionAnimationOp>(), {0, 15, 95, 18, 98}},
      {"colour animation", Make<CXPLColorAnimationOp>(), {0, 15, 95, 19, 99}},
      {"clip", Make<CXPLClip>(), {0, 26, 106}},
      {"content", Make<CXPLContent>(), {0, 29, 109}},
      {"control style", Make<CXPLControlStyle>(), {0, 31, 111}},
      {"form border", Make<CXPLFormBorder>(), {0, 39, 118}},
      {"forms", Make<CXPLForms>(), {0, 40, 119}},
      {"fragment", Make<CXPLFragment>(), {0, 41, 120}},
      {"layer", Make<CXPLLayer>(), {0, 47, 125}},
      {"page: its distiller and piece tool", Make<CXPLPage>(), {0, 53, 131, 160, 161}},
      {"marker", Make<CXPLMarker>(), {0, 42, 49, 127}},
      {"piece", Make<CXPLPiece>(), {0, 42, 57, 135}},
      {"ruby group", Make<CXPLRubyGroup>(), {0, 42, 67, 145}},
      {"paragraph", Make<CXPLParagraph>(), {0, 70, 54, 132}},
      {"section", Make<CXPLSection>(), {0, 70, 69, 147}},
      {"reference list", Make<CXPLReferenceObjList>(), {0, 62, 140}},
      {"story", Make<CXPLStory>(), {0, 72, 149}},
      {"structure root: its pagination view", Make<CXPLStructureRoot>(), {0, 73, 150, 162}},
      {"style table", Make<CXPLStyleTable>(), {0, 74, 151}},
      {"unit collection: no interfaces", Make<CXPLBaseUnitCollection>(), {0}},
  };
  // The page makes its piece tool through the maker the flow layer registers at start.
  XPLRegisterPagePieceManager();
  // Must come before the first c.make(), because the expected sets include editor ids.
  XPLEditingInstall();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CXPLObject> object(c.make());
    // Checked before anything is asked of the object: the queries and GetEditorObj below can bring
    // the editor into being, after which this would tell nothing.
    EXPECT_FALSE(object->HasEditor());
    std::set<int> answered;
    // Asks the whole range and not just the expected ids, so an id answered by mistake fails the
    // comparison as surely as a lacking one.
    for (int id = 0; id < XEK_IID_COUNT; ++id)
      if (object->QueryInterface(static_cast<XEK_IID>(id))) answered.insert(id);
    EXPECT_EQ(c.ids, answered);

    // Some objects have an editor but no editor id (a unit collection's editor is reached
    // through its resource's).
    CXPLEditorObject* editor = object->GetEditorObj();
    // Only ids in the editor range have to lead to the editor. The page's 160 and 161 and the
    // structure root's 162 lie outside it and are passed over.
    for (int id : answered) {
      if (id < kXEKFirstEditorIID || id > kXEKLastEditorIID) continue;
      ASSERT_NE(nullptr, editor);
      // Both sides are plain addresses. If they were equal, the query would have handed out the
      // editor object's own address, and a caller casting it to the interface would call through
      // the wrong base.
      EXPECT_NE(static_cast<void*>(editor), object->QueryInterface(static_cast<XEK_IID>(id)))
          << XEKInterfaceName(id) << ": the interface, not the editor object";
    }
    if (editor) {
      for (int id = 0; id < XEK_IID_COUNT; ++id) {
        auto iid = static_cast<XEK_IID>(id);
        // Here the two answers must differ. The colour space does not answer 107 itself, so its
        // editor has to give something other than null; the time line's 22 works the same way. The
        // region area does answer 0, and its editor must give another pointer for it.
        if (c.editorOwn.count(id)) {
          EXPECT_NE(object->QueryInterface(iid), editor->QueryInterface(iid)) << id;
          continue;
        }
        // Two nulls count as equal, so this also shows that the editor answers no id its object
        // refuses, apart from those in editorOwn.
        EXPECT_EQ(object->QueryInterface(iid), editor->QueryInterface(iid)) << id;
      }
    }
  }
  // Runs after the loop, when the last object and its unique_ptr are gone.
  XPLEditingUninstall();
}
