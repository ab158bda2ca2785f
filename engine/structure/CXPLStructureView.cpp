// The pagination view. Design note: a chapter is counted one page at a time with the layout
// engine's counting layout, gathering only the paragraphs one page needs: an element budget
// starts at 1, doubles while the gathered run does not fill a page, and restarts at the last
// page's element count. A chapter is marked paginated only when its last page is known, so a
// stop or a failure leaves it unreadable rather than short. The chapter boundaries found by
// the first pass are kept; a later pass recounts them and, when an earlier pass stopped before
// the end of the flow, goes on finding new ones.
#include "engine/structure/CXPLStructureView.h"

#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CXPLFlowLayoutEngine.h"
#include "engine/structure/CXPLStructureRoot.h"

#include <algorithm>
#include <new>

namespace {

constexpr uint32_t kPastEnd = 0xFFFFFFFFu;

bool Before(const __DK_FLOWPOSITION& a, const __DK_FLOWPOSITION& b) {
  return a.nParaIndex != b.nParaIndex ? a.nParaIndex < b.nParaIndex : a.nElemIndex < b.nElemIndex;
}

}  // namespace

CXPLStructureView::CXPLStructureView(CXPLStructureRoot* root) : m_pRoot(root) {
  // Without its lock (logged) the view answers no query and paginates nothing.
  if (CDKRWLock::InitializeLock(m_hLock) != DKR_OK) m_hLock = nullptr;
}

CXPLStructureView::~CXPLStructureView() {
  // Closing a book must not wait for the rest of it to be counted.
  StopThread();
  CDKRWLock::DestroyLock(m_hLock);
}

void* CXPLStructureView::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKStructureView) return static_cast<IXEKStructureView*>(this);
  if (!m_pRoot) return nullptr;
  if (id == XEK_IID_IXEKStructureRoot) return static_cast<IXEKStructureDoc*>(m_pRoot);
  return m_pRoot->QueryInterface(id);
}

void CXPLStructureView::GetPageArea(double& width, double& height) const {
  width = m_dWidth;
  height = m_dHeight;
}

void CXPLStructureView::SetPageArea(double width, double height) {
  StopThread();
  m_dWidth = width;
  m_dHeight = height;
  FormatChanged();
}

void CXPLStructureView::SetPageScale(double scale) {
  StopThread();
  m_dScale = scale;
  FormatChanged();
}

void CXPLStructureView::SetDPI(int dpi) {
  StopThread();
  m_nDPI = dpi;
  FormatChanged();
}

void CXPLStructureView::StopThread() {
  if (m_hThread) {
    // Set before the join: the thread reads it between pages and chapters.
    m_bStop = true;
    DKFinalizeThread(m_hThread);
    m_hThread = 0;
  }
  m_bStop = false;
}

void CXPLStructureView::FormatChanged() {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed() || !m_hLock) return;
  for (auto& chapter : m_chapters) {
    chapter->pages.clear();
    chapter->paginated = false;
  }
  Notify(&IDKFlowPaginationCB::OnFormatChanged);
}

void CXPLStructureView::Notify(void (IDKFlowPaginationCB::*event)()) {
  if (IDKFlowPaginationCB* callback = m_pCallback.load()) (callback->*event)();
}

void CXPLStructureView::Notify(void (IDKFlowPaginationCB::*event)(unsigned), unsigned index) {
  if (IDKFlowPaginationCB* callback = m_pCallback.load()) (callback->*event)(index);
}

DK_THREAD CXPLStructureView::StartPagination() {
  StopThread();
  m_bFinished = false;
  m_nState = XPL_PAGINATION_RUNNING;
  m_hThread = DKCreateThread(&CXPLStructureView::ThreadMain, this, 0, nullptr);
  if (m_hThread) return m_hThread;
  m_nState = XPL_PAGINATION_FAILED;
  m_bFinished = true;
  Notify(&IDKFlowPaginationCB::OnPaginationStop);
  return 1;
}

