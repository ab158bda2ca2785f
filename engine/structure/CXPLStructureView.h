// CXPLStructureView: counts a structure root's whole flow into pages of one size on a thread
// of its own. The flow is cut into chapters at paragraphs that end with a page break; each
// chapter is counted page by page with the root's flow layout engine. Readers see a chapter's
// pages once the chapter is complete.
//
// Threads: the commands and queries come from the root's user (one thread); the pagination
// thread writes the chapter list under the view's reader/writer lock and calls the callback.
// While it runs it uses the root's paragraph source, cache and layout engine, so the root
// must not be rendered, hit-tested or searched until WaitForPaginationEnd or a stop.
#pragma once
#include "engine/base/CDKRWLock.h"
#include "engine/base/DKThread.h"
#include "engine/structure/IXEKStructureDoc.h"

#include <atomic>
#include <memory>
#include <vector>

class CXPLPageProvider;
class CXPLStructureRoot;

class CXPLStructureView : public IXEKStructureView {
 public:
  /// One chapter's pages in flow order; the list may be read only once paginated is set.
  struct Page {
    __DK_FLOWPOSITION start;  // first element on the page
    __DK_FLOWPOSITION end;    // the next page's start; (paragraph count, 0) at the end
  };
  struct Chapter {
    std::vector<Page> pages;
    bool paginated = false;  // the page list is complete
    unsigned firstPara = 0;
    unsigned paraCount = 0;
  };

  /// A view of root (borrowed; the root owns the view and destroys it before its flow).
  explicit CXPLStructureView(CXPLStructureRoot* root);
  /// Stops a running pagination (the thread ends at its next page) and joins it.
  ~CXPLStructureView() override;
  CXPLStructureView(const CXPLStructureView&) = delete;
  CXPLStructureView& operator=(const CXPLStructureView&) = delete;

  /// 162 the view, 73 the root's IXEKStructureDoc; any other id is the root's answer.
  void* QueryInterface(XEK_IID id) override;

  void GetPageArea(double& width, double& height) const override;
  // The setters stop a running pagination, store the value and drop every chapter's pages
  // (chapter boundaries stay); OnFormatChanged follows with the write lock held.
  void SetPageArea(double width, double height) override;
  double GetPageScale() const override { return m_dScale; }
  void SetPageScale(double scale) override;
  int GetDPI() const override { return m_nDPI; }
  void SetDPI(int dpi) override;
  void SetPaginationCB(IDKFlowPaginationCB* callback) override { m_pCallback = callback; }

  /// Stops and joins a running pagination, then starts a new thread: its handle, or 1 (after
  /// OnPaginationStop, the finished flag set) when no thread could be made.
  DK_THREAD StartPagination() override;
  bool IsPaginationFinished() const override { return m_bFinished; }
  /// 1 without a thread or when the thread paginated everything; 0 when it stopped or failed.
  long WaitForPaginationEnd() override;
  /// How the last pagination ended (XPL_PAGINATION_RUNNING while a thread is alive).
  XPL_PAGINATION_STATE GetPaginationState() const override { return m_nState; }

  unsigned GetChapterCount() const override;
  unsigned GetPageCount(unsigned chapter) const override;
  unsigned GetTotalPageCount() const override;
  long GetPageNumber(unsigned number, unsigned& chapter, unsigned& page) const override;
  long GetPageFlowRange(unsigned chapter, unsigned page, __DK_FLOWPOSITION& start,
                        __DK_FLOWPOSITION& end) const override;
  long GetFlowPosPageNumber(const __DK_FLOWPOSITION& pos, unsigned& chapter,
                            unsigned& page) const override;

 private:
  /// How counting one chapter ended.
  enum class ChapterEnd { kPageBreak, kFlowEnd, kStopped, kFailed };

  static void* ThreadMain(void* view);
  XPL_PAGINATION_STATE Run();
  /// Counts chapter's pages from its first paragraph; marks it paginated only when complete.
  ChapterEnd PaginateChapter(Chapter& chapter, unsigned index);
  /// The chapter ends before paragraph endPara: its last page reaches there, it is readable.
  ChapterEnd CompleteChapter(Chapter& chapter, unsigned index, unsigned endPara,
                             CXPLPageProvider* pages);
  void StopThread();
  void FormatChanged();
  void Notify(void (IDKFlowPaginationCB::*event)());
  void Notify(void (IDKFlowPaginationCB::*event)(unsigned), unsigned index);

  // The element budget doubles while a gathered run does not fill a page; capped so that it
  // never wraps.
  static constexpr unsigned kMaxBudget = 0x40000000u;
  static constexpr double kMinExtent = 0.0001;  // scale, width and height must exceed it

  mutable DK_RWLOCK_HANDLE m_hLock = nullptr;  // guards m_chapters and their pages
  CXPLStructureRoot* m_pRoot;                  // borrowed
  std::atomic<IDKFlowPaginationCB*> m_pCallback{nullptr};  // borrowed
  DK_THREAD m_hThread = 0;
  // The format is written only while no thread runs.
  double m_dWidth = 0;
  double m_dHeight = 0;
  double m_dScale = 1.0;
  int m_nDPI = 96;
  std::vector<std::unique_ptr<Chapter>> m_chapters;  // flow order
  bool m_bBoundariesKnown = false;  // the last chapter reaches the end of the flow (thread)
  std::atomic<bool> m_bFinished{false};
  std::atomic<bool> m_bStop{false};
  std::atomic<XPL_PAGINATION_STATE> m_nState{XPL_PAGINATION_IDLE};
};
