/*
 * Keeps the links between one page's graphic references and the structure pieces that own them,
 * and rebuilds the page's blocks to match. The first use lists the references in page order with
 * their owner and layer in m_refs, and m_index finds an entry by its pointer. Every link change
 * goes through ChangeLinks, which edits the owners in that list and then has RebuildPageBlocks cut
 * it into runs, one new block for each. If that fails, the old blocks and owners are put back.
 * Reading a piece's references goes through the page's blocks directly and does not use the list.
 */
#include "engine/structure/CXPLPagePieceManager.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

#include "engine/model/document/CXPLDocument.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/structure/CXPLFragment.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/xml/parse/CXPLParserContext.h"

namespace {

/// Every graphic reference a block holds, nested blocks depth first. All of them, bound or
/// not and in blocks left out of the flow too: a rebuild must place each one again.
void CollectRefs(CXPLPageBlock* block, std::vector<CXPLGraphicRef*>& out, int depth = 0) {
  // A null block, such as a failed ID lookup, adds nothing. The results are appended, so a caller
  // that wants one block's references alone must clear the vector first.
  if (!block || !block->m_pUnits || depth > kXPLMaxBlockDepth) return;
  for (CXPLBaseUnit* unit : *block->m_pUnits) {
    if (!unit) continue;
    if (unit->GetUnitType() == XEK_UNIT_PAGEBLOCK) {
      CollectRefs(static_cast<CXPLPageBlock*>(unit), out, depth + 1);
    } else if (unit->GetUnitType() == XEK_UNIT_GRAPHICREF) {
      out.push_back(static_cast<CXPLGraphicRef*>(unit));
    }
  }
}

/// Frees the block's child list and its nested blocks without freeing a reference: each one
/// belongs to a new block by now (or still to the old block this one is put back beside).
void DetachChildren(CXPLPageBlock* block, int depth = 0) {
  if (!block->m_pUnits) return;
  for (CXPLBaseUnit* unit : *block->m_pUnits) {
    if (!unit || unit->GetUnitType() != XEK_UNIT_PAGEBLOCK) continue;
    auto* nested = static_cast<CXPLPageBlock*>(unit);
    // The limit matches the one in CollectRefs: both reach blocks down to kXPLMaxBlockDepth. If
    // they differed, a listed reference could be deleted with its old block, or an unlisted one
    // could be lost.
    if (depth < kXPLMaxBlockDepth) DetachChildren(nested, depth + 1);
    // Too deep to have been walked: its references were never listed, so they stay with it.
    delete nested;
  }
  delete block->m_pUnits;
  block->m_pUnits = nullptr;
}

// Gives null for a null pointer and also for an IXEKPiece that is not a CXPLPiece.
CXPLPiece* PieceOf(IXEKPiece* piece) { return dynamic_cast<CXPLPiece*>(piece); }

}  // namespace

// Without a page not even its own interface is given out. Other IDs are passed on to the page.
void* CXPLPagePieceManager::QueryInterface(XEK_IID id) {
  if (!m_pPage) return nullptr;
  if (id == XEK_IID_IXEKPagePieceManager) return this;
  return m_pPage->QueryInterface(id);
}

bool CXPLPagePieceManager::IsValid() {
  EnsureBuilt();
  return m_bValid;
}

void CXPLPagePieceManager::EnsureBuilt() {
  if (m_bBuilt) return;
  // Set before the build, so a failed build is not tried again here; later calls just find
  // m_bValid false.
  m_bBuilt = true;
  m_bReload = false;
  m_bValid = BuildReferenceList() == DKR_OK;
}

// Starts from empty lists each time. When it fails, no pieces or references are left over from an
// earlier build. It also empties the free block IDs, which therefore have to be collected
// afterwards.
long CXPLPagePieceManager::BuildReferenceList() {
  m_pieces.clear();
  m_refs.clear();
  m_index.clear();
  m_freeBlockIDs.clear();
  CXPLDocument* doc = m_pPage ? m_pPage->GetParentDoc() : nullptr;
  if (!doc) return DKR_FAILED;
  auto* root = dynamic_cast<CXPLStructureRoot*>(doc->GetStructureDoc());
  if (!root) return DKR_FAILED;
  if (root->GetAllPiecesForPage(m_pPage->GetPageID(), m_pieces) != DKR_OK) {
    m_pieces.clear();
    return DKR_FAILED;
  }
  CXPLContent* content = m_pPage->GetContent();
  if (!content) return DKR_OK;  // a page without content shows nothing

  // The first piece to name a block claims its references.
  std::map<CXPLGraphicRef*, CXPLPiece*> claims;
  std::vector<CXPLGraphicRef*> refs;
  for (CXPLPiece* piece : m_pieces) {
    for (long id : piece->m_blocks.m_blockIDs) {
      CXPLLayer* layer = nullptr;
      refs.clear();
      CollectRefs(content->GetPageBlock(id, layer), refs);
      // emplace keeps an existing entry. If two pieces name the same block, its references belong
      // to the one that comes first in m_pieces.
      for (CXPLGraphicRef* ref : refs) claims.emplace(ref, piece);
    }
  }
  for (const auto& layer : content->m_pLayers) {
    if (!layer) continue;
    for (const auto& block : layer->m_pBlocks) {
      refs.clear();
      CollectRefs(block.get(), refs);
      for (CXPLGraphicRef* ref : refs) {
        // A reference reached twice is listed once. Entries follow the order of layers and blocks,
        // and the rebuild keeps that order.
        if (m_index.count(ref)) continue;
        auto claim = claims.find(ref);
        m_index.emplace(ref, static_cast<unsigned>(m_refs.size()));
        m_refs.push_back({ref, claim == claims.end() ? nullptr : claim->second, layer.get()});
      }
    }
  }
  return DKR_OK;
}

