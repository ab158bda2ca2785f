// CEKLayoutProcessor: paginates a chapter's flat piece list. Blocks stack with their margins and
// padding, inline runs go through the HTML block processor, and the placed lines reach the book
// as page announcements and data nodes through CE2XBookCallBack; each chapter keeps a
// pagination map (page starts, piece positions, piece weights) for position queries.
#pragma once
#include "engine/epub/CEKContentBlockProvider.h"
#include "engine/epub/EKLayoutRecords.h"
#include "engine/epub/EKPieceModel.h"
#include "engine/epub/EKResult.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CEKMercManager;
struct __EKMERCITEM;
struct __EKHTMLBLOCKINFO;
struct __EKPAGELAYOUTDATA;
struct __EKCHAPTERLAYOUTDATA;
struct __EKHTMLTABLEPIECEINFO;
struct __EKHTMLTDINFO;
struct __EKCROSSPAGEGRAPHS;
struct __EKCROSSPAGEBOX;
struct __EKLISTMARKER;

class CEKLayoutProcessor : public IEKBlockProviderOwner {
 public:
  /// The parameters are borrowed and must outlive the processor.
  explicit CEKLayoutProcessor(__EKLAYOUTPARAMFORBOOK* params);
  virtual ~CEKLayoutProcessor();
  CEKLayoutProcessor(const CEKLayoutProcessor&) = delete;
  CEKLayoutProcessor& operator=(const CEKLayoutProcessor&) = delete;

  /// Sizes the page maps and takes a processor pair; false without parameters, callback or
  /// base book, for a count below 1, or when no pair could be made.
  bool InitBlockProcessor(long chapterCount);

  /// Lays out (more of) a chapter. pageData may be null when continuing. stopPage 0 and
  /// stopIndex -1 lay the whole chapter out; otherwise the layout stops at a block boundary
  /// once page stopPage (or the page after reaching piece stopIndex) is complete. Answers the
  /// finished chapter's page count, else the pages known complete; 0 for a bad chapter.
  long CalcFixedLayoutData(__EKHTMLPAGEDATA* pageData, long chapter, long firstPage,
                           long stopPage, long stopIndex);
  bool IsParseStarted(long chapter) const;
  bool IsParseEnded(long chapter) const;
  /// Drops the layout in progress; all also empties the pagination map.
  void ReleaseChapter(long chapter, bool all);
  void ClearContinueLayoutData(long chapter);

  // Position queries: EKR_OK, EKR_LAYOUT_NOCHAPTER, EKR_LAYOUT_NOMAP, or
  // EKR_LAYOUT_PIECERANGE for a piece outside the chapter (GetPositionPercent then gives 1).
  long GetFlowPosition(long chapter, double percent, __EKFLOWPOSITION& out) const;
  long GetFlowPosition(long chapter, const __EKFIXEDPOSITION& fixed,
                       __EKFLOWPOSITION& out) const;
  long GetFixedPosition(long chapter, const __EKFLOWPOSITION& flow,
                        __EKFIXEDPOSITION& out) const;
  long GetPositionPercent(long chapter, const __EKFLOWPOSITION& flow, double& out) const;
  /// The chapter's map, or null for a bad chapter number.
  const __EKPIECEPAGEMAPDATA* GetPageMap(long chapter) const;

  /// While set nothing reaches pages: no atom records, nodes or page callbacks.
  void SetMeasureOnly(bool on) { m_bMeasureOnly = on; }

  // --- What the content block provider asks of its owner ---
  CE2XBookCallBack* GetBookCallBack() override { return m_pParams->callback; }
  const __EKLAYOUTPARAM& GetCurLayoutParam() override { return m_pParams->param; }
  const __EKPARAGRAPHSTYLE& GetParagraphStyle() override { return m_pParams->paragraphStyle; }
  /// Pixels of the style's font size, relative to the book default, capped at the maximum.
  double GetCurFontSize(const __EKCSSSTYLE* style) override;
  /// Absolute lengths in pixels (none and auto give 0); false for relative units or no value.
  bool CSSValue2PiexlBasic(const __EKCSSDVALUE& value, double& px) override;
  /// Absolute, else em/ex of the style's font size, % of base, else the bare number.
  double CSSValue2Piexl(const __EKCSSDVALUE& value, double base,
                        const __EKCSSSTYLE* style) override;
  /// Registers the image with the chapter; its size fitted into the available extent (a
  /// natural size proportionally, a given one side by side); 1 x 1 when it has none.
  void AdjustImageSize(const __EKHTMLPIECEIMAGEINFO* image, const __EKCSSSTYLE* style,
                       long& width, long& height, long availWidth, long availHeight) override;
  /// An image's size from its style, else its pixels (capped at maxImagePixels a side) scaled
  /// by the zoom; natural tells which. False when neither gives a size.
  bool GetImageSize(const __EKHTMLPIECEIMAGEINFO* image, const __EKCSSSTYLE* style, long& width,
                    long& height, bool& natural, long availWidth, long availHeight);
  void AdjustGraphSize(const __EKGRAPHCONTENT* graph, long& width, long& height,
                       long availWidth, long availHeight, const __EKCSSSTYLE* style) override;
  /// An internal target becomes a destination the book keeps; an external one its address.
  void SetHrefInfo(const __EKHTMLHREFINFO* link, __EKMERCATOMINFO& record) override;
  bool IsMeasureOnly() override { return m_bMeasureOnly; }
  bool IsWordSeparator(wchar_t ch) override { return m_wordSeparators.count(ch) != 0; }

