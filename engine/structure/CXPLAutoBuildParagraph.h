// CXPLAutoBuildParagraph: a paragraph the structure auto-builder makes from the rows of one
// fixed page. Its display pieces come from the builder, each with the box of the row it came
// from; positions are mapped through those boxes.
//
// The pieces cannot be made again from any stored source, so when the paragraph cache clears
// them the paragraph asks its builder to read its page again (SetRebuilder).
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/structure/IXPLParagraph.h"

#include <functional>
#include <memory>
#include <set>
#include <vector>

// Auto-built paragraphs.
enum : long {
  XPLR_AUTOPARA_NOGREFPOS = 3,  // no reference positions are kept for built pieces
};

class CXPLAutoBuildParagraph : public IXPLParagraph {
 public:
  /// One piece with where it came from.
  struct CXPLDispPieceData {
    CXPLDispPiece* piece;  // the same pointer as in the owned list
    long pageId;
    __DK_BOX box;  // the row's box, page units (x0, y0 top-left)
  };
  /// Makes the paragraph again from its page, for one whose pieces were cleared; null when
  /// the page no longer gives it.
  typedef std::function<std::unique_ptr<CXPLAutoBuildParagraph>(CXPLPageProvider* provider)>
      Rebuilder;

  CXPLAutoBuildParagraph();
  ~CXPLAutoBuildParagraph() override;
  CXPLAutoBuildParagraph(const CXPLAutoBuildParagraph&) = delete;
  CXPLAutoBuildParagraph& operator=(const CXPLAutoBuildParagraph&) = delete;

  // IXPLParagraph
  /// The pieces as the builder handed them; once cleared, made again through the rebuilder
  /// (nothing without one).
  const XPLDispPieceList* FullParseParagraph(CXPLPageProvider* provider,
                                             bool textDelimiter) override;
  const XPLDispPieceList* GetDispPieceList() override {
    return m_pDispPieces ? &m_lentPieces : nullptr;
  }
  long ClearDispPieceList() override;
  unsigned GetElementCount() const override { return m_nElementCount; }
  bool StartsWithPage(long pageId) const override { return ContainsPage(pageId); }
  bool ContainsPage(long pageId) const override;
  bool EndsWithPageBreak() const override { return false; }
  /// The piece whose row box holds the point, else the one whose top-left corner is nearest.
  bool ContainsPage(long pageId, __DK_POS pos, double& distance,
                    unsigned& elemIndex) const override;
  /// Reference positions are not kept: always false.
  bool ContainsPage(CXPLPage* page, long pageId, long blockId, const __DK_GREFELEMPOS& grefPos,
                    unsigned& elemIndex) const override;
  bool GetElemIndexForPage(long pageId, unsigned& elemIndex) const override;
  /// A point down the left edge of the element's row box; page 0 and (0, 0) past the end.
  /// Always 0.
  long GetFixedPosition(unsigned elemIndex, long& pageId, __DK_POS& pos) const override;
  /// Reference positions are not kept: XPLR_AUTOPARA_NOGREFPOS.
  long GetFixedPosition(CXPLPageProvider* provider, unsigned elemIndex, long& pageId,
                        __DK_GREFELEMPOS& grefPos) const override;
  IXEKFragmentComponent* GetFragmentCompByElemIndex(unsigned) const override { return nullptr; }

  /// Takes the piece (null adds nothing but the list).
  void AppendDispPiece(CXPLDispPiece* piece, long pageId, const __DK_BOX& box);
  /// Closes the paragraph: its first and last pieces adjusted, elements counted again.
  void AdjustStartEnd();
  /// Adds the ids of the pages the paragraph lies on, also while its pieces are cleared.
  void CollectPageIDs(std::set<long>& ids) const;
  void SetRebuilder(Rebuilder rebuilder) { m_rebuild = std::move(rebuilder); }
  const std::vector<CXPLDispPieceData>& GetRecords() const { return m_records; }

 private:
  void Recount();

  std::unique_ptr<XPLDispPieceOwners> m_pDispPieces;  // null until the first piece
  XPLDispPieceList m_lentPieces;
  std::vector<CXPLDispPieceData> m_records;
  std::vector<long> m_pageIds;  // the pages its pieces came from, kept when they are cleared
  unsigned m_nElementCount = 0;
  Rebuilder m_rebuild;
};
