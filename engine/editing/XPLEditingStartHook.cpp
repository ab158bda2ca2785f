#include "engine/editing/XPLEditingStartHook.h"

#include "engine/editing/CXPLContainerFileEditor.h"
#include "engine/editing/CXPLContentEditor.h"
#include "engine/editing/CXPLDocInfoEditor.h"
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/CXPLDrawParamEditor.h"
#include "engine/editing/CXPLExtensionPartEditor.h"
#include "engine/editing/CXPLFontEditors.h"
#include "engine/editing/CXPLFragmentEditors.h"
#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/editing/CXPLImageEditor.h"
#include "engine/editing/CXPLKTVFFileEditor.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLPieceStyleEditor.h"
#include "engine/editing/CXPLCompositeUnitEditor.h"
#include "engine/editing/CXPLPathEditor.h"
#include "engine/editing/CXPLTableEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/editing/CXPLStoryEditors.h"
#include "engine/editing/CXPLStructureRootEditor.h"
#include "engine/editing/CXPLTemplatePageEditor.h"
#include "engine/editing/CXPLTextEditor.h"
#include "engine/editing/CXPLUnitEditors.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/base/CXPLBaseUnit.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/model/editor/CXPLFontEditor.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/units/CXPLFillUnits.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <new>

namespace {

template <typename E>
CXPLEditorObject* Make(CXPLObject* target) {
  return new (std::nothrow) E(target);
}

// Every unit shares one object type: its editor goes by the unit's kind. A registered maker
// replaces the editor a unit class names for itself, so a kind whose class has one of its own
// needs its row here too, or it would lose that editor once editing starts.
struct UnitMakerRow {
  XEK_UNIT_TYPE kind;
  XPLEditorMaker maker;
};
const UnitMakerRow kUnitMakers[] = {
    {XEK_UNIT_TEMPLATEPAGE, &Make<CXPLTemplatePageEditor>},
    {XEK_UNIT_PAGEBLOCK, &Make<CXPLPageBlockEditor>},
    {XEK_UNIT_FONT, &Make<CXPLFontUnitEditor>},
    {XEK_UNIT_EMBEDDEDFONTCLUSTER, &Make<CXPLEmbeddedFontClusterUnitEditor>},
    {XEK_UNIT_IMAGEFILECLUSTER, &Make<CXPLImageFileClusterEditor>},
    {XEK_UNIT_GRAPHICREF, &Make<CXPLGraphicRefEditor>},
    {XEK_UNIT_DRAWPARAM, &Make<CXPLDrawParamEditor>},
    {XEK_UNIT_COLORSPACE, &Make<CXPLColorSpaceEditor>},
    {XEK_UNIT_PIECESTYLE, &Make<CXPLPieceStyleEditor>},
    {XEK_UNIT_TEXT, &Make<CXPLTextEditor>},
    {XEK_UNIT_IMAGE, &Make<CXPLImageEditor>},
    {XEK_UNIT_PATH, &Make<CXPLPathEditor>},
    {XEK_UNIT_COMPOSITEGRAPHICUNIT, &Make<CXPLCompositeGraphicUnitEditor>},
    {XEK_UNIT_TABLE, &Make<CXPLTableEditor>},
};

CXPLEditorObject* MakeUnitEditor(CXPLObject* target) {
  if (auto* unit = dynamic_cast<CXPLBaseUnit*>(target)) {
    for (const UnitMakerRow& row : kUnitMakers)
      if (row.kind == unit->GetUnitType()) return row.maker(target);
    return new (std::nothrow) CXPLBaseUnitEditor(target);
  }
  return new (std::nothrow) CXPLEditorObject(target);
}

// Sections and paragraphs share one object type.
CXPLEditorObject* MakeSectionComponentEditor(CXPLObject* target) {
  auto* child = dynamic_cast<CXPLSectionComponent*>(target);
  if (child && child->GetSectionCompType() == 0)
    return new (std::nothrow) CXPLSectionEditor(target);
  if (child && child->GetSectionCompType() == 1)
    return new (std::nothrow) CXPLParagraphEditor(target);
  return new (std::nothrow) CXPLEditorObject(target);
}

// Resource parts and the lists of them share one object type.
CXPLEditorObject* MakeResourceEditor(CXPLObject* target) {
  if (dynamic_cast<CXPLResourceCollection*>(target))
    return new (std::nothrow) CXPLResourceCollectionFullEditor(target);
  if (dynamic_cast<CXPLSingleResource*>(target))
    return new (std::nothrow) CXPLSingleResourceFullEditor(target);
  return new (std::nothrow) CXPLEditorObject(target);
}

struct MakerRow {
  int type;
  XPLEditorMaker maker;
};

// One row per editable object type.
const MakerRow kMakers[] = {
    {XPL_OBJ_KTVFFILE, &Make<CXPLKTVFFileEditor>},
    {XPL_OBJ_MAINENTRY, &Make<CXPLMainEntryEditor>},
    {XPL_OBJ_DOCBODY, &Make<CXPLDocBodyEditor>},
    {XPL_OBJ_REVISIONTRACK, &Make<CXPLRevisionTrackEditor>},
    {XPL_OBJ_DOCUMENT, &Make<CXPLDocumentEditor>},
    {XPL_OBJ_DOCINFO, &Make<CXPLDocInfoEditor>},
    {XPL_OBJ_DOCCREATORINFO, &Make<CXPLDocCreatorInfoEditor>},
    {XPL_OBJ_DOCMODIFIERINFO, &Make<CXPLDocModifierInfoEditor>},
    {XPL_OBJ_EXTENSIONPART, &Make<CXPLExtensionPartEditor>},
    {XPL_OBJ_CONTAINERFILE, &Make<CXPLContainerFileEditor>},
    {XPL_OBJ_PAGE, &Make<CXPLPageEditor>},
    {XPL_OBJ_CONTENT, &Make<CXPLContentEditor>},
    {XPL_OBJ_LAYER, &Make<CXPLLayerEditor>},
    {XPL_OBJ_CLIP, &Make<CXPLClipEditor>},
    {XPL_OBJ_BASEUNIT, &MakeUnitEditor},
    {XPL_OBJ_BASEUNITCOLLECTION, &Make<CXPLBaseUnitCollectionEditor>},
    {XPL_OBJ_REFERENCEOBJLIST, &Make<CXPLReferenceObjListEditor>},
    {XPL_OBJ_FRAGMENT, &Make<CXPLFragmentEditor>},
    {XPL_OBJ_FRAGMENTCOMPONENT, &XPLMakeFragmentComponentEditor},
    {XPL_OBJ_RESOURCE, &MakeResourceEditor},
    {XPL_OBJ_STRUCTUREROOT, &Make<CXPLStructureRootEditor>},
    {XPL_OBJ_STYLETABLE, &Make<CXPLStyleTableEditor>},
    {XPL_OBJ_STORY, &Make<CXPLStoryEditor>},
    {XPL_OBJ_SECTIONCOMPONENT, &MakeSectionComponentEditor},
};

void AddChanged(CXPLParserContext* context, CXPLObject* object) {
  context->RegisterChangedLoc(object);
}
void RemoveChanged(CXPLParserContext* context, CXPLObject* object) {
  context->UnregisterChangedLoc(object);
}

// A sound's or film's new data waits in its File's editor until the save.
long SetMediaFileData(CXPLContainerFile& file, const CUnicodeString& path) {
  auto* editor = dynamic_cast<CXPLContainerFileEditor*>(file.GetEditorObj());
  return editor ? editor->SetData(path) : DKR_OUTOFMEMORY;
}

long Start(const wchar_t*) {
  XPLEditingInstall();
  return 0;
}

void Stop() { XPLEditingUninstall(); }

}  // namespace

void XPLEditingInstall() {
  for (const MakerRow& row : kMakers) XPLSetEditorMaker(row.type, row.maker);
  XPLChangedLocRegistry registry;
  registry.add = AddChanged;
  registry.remove = RemoveChanged;
  XPLSetChangedLocRegistry(registry);
  CXPLMedia::SetFileDataProc(SetMediaFileData);
  XPLRegisterContentWriter(&CXPLContentEditor::WriteContent);
}

void XPLEditingUninstall() {
  for (const MakerRow& row : kMakers) XPLSetEditorMaker(row.type, nullptr);
  XPLSetChangedLocRegistry(XPLChangedLocRegistry());
  CXPLMedia::SetFileDataProc(nullptr);
  XPLRegisterContentWriter(nullptr);
}

XEK_START_HOOK XPLEditingStartHook() {
  XEK_START_HOOK hook;
  hook.start = Start;
  hook.stop = Stop;
  return hook;
}
