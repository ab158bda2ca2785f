// CXPLFlowLayoutEngine: lays a run of display pieces out in a page box with the stream block
// processor and keeps the result as atoms (one per element of the run), rows (piece lines)
// and merged rows (visual lines), answers row and element questions about it and draws rows
// on an output device.
//
// Coordinates: atoms and rows are in layout pixels, where rows stack along y and the elements
// of a row run along x in both directions; the layout matrix turns them into the box (a
// quarter turn for vertical text). Page coordinates are layout coordinates plus the caller's
// offset (dx, dy), then mapped through the layout matrix.
//
// Threads: no lock of its own. Layout runs and text drawing take the document font engine's
// lock for writing, after fetching the pages they take fonts from, so that nothing under it
// takes the document's or a page's lock (page parsing takes those before the font lock). One
// engine serves rendering, hit-testing and pagination of one root, which must not overlap:
// UseScope asserts that in debug builds.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/structure/CXPLDispPiece.h"
#include "engine/structure/CXPLMPContentPieceProvider.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CXPLMPFontEngine;
class CXPLPageProvider;
class CXPLStyleTable;
class ICPKOutputSystem;
class IStreamBlockProcessor;

/// Kinds of flow elements; as a filter, DK_FLOWELEM_ALL selects every kind.
typedef int DK_FLOWELEMTYPE;
enum : int {
  DK_FLOWELEM_ALL = 0,
  DK_FLOWELEM_CHAR = 1,
  DK_FLOWELEM_IMAGE = 2,
};

/// One element of a laid-out row, in page coordinates.
struct __DK_FLOWELEMINFO {
  DK_FLOWELEMTYPE type = DK_FLOWELEM_CHAR;
  bool visible = true;
  int character = 0;  // UTF-32; 10 for a line end; 0 for an image
  __DK_POS origin;    // a character's pen position on the baseline
  long pageID = 0;    // an image: the page its picture comes from
  long objectID = 0;  // an image: the graphic reference or page block drawn
  __DK_BOX box;
};

/// One laid-out element.
struct __XPL_FLOWLAYOUTATOMINFO {
  double x = 0, y = 0;  // pen position on the baseline
  double left = 0, top = 0, right = 0, bottom = 0;
  uint32_t character = 0;  // 10 for a new line
  uint32_t glyph = 0;      // drawn instead of the character when not 0
  double hScale = 1.0;
  bool visible = true;
  int boxDirection = 0;   // 0, 90, 180 or 270
  int charDirection = 0;  // 0, 90, 180 or 270
};

/// One row (piece line) of a layout.
struct __XPL_FLOWLAYOUTROWINFO {
  int firstAtom = 0;
  int atomCount = 0;
  double left = 0, right = 0, top = 0, bottom = 0;
  int siblings = 0;  // following rows placed on the same visual line
  /// A character the layout added after the row's last element (a hyphen); stands for no
  /// element. Present when its character is not 0.
  __XPL_FLOWLAYOUTATOMINFO extra;
  bool HasExtraAtom() const { return extra.character != 0; }
};

/// Consecutive rows sharing one band of the flow axis.
struct __XPL_MERGEDROWINFO {
  double top = 0, bottom = 0;
  int rowCount = 0;
};

/// Result codes of the flow layout engine.
enum : long {
  XPLR_FLOWLAYOUT_OK = DKR_OK,
  XPLR_FLOWLAYOUT_FAILED = DKR_FAILED,          // no processor, no result, index out of range
  XPLR_FLOWLAYOUT_INVALIDARG = DKR_INVALIDARG,  // box, scale, start, device or font engine
  XPLR_FLOWLAYOUT_OUTOFMEMORY = DKR_OUTOFMEMORY,
};

