// The composite unit editor: grouping, pictures with their guarded replacement, flush, move
// and the unit's XML.
#include "engine/editing/CXPLCompositeUnitEditor.h"

#include "engine/base/DKGeometry.h"
#include "engine/base/DKValueText.h"
#include "engine/editing/CXPLContainerFileEditor.h"
#include "engine/editing/CXPLContentEditor.h"
#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/editing/XPLUnitWriting.h"
#include "engine/model/base/CXPLContainerFile.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/model/resource/CXPLResourceEditor.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserTrees.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <new>
#include <utility>

namespace {

// Gives the object's editor when it is an E. A null object, an object with no editor and an editor
// of another type all come back as null, so callers need a single test.
template <typename E>
E* EditorOf(CXPLObject* object) {
  return object ? dynamic_cast<E*>(object->GetEditorObj()) : nullptr;
}

// A location the writer makes relative to the part being written, as a child element's text.
long LocationElement(IEosXMLSAXWriter* w, const wchar_t* name, const CUnicodeString& loc,
                     long site) {
  // AbsToRelLoc rewrites its argument, so it works on a copy and the model keeps its absolute
  // location. The writer's own error code is replaced by the caller's site.
  CUnicodeString rel = loc;
  w->AbsToRelLoc(rel);
  return xpl_write::TextElement(w, name, rel.GetBuffer()) == 0 ? 0 : site;
}

// True for a ".." step inside the path ("/a/../b") or at its start ("../b"). A name that only
// begins with two dots, as in "/a/..b", does not count.
bool HasParentStep(const CUnicodeString& loc) {
  return loc.Find(L"/../") >= 0 || loc.Find(L"../") == 0;
}

// Accepts 1, 2, 4, 8, 16 and 32. A power of two has one bit set, so 8 & 7 is 0 while 12 & 11 is 8.
// The lower bound is needed because 0 would pass the bit test as well.
bool IsPowerOfTwoTo32(unsigned v) { return v >= 1 && v <= 32 && (v & (v - 1)) == 0; }

}  // namespace

// The cast is unchecked and the methods below use the result without a test, so they need a live
// target. QueryInterface looks at GetTarget first for that reason.
CXPLCompositeGraphicUnit* CXPLCompositeGraphicUnitEditor::Unit() const {
  return static_cast<CXPLCompositeGraphicUnit*>(GetTarget());
}

// Climbs two levels, from the unit to its list and from the list to the part. Null when either is
// absent or the grandparent is not a resource part; OwnFolder and NamedElsewhere both carry on
// without one.
CXPLSingleResource* CXPLCompositeGraphicUnitEditor::HoldingPart() const {
  CXPLObject* list = Unit()->GetParent();
  CXPLObject* part = list ? list->GetParent() : nullptr;
  return part && part->GetObjType() == XPL_OBJ_RESOURCE ? dynamic_cast<CXPLSingleResource*>(part)
                                                        : nullptr;
}

// Common end of the edits: it flags the unit itself, then sends the editor's change notice. Call
// it only once the new state is in place, as the edits here do.
void CXPLCompositeGraphicUnitEditor::Changed() {
  Unit()->MarkChanged();
  OnChange();
}

void* CXPLCompositeGraphicUnitEditor::QueryInterface(XEK_IID id) {
  // The result travels as void*, so the pointer must be converted to the exact type first. A
  // caller has to cast it back to CXPLObject here, and to the editor interface in the next case.
  if (id == XEK_IID_IXEKCompositeGraphicUnit)
    return GetTarget() ? static_cast<CXPLObject*>(Unit()) : nullptr;
  if (id == XEK_IID_IXEKCompositeGraphicUnitEditor)
    return static_cast<IXEKCompositeGraphicUnitEditor*>(this);
  return CXPLGraphicUnitEditor::QueryInterface(id);
}

// No range check here: a zero or negative width is stored, and Write later refuses it with
// XPLR_CGED_NOSIZE. SetHeight works the same way.
void CXPLCompositeGraphicUnitEditor::SetWidth(double width) {
  Unit()->m_dWidth = width;
  Changed();
  OnBoundsChange();
}

void CXPLCompositeGraphicUnitEditor::SetHeight(double height) {
  Unit()->m_dHeight = height;
  Changed();
  OnBoundsChange();
}

