// The flow structure's tree: the root, its stories, their sections and paragraphs. A stored
// structure is read on the root's own thread paragraph by paragraph as far as readers ask
// (CXPLStructureParser); fully parsed paragraphs stay in a bounded cache (CParagraphMRUList).
//
// Threads: the tree is built on the parse thread; readers use one root from one thread at a
// time and reach paragraphs only once registered, stories only after reading to the end.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/structure/CXPLFragment.h"
#include "engine/structure/CXPLPieceStyle.h"
#include "engine/structure/IXEKStructureDoc.h"
#include "engine/structure/IXPLParagraph.h"

#include <memory>
#include <set>
#include <vector>

class CParagraphMRUList;
class CXPLDispPiece;
class CXPLDocument;
class CXPLFlowLayoutEngine;
class CXPLPage;
class CXPLPageProvider;
class ICPKOutputSystem;
class IXEKHTMLHelper;
struct __DKFILEINFO;
struct __DK_FLOWRENDEROPTION;
struct __DK_FLOWRENDEROPTION2;
struct __DK_FLOWRENDERRESULT;
struct __DK_FLOWRENDERRANGEOPTION;
struct __DK_FLOWRENDERRANGERESULT;
class CXPLParagraph;
class CXPLStructureParser;
class CXPLStructureRoot;
class CXPLStructureView;

/// What the parts of a section are: sections and paragraphs.
class CXPLSectionComponent : public CXPLObject, public IXEKSectionComponent {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_SECTIONCOMPONENT; }
  void* QueryInterface(XEK_IID id) override;
};

/// A paragraph of a section: fragments on fixed pages, turned into display pieces on demand.
class CXPLParagraph : public CXPLSectionComponent, public IXEKParagraph, public IXPLParagraph {
 public:
  CXPLParagraph();  // out of line with the destructor: display pieces are opaque here
  ~CXPLParagraph() override;

  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  void* QueryInterface(XEK_IID id) override;
  int GetSectionCompType() const override { return 1; }
  /// Registers the paragraph with the structure root's parse (which may hand control to a
  /// reader waiting for it): XPLR_PARA_NOSOURCE when the root reads no part, and the
  /// parse's refusal while it stops. A tree read outside any document keeps it unregistered.
  long PostParse();

  // IXEKParagraph
  const wchar_t* GetName() const override;
  long GetStyleID() const override { return m_nStyle; }
  unsigned GetFragmentCount() const override {
    return static_cast<unsigned>(m_pFragments.size());
  }
  CXPLFragment* GetFragment(unsigned index) const;
  /// Null out of range.
  IXEKFragment* GetFragmentByIndex(unsigned index) const override { return GetFragment(index); }

  // IXPLParagraph
  const XPLDispPieceList* FullParseParagraph(CXPLPageProvider* provider,
                                             bool textDelimiter) override;
  const XPLDispPieceList* GetDispPieceList() override {
    return m_pDispPieces ? &m_lentPieces : nullptr;
  }
  long ClearDispPieceList() override;
  unsigned GetElementCount() const override { return m_nElementCount; }
  bool StartsWithPage(long pageId) const override;
  bool ContainsPage(long pageId) const override;
  bool EndsWithPageBreak() const override;

  // Element indexes against fixed-page places, over the built display pieces; a paragraph
  // not built answers as one without pieces. The graphic-reference forms map with the root's
  // text-delimiter option.

