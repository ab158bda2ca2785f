// The chapter's layout states, page fetches and the lifetime of its page objects.
//
// A chapter is laid out in steps: the first fetch lays out about one page, later ones extend the
// layout in batches of at least eight pages or up to the position asked for, and only a page
// counted from the end (or a position near it) runs the layout to the chapter's end. Page
// records collect what the layout delivers; a record's page object is built at its first fetch.
//
// Page objects: fetched (held) → given back (idle, on the release list) → deleted from the
// document once `keep` further fetches have passed → rebuilt from the record when fetched again.
// Releasing the layout deletes every idle page, but a page a caller still holds stays valid: it
// moves to the orphans, and AutoReleasePage deletes it when it comes back.
#include "engine/epub/CEPKChapter.h"

#include "engine/base/CDKRWLock.h"
#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/CEKLayoutProcessor.h"
#include "engine/epub/CEPKBook.h"

#include <algorithm>
#include <atomic>
#include <cwchar>

namespace {

std::atomic<long long> g_recordLookupSteps{0};

const wchar_t kActionHead[] = L"ePub2KTVF://";
constexpr size_t kActionHeadLength = sizeof(kActionHead) / sizeof(kActionHead[0]) - 1;
constexpr long kLayoutBatch = 8;

}  // namespace

CEPKChapter::CEPKChapter(CEPKBook* book, long chapter) : m_pBook(book), m_lChapter(chapter) {}

CEPKChapter::~CEPKChapter() {
  ReleaseLayoutData();
  // Held pages stay with the document, which the closing book destroys with them.
  m_orphans.clear();
}

// ---- Layout states

long CEPKChapter::EnsureLayout() {
  if (m_lState != EK_CHAPTER_NOTLAID) return 0;
  __DK_BOX box{0, 0, 0, 0};
  long rc = m_pBook->ParseAndLayoutChapter(m_lChapter, box, nullptr);
  if (rc != 0) return rc;
  m_pageBox = box;
  m_lState = EK_CHAPTER_LAYING;
  // The first step lays out about one page; ask how many the driver finished.
  ContinueLayout(1, 0);
  return 0;
}

void CEPKChapter::ContinueLayout(long stopPage, long stopIndex) {
  if (m_lState != EK_CHAPTER_LAYING) return;
  long known = m_lKnownPages;
  const long more = m_pBook->ContinueLayoutChapter(m_lChapter, stopPage, stopIndex, known);
  if (known > m_lKnownPages) m_lKnownPages = known;
  if (more == 0) m_lState = EK_CHAPTER_LAIDOUT;
  // A page the layout left empty has no record yet; it is still a page.
  if (m_lKnownPages > 0) AddToPage(m_lKnownPages);
}

long CEPKChapter::AvailablePageCount() const {
  return m_lState == EK_CHAPTER_LAIDOUT ? static_cast<long>(m_pages.size()) : m_lKnownPages;
}

void CEPKChapter::FillResult(__EKPARSELAYOUTRESULT* result, long code) const {
  if (!result) return;
  result->result = code;
  result->pageCount =
      m_lState == EK_CHAPTER_LAIDOUT ? static_cast<long>(m_pages.size()) : -1;
}

// ---- Page fetches

CXPLObject* CEPKChapter::GetPage(long page, __EKPARSELAYOUTRESULT* result) {
  CDKRWLock lock(m_pBook->GetLock(), DK_RWLOCK_WRITE);
  if (!m_pBook->GetLock() || lock.Failed()) {
    FillResult(result, DKR_LOCK_FAILED);
    return nullptr;
  }
  return DoGetPage(page, result);
}

long CEPKChapter::LayOutPage(long page, bool measuring) {
  if (page < 1) return EKR_CHAPTER_PAGEZERO;
  CDKRWLock lock(m_pBook->GetLock(), DK_RWLOCK_WRITE);
  if (!m_pBook->GetLock() || lock.Failed()) return DKR_LOCK_FAILED;
  if (measuring) m_pBook->SetMeasuring(true);
  const long rc = LayOutThrough(page);
  if (measuring) m_pBook->SetMeasuring(false);
  return rc;
}

long CEPKChapter::LayOutThrough(long n) {
  long rc = EnsureLayout();
  if (rc != 0) return rc;
  if (m_lState == EK_CHAPTER_LAYING) {
    if (n < 0) {
      ContinueLayout(0, 0);
    } else if (n > m_lKnownPages) {
      ContinueLayout(std::max(m_lKnownPages + kLayoutBatch, n), 0);
    }
  }
  return 0;
}

