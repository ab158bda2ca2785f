// Opening and closing an EPUB book, positions, the pagination pass, catalogue, cover and
// information.
//
// The pagination pass runs on the controller's page-break thread over a second book object of
// its own, so the reader's chapters are never laid out for it, and on a helper thread over a
// third, which takes chapters beside it. It stops cooperatively: the setting
// bEnablePagesBreak is read before each chapter. Closing switches it off, silences the
// delegate and then waits on a counter and condition variable until no pass runs, which also
// covers a pass still opening its book (a flag polled in steps would miss it).
#include "NuvraKit/Source/Scene/DocEngine/EPUB/QXKEPubEngine.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

#include "NuvraKit/Source/Scene/DocEngine/EPUB/QXKEPubCatalog.h"
#include "NuvraKit/Source/Scene/DocEngine/EPUB/QXKEPubPage.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "NuvraKit/Source/Shared/QXKLock.h"
#include "engine/base/DKFile.h"
#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/CEPKBook.h"
#include "engine/epub/CEPKChapter.h"
#include "engine/epub/EPKEntry.h"
#include "engine/epub/IEPKBook.h"

namespace {
bool PassSwitchedOn() { return QXKSettingData::sharedSetting()->bEnablePagesBreak; }

// The chapters of one pass, shared by the threads that lay them out: each chapter is taken by
// one thread, and its count is read back in chapter order.
class PassChapters {
 public:
  explicit PassChapters(int chapters)
      : chapters_(chapters), counts_(static_cast<size_t>(chapters) + 1, -1) {}

  /// The next chapter no thread has taken, or 0 when none is left.
  int Take() {
    std::lock_guard<std::mutex> hold(lock_);
    return next_ <= chapters_ ? next_++ : 0;
  }
  void Done(int chapter, long count) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      counts_[static_cast<size_t>(chapter)] = count;
    }
    changed_.notify_all();
  }
  void HelperEnded() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      helperEnded_ = true;
    }
    changed_.notify_all();
  }
  /// The count of `chapter` when it is done; with `wait`, waits for it while the helper may
  /// still deliver it. False when it is not done (and, waiting, never will be).
  bool Next(int chapter, bool wait, long* count) {
    std::unique_lock<std::mutex> hold(lock_);
    const size_t at = static_cast<size_t>(chapter);
    if (wait) changed_.wait(hold, [&] { return counts_[at] >= 0 || helperEnded_; });
    if (counts_[at] < 0) return false;
    *count = counts_[at];
    return true;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  const int chapters_;
  int next_ = 1;
  std::vector<long> counts_;  // -1 until counted
  bool helperEnded_ = false;
};

// One chapter of a pass's own book laid out whole for its page count. Only the pages object's
// first page takes the kit's EPUB lock: the rest touches the pass's book alone, so two passes'
// books (and the reader's) lay out side by side. The chapter's content is parsed before that
// lock, which the other thread's first pages would otherwise wait behind.
long CountChapter(IEPKBook* book, QXKEPubPage* counter, int chapter) {
  CEPKChapter* laid = book->GetChapter(chapter);
  // A parse that fails is met again, and reported, by the layout.
  if (laid) laid->ParseContent();
  const qx::ui::Size size = QXKSettingData::sharedSetting()->pageSize;
  counter->setParsedChapter(chapter, size);
  long count = 0;
  // A chapter that cannot be laid out counts no pages, so the record keeps one entry per
  // chapter and page numbers still find their chapters.
  if (!laid || laid->ParseAndPaginate(count) != 0 || count < 0) count = 0;
  return count;
}

void DropPassBook(QXKEPubBookPtr& book, std::unique_ptr<QXKEPubPage>& counter) {
  if (counter) counter->releaseParsedChapter();
  counter.reset();
  // Destroyed under the kit's EPUB lock, as the reader's book is.
  std::lock_guard<std::mutex> hold(QXKLock::sharedInstance().ePUBLock());
  book.reset();
}

std::string Utf8(const wchar_t* text) {
  return text ? QXKDocEngineBuilder::utf8String(std::wstring(text)) : std::string();
}
}  // namespace

