// The pagination view over generated books (pagination_books.py, autobuild_fixtures.py):
// chapters at page breaks, pages that join up and cover every element once, page numbers of
// flow positions, a picture taller than the page, format changes and failures; then the
// thread table (stops, restarts and closing the book while the thread runs), sequenced by
// the callback's events, and a reader drawing fixed pages beside the pagination thread.
#include "engine/base/DKThread.h"
#include "engine/layout/core/MPEngineStartHook.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/page/device/DKOutputTypes.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/structure/CXPLStructureView.h"
#include "engine/structure/XPLStructureStartHook.h"
#include "tests/engine/model/ktvf_testutil.h"
#include "tests/engine/page/text/text_fixture.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kLongParagraphs = 2000;

const std::string& Books() {
  static qx::test::TempDir* dir = [] {
    auto* made = new qx::test::TempDir();
    std::string out;
    const std::string src = qx::test::SourceDir() + "/tests/engine/structure/";
    int rc = qx::test::RunCommand("python3 -B " + src + "pagination_books.py " + made->path() +
                                      " --long " + std::to_string(kLongParagraphs),
                                  &out);
    EXPECT_EQ(0, rc) << out;
    rc = qx::test::RunCommand("python3 -B " + src + "autobuild_fixtures.py " + made->path(), &out);
    EXPECT_EQ(0, rc) << out;
    return made;
  }();
  return dir->path();
}

/// The paragraphs that end with a page break in breaks.ktvf (its JSON's "breaks" list).
unsigned ExpectedBreaks() {
  std::ifstream in(Books() + "/breaks.ktvf.json");
  std::stringstream text;
  text << in.rdbuf();
  const std::string json = text.str();
  const size_t open = json.find("\"breaks\": [");
  const size_t close = json.find(']', open);
  if (open == std::string::npos || close == std::string::npos) return 0;
  const std::string list = json.substr(open + 11, close - open - 11);
  if (list.empty()) return 0;
  unsigned commas = 0;
  for (char c : list) commas += c == ',';
  return commas + 1;
}

bool operator==(const __DK_FLOWPOSITION& a, const __DK_FLOWPOSITION& b) {
  return a.nParaIndex == b.nParaIndex && a.nElemIndex == b.nElemIndex;
}

std::string Str(const __DK_FLOWPOSITION& p) {
  return std::to_string(p.nParaIndex) + "," + std::to_string(p.nElemIndex);
}

/// Records every event in order and lets a test wait for a chosen page of a chapter.
class Recorder : public IDKFlowPaginationCB {
 public:
  Recorder() : reached_(DKCreateEvent(true, false)), ended_(DKCreateEvent(true, false)) {}
  ~Recorder() override {
    DKDestroyEvent(reached_);
    DKDestroyEvent(ended_);
  }
  /// reached() is set once page `page` of chapter `chapter` has been added.
  void WaitFor(unsigned chapter, unsigned page) {
    std::lock_guard<std::mutex> lock(mutex_);
    waitChapter_ = chapter;
    waitPage_ = page;
  }
  void WaitReached() { DKWaitEvent(reached_, -1); }
  void WaitEnded() { DKWaitEvent(ended_, -1); }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
    DKResetEvent(reached_);
    DKResetEvent(ended_);
  }
  unsigned Count(const std::string& event) {
    unsigned n = 0;
    for (const std::string& e : Events()) n += e == event;
    return n;
  }

  void OnFormatChanged() override { Add("format"); }
  void OnChapterStart(unsigned chapter) override { Add("start " + std::to_string(chapter)); }
  void OnPageAdded(unsigned chapter, unsigned pages) override {
    bool hit;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      hit = chapter == waitChapter_ && pages == waitPage_;
    }
    if (hit) DKSetEvent(reached_);
  }
  void OnChapterEnd(unsigned chapter) override { Add("end " + std::to_string(chapter)); }
  void OnPaginationEnd() override {
    Add("finished");
    DKSetEvent(ended_);
  }
  void OnPaginationStop() override {
    Add("stopped");
    DKSetEvent(ended_);
  }

 private:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
  }
  DK_EVENT reached_;
  DK_EVENT ended_;
  std::mutex mutex_;
  std::vector<std::string> events_;
  unsigned waitChapter_ = ~0u, waitPage_ = ~0u;
};

