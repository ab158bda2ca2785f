/*
 * Connects the document model to its editors by filling the model's registration slots with
 * function pointers. Installing registers one maker per object type, then the pair of functions
 * that record changed parts, the media data function, the content writer and the makers for single
 * control types. When the model later asks for an editor, the maker for the object's type builds
 * it. For types shared by several classes, that maker first looks at the object's class or kind.
 * Uninstalling clears the same slots, and the start hook only wraps these two calls for the
 * engine.
 */
#include "engine/editing/XPLEditingStartHook.h"

#include "engine/editing/CXPLAnimationEditors.h"
#include "engine/editing/CXPLAnnotationEditor.h"
#include "engine/editing/CXPLActionEditors.h"
#include "engine/editing/CXPLOutlineEditors.h"
#include "engine/editing/CXPLChoiceEditors.h"
#include "engine/editing/CXPLContainerFileEditor.h"
#include "engine/editing/CXPLContentEditor.h"
#include "engine/editing/CXPLDocInfoEditor.h"
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/CXPLDrawParamEditor.h"
#include "engine/editing/CXPLExtensionPartEditor.h"
#include "engine/editing/CXPLFillEditors.h"
#include "engine/editing/CXPLFontEditors.h"
#include "engine/editing/CXPLFormEditors.h"
#include "engine/editing/CXPLFragmentEditors.h"
#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/editing/CXPLImageEditor.h"
#include "engine/editing/CXPLKTVFFileEditor.h"
#include "engine/editing/CXPLMediaEditors.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLPieceStyleEditor.h"
#include "engine/editing/CXPLCompositeUnitEditor.h"
#include "engine/editing/CXPLPathEditor.h"
#include "engine/editing/CXPLTableEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/editing/CXPLScriptEditors.h"
#include "engine/editing/CXPLStoryEditors.h"
#include "engine/editing/CXPLStructureRootEditor.h"
#include "engine/editing/CXPLTemplatePageEditor.h"
#include "engine/editing/CXPLTextEditor.h"
#include "engine/editing/CXPLTimeLineEditor.h"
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

// Each instantiation is a plain function with the XPLEditorMaker signature, so an editor class
// needs no factory of its own to get a table row. It only has to derive from CXPLEditorObject and
// take the target in its constructor.
template <typename E>
CXPLEditorObject* Make(CXPLObject* target) {
  // Without memory the answer is null and not an exception, so whoever asks for an editor has to
  // test for it.
  return new (std::nothrow) E(target);
}

// Every unit shares one object type: its editor goes by the unit's kind. A registered maker
// replaces the editor a unit class names for itself, so a kind whose class has one of its own
// needs its row here too, or it would lose that editor once editing starts.
struct UnitMakerRow {
  // Compared with GetUnitType() from the top of the table, so a second row for the same kind would
  // never be reached.
  XEK_UNIT_TYPE kind;
  XPLEditorMaker maker;
};
// These rows are not registered one by one. They take effect through MakeUnitEditor, which holds
// the single XPL_OBJ_BASEUNIT slot. The control and shading rows name makers of their own in place
// of a Make instantiation.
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
    {XEK_UNIT_AUDIO, &Make<CXPLAudioEditor>},
    {XEK_UNIT_VIDEO, &Make<CXPLVideoEditor>},
    {XEK_UNIT_CONTROL, &XPLMakeControlEditor},
    {XEK_UNIT_FORM, &Make<CXPLFormEditor>},
    {XEK_UNIT_TIMELINE, &Make<CXPLTimeLineEditor>},
    {XEK_UNIT_SCRIPT, &Make<CXPLScriptEditor>},
    {XEK_UNIT_FUNCTION, &Make<CXPLFunctionEditor>},
    {XEK_UNIT_PATTERN, &Make<CXPLPatternEditor>},
    {XEK_UNIT_SHADING, &XPLMakeShadingEditor},
};