void QXKEPubBookDeleter::operator()(IEPKBook* book) const {
  if (book) EPK_DeleteFile(book);
}

void QXKEPubEngine::registerMaker() {
  registerEngineMaker(QXKDocEPUB, [] { return std::make_unique<QXKEPubEngine>(); });
}

QXKEPubEngine::QXKEPubEngine() { setDocType(QXKDocEPUB); }

QXKEPubEngine::~QXKEPubEngine() {
  if (book_ || flowStrategy()) closeBook();
}

QXKEPubPage* QXKEPubEngine::pages() const { return static_cast<QXKEPubPage*>(flowStrategy()); }

// ---- Opening and closing

QXKOpenResult QXKEPubEngine::openBookfromPath(const std::string& path,
                                              QXKEPubBookPtr* book,
                                              std::unique_ptr<QXKEPubPage>* pages) {
  if (!book || !pages || path.empty()) return QXKOpenFailed;
  book->reset();
  pages->reset();
  const std::wstring wide = wideString(path);
  QXKEPubBookPtr made(EPK_CreateFile(wide.c_str()));
  if (!made) return QXKOpenFailed;  // the EPUB kit is not started
  long status = 0;
  if (made->Open(&status) != 0) return QXKOpenFailed;
  const long chapters = made->GetChapterCount();
  if (chapters < 1) return QXKOpenFailed;
  *pages = std::make_unique<QXKEPubPage>(made.get(), static_cast<int>(chapters));
  *book = std::move(made);
  return QXKOpenOK;
}

QXKOpenResult QXKEPubEngine::openBookfromPath(const std::string& path, const void* code) {
  if (book_ || flowStrategy()) closeBook();
  QXKEPubBookPtr book;
  std::unique_ptr<QXKEPubPage> pages;
  if (openBookfromPath(path, &book, &pages) != QXKOpenOK) return QXKOpenFailed;
  {
    std::lock_guard<std::mutex> hold(passLock_);
    closing_ = false;
  }
  book_ = std::move(book);
  setNTotalPageNumber(static_cast<unsigned>(book_->GetChapterCount()));
  setStrategies(nullptr, std::move(pages));
  setCurrentStrategy(QXKStrategyReflow);
  QXKDocEngine::openBookfromPath(path, code);
  return QXKOpenOK;
}

bool QXKEPubEngine::closeBook() {
  // Background work reads the book: it ends before anything goes.
  cancelGenerateOutline();
  {
    // Silences a pass first: once the switch goes off, its delegate call in progress returns
    // and the pass's last signal would otherwise race the delegate's clearing below.
    std::lock_guard<std::mutex> hold(passLock_);
    closing_ = true;
  }
  // Switched off before the delegate goes: a delegate call in progress may be waiting on it.
  if (book_) cancelProcessPagesBreak();
  {
    std::lock_guard<std::mutex> hold(signalLock_);
    setDelegate(nullptr);
  }
  stopPagesBreak();
  QXKDocEngine::closeBook();
  setDocCatalog(nullptr);
  if (QXKEPubPage* p = pages()) p->releaseParsedChapter();
  setStrategies(nullptr, nullptr);
  {
    // Destroying the book deletes its laid-out pages: not while another book lays out.
    std::lock_guard<std::mutex> hold(QXKLock::sharedInstance().ePUBLock());
    book_.reset();
  }
  setNTotalPageNumber(0);
  return true;
}

// ---- Pages

std::unique_ptr<uint8_t[]> QXKEPubEngine::getPageImageBytes(const QXKDocPageData& page,
                                                            int* width, int* height) {
  *width = *height = 0;
  QXKEPubPage* p = pages();
  return p ? p->getPageImageBytes(page, width, height) : nullptr;
}

qx::ui::ImagePtr QXKEPubEngine::getPageImage(const QXKDocPageData& page) {
  QXKEPubPage* p = pages();
  return p ? p->getPageImage(page) : nullptr;
}