// Returns the unit's own resource part, making it on the first call. Every failure gives null and
// leaves the unit unchanged, because the part is attached only at the end.
CXPLSingleResource* CXPLCompositeGraphicUnitEditor::CreatResource() {
  CXPLCompositeGraphicUnit* unit = Unit();
  if (unit->GetResource()) return unit->GetResource();
  CUnicodeString folder, location;
  // Success here also proves that the parser context and its road map exist, which is why the next
  // line uses both untested.
  if (OwnFolder(folder) != 0) return nullptr;
  CXPLRoadMap* roadMap = unit->GetParserContext()->RoadMap();
  if (roadMap->GenerateNewPageResFileLoc(folder, location) != 0) return nullptr;
  std::unique_ptr<CXPLSingleResource> own(XPLNewSingleResource(unit, location, HoldingPart()));
  if (!own) return nullptr;
  own->m_strBaseLoc = L"Res";
  // A new part: written whole at the next flush, though nothing in it changed yet.
  if (CXPLEditorObject* editor = own->GetEditorObj()) editor->OnCreate();
  // Taken before the move, since own is empty afterwards and the unit holds the part from then on.
  CXPLSingleResource* made = own.get();
  unit->SetResource(std::move(own));
  // Write takes the "Res" element from this copy and not from the part, so the two locations must
  // stay equal. DoChangeForMove updates both for the same reason.
  unit->m_strResourceLoc = location;
  Changed();
  return made;
}

// Content that already exists is kept as it is. New content is prepared aside and attached only
// once InitEmptyContent succeeds, so a failure never leaves half-made content in the unit. The
// change notice goes out in both cases.
long CXPLCompositeGraphicUnitEditor::InitEmptyCGU() {
  CXPLCompositeGraphicUnit* unit = Unit();
  if (!unit->m_pContent) {
    std::unique_ptr<CXPLContent> content(new (std::nothrow) CXPLContent());
    if (!content) return DKR_OUTOFMEMORY;
    content->SetParent(unit);
    auto* editor = EditorOf<CXPLContentEditor>(content.get());
    if (!editor) return DKR_OUTOFMEMORY;
    if (long rc = editor->InitEmptyContent()) return DKSiteCode(rc, XPLR_CGED_INIT_CONTENT);
    unit->m_pContent = std::move(content);
  }
  Changed();
  return 0;
}

long CXPLCompositeGraphicUnitEditor::AddGraphicRef(CXPLGraphicRef* ref) {
  if (!ref) return DKR_INVALIDARG;
  CXPLCompositeGraphicUnit* unit = Unit();
  // Unlike InitEmptyCGU, the new content is attached before it is used and stays, without
  // InitEmptyContent having run, even if the append below fails.
  if (!unit->m_pContent) {
    unit->m_pContent.reset(new (std::nothrow) CXPLContent());
    if (!unit->m_pContent) return DKR_OUTOFMEMORY;
    unit->m_pContent->SetParent(unit);
  }
  auto* editor = EditorOf<CXPLContentEditor>(unit->m_pContent.get());
  if (!editor) return DKR_OUTOFMEMORY;
  if (long rc = editor->AppendGraphicRefToLayer(XEK_LAYER_BODY, ref)) return rc;
  Changed();
  return 0;
}

// Fits the unit to its content in two passes: the first joins the boundaries, the second shifts
// the refs so that the joined corner lands on 0,0. For one ref with x0 10, y0 20, x1 110, y1 70
// the unit becomes 100 by 50, the ref moves by -10, -20, and 10, 20 is returned.
__DK_POS CXPLCompositeGraphicUnitEditor::CompactBounds() {
  CXPLCompositeGraphicUnit* unit = Unit();
  std::unique_ptr<CXPLGREnumerator> refs = unit->GetGREnumerator();
  std::vector<CXPLGraphicRef*> found;
  __DK_BOX box;
  while (refs && refs->MoveNext()) {
    CXPLGraphicRef* ref = refs->Current();
    const __DK_BOX* b = ref ? ref->GetBoundary() : nullptr;
    if (!b) continue;
    // The first boundary replaces the default box; joining the two would pull the default's corner
    // into the result. The push has to follow this line, as an empty list is what marks the first
    // one.
    box = found.empty() ? *b : GetBoxBounds(box, *b);
    found.push_back(ref);
  }
  // With no boundary to go by, the size stays as it was and no notice is sent.
  if (found.empty()) return __DK_POS{0, 0};
  // The absolute value keeps the size from going negative when the edges come reversed: y0 70 and
  // y1 20 still give 50.
  unit->m_dWidth = std::fabs(box.x1 - box.x0);
  unit->m_dHeight = std::fabs(box.y1 - box.y0);
  // Moving waits until the enumeration is over, because the offset is known only after the last
  // boundary has been read.
  for (CXPLGraphicRef* ref : found)
    if (auto* editor = EditorOf<CXPLGraphicRefEditor>(ref)) editor->Translate(-box.x0, -box.y0);
  Changed();
  OnBoundsChange();
  // Adding this corner to the new position of a ref gives its former position, so a caller can
  // make up for the shift.
  return __DK_POS{box.x0, box.y0};
}

