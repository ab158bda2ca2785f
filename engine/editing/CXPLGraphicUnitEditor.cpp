/*
 * Edits and writes what graphic units have in common: name, visibility, alpha, actions, annotation
 * and custom objects. The data lives in the target unit, and the setters change it there and then
 * report through OnChange. A move is passed to the editors of the annotation and the actions
 * before the base editor handles the unit itself. Writing takes two calls in a fixed order:
 * WriteGraphicUnitAttributes while the start tag is still open, then WriteGraphicUnitElements for
 * the children. Zero means success, and a caller has to stop at the first other code.
 */
#include "engine/editing/CXPLGraphicUnitEditor.h"

#include "engine/editing/CXPLPageEditor.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLAnnotation.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <new>

namespace {

constexpr KTVF_SUBSET kGuSubsetA = 1;
constexpr KTVF_VERSION kGuV10 = 0x100;
constexpr double kGuEpsilon = 0.0001;

// The writer's own code is dropped here: any failure becomes the plain site code.
long GuAttributeStep(long rc, long site) { return rc == 0 ? 0 : site; }

// The type of the value picks the WriteValue overload, so a bool, a double and a string share this
// path. The first failing call skips the rest.
template <typename V>
long GuWriteAttribute(IEosXMLSAXWriter* writer, const wchar_t* name, const V& value, long site) {
  long rc = writer->WriteStartAttribute(name);
  if (rc == 0) rc = writer->WriteValue(value);
  if (rc == 0) rc = writer->WriteEndAttribute();
  return GuAttributeStep(rc, site);
}

// A fully transparent unit keeps its explicit 0; anything at or near opaque, or negative, is
// left to the default.
bool GuAlphaWritten(double a) {
  // 0.00005 and 0.5 are written, 0.99995 is not, as it lies within 0.0001 of opaque. Values just
  // below zero, such as -0.00005, still count as transparent, while -0.5 is left out.
  if (a > -kGuEpsilon && a < kGuEpsilon) return true;
  return a > 0 && a < 1 && 1 - a > kGuEpsilon;
}

// An element whose inside another editor writes: a failing open or close gives its own site,
// the inside's generic failure the middle one.
template <typename Fill>
long GuWrapElement(IEosXMLSAXWriter* writer, const wchar_t* name, long startSite, long fillSite,
                 long endSite, Fill fill) {
  // When fill fails, the element is left open, so the output cannot be continued after an error.
  long rc = writer->WriteStartElement(name);
  if (rc != 0) return DKSiteCode(rc, startSite);
  rc = fill();
  if (rc != 0) return DKSiteCode(rc, fillSite);
  rc = writer->WriteEndElement(name);
  return rc == 0 ? 0 : DKSiteCode(rc, endSite);
}

}  // namespace

CXPLGraphicUnit* CXPLGraphicUnitEditor::GraphicUnit() const {
  return static_cast<CXPLGraphicUnit*>(GetTarget());
}

void* CXPLGraphicUnitEditor::QueryInterface(XEK_IID id) {
  // This interface belongs to the unit, not to the editor, so the answer is the target itself.
  if (id == XEK_IID_IXEKGraphicUnit)
    return GetTarget() ? static_cast<IXEKGraphicUnit*>(GraphicUnit()) : nullptr;
  if (id == XEK_IID_IXEKGraphicUnitEditor) return static_cast<IXEKGraphicUnitEditor*>(this);
  return CXPLBaseUnitEditor::QueryInterface(id);
}

// A unit without actions, or whose actions editor does not handle gotos, has nothing to refresh
// and gives 0. Only a missing editor is an error, reported as out of memory.
long CXPLGraphicUnitEditor::RefreshGotoActions(unsigned first, int delta, double scale) {
  CXPLActions* actions = GraphicUnit()->GetActionsObj();
  if (!actions) return 0;
  CXPLEditorObject* editor = actions->GetEditorObj();
  if (!editor) return DKR_OUTOFMEMORY;
  auto* goto_editor = dynamic_cast<IXPLGotoActionEditor*>(editor);
  if (!goto_editor) return 0;
  return DKSiteCode(goto_editor->RefreshGotoActions(first, delta, scale), XPLR_GUED_GOTO_REFRESH);
}