  /// Hit test of a page point: the element under it, else the start of the nearest component
  /// on the page, distance telling how far; false when no component with a box is there.
  bool ContainsPage(long pageId, __DK_POS pos, double& distance,
                    unsigned& elemIndex) const override;
  /// The element of a graphic-reference position inside a component on the page that takes
  /// content from the block or the reference.
  bool ContainsPage(CXPLPage* page, long pageId, long blockId, const __DK_GREFELEMPOS& grefPos,
                    unsigned& elemIndex) const override;
  /// Elements before the first fragment on the page; false (elemIndex the total) when none is.
  bool GetElemIndexForPage(long pageId, unsigned& elemIndex) const override;
  /// The page point of an element: XPLR_PARA_NOPIECES_POS when not built.
  long GetFixedPosition(unsigned elemIndex, long& pageId, __DK_POS& pos) const override;
  /// The graphic-reference position of an element: DKR_INVALIDARG without a provider, else
  /// XPLR_PARA_NOPIECES_GREF, XPLR_PARA_GREFPOS or XPLR_PARA_NOCOMPONENT.
  long GetFixedPosition(CXPLPageProvider* provider, unsigned elemIndex, long& pageId,
                        __DK_GREFELEMPOS& grefPos) const override;
  /// Elements of pieces [0, firstPiece) and [firstPiece, endPiece): DKR_FAILED when not built
  /// or empty.
  long GetElemIndexRange(unsigned firstPiece, unsigned endPiece, unsigned& startElem,
                         unsigned& endElem) const;
  /// The component that made the piece holding the element; null past the end.
  IXEKFragmentComponent* GetFragmentCompByElemIndex(unsigned elemIndex) const override;
  /// Whether a component takes content from the block or the graphic reference (both >= 1).
  bool ContainsGraphicRef(long blockId, long grefId) const;

  /// XPLR_PARA_NOROOT outside a root, XPLR_PARA_NOTREGISTERED when not registered.
  long GetFlowPositionRange(__DK_FLOWPOSITION& start, __DK_FLOWPOSITION& end) override;
  /// The elements of one fragment, inside the paragraph: XPLR_PARA_FRAGRANGE_*, or the
  /// paragraph range's own code.
  long GetFlowPositionRange(unsigned fragmentIndex, __DK_FLOWPOSITION& start,
                            __DK_FLOWPOSITION& end) override;
  /// The elements of one component of a fragment: XPLR_PARA_COMPRANGE_*, or the paragraph
  /// range's own code.
  long GetFlowPositionRange(unsigned fragmentIndex, unsigned componentIndex,
                            __DK_FLOWPOSITION& start, __DK_FLOWPOSITION& end) override;
  /// Adds every fragment's page id.
  void CollectPageIDs(std::set<long>& ids) const;
  /// The root the paragraph sits under (null outside one).
  CXPLStructureRoot* FindRoot() const;
  /// The parse this paragraph is registered with, told when the paragraph is deleted.
  void SetRegistrar(CXPLStructureParser* parser) { m_pRegistrar = parser; }

  // Filled by the part parser.
  long m_nStyle = 0;
  std::unique_ptr<CUnicodeString> m_pName;
  std::vector<std::unique_ptr<CXPLFragment>> m_pFragments;

 private:
  /// The text-delimiter option the reference mappings use: the root's, else its default.
  bool TextDelimiter() const;

  std::unique_ptr<XPLDispPieceOwners> m_pDispPieces;  // null while not built
  XPLDispPieceList m_lentPieces;  // m_pDispPieces as lent out, rebuilt with it
  unsigned m_nElementCount = 0;
  CXPLStructureParser* m_pRegistrar = nullptr;  // borrowed
};

/// A section of a story: paragraphs and sub-sections in document order.
class CXPLSection : public CXPLSectionComponent, public IXEKSection {
 public:
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  void* QueryInterface(XEK_IID id) override;
  int GetSectionCompType() const override { return 0; }

  // IXEKSection
  const wchar_t* GetName() const override { return m_strTitle.GetBufferOrNull(); }
  XEK_SECTION_TYPE GetType() const override { return m_nType; }
  unsigned GetChildCount() const override { return static_cast<unsigned>(m_pComponents.size()); }
  IXEKSectionComponent* GetChildByIndex(unsigned index) override;