long CXPLStructureView::WaitForPaginationEnd() {
  if (!m_hThread) return 1;
  void* result = DKFinalizeThread(m_hThread);
  m_hThread = 0;
  return result ? 1 : 0;
}

void* CXPLStructureView::ThreadMain(void* arg) {
  auto* view = static_cast<CXPLStructureView*>(arg);
  const XPL_PAGINATION_STATE state = view->Run();
  // Any non-null value tells a finished pagination.
  return state == XPL_PAGINATION_FINISHED ? arg : nullptr;
}

XPL_PAGINATION_STATE CXPLStructureView::Run() {
  XPL_PAGINATION_STATE state = XPL_PAGINATION_FINISHED;
  if (!m_hLock) {
    state = XPL_PAGINATION_FAILED;
  } else {
    for (unsigned index = 0;; ++index) {
      if (m_bStop) {
        state = XPL_PAGINATION_STOPPED;
        break;
      }
      Chapter* chapter = nullptr;
      const bool known = index < m_chapters.size();
      {
        CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
        if (lock.Failed()) {
          state = XPL_PAGINATION_FAILED;
          break;
        }
        if (known) {
          chapter = m_chapters[index].get();
          chapter->pages.clear();
          chapter->paginated = false;
        } else if (!m_bBoundariesKnown) {
          std::unique_ptr<Chapter> made(new (std::nothrow) Chapter());
          if (made && !m_chapters.empty())
            made->firstPara = m_chapters.back()->firstPara + m_chapters.back()->paraCount;
          if (made) {
            chapter = made.get();
            m_chapters.push_back(std::move(made));
          }
        }
      }
      if (!chapter) {
        if (!known && !m_bBoundariesKnown) state = XPL_PAGINATION_FAILED;  // out of memory
        break;
      }
      const ChapterEnd end = PaginateChapter(*chapter, index);
      if (end == ChapterEnd::kStopped || end == ChapterEnd::kFailed) {
        state = end == ChapterEnd::kStopped ? XPL_PAGINATION_STOPPED : XPL_PAGINATION_FAILED;
        // A new chapter whose end was not found has no boundary worth keeping.
        if (!known) {
          CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
          m_chapters.pop_back();
        }
        break;
      }
      if (end == ChapterEnd::kFlowEnd && !known) {
        m_bBoundariesKnown = true;
        // Empty paragraphs after the last page break make no chapter of their own.
        if (chapter->pages.empty()) {
          CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
          m_chapters.pop_back();
          break;
        }
      }
      if (end == ChapterEnd::kFlowEnd && index + 1 >= m_chapters.size()) break;
    }
  }
  // The layout result points into this thread's gathered pieces, which are gone.
  if (CXPLFlowLayoutEngine* engine = m_pRoot ? m_pRoot->GetFlowLayoutEngine() : nullptr)
    engine->ResetFlowResult();
  m_nState = state;
  if (state == XPL_PAGINATION_FINISHED) {
    m_bFinished = true;
    Notify(&IDKFlowPaginationCB::OnPaginationEnd);
  } else {
    Notify(&IDKFlowPaginationCB::OnPaginationStop);
  }
  return state;
}

