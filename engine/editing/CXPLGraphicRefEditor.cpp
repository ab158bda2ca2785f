// The graphic reference and clip editors. Every change of what the reference's box depends on
// (unit, matrix, draw parameter, clips) tells the reference, which measures itself again when
// its box was already known.
#include "engine/editing/CXPLGraphicRefEditor.h"

#include "engine/base/DKGeometry.h"
#include "engine/base/DKValueText.h"
#include "engine/editing/CXPLDrawParamEditor.h"
#include "engine/editing/XPLUnitWriting.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/xml/parse/C5XMLNames.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <cmath>
#include <new>

namespace {

// Gives null for a null clip and also when the clip's editor is missing or of another kind.
// Callers differ on that null: the move, Translate and Transform skip such a clip, while Clone and
// Write fail.
CXPLClipEditor* ClipEditorOf(CXPLClip* clip) {
  return clip ? dynamic_cast<CXPLClipEditor*>(clip->GetEditorObj()) : nullptr;
}

void TranslateBox(__DK_BOX& box, float dx, float dy) {
  box.x0 += dx;
  box.x1 += dx;
  box.y0 += dy;
  box.y1 += dy;
}

}  // namespace

// The scale terms a and d are compared with 1 and the other four with 0, all by absolute limits: a
// shift e of 0.00005 counts as none, one of 0.001 does not. A NaN fails its comparison, so a
// matrix holding one is not an identity and gets written.
bool XPLIsIdentityMatrix(const __DK_MATRIX& m) {
  auto nearZero = [](float v) { return v > -0.0001f && v < 0.0001f; };
  return std::fabs(m.a - 1.0) <= 0.0001 && std::fabs(m.d - 1.0) <= 0.0001 && nearZero(m.b) &&
         nearZero(m.c) && nearZero(m.e) && nearZero(m.f);
}

// ---- Clip

CXPLClip* CXPLClipEditor::Clip() const { return static_cast<CXPLClip*>(GetTarget()); }

// The cast to the interface comes before the pointer turns into void*, because with two base
// classes the interface part may sit at another address than the object.
void* CXPLClipEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKClipEditor) return static_cast<IXEKClipEditor*>(this);
  return GetTarget() ? GetTarget()->QueryInterface(id) : nullptr;
}

// A clip without a parent, such as a fresh clone, tells nobody: the dynamic_cast of a null parent
// gives null. The unit type is tested before the static_cast because only a graphic reference has
// the handler called here.
void CXPLClipEditor::ParentBoundaryChanged() {
  CXPLObject* parent = Clip()->GetParent();
  auto* unit = dynamic_cast<CXPLBaseUnit*>(parent);
  if (unit && unit->GetUnitType() == XEK_UNIT_GRAPHICREF)
    static_cast<CXPLGraphicRef*>(unit)->OnBoundaryChanged();
}

long CXPLClipEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) {
  // An id of 0 means the area names nothing, so it is never looked up. Only the ids change; the
  // unit and draw parameter pointers stay as they are.
  for (__XPL_CLIPAREA& area : Clip()->m_pAreas) {
    if (area.m_nDrawParam != 0) area.m_nDrawParam = param.GetNewID(area.m_nDrawParam);
    if (area.m_nPageObject != 0) area.m_nPageObject = param.GetNewID(area.m_nPageObject);
  }
  ParentBoundaryChanged();
  return CXPLEditorObject::DoChangeForMove(param, var);
}

// A null dp stays null through the cast and becomes id 0 in AddClip, so an area may go without a
// draw parameter.
long CXPLClipEditor::AddPathArea(CXPLBaseUnit* path, const __DK_MATRIX& m, IXEKDrawParam* dp) {
  if (!path || path->GetUnitType() != XEK_UNIT_PATH) return DKR_INVALIDARG;
  return AddClip(path, m, static_cast<CXPLDrawParam*>(dp));
}

long CXPLClipEditor::AddTextArea(CXPLBaseUnit* text, const __DK_MATRIX& m, IXEKDrawParam* dp) {
  if (!text || text->GetUnitType() != XEK_UNIT_TEXT) return DKR_INVALIDARG;
  return AddClip(text, m, static_cast<CXPLDrawParam*>(dp));
}

// Takes any unit, even null, since the kind is checked by AddPathArea and AddTextArea. The ids are
// copied here and Write uses these copies, so a unit that gets another id later does not change
// the area by itself.
long CXPLClipEditor::AddClip(CXPLBaseUnit* unit, const __DK_MATRIX& m, CXPLDrawParam* dp) {
  __XPL_CLIPAREA area;
  area.m_matrix = m;
  area.m_nDrawParam = dp ? dp->GetID() : 0;
  area.m_nPageObject = unit ? unit->GetID() : 0;
  area.m_pUnit = unit;
  area.m_pDrawParamObj = dp;
  Clip()->m_pAreas.push_back(area);
  OnChange();
  ParentBoundaryChanged();
  return 0;
}