class CXPLFlowLayoutEngine : public CXPLObject {
 public:
  /// Takes context's document font engine for its font adapter (none without one).
  explicit CXPLFlowLayoutEngine(CXPLParserContext* context);
  ~CXPLFlowLayoutEngine() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_FLOWLAYOUTENGINE; }

  /// Marks the engine in use for its lifetime; a second use while one is held is a caller
  /// fault (rendering against hit-testing or pagination of the same root), asserted in
  /// debug builds.
  class UseScope {
   public:
    explicit UseScope(CXPLFlowLayoutEngine& engine);
    ~UseScope();
    UseScope(const UseScope&) = delete;
    UseScope& operator=(const UseScope&) = delete;

   private:
    CXPLFlowLayoutEngine& m_engine;
  };

  // Set before every layout.
  void SetBoxSize(double width, double height) {
    m_dBoxWidth = width;
    m_dBoxHeight = height;
  }
  void SetScale(double scale) { m_dScale = scale; }
  void SetResolution(int dpi) { m_nResolution = dpi; }
  /// Direction, hyphenation and blank handling come from it; null means the defaults.
  void SetStyleTable(const CXPLStyleTable* table);

  /// Lays out pieces from element start on. Bounded: the box's height limits the run, and the
  /// first line starts a paragraph only when start is 0. Unbounded: the run is endless along
  /// the flow axis, every first line starts a paragraph, and the result is shifted so that
  /// the row holding element start begins at y (GetFirstRow names it). A start at or past the
  /// end gives 0 with an empty result. XPLR_FLOWLAYOUT_*.
  long ProcessPieces(CXPLPageProvider* pages, const XPLDispPieceList* pieces, int start, double y,
                     bool bounded);
  /// Counting-only bounded layout: count = elements from start that fit the box, more = the
  /// box filled before the run ended. Keeps no atoms or rows.
  long ProcessPiecesFast(CXPLPageProvider* pages, const XPLDispPieceList* pieces, int start,
                         int& count, bool& more);
  void ResetFlowResult();

  const std::vector<__XPL_FLOWLAYOUTATOMINFO>& GetAtoms() const { return m_atoms; }
  const std::vector<__XPL_FLOWLAYOUTROWINFO>& GetRows() const { return m_rows; }
  const std::vector<__XPL_MERGEDROWINFO>& GetMergedRows() const { return m_mergedRows; }
  int GetFirstRow() const { return m_nFirstRow; }
  /// Layout to box coordinates, and back.
  const __DK_MATRIX& GetLayoutMatrix() const { return m_matrix; }
  const __DK_MATRIX& GetInverseMatrix() const { return m_inverse; }
  /// 0 horizontal, 1 vertical.
  int GetLayoutDirection() const { return m_nDirection; }
  /// The piece list of the last layout (borrowed), null before one.
  const XPLDispPieceList* GetPieces() const { return m_pPieces; }

  /// The first row whose elements reach past elem, with merged its merged row; past every
  /// row: the last row and merged = the merged-row count (-1 without rows).
  int FindRowIndexForElem(int elem, int& merged) const;
  /// Records of row's elements in page coordinates, at most count of them (count becomes the
  /// number written). Without noExtra, and when count asked for more than the row has, the
  /// row's extra atom follows as one more record not included in count; records must then
  /// have room for count + 1. XPLR_FLOWLAYOUT_FAILED for no such row or no result.
  long GetRowElemInfo(int row, double dx, double dy, bool noExtra, __DK_FLOWELEMINFO* records,
                      int& count) const;
  /// The element nearest to a page point among rows [firstRow, firstRow + rowCount): the
  /// row containing it, else the nearest row; inside the row, the last element starting at
  /// or before the point along the row's own axis (page y in vertical text).
  long GetNearestElemIndex(const __DK_POS& point, int firstRow, int rowCount, double dx, double dy,
                           int& elem) const;
  /// Draws rows firstRow..lastRow; elemOffset is the index in the piece list of the element
  /// atom 0 stands for.
  long Render(CXPLPageProvider* pages, ICPKOutputSystem* device, int firstRow, int lastRow,
              int elemOffset, double dx, double dy);

  /// Layout coordinates plus (dx, dy) into page coordinates.
  __DK_POS ToPage(double x, double y, double dx, double dy) const;
  /// A layout box plus (dx, dy) into a page box (normalised).
  __DK_BOX ToPage(double left, double top, double right, double bottom, double dx, double dy) const;

 private:
  bool InitBlockProcessor(bool bounded);
  long Prepare(const XPLDispPieceList* pieces, int start, int& total);
  /// Runs the processor under the font engine's write lock; the processor's result.
  int RunLayout(bool newParagraph, bool countOnly);
  void MergeRowInfo();
  /// Selects the piece's font on the adapter as the layout resolved it; false when it fails.
  bool SelectTextFont(CXPLPageProvider* pages, CXPLDispTextPiece& text, int usage);
  /// The device's brush and pen for the piece's text.
  void SetTextPaint(CXPLPageProvider* pages, CXPLDispTextPiece& text, ICPKOutputSystem* device,
                    int usage);
  void DrawImage(CXPLPageProvider* pages, const CXPLDispImagePiece& image, ICPKOutputSystem* device,
                 const __XPL_FLOWLAYOUTATOMINFO& atom, double dx, double dy);

  double m_dBoxWidth = 0;
  double m_dBoxHeight = 0;
  double m_dScale = 0;
  int m_nResolution = 96;
  std::vector<__XPL_FLOWLAYOUTATOMINFO> m_atoms;
  std::vector<__XPL_FLOWLAYOUTROWINFO> m_rows;
  std::vector<__XPL_MERGEDROWINFO> m_mergedRows;
  int m_nFirstRow = 0;
  __DK_MATRIX m_matrix;
  __DK_MATRIX m_inverse;
  int m_nDirection = 0;
  const XPLDispPieceList* m_pPieces = nullptr;    // borrowed
  const CXPLStyleTable* m_pStyleTable = nullptr;  // borrowed
  struct ProcessorDeleter {
    void operator()(IStreamBlockProcessor* p) const;
  };
  std::unique_ptr<IStreamBlockProcessor, ProcessorDeleter> m_pProcessor;
  CXPLMPContentPieceProvider m_provider;
  std::unique_ptr<CXPLMPFontEngine> m_pFontEngine;
  std::atomic<int> m_nUsers{0};
};