// ---- Pictures

long CXPLCompositeGraphicUnitEditor::OwnFolder(CUnicodeString& folder) const {
  // Both the context and its road map may be absent; either case ends in the same site code.
  CXPLParserContext* context = Unit()->GetParserContext();
  CXPLRoadMap* roadMap = context ? context->RoadMap() : nullptr;
  if (!roadMap) return XPLR_CGED_FILE_NOROADMAP;
  CXPLSingleResource* part = HoldingPart();
  // A unit without a holding part gets its folder from the root.
  const CUnicodeString base = part ? XPLResBaseLoc(*part) : CUnicodeString(L"/");
  CUnicodeString id;
  id.Format(L"%ld", Unit()->GetID());
  // Callers take 0 as success, so they depend on DKSiteCode handing a 0 through unchanged.
  return DKSiteCode(roadMap->GenerateNewCGUResLoc(base, id, folder), XPLR_CGED_FILE_FOLDER);
}

// Gathers the locations named by this unit and by the other units registered in its holding part,
// then looks for an exact text match. Without a part or a registry only the unit's own names are
// searched. The unit counts too, so a replaced picture's slot must already carry its new location
// when this is called.
bool CXPLCompositeGraphicUnitEditor::NamedElsewhere(const CUnicodeString& loc) const {
  CXPLCompositeGraphicUnit* unit = Unit();
  std::vector<CUnicodeString> named;
  unit->GetReferendedLocs(named);
  if (CXPLSingleResource* part = HoldingPart()) {
    if (CXPLUnitRegistry* registry = part->GetUnitRegistry()) {
      for (const auto& entry : registry->AllUnits())
        if (entry.second && entry.second != unit) entry.second->GetReferendedLocs(named);
    }
  }
  for (const CUnicodeString& other : named)
    if (other.Compare(loc.GetBuffer()) == 0) return true;
  return false;
}

long CXPLCompositeGraphicUnitEditor::SetExFileData(std::unique_ptr<CXPLContainerFile>& file,
                                                   const __DKFILEINFO& info,
                                                   const wchar_t* suffix) {
  // Puts new picture data into the slot passed as file, under a newly generated location. The
  // order is location, file object, data, and only then the old file's fate, so an error before
  // the last step can be undone completely.
  CXPLCompositeGraphicUnit* unit = Unit();
  CXPLParserContext* context = unit->GetParserContext();
  if (!context) return XPLR_CGED_FILE_NOCONTEXT;
  CUnicodeString folder;
  if (long rc = OwnFolder(folder)) return rc;
  CUnicodeString id, loc;
  id.Format(L"%ld", unit->GetID());
  if (long rc = context->RoadMap()->GenerateNewImageResFileLoc(folder, CUnicodeString(info.name),
                                                               id, CUnicodeString(suffix), loc))
    return DKSiteCode(rc, XPLR_CGED_FILE_LOC);
  // Remembers whether the slot was empty, so that a failure empties it again but never drops a
  // file object that was there before.
  const bool made = !file;
  if (made) {
    file.reset(new (std::nothrow) CXPLContainerFile());
    if (!file) return DKR_OUTOFMEMORY;
    file->SetParent(unit);
  }
  auto* editor = EditorOf<CXPLContainerFileEditor>(file.get());
  if (!editor) {
    if (made) file.reset();
    return DKR_OUTOFMEMORY;
  }
  // Copied before the location is overwritten: the rollback needs it, and so does the decision
  // whether the old file has become stale.
  const CUnicodeString old = file->GetLocation();
  *file = loc.GetBuffer();
  // On failure the former location goes back first and the slot is emptied second; the other way
  // round would write through a null pointer.
  if (long rc = editor->SetData(info)) {
    *file = old.IsEmpty() ? nullptr : old.GetBuffer();
    if (made) file.reset();
    return DKSiteCode(rc, XPLR_CGED_FILE_DATA);
  }
  // The old picture goes at the flush: only from the unit's own folder, never through "..",
  // and only while nothing else still names it.
  if (!old.IsEmpty() && old.Compare(loc.GetBuffer()) != 0 && old.Find(folder.GetBuffer()) == 0 &&
      !HasParentStep(old) && !NamedElsewhere(old))
    m_staleLocs.push_back(old);
  return 0;
}