CXPLObject* CEPKChapter::DoGetPage(long n, __EKPARSELAYOUTRESULT* result) {
  if (n == 0) {
    FillResult(result, EKR_CHAPTER_PAGEZERO);
    return nullptr;
  }
  long rc = LayOutThrough(n);
  if (rc != 0) {
    FillResult(result, rc);
    return nullptr;
  }
  const long count = AvailablePageCount();
  if (n < 0) {
    if (m_lState != EK_CHAPTER_LAIDOUT || -n > count) {
      FillResult(result, EKR_CHAPTER_FROMEND);
      return nullptr;
    }
    n = count + n + 1;
  } else if (n > count) {
    FillResult(result, EKR_CHAPTER_PAGERANGE);
    return nullptr;
  }
  CXPLObject* page = GetOrCreatePage(n);
  if (result) {
    result->pageNumber = n;
    CEKLayoutProcessor* layout = m_pBook->GetLayoutProcessor();
    __EKFIXEDPOSITION fixed;
    fixed.page = n;
    __EKFLOWPOSITION start;
    if (layout && layout->GetFlowPosition(m_lChapter, fixed, start) == 0) {
      result->flowPosition = start;
      double percent = 0;
      if (layout->GetPositionPercent(m_lChapter, start, percent) == 0) result->percent = percent;
    }
  }
  FillResult(result, 0);
  return page;
}

CXPLObject* CEPKChapter::GetPage(const __EKFLOWPOSITION& position,
                                 __EKPARSELAYOUTRESULT* result) {
  CDKRWLock lock(m_pBook->GetLock(), DK_RWLOCK_WRITE);
  if (!m_pBook->GetLock() || lock.Failed()) {
    FillResult(result, DKR_LOCK_FAILED);
    return nullptr;
  }
  long rc = EnsureLayout();
  if (rc != 0) {
    FillResult(result, rc);
    return nullptr;
  }
  return DoGetPageByPosition(position, result);
}

CXPLObject* CEPKChapter::DoGetPageByPosition(const __EKFLOWPOSITION& position,
                                             __EKPARSELAYOUTRESULT* result) {
  // Laid out until the page after the position's piece is complete.
  ContinueLayout(0, position.lMainIndex + 1);
  CEKLayoutProcessor* layout = m_pBook->GetLayoutProcessor();
  __EKFIXEDPOSITION fixed;
  if (!layout || layout->GetFixedPosition(m_lChapter, position, fixed) != 0 || fixed.page < 1 ||
      fixed.page > static_cast<long>(m_pages.size())) {
    FillResult(result, EKR_CHAPTER_NOPOSITION);
    return nullptr;
  }
  CXPLObject* page = GetOrCreatePage(fixed.page);
  if (result) {
    result->flowPosition = position;
    result->pageNumber = fixed.page;
    double percent = 0;
    if (layout->GetPositionPercent(m_lChapter, position, percent) == 0) result->percent = percent;
  }
  FillResult(result, 0);
  return page;
}

long CEPKChapter::DoGetFlowPos(const wchar_t* link, __EKFLOWPOSITION& position) {
  position = __EKFLOWPOSITION();
  long rc = EnsureLayout();
  if (rc != 0) return rc;
  const wchar_t* anchor = link;
  if (link && std::wcsncmp(link, kActionHead, kActionHeadLength) == 0) {
    const wchar_t* p = link + kActionHeadLength;
    unsigned long number = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
      number = number * 10 + static_cast<unsigned long>(*p - L'0');
      if (number > 0x7fffffffUL) break;  // no chapter has such a number
    }
    if (number != static_cast<unsigned long>(m_lChapter)) return EKR_CHAPTER_OTHERCHAPTER;
    const wchar_t* hash = std::wcschr(link + kActionHeadLength, L'#');
    anchor = hash ? hash + 1 : nullptr;
  } else if (anchor && *anchor == L'#') {
    ++anchor;
  }
  if (!anchor || !*anchor) return 0;  // the chapter's start

  CEKBaseBook* base = m_pBook->GetBaseBook();
  const __EKHTMLPAGEDATA* data = nullptr;
  if (base && m_lChapter >= 1 && m_lChapter <= base->GetChapterCount()) {
    const __EKHTMLPAGE* page = base->chapters[static_cast<size_t>(m_lChapter - 1)];
    if (page) data = page->pageData.get();
  }
  if (!data) return EKR_CHAPTER_NOPAGEDATA;
  auto found = data->anchors.find(CUnicodeString(anchor));
  if (found != data->anchors.end()) position.lMainIndex = found->second;
  return 0;
}

CXPLObject* CEPKChapter::GetPage(const wchar_t* link, __EKPARSELAYOUTRESULT* result) {
  CDKRWLock lock(m_pBook->GetLock(), DK_RWLOCK_WRITE);
  if (!m_pBook->GetLock() || lock.Failed()) {
    FillResult(result, DKR_LOCK_FAILED);
    return nullptr;
  }
  __EKFLOWPOSITION position;
  long rc = DoGetFlowPos(link, position);
  if (rc != 0) {
    FillResult(result, rc);
    return nullptr;
  }
  return DoGetPageByPosition(position, result);
}