// Sorts out missing actions and editors the same way as RefreshGotoActions; first and end are
// handed on unchanged.
long CXPLGraphicUnitEditor::RemoveGotoActions(unsigned first, unsigned end) {
  CXPLActions* actions = GraphicUnit()->GetActionsObj();
  if (!actions) return 0;
  CXPLEditorObject* editor = actions->GetEditorObj();
  if (!editor) return DKR_OUTOFMEMORY;
  auto* goto_editor = dynamic_cast<IXPLGotoActionEditor*>(editor);
  if (!goto_editor) return 0;
  return DKSiteCode(goto_editor->RemoveGotoActions(first, end), XPLR_GUED_GOTO_REMOVE);
}

// The first failure ends the move before the base editor runs, so the unit's own part is then not
// yet changed.
long CXPLGraphicUnitEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                            const __XPLPAGEMOVEVAR& var) {
  CXPLGraphicUnit* unit = GraphicUnit();
  if (CXPLAnnotation* annot = unit->GetAnnotationObj()) {
    CXPLEditorObject* editor = annot->GetEditorObj();
    if (!editor) return DKR_OUTOFMEMORY;
    long rc = editor->DoChangeForMove(param, var);
    if (rc != 0) return rc;
  }
  if (CXPLActions* actions = unit->GetActionsObj()) {
    // The parent is set again first, so the actions' editor works with this unit above it.
    actions->SetParent(unit);
    CXPLEditorObject* editor = actions->GetEditorObj();
    if (!editor) return DKR_OUTOFMEMORY;
    long rc = editor->DoChangeForMove(param, var);
    if (rc != 0) return rc;
  }
  return CXPLBaseUnitEditor::DoChangeForMove(param, var);
}

// Null and empty both remove the string object, so no Name attribute is written. An existing
// string object is reused rather than replaced.
void CXPLGraphicUnitEditor::SetName(const wchar_t* name) {
  CXPLGraphicUnit* unit = GraphicUnit();
  if (!name || !*name) {
    unit->m_pName.reset();
  } else if (unit->m_pName) {
    *unit->m_pName = CUnicodeString(name);
  } else {
    unit->m_pName.reset(new (std::nothrow) CUnicodeString(name));
  }
  OnChange();
}

void CXPLGraphicUnitEditor::SetInvisible(bool invisible) {
  GraphicUnit()->m_bInvisible = invisible;
  OnChange();
}

void CXPLGraphicUnitEditor::SetAlpha(float alpha) {
  GraphicUnit()->m_fAlpha = alpha;
  OnChange();
}

// Returns the existing actions if there are any, without a change notice, so it can be called just
// to get them. The unit keeps ownership, and RemoveActions ends the pointer.
CXPLActions* CXPLGraphicUnitEditor::CreateActions() {
  CXPLGraphicUnit* unit = GraphicUnit();
  if (!unit->m_pActions) {
    unit->m_pActions.reset(new (std::nothrow) CXPLActions());
    if (!unit->m_pActions) return nullptr;
    unit->m_pActions->SetParent(unit);
    OnChange();
  }
  return unit->m_pActions.get();
}

void CXPLGraphicUnitEditor::RemoveActions() {
  CXPLGraphicUnit* unit = GraphicUnit();
  if (!unit->m_pActions) return;
  unit->m_pActions.reset();
  OnChange();
}

// Works like CreateActions, but even an annotation left unfilled is handed to its writer:
// WriteGraphicUnitElements has no emptiness test for it.
CXPLAnnotation* CXPLGraphicUnitEditor::CreateAnnotation() {
  CXPLGraphicUnit* unit = GraphicUnit();
  if (!unit->m_pAnnotation) {
    unit->m_pAnnotation.reset(new (std::nothrow) CXPLAnnotation());
    if (!unit->m_pAnnotation) return nullptr;
    unit->m_pAnnotation->SetParent(unit);
    OnChange();
  }
  return unit->m_pAnnotation.get();
}

void CXPLGraphicUnitEditor::RemoveAnnotation() {
  CXPLGraphicUnit* unit = GraphicUnit();
  if (!unit->m_pAnnotation) return;
  // The notice climbs while the annotation is still there, so its part is still known.
  OnChange();
  unit->m_pAnnotation.reset();
}