  /// Appends this section's paragraphs, sub-sections' at their place. Always 0.
  long GetAllParagraphs(std::vector<CXPLParagraph*>& out) const;
  /// Appends this section's record at depth, then its sub-sections'. Always 0.
  long GetAllSectionInfo(unsigned depth, std::vector<__DK_STRUCTSECTIONINFO>& out) const;
  /// Counts down index over this node and its sub-sections, first over the paragraphs passed;
  /// true with [first, end) when index reached a node here.
  bool GetSectionParaRange(unsigned& index, unsigned& first, unsigned& end) const;
  /// Paragraphs here and in every sub-section.
  unsigned CountParagraphs() const;

  // Filled by the part parser.
  XEK_SECTION_TYPE m_nType = 0;
  CUnicodeString m_strTitle;
  std::vector<std::unique_ptr<CXPLSectionComponent>> m_pComponents;  // document order

 private:
  friend class CXPLStory;
  // The walks below a section stop at the nesting the part parser lets through.
  bool CollectParagraphs(std::vector<CXPLParagraph*>& out, unsigned depth) const;
  void CollectInfo(unsigned depth, std::vector<__DK_STRUCTSECTIONINFO>& out) const;
  bool FindRange(unsigned& index, unsigned& first, unsigned& end, unsigned depth) const;
  unsigned Count(unsigned depth) const;
};

/// A story of the flow structure: its sections in document order.
class CXPLStory : public CXPLObject, public IXEKStory {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_STORY; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  void* QueryInterface(XEK_IID id) override;

  // IXEKStory
  const wchar_t* GetName() const override { return m_strName.GetBufferOrNull(); }
  unsigned GetSectionCount() const override { return static_cast<unsigned>(m_pSections.size()); }
  IXEKSection* GetSectionByIndex(unsigned index) override;

  long GetAllParagraphs(std::vector<CXPLParagraph*>& out) const;
  long GetAllSectionInfo(std::vector<__DK_STRUCTSECTIONINFO>& out) const;
  bool GetSectionParaRange(unsigned& index, unsigned& first, unsigned& end) const;

  // Filled by the part parser.
  CUnicodeString m_strName;
  std::vector<std::unique_ptr<CXPLSection>> m_pSections;
};

/// How a structure root gets its paragraphs.
typedef int DK_STRUCTURE_MODE;
enum : int {
  DK_STRUCTURE_STORED = 0,  // a StructureRoot part, read on the root's thread
  DK_STRUCTURE_BUILT = 1,   // built from the fixed-layout pages
};

/// The root of one document's flow structure.
class CXPLStructureRoot : public CXPLObject, public IXEKStructureDoc {
 public:
  /// A root the part parser fills on its own, outside any document: it reads nothing and its
  /// paragraphs register nowhere.
  CXPLStructureRoot();
  /// A root of doc (its parent, whose parser context it shares). Mode 0 reads the part at
  /// location; mode 1 has no paragraph source yet; other modes none.
  CXPLStructureRoot(CXPLDocument* doc, DK_STRUCTURE_MODE mode, const wchar_t* location);
  /// Stops and joins the parse thread before the tree goes.
  ~CXPLStructureRoot() override;

  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_STRUCTUREROOT; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  /// 0 the root, 73 its IXEKStructureDoc, 150 its editor, 162 its pagination view; null
  /// otherwise.
  void* QueryInterface(XEK_IID id) override;

  /// Starts the paragraph source, returning once the first paragraph is registered or the
  /// part has been read; then readies the style table. 0, XPLR_STRUCTROOT_*, the source's
  /// XPLR_STRUCTPARSER_* codes, or DKR_OUTOFMEMORY.
  long StartParse();
  /// Registers every paragraph; returns once the parse thread has ended, whatever the
  /// outcome: 0, XPLR_STRUCTROOT_ENDNOSOURCE or XPLR_STRUCTROOT_END.
  long ParseToEnd();

  // IXEKStructureDoc
  bool IsEmpty() override;
  bool GetTextDelimiterOption() const override { return m_bTextDelimiter; }
  void SetTextDelimiterOption(bool option) override;
  IXEKStyleTable* GetStyleTable() override;
  unsigned GetStoryCount() override;
  IXEKStory* GetStoryByIndex(unsigned index) override;

