// What lies under a point or inside a box on a page, and references found by id, block and
// position. Every walk follows drawing order, so the topmost reference is the last one hit.
//
// The id map is built once under its own guard, never the page lock, so a caller holding the
// page lock may ask for it; a clear drops the page's copy while readers finish with theirs.
#include "engine/base/CDKRWLock.h"
#include "engine/base/DKGeometry.h"
#include "engine/base/DKResult.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/page/units/CXPLGREnumerator.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLHitTest.h"
#include "engine/page/units/CXPLPageContent.h"

#include <memory>
#include <new>
#include <vector>

// Answers which references lie under a point or in a box, and finds them by id or block. The point
// and box queries take the page lock, walk the references, skip those without a unit and hand out
// pointers to the page's own objects. Lookup by id uses a map built on first request and kept
// until ClearCachedGRefIDMap drops it. The block queries parse the page first, then ask its
// content. This hook, when set, runs just before a map is built.
void (*CXPLPage::s_idMapHook)(const CXPLPage*) = nullptr;

namespace {

/// The page's references in drawing order, or none when the page cannot be measured.
std::unique_ptr<CXPLGREnumerator> Walk(CXPLPage* page, XEK_UNIT_TYPE type = 0) {
  CXPLContent* content = page->GetContent();
  // An empty enumerator instead of null lets callers loop on the result without a check.
  if (!content) return std::make_unique<CXPLGREnumerator>();
  return content->GetGREnumerator(type);
}

bool HasAnnotation(const CXPLGraphicRef* ref) {
  return ref->m_pUnit && ref->m_pUnit->GetAnnotationObj();
}

}  // namespace

bool CXPLPage::HitTestTopInfo(const __DK_POS& pos, __XEK_HITTESTINFO& info) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (lock.Failed()) return false;
  std::unique_ptr<CXPLGREnumerator> walk = Walk(this);
  CXPLGraphicRef* top = nullptr;
  while (walk->MoveNext()) {
    CXPLGraphicRef* ref = walk->Current();
    // No early exit: if the second and fifth references are hit, the fifth must replace the
    // second.
    if (ref && ref->m_pUnit && ref->HitTest(pos)) top = ref;
  }
  if (!top) return false;
  // Reset only after a hit, so a miss leaves the caller's record untouched, and a reused record
  // keeps no old action: event returns to 3 and operationType to 1.
  info = __XEK_HITTESTINFO();
  info.unitType = top->m_pUnit->GetUnitType();
  info.refID = top->GetID();
  info.boundary = *top->GetBoundary();
  info.hasAnnotation = HasAnnotation(top);
  int event = 0, operationType = 0;
  if (XPLFindTapAction(top->m_pUnit->GetActionsObj(), pos, event, operationType)) {
    info.hasAction = true;
    info.event = event;
    info.operationType = operationType;
  }
  return true;
}

// Steps down through overlapping references by returning the last hit drawn before the given one.
// With A, B and C drawn in that order and all hit, C above gives B, B gives A, and A gives null.
// If the given reference is never met, the walk runs to its end and the topmost hit is returned.
CXPLGraphicRef* CXPLPage::HitTestNext(const __DK_POS& pos, IXEKGraphicRef* aboveFace,
                                      bool annotationsOnly) {
  const CXPLGraphicRef* above = CXPLGraphicRef::FromInterface(aboveFace);
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return nullptr;
  std::unique_ptr<CXPLGREnumerator> walk = Walk(this);
  CXPLGraphicRef* found = nullptr;
  while (walk->MoveNext()) {
    CXPLGraphicRef* ref = walk->Current();
    if (!ref || !ref->m_pUnit) continue;
    if (annotationsOnly && !HasAnnotation(ref)) continue;
    // Compared after the filters: a reference above that the filter drops stops nothing.
    if (ref == above) break;
    if (ref->HitTest(pos)) found = ref;
  }
  return found;
}

long CXPLPage::SelectGraphicRef(const __DK_BOX& box, int type, CXPLGraphicRef**& refs,
                                unsigned int& count) {
  refs = nullptr;
  count = 0;
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  __DK_BOX s = box;
  // Both tests below read x0 and y0 as the low edges, so a box with swapped corners must be put in
  // order first.
  NormalizeBox(s);
  std::vector<CXPLGraphicRef*> chosen;
  std::unique_ptr<CXPLGREnumerator> walk = Walk(this);
  while (walk->MoveNext()) {
    CXPLGraphicRef* ref = walk->Current();
    if (!ref || !ref->m_pUnit) continue;
    const __DK_BOX b = *ref->GetBoundary();
    bool take = true;
    if (type == XEK_GREF_SELECT_MEET) {
      // Strict comparisons make touching edges meet: a selection ending at x 10 takes a reference
      // starting at 10, since 10 < 10 is false.
      take = !(b.x1 < s.x0 || s.x1 < b.x0 || b.y1 < s.y0 || s.y1 < b.y0);
    } else if (type == XEK_GREF_SELECT_INSIDE) {
      take = s.x0 <= b.x0 && b.x1 <= s.x1 && s.y0 <= b.y0 && b.y1 <= s.y1;
    }
    if (take) chosen.push_back(ref);
  }
  if (chosen.empty()) return 0;
  // The caller owns this array and frees it with delete[]; the references in it stay the page's.
  refs = new (std::nothrow) CXPLGraphicRef*[chosen.size()];
  if (!refs) return DKR_OUTOFMEMORY;
  for (size_t i = 0; i < chosen.size(); ++i) refs[i] = chosen[i];
  count = static_cast<unsigned int>(chosen.size());
  return 0;
}