// An empty version is accepted, a null one is not. No search for duplicates is made, so two
// objects can end up with the same name and version; AddCustomObject then finds the first.
long CXPLGraphicUnitEditor::SetCustomObjectAppVersion(unsigned index, const wchar_t* version) {
  CXPLGraphicUnit* unit = GraphicUnit();
  if (index >= unit->GetCustomObjectCount() || !version) return DKR_INVALIDARG;
  CXPLCustomObject* object = unit->GetCustomObject(index);
  if (!object) return DKR_FAILED;
  object->m_strAppVersion = CUnicodeString(version);
  OnChange();
  return 0;
}

// Adds through the other overload and then looks up the position by pointer. With A/1 and B/1
// present, adding B/1 again gives 1 and adding B/2 gives 2; -1 means bad input or no memory.
int CXPLGraphicUnitEditor::AddCustomObject(const wchar_t* appName, const wchar_t* appVersion) {
  if (!appName || !*appName || !appVersion) return -1;
  CXPLCustomObject* object = AddCustomObject(CUnicodeString(appName), CUnicodeString(appVersion));
  if (!object) return -1;
  const auto& objects = GraphicUnit()->m_pCustomObjects;
  for (size_t i = 0; i < objects.size(); ++i)
    if (objects[i].get() == object) return static_cast<int>(i);
  return -1;
}

// Name and version must both match for an existing object to be reused, and reuse raises no change
// notice. The unit owns the result, which stays in place when the list grows.
CXPLCustomObject* CXPLGraphicUnitEditor::AddCustomObject(const CUnicodeString& appName,
                                                         const CUnicodeString& appVersion) {
  if (appName.Length() == 0) return nullptr;
  auto& objects = GraphicUnit()->m_pCustomObjects;
  for (const auto& object : objects)
    if (object && object->m_strAppName == appName && object->m_strAppVersion == appVersion)
      return object.get();
  std::unique_ptr<CXPLCustomObject> added(new (std::nothrow) CXPLCustomObject());
  if (!added) return nullptr;
  added->m_strAppName = appName;
  added->m_strAppVersion = appVersion;
  objects.push_back(std::move(added));
  OnChange();
  return objects.back().get();
}

// Later objects move down by one index, so indexes a caller has kept are out of date afterwards.
long CXPLGraphicUnitEditor::RemoveCustomObjectByIndex(unsigned index) {
  auto& objects = GraphicUnit()->m_pCustomObjects;
  if (index >= objects.size()) return DKR_FAILED;
  objects.erase(objects.begin() + index);
  OnChange();
  return 0;
}

// The data may be empty but not null. A refused change raises no notice.
long CXPLGraphicUnitEditor::SetCustomObjectPropertyByType(unsigned index, const wchar_t* type,
                                                          const wchar_t* data) {
  CXPLGraphicUnit* unit = GraphicUnit();
  if (!type || !*type || !data || index >= unit->GetCustomObjectCount()) return DKR_INVALIDARG;
  CXPLCustomObject* object = unit->GetCustomObject(index);
  if (!object) return DKR_FAILED;
  // A property is the unit's data like any other: without the notice a save that had nothing
  // else of the unit to write would drop it.
  long rc = object->SetPropertyData(type, data);
  if (rc == 0) OnChange();
  return rc;
}

// A missing type gives DKR_FAILED and a bad index DKR_INVALIDARG, so callers that tell the codes
// apart must not assume the same mapping as in the setter.
long CXPLGraphicUnitEditor::RemoveCustomObjectPropertyByType(unsigned index, const wchar_t* type) {
  CXPLGraphicUnit* unit = GraphicUnit();
  if (!type || !*type) return DKR_FAILED;
  if (index >= unit->GetCustomObjectCount()) return DKR_INVALIDARG;
  CXPLCustomObject* object = unit->GetCustomObject(index);
  if (!object) return DKR_FAILED;
  long rc = object->RemovePropertyData(type);
  if (rc == 0) OnChange();
  return rc;
}