  /// Drops every displayed form of the flow so that the next use rebuilds it; a flow built
  /// from the pages is built again, with its styles, from the pages as they are now.
  void ClearAllDispPieces();
  /// The paragraphs of every story in story order (out is cleared first). Always 0.
  long GetAllParagraphs(std::vector<CXPLParagraph*>& out) const;
  /// The flat list: each story, then its sections depth first.
  long GetAllSectionInfo(std::vector<__DK_STRUCTSECTIONINFO>& out) const;
  /// [first, end) of the paragraphs of the story or section at a flat-list index; false past
  /// the last node.
  bool GetSectionParaRange(unsigned sectionIndex, unsigned& first, unsigned& end) const;
  /// The place of a registered paragraph (stored structures only): DKR_FAILED when not
  /// registered, DKR_INVALIDARG for null.
  long GetParagraphIndex(const CXPLParagraph* paragraph, bool fullParse, unsigned& index);
  /// The paragraph at index, fully parsed and cached; null when there is none. Paragraphs
  /// returned while a CParagraphMRUList::Pin is held stay cached until it goes.
  IXPLParagraph* GetFullParsedParagraph(CXPLPageProvider* provider, unsigned index);
  /// The style-table location, then what the table refers to. Always 0.
  long GetReferendedLocs(std::vector<CUnicodeString>& locs) const;
  /// After paragraphs were added, moved or removed: the cache forgets them all and the list
  /// is read again from the tree.
  long ReloadParagraphs();

  // ---- Flow positions (CXPLFlowPosition.cpp): flow positions against fixed-page places, one
  // element steps, the fragment component at a position. Codes are XPLR_FLOWPOS_* and
  // XPLR_FIXEDPOS_* (CXPLFlowPosition.h). Each call that needs pages fetches its own and
  // releases them on return; on failure outputs keep what was written before it.

  /// The first element shown on fixed page pageNum (from 1); pos starts as (0, 0).
  long GetFlowPosition(unsigned pageNum, __DK_FLOWPOSITION& pos) override;
  /// The element under a point of a fixed page, else the start of the nearest component of
  /// the page's paragraphs.
  long GetFlowPosition(unsigned pageNum, const __DK_POS& point, __DK_FLOWPOSITION& pos) override;
  /// The start of the first paragraph on the page that takes content from the block with
  /// that anchor name; DKR_FAILED for a structure built from the pages.
  long GetFlowPosition(unsigned pageNum, const wchar_t* anchor, __DK_FLOWPOSITION& pos) override;
  /// The element showing a graphic-reference element position of the page.
  long GetFlowPosition(unsigned pageNum, const __DK_GREFELEMPOS& gref,
                       __DK_FLOWPOSITION& pos) override;
  /// The fixed page (number from 1) and point of an element. A position past the last
  /// paragraph answers for the end of the last one; a paragraph displaying nothing for the
  /// nearest earlier one that does.
  long GetFixedPosition(const __DK_FLOWPOSITION& pos, unsigned& pageNum, __DK_POS& point) override;
  /// The fixed page and graphic-reference element position of an element.
  long GetFixedPosition(const __DK_FLOWPOSITION& pos, unsigned& pageNum,
                        __DK_GREFELEMPOS& gref) override;
  /// One element back, over paragraphs without elements; pos is left where the walk stopped.
  long GetPreviousFlowPosition(__DK_FLOWPOSITION& pos) override;
  /// One element on, over paragraphs without elements. Past the last element the source's
  /// code for a missing paragraph comes back with pos at (paragraph count, 0).
  long GetNextFlowPosition(__DK_FLOWPOSITION& pos) override;
  /// The fragment component whose display pieces hold the element; null when none.
  IXEKFragmentComponent* GetFragmentCompByFlowPos(const __DK_FLOWPOSITION& pos) override;

