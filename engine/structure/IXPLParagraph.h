// IXPLParagraph and IXPLStructureBuilder: what the structure root asks of a paragraph and of
// the source that yields paragraphs in document order, whichever kind they are (read from a
// stored part or built from the pages).
#pragma once
#include <vector>

class CXPLDispPiece;
class CXPLPageProvider;
class CXPLStructureRoot;

/// A paragraph's display pieces in flow order (made by the display-piece layer, which the
/// paragraph calls to build and free them).
typedef std::vector<CXPLDispPiece*> XPLDispPieceList;

class IXPLParagraph {
 public:
  virtual ~IXPLParagraph() = default;

  /// Builds the display pieces once (a null provider builds an empty list); the same list on
  /// later calls until ClearDispPieceList.
  virtual XPLDispPieceList* FullParseParagraph(CXPLPageProvider* provider,
                                               bool textDelimiter) = 0;
  /// Null while not built.
  virtual XPLDispPieceList* GetDispPieceList() = 0;
  /// Frees the display pieces; the element count goes back to 0. Always 0.
  virtual long ClearDispPieceList() = 0;
  virtual unsigned GetElementCount() const = 0;
  virtual bool StartsWithPage(long pageId) const = 0;
  virtual bool ContainsPage(long pageId) const = 0;
  virtual bool EndsWithPageBreak() const = 0;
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