// Measures straight into the unit's stored boundary, replacing what was there, and raises no
// change notice itself.
void CXPLGraphicUnitEditor::OnBoundsChange() {
  CXPLGraphicUnit* unit = GraphicUnit();
  unit->CalcBoundary(nullptr, unit->m_boundary);
}

// The same attributes go out for every subset and version. Name, Invisible and Alpha appear only
// when they say something: a visible, opaque, unnamed unit gets just the base attributes.
long CXPLGraphicUnitEditor::WriteGraphicUnitAttributes(IEosXMLSAXWriter* writer, KTVF_SUBSET,
                                                       KTVF_VERSION) {
  if (!writer) return DKR_INVALIDARG;
  long rc = WriteBaseUnitAttributes(writer);
  if (rc != 0) return DKSiteCode(rc, XPLR_GUED_ID);
  CXPLGraphicUnit* unit = GraphicUnit();
  const CUnicodeString* name = unit->m_pName.get();
  if (name && name->Length() > 0) {
    rc = GuWriteAttribute(writer, L"Name", *name, XPLR_GUED_NAME);
    if (rc != 0) return rc;
  }
  if (unit->GetInvisible()) {
    rc = GuWriteAttribute(writer, L"Invisible", true, XPLR_GUED_INVISIBLE);
    if (rc != 0) return rc;
  }
  const double alpha = unit->GetAlpha();
  if (GuAlphaWritten(alpha)) {
    rc = GuWriteAttribute(writer, L"Alpha", alpha, XPLR_GUED_ALPHA);
    if (rc != 0) return rc;
  }
  return 0;
}

// The children go out in the order Actions, Annot, CustomObject. Actions whose editor finds
// nothing for this subset and version are skipped without an error.
long CXPLGraphicUnitEditor::WriteGraphicUnitElements(IEosXMLSAXWriter* writer,
                                                     KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  CXPLGraphicUnit* unit = GraphicUnit();
  if (CXPLActions* actions = unit->GetActionsObj()) {
    auto* editor = dynamic_cast<IXPLElementWriter*>(actions->GetEditorObj());
    // Actions nobody can write fail the unit rather than vanish from it.
    if (!editor && actions->GetActionCount() > 0) return DKR_OUTOFMEMORY;
    if (editor && editor->IsNotEmpty(subset, version)) {
      long rc = GuWrapElement(writer, L"Actions", XPLR_GUED_ACTIONS_START, XPLR_GUED_ACTIONS_WRITE,
                            XPLR_GUED_ACTIONS_END,
                            [&] { return editor->Write(writer, subset, version); });
      if (rc != 0) return rc;
    }
  }
  if (CXPLAnnotation* annot = unit->GetAnnotationObj()) {
    auto* editor = dynamic_cast<IXPLElementWriter*>(annot->GetEditorObj());
    if (!editor) return DKR_OUTOFMEMORY;
    long rc = GuWrapElement(writer, L"Annot", XPLR_GUED_ANNOT_START, XPLR_GUED_ANNOT_WRITE,
                          XPLR_GUED_ANNOT_END,
                          [&] { return editor->Write(writer, subset, version); });
    if (rc != 0) return rc;
  }
  // Subset 1 and versions up to 0x100 get no custom objects, and leaving them out counts as
  // success.
  if (subset == kGuSubsetA || version <= kGuV10) return 0;
  for (const auto& object : unit->m_pCustomObjects) {
    // An object without properties writes nothing of its own: an empty element would be all
    // that is left of it.
    if (!object || object->GetPropertyCount() == 0) continue;
    long rc = GuWrapElement(writer, L"CustomObject", XPLR_GUED_CUSTOM_START,
                          XPLR_GUED_CUSTOM_WRITE, XPLR_GUED_CUSTOM_END,
                          [&] { return object->Write(writer); });
    if (rc != 0) return rc;
  }
  return 0;
}

// Null or empty text succeeds without touching the writer. The length is narrowed to int, so it
// has to fit one.
long CXPLGraphicUnitEditor::WriteText(IEosXMLSAXWriter* writer, const wchar_t* text,
                                      size_t length, bool escaped) {
  if (!writer) return DKR_INVALIDARG;
  if (!text || length == 0) return 0;
  return writer->WriteValue(text, static_cast<int>(length), escaped);
}