  // Rows of the most recent Render or RenderRange, numbered from 0 at the first row shown;
  // boxes and points in page coordinates. XPLR_FLOWROWS_*, XPLR_FLOWRECTS_*, XPLR_FLOWSEL_*.
  /// The row shown at a point, a gap between rows split at its middle; below every row, the
  /// number of rows shown. DKR_FAILED when no row is shown.
  long GetRowIndexByPos(const __DK_POS& point, int& row) override;
  /// A row's box and its first element.
  long GetRowBounds(int row, __DK_BOX& box, __DK_FLOWPOSITION& pos) override;
  /// A row's elements, without the character the layout added at its end: elems is a new
  /// array for FreeRowElemInfo, null when the row has none.
  long GetRowElemInfo(int row, __DK_BOX& box, __DK_FLOWPOSITION& pos, unsigned& count,
                      struct __DK_FLOWELEMINFO*& elems) override;
  void FreeRowElemInfo(struct __DK_FLOWELEMINFO* elems) override;
  /// A row's elements in layout coordinates, the added character last when there is one.
  long InternalGetRowElemInfo(int row, std::vector<struct __DK_FLOWELEMINFO>& elems);
  /// Highlight boxes of the elements in [start, end) on the rows laid out, those of one row
  /// sitting on one line joined: boxes is a new array for FreeElemRects.
  long GetElemRects(const __DK_FLOWPOSITION& start, const __DK_FLOWPOSITION& end,
                    __DK_BOX*& boxes, unsigned& count) override;
  /// The same for elements of one kind (DK_FLOWELEMTYPE; 0 every kind).
  long GetElemRects(const __DK_FLOWPOSITION& start, const __DK_FLOWPOSITION& end, int type,
                    __DK_BOX*& boxes, unsigned& count) override;
  void FreeElemRects(__DK_BOX* boxes) override;
  /// The range dragged between two points of the rows shown, in flow order whichever point
  /// came first; it holds the elements nearest both points.
  long GetSelectionPosition(const __DK_POS& from, const __DK_POS& to, __DK_FLOWPOSITION& start,
                            __DK_FLOWPOSITION& end) override;

  // ---- Text, search and section information (CXPLFlowText.cpp). Codes and the match record
  // are in XPLFlowText.h; out-parameters are cleared before any work.
  /// The text of the elements from start up to, not including, end: a new array for
  /// FreeTextContent. DKR_INVALIDARG unless start lies before end; DKR_FAILED without a source
  /// or text; DKR_OUTOFMEMORY.
  long GetTextContent(const __DK_FLOWPOSITION& start, const __DK_FLOWPOSITION& end,
                      const wchar_t*& text, unsigned& length) override;
  void FreeTextContent(const wchar_t* text) override;
  /// Searches paragraph position.nParaIndex from element position.nElemIndex on and moves the
  /// position on: 0 with results for FreeFindTextResult, or XPLR_FLOWSEARCH_*.
  long FindTextInParagraph(const struct __XEK_SEARCHOPTION& option, __DK_FLOWPOSITION& position,
                           const struct __XEK_FLOWSEARCHRESULT*& results,
                           unsigned& count) override;
  void FreeFindTextResult(const struct __XEK_FLOWSEARCHRESULT* results, unsigned count) override;
  /// The flat story and section list after reading to the end: a new array for
  /// FreeSectionInfo (null when empty), or XPLR_FLOWTEXT_SECTIONINFO_BUILT, DKR_OUTOFMEMORY.
  long GetAllSectionInfo(__DK_STRUCTSECTIONINFO*& records, unsigned& count) override;
  void FreeSectionInfo(__DK_STRUCTSECTIONINFO* records) override;
  /// Adds the page ids of the registered paragraphs in [first, end); DKR_INVALIDARG for an
  /// unknown mode.
  long CollectParaRangePageIDs(unsigned first, unsigned end, std::set<long>& ids);
  /// Adds the page ids of the paragraphs of a story or section at a flat-list index:
  /// XPLR_FLOWTEXT_SECTIONPAGES_*.
  long CollectSectionPageIDs(unsigned sectionIndex, std::set<long>& ids);
  /// The pieces (not markers or ruby groups) of fragments on a page, after reading to the end:
  /// XPLR_FLOWTEXT_PAGEPIECES_NOSOURCE, XPLR_STRUCTROOT_END or the source's code.
  long GetAllPiecesForPage(long pageId, std::vector<class CXPLPiece*>& pieces);
  // ---- end of text, search and section information