  /// The scale and offsets (px) that fit the graph's drawing box into box: meet or slice, and
  /// the view box's alignment; without a view box dx and dy stay as the caller set them.
  static void CalculateGraphTransForm(const __EKGRAPHCONTENT* graph, const __DK_BOX& box,
                                      double& scale, double& dx, double& dy);
  /// Frees every line and fill of the collection.
  static void ClearCrossPageGraphs(__EKCROSSPAGEGRAPHS& graphs);
  /// A border look as the page builder draws it: line style 0 none, 1 solid, 2 dotted,
  /// 3 dashed, 4 double; width in px (0 draws nothing).
  void GetBorderLineInfo(const __EKCSSBORDERINFO& border, int& lineStyle, double& width);

  /// em and ex as their value, % as value / 100; false otherwise.
  static bool CSSValue2PiexlMultiple(const __EKCSSDVALUE& value, double& out);
  double Pound2Pixel(double points) const;
  double Pixel2MM(double pixels) const;

  /// Nesting cap of the block stack, as the piece model's.
  static constexpr size_t kMaxBlockDepth = 256;
  /// Span attributes are clamped as HTML does, so one cell cannot make the grid enormous.
  static constexpr long kMaxColspan = 1000;
  static constexpr long kMaxRowspan = 65534;

  /// The marker text of list item number for a list-style-type keyword: a bullet or a number
  /// with a full stop, padded with spaces; five spaces when the type shows no marker.
  static void GetListIndexChar(CUnicodeString& text, int listStyleType, long number);

 private:
  __EKPIECEPAGEMAPDATA* Map(long chapter);
  // Tables (CEKLayoutTable.cpp).
  long ProcessTableContent(long index);
  long ReadeTableFromPieces(long index,
                            std::vector<std::unique_ptr<__EKHTMLTABLEPIECEINFO>>& tables);
  void TablePreProcess(__EKHTMLTABLEPIECEINFO& table);
  void TableMercProcess(__EKHTMLTABLEPIECEINFO& table);
  void SetTableCellWidth(__EKHTMLTABLEPIECEINFO& table, __EKHTMLTDINFO& cell);
  void AddTableContent(__EKHTMLTDINFO& cell, long& bottomPage, double& bottomY);
  // Floats (CEKLayoutFloats.cpp).
  long CheckAndSaveFloatBlock(const __EKHTMLBLOCKINFO* parent, long index,
                              __EKPAGELAYOUTDATA& flow, const __EKHTMLPIECE* piece);
  bool CheckAndSaveFloatPicece(const __EKHTMLBLOCKINFO* parent, __EKPAGELAYOUTDATA& flow,
                               long& index);
  std::unique_ptr<__EKPAGELAYOUTDATA> CreateLayoutForFloatBlock(__EKPAGELAYOUTDATA& flow,
                                                                bool rightSide);
  void ProcessFloatData(__EKPAGELAYOUTDATA& flow, const __EKPAGELAYOUTDATA& floatFlow,
                        double outerWidth, bool rightSide, const __EKCSSSTYLE* style);
  bool TryGetCurrentFloatBox(__EKPAGELAYOUTDATA& flow);
  /// Moves the flow below its pending float and forgets the float.
  void DropFloat(__EKPAGELAYOUTDATA& flow);
  // Boxes (CEKLayoutBoxes.cpp).
  __EKCROSSPAGEGRAPHS& CrossPageGraphs();
  void PageAddBoxPath(const __EKCROSSPAGEBOX& box, const __EKCSSSTYLE* style, bool inlineLayer);
  void AddDecoration(const __EKCSSSTYLE* style, int flags, const __DK_BOX& run,
                     double flowWidth, long page);
  // List markers (CEKLayoutTable.cpp).
  void AddListItemIndex(const __EKHTMLBLOCKINFO& list, const __EKHTMLBLOCKINFO& item,
                        __EKPAGELAYOUTDATA& layout, const std::vector<__EKHTMLPIECE*>& pieces,
                        long index);
  /// Widens the list's left padding when its items' text would leave its outside markers too
  /// little room between the text and the edge the list stands in.
  void ReserveMarkerRoom(__EKPAGELAYOUTDATA& layout, __EKHTMLBLOCKINFO& list,
                         const std::vector<__EKHTMLPIECE*>& pieces, long index);
  /// The advance (px) of each character in the list's marker style; false when the line did
  /// not come out whole.
  bool MeasureMarkerCharacters(const __EKHTMLBLOCKINFO& list, const std::wstring& chars,
                               std::map<wchar_t, double>& advance);
  /// Lays the flow's waiting markers out on the baseline of the first line the engine has
  /// just laid out for it; true when it ran the engine (the flow's block must run again).
  bool PlaceListMarkers(__EKPAGELAYOUTDATA& layout);
  /// Lays the markers still waiting for the item out at its top: the item showed no line.
  void PlaceItemMarkersAtTop(__EKPAGELAYOUTDATA& layout, const __EKHTMLBLOCKINFO& item);
  /// A flow that ends inside list items still open (a cut or broken chapter) places the
  /// markers they queued: at their items' tops, else where the flow ends.
  void PlaceMarkersLeftAtEnd(__EKPAGELAYOUTDATA& layout);
  /// One marker in a flow of its own on the page: its baseline at y below the content top,
  /// or, when not on a baseline, its line's top there.
  void LayOutMarker(__EKPAGELAYOUTDATA& layout, const __EKLISTMARKER& marker, long page,
                    double y, bool onBaseline);

