/*
 * Changes the units held by a resource part and the parts held by a resource list, keeping
 * ownership, the lookup registry and the changed marks in step. A unit being added enters a
 * collection, then the editor's list of additions, then the registry, and a failure on the way
 * takes it out again. On removal the owning slot and the registry entries go first and the unit is
 * freed last. Parts leaving a list are withdrawn from the parser context's changed locations
 * before they are freed or handed on.
 */
#include "engine/model/resource/CXPLResourceEditor.h"

#include "engine/model/base/XPLResult.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

namespace {

// Fonts and their clusters are written under one element, images and theirs under another:
// a cluster goes into the collection its users are in.
XEK_UNIT_TYPE Kind(XEK_UNIT_TYPE type) {
  // An image file cluster and an image both map to XEK_UNIT_IMAGE, so comparing mapped types puts
  // them together; a type not named here matches only itself.
  if (type == XEK_UNIT_EMBEDDEDFONTCLUSTER) return XEK_UNIT_FONT;
  if (type == XEK_UNIT_IMAGEFILECLUSTER) return XEK_UNIT_IMAGE;
  return type;
}

}  // namespace

CXPLEditorObject* CXPLResourcePart::GetEditorObj() { return EditorOnce<CXPLSingleResourceEditor>(); }

void* CXPLResourcePart::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKResourceEditor) return EditorInterface(id);
  return CXPLSingleResource::QueryInterface(id);
}

CXPLSingleResource* CXPLSingleResourceEditor::Part() const {
  return static_cast<CXPLSingleResource*>(GetTarget());
}