class StructureView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    XEKAddStartHook(XPLStructureStartHook());
    XEKAddStartHook(MPEngineStartHook());
    text_test::StartEngine();
  }
  void TearDown() override { Close(); }
  void Close() {
    if (file_) XEK_DestroyKTVFFile(file_);
    file_ = nullptr;
  }
  /// The structure root of a book: stored, or built from its pages.
  CXPLStructureRoot* Open(const std::string& name, bool built = false) {
    Close();
    IXEKKTVFFile* file = nullptr;
    EXPECT_EQ(0, XEK_CreateKTVFFile(file));
    EXPECT_EQ(0, file->Open(ktvf_test::W(Books() + "/" + name).c_str(), 0)) << name;
    file_ = static_cast<CXPLKTVFFile*>(file);
    IXEKDoc* doc = nullptr;
    EXPECT_EQ(0, file_->OpenDoc(doc, 0));
    if (!doc) return nullptr;
    auto* document = static_cast<CXPLDocument*>(doc);
    return static_cast<CXPLStructureRoot*>(built ? document->GetAutoBuildStructureDoc()
                                                 : document->GetStructureDoc());
  }
  /// The root's view through its public id, with the page box set.
  static IXEKStructureView* View(CXPLStructureRoot* root, double width, double height,
                                 Recorder* recorder) {
    auto* view = static_cast<IXEKStructureView*>(root->QueryInterface(XEK_IID_IXEKStructureView));
    EXPECT_NE(nullptr, view);
    if (!view) return nullptr;
    EXPECT_EQ(view, root->QueryInterface(XEK_IID_IXEKStructureView));
    EXPECT_EQ(static_cast<IXEKStructureDoc*>(root),
              view->QueryInterface(XEK_IID_IXEKStructureRoot));
    view->SetPageArea(width, height);
    view->SetPaginationCB(recorder);
    return view;
  }
  /// Every page in document order with its chapter.
  struct Numbered {
    unsigned chapter;
    __DK_FLOWPOSITION start, end;
  };
  static std::vector<Numbered> AllPages(IXEKStructureView* view) {
    std::vector<Numbered> pages;
    for (unsigned c = 0; c < view->GetChapterCount(); ++c) {
      for (unsigned p = 1; p <= view->GetPageCount(c); ++p) {
        Numbered n{c, {}, {}};
        EXPECT_EQ(0, view->GetPageFlowRange(c, p, n.start, n.end));
        pages.push_back(n);
      }
    }
    return pages;
  }
  static unsigned Elements(CXPLStructureRoot* root, unsigned para) {
    CXPLPageProvider pages(root->GetDocument());
    IXPLParagraph* paragraph = root->GetFullParsedParagraph(&pages, para);
    return paragraph ? paragraph->GetElementCount() : 0;
  }
  /// Pages join up (a gap holds no element: the paragraphs of a chapter without pages), every
  /// page holds at least one element, the first starts the flow and the last ends it; every
  /// page's start names that page.
  static void CheckCover(CXPLStructureRoot* root, IXEKStructureView* view) {
    const std::vector<Numbered> pages = AllPages(view);
    ASSERT_FALSE(pages.empty());
    root->ParseToEnd();
    const unsigned paragraphs = root->GetParagraphSource()->GetParaCount();
    EXPECT_EQ("0,0", Str(pages.front().start));
    EXPECT_EQ(Str(__DK_FLOWPOSITION{paragraphs, 0}), Str(pages.back().end));
    unsigned number = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
      const Numbered& page = pages[i];
      SCOPED_TRACE("page " + std::to_string(i + 1) + " " + Str(page.start) + "-" +
                   Str(page.end));
      ++number;
      // At least one element: the start is an element of its paragraph, before the end.
      EXPECT_LT(page.start.nElemIndex, Elements(root, page.start.nParaIndex));
      EXPECT_TRUE(page.start.nParaIndex < page.end.nParaIndex ||
                  page.start.nElemIndex < page.end.nElemIndex);
      unsigned chapter = 99, numberInChapter = 0;
      EXPECT_EQ(0, view->GetFlowPosPageNumber(page.start, chapter, numberInChapter));
      unsigned c2 = 99, p2 = 0;
      EXPECT_EQ(0, view->GetPageNumber(number, c2, p2));
      EXPECT_EQ(page.chapter, chapter);
      EXPECT_EQ(c2, chapter);
      EXPECT_EQ(p2, numberInChapter);
      if (i + 1 == pages.size()) break;
      const __DK_FLOWPOSITION& next = pages[i + 1].start;
      if (page.end == next) continue;
      // Only whole paragraphs without elements may lie between.
      EXPECT_EQ(0u, page.end.nElemIndex);
      EXPECT_EQ(0u, next.nElemIndex);
      EXPECT_LT(page.end.nParaIndex, next.nParaIndex);
      for (unsigned p = page.end.nParaIndex; p < next.nParaIndex; ++p)
        EXPECT_EQ(0u, Elements(root, p)) << "paragraph " << p;
    }
    unsigned c = 0, p = 0;
    EXPECT_EQ(1, view->GetFlowPosPageNumber(pages.back().end, c, p));
    EXPECT_EQ(5, view->GetPageNumber(number + 1, c, p));
  }

  CXPLKTVFFile* file_ = nullptr;
};

