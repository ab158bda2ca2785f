// Finding things in a page's content: blocks by id through each layer's sorted index, blocks
// and references by anchor name, the block holding a reference and the child after it, and the
// block facts reflow reads (flow items, boundary by box, same page). Walks that follow nesting
// stop at the depth the draw walk stops at, so a hostile nest never exhausts the stack.
#include "engine/base/DKGeometry.h"
#include "engine/base/DKLog.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"

#include <algorithm>
#include <cwchar>

namespace {

// A unit without an anchor, or one whose string has no buffer, matches no name; the comparison is
// exact, so case counts.
bool SameName(const CUnicodeString* a, const wchar_t* name) {
  return a && a->GetBuffer() && std::wcscmp(a->GetBuffer(), name) == 0;
}

// On true the callers give up only the branch below this block; the search goes on with its
// siblings.
bool TooDeep(int depth, long id) {
  if (depth < kXPLMaxBlockDepth) return false;
  DKLogError("page block %ld nested over %d levels; not searched", id, kXPLMaxBlockDepth);
  return true;
}

}  // namespace

// ---- Blocks

void CXPLPageBlock::GetChildBlockList(std::vector<CXPLPageBlock*>& list) {
  // An explicit stack replaces recursion, so this walk needs no depth limit. The list starts with
  // this block itself and is appended to, not cleared, which lets InitSortedBlocks gather several
  // trees in one list.
  std::vector<CXPLPageBlock*> pending{this};
  while (!pending.empty()) {
    CXPLPageBlock* block = pending.back();
    pending.pop_back();
    list.push_back(block);
    if (!block->m_pUnits) continue;
    // Children are pushed last first so that they come off in content order: with children A and
    // B, A and all its nested blocks are listed before B.
    for (auto it = block->m_pUnits->rbegin(); it != block->m_pUnits->rend(); ++it)
      if (auto* nested = dynamic_cast<CXPLPageBlock*>(*it)) pending.push_back(nested);
  }
}

void CXPLPageBlock::GetChildBlockIDList(std::vector<long>& list) {
  std::vector<CXPLPageBlock*> blocks;
  GetChildBlockList(blocks);
  for (const CXPLPageBlock* block : blocks) list.push_back(block->GetID());
}

// The match is by address, and the result is the block that holds the reference directly, however
// deep it lies.
CXPLPageBlock* CXPLPageBlock::FindChildBlockByGRef(const CXPLGraphicRef* ref, int depth) {
  if (!ref || !m_pUnits || TooDeep(depth, GetID())) return nullptr;
  for (CXPLBaseUnit* unit : *m_pUnits) {
    if (auto* nested = dynamic_cast<CXPLPageBlock*>(unit)) {
      if (CXPLPageBlock* found = nested->FindChildBlockByGRef(ref, depth + 1)) return found;
    } else if (unit == ref) {
      return this;
    }
  }
  return nullptr;
}

CXPLBaseUnit* CXPLPageBlock::GetNextGraphicRef(const CXPLGraphicRef* ref) const {
  if (!ref || !m_pUnits) return nullptr;
  auto it = std::find(m_pUnits->begin(), m_pUnits->end(), ref);
  // The iterator is advanced only once it is known not to be the end. In a block holding A and B,
  // A gives B and B gives null; the unit returned may also be a nested block.
  if (it == m_pUnits->end() || ++it == m_pUnits->end()) return nullptr;
  return *it;
}

// The block's own name is tested before its children's. On a match ref is null for the block's own
// anchor, else the reference carrying the name; without a match ref is left as it was.
CXPLPageBlock* CXPLPageBlock::GetPageBlockByAnchorName(const wchar_t* name,
                                                       CXPLGraphicRef*& ref, int depth) {
  if (!name || !*name || TooDeep(depth, GetID())) return nullptr;
  if (SameName(m_pAnchorName.get(), name)) {
    ref = nullptr;
    return this;
  }
  if (!m_pUnits) return nullptr;
  for (CXPLBaseUnit* unit : *m_pUnits) {
    if (auto* nested = dynamic_cast<CXPLPageBlock*>(unit)) {
      if (CXPLPageBlock* found = nested->GetPageBlockByAnchorName(name, ref, depth + 1))
        return found;
    } else if (auto* child = dynamic_cast<CXPLGraphicRef*>(unit)) {
      if (SameName(child->m_pAnchorName.get(), name)) {
        ref = child;
        return this;
      }
    }
  }
  return nullptr;
}