// The array comes from new[] and passes to the caller. References without a graphic unit are left
// out, so count can be smaller than the array, or 0 with a list that is not null. Blocks that hold
// no references give DKR_OK and a null list, while a piece without block IDs gives
// XPLR_PPM_NOBLOCKLIST.
long CXPLPagePieceManager::GetPieceGRefList(IXEKPiece* piece, IXEKGraphicRef**& list,
                                            unsigned& count) {
  list = nullptr;
  count = 0;
  CXPLPiece* target = PieceOf(piece);
  if (!m_pPage || !target) return DKR_INVALIDARG;
  if (target->m_blocks.m_blockIDs.empty()) return XPLR_PPM_NOBLOCKLIST;
  CXPLContent* content = m_pPage->GetContent();
  std::vector<CXPLGraphicRef*> refs;
  if (content) {
    for (long id : target->m_blocks.m_blockIDs) {
      CXPLLayer* layer = nullptr;
      CollectRefs(content->GetPageBlock(id, layer), refs);
    }
  }
  if (refs.empty()) return DKR_OK;
  list = new (std::nothrow) IXEKGraphicRef*[refs.size()];
  if (!list) return DKR_OUTOFMEMORY;
  for (CXPLGraphicRef* ref : refs)
    if (ref->GetGraphicUnitObj()) list[count++] = ref;
  return DKR_OK;
}

long CXPLPagePieceManager::SetPieceGRef(IXEKPiece* piece, IXEKGraphicRef** refs, unsigned count) {
  return ChangeLinks(Change::kSet, piece, refs, count);
}

long CXPLPagePieceManager::AddPieceGRef(IXEKPiece* piece, IXEKGraphicRef** refs, unsigned count) {
  return ChangeLinks(Change::kAdd, piece, refs, count);
}

long CXPLPagePieceManager::RemovePieceGRef(IXEKPiece* piece, IXEKGraphicRef** refs,
                                           unsigned count) {
  return ChangeLinks(Change::kRemove, piece, refs, count);
}

long CXPLPagePieceManager::ClearPieceGRef(IXEKPiece* piece) {
  return ChangeLinks(Change::kClear, piece, nullptr, 0);
}

// Changes no link and only rebuilds the blocks from the links as they stand.
long CXPLPagePieceManager::ReorganizePageBlocks() {
  return ChangeLinks(Change::kNone, nullptr, nullptr, 0);
}

// The one path for all link changes: bring the list up to date, edit the owners, rebuild the
// blocks, and undo the owners if the rebuild fails.
long CXPLPagePieceManager::ChangeLinks(Change change, IXEKPiece* piece, IXEKGraphicRef** refs,
                                       unsigned count) {
  if (!m_pPage) return DKR_FAILED;
  EnsureBuilt();
  if (!m_bValid) return DKR_FAILED;
  CXPLPiece* target = PieceOf(piece);
  if (change != Change::kNone && !target) return DKR_INVALIDARG;
  const bool takesRefs =
      change == Change::kSet || change == Change::kAdd || change == Change::kRemove;
  if (takesRefs && (!refs || count == 0)) return DKR_INVALIDARG;
  if (m_bReload) {
    m_bReload = false;
    if (BuildReferenceList() != DKR_OK && change == Change::kNone) return XPLR_PPM_RELOAD;
  }
  // This has to follow the reload, which empties the set, and precede the rebuild, which takes its
  // IDs from it.
  CollectFreeBlockIDs();

  // The links as they were, put back when the blocks cannot follow them.
  std::vector<CXPLPiece*> before;
  before.reserve(m_refs.size());
  for (const GRefInfo& info : m_refs) before.push_back(info.piece);

  // Set is a clear followed by an add. If the target owns references 1, 2 and 3 and is set to 2
  // and 4, then 1 and 3 end up without an owner, and 4 leaves whatever piece had it.
  if (change == Change::kSet || change == Change::kClear) {
    for (GRefInfo& info : m_refs)
      if (info.piece == target) info.piece = nullptr;
  }
  for (unsigned i = 0; takesRefs && i < count; ++i) {
    auto found = m_index.find(CXPLGraphicRef::FromInterface(refs[i]));
    // References that are not in the page's list are passed over without an error.
    if (found == m_index.end()) continue;
    GRefInfo& info = m_refs[found->second];
    if (change == Change::kRemove) {
      // Removing a reference that belongs to another piece leaves that link alone.
      if (info.piece == target) info.piece = nullptr;
    } else {
      info.piece = target;
    }
  }

  const long rc = RebuildPageBlocks();
  if (rc != DKR_OK) {
    // The two vectors match by index, because the rebuild neither reorders nor resizes m_refs.
    for (size_t i = 0; i < m_refs.size(); ++i) m_refs[i].piece = before[i];
  }
  return rc;
}