struct BoxCase {
  const char* name;
  double width, height;
};
const BoxCase kBoxes[] = {
    {"phone page", 480, 800},
    {"small page", 200, 150},
};

TEST_F(StructureView, ChaptersEndAtPageBreaksAndPagesCoverTheFlowOnce) {
  for (const BoxCase& box : kBoxes) {
    SCOPED_TRACE(box.name);
    CXPLStructureRoot* root = Open("breaks.ktvf");
    ASSERT_NE(nullptr, root);
    Recorder recorder;
    IXEKStructureView* view = View(root, box.width, box.height, &recorder);
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(0u, view->GetChapterCount());
    view->StartPagination();
    EXPECT_EQ(1, view->WaitForPaginationEnd());
    EXPECT_EQ(1, view->WaitForPaginationEnd());  // no thread left
    EXPECT_TRUE(view->IsPaginationFinished());
    EXPECT_EQ(XPL_PAGINATION_FINISHED, view->GetPaginationState());
    const unsigned chapters = view->GetChapterCount();
    EXPECT_EQ(ExpectedBreaks() + 1, chapters);
    unsigned total = 0;
    for (unsigned c = 0; c < chapters; ++c) total += view->GetPageCount(c);
    EXPECT_EQ(total, view->GetTotalPageCount());
    CheckCover(root, view);
    // A picture taller than the page takes a page of its own and the flow goes on.
    unsigned chapter = 0, page = 0;
    ASSERT_EQ(0, view->GetFlowPosPageNumber(__DK_FLOWPOSITION{30, 6}, chapter, page));
    __DK_FLOWPOSITION start, end;
    ASSERT_EQ(0, view->GetPageFlowRange(chapter, page, start, end));
    EXPECT_EQ("30,6", Str(start));
    EXPECT_EQ("30,7", Str(end));
    std::vector<std::string> events = recorder.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ("finished", events.back());
    EXPECT_EQ(0u, recorder.Count("stopped"));
    for (unsigned c = 0; c < chapters; ++c) {
      EXPECT_EQ(1u, recorder.Count("start " + std::to_string(c))) << c;
      EXPECT_EQ(1u, recorder.Count("end " + std::to_string(c))) << c;
    }
  }
}

TEST_F(StructureView, FormatChangeDropsPagesAndARestartKeepsTheChapters) {
  CXPLStructureRoot* root = Open("breaks.ktvf");
  ASSERT_NE(nullptr, root);
  Recorder recorder;
  IXEKStructureView* view = View(root, 480, 800, &recorder);
  view->StartPagination();
  ASSERT_EQ(1, view->WaitForPaginationEnd());
  const unsigned chapters = view->GetChapterCount();
  const unsigned before = view->GetTotalPageCount();
  recorder.Clear();
  view->SetDPI(192);
  EXPECT_EQ(192, view->GetDPI());
  EXPECT_EQ(std::vector<std::string>{"format"}, recorder.Events());
  EXPECT_EQ(0u, view->GetTotalPageCount());
  for (unsigned c = 0; c < chapters; ++c) EXPECT_EQ(0u, view->GetPageCount(c)) << c;
  view->StartPagination();
  ASSERT_EQ(1, view->WaitForPaginationEnd());
  EXPECT_EQ(chapters, view->GetChapterCount());
  EXPECT_GT(view->GetTotalPageCount(), before);  // twice the resolution, bigger text
  CheckCover(root, view);
}

TEST_F(StructureView, AutoBuiltBookIsOneChapterCoveredOnce) {
  CXPLStructureRoot* root = Open("autobuild.ktvf", true);
  ASSERT_NE(nullptr, root);
  Recorder recorder;
  IXEKStructureView* view = View(root, 480, 800, &recorder);
  view->StartPagination();
  ASSERT_EQ(1, view->WaitForPaginationEnd());
  EXPECT_EQ(1u, view->GetChapterCount());
  EXPECT_GT(view->GetTotalPageCount(), 1u);
  CheckCover(root, view);
}