void CXPLPageBlock::GetFlowRefItemList(std::vector<CXPLBaseUnit*>& list, bool expand,
                                       int depth) {
  // Flag 2 leaves out the block with everything in it. Emptiness is tested before flag 1, so a
  // childless block is not listed as an item either.
  if (!m_pUnits || m_pUnits->empty() || m_nFlag == 2 || TooDeep(depth, GetID())) return;
  if (m_nFlag == 1 && !expand) {
    list.push_back(this);
    return;
  }
  for (CXPLBaseUnit* unit : *m_pUnits) {
    if (auto* nested = dynamic_cast<CXPLPageBlock*>(unit)) {
      nested->GetFlowRefItemList(list, expand, depth + 1);
    } else if (auto* child = dynamic_cast<CXPLGraphicRef*>(unit)) {
      if (child->m_pUnit) list.push_back(child);
    }
  }
}

void CXPLPageBlock::UpdateBoundaryByBox(const __DK_BOX& box) {
  // A boundary whose corners coincide counts as not yet set, so the first box replaces it: 0,0,0,0
  // with box 10,10,20,30 becomes that box, and adding 5,15,12,40 then gives 5,10,20,40.
  const bool point = m_boundary.x0 == m_boundary.x1 && m_boundary.y0 == m_boundary.y1;
  if (point) {
    m_boundary = box;
  } else if (!(box.x0 == box.x1 && box.y0 == box.y1)) {
    m_boundary = __DK_BOX{std::min(m_boundary.x0, box.x0), std::min(m_boundary.y0, box.y0),
                          std::max(m_boundary.x1, box.x1), std::max(m_boundary.y1, box.y1)};
  }
}

namespace {

/// The layer holding the block, through its enclosing blocks; null when a parent of another
/// kind (a unit's content cell, say) comes first.
const CXPLLayer* HoldingLayer(const CXPLPageBlock* block) {
  const CXPLObject* at = block;
  // The bound ends the climb even if the parent links form a loop.
  for (int depth = 0; at && depth <= 100000; ++depth) {
    const CXPLObject* parent = at->GetParent();
    if (const auto* layer = dynamic_cast<const CXPLLayer*>(parent)) return layer;
    if (!dynamic_cast<const CXPLPageBlock*>(parent)) return nullptr;
    at = parent;
  }
  return nullptr;
}

}  // namespace

bool CXPLPageBlock::IsOnSamePage(const CXPLPageBlock* other) const {
  if (!other) return false;
  const CXPLLayer* mine = HoldingLayer(this);
  const CXPLLayer* theirs = HoldingLayer(other);
  if (!mine || !theirs) return false;
  CXPLPage* page = mine->GetOwnerPage();
  // Without the null test, two layers that have no page would compare as being on the same one.
  return page && page == theirs->GetOwnerPage();
}

// ---- Layers

unsigned int CXPLLayer::GetPageBlockCount() const {
  return static_cast<unsigned int>(m_pBlocks.size());
}

// The index covers the layer's own blocks only; nested ones are reached through GetPageBlockByID.
CXPLPageBlock* CXPLLayer::GetPageBlockByIndex(unsigned int i) const {
  return i < GetPageBlockCount() ? m_pBlocks[i].get() : nullptr;
}

// The index holds raw pointers to blocks owned elsewhere and does not follow changes: once blocks
// are added, removed or renumbered it must be cleared or rebuilt.
void CXPLLayer::InitSortedBlocks() {
  ClearSortedBlocks();
  m_pSortedBlocks.reset(new (std::nothrow) std::vector<CXPLPageBlock*>());
  if (!m_pSortedBlocks) return;
  for (const auto& block : m_pBlocks) block->GetChildBlockList(*m_pSortedBlocks);
  // Stable, so blocks sharing an id stay in content order and the lookup finds the first of them.
  std::stable_sort(m_pSortedBlocks->begin(), m_pSortedBlocks->end(), &CXPLPageBlock::CompareID);
}