long CXPLPage::SelectGraphicRef(const __DK_BOX& box, int type, IXEKGraphicRef**& refs,
                                unsigned int& count) {
  refs = nullptr;
  count = 0;
  CXPLGraphicRef** objects = nullptr;
  unsigned int found = 0;
  const long rc = SelectGraphicRef(box, type, objects, found);
  // Frees the temporary array on every return below. The call above takes the page lock itself, so
  // none is taken here.
  std::unique_ptr<CXPLGraphicRef*[]> hold(objects);
  if (rc != 0 || found == 0) return rc;
  // The interface part sits apart from the object's start: each pointer is converted.
  refs = new (std::nothrow) IXEKGraphicRef*[found];
  if (!refs) return DKR_OUTOFMEMORY;
  for (unsigned int i = 0; i < found; ++i) refs[i] = objects[i];
  count = found;
  return 0;
}

CXPLGraphicRef* CXPLPage::GetGraphicRefByID(long id) {
  if (id < 1) return nullptr;
  std::shared_ptr<const GRefIDMap> map = std::atomic_load(&m_pGRefIDMap);
  if (!map) {
    std::lock_guard<std::mutex> guard(m_idMapGuard);
    // Another thread may have stored a map while this one waited for the guard, so look again
    // before building.
    map = std::atomic_load(&m_pGRefIDMap);
    if (!map) {
      // Runs with the guard held, and std::mutex is not recursive: a hook that clears this page's
      // map or looks up an id on it would deadlock.
      if (s_idMapHook) s_idMapHook(this);
      auto built = std::make_shared<GRefIDMap>();
      std::unique_ptr<CXPLGREnumerator> walk = Walk(this);
      while (walk->MoveNext())
        if (CXPLGraphicRef* ref = walk->Current()) built->emplace(ref->GetID(), ref);
      map = built;
      // Stored only once filled, so readers that load it without the guard never see a partial
      // map.
      std::atomic_store(&m_pGRefIDMap, map);
    }
  }
  auto it = map->find(id);
  // The unit is checked at lookup, not when building, so the answer follows the reference's
  // present state.
  if (it == map->end() || !it->second->m_pUnit) return nullptr;
  return it->second;
}

void CXPLPage::ClearCachedGRefIDMap() {
  // Waits for a build in progress; otherwise that build could store its map after the clear and
  // undo it.
  std::lock_guard<std::mutex> guard(m_idMapGuard);
  std::atomic_store(&m_pGRefIDMap, std::shared_ptr<const GRefIDMap>());
}

long CXPLPage::GetGraphicRefPosition(const CXPLGraphicRef* ref, long& blockID, int& layerIndex) {
  const long rc = Parse(XPL_PAGE_PARSED_PART);
  if (rc == DKR_FAILED) return XPLR_GREFPOS_PARSE;
  if (rc != 0) return rc;
  if (!m_pContent) return XPLR_GREFPOS_NOCONTENT;
  const std::vector<std::unique_ptr<CXPLLayer>>& layers = m_pContent->m_pLayers;
  for (size_t i = 0; i < layers.size(); ++i) {
    // Empty slots are skipped but still counted, so layerIndex is the position in m_pLayers: with
    // slot 0 empty, a match in the next layer gives 1.
    if (!layers[i]) continue;
    if (CXPLPageBlock* block = layers[i]->FindPageBlockByGRef(ref)) {
      blockID = block->GetID();
      layerIndex = static_cast<int>(i);
      return 0;
    }
  }
  return 0;
}

CXPLBaseUnit* CXPLPage::GetNextGraphicRefInBlock(const CXPLGraphicRef* ref) {
  Parse(XPL_PAGE_PARSED_PART);
  if (!m_pContent) return nullptr;
  return m_pContent->GetNextGraphicRefInBlock(ref);
}

IXEKGraphicRef* CXPLPage::GetNextGraphicRefInBlock(IXEKGraphicRef* ref) {
  CXPLBaseUnit* next = GetNextGraphicRefInBlock(
      static_cast<const CXPLGraphicRef*>(CXPLGraphicRef::FromInterface(ref)));
  // The next unit may be of another kind, so its type is checked before the static_cast, which
  // checks nothing itself.
  if (!next || next->GetUnitType() != XEK_UNIT_GRAPHICREF) return nullptr;
  return static_cast<CXPLGraphicRef*>(next);
}