std::unique_ptr<QXKDocPageData> QXKEPubEngine::getDocPageDatafrom(const QXKDocPageData& page,
                                                                  int action) {
  QXKEPubPage* p = pages();
  return p ? p->getDocPageDatafrom(page, action) : nullptr;
}

bool QXKEPubEngine::canPageNext(const QXKDocPageData& page) {
  QXKEPubPage* p = pages();
  return p && p->canPageNext(page);
}

bool QXKEPubEngine::canPagePrevious(const QXKDocPageData& page) {
  QXKEPubPage* p = pages();
  return p && p->canPagePrevious(page);
}

// ---- Positions

bool QXKEPubEngine::getPositionfromData(const QXKDocPageData* page, QXKDictionary* position) {
  QXKEPubPage* p = pages();
  if (!p || !book_ || chapterCount() < 1 || !page || !position) return false;
  const bool answered = p->getPositionfromData(page, position);
  (*position)["flowScale"] = p->dScale();
  auto chapter = position->find("page");
  if (chapter != position->end()) {
    const std::string title = getCatalogTextByNumber(static_cast<int>(chapter->second.integer()));
    if (!title.empty()) (*position)["catalogInfo"] = title;
  }
  return answered;
}

int QXKEPubEngine::queryIndex(const std::vector<long long>& ascending, long long value) {
  return static_cast<int>(std::lower_bound(ascending.begin(), ascending.end(), value) -
                          ascending.begin());
}

bool QXKEPubEngine::isUsablePageBreaks(const std::vector<long long>& record) const {
  return QXKEPubPage::isUsableRecord(record);
}

void QXKEPubEngine::getPosfromPagesInfo(const std::vector<long long>& record,
                                        QXKDictionary* position) {
  if (!position || !book_) return;
  if (!isUsablePageBreaks(record)) {
    auto percent = position->find("percent");
    getPosfromPercent(percent == position->end() ? 0.0f
                                                 : static_cast<float>(percent->second.number()),
                      position);
    return;
  }
  const long long total = record.back();
  if (total == 0) {
    (*position)["percent"] = 0.0f;
    (*position)["totalNumber"] = 0LL;
    return;
  }
  auto asked = position->find("page");
  // A page from a stored history may lie past the book's end: the last page then.
  const long long p =
      std::clamp<long long>(asked == position->end() ? 1 : asked->second.integer(), 1, total);
  const int last = static_cast<int>(record.size()) - 1;
  const int c = std::min(queryIndex(record, p), last);
  // A record longer than this book (another book's) names a chapter past the end: the last.
  const int chapter = std::min(c + 1, std::max(1, chapterCount()));
  double percent = static_cast<double>(p) / static_cast<double>(total);
  long long page = p;
  if (c == 0) {
    if (p == 1) percent = 0;
  } else {
    page = p - record[static_cast<size_t>(c - 1)];
    if (page == 0 && c != last) page = 1;
    if (c == last && p == total) percent = 1;
  }
  (*position)["page"] = page;
  (*position)["chapter"] = chapter;
  (*position)["percent"] = static_cast<float>(percent);
  (*position)["totalNumber"] = total;
  const std::string title = getCatalogTextByNumber(chapter);
  if (!title.empty()) (*position)["catalogInfo"] = title;
}

bool QXKEPubEngine::getPosfromPercent(float percent, QXKDictionary* position) {
  if (!position) return false;
  if (!std::isfinite(percent)) percent = 0;
  percent = std::clamp(percent, 0.0f, 1.0f);
  (*position)["percent"] = percent;
  if (percent == 0) {
    (*position)["chapter"] = 1;
    (*position)["page"] = 1;
  } else if (percent == 1) {
    (*position)["chapter"] = chapterCount();
    (*position)["page"] = 0;
  }
  auto chapter = position->find("chapter");
  if (chapter != position->end()) {
    const std::string title = getCatalogTextByNumber(static_cast<int>(chapter->second.integer()));
    if (!title.empty()) (*position)["catalogInfo"] = title;
  }
  return true;
}

void QXKEPubEngine::gotoPosition(QXKDocPageData* page, const QXKDictionary& position) {
  QXKEPubPage* p = pages();
  if (!p || !page || position.empty() || !book_ || chapterCount() < 1) return;
  p->getDocPageDatafrom(page, position);
}