  // ---- HTML export and page pictures (CXPLFlowHTML.cpp). Codes are in XPLFlowHTML.h;
  // arrays and picture data handed out belong to the caller.
  /// The HTML of paragraphs [first, end): each as one or more paragraph elements, with the
  /// helper's link targets as anchors; helper may be null.
  /// XPLR_FLOWHTML_RANGE_EMPTY when nothing was written though the last paragraph had pieces.
  long GetParaRangeHTML(CXPLPageProvider& provider, unsigned first, unsigned end,
                        CUnicodeString& out, IXEKHTMLHelper* helper);
  /// The same with pages fetched for this call only.
  long GetParaRangeHTML(unsigned first, unsigned end, CUnicodeString& out,
                        IXEKHTMLHelper* helper);
  /// The paragraphs that begin on fixed page pageNum (from 1): DKR_INVALIDARG, or
  /// XPLR_FLOWHTML_PAGE_*.
  long GetPageAsHTML(unsigned pageNum, CUnicodeString& out);
  long GetPageAsHTML(unsigned pageNum, wchar_t*& html) override;
  void FreePageHTML(wchar_t* html) override;
  /// The story or section at a flat-list index: DKR_FAILED for a structure built from the
  /// pages, no stories or no such index.
  long GetSectionAsHTML(unsigned sectionIndex, CUnicodeString& out, IXEKHTMLHelper* helper);
  /// As above, DKR_FAILED answered as XPLR_FLOWHTML_SECTION.
  long GetSectionAsHTML(unsigned sectionIndex, wchar_t*& html) override;
  void FreeSectionHTML(wchar_t* html) override;
  /// Whole paragraphs from start's up to, not including, end's (element indexes unused).
  long GetRangeAsHTML(const __DK_FLOWPOSITION& start, const __DK_FLOWPOSITION& end,
                      wchar_t*& html) override;
  void FreeRangeHTML(wchar_t* html) override;
  /// The picture of a graphic reference or page block of fixed page pageNum at zoom (96 dpi at
  /// zoom 1), as GetDisplayImageFileData.
  long GetImageDataByID(unsigned pageNum, long objectId, double zoom,
                        __DKFILEINFO& info) override;
  /// A JPEG of the region of a reference or a block (docUnit in millimetres a unit) into info
  /// ("jpg", data for FreeDisplayImageFileData): DKR_FAILED without the page or the object,
  /// DKR_INVALIDARG for a bitmap past the device's size ceiling, DKR_OUTOFMEMORY,
  /// XPLR_FLOWPICTURE_*, or the device factory's code.
  static long GetDisplayImageFileData(CXPLPage* page, long id, double docUnit, double zoom,
                                      __DKFILEINFO& info);
  /// Packs the opaque 32-bit pixels (blue, green, red, pad) into RGB in place, losing them,
  /// and compresses them: quality 80, baseline. jpeg is null and size 0 when that fails.
  static long ConvertBMPDataToJpeg(unsigned char* pixels, long width, long height,
                                   unsigned char*& jpeg, unsigned long& size);
  static void FreeDisplayImageFileData(__DKFILEINFO& info);
  // ---- end of HTML export and page pictures

  /// The element counts the cache limit derives from (the last layout's gathered pieces and
  /// the last render's shown elements).
  void SetLaidOutElementCounts(unsigned gathered, unsigned shown) {
    m_nGatheredElems = gathered;
    m_nShownElems = shown;
  }
  static constexpr unsigned kMinCacheElements = 65536;
  /// The text-delimiter option of a new root, and of a paragraph outside any root.
  static constexpr bool kDefaultTextDelimiter = true;
  unsigned CacheLimit() const;

