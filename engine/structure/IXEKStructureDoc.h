// The public faces of a document's flow structure: the root (IXEKStructureDoc), its stories,
// sections and paragraphs. Pointers handed out are borrowed from the structure root, which
// the document owns; texts stay valid while their object lives.
#pragma once
#include "engine/model/base/XEKIID.h"
#include "engine/model/base/XPLModelTypes.h"

#include <cstdint>

class IXEKFragment;
class IXEKFragmentComponent;
class IXEKStyleTable;
class IXEKStory;
struct __DKFILEINFO;
struct __DK_BOX;
struct __DK_FLOWELEMINFO;
struct __DK_FLOWRENDEROPTION;
struct __DK_FLOWRENDEROPTION2;
struct __DK_FLOWRENDERRANGEOPTION;
struct __DK_FLOWRENDERRANGERESULT;
struct __DK_FLOWRENDERRESULT;
struct __DK_GREFELEMPOS;
struct __DK_POS;
struct __XEK_FLOWSEARCHRESULT;
struct __XEK_SEARCHOPTION;

/// A place in the flow: a paragraph in document order and an element inside it. Both fields
/// all ones: past the end of the document.
struct __DK_FLOWPOSITION {
  uint32_t nParaIndex = 0;
  uint32_t nElemIndex = 0;
};

/// A story's or section's entry in the flat list of the structure.
struct __DK_STRUCTSECTIONINFO {
  int kind = 0;        // 0 story, 1 section
  unsigned index = 0;  // its own place in the list
  unsigned depth = 0;  // 0 story, 1 its sections, one more per sub-section level
  const wchar_t* name = nullptr;  // the object's own text, null when empty
};

/// What a structure root does for readers, in the interface's slot order. Records of
/// rendering and rows: XPLFlowRender.h and CXPLFlowLayoutEngine.h; codes: XPLFlowRender.h,
/// CXPLFlowPosition.h and XPLFlowHTML.h.
class IXEKStructureDoc {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKStructureDoc() = default;