long CXPLCompositeGraphicUnitEditor::SetThumbnail(const __DKFILEINFO& info) {
  // Empty data is refused before anything is touched, so the present thumbnail survives a bad
  // call.
  if (!Unit()->GetParserContext() || info.length <= 0 || !info.data)
    return XPLR_CGED_THUMBNAIL_EMPTY;
  if (long rc = SetExFileData(Unit()->m_pThumbnail, info, L"Thumbnail"))
    return DKSiteCode(rc, XPLR_CGED_THUMBNAIL);
  Changed();
  OnDepChange();  // the part holding the unit lists it for its flush
  return 0;
}

long CXPLCompositeGraphicUnitEditor::SetSubstitution(const __DKFILEINFO& info) {
  // Same guard as for the thumbnail: no context, no length or no data leaves the present
  // substitution in place.
  if (!Unit()->GetParserContext() || info.length <= 0 || !info.data)
    return XPLR_CGED_SUBSTITUTION_EMPTY;
  if (long rc = SetExFileData(Unit()->m_pSubstitution, info, L"Substitution"))
    return DKSiteCode(rc, XPLR_CGED_SUBSTITUTION);
  Changed();
  OnDepChange();  // the part holding the unit lists it for its flush
  return 0;
}

long CXPLCompositeGraphicUnitEditor::SaveDependices() {
  CXPLCompositeGraphicUnit* unit = Unit();
  // Pairs each file with the code that tells which picture failed to save. The file is null where
  // the unit has no such picture.
  struct Entry {
    CXPLContainerFile* file;
    long site;
  };
  const Entry entries[] = {
      {unit->m_pMask && unit->m_pMask->m_pAlphaArray ? &unit->m_pMask->m_pAlphaArray->m_file
                                                     : nullptr,
       XPLR_CGED_DEPS_MASK},
      {unit->m_pThumbnail.get(), XPLR_CGED_DEPS_THUMBNAIL},
      {unit->m_pSubstitution.get(), XPLR_CGED_DEPS_SUBSTITUTION},
  };
  CXPLParserContext* context = unit->GetParserContext();
  // A save into another package copies the pictures of a unit read and never edited too.
  const bool force = context && context->IsForceSave();
  for (const Entry& e : entries) {
    // HasEditor is asked before the editor is fetched: in an ordinary save, a file without one has
    // no new data and is passed over.
    if (!e.file || (!force && !e.file->HasEditor())) continue;
    auto* editor = EditorOf<CXPLContainerFileEditor>(e.file);
    if (!editor) continue;
    if (long rc = editor->FlushData()) return DKSiteCode(rc, e.site);
  }
  // The stale list is kept on this path, so a later ordinary save still removes those files.
  if (!context || context->IsSaveAs()) return 0;  // the other package never held them
  IEosContainer* package = context->SourceContainer();
  while (package && !m_staleLocs.empty()) {
    const CUnicodeString loc = m_staleLocs.back();
    // The name is checked again because another unit may have come to use it since the picture was
    // replaced. A location that is still named, or is no longer a file, simply leaves the list.
    if (!NamedElsewhere(loc) && package->GetPathStatus(loc.GetBuffer()) == DK_PATH_FILE) {
      // Returns before the pop, so a location that could not be deleted stays listed for the next
      // save.
      if (long rc = package->DeleteFile(loc.GetBuffer())) return rc;
    }
    m_staleLocs.pop_back();
  }
  return 0;
}