// The areas behind the removed one move down by one index, so a caller removing several by index
// should go from the highest to the lowest.
long CXPLClipEditor::RemoveAreaByIndex(unsigned int index) {
  std::vector<__XPL_CLIPAREA>& areas = Clip()->m_pAreas;
  if (index >= areas.size()) return DKR_INVALIDARG;
  areas.erase(areas.begin() + index);
  OnChange();
  ParentBoundaryChanged();
  return 0;
}

void CXPLClipEditor::ClearAreas() {
  // Swapping with an empty temporary also gives up the list's memory, which clear() would keep.
  // Write refuses the clip from here on until an area is added.
  std::vector<__XPL_CLIPAREA>().swap(Clip()->m_pAreas);
  OnChange();
  ParentBoundaryChanged();
}

long CXPLClipEditor::Transform(const __DK_MATRIX& m) {
  for (__XPL_CLIPAREA& area : Clip()->m_pAreas) MatrixMulpy(area.m_matrix, m, area.m_matrix);
  OnChange();
  ParentBoundaryChanged();
  return 0;
}

// Adding to e and f alone shifts the area after its own matrix has been applied, so the shift is
// not scaled: with e at 10 and dx 2.5 the result is 12.5 whatever a and d are.
long CXPLClipEditor::Translate(double dx, double dy) {
  const float fx = static_cast<float>(dx);
  const float fy = static_cast<float>(dy);
  for (__XPL_CLIPAREA& area : Clip()->m_pAreas) {
    area.m_matrix.e += fx;
    area.m_matrix.f += fy;
  }
  OnChange();
  ParentBoundaryChanged();
  return 0;
}

// The areas are copied with their borrowed pointers. Until the caller sets a parent, changes to
// the copy reach no reference.
std::unique_ptr<CXPLClip> CXPLClipEditor::Clone() const {
  std::unique_ptr<CXPLClip> copy(new (std::nothrow) CXPLClip());
  if (!copy) return nullptr;
  copy->m_pAreas = Clip()->m_pAreas;
  copy->CopyParserContext(Clip());
  return copy;
}

long CXPLClipEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET, KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  const std::vector<__XPL_CLIPAREA>& areas = Clip()->m_pAreas;
  if (areas.empty()) return XPLR_CLED_WRITE_EMPTY;
  for (const __XPL_CLIPAREA& area : areas) {
    long rc = writer->WriteStartElement(C5XML_PAGE_CLIPAREA);
    if (rc != 0) return DKSiteCode(rc, XPLR_CLED_WRITE_AREASTART);
    // Below version 0x101 an area's matrix is left out, whatever it holds.
    if (version >= 0x101 && !XPLIsIdentityMatrix(area.m_matrix)) {
      CUnicodeString text;
      Matrix2Str(area.m_matrix, text);
      if ((rc = xpl_write::Attribute(writer, C5XML_CTM, text)) != 0)
        return DKSiteCode(rc, XPLR_CLED_WRITE_CTM);
    }
    if (area.m_nDrawParam != 0 &&
        (rc = xpl_write::Attribute(writer, C5XML_DRAWPARAM, area.m_nDrawParam)) != 0)
      return DKSiteCode(rc, XPLR_CLED_WRITE_DRAWPARAM);
    if ((rc = xpl_write::Attribute(writer, C5XML_PAGE_PAGEOBJECT, area.m_nPageObject)) != 0)
      return DKSiteCode(rc, XPLR_CLED_WRITE_PAGEOBJECT);
    if ((rc = writer->WriteEndElement(C5XML_PAGE_CLIPAREA)) != 0)
      return DKSiteCode(rc, XPLR_CLED_WRITE_AREAEND);
  }
  return 0;
}

// ---- Graphic reference

CXPLGraphicRef* CXPLGraphicRefEditor::Ref() const {
  return static_cast<CXPLGraphicRef*>(GetTarget());
}

void* CXPLGraphicRefEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKGraphicRefEditor) return static_cast<IXEKGraphicRefEditor*>(this);
  if (id == XEK_IID_IXEKBaseUnitEditor) return static_cast<IXEKBaseUnitEditor*>(this);
  return GetTarget() ? GetTarget()->QueryInterface(id) : nullptr;
}