  /// True when no paragraph has been read (or can be built).
  virtual bool IsEmpty() = 0;
  virtual long Render(const __DK_FLOWRENDEROPTION& option, __DK_FLOWRENDERRESULT& result) = 0;
  virtual long Render(const __DK_FLOWRENDEROPTION2& option, __DK_FLOWRENDERRESULT& result) = 0;
  virtual long RenderRange(const __DK_FLOWRENDERRANGEOPTION& option,
                           __DK_FLOWRENDERRANGERESULT& result) = 0;
  virtual long GetRowIndexByPos(const __DK_POS& point, int& row) = 0;
  virtual long GetRowBounds(int row, __DK_BOX& box, __DK_FLOWPOSITION& pos) = 0;
  virtual long GetRowElemInfo(int row, __DK_BOX& box, __DK_FLOWPOSITION& pos, unsigned& count,
                              __DK_FLOWELEMINFO*& elems) = 0;
  virtual void FreeRowElemInfo(__DK_FLOWELEMINFO* elems) = 0;
  virtual long GetElemRects(const __DK_FLOWPOSITION& start, const __DK_FLOWPOSITION& end,
                            __DK_BOX*& boxes, unsigned& count) = 0;
  virtual long GetElemRects(const __DK_FLOWPOSITION& start, const __DK_FLOWPOSITION& end,
                            int type, __DK_BOX*& boxes, unsigned& count) = 0;
  virtual void FreeElemRects(__DK_BOX* boxes) = 0;
  virtual long GetFlowPosition(unsigned pageNum, __DK_FLOWPOSITION& pos) = 0;
  virtual long GetFlowPosition(unsigned pageNum, const __DK_POS& point,
                               __DK_FLOWPOSITION& pos) = 0;
  virtual long GetFlowPosition(unsigned pageNum, const wchar_t* anchor,
                               __DK_FLOWPOSITION& pos) = 0;
  virtual long GetFlowPosition(unsigned pageNum, const __DK_GREFELEMPOS& gref,
                               __DK_FLOWPOSITION& pos) = 0;
  virtual long GetFixedPosition(const __DK_FLOWPOSITION& pos, unsigned& pageNum,
                                __DK_POS& point) = 0;
  virtual long GetFixedPosition(const __DK_FLOWPOSITION& pos, unsigned& pageNum,
                                __DK_GREFELEMPOS& gref) = 0;
  virtual long GetPreviousFlowPosition(__DK_FLOWPOSITION& pos) = 0;
  virtual long GetNextFlowPosition(__DK_FLOWPOSITION& pos) = 0;
  virtual long ReloadPageData(unsigned pageNumber) = 0;
  virtual long ReloadAllPageData() = 0;
  virtual long GetSelectionPosition(const __DK_POS& from, const __DK_POS& to,
                                    __DK_FLOWPOSITION& start, __DK_FLOWPOSITION& end) = 0;
  virtual long GetTextContent(const __DK_FLOWPOSITION& start, const __DK_FLOWPOSITION& end,
                              const wchar_t*& text, unsigned& length) = 0;
  virtual void FreeTextContent(const wchar_t* text) = 0;
  virtual long FindTextInParagraph(const __XEK_SEARCHOPTION& option, __DK_FLOWPOSITION& position,
                                   const __XEK_FLOWSEARCHRESULT*& results, unsigned& count) = 0;
  virtual void FreeFindTextResult(const __XEK_FLOWSEARCHRESULT* results, unsigned count) = 0;
  // HTML export and page pictures: each array handed out goes back through its own Free
  // (null ignored); picture data is freed with the C library's free.
  virtual long GetPageAsHTML(unsigned pageNum, wchar_t*& html) = 0;
  virtual long GetImageDataByID(unsigned pageNum, long objectId, double zoom,
                                __DKFILEINFO& info) = 0;
  virtual void FreePageHTML(wchar_t* html) = 0;
  virtual long GetAllSectionInfo(__DK_STRUCTSECTIONINFO*& records, unsigned& count) = 0;
  virtual void FreeSectionInfo(__DK_STRUCTSECTIONINFO* records) = 0;
  virtual long GetSectionAsHTML(unsigned sectionIndex, wchar_t*& html) = 0;
  virtual void FreeSectionHTML(wchar_t* html) = 0;
  virtual long GetRangeAsHTML(const __DK_FLOWPOSITION& start, const __DK_FLOWPOSITION& end,
                              wchar_t*& html) = 0;
  virtual void FreeRangeHTML(wchar_t* html) = 0;
  virtual bool GetTextDelimiterOption() const = 0;
  /// A changed value drops every displayed form of the flow, which is rebuilt on next use.
  virtual void SetTextDelimiterOption(bool option) = 0;
  /// Null when there is no style table.
  virtual IXEKStyleTable* GetStyleTable() = 0;
  /// Reads the whole structure first; 0 when that fails.
  virtual unsigned GetStoryCount() = 0;
  /// Reads the whole structure first; null when that fails or out of range.
  virtual IXEKStory* GetStoryByIndex(unsigned index) = 0;
  virtual IXEKFragmentComponent* GetFragmentCompByFlowPos(const __DK_FLOWPOSITION& pos) = 0;
};

class IXEKSectionComponent {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKSectionComponent() = default;
  /// 0 a section (ask 69 for IXEKSection), 1 a paragraph (ask 54 for IXEKParagraph).
  virtual int GetSectionCompType() const = 0;
};

class IXEKSection {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKSection() = default;
  /// Null when empty.
  virtual const wchar_t* GetName() const = 0;
  virtual XEK_SECTION_TYPE GetType() const = 0;
  /// Paragraphs and sub-sections together, in document order.
  virtual unsigned GetChildCount() const = 0;
  virtual IXEKSectionComponent* GetChildByIndex(unsigned index) = 0;
};

class IXEKStory {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKStory() = default;
  /// Null when empty.
  virtual const wchar_t* GetName() const = 0;
  virtual unsigned GetSectionCount() const = 0;
  virtual IXEKSection* GetSectionByIndex(unsigned index) = 0;
};