void CXPLPagePieceManager::CollectFreeBlockIDs() {
  CXPLContent* content = m_pPage->GetContent();
  if (!content) return;
  std::vector<long> ids;
  for (const auto& layer : content->m_pLayers) {
    if (!layer) continue;
    for (const auto& block : layer->m_pBlocks)
      if (block) block->GetChildBlockIDList(ids);
  }
  m_freeBlockIDs.insert(ids.begin(), ids.end());
}

long CXPLPagePieceManager::RebuildPageBlocks() {
  CXPLContent* content = m_pPage->GetContent();
  if (!content) {
    if (m_refs.empty()) return DKR_OK;
    return XPLR_PPM_UNPLACED;
  }

  // A reference the list does not know would be left without a block: refuse up front.
  std::vector<CXPLGraphicRef*> onPage;
  for (const auto& layer : content->m_pLayers) {
    if (!layer) continue;
    for (const auto& block : layer->m_pBlocks) CollectRefs(block.get(), onPage);
  }
  // The count shows references that were added, removed or reached twice, and the lookup shows
  // ones that were exchanged. Both compare pointers only, so a listed reference that has since
  // been deleted is not touched.
  if (onPage.size() != m_refs.size()) return XPLR_PPM_UNPLACED;
  for (CXPLGraphicRef* ref : onPage)
    if (!m_index.count(ref)) return XPLR_PPM_UNPLACED;

  // The old blocks leave their layers but keep holding every reference until the new set is
  // complete.
  struct LayerBlocks {
    CXPLLayer* layer;
    std::vector<std::unique_ptr<CXPLPageBlock>> old;
  };
  std::vector<LayerBlocks> layers;
  for (const auto& layer : content->m_pLayers) {
    if (!layer) continue;
    layer->ClearSortedBlocks();
    layers.push_back({layer.get(), std::move(layer->m_pBlocks)});
    layer->m_pBlocks.clear();
  }
  std::vector<CXPLObject*> holders;
  holders.reserve(m_refs.size());
  // The old parent may be a nested block, so it cannot be found again from the layer's top blocks.
  // It is noted here before SetParent overwrites it.
  for (const GRefInfo& info : m_refs) holders.push_back(info.ref->GetParent());

  // Works on a copy, so a rebuild that fails uses up no IDs.
  std::set<long> freeIDs = m_freeBlockIDs;
  std::map<CXPLPiece*, std::vector<long>> lists;
  std::set<CXPLLayer*> touched;
  CXPLPageBlock* current = nullptr;
  CXPLPiece* runPiece = nullptr;
  CXPLLayer* runLayer = nullptr;
  bool placed = true;
  for (const GRefInfo& info : m_refs) {
    // A new block starts whenever the owner or the layer changes. The owners A, A, none, A in one
    // layer give three blocks, and A lists the first and the third.
    if (!current || info.piece != runPiece || info.layer != runLayer) {
      // The layer's editor records the change; without it (or the new block's) nothing can
      // be placed.
      CXPLParserContext* context = info.layer ? info.layer->GetParserContext() : nullptr;
      if (!info.layer || !info.layer->GetEditorObj()) {
        placed = false;
        break;
      }
      std::unique_ptr<CXPLPageBlock> block(new (std::nothrow) CXPLPageBlock());
      if (!block || !block->GetEditorObj()) {
        placed = false;
        break;
      }
      block->SetParent(info.layer);
      // The smallest free ID goes first. With 4 and 9 free, the first two blocks get those, and
      // later ones ask the context for an ID, or get 0 without a context.
      if (!freeIDs.empty()) {
        block->SetID(*freeIDs.begin());
        freeIDs.erase(freeIDs.begin());
      } else {
        block->SetID(context ? context->AssignUnitID() : 0);
      }
      block->m_pUnits = new (std::nothrow) std::vector<CXPLBaseUnit*>();
      if (!block->m_pUnits) {
        placed = false;
        break;
      }
      // The plain pointer is taken before the move, which leaves block empty. Up to here a failure
      // just destroys the unfinished block, which holds no references yet.
      current = block.get();
      info.layer->m_pBlocks.push_back(std::move(block));
      touched.insert(info.layer);
      runPiece = info.piece;
      runLayer = info.layer;
      if (info.piece) lists[info.piece].push_back(current->GetID());
    }
    // For now the reference stands in both its old and its new block; one of the two must be
    // detached before it is destroyed.
    current->m_pUnits->push_back(info.ref);
    info.ref->SetParent(current);
    if (const __DK_BOX* box = info.ref->GetBoundary()) current->UpdateBoundaryByBox(*box);
  }

  if (!placed) {
    for (LayerBlocks& entry : layers) {
      // The new blocks let go of the references before the assignment destroys them. After that
      // the parents are put back, so no reference keeps pointing at a deleted block.
      for (auto& block : entry.layer->m_pBlocks) DetachChildren(block.get());
      entry.layer->m_pBlocks = std::move(entry.old);
      entry.layer->ClearSortedBlocks();
    }
    for (size_t i = 0; i < m_refs.size(); ++i) m_refs[i].ref->SetParent(holders[i]);
    m_pPage->ClearCachedGRefIDMap();
    return XPLR_PPM_UNPLACED;
  }

  for (LayerBlocks& entry : layers) {
    for (auto& block : entry.old)
      if (block) DetachChildren(block.get());
    // A layer that had blocks but received none has changed too, so its editor must also be told.
    if (!entry.old.empty()) touched.insert(entry.layer);
    entry.old.clear();
    entry.layer->ClearSortedBlocks();
  }
  m_freeBlockIDs.swap(freeIDs);
  m_pPage->ClearCachedGRefIDMap();
  for (CXPLLayer* layer : touched)
    if (CXPLEditorObject* editor = layer->GetEditorObj()) editor->OnChange();

  // Each piece's block list names exactly its new blocks; a piece given blocks drops its
  // reference-object list, since a piece names its objects one way only.
  std::vector<CXPLPiece*> pieces = m_pieces;
  for (const auto& entry : lists)
    if (std::find(pieces.begin(), pieces.end(), entry.first) == pieces.end())
      pieces.push_back(entry.first);
  for (CXPLPiece* piece : pieces) {
    auto found = lists.find(piece);
    std::vector<long> ids = found == lists.end() ? std::vector<long>() : found->second;
    // Worked out before the swap, after which ids holds the old list. A piece left without blocks
    // keeps its m_pRefs, and one whose list is unchanged is not reported as changed.
    const bool dropRefs = !ids.empty() && piece->m_pRefs;
    if (ids == piece->m_blocks.m_blockIDs && !dropRefs) continue;
    piece->m_blocks.m_blockIDs.swap(ids);
    if (dropRefs) piece->m_pRefs.reset();
    if (CXPLEditorObject* editor = piece->GetEditorObj()) editor->OnChange();
  }
  return DKR_OK;
}