// Runs in a fixed order: clips, referenced ids, the reference's own id, the base editor, then the
// transform notice. A failing clip ends the move at once, with the clips before it already
// carrying their new ids.
long CXPLGraphicRefEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                           const __XPLPAGEMOVEVAR& var) {
  CXPLGraphicRef* ref = Ref();
  for (const auto& clip : ref->m_pClips) {
    CXPLClipEditor* editor = ClipEditorOf(clip.get());
    if (!editor) continue;
    long rc = editor->DoChangeForMove(param, var);
    if (rc != 0) return rc;
  }
  if (ref->m_nRefID != 0) ref->m_nRefID = param.GetNewID(ref->m_nRefID);
  if (ref->m_nDrawParam != 0) ref->m_nDrawParam = param.GetNewID(ref->m_nDrawParam);
  // Without a target context the new id is 0, which still counts as not assigned, so a later move
  // with a context can give one.
  if (ref->GetID() < 1) {
    ref->SetID(param.m_pTargetContext ? param.m_pTargetContext->AssignGraphicRefID() : 0);
    OnChange();
  } else {
    ref->SetID(param.CollectID(ref->GetID()));
  }
  long rc = CXPLEditorObject::DoChangeForMove(param, var);
  if (rc != 0) return rc;
  ref->OnTransformChanged();
  OnChange();
  return 0;
}

// The pointer and the id must change together: Write takes the id from the unit, while the move
// maps the stored m_nRefID. The interface is cast down unchecked, so it has to belong to a
// CXPLGraphicUnit.
long CXPLGraphicRefEditor::SetGraphicUnit(IXEKGraphicUnit* face) {
  if (!face) return 0;
  auto* unit = static_cast<CXPLGraphicUnit*>(face);
  CXPLGraphicRef* ref = Ref();
  ref->m_pUnit = unit;
  ref->m_nRefID = unit->GetID();
  OnChange();
  ref->OnBoundaryChanged();
  return 0;
}

// With a null draw parameter the id becomes 0, and Write then leaves the attribute out.
long CXPLGraphicRefEditor::SetDrawParam(IXEKDrawParam* face) {
  auto* dp = static_cast<CXPLDrawParam*>(face);
  CXPLGraphicRef* ref = Ref();
  ref->m_pDrawParamObj = dp;
  ref->m_nDrawParam = dp ? dp->GetID() : 0;
  OnChange();
  ref->OnBoundaryChanged();
  return 0;
}

// The allocation comes first, so running out of memory leaves the old boundary in place. The box
// is kept twice: m_pBoundary marks it as given and is what Write prefers, m_box with its valid
// flag is the current box. OnBoundaryChanged is not called, as the given box is meant to stand.
long CXPLGraphicRefEditor::SetBoundary(const __DK_BOX& box) {
  CXPLGraphicRef* ref = Ref();
  std::unique_ptr<__DK_BOX> stored(new (std::nothrow) __DK_BOX(box));
  if (!stored) return DKR_OUTOFMEMORY;
  ref->m_pBoundary = std::move(stored);
  ref->m_box = box;
  ref->m_bBoundaryValid = true;
  OnChange();
  return 0;
}

// Replaces the matrix only. Unlike Transform, it does not itself carry the stored boundary or the
// clips along.
long CXPLGraphicRefEditor::SetCTM(const __DK_MATRIX& m) {
  CXPLGraphicRef* ref = Ref();
  ref->m_matrix = m;
  ref->OnTransformChanged();
  OnChange();
  return 0;
}

long CXPLGraphicRefEditor::SetAnchorName(const wchar_t* name) {
  CXPLGraphicRef* ref = Ref();
  if (!name || !*name) {
    ref->m_pAnchorName.reset();
  } else {
    // The new string is built before the old one is let go, so a failed allocation keeps the old
    // name.
    std::unique_ptr<CUnicodeString> text(new (std::nothrow) CUnicodeString(name));
    if (!text) return DKR_OUTOFMEMORY;
    ref->m_pAnchorName = std::move(text);
  }
  OnChange();
  return 0;
}

// The reference owns the clip; the returned pointer stays good while other clips are added,
// because the list holds pointers and not the clips themselves, and ends when this clip is
// removed. Add an area before writing, as Write fails on an empty clip.
CXPLClip* CXPLGraphicRefEditor::AddClip() {
  CXPLGraphicRef* ref = Ref();
  std::unique_ptr<CXPLClip> clip(new (std::nothrow) CXPLClip());
  if (!clip) return nullptr;
  // The clip's editor finds the reference through this parent; without it later area changes would
  // not reach the reference's box.
  clip->SetParent(ref);
  ref->m_pClips.push_back(std::move(clip));
  OnChange();
  return ref->m_pClips.back().get();
}