class IXEKParagraph {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKParagraph() = default;
  /// Null when absent or empty.
  virtual const wchar_t* GetName() const = 0;
  virtual long GetStyleID() const = 0;
  virtual unsigned GetFragmentCount() const = 0;
  /// Null out of range.
  virtual IXEKFragment* GetFragmentByIndex(unsigned index) const = 0;
  /// (its index, 0) to (its index + 1, 0), the paragraph fully parsed on the way.
  virtual long GetFlowPositionRange(__DK_FLOWPOSITION& start, __DK_FLOWPOSITION& end) = 0;
  /// The elements of one fragment inside the paragraph.
  virtual long GetFlowPositionRange(unsigned fragmentIndex, __DK_FLOWPOSITION& start,
                                    __DK_FLOWPOSITION& end) = 0;
  /// The elements of one component of a fragment.
  virtual long GetFlowPositionRange(unsigned fragmentIndex, unsigned componentIndex,
                                    __DK_FLOWPOSITION& start, __DK_FLOWPOSITION& end) = 0;
};

// ---- Pagination: the structure view (ask the root for 162) counts the flow into pages.

/// Hears the steps of a pagination; every operation is optional. Calls come on the pagination
/// thread, but OnFormatChanged (the caller's thread, the view's write lock held: no queries
/// from inside it) and OnPaginationStop for a thread that could not start.
class IDKFlowPaginationCB {
 public:
  virtual ~IDKFlowPaginationCB() = default;
  /// Every chapter's pages were dropped.
  virtual void OnFormatChanged() {}
  virtual void OnChapterStart(unsigned /*chapter*/) {}
  virtual void OnPageAdded(unsigned /*chapter*/, unsigned /*pagesSoFar*/) {}
  /// The chapter's pages are complete and readable.
  virtual void OnChapterEnd(unsigned /*chapter*/) {}
  /// The whole flow is paginated.
  virtual void OnPaginationEnd() {}
  /// Pagination stopped on request, failed, or its thread did not start.
  virtual void OnPaginationStop() {}
};

/// How a pagination ended.
typedef int XPL_PAGINATION_STATE;
enum : int {
  XPL_PAGINATION_IDLE = 0,      // never started
  XPL_PAGINATION_RUNNING = 1,
  XPL_PAGINATION_FINISHED = 2,  // every chapter counted
  XPL_PAGINATION_STOPPED = 3,   // stopped on request; counted chapters stay readable
  XPL_PAGINATION_FAILED = 4,    // no layout engine, a bad page format or a failed layout
};

/// Result codes of the structure view's queries.
enum : long {
  XPLR_STRUCTVIEW_OK = 0,
  XPLR_STRUCTVIEW_NOPAGE = 1,       // not finished, or no such page or position
  XPLR_STRUCTVIEW_OUTOFRANGE = 5,   // a page number beyond the total
  XPLR_STRUCTVIEW_LOCK = 9,         // the view's lock could not be had
};

/// The public face of a structure root's pagination view (the view is the object itself).
/// Chapters count from 0, pages inside a chapter and over the whole flow from 1.
class IXEKStructureView {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKStructureView() = default;

  /// Device pixels; 0 by 0 at first.
  virtual void GetPageArea(double& width, double& height) const = 0;
  virtual void SetPageArea(double width, double height) = 0;
  virtual double GetPageScale() const = 0;
  virtual void SetPageScale(double scale) = 0;
  virtual int GetDPI() const = 0;
  virtual void SetDPI(int dpi) = 0;
  /// Borrowed, null allowed; used from the next event on.
  virtual void SetPaginationCB(IDKFlowPaginationCB* callback) = 0;
  virtual unsigned long StartPagination() = 0;
  virtual bool IsPaginationFinished() const = 0;
  virtual long WaitForPaginationEnd() = 0;
  virtual XPL_PAGINATION_STATE GetPaginationState() const = 0;
  /// 0 until pagination has finished.
  virtual unsigned GetChapterCount() const = 0;
  /// 0 for a chapter not (yet) complete or out of range.
  virtual unsigned GetPageCount(unsigned chapter) const = 0;
  /// 0 until pagination has finished.
  virtual unsigned GetTotalPageCount() const = 0;
  /// The chapter and page of a page number over the whole flow: XPLR_STRUCTVIEW_*.
  virtual long GetPageNumber(unsigned number, unsigned& chapter, unsigned& page) const = 0;
  virtual long GetPageFlowRange(unsigned chapter, unsigned page, __DK_FLOWPOSITION& start,
                                __DK_FLOWPOSITION& end) const = 0;
  /// The page whose range holds pos (ends are exclusive).
  virtual long GetFlowPosPageNumber(const __DK_FLOWPOSITION& pos, unsigned& chapter,
                                    unsigned& page) const = 0;
};
// ---- end of pagination
