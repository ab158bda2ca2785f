// CEPKChapter: one spine chapter of an open EPUB book, paginated lazily. Nothing happens until a
// page, a position or a page count is asked for; the book then parses the chapter and the layout
// lays out as many pages as the request needs, delivering each page's content into the page
// records here. A record becomes a real page of the book's in-memory document only when it is
// fetched; pages given back linger for a few fetches and are then deleted from the document, to
// be rebuilt from their records when fetched again.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/epub/CE2XBookCallBack.h"
#include "engine/epub/EKCrossPageGraphs.h"
#include "engine/epub/EKLayoutRecords.h"
#include "engine/epub/EKPieceModel.h"
#include "engine/epub/EKResult.h"

#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

class CEPKBook;
class CXPLObject;
class IXEKPageBlockEditor;
class IXEKResourceEditor;

/// An SVG drawing placed on a page: the graph (the chapter's parsed page data keeps it) and the
/// matrix from graph coordinates to document units.
struct __EKPAGELAYOUTGRAPH {
  __EKGRAPHCONTENT* graph = nullptr;  // borrowed
  __DK_MATRIX matrix{1, 0, 0, 1, 0, 0};
};

/// One entry of a page's content, in delivery order: a data node or a placed graph.
struct __EKPAGECONTENTITEM {
  EKDataNodePtr node;
  std::unique_ptr<__EKPAGELAYOUTGRAPH> graph;
};

/// One page record. The content stays while the layout does; the page object exists only
/// between a fetch and its deletion.
struct __EKPAGEDATA {
  std::vector<__EKPAGECONTENTITEM> content;
  CXPLObject* page = nullptr;  // the document's; answers IXEKPage through QueryInterface
  IXEKPageBlockEditor* blockEditor = nullptr;   // of the page's single block
  IXEKResourceEditor* resourceEditor = nullptr;  // of the page's own resources
  bool idle = true;    // no caller holds the page
  unsigned stamp = 0;  // the use counter at the last fetch
};

/// What a page fetch reports.
struct __EKPARSELAYOUTRESULT {
  long result = 0;
  long pageCount = -1;  // known only once the chapter is laid out to its end
  __EKFLOWPOSITION flowPosition;
  long pageNumber = 0;
  double percent = 0;  // the flow position's share of the chapter, 0..1
};

struct __EKCHAPTERINFO {
  double sizeRatio = 0;  // this chapter's file size / all chapters' file sizes
  long fileSize = 0;
};

struct __EKPARSEFLOWPOSINFO {
  __EKFLOWPOSITION flowPosition;
  double percent = 0;
};

/// Layout states of a chapter.
enum : long {
  EK_CHAPTER_NOTLAID = 0,
  EK_CHAPTER_LAYING = 1,
  EK_CHAPTER_LAIDOUT = 2,
};

/// Every public operation but GetChapterNum and GetChapterInfo takes the book's lock for
/// writing for its whole run; the callbacks below run inside such an operation.
class CEPKChapter {
 public:
  /// The book is borrowed and owns the chapter; chapter counts from 1.
  CEPKChapter(CEPKBook* book, long chapter);
  virtual ~CEPKChapter();
  CEPKChapter(const CEPKChapter&) = delete;
  CEPKChapter& operator=(const CEPKChapter&) = delete;

  virtual long GetChapterNum() const { return m_lChapter; }
  /// The page numbered from 1, or from the end when negative (-1 the last: the chapter is laid
  /// out to its end first). Null on failure, with the code in result (when given): the book's
  /// layout error, EKR_CHAPTER_PAGEZERO, EKR_CHAPTER_PAGERANGE or EKR_CHAPTER_FROMEND. A page
  /// handed out stays valid until it is given back with AutoReleasePage.
  virtual CXPLObject* GetPage(long page, __EKPARSELAYOUTRESULT* result);
  /// The page holding the position; EKR_CHAPTER_NOPOSITION when no page does.
  virtual CXPLObject* GetPage(const __EKFLOWPOSITION& position, __EKPARSELAYOUTRESULT* result);
  /// The page holding a link's target: an action URL of this chapter ("ePub2KTVF://N#anchor")
  /// or a bare anchor; an unknown anchor gives the first page. EKR_CHAPTER_OTHERCHAPTER for a
  /// URL of another chapter, EKR_CHAPTER_NOPAGEDATA when the chapter's parse is gone.
  virtual CXPLObject* GetPage(const wchar_t* link, __EKPARSELAYOUTRESULT* result);
  /// The page at that share (0..1) of the chapter; EKR_CHAPTER_NOPERCENT when unmapped.
  virtual CXPLObject* GetPageByPercent(double percent, __EKPARSELAYOUTRESULT* result);
  /// Gives a fetched page back; a page this chapter did not hand out (or null) is ignored.
  /// With the book's keep count 0 the page is deleted at once; otherwise it waits until
  /// that many further pages were fetched.
  virtual void AutoReleasePage(CXPLObject* page);
  /// Drops the layout and every page not held by a caller (a held page lives until it is given
  /// back); without keepParseData the book also drops the chapter's parsed XHTML.
  virtual void Clear(bool keepParseData);
  /// Clear for a caller that holds the book's lock for writing.
  void ClearLocked(bool keepParseData);
  /// The chapter's file size and its share of the book; the book's sizing error otherwise.
  virtual long GetChapterInfo(__EKCHAPTERINFO& info);
  /// The flow position and percent a link leads to (as GetPage by link, without a page).
  virtual long GetFlowPosInfo(const wchar_t* link, __EKPARSEFLOWPOSINFO& info);
  /// Lays the chapter out through page n (n > 0) as GetPage(n) does, without building the
  /// page; the result of the layout (0, or the book's error). Measuring, the layout delivers
  /// nothing to the page records, as ParseAndPaginate's does not: for a caller that only
  /// counts next.
  long LayOutPage(long page, bool measuring = false);
  /// Lays the whole chapter out only to count its pages; builds nothing, ends in state 0.
  virtual long ParseAndPaginate(long& pageCount);
  /// Parses the chapter's content, as its first layout would, without laying anything out:
  /// the layout then starts from the parsed content. 0, or the parse's error (which the
  /// layout meets again).
  long ParseContent();