long CXPLCompositeGraphicUnitEditor::FlushData(KTVF_SUBSET subset, KTVF_VERSION version,
                                               CXPLFontDownloader* fonts) {
  if (CXPLSingleResource* own = Unit()->GetResource()) {
    // A part whose editor is absent or does not offer IXPLPartFlush is skipped without an error.
    // The part goes first, and its failure keeps the pictures from being stored.
    if (auto* editor = dynamic_cast<IXPLPartFlush*>(own->GetEditorObj())) {
      if (long rc = editor->FlushData(subset, version, fonts))
        return DKSiteCode(rc, XPLR_CGED_FLUSH_RESOURCE);
    }
  }
  // A picture that was not stored fails the save: the document would name a missing file.
  return SaveDependices();
}

// ---- Go-to actions and moves

long CXPLCompositeGraphicUnitEditor::RefreshGotoActions(unsigned first, int delta, double scale) {
  // The base handles the unit's own actions, then the same change goes to its resource part. If
  // the second step fails, the first has already taken effect.
  if (long rc = CXPLGraphicUnitEditor::RefreshGotoActions(first, delta, scale))
    return DKSiteCode(rc, XPLR_CGED_GOTO_REFRESH);
  CXPLSingleResource* own = Unit()->GetResource();
  if (!own) return 0;
  auto* editor = dynamic_cast<CXPLSingleResourceFullEditor*>(own->GetEditorObj());
  // Stricter than FlushData: a part that cannot be reached is an error here, as its actions would
  // keep the old page numbers.
  if (!editor) return DKR_OUTOFMEMORY;
  return DKSiteCode(editor->RefreshGotoActions(first, delta, scale), XPLR_CGED_GOTO_REFRESHRES);
}

long CXPLCompositeGraphicUnitEditor::RemoveGotoActions(unsigned first, unsigned end) {
  // Same two steps as RefreshGotoActions, again without undoing the first when the second fails.
  if (long rc = CXPLGraphicUnitEditor::RemoveGotoActions(first, end))
    return DKSiteCode(rc, XPLR_CGED_GOTO_REMOVE);
  CXPLSingleResource* own = Unit()->GetResource();
  if (!own) return 0;
  auto* editor = dynamic_cast<CXPLSingleResourceFullEditor*>(own->GetEditorObj());
  if (!editor) return DKR_OUTOFMEMORY;
  return DKSiteCode(editor->RemoveGotoActions(first, end), XPLR_CGED_GOTO_REMOVERES);
}

long CXPLCompositeGraphicUnitEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                                     const __XPLPAGEMOVEVAR& var) {
  CXPLCompositeGraphicUnit* unit = Unit();
  CXPLParserContext* target = param.m_pTargetContext;
  CXPLRoadMap* roadMap = target ? target->RoadMap() : nullptr;
  CXPLSingleResource* own = unit->GetResource();
  // Only a unit with its own part and a target road map gets a new part location; otherwise the
  // stored locations stay as they are.
  if (own && own->GetEditorObj() && roadMap) {
    CUnicodeString loc, base, folder;
    if (long rc = roadMap->GenerateNewPageResFileLoc(var.m_strNewLoc, loc)) return rc;
    if (long rc = roadMap->GenerateNewPageResBaseLoc(loc, base)) return rc;
    GetMaxPath(loc, folder);
    // A separate variable, so the mask, pictures and content below still receive the caller's var.
    // The part's children get the absolute base folder, while the part itself stores base as it
    // was generated.
    __XPLPAGEMOVEVAR inner;
    inner.m_strNewLoc = base;
    if (!RelToAbsLoc(inner.m_strNewLoc, folder)) return DKR_INVALIDARG;
    if (long rc = own->GetEditorObj()->DoChangeForMove(param, inner)) return rc;
    // Set only after the part's content has moved, so an error above leaves all three fields at
    // their former values.
    own->m_strLocation = loc;
    own->m_strBaseLoc = base;
    unit->m_strResourceLoc = loc;
  }
  // 0 stands for no function and must not be mapped to a new id; the mask image below follows the
  // same rule.
  if (unit->m_nFunction != 0) unit->m_nFunction = param.GetNewID(unit->m_nFunction);
  if (__XPL_CGUMASK* mask = unit->m_pMask.get()) {
    if (mask->m_nImage != 0) mask->m_nImage = param.GetNewID(mask->m_nImage);
    // A unit read back for a copy has no file editors yet; its files still go with it.
    if (mask->m_pAlphaArray) {
      CXPLEditorObject* editor = mask->m_pAlphaArray->m_file.GetEditorObj();
      if (!editor) return DKR_OUTOFMEMORY;
      if (long rc = editor->DoChangeForMove(param, var)) return rc;
    }
  }
  for (CXPLContainerFile* file : {unit->m_pThumbnail.get(), unit->m_pSubstitution.get()}) {
    if (!file) continue;
    CXPLEditorObject* editor = file->GetEditorObj();
    if (!editor) return DKR_OUTOFMEMORY;
    if (long rc = editor->DoChangeForMove(param, var)) return rc;
  }
  // Content without an editor is passed over, whereas a picture file without one ends the move
  // with an error.
  if (unit->m_pContent) {
    if (CXPLEditorObject* editor = unit->m_pContent->GetEditorObj())
      if (long rc = editor->DoChangeForMove(param, var)) return rc;
  }
  unit->MarkChanged();
  return CXPLGraphicUnitEditor::DoChangeForMove(param, var);
}