  // Structure pieces (CEKLayoutStructure.cpp), with the book's structure switch on.
  /// The atom at hand belongs to piece on the layout's page: the open structure piece closes
  /// when either changed, and a new one opens when none is open.
  void TrackStructurePiece(const __EKHTMLPIECE* piece, __EKPAGELAYOUTDATA& layout);
  /// A new data node joins the open structure piece.
  void AddStructureNode(__EKDATANODE& node, long nodeId);
  /// Closes the open structure piece, giving it the ids collected for it.
  void SaveStructurePieceIDs();
  /// For a converter at a chapter's end: the layout's own borders and fills, inline layer
  /// then block layer.
  void HandOverGraphs(long chapter);

  void CalcFixedLayoutInBox(const std::vector<__EKHTMLPIECE*>& pieces, __EKPAGELAYOUTDATA& layout,
                            long& index, bool measuring);
  void ProcessPiecesInBlock(__EKPAGELAYOUTDATA& layout, bool measuring);
  bool MercProcessInBlock(__EKPAGELAYOUTDATA& layout, long& lines, double& height);
  void PlaceAtoms(__EKPAGELAYOUTDATA& layout, bool measuring);
  void UseMargingOnBegin(__EKPAGELAYOUTDATA& layout, const __EKHTMLPIECE* piece, bool sub);
  void UseMargingOnEnd(__EKPAGELAYOUTDATA& layout, const __EKCSSSTYLE* lastStyle, bool sub);
  void UseMargingOnSeparate(__EKPAGELAYOUTDATA& layout, const __EKHTMLPIECE* piece, bool sub);
  void ChangeBodyMargin(const __EKCSSSTYLE* body);
  /// The page box in the body's colour on pages first to last.
  void AddBodyBackground(__EKCHAPTERLAYOUTDATA& chapter, long first, long last);
  /// True when the piece at index is skipped; index may move to the last of a run of breaks.
  bool TryToMergeParagraph(const std::vector<__EKHTMLPIECE*>& pieces, long& index,
                           const __EKCSSSTYLE* style) const;
  long ProcessRubyContent(const std::vector<__EKHTMLPIECE*>& pieces, long index,
                          __EKPAGELAYOUTDATA& layout) const;
  void AddPieceWeight(const std::vector<__EKHTMLPIECE*>& pieces, __EKPIECEPAGEMAPDATA& map) const;
  void NextPage(__EKPAGELAYOUTDATA& layout, bool measuring);
  void Normalise(__EKPAGELAYOUTDATA& layout, bool measuring);
  double LimitY() const;
  bool IsRoot(const __EKPAGELAYOUTDATA& layout) const;

  __EKLAYOUTPARAMFORBOOK* m_pParams;  // borrowed
  std::set<wchar_t> m_wordSeparators;
  std::unique_ptr<CEKMercManager> m_pMercManager;
  __EKMERCITEM* m_pMercItem = nullptr;  // the manager's
  bool m_bMeasureOnly = false;
  std::vector<__EKPIECEPAGEMAPDATA> m_pageMaps;
  long m_lCurrentChapter = 0;
  __EKCHAPTERLAYOUTDATA* m_pCurrentLayout = nullptr;  // one of m_chapterLayouts
  std::map<long, std::unique_ptr<__EKCHAPTERLAYOUTDATA>> m_chapterLayouts;
  std::unique_ptr<__EKCROSSPAGEGRAPHS> m_ownGraphs;  // when the book keeps none for a chapter
  // The open structure piece (one of the chapter map's) and the node ids collected for it.
  __EKSTRUCTUREPIECE* m_pCurrentStructure = nullptr;
  const __EKHTMLPIECE* m_pStructureSource = nullptr;
  std::vector<long> m_structureIds;
  unsigned long m_lastParagraph = ~0UL;  // of the last structure piece
};