int QXKEPubEngine::getReflowParaIndex(const QXKDocPageData& page) {
  auto* e = dynamic_cast<const QXKEPubDocPageData*>(&page);
  return e ? static_cast<int>(e->flowPos.lMainIndex) : 0;
}

int QXKEPubEngine::getReflowElemIndex(const QXKDocPageData& page) {
  auto* e = dynamic_cast<const QXKEPubDocPageData*>(&page);
  return e ? static_cast<int>(e->flowPos.lSubIndex) : 0;
}

// ---- Pagination

void QXKEPubEngine::getPagesBreak(QXKDocPageData*) {
  {
    std::lock_guard<std::mutex> hold(passLock_);
    if (closing_) return;
    ++passesRunning_;
  }
  runPagesBreak();
  // Notified under the lock: once close sees no pass, the engine may go at once.
  std::lock_guard<std::mutex> hold(passLock_);
  --passesRunning_;
  passEnded_.notify_all();
}

void QXKEPubEngine::cancelProcessPagesBreak() {
  QXKSettingData::change([](QXKSettingValues& v) {
    v.bEnablePagesBreak = false;
    v.pagesBreakInfo.clear();
  });
}

void QXKEPubEngine::stopPagesBreak() {
  std::unique_lock<std::mutex> hold(passLock_);
  closing_ = true;
  if (passesRunning_ > 0 || book_) cancelProcessPagesBreak();
  passEnded_.wait(hold, [this] { return passesRunning_ == 0; });
}

bool QXKEPubEngine::signal(const std::function<void(QXKDocEngineDelegate*)>& call) {
  // Held across the call so that a close, which clears the delegate under the same lock, is
  // followed by no signal at all.
  std::lock_guard<std::mutex> hold(signalLock_);
  {
    std::lock_guard<std::mutex> pass(passLock_);
    if (closing_) return false;
  }
  QXKDocEngineDelegate* d = delegate();
  if (!d) return false;
  call(d);
  return true;
}

void QXKEPubEngine::runPagesBreak() {
  QXKEPubBookPtr book;
  std::unique_ptr<QXKEPubPage> counter;
  const std::string path = filePath();
  // The books read their chapters from the path as they go, and the helper opens its own
  // later: a file replaced or rewritten meanwhile gives counts of another book, or none.
  DKFileIdentity opened;
  const bool identified = DKGetFileIdentity(path.c_str(), opened);
  if (path.empty() || openBookfromPath(path, &book, &counter) != QXKOpenOK) {
    eGeneratePageBreak = 2;
    return;
  }
  QXKEPubPage* shown = pages();
  const float scale = shown ? shown->dScale() : 1.0f;
  bool exists = false;
  signal([&exists, scale](QXKDocEngineDelegate* d) { exists = d->isPageBreakExists(scale); });
  if (exists) {
    eGeneratePageBreak = 2;
    DropPassBook(book, counter);
    signal([](QXKDocEngineDelegate* d) { d->savePagesBreakInfo({QXKEPubBreakExists}); });
    return;
  }
  counter->setDScale(scale);
  counter->setCountsOnly(true);
  std::vector<long long> record;
  eGeneratePageBreak = 0;
  signal([](QXKDocEngineDelegate* d) { d->startingProcessPages(); });
  const int n = static_cast<int>(book->GetChapterCount());
  PassChapters chapters(n);
  // Every chapter starts on a page of its own and the record is a running sum, so chapters
  // are laid out in any order: a helper thread with a book of its own takes the next chapter
  // not yet taken beside this one, and this thread alone adds the counts up and reports them in
  // chapter order. Without the helper (a book that does not open again, no thread to be had)
  // this thread takes every chapter.
  std::thread helper;
  if (n > 1) {
    try {
      helper = std::thread([this, &chapters, &path, scale] {
        QXKEPubBookPtr own;
        std::unique_ptr<QXKEPubPage> ownCounter;
        if (openBookfromPath(path, &own, &ownCounter) == QXKOpenOK) {
          ownCounter->setDScale(scale);
          ownCounter->setCountsOnly(true);
          while (PassSwitchedOn()) {
            const int i = chapters.Take();
            if (i == 0) break;
            chapters.Done(i, CountChapter(own.get(), ownCounter.get(), i));
          }
          DropPassBook(own, ownCounter);
        }
        chapters.HelperEnded();
      });
    } catch (const std::system_error&) {
      chapters.HelperEnded();
    }
  } else {
    chapters.HelperEnded();
  }
  long long total = 0;
  int reported = 0;
  // Reports the chapters counted so far in order, while the pass is on; waiting, also those the
  // helper is still laying out.
  auto report = [&](bool wait) {
    long count = 0;
    while (reported < n && PassSwitchedOn() && chapters.Next(reported + 1, wait, &count)) {
      ++reported;
      total += count;
      record.push_back(total);
      const float progress = static_cast<float>(reported) / static_cast<float>(n);
      signal([progress](QXKDocEngineDelegate* d) { d->processingPages(progress); });
    }
  };
  while (PassSwitchedOn()) {
    eGeneratePageBreak = 1;
    const int i = chapters.Take();
    if (i == 0) break;
    chapters.Done(i, CountChapter(book.get(), counter.get(), i));
    report(false);
  }
  report(true);
  if (helper.joinable()) helper.join();
  DropPassBook(book, counter);
  eGeneratePageBreak = 2;
  // A record is saved only whole and of the file opened; otherwise as a pass stopped early,
  // so that it is made again rather than kept wrong.
  DKFileIdentity now;
  const bool sameFile = identified && DKGetFileIdentity(path.c_str(), now) && now == opened;
  if (PassSwitchedOn() && reported == n && sameFile)
    signal([&record](QXKDocEngineDelegate* d) { d->savePagesBreakInfo(record); });
  else
    signal([](QXKDocEngineDelegate* d) { d->savePagesBreakInfo({QXKEPubBreakSwitchedOff}); });
}