long CXPLGraphicRefEditor::RemoveClipByIndex(unsigned int index) {
  CXPLGraphicRef* ref = Ref();
  if (index >= ref->m_pClips.size()) return DKR_INVALIDARG;
  // Erasing destroys the clip, so pointers to it end here. The notice follows the erase so that
  // the reference sees only the clips that remain.
  ref->m_pClips.erase(ref->m_pClips.begin() + index);
  OnChange();
  ref->OnClipChanged();
  return 0;
}

void CXPLGraphicRefEditor::ClearClips() {
  CXPLGraphicRef* ref = Ref();
  // Nothing to remove means no change notice, so the reference is not marked changed for nothing.
  if (ref->m_pClips.empty()) return;
  std::vector<std::unique_ptr<CXPLClip>>().swap(ref->m_pClips);
  OnChange();
  ref->OnClipChanged();
}

// Matrix, current box, given boundary and clips all move by the same amount, which keeps them
// aligned: a box from 10 to 30 with dx 5 runs from 15 to 35. Each clip rounds dx and dy to float
// itself and so gets the same shift.
long CXPLGraphicRefEditor::Translate(double dx, double dy) {
  CXPLGraphicRef* ref = Ref();
  const float fx = static_cast<float>(dx);
  const float fy = static_cast<float>(dy);
  ref->m_matrix.e += fx;
  ref->m_matrix.f += fy;
  TranslateBox(ref->m_box, fx, fy);
  if (ref->m_pBoundary) TranslateBox(*ref->m_pBoundary, fx, fy);
  for (const auto& clip : ref->m_pClips) {
    if (CXPLClipEditor* editor = ClipEditorOf(clip.get())) editor->Translate(dx, dy);
  }
  ref->OnTransformChanged();
  OnChange();
  return 0;
}

long CXPLGraphicRefEditor::Transform(const __DK_MATRIX& m) {
  CXPLGraphicRef* ref = Ref();
  MatrixMulpy(ref->m_matrix, m, ref->m_matrix);
  // A bounding box can only grow under rotation: a 10 by 10 box turned by 45 degrees becomes about
  // 14.14 square, and turning it back gives 20 square, not 10. Undoing a transform therefore does
  // not restore the boxes.
  ref->m_box = TransformBox2Bounding(m, ref->m_box);
  if (ref->m_pBoundary) *ref->m_pBoundary = TransformBox2Bounding(m, *ref->m_pBoundary);
  for (const auto& clip : ref->m_pClips) {
    if (CXPLClipEditor* editor = ClipEditorOf(clip.get())) editor->Transform(m);
  }
  ref->OnTransformChanged();
  OnChange();
  return 0;
}

// All or nothing: each early return frees the partial copy through its unique_ptr. A clip without
// an editor also fails the clone, so that the copy never lacks a clip silently.
std::unique_ptr<CXPLGraphicRef> CXPLGraphicRefEditor::Clone() const {
  const CXPLGraphicRef* ref = Ref();
  std::unique_ptr<CXPLGraphicRef> copy(new (std::nothrow) CXPLGraphicRef());
  if (!copy) return nullptr;
  copy->CopyParserContext(ref);
  copy->m_nRefID = ref->m_nRefID;
  copy->m_nDrawParam = ref->m_nDrawParam;
  copy->m_matrix = ref->m_matrix;
  copy->m_box = ref->m_box;
  // Both flags go with the box, so the copy knows as much about its origin and validity as the
  // source did.
  copy->m_bBoundaryValid = ref->m_bBoundaryValid;
  copy->m_bBoxFromClips = ref->m_bBoxFromClips;
  if (ref->m_pBoundary) {
    copy->m_pBoundary.reset(new (std::nothrow) __DK_BOX(*ref->m_pBoundary));
    if (!copy->m_pBoundary) return nullptr;
  }
  if (ref->m_pAnchorName) {
    copy->m_pAnchorName.reset(new (std::nothrow) CUnicodeString(*ref->m_pAnchorName));
    if (!copy->m_pAnchorName) return nullptr;
  }
  copy->m_pUnit = ref->m_pUnit;
  copy->m_pDrawParamObj = ref->m_pDrawParamObj;
  for (const auto& clip : ref->m_pClips) {
    CXPLClipEditor* editor = ClipEditorOf(clip.get());
    std::unique_ptr<CXPLClip> clipCopy = editor ? editor->Clone() : nullptr;
    if (!clipCopy) return nullptr;
    // The cloned clip must point to the copy, or its changes would not reach the reference that
    // now owns it.
    clipCopy->SetParent(copy.get());
    copy->m_pClips.push_back(std::move(clipCopy));
  }
  return copy;
}