struct FailCase {
  const char* name;
  double width, height, scale;
  int dpi;
};
const FailCase kFailures[] = {
    {"no page width", 0, 800, 1.0, 96},
    {"no page height", 480, 0, 1.0, 96},
    {"no scale", 480, 800, 0.0, 96},
    {"no resolution", 480, 800, 1.0, 0},
};

TEST_F(StructureView, AFailedLayoutEndsAsFailedNotFinished) {
  for (const FailCase& c : kFailures) {
    SCOPED_TRACE(c.name);
    CXPLStructureRoot* root = Open("breaks.ktvf");
    ASSERT_NE(nullptr, root);
    Recorder recorder;
    IXEKStructureView* view = View(root, c.width, c.height, &recorder);
    view->SetPageScale(c.scale);
    view->SetDPI(c.dpi);
    view->StartPagination();
    EXPECT_EQ(0, view->WaitForPaginationEnd());
    EXPECT_FALSE(view->IsPaginationFinished());
    EXPECT_EQ(XPL_PAGINATION_FAILED, view->GetPaginationState());
    EXPECT_EQ(0u, view->GetChapterCount());
    unsigned chapter = 0, page = 0;
    EXPECT_EQ(1, view->GetPageNumber(1, chapter, page));
    const std::vector<std::string> events = recorder.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ("stopped", events.back());
    EXPECT_EQ(0u, recorder.Count("finished"));
  }
}

// ---- Threads. Each row starts a pagination of the long one-chapter book, waits until a few
// pages are counted, then acts while the thread runs.

enum class Action { kSetDPI, kRestart, kClose, kRestartRepeatedPass };
struct ThreadCase {
  const char* name;
  Action action;
};
const ThreadCase kThreadCases[] = {
    {"SetDPI during pagination stops it and zeroes the counts", Action::kSetDPI},
    {"StartPagination while running stops the old thread first", Action::kRestart},
    {"closing the book mid-pagination returns promptly", Action::kClose},
    {"a stop inside a chapter of a repeated pass ends as stopped", Action::kRestartRepeatedPass},
};

TEST_F(StructureView, ThreadTable) {
  for (const ThreadCase& c : kThreadCases) {
    SCOPED_TRACE(c.name);
    CXPLStructureRoot* root = Open("long.ktvf");
    ASSERT_NE(nullptr, root);
    Recorder recorder;
    IXEKStructureView* view = View(root, 480, 800, &recorder);
    if (c.action == Action::kRestartRepeatedPass) {
      view->StartPagination();
      ASSERT_EQ(1, view->WaitForPaginationEnd());
      ASSERT_EQ(1u, view->GetChapterCount());
      recorder.Clear();
    }
    recorder.WaitFor(0, 3);
    view->StartPagination();
    recorder.WaitReached();
    switch (c.action) {
      case Action::kSetDPI: {
        view->SetDPI(120);
        // The thread was joined inside SetDPI: it reported its stop before the format change.
        const std::vector<std::string> events = recorder.Events();
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ("stopped", events[events.size() - 2]);
        EXPECT_EQ("format", events.back());
        EXPECT_EQ(0u, recorder.Count("end 0"));  // stopped inside its only chapter
        EXPECT_EQ(0u, view->GetPageCount(0));
        EXPECT_EQ(0u, view->GetTotalPageCount());
        EXPECT_FALSE(view->IsPaginationFinished());
        EXPECT_EQ(XPL_PAGINATION_STOPPED, view->GetPaginationState());
        break;
      }
      case Action::kRestart:
      case Action::kRestartRepeatedPass: {
        recorder.WaitFor(~0u, ~0u);
        view->StartPagination();
        const std::vector<std::string> events = recorder.Events();
        // The old thread ended (stopped, never finished, its chapter not ended) before the
        // new one could start its chapter.
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ("start 0", events[0]);
        EXPECT_EQ("stopped", events[1]);
        EXPECT_EQ(0u, recorder.Count("finished"));
        EXPECT_EQ(0u, recorder.Count("end 0"));
        // Stop the new one too, rather than count the whole book again.
        view->SetPageArea(480, 800);
        EXPECT_EQ(XPL_PAGINATION_STOPPED, view->GetPaginationState());
        EXPECT_EQ(0u, view->GetPageCount(0));
        break;
      }
      case Action::kClose: {
        // A watchdog: closing must not wait for the rest of the book to be counted.
        auto closed = std::async(std::launch::async, [this] { Close(); });
        EXPECT_EQ(std::future_status::ready, closed.wait_for(std::chrono::seconds(1)));
        closed.wait();
        const std::vector<std::string> events = recorder.Events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ("stopped", events.back());
        break;
      }
    }
  }
}