CXPLStructureView::ChapterEnd CXPLStructureView::PaginateChapter(Chapter& chapter,
                                                                 unsigned index) {
  CXPLStructureRoot& root = *m_pRoot;
  if (!root.InitFlowLayoutEngine() || !root.GetParagraphSource()) return ChapterEnd::kFailed;
  if (!(m_dScale > kMinExtent) || m_nDPI < 1 || !(m_dWidth > kMinExtent) ||
      !(m_dHeight > kMinExtent))
    return ChapterEnd::kFailed;
  CXPLFlowLayoutEngine& engine = *root.GetFlowLayoutEngine();
  CXPLFlowLayoutEngine::UseScope use(engine);
  IXPLStructureBuilder& source = *root.GetParagraphSource();
  engine.ResetFlowResult();
  engine.SetResolution(m_nDPI);
  engine.SetBoxSize(m_dWidth, m_dHeight);
  engine.SetScale(m_dScale);
  engine.SetStyleTable(root.GetStyleTableObj());

  Notify(&IDKFlowPaginationCB::OnChapterStart, index);
  __DK_FLOWPOSITION start;
  start.nParaIndex = chapter.firstPara;
  unsigned budget = 1;
  std::vector<CXPLDispPiece*> pieces;
  for (;;) {
    if (m_bStop) return ChapterEnd::kStopped;
    // Pages are fetched per page, so the whole book is never held at once.
    CXPLPageProvider pages(root.GetDocument());
    unsigned last = start.nParaIndex;
    bool stop = true;
    const bool present = source.ParseToParagraph(start.nParaIndex, &pages) == DKR_OK;
    IXPLParagraph* first = present ? root.GetFullParsedParagraph(&pages, start.nParaIndex)
                                   : nullptr;
    if (present && !(first && first->EndsWithPageBreak()))
      last = root.GetNextNonEmptyPara(&pages, start.nParaIndex, budget, &stop);
    if (last == kPastEnd) return ChapterEnd::kFailed;
    unsigned offset = 0;
    const unsigned gathered =
        present ? root.GetDispPiecesInRange(&pages, start.nParaIndex, last, pieces, &start, &offset)
                : 0;
    const unsigned count = source.GetParaCount();
    // Where the chapter ends when the gathering stopped: after the page break, or at the end
    // of the flow.
    const unsigned endPara = count == 0 ? 0 : std::min(last, count - 1) + 1;
    if (stop && offset >= gathered) {
      // Nothing left before the chapter's end: its last page reaches over what follows.
      return CompleteChapter(chapter, index, endPara, &pages);
    }
    if (offset >= gathered) {
      budget = std::min(kMaxBudget, std::max(budget, gathered) * 2);
      continue;
    }
    int fit = 0;
    bool more = false;
    if (engine.ProcessPiecesFast(&pages, &pieces, static_cast<int>(offset), fit, more) != DKR_OK)
      return ChapterEnd::kFailed;
    if (!more && !stop) {
      // The run ended before the page did: gather further.
      budget = std::min(kMaxBudget, std::max(budget, gathered) * 2);
      continue;
    }
    const unsigned left = gathered - offset;
    // Every page takes at least one element: a picture or row taller than the page still
    // advances the count.
    const unsigned taken = std::min(left, static_cast<unsigned>(std::max(fit, 1)));
    __DK_FLOWPOSITION end;
    if (taken == left) {
      end.nParaIndex = stop ? endPara : last + 1;
    } else if (root.GetElemFlowPosition(&pages, start.nParaIndex, offset + taken, end) !=
               DKR_OK) {
      return ChapterEnd::kFailed;
    }
    if (end.nParaIndex == kPastEnd) end = __DK_FLOWPOSITION{count, 0};
    unsigned pagesSoFar;
    {
      CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
      if (lock.Failed()) return ChapterEnd::kFailed;
      chapter.pages.push_back(Page{start, end});
      pagesSoFar = static_cast<unsigned>(chapter.pages.size());
    }
    if (IDKFlowPaginationCB* callback = m_pCallback.load())
      callback->OnPageAdded(index, pagesSoFar);
    if (stop && taken == left) return CompleteChapter(chapter, index, endPara, &pages);
    start = end;
    budget = std::max(1u, taken);
  }
}