// Does not start a build. A later BuildReferenceList replaces the list with what the structure
// root returns.
long CXPLPagePieceManager::RegisterPiece(CXPLPiece* piece) {
  if (!piece) return DKR_INVALIDARG;
  if (std::find(m_pieces.begin(), m_pieces.end(), piece) != m_pieces.end()) return DKR_FAILED;
  m_pieces.push_back(piece);
  return DKR_OK;
}

long CXPLPagePieceManager::UnRegisterPiece(CXPLPiece* piece) {
  if (!piece) return DKR_INVALIDARG;
  EnsureBuilt();
  if (m_bReload) {
    m_bReload = false;
    BuildReferenceList();
  }
  auto found = std::find(m_pieces.begin(), m_pieces.end(), piece);
  if (found == m_pieces.end()) return DKR_FAILED;
  // The piece must still be in m_pieces here, because the rebuild goes through that list to empty
  // the piece's block IDs.
  ClearPieceGRef(piece);
  // Whatever the rebuild did, nothing may keep pointing at a piece about to go.
  for (GRefInfo& info : m_refs)
    if (info.piece == piece) info.piece = nullptr;
  m_pieces.erase(std::find(m_pieces.begin(), m_pieces.end(), piece));
  return DKR_OK;
}

// Fills in the hooks that create and delete managers. Repeated or simultaneous calls set them
// once, and creation gives null when memory runs out.
void XPLRegisterPagePieceManager() {
  static std::once_flag once;
  std::call_once(once, [] {
    XPLCreatePagePieceManager = [](CXPLPage* page) {
      return new (std::nothrow) CXPLPagePieceManager(page);
    };
    XPLDeletePagePieceManager = [](CXPLPagePieceManager* manager) { delete manager; };
  });
}