bool CXPLGraphicRefEditor::IsValidToWrite(KTVF_SUBSET subset, KTVF_VERSION version) {
  const CXPLGraphicUnit* unit = Ref()->m_pUnit;
  // Without a unit the kind is unknown: Write refuses such a reference, which fails its page
  // rather than have it vanish from the page.
  if (!unit) return true;
  // Subset 1 has no place for any of these four kinds. A control needs subset 16 exactly, so a
  // table at subset 2 and version 0x101 passes where a control does not; audio and video do not
  // depend on the version.
  switch (unit->GetUnitType()) {
    case XEK_UNIT_AUDIO:
    case XEK_UNIT_VIDEO:
      return subset != 1;
    case XEK_UNIT_CONTROL:
      return version > 0x100 && subset == 16;
    case XEK_UNIT_TABLE:
      return subset != 1 && version > 0x100;
    default:
      return true;
  }
}

// All attributes come before the clips, because the clips are child elements and close the start
// tag. Any error leaves the caller's element half written.
long CXPLGraphicRefEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                                 KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  CXPLGraphicRef* ref = Ref();
  long rc = 0;
  if (version > 0x100 && (rc = XPLWriteUnitIDAttribute(writer, ref)) != 0)
    return DKSiteCode(rc, XPLR_GRED_WRITE_UNIT);
  if (!ref->m_pUnit || ref->m_pUnit->GetID() == 0) return XPLR_GRED_WRITE_NOUNIT;
  if ((rc = xpl_write::Attribute(writer, C5XML_PAGE_BASEREF, ref->m_pUnit->GetID())) != 0)
    return DKSiteCode(rc, XPLR_GRED_WRITE_BASEREF);
  if (!XPLIsIdentityMatrix(ref->m_matrix) &&
      (rc = xpl_write::Attribute(writer, C5XML_CTM, ref->m_matrix)) != 0)
    return DKSiteCode(rc, XPLR_GRED_WRITE_CTM);
  // Version 0x100 and below always carry a boundary, 0x101 never does, and from 0x102 on only a
  // reference whose unit has an annotation does.
  const bool boundary = version <= 0x100 || (version >= 0x102 && ref->m_pUnit->GetAnnotationObj());
  if (boundary) {
    // A read or set boundary is kept as it was; otherwise the measured one.
    const __DK_BOX* box = ref->m_pBoundary ? ref->m_pBoundary.get() : ref->GetBoundary();
    const __DK_BOX none;
    if ((rc = xpl_write::Attribute(writer, C5XML_PAGE_BOUNDARY, box ? *box : none)) != 0)
      return DKSiteCode(rc, XPLR_GRED_WRITE_BOUNDARY);
  }
  // The bound object may be one inherited from the layer: only the reference's own id counts.
  if (ref->m_nDrawParam != 0 &&
      (rc = xpl_write::Attribute(writer, C5XML_DRAWPARAM, ref->m_nDrawParam)) != 0)
    return DKSiteCode(rc, XPLR_GRED_WRITE_DRAWPARAM);
  if (subset != 1 && ref->m_pAnchorName && !ref->m_pAnchorName->IsEmpty()) {
    rc = writer->WriteStartAttribute(C5XML_ANCHORNAME);
    if (rc == 0) rc = writer->WriteValue(ref->m_pAnchorName->GetBuffer(), -1, false);
    // The three calls share one site code, and each runs only if the one before succeeded.
    if (rc == 0) rc = writer->WriteEndAttribute();
    if (rc != 0) return DKSiteCode(rc, XPLR_GRED_WRITE_ANCHOR);
  }
  // Each clip gets its own element. One clip that cannot be written, such as one without areas,
  // fails the whole reference.
  for (const auto& clip : ref->m_pClips) {
    if ((rc = writer->WriteStartElement(C5XML_PAGE_CLIPS)) != 0)
      return DKSiteCode(rc, XPLR_GRED_WRITE_CLIPSTART);
    CXPLClipEditor* editor = ClipEditorOf(clip.get());
    if (!editor) return DKR_OUTOFMEMORY;
    if ((rc = editor->Write(writer, subset, version)) != 0)
      return DKSiteCode(rc, XPLR_GRED_WRITE_CLIP);
    if ((rc = writer->WriteEndElement(C5XML_PAGE_CLIPS)) != 0)
      return DKSiteCode(rc, XPLR_GRED_WRITE_CLIPEND);
  }
  return 0;
}