  // --- Flow layout and rendering ---
  /// Where the last render put its layout, for hit-testing: rows shown, the paragraph and
  /// element the laid-out range starts at, the cross-axis origin and the flow-axis offset
  /// (the engine's dx and dy).
  struct FlowRenderState {
    int firstRow = 0;
    int rowCount = 0;
    unsigned firstPara = 0;
    unsigned elemOffset = 0;
    double crossOrigin = 0;
    double flowOffset = 0;
  };
  /// One reflowed page on a device made over the caller's target: 0, XPLR_FLOWRENDER_*,
  /// DKR_INVALIDARG, or the device factory's code.
  long Render(const __DK_FLOWRENDEROPTION& option, __DK_FLOWRENDERRESULT& result) override;
  /// The same by render mode and a partial-row fraction of the page extent.
  long Render(const __DK_FLOWRENDEROPTION2& option, __DK_FLOWRENDERRESULT& result) override;
  /// The page algorithm on a given device (null with bLayoutOnly).
  long Render(ICPKOutputSystem* device, const __DK_FLOWRENDEROPTION& option,
              __DK_FLOWRENDERRESULT& result);
  /// A whole paragraph range laid out and drawn on one surface.
  long RenderRange(const __DK_FLOWRENDERRANGEOPTION& option,
                   __DK_FLOWRENDERRANGERESULT& result) override;
  long RenderRange(ICPKOutputSystem* device, const __DK_FLOWRENDERRANGEOPTION& option,
                   __DK_FLOWRENDERRANGERESULT& result);
  /// Drops the laid-out data of paragraphs on a changed page: XPLR_RELOADPAGE_*.
  long ReloadPageData(unsigned pageNumber) override;
  long ReloadAllPageData() override;
  /// Guesses the paragraph range of a page from the last render's shown element count;
  /// ratio is the part of the page above the start row.
  void EstimateParaRange(CXPLPageProvider* pages, unsigned& first, unsigned startElem,
                         double ratio, unsigned& last);
  /// Pieces of paragraphs first..last into pieces; with startPos, offset becomes its element
  /// offset among them. The element count gathered (also recorded).
  unsigned GetDispPiecesInRange(CXPLPageProvider* pages, unsigned first, unsigned last,
                                std::vector<CXPLDispPiece*>& pieces,
                                const __DK_FLOWPOSITION* startPos = nullptr,
                                unsigned* offset = nullptr);
  /// Keeps paragraphs first..last built until the next layout: its rows point into them.
  void HoldLaidOutParagraphs(unsigned first, unsigned last);
  /// Replaces group pieces by their basic pieces, in order.
  static void BreakDownDispPiece(std::vector<CXPLDispPiece*>& pieces);
  /// The next paragraph after p with more than skip elements (skip counts down over the empty
  /// ones passed); stop set when the document ends or, when asked, a page break ends one.
  unsigned GetNextNonEmptyPara(CXPLPageProvider* pages, unsigned p, unsigned skip,
                               bool* stop = nullptr);
  /// The flow position offset elements after paragraph first's start; all ones past the end.
  long GetElemFlowPosition(CXPLPageProvider* pages, unsigned first, unsigned offset,
                           __DK_FLOWPOSITION& pos);
  /// Nothing with elements at or after pos.
  bool IsDocEndPos(CXPLPageProvider* pages, const __DK_FLOWPOSITION& pos);
  /// Makes the flow layout engine when missing; whether it exists.
  bool InitFlowLayoutEngine();
  /// Draws a graphic reference or page block (id 0: the page's content) of a fixed page from
  /// box into the target box at pos turned by direction: 0, or 1 when nothing is found.
  static long Draw(CXPLPage* page, long id, ICPKOutputSystem* device, const __DK_BOX& box,
                   const __DK_POS& pos, double width, double height, int direction);
  /// Null until the first render, range render or InitFlowLayoutEngine.
  CXPLFlowLayoutEngine* GetFlowLayoutEngine() const { return m_pFlowEngine.get(); }
  const FlowRenderState& GetRenderState() const { return m_renderState; }
  /// The basic display pieces of the last layout, borrowed from their paragraphs.
  const std::vector<CXPLDispPiece*>& GetLaidOutPieces() const { return m_laidOutPieces; }
  /// A cache limit (elements) used instead of the one derived from the layouts; 0 derives it
  /// again. For runs that must evict while pages are built.
  void SetCacheLimitOverride(unsigned limit) { m_nCacheLimitOverride = limit; }
  // --- end of flow layout and rendering ---