CXPLStructureView::ChapterEnd CXPLStructureView::CompleteChapter(Chapter& chapter, unsigned index,
                                                                 unsigned endPara,
                                                                 CXPLPageProvider* pages) {
  const bool flowEnd =
      m_pRoot->GetParagraphSource()->ParseToParagraph(endPara, pages) != DKR_OK;
  {
    CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
    if (lock.Failed()) return ChapterEnd::kFailed;
    if (!chapter.pages.empty()) chapter.pages.back().end = __DK_FLOWPOSITION{endPara, 0};
    chapter.paraCount = endPara > chapter.firstPara ? endPara - chapter.firstPara : 0;
    chapter.paginated = true;
  }
  Notify(&IDKFlowPaginationCB::OnChapterEnd, index);
  return flowEnd ? ChapterEnd::kFlowEnd : ChapterEnd::kPageBreak;
}

unsigned CXPLStructureView::GetChapterCount() const {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (lock.Failed() || !m_hLock || !m_bFinished) return 0;
  return static_cast<unsigned>(m_chapters.size());
}

unsigned CXPLStructureView::GetPageCount(unsigned index) const {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (lock.Failed() || !m_hLock || index >= m_chapters.size()) return 0;
  const Chapter& chapter = *m_chapters[index];
  return chapter.paginated ? static_cast<unsigned>(chapter.pages.size()) : 0;
}

unsigned CXPLStructureView::GetTotalPageCount() const {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (lock.Failed() || !m_hLock || !m_bFinished) return 0;
  unsigned total = 0;
  for (const auto& chapter : m_chapters)
    if (chapter->paginated) total += static_cast<unsigned>(chapter->pages.size());
  return total;
}

long CXPLStructureView::GetPageNumber(unsigned number, unsigned& chapter, unsigned& page) const {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (lock.Failed() || !m_hLock) return XPLR_STRUCTVIEW_LOCK;
  if (!m_bFinished) return XPLR_STRUCTVIEW_NOPAGE;
  chapter = 0;
  page = 0;
  if (number == 0) return XPLR_STRUCTVIEW_OK;
  unsigned before = 0;
  for (unsigned i = 0; i < m_chapters.size(); ++i) {
    const Chapter& c = *m_chapters[i];
    const unsigned n = c.paginated ? static_cast<unsigned>(c.pages.size()) : 0;
    if (number - before <= n) {
      chapter = i;
      page = number - before;
      return XPLR_STRUCTVIEW_OK;
    }
    before += n;
  }
  return XPLR_STRUCTVIEW_OUTOFRANGE;
}

long CXPLStructureView::GetPageFlowRange(unsigned index, unsigned page, __DK_FLOWPOSITION& start,
                                         __DK_FLOWPOSITION& end) const {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (lock.Failed() || !m_hLock) return XPLR_STRUCTVIEW_LOCK;
  if (index >= m_chapters.size()) return XPLR_STRUCTVIEW_NOPAGE;
  const Chapter& chapter = *m_chapters[index];
  if (!chapter.paginated || page < 1 || page > chapter.pages.size())
    return XPLR_STRUCTVIEW_NOPAGE;
  start = chapter.pages[page - 1].start;
  end = chapter.pages[page - 1].end;
  return XPLR_STRUCTVIEW_OK;
}

long CXPLStructureView::GetFlowPosPageNumber(const __DK_FLOWPOSITION& pos, unsigned& index,
                                             unsigned& page) const {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (lock.Failed() || !m_hLock) return XPLR_STRUCTVIEW_LOCK;
  index = 0;
  for (unsigned i = 0; i < m_chapters.size(); ++i) {
    const Chapter& chapter = *m_chapters[i];
    if (!chapter.paginated || chapter.pages.empty()) continue;
    index = i;
    if (Before(pos, chapter.pages.front().start) || !Before(pos, chapter.pages.back().end))
      continue;
    for (unsigned p = 0; p < chapter.pages.size(); ++p) {
      if (!Before(pos, chapter.pages[p].start) && Before(pos, chapter.pages[p].end)) {
        page = p + 1;
        return XPLR_STRUCTVIEW_OK;
      }
    }
  }
  return XPLR_STRUCTVIEW_NOPAGE;
}