// Chooses in three steps: region area, then unit by kind, then the plain editor object. A null
// target fails both casts and ends at the plain editor as well.
CXPLEditorObject* MakeUnitEditor(CXPLObject* target) {
  // Tested ahead of the unit table, so a region area gets its own editor whatever kind it might
  // report as a unit.
  if (dynamic_cast<CXPLRegionArea*>(target)) return new (std::nothrow) CXPLRegionAreaEditor(target);
  if (auto* unit = dynamic_cast<CXPLBaseUnit*>(target)) {
    for (const UnitMakerRow& row : kUnitMakers)
      if (row.kind == unit->GetUnitType()) return row.maker(target);
    // A kind without a row still gets the common unit editor, which handles ids and moves but
    // whose Write puts out nothing. A new kind that must be saved therefore needs a row above.
    return new (std::nothrow) CXPLBaseUnitEditor(target);
  }
  return new (std::nothrow) CXPLEditorObject(target);
}

// Sections and paragraphs share one object type.
CXPLEditorObject* MakeSectionComponentEditor(CXPLObject* target) {
  // The cast guards the type query below: an object registered under this type but of another
  // class gives null and falls through to the plain editor.
  auto* child = dynamic_cast<CXPLSectionComponent*>(target);
  if (child && child->GetSectionCompType() == 0)
    return new (std::nothrow) CXPLSectionEditor(target);
  if (child && child->GetSectionCompType() == 1)
    return new (std::nothrow) CXPLParagraphEditor(target);
  return new (std::nothrow) CXPLEditorObject(target);
}

// Resource parts and the lists of them share one object type.
CXPLEditorObject* MakeResourceEditor(CXPLObject* target) {
  // The type number cannot tell a list of parts from a single part, so the class decides. An
  // object of neither class still gets an editor, the plain one.
  if (dynamic_cast<CXPLResourceCollection*>(target))
    return new (std::nothrow) CXPLResourceCollectionFullEditor(target);
  if (dynamic_cast<CXPLSingleResource*>(target))
    return new (std::nothrow) CXPLSingleResourceFullEditor(target);
  return new (std::nothrow) CXPLEditorObject(target);
}

// Install and uninstall both walk the one table of these rows, so a row added there is also
// cleared at stop without a second edit.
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
    {XPL_OBJ_ANNOTATION, &Make<CXPLAnnotationEditor>},
    {XPL_OBJ_ACTIONS, &XPLMakeActionsEditor},
    {XPL_OBJ_ACTION, &XPLMakeActionEditor},
    {XPL_OBJ_ACTIONOP, &XPLMakeActionOpEditor},
    {XPL_OBJ_ANIMATION, &XPLMakeAnimationEditor},
    {XPL_OBJ_BASEANIMATIONOP, &XPLMakeAnimationOpEditor},
    {XPL_OBJ_OUTLINEELEM, &XPLMakeOutlineEditor},
    {XPL_OBJ_FORMS, &Make<CXPLFormsEditor>},
    {XPL_OBJ_FORMBORDER, &Make<CXPLFormBorderEditor>},
    {XPL_OBJ_CONTROLSTYLE, &Make<CXPLControlStyleEditor>},
};

// Every change to a page reaches the registry: the page cache learns here what it must keep.
void AddChanged(CXPLParserContext* context, CXPLObject* object) {
  context->RegisterChangedLoc(object);
  CXPLPageEditor::SyncPageChangeMark(context, object, true);
}
// Counterpart of AddChanged with the same two steps: the registry entry goes first, then the
// page's mark is brought in line with false. The two must keep covering the same objects, or a
// page's mark would disagree with the registry.
void RemoveChanged(CXPLParserContext* context, CXPLObject* object) {
  context->UnregisterChangedLoc(object);
  CXPLPageEditor::SyncPageChangeMark(context, object, false);
}

// A sound's or film's new data waits in its File's editor until the save.
long SetMediaFileData(CXPLContainerFile& file, const CUnicodeString& path) {
  // An editor of another class fails the cast just as a missing one does, and both are answered
  // with DKR_OUTOFMEMORY. The container file maker must therefore be installed before media data
  // can be set.
  auto* editor = dynamic_cast<CXPLContainerFileEditor*>(file.GetEditorObj());
  return editor ? editor->SetData(path) : DKR_OUTOFMEMORY;
}

