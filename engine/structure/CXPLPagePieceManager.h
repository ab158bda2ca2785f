// CXPLPagePieceManager: the editing tool of one page that keeps which flow pieces show which of
// its graphic references, and rebuilds the page's blocks so that each run of consecutive
// references of one piece and one layer is one block, named in that piece's block list.
//
// The page makes it on the first request for it and owns it, through the maker and deleter
// this layer registers (XPLRegisterPagePieceManager). The reference list is built on first use
// rather than in the constructor: the page makes the manager under its level guard, and the
// build reads the page's content and the structure's pieces.
//
// A rebuild never loses a reference: the new blocks are made while the old ones still hold
// every reference, and the old blocks are dismantled only once each reference sits in a new
// one. When a reference cannot be placed, the new blocks go and the old ones, the reference
// list and the pieces' block lists stay as they were.
#pragma once
#include <map>
#include <set>
#include <vector>

#include "engine/base/DKResult.h"
#include "engine/model/base/XEKIID.h"

class CXPLGraphicRef;
class CXPLLayer;
class CXPLPage;
class CXPLPageBlock;
class CXPLPiece;
class IXEKGraphicRef;
class IXEKPiece;

// Result codes of the page piece manager (module 2099).
enum : long {
  XPLR_PPM_NOBLOCKLIST = 20990070,  // the piece names no blocks
  XPLR_PPM_RELOAD = 20990212,       // the reference list could not be built again
  XPLR_PPM_UNPLACED = 20990230,     // a reference found no new block: the old blocks stay
};

class CXPLPagePieceManager {
 public:
  /// The page is borrowed; it owns the manager.
  explicit CXPLPagePieceManager(CXPLPage* page) : m_pPage(page) {}
  virtual ~CXPLPagePieceManager() = default;
  CXPLPagePieceManager(const CXPLPagePieceManager&) = delete;
  CXPLPagePieceManager& operator=(const CXPLPagePieceManager&) = delete;

  /// 161 the manager, 53 the page; any other id as the page answers it; null without a page.
  virtual void* QueryInterface(XEK_IID id);
  // References go out and come in as their interface parts (IXEKGraphicRef).
  /// The bound references of the piece's blocks on this page, in block-list order: a new
  /// array given back to FreePieceGRefList (null with count 0 when none). DKR_INVALIDARG
  /// without a page or piece, XPLR_PPM_NOBLOCKLIST, DKR_OUTOFMEMORY.
  virtual long GetPieceGRefList(IXEKPiece* piece, IXEKGraphicRef**& list, unsigned& count);
  virtual void FreePieceGRefList(IXEKGraphicRef** list) { delete[] list; }
  // The changing operations answer DKR_FAILED without a page or for a manager that is not
  // valid, DKR_INVALIDARG for a null piece or an empty reference array, XPLR_PPM_UNPLACED
  // when the blocks could not be rebuilt (nothing changed then). References not on the page
  // are ignored.
  /// The piece shows exactly these references.
  virtual long SetPieceGRef(IXEKPiece* piece, IXEKGraphicRef** refs, unsigned count);
  /// The piece also shows these references, taken from whichever piece showed them.
  virtual long AddPieceGRef(IXEKPiece* piece, IXEKGraphicRef** refs, unsigned count);
  /// The piece no longer shows these references.
  virtual long RemovePieceGRef(IXEKPiece* piece, IXEKGraphicRef** refs, unsigned count);
  virtual long ClearPieceGRef(IXEKPiece* piece);
  /// Rebuilds the blocks from the reference list; XPLR_PPM_RELOAD when a pending reload fails.
  virtual long ReorganizePageBlocks();

  /// A piece placed on the page after the list was built: 0, 1 already known, 5 for null.
  long RegisterPiece(CXPLPiece* piece);
  /// Clears the piece's references and forgets it: 0, 1 not known, 5 for null.
  long UnRegisterPiece(CXPLPiece* piece);
  /// The page's references or the structure changed: the list is built again before the
  /// next change.
  void SetReloadPage() { m_bReload = true; }
  bool NeedsReload() const { return m_bReload; }
  CXPLPage* GetPage() const { return m_pPage; }
  /// The pieces the manager links references to (as last built or registered).
  const std::vector<CXPLPiece*>& GetPieces() const { return m_pieces; }
  /// Whether the first build found the structure and the page's pieces (builds it now when
  /// it has not run yet).
  bool IsValid();

 private:
  struct GRefInfo {
    CXPLGraphicRef* ref;
    CXPLPiece* piece;  // null when no piece shows the reference
    CXPLLayer* layer;
  };
  enum class Change { kSet, kAdd, kRemove, kClear, kNone };

  void EnsureBuilt();
  long BuildReferenceList();
  long ChangeLinks(Change change, IXEKPiece* piece, IXEKGraphicRef** refs, unsigned count);
  void CollectFreeBlockIDs();
  long RebuildPageBlocks();

  CXPLPage* m_pPage;
  bool m_bBuilt = false;
  bool m_bValid = false;
  bool m_bReload = false;
  std::vector<CXPLPiece*> m_pieces;  // borrowed from the structure
  std::vector<GRefInfo> m_refs;      // in page order
  std::map<CXPLGraphicRef*, unsigned> m_index;
  std::set<long> m_freeBlockIDs;
};

/// Sets the page's maker and deleter of its manager; once, before any page asks for one.
void XPLRegisterPagePieceManager();