CXPLObject* CEPKChapter::GetPageByPercent(double percent, __EKPARSELAYOUTRESULT* result) {
  CDKRWLock lock(m_pBook->GetLock(), DK_RWLOCK_WRITE);
  if (!m_pBook->GetLock() || lock.Failed()) {
    FillResult(result, DKR_LOCK_FAILED);
    return nullptr;
  }
  long rc = EnsureLayout();
  if (rc != 0) {
    FillResult(result, rc);
    return nullptr;
  }
  CEKLayoutProcessor* layout = m_pBook->GetLayoutProcessor();
  __EKFLOWPOSITION position;
  if (!layout || layout->GetFlowPosition(m_lChapter, percent, position) != 0) {
    FillResult(result, EKR_CHAPTER_NOPERCENT);
    return nullptr;
  }
  return DoGetPageByPosition(position, result);
}

long CEPKChapter::GetFlowPosInfo(const wchar_t* link, __EKPARSEFLOWPOSINFO& info) {
  CDKRWLock lock(m_pBook->GetLock(), DK_RWLOCK_WRITE);
  if (!m_pBook->GetLock() || lock.Failed()) return DKR_LOCK_FAILED;
  info = __EKPARSEFLOWPOSINFO();
  long rc = DoGetFlowPos(link, info.flowPosition);
  if (rc != 0) return rc;
  CEKLayoutProcessor* layout = m_pBook->GetLayoutProcessor();
  double percent = 0;
  if (layout && layout->GetPositionPercent(m_lChapter, info.flowPosition, percent) == 0)
    info.percent = percent;
  return 0;
}

// ---- Giving pages back

long long CEPKChapter::RecordLookupSteps() { return g_recordLookupSteps.load(); }

__EKPAGEDATA* CEPKChapter::FindRecord(const CXPLObject* page) {
  if (!page) return nullptr;
  // By the page object: a chapter of a hundred thousand pages is turned through page by
  // page, and each page is given back once.
  g_recordLookupSteps.fetch_add(1, std::memory_order_relaxed);
  auto it = m_recordOfPage.find(page);
  return it == m_recordOfPage.end() ? nullptr : it->second;
}

void CEPKChapter::AutoReleasePage(CXPLObject* page) {
  if (!page) return;
  CDKRWLock lock(m_pBook->GetLock(), DK_RWLOCK_WRITE);
  if (!m_pBook->GetLock() || lock.Failed()) return;
  for (auto it = m_orphans.begin(); it != m_orphans.end(); ++it) {
    if ((*it)->page == page) {
      DeletePage(**it);
      m_orphans.erase(it);
      return;
    }
  }
  __EKPAGEDATA* record = FindRecord(page);
  if (!record) return;
  const unsigned keep = m_pBook->GetKeepPageCount();
  if (keep == 0) {
    DeletePage(*record);
    record->idle = true;
    m_releaseList.remove(record);
    return;
  }
  if (record->idle) return;
  if (!m_releaseList.empty()) ReleasePagesNotUsed(keep);
  record->idle = true;
  if (std::find(m_releaseList.begin(), m_releaseList.end(), record) == m_releaseList.end())
    m_releaseList.push_back(record);
}

void CEPKChapter::ReleasePagesNotUsed(unsigned keep) {
  for (auto it = m_releaseList.begin(); it != m_releaseList.end();) {
    __EKPAGEDATA* record = *it;
    if (!record->page) {
      it = m_releaseList.erase(it);
      continue;
    }
    // Fetched again, or given back fewer than `keep` fetches ago: stays for now.
    if (!record->idle || static_cast<unsigned long>(record->stamp) + keep > m_nUseCounter) {
      ++it;
      continue;
    }
    DeletePage(*record);
    it = m_releaseList.erase(it);
  }
}

// ---- Releasing the layout

void CEPKChapter::ReleaseLayoutData() {
  if (m_lState == EK_CHAPTER_NOTLAID && m_pages.empty()) return;
  m_releaseList.clear();
  for (auto it = m_pages.rbegin(); it != m_pages.rend(); ++it) {
    __EKPAGEDATA& record = **it;
    if (!record.page) continue;
    if (record.idle) {
      DeletePage(record);
      continue;
    }
    // A caller holds this page: it stays in the document until it is given back.
    std::unique_ptr<__EKPAGEDATA> orphan(new (std::nothrow) __EKPAGEDATA());
    if (!orphan) continue;  // the document keeps the page until the book closes
    orphan->page = record.page;
    orphan->idle = false;
    m_orphans.push_back(std::move(orphan));
    record.page = nullptr;
    record.blockEditor = nullptr;
    record.resourceEditor = nullptr;
  }
  m_pages.clear();  // nodes and placed graphs go with their records
  m_recordOfPage.clear();
  m_lKnownPages = 0;
  m_nUseCounter = 0;
  CEKLayoutProcessor::ClearCrossPageGraphs(m_crossPageGraphs);
  m_pBook->ClearChapterCache(m_lChapter);
  if (CEKLayoutProcessor* layout = m_pBook->GetLayoutProcessor())
    layout->ReleaseChapter(m_lChapter, true);
  m_lState = EK_CHAPTER_NOTLAID;
}