// The string the hook signature passes is not used, and the answer is 0 in every case, since the
// registrations report no failure.
long Start(const wchar_t*) {
  XPLEditingInstall();
  return 0;
}

void Stop() { XPLEditingUninstall(); }

}  // namespace

// Editors come from these makers only once this has run, so it belongs before the first edit.
void XPLEditingInstall() {
  for (const MakerRow& row : kMakers) XPLSetEditorMaker(row.type, row.maker);
  // Both functions travel in one structure, so adding and removing are switched over together.
  XPLChangedLocRegistry registry;
  registry.add = AddChanged;
  registry.remove = RemoveChanged;
  XPLSetChangedLocRegistry(registry);
  CXPLMedia::SetFileDataProc(SetMediaFileData);
  XPLRegisterContentWriter(&CXPLContentEditor::WriteContent);
  // Controls are resolved in a second stage: the unit table sends them to XPLMakeControlEditor,
  // while these makers are registered by control type. A new control type needs a line here and
  // its null counterpart in XPLEditingUninstall, because no table is shared for them.
  XPLSetControlEditorMaker(XEK_CONTROL_TEXTFIELD, &Make<CXPLTextFieldEditor>);
  XPLSetControlEditorMaker(XEK_CONTROL_RICHTEXTFIELD, &Make<CXPLRichTextFieldEditor>);
  XPLSetControlEditorMaker(XEK_CONTROL_IMAGEFIELD, &Make<CXPLImageFieldEditor>);
  XPLSetControlEditorMaker(XEK_CONTROL_BUTTON, &Make<CXPLButtonEditor>);
  XPLSetControlEditorMaker(XEK_CONTROL_CHECKBOX, &Make<CXPLCheckBoxEditor>);
  XPLSetControlEditorMaker(XEK_CONTROL_RADIO, &Make<CXPLRadioEditor>);
  XPLSetControlEditorMaker(XEK_CONTROL_RADIOGROUP, &Make<CXPLRadioGroupEditor>);
  XPLSetControlEditorMaker(XEK_CONTROL_LISTBOX, &Make<CXPLListBoxEditor>);
  XPLSetControlEditorMaker(XEK_CONTROL_DROPDOWNLIST, &Make<CXPLDropdownListEditor>);
}

// Undoes each registration of XPLEditingInstall by putting null or an empty value in its slot, so
// no pointer into this code stays behind in the model.
void XPLEditingUninstall() {
  for (const MakerRow& row : kMakers) XPLSetEditorMaker(row.type, nullptr);
  // A default-built structure replaces both functions at once.
  XPLSetChangedLocRegistry(XPLChangedLocRegistry());
  CXPLMedia::SetFileDataProc(nullptr);
  XPLRegisterContentWriter(nullptr);
  XPLSetControlEditorMaker(XEK_CONTROL_TEXTFIELD, nullptr);
  XPLSetControlEditorMaker(XEK_CONTROL_RICHTEXTFIELD, nullptr);
  XPLSetControlEditorMaker(XEK_CONTROL_IMAGEFIELD, nullptr);
  XPLSetControlEditorMaker(XEK_CONTROL_BUTTON, nullptr);
  XPLSetControlEditorMaker(XEK_CONTROL_CHECKBOX, nullptr);
  XPLSetControlEditorMaker(XEK_CONTROL_RADIO, nullptr);
  XPLSetControlEditorMaker(XEK_CONTROL_RADIOGROUP, nullptr);
  XPLSetControlEditorMaker(XEK_CONTROL_LISTBOX, nullptr);
  XPLSetControlEditorMaker(XEK_CONTROL_DROPDOWNLIST, nullptr);
}

// Returned by value and made of two function pointers, so nothing has to be kept alive or freed by
// the caller.
XEK_START_HOOK XPLEditingStartHook() {
  XEK_START_HOOK hook;
  hook.start = Start;
  hook.stop = Stop;
  return hook;
}