// ---- Catalogue, cover, information

void QXKEPubEngine::createDocCatalog() {
  QXKEPubPage* p = pages();
  if (getDocCatalog() || !book_ || !p) return;
  setDocCatalog(std::make_unique<QXKEPubCatalog>(book_.get(), chapterCount(), p->getPercentDic()));
}

void QXKEPubEngine::cancelGenerateOutline() {
  if (QXKDocCatalog* catalog = getDocCatalog(); catalog && eGenerateOutLine() == QXKOutlineBuilding)
    catalog->generateCatalogEnd();
  // A build just started may not have marked itself running yet: joining covers both.
  waitForOutline();
}

std::string QXKEPubEngine::getCatalogTextByNumber(int chapter) {
  auto* catalog = dynamic_cast<QXKEPubCatalog*>(getDocCatalog());
  return catalog ? catalog->getCatalogTextByChapterIndex(chapter) : std::string();
}

void QXKEPubEngine::cleanCacheData() {
  if (QXKEPubPage* p = pages()) p->releaseParsedChapter();
}

qx::ui::ImagePtr QXKEPubEngine::getCover() {
  if (!book_) return nullptr;
  __DKFILEINFO* cover = nullptr;
  long coverPage = 0;
  if (book_->GetCover(cover, coverPage) != 0 || !cover) return nullptr;
  qx::ui::ImagePtr image;
  if (cover->data && cover->length > 0) {
    const std::string bytes(reinterpret_cast<const char*>(cover->data),
                            static_cast<size_t>(cover->length));
    image = qx::ui::Image::fromDataFitting(bytes);
  }
  book_->ReleaseCoverFileInfo(cover);
  return image;
}

void QXKEPubEngine::getDocInfo(QXKDictionary* info) {
  if (!info) return;
  const __EKBOOKINFO* book = book_ ? book_->GetBookInfo() : nullptr;
  (*info)["title"] = book ? Utf8(book->texts[0]) : std::string();
  (*info)["author"] = book ? Utf8(book->texts[4]) : std::string();
  (*info)["publisher"] = "";
  (*info)["number"] = chapterCount();
}