  // --- Structures built from the pages (CXPLStructureAutoBuilder.cpp) ---
  /// Gives a root of mode 1 its builder before StartParse; ignored for other roots or when
  /// one is set.
  void SetParagraphSource(std::unique_ptr<IXPLStructureBuilder> source) {
    if (m_nMode == DK_STRUCTURE_BUILT && !m_pSource) m_pSource = std::move(source);
  }
  /// Mode 1: forgets every built paragraph and style so that the next request builds again
  /// from page 1. XPLR_AUTOBUILD_REBUILD when the root builds nothing.
  long RebuildAll();
  // --- end of structures built from the pages ---

  // ---- Pagination (the view: CXPLStructureView.h)
  /// The root's pagination view, made on first request (also QueryInterface(162)); null
  /// when it cannot be made. The root destroys it, stopping its thread, before its flow.
  CXPLStructureView* GetOrCreateStructureView();
  // ---- end of pagination

  // ---- Editing (engine/editing): the style table an editor makes or drops
  /// Replaces the style table (null drops it); built pieces pointing at the old one must be
  /// cleared first.
  void SetStyleTable(std::unique_ptr<CXPLStyleTable> table) { m_pStyleTable = std::move(table); }
  // ---- end of editing

  CXPLDocument* GetDocument() const { return m_pDoc; }
  DK_STRUCTURE_MODE GetMode() const { return m_nMode; }
  const CUnicodeString& GetLocation() const { return m_strLocation; }
  IXPLStructureBuilder* GetParagraphSource() const { return m_pSource.get(); }
  CParagraphMRUList& GetParagraphCache() { return *m_pCache; }
  CXPLStyleTable* GetStyleTableObj() const { return m_pStyleTable.get(); }

  // Filled by the part parser.
  CUnicodeString m_strStyleTableLoc;
  std::vector<std::unique_ptr<CXPLStory>> m_pStories;

 private:
  long PrepareStyleTable();
  /// ClearAllDispPieces with the rebuild's code (0 but for a built flow not yet started).
  long DropDisplayedForms();
  /// After the layout was dropped: the built paragraphs and their styles are forgotten so
  /// that the next request builds again from page 1 (CXPLStructureAutoBuilder.cpp).
  long RebuildBuiltParagraphs();

  CXPLDocument* m_pDoc = nullptr;  // borrowed: the document owns the root
  CUnicodeString m_strLocation;
  DK_STRUCTURE_MODE m_nMode = -1;
  std::unique_ptr<CXPLStyleTable> m_pStyleTable;
  std::unique_ptr<IXPLStructureBuilder> m_pSource;
  std::unique_ptr<CParagraphMRUList> m_pCache;
  bool m_bTextDelimiter = kDefaultTextDelimiter;
  unsigned m_nGatheredElems = 0;
  unsigned m_nShownElems = 0;
  // Flow layout and rendering.
  std::unique_ptr<CXPLFlowLayoutEngine> m_pFlowEngine;
  std::vector<CXPLDispPiece*> m_laidOutPieces;  // borrowed from their paragraphs
  FlowRenderState m_renderState;
  unsigned m_nCacheLimitOverride = 0;
  // Pagination: its thread uses everything above, so it goes first (in the destructor).
  std::unique_ptr<CXPLStructureView> m_pView;
};