// ---- Writing

long CXPLCompositeGraphicUnitEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET subset,
                                           KTVF_VERSION version) {
  if (!w) return DKR_INVALIDARG;
  CXPLCompositeGraphicUnit* unit = Unit();
  // Attributes must all be written before the first child element, so Width and Height go between
  // the base's attributes and the base's elements.
  if (long rc = WriteGraphicUnitAttributes(w, subset, version))
    return DKSiteCode(rc, XPLR_CGED_WRITE_UNIT);
  // Written as a negated test so that a NaN size is refused along with zero and negative ones.
  if (!(unit->m_dWidth > 0) || !(unit->m_dHeight > 0)) return XPLR_CGED_NOSIZE;
  if (xpl_write::Attribute(w, L"Width", unit->m_dWidth)) return XPLR_CGED_WRITE_WIDTH;
  if (xpl_write::Attribute(w, L"Height", unit->m_dHeight)) return XPLR_CGED_WRITE_HEIGHT;
  if (long rc = WriteGraphicUnitElements(w, subset, version))
    return DKSiteCode(rc, XPLR_CGED_WRITE_ELEMENTS);
  if (!unit->m_strResourceLoc.IsEmpty()) {
    if (long rc = LocationElement(w, L"Res", unit->m_strResourceLoc, XPLR_CGED_WRITE_RES))
      return rc;
  }
  if (unit->m_pThumbnail && !unit->m_pThumbnail->GetLocation().IsEmpty()) {
    if (long rc = LocationElement(w, L"Thumbnail", unit->m_pThumbnail->GetLocation(),
                                  XPLR_CGED_WRITE_THUMBNAIL))
      return rc;
  }
  if (unit->m_pSubstitution && !unit->m_pSubstitution->GetLocation().IsEmpty()) {
    if (long rc = LocationElement(w, L"Substitution", unit->m_pSubstitution->GetLocation(),
                                  XPLR_CGED_WRITE_SUBSTITUTION))
      return rc;
  }
  // Subset A gets neither the function nor an image mask.
  if (subset != KTVF_SUBSET_A && unit->m_nFunction != 0) {
    if (xpl_write::Element(w, L"Function", unit->m_nFunction)) return XPLR_CGED_WRITE_FUNCTION;
  }
  if (const __XPL_CGUMASK* mask = unit->m_pMask.get()) {
    const __XPL_ALPHAARRAY* alpha = mask->m_pAlphaArray.get();
    // The image wins over the alpha array when both are set. In subset A the image is ignored: a
    // mask with both then writes its alpha array, and a mask with only an image writes no "Mask"
    // at all.
    if (mask->m_nImage != 0 && subset != KTVF_SUBSET_A) {
      if (long rc = w->WriteStartElement(L"Mask"))
        return DKSiteCode(rc, XPLR_CGED_WRITE_IMAGEMASK_START);
      if (xpl_write::Element(w, L"Image", mask->m_nImage)) return XPLR_CGED_WRITE_IMAGEMASK;
      if (long rc = w->WriteEndElement(L"Mask"))
        return DKSiteCode(rc, XPLR_CGED_WRITE_IMAGEMASK_END);
    } else if (alpha) {
      if (long rc = w->WriteStartElement(L"Mask"))
        return DKSiteCode(rc, XPLR_CGED_WRITE_MASK_START);
      if (long rc = w->WriteStartElement(L"AlphaArray"))
        return DKSiteCode(rc, XPLR_CGED_WRITE_ALPHA_START);
      // From 1.2 on, both sizes are required and written each time. Below that, a size is left out
      // when it is 0 or matches the unit: for a unit 99.2 wide, an alpha width of 100 is omitted
      // and 200 is written.
      if (version >= KTVF_VERSION_12) {
        if (alpha->m_nWidth == 0 || alpha->m_nHeight == 0) return XPLR_CGED_NOSIZE;
        if (xpl_write::Attribute(w, L"Width", static_cast<int>(alpha->m_nWidth)))
          return XPLR_CGED_WRITE_ALPHA_WIDTH;
        if (xpl_write::Attribute(w, L"Height", static_cast<int>(alpha->m_nHeight)))
          return XPLR_CGED_WRITE_ALPHA_HEIGHT;
      } else {
        // Before 1.2 a size equal to the unit's, rounded up, is the default.
        if (alpha->m_nWidth != 0 && alpha->m_nWidth != std::ceil(unit->m_dWidth) &&
            xpl_write::Attribute(w, L"Width", static_cast<int>(alpha->m_nWidth)))
          return XPLR_CGED_WRITE_ALPHA_OLDWIDTH;
        if (alpha->m_nHeight != 0 && alpha->m_nHeight != std::ceil(unit->m_dHeight) &&
            xpl_write::Attribute(w, L"Height", static_cast<int>(alpha->m_nHeight)))
          return XPLR_CGED_WRITE_ALPHA_OLDHEIGHT;
      }
      if (!IsPowerOfTwoTo32(alpha->m_nBitsPerChannel)) return XPLR_CGED_BADMASK;
      if (xpl_write::Attribute(w, L"BitsPerChannel", static_cast<int>(alpha->m_nBitsPerChannel)))
        return XPLR_CGED_WRITE_ALPHA_BITS;
      if (alpha->m_file.GetLocation().IsEmpty()) return XPLR_CGED_BADMASK;
      CUnicodeString rel = alpha->m_file.GetLocation();
      // A unit with a resource part of its own has its mask data read against that part's
      // base folder, not the one this writer names.
      if (const CXPLSingleResource* own = unit->GetResource()) {
        // Cuts the base folder off the front: with base "/P/Res/", "/P/Res/m.dat" becomes "m.dat".
        // A location outside the base is written unchanged, and the length test keeps the result
        // from ever being empty.
        const CUnicodeString base = XPLResBaseLoc(*own);
        if (rel.Length() > base.Length() &&
            std::wcsncmp(rel.GetBuffer(), base.GetBuffer(), base.Length()) == 0)
          rel = CUnicodeString(rel.GetBuffer() + base.Length());
      } else {
        w->AbsToRelLoc(rel);
      }
      if (xpl_write::TextAttribute(w, L"Data", rel.GetBuffer())) return XPLR_CGED_WRITE_ALPHA_DATA;
      if (long rc = w->WriteEndElement(L"AlphaArray"))
        return DKSiteCode(rc, XPLR_CGED_WRITE_ALPHA_END);
      if (long rc = w->WriteEndElement(L"Mask")) return DKSiteCode(rc, XPLR_CGED_WRITE_MASK_END);
    }
  }
  // Content is required even when it holds nothing, which is why InitEmptyCGU exists. By this
  // point the unit's other elements are already written, so an error leaves incomplete output
  // behind.
  if (!unit->m_pContent) return XPLR_CGED_WRITE_NOCONTENT;
  auto* content = EditorOf<CXPLContentEditor>(unit->m_pContent.get());
  if (!content) return DKR_OUTOFMEMORY;
  // The element is opened and closed here; the content editor writes only what goes inside it.
  if (long rc = w->WriteStartElement(L"Content"))
    return DKSiteCode(rc, XPLR_CGED_WRITE_CONTENT_START);
  if (long rc = content->Write(w, subset, version)) return DKSiteCode(rc, XPLR_CGED_WRITE_CONTENT);
  if (long rc = w->WriteEndElement(L"Content")) return DKSiteCode(rc, XPLR_CGED_WRITE_CONTENT_END);
  return 0;
}