void CEPKChapter::Clear(bool keepParseData) {
  CDKRWLock lock(m_pBook->GetLock(), DK_RWLOCK_WRITE);
  if (!m_pBook->GetLock() || lock.Failed()) return;
  ClearLocked(keepParseData);
}

void CEPKChapter::ClearLocked(bool keepParseData) {
  ReleaseLayoutData();
  if (!keepParseData) m_pBook->ReleaseChapterParseData(m_lChapter);
}

// ---- Sizes and counts

long CEPKChapter::GetChapterInfo(__EKCHAPTERINFO& info) {
  info = __EKCHAPTERINFO();
  if (m_pBook->GetTotalChapterSize() == 0) {
    long rc = m_pBook->GenerateChapterInfo();
    if (rc != 0) return rc;
  }
  const long total = m_pBook->GetTotalChapterSize();
  info.fileSize = m_lFileSize;
  info.sizeRatio = total > 0 ? static_cast<double>(m_lFileSize) / static_cast<double>(total) : 0;
  return 0;
}

long CEPKChapter::ParseAndPaginate(long& pageCount) {
  pageCount = 0;
  CDKRWLock lock(m_pBook->GetLock(), DK_RWLOCK_WRITE);
  if (!m_pBook->GetLock() || lock.Failed()) return DKR_LOCK_FAILED;
  __DK_BOX box{0, 0, 0, 0};
  long count = 0;
  // A layout already under way (the pages object's first page, a reader's batches) is
  // measured on from where it stopped: it stops only at block boundaries, and going on from
  // there breaks the pages as a layout from the start would.
  long rc = m_lState != EK_CHAPTER_NOTLAID && m_pBook->CountChapterOn(m_lChapter, count)
                ? 0
                : m_pBook->ParseAndLayoutChapter(m_lChapter, box, &count);
  ReleaseLayoutData();
  if (rc != 0) return rc;
  pageCount = count;
  return 0;
}

long CEPKChapter::ParseContent() {
  CDKRWLock lock(m_pBook->GetLock(), DK_RWLOCK_WRITE);
  if (!m_pBook->GetLock() || lock.Failed()) return DKR_LOCK_FAILED;
  return m_pBook->ParseChapter(m_lChapter);
}

// ---- What the layout delivers

long CEPKChapter::AddToPage(long count) {
  if (count < 1) return 0;
  while (static_cast<long>(m_pages.size()) < count) {
    std::unique_ptr<__EKPAGEDATA> record(new (std::nothrow) __EKPAGEDATA());
    if (!record) return 0;
    m_pages.push_back(std::move(record));
  }
  return 1;
}

long CEPKChapter::AddNodeToPage(long page, EKDataNodePtr node) {
  if (page < 1 || page > static_cast<long>(m_pages.size()) || !node) return 0;
  __EKPAGECONTENTITEM item;
  item.node = std::move(node);
  m_pages[static_cast<size_t>(page - 1)]->content.push_back(std::move(item));
  return 1;
}

long CEPKChapter::AddGraphToPage(long page, __EKGRAPHCONTENT* graph, const __DK_MATRIX& matrix) {
  if (page < 1 || page > static_cast<long>(m_pages.size()) || !graph) return 0;
  std::unique_ptr<__EKPAGELAYOUTGRAPH> placed(new (std::nothrow) __EKPAGELAYOUTGRAPH());
  if (!placed) return 0;
  placed->graph = graph;
  placed->matrix = matrix;
  __EKPAGECONTENTITEM item;
  item.graph = std::move(placed);
  m_pages[static_cast<size_t>(page - 1)]->content.push_back(std::move(item));
  return 1;
}

// ---- Inspection

const __EKPAGEDATA* CEPKChapter::GetPageRecord(long page) const {
  if (page < 1 || page > static_cast<long>(m_pages.size())) return nullptr;
  return m_pages[static_cast<size_t>(page - 1)].get();
}

long CEPKChapter::GetLivePageCount() const {
  long live = static_cast<long>(m_orphans.size());
  for (const std::unique_ptr<__EKPAGEDATA>& record : m_pages) {
    if (record->page) ++live;
  }
  return live;
}