  // --- Used by the book's callbacks (under the lock of the running operation) ---
  /// 1 when there are now at least count page records; 0 for count < 1 or no memory.
  long AddToPage(long count);
  /// 1 with the node appended to page record page; 0 (node freed) when refused.
  long AddNodeToPage(long page, EKDataNodePtr node);
  /// 1 with the graph placed on page record page; 0 when refused.
  long AddGraphToPage(long page, __EKGRAPHCONTENT* graph, const __DK_MATRIX& matrix);
  /// The chapter's borders and fills crossing pages, filled by the layout.
  __EKCROSSPAGEGRAPHS* GetCrossPageGraphs() { return &m_crossPageGraphs; }

  /// The book's sizing fills it.
  void SetFileSize(long size) { m_lFileSize = size; }
  long GetFileSize() const { return m_lFileSize; }

  // --- Inspection (tools, tests) ---
  long GetState() const { return m_lState; }
  long GetKnownPageCount() const { return m_lKnownPages; }
  long GetPageRecordCount() const { return static_cast<long>(m_pages.size()); }
  /// The record of page n (from 1), or null.
  const __EKPAGEDATA* GetPageRecord(long page) const;
  /// Page objects alive in the document for this chapter, held or waiting to be deleted.
  long GetLivePageCount() const;
  /// Pages given back but still held over from a layout release, waiting for AutoReleasePage.
  long GetOrphanPageCount() const { return static_cast<long>(m_orphans.size()); }
  /// Page records compared while looking up pages given back, in all chapters since the
  /// process started (the growth checks count them).
  static long long RecordLookupSteps();
  unsigned GetUseCounter() const { return m_nUseCounter; }

 protected:
  // Lock-free bodies of the public operations; the caller holds the book's lock.
  CXPLObject* DoGetPage(long page, __EKPARSELAYOUTRESULT* result);
  CXPLObject* DoGetPageByPosition(const __EKFLOWPOSITION& position,
                                  __EKPARSELAYOUTRESULT* result);
  long DoGetFlowPos(const wchar_t* link, __EKFLOWPOSITION& position);
  /// Lays out the first page when nothing is laid out yet; 0 or the book's error.
  long EnsureLayout();
  /// What a fetch of page n (negative: from the end) lays out first; 0 or the book's error.
  long LayOutThrough(long n);
  /// Continues the layout; state 2 once the book reports the end.
  void ContinueLayout(long stopPage, long stopIndex);
  long AvailablePageCount() const;
  void FillResult(__EKPARSELAYOUTRESULT* result, long code) const;
  void ReleaseLayoutData();
  void ReleasePagesNotUsed(unsigned keep);
  void DeletePage(__EKPAGEDATA& record);
  __EKPAGEDATA* FindRecord(const CXPLObject* page);

  // Page building (CEPKChapterPage.cpp).
  CXPLObject* GetOrCreatePage(long page);
  void TryToBuildPage(__EKPAGEDATA& record);
  void ParseText(__EKPAGEDATA& record, const __EKDATANODE& node);
  void ParseImage(__EKPAGEDATA& record, const __EKDATANODE& node);
  void ParseGraph(__EKPAGEDATA& record, const __EKPAGELAYOUTGRAPH& placed);
  void ParseCrossPageGraphs(long page, __EKPAGEDATA& record, int layer);

  CEPKBook* m_pBook;  // borrowed; owns this chapter
  long m_lChapter;
  long m_lFileSize = 0;
  unsigned m_nUseCounter = 0;
  long m_lState = EK_CHAPTER_NOTLAID;
  long m_lKnownPages = 0;
  std::vector<std::unique_ptr<__EKPAGEDATA>> m_pages;  // page n at n - 1
  std::unordered_map<const CXPLObject*, __EKPAGEDATA*> m_recordOfPage;  // records with a page
  __DK_BOX m_pageBox{0, 0, 0, 0};  // document units
  __EKCROSSPAGEGRAPHS m_crossPageGraphs;
  std::list<__EKPAGEDATA*> m_releaseList;  // records in m_pages
  // Pages a caller still held when the layout was released: their records (content gone)
  // wait here until the page is given back, then the page is deleted.
  std::vector<std::unique_ptr<__EKPAGEDATA>> m_orphans;
};