long CXPLSingleResourceEditor::AddBaseUnit(CXPLBaseUnit* unit, int level,
                                           CXPLSingleResource** resource) {
  (void)level;  // every level adds the unit alone; nothing below it is copied
  // Takes ownership before the first check, so the early returns free the unit; the plain pointer
  // stays usable after hold is moved from.
  std::unique_ptr<CXPLBaseUnit> hold(unit);
  if (resource) *resource = nullptr;
  CXPLSingleResource* part = Part();
  if (!unit || unit->GetID() < 1) return DKR_INVALIDARG;
  CXPLUnitRegistry* registry = part->GetUnitRegistry();
  if (!registry) return XPLR_RESED_NOREGISTRY;
  // AllUnits is keyed by id alone, so a font with id 7 also blocks an image with id 7.
  if (registry->AllUnits().count(unit->GetID()) != 0) return XPLR_RESED_DUPLICATEID;

  // The collection first, so a failure below leaves at most an empty collection behind.
  CXPLBaseUnitCollection* list = nullptr;
  // Empty collections are passed over, so one left empty by removals is not refilled and a new one
  // is made. With several matches the last wins, as the loop does not stop.
  for (const std::unique_ptr<CXPLBaseUnitCollection>& c : part->m_pCollections)
    if (c && !c->IsEmpty() && Kind(c->GetUnitType()) == Kind(unit->GetUnitType())) list = c.get();
  if (!list) {
    std::unique_ptr<CXPLBaseUnitCollection> made(new (std::nothrow) CXPLBaseUnitCollection());
    if (!made) return DKR_OUTOFMEMORY;
    made->SetResource(part);
    made->SetParent(part);
    list = made.get();
    try {
      part->m_pCollections.push_back(std::move(made));
    } catch (const std::bad_alloc&) {
      return DKR_OUTOFMEMORY;
    }
  }
  try {
    list->m_pUnits.push_back(std::move(hold));
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  try {
    m_added.push_back(unit);
  } catch (const std::bad_alloc&) {
    // Moves the unit back into hold, so it leaves the list and is freed on return; otherwise the
    // part would own a unit the registry does not list.
    hold = std::move(list->m_pUnits.back());
    list->m_pUnits.pop_back();
    return DKR_OUTOFMEMORY;
  }
  unit->SetParent(list);
  long rc = list->RegisterBaseUnit(unit);
  if (rc != 0) {
    hold = std::move(list->m_pUnits.back());
    list->m_pUnits.pop_back();
    m_added.pop_back();
    return rc;
  }
  if (unit->GetUnitType() == XEK_UNIT_FONT) {
    // The font names its file by joining this folder and the file name: it must be the
    // absolute folder ending in "/", not the relative "BaseLoc" a new part starts with.
    if (part->m_strBaseLoc.IsEmpty() || part->m_strBaseLoc.GetAt(0) != L'/')
      part->m_strBaseLoc = XPLResBaseLoc(*part);
    // The font borrows the address of the part's string, not a copy, so the string must outlive
    // the font's use of it and later changes to it reach the font.
    static_cast<CXPLFont*>(unit)->m_pResBaseLoc = &part->m_strBaseLoc;
  }
  SetModified(true);
  if (CXPLParserContext* context = part->GetParserContext()) context->RegisterChangedLoc(part);
  if (resource) *resource = part;
  return 0;
}

long CXPLSingleResourceEditor::RemoveBaseUnit(CXPLBaseUnit* unit) {
  CXPLSingleResource* part = Part();
  if (!unit) return DKR_INVALIDARG;
  CXPLBaseUnitCollection* list = dynamic_cast<CXPLBaseUnitCollection*>(unit->GetParent());
  auto* units = list ? &list->m_pUnits : nullptr;
  auto at = units ? std::find_if(units->begin(), units->end(),
                                 [unit](const std::unique_ptr<CXPLBaseUnit>& held) {
                                   return held.get() == unit;
                                 })
                  : decltype(units->begin())();
  // A unit whose parent is no collection, one missing from that collection and one in another
  // part's collection all end here. With units null the placeholder iterator is never compared.
  if (!units || at == units->end() || list->GetResource() != part) return XPLR_RESED_NOTHELD;
  // Freed only once the registry no longer lists it.
  std::unique_ptr<CXPLBaseUnit> gone = std::move(*at);
  units->erase(at);
  if (CXPLUnitRegistry* registry = part->GetUnitRegistry()) {
    auto& all = registry->AllUnits();
    auto found = all.find(unit->GetID());
    // The entry goes only if it points at this very unit; a different unit registered under the
    // same id keeps its place.
    if (found != all.end() && found->second == unit) all.erase(found);
    if (CXPLUnitRegistry::UnitMap* byType = registry->GetBaseMap(unit->GetUnitType())) {
      auto typed = byType->find(unit->GetID());
      if (typed != byType->end() && typed->second == unit) byType->erase(typed);
    }
  }
  m_added.erase(std::remove(m_added.begin(), m_added.end(), unit), m_added.end());
  gone.reset();
  SetModified(true);
  if (CXPLParserContext* context = part->GetParserContext()) context->RegisterChangedLoc(part);
  return 0;
}

CXPLResourceCollection* CXPLResourceCollectionEditor::Collection() const {
  return static_cast<CXPLResourceCollection*>(GetTarget());
}

long CXPLResourceCollectionEditor::InsertResource(std::unique_ptr<CXPLSingleResource> part,
                                                  unsigned index) {
  CXPLResourceCollection* collection = Collection();
  std::vector<std::unique_ptr<CXPLSingleResource>>& parts = collection->m_parts;
  if (!part) return DKR_INVALIDARG;
  CXPLSingleResource* added = part.get();
  if (std::find_if(parts.begin(), parts.end(), [added](const auto& p) {
        return p.get() == added;
      }) != parts.end()) {
    part.release();  // the list's own: freeing it here would free it twice
    return DKR_INVALIDARG;
  }
  // In a list of three parts, index 9 becomes 3, which appends.
  const size_t at = std::min<size_t>(index, parts.size());
  try {
    parts.insert(parts.begin() + static_cast<long>(at), std::move(part));
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  added->SetParent(collection);
  added->SetParentResource(collection);
  SetModified(true);
  return 0;
}

long CXPLResourceCollectionEditor::RemoveResource(unsigned index) {
  std::vector<std::unique_ptr<CXPLSingleResource>>& parts = Collection()->m_parts;
  if (index >= parts.size()) return XPLR_RESED_NOTHELD;
  std::unique_ptr<CXPLSingleResource> part = std::move(parts[index]);
  parts.erase(parts.begin() + index);
  if (CXPLParserContext* context = part->GetParserContext())
    context->UnregisterChangedLoc(part.get());
  SetModified(true);
  return 0;
}

// Being static, it has no editor to mark modified, so that is left to the caller. The part keeps
// its old parent links until InsertResource sets new ones.
std::unique_ptr<CXPLSingleResource> CXPLResourceCollectionEditor::TakeResource(
    CXPLResourceCollection* list, unsigned index) {
  if (!list || index >= list->m_parts.size()) return nullptr;
  std::unique_ptr<CXPLSingleResource> part = std::move(list->m_parts[index]);
  list->m_parts.erase(list->m_parts.begin() + index);
  if (CXPLParserContext* context = part->GetParserContext())
    context->UnregisterChangedLoc(part.get());
  return part;
}
