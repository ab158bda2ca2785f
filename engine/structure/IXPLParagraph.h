// IXPLParagraph and IXPLStructureBuilder: what the structure root asks of a paragraph and of
// the source that yields paragraphs in document order, whichever kind they are (read from a
// stored part or built from the pages).
#pragma once
#include <memory>
#include <vector>

class CXPLDispPiece;
class CXPLPage;
class CXPLPageProvider;
class CXPLStructureRoot;
class IXEKFragmentComponent;
struct __DK_GREFELEMPOS;
struct __DK_POS;

/// Display pieces in flow order, owned: a paragraph's built list, a group's children, what a
/// builder hands over.
typedef std::vector<std::unique_ptr<CXPLDispPiece>> XPLDispPieceOwners;
/// Display pieces in flow order, borrowed from their owner and valid as long as it keeps them
/// (a paragraph's lent list, a group's flattened children).
typedef std::vector<CXPLDispPiece*> XPLDispPieceList;

/// The owners' pieces lent, in their order.
inline XPLDispPieceList XPLLendDispPieces(const XPLDispPieceOwners& owners) {
  XPLDispPieceList lent;
  lent.reserve(owners.size());
  for (const std::unique_ptr<CXPLDispPiece>& piece : owners) lent.push_back(piece.get());
  return lent;
}

class IXPLParagraph {
 public:
  virtual ~IXPLParagraph() = default;

  /// Builds the display pieces once (a null provider builds an empty list) and lends them:
  /// the same list on later calls, valid until ClearDispPieceList.
  virtual const XPLDispPieceList* FullParseParagraph(CXPLPageProvider* provider,
                                                     bool textDelimiter) = 0;
  /// The lent list; null while not built.
  virtual const XPLDispPieceList* GetDispPieceList() = 0;
  /// Frees the display pieces; the element count goes back to 0. Always 0.
  virtual long ClearDispPieceList() = 0;
  virtual unsigned GetElementCount() const = 0;
  virtual bool StartsWithPage(long pageId) const = 0;
  virtual bool ContainsPage(long pageId) const = 0;
  virtual bool EndsWithPageBreak() const = 0;
  /// Hit test of a page point: the element under it, else the nearest component's start.
  virtual bool ContainsPage(long pageId, __DK_POS pos, double& distance,
                            unsigned& elemIndex) const = 0;
  /// The element of a graphic-reference position on the page.
  virtual bool ContainsPage(CXPLPage* page, long pageId, long blockId,
                            const __DK_GREFELEMPOS& grefPos, unsigned& elemIndex) const = 0;
  virtual bool GetElemIndexForPage(long pageId, unsigned& elemIndex) const = 0;
  virtual long GetFixedPosition(unsigned elemIndex, long& pageId, __DK_POS& pos) const = 0;
  virtual long GetFixedPosition(CXPLPageProvider* provider, unsigned elemIndex, long& pageId,
                                __DK_GREFELEMPOS& grefPos) const = 0;
  virtual IXEKFragmentComponent* GetFragmentCompByElemIndex(unsigned elemIndex) const = 0;
};

class IXPLStructureBuilder {
 public:
  virtual ~IXPLStructureBuilder() = default;

  /// Starts reading for root and returns once the first paragraph exists or reading ended.
  virtual long Start(CXPLStructureRoot* root) = 0;
  virtual bool IsFinished() const = 0;
  /// Returns once paragraph index exists or reading ended: 0 when it exists.
  virtual long ParseToParagraph(unsigned index, CXPLPageProvider* provider) = 0;
  /// Registers every paragraph; 0 once reading ended, whatever the outcome.
  virtual long ParseToEnd(CXPLPageProvider* provider) = 0;
  virtual bool IsEmpty() const = 0;
  virtual unsigned GetParaCount() const = 0;
  /// Null for an index not below the count.
  virtual IXPLParagraph* GetParagraph(unsigned index) = 0;
};