// ---- A reader of the fixed pages beside the pagination thread. Page parsing measures text
// under the font engine's lock while it holds the document's lock and the page's; layout holds
// the font lock, so it must take neither under it. The reader draws the book's last fixed
// pages, with the page cache forced low so that it keeps parsing, while the pagination thread
// lays out the first ones, held at a page until the reader is done: both share the document's
// and the font engine's locks but never one page. The ThreadSanitizer build reports a wrong
// order as a lock-order inversion; an unlucky interleaving deadlocks, which the watchdog turns
// into a failure.

constexpr int kWatchdogSeconds = 600;  // far beyond a sanitizer run; only a deadlock reaches it
constexpr unsigned kGatePage = 3;      // the pagination thread waits after adding this page

/// Holds the pagination thread at page kGatePage of chapter 0 until Open.
class GatedRecorder : public Recorder {
 public:
  GatedRecorder() : open_(DKCreateEvent(true, false)) {}
  ~GatedRecorder() override { DKDestroyEvent(open_); }
  void Open() { DKSetEvent(open_); }
  void OnPageAdded(unsigned chapter, unsigned pages) override {
    Recorder::OnPageAdded(chapter, pages);
    if (chapter == 0 && pages == kGatePage) DKWaitEvent(open_, -1);
  }

 private:
  DK_EVENT open_;
};

TEST_F(StructureView, PaginationBesideAReaderOfFixedPages) {
  CXPLStructureRoot* root = Open("long.ktvf");
  ASSERT_NE(nullptr, root);
  CXPLDocument* doc = root->GetDocument();
  ASSERT_NE(nullptr, doc);
  ASSERT_EQ(0, doc->SetPageCacheCapacity(2));
  // The reader draws the last quarter of the fixed pages (the paragraphs spread evenly).
  const unsigned fixedPages = doc->GetPageCount();
  ASSERT_GE(fixedPages, 8u);
  const unsigned readerPages = fixedPages / 4;
  GatedRecorder recorder;
  IXEKStructureView* view = View(root, 480, 800, &recorder);
  ASSERT_NE(nullptr, view);

  constexpr int kSide = 128;
  std::vector<uint32_t> pixels(static_cast<size_t>(kSide) * kSide);
  __DK_OUTPUTBITMAP bitmap;
  bitmap.width = bitmap.height = kSide;
  bitmap.format = DK_BITMAP_ALPHA;
  bitmap.rowBytes = kSide * 4;
  bitmap.resolution = 96;
  bitmap.pixels = pixels.data();

  unsigned drawn = 0;
  long ended = 0;
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  std::thread reader([&] {
    view->StartPagination();
    for (unsigned n = fixedPages - readerPages + 1; n <= fixedPages; ++n) {
      __DK_RENDERINFO info;
      info.pageNum = static_cast<int32_t>(n);
      info.deviceType = DK_OUTPUTDEV_BITMAP;
      info.deviceTarget = &bitmap;
      info.renderBox = __DK_BOX{0, 0, 2100, 2970};
      info.zoomX = info.zoomY = 0.05;
      if (doc->RenderPage(&info, nullptr) == 0) ++drawn;
    }
    recorder.Open();
    ended = view->WaitForPaginationEnd();
    done.set_value();
  });
  if (finished.wait_for(std::chrono::seconds(kWatchdogSeconds)) != std::future_status::ready) {
    std::fprintf(stderr, "pagination beside a page reader never ended: deadlocked\n");
    std::abort();  // the threads cannot be joined
  }
  reader.join();

  EXPECT_EQ(readerPages, drawn);
  EXPECT_EQ(1, ended);
  EXPECT_EQ(XPL_PAGINATION_FINISHED, view->GetPaginationState());
  EXPECT_EQ(1u, recorder.Count("finished"));
  ASSERT_EQ(1u, view->GetChapterCount());
  EXPECT_GT(view->GetPageCount(0), kGatePage);
  // The pages counted before the gate lie far from the reader's.
  __DK_FLOWPOSITION start, end;
  ASSERT_EQ(0, view->GetPageFlowRange(0, kGatePage, start, end));
  EXPECT_LT(end.nParaIndex, kLongParagraphs / 2);
}

}  // namespace