void CXPLLayer::ClearSortedBlocks() { m_pSortedBlocks.reset(); }

CXPLPageBlock* CXPLLayer::GetPageBlockByID(long id) {
  if (!m_pSortedBlocks) InitSortedBlocks();
  if (!m_pSortedBlocks) return nullptr;
  // With ids 3, 7, 7, 12, looking for 7 lands on the first 7; looking for 8 lands on 12, which the
  // equality test below turns into null.
  auto it = std::lower_bound(m_pSortedBlocks->begin(), m_pSortedBlocks->end(), id,
                             [](const CXPLPageBlock* b, long v) { return b->GetID() < v; });
  return it != m_pSortedBlocks->end() && (*it)->GetID() == id ? *it : nullptr;
}

CXPLPageBlock* CXPLLayer::FindPageBlockByGRef(const CXPLGraphicRef* ref) {
  for (const auto& block : m_pBlocks)
    if (CXPLPageBlock* found = block->FindChildBlockByGRef(ref)) return found;
  return nullptr;
}

CXPLPageBlock* CXPLLayer::GetPageBlockByAnchorName(const wchar_t* name, CXPLGraphicRef*& ref) {
  if (!name || !*name) return nullptr;
  for (const auto& block : m_pBlocks)
    if (CXPLPageBlock* found = block->GetPageBlockByAnchorName(name, ref)) return found;
  return nullptr;
}

CXPLPage* CXPLLayer::GetOwnerPage() const {
  const CXPLObject* content = GetParent();
  return content ? dynamic_cast<CXPLPage*>(content->GetParent()) : nullptr;
}

// ---- Content

CXPLPageBlock* CXPLContent::GetPageBlock(long id, CXPLLayer*& layer) {
  // When two layers hold the same id, the earlier layer wins. layer is written only on a match.
  for (const auto& candidate : m_pLayers) {
    if (CXPLPageBlock* block = candidate->GetPageBlockByID(id)) {
      layer = candidate.get();
      return block;
    }
  }
  return nullptr;
}

CXPLPageBlock* CXPLContent::GetPageBlockByAnchorName(const wchar_t* name, CXPLGraphicRef*& ref) {
  for (const auto& layer : m_pLayers)
    if (CXPLPageBlock* found = layer->GetPageBlockByAnchorName(name, ref)) return found;
  return nullptr;
}

CXPLBaseUnit* CXPLContent::GetNextGraphicRefInBlock(const CXPLGraphicRef* ref) {
  if (!ref) return nullptr;
  for (const auto& layer : m_pLayers)
    if (CXPLPageBlock* block = layer->FindPageBlockByGRef(ref))
      return block->GetNextGraphicRef(ref);
  return nullptr;
}

// ---- The page's lookups

CXPLPageBlock* CXPLPage::GetPageBlock(long id) {
  CXPLLayer* layer = nullptr;
  return GetPageBlock(id, layer);
}

CXPLPageBlock* CXPLPage::GetPageBlock(long id, CXPLLayer*& layer) {
  if (Parse(XPL_PAGE_PARSED_RESOURCES) != 0 || !m_pContent) return nullptr;
  return m_pContent->GetPageBlock(id, layer);
}

CXPLPageBlock* CXPLPage::GetPageBlockByAnchorName(const wchar_t* name, CXPLGraphicRef*& ref) {
  // Cleared before the early returns, because the searches below write ref only on a match.
  ref = nullptr;
  if (!name || !*name) return nullptr;
  if (Parse(XPL_PAGE_PARSED_RESOURCES) != 0 || !m_pContent) return nullptr;
  return m_pContent->GetPageBlockByAnchorName(name, ref);
}

CXPLGraphicRef* CXPLPage::GetGraphicRefByAnchorName(const wchar_t* name) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return nullptr;
  CXPLGraphicRef* ref = nullptr;
  // A block matched by its own anchor leaves ref null, so the answer is null even if a later
  // reference carries the same name.
  return GetPageBlockByAnchorName(name, ref) ? ref : nullptr;
}
