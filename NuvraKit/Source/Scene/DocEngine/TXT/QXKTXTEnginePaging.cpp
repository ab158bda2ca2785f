// Paging a text book by laying text out, and its positions. A page is the byte range from its
// start to just after its last laid-out character; the next page starts where one ends. Going
// back has no such anchor: the block before the page is laid out in a box a hundred pages tall,
// and the earliest of its last lines from which the rest still fits one page is where the
// previous page starts. That page is then laid out forward again, so reading forward and back
// agree on where pages start even when their ends differ by a few characters.
//
// A page-break list (the settings' pagesBreakInfo), when usable, takes over: pages start at its
// entries, and positions count pages from 1 along it.
#include <algorithm>
#include <mutex>

#include "NuvraKit/Source/Shared/QXKLock.h"
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTEngine.h"
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTFlow.h"
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTPage.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "engine/layout/simple/ISimpleBlockProcessor.h"
#include "platform/foundation/utf8.h"

namespace {

// Positions before this many bytes after the first text byte go to the beginning.
constexpr int kNearStart = 20;
// Characters the bookmark title is taken from.
constexpr size_t kTitleChars = 20;
// The tall box of the backward search, in page heights: a block is a little over one page.
constexpr double kTallFactor = 100;
// Lines before the first one that could start the previous page, to allow for paragraph breaks
// that the tall layout spaces differently.
constexpr long kBackLines = 3;

bool IsDelimiter(char c) { return c == 9 || c == 10 || c == 13 || c == 32; }

std::vector<long long> CurrentPageBreaks() {
  return QXKSettingData::sharedSetting()->pagesBreakInfo;
}

int LineCount(ISimpleBlockLayoutEnumerator* e) {
  int n = 0;
  e->BeginEnum();
  while (e->MoveToNextLine()) ++n;
  return n;
}

}  // namespace

// ---- Pages

bool QXKTXTEngine::isUsablePageBreaks(const std::vector<long long>& breaks) {
  return !breaks.empty() && breaks[0] >= 0;
}

int QXKTXTEngine::queryIndex(const std::vector<long long>& ascending, long long value) {
  auto after = std::upper_bound(ascending.begin(), ascending.end(), value);
  return static_cast<int>(after - ascending.begin()) - 1;
}

bool QXKTXTEngine::canPageNext(const QXKDocPageData& page) {
  auto* q = dynamic_cast<const QXKTXTDocPageData*>(&page);
  return q && q->currentOffset < totalFileLength_;
}

bool QXKTXTEngine::canPagePrevious(const QXKDocPageData& page) {
  auto* q = dynamic_cast<const QXKTXTDocPageData*>(&page);
  return q && q->startOffset > fileStartPos_;
}

std::unique_ptr<QXKDocPageData> QXKTXTEngine::getDocPageDatafrom(const QXKDocPageData& page,
                                                                 int action) {
  auto* q = dynamic_cast<const QXKTXTDocPageData*>(&page);
  if (!q) return nullptr;
  const std::vector<long long> breaks = CurrentPageBreaks();
  const bool usable = isUsablePageBreaks(breaks);
  switch (action) {
    case QXKTXTPagePrevious:
      return usable ? getDocPageFromPageBreak(*q, action, breaks) : getPageUpPageData(*q);
    case QXKTXTPageNext:
      return usable ? getDocPageFromPageBreak(*q, action, breaks) : getPageDownPageData(*q);
    case QXKTXTPageSame:
    case QXKTXTPageSameWithoutBreaks: {
      QXKTXTDocPageData again;
      again.copyDatafrom(*q);
      again.currentOffset = again.startOffset;
      if (action == QXKTXTPageSame && usable) return getDocPageFromPageBreak(again, action, breaks);
      return getPageDownPageData(again);
    }
    default:
      return nullptr;
  }
}

std::unique_ptr<QXKTXTDocPageData> QXKTXTEngine::getDocPageFromPageBreak(
    const QXKTXTDocPageData& page, int action, const std::vector<long long>& breaks) {
  if (!isUsablePageBreaks(breaks)) return nullptr;
  const int last = static_cast<int>(breaks.size()) - 1;
  const int i = std::max(0, queryIndex(breaks, page.startOffset));
  const long long o = breaks[static_cast<size_t>(i)];
  const long long before = breaks[static_cast<size_t>(std::max(0, i - 1))];
  long long target;
  if (action == QXKTXTPagePrevious) {
    target = o == 0 || o < page.startOffset ? o : before;
  } else if (action == QXKTXTPageSame) {
    target = o == 0 || o <= page.startOffset ? o : before;
  } else if (action == QXKTXTPageNext) {
    target = o == 0 || i == last ? page.currentOffset : breaks[static_cast<size_t>(i + 1)];
  } else {
    return nullptr;
  }
  // The list comes from the delegate's store: an entry outside the book pages nowhere.
  if (target < 0 || target >= totalFileLength_) return nullptr;
  QXKTXTDocPageData at;
  at.copyDatafrom(page);
  at.startOffset = at.currentOffset = at.nPageNumber = static_cast<int>(target);
  return getPageDownPageData(at);
}

std::unique_ptr<QXKTXTDocPageData> QXKTXTEngine::getPageDownPageData(
    const QXKTXTDocPageData& page) {
  std::lock_guard<std::mutex> hold(QXKLock::sharedInstance().renderPageLock());
  return pageDownLocked(page);
}

std::unique_ptr<QXKTXTDocPageData> QXKTXTEngine::pageDownLocked(const QXKTXTDocPageData& page) {
  if (!processor_ || !file_ || fileStartPos_ >= totalFileLength_) return nullptr;
  auto next = std::make_unique<QXKTXTDocPageData>();
  next->copyDatafrom(page);
  if (!layoutPage(processor_, file_.get(), next.get(), std::max(0, page.currentOffset), true))
    return nullptr;
  return next;
}

std::unique_ptr<QXKTXTDocPageData> QXKTXTEngine::getPageUpPageData(const QXKTXTDocPageData& page) {
  int start;
  {
    std::lock_guard<std::mutex> hold(QXKLock::sharedInstance().renderPageLock());
    if (!processor_ || !file_ || fileStartPos_ >= totalFileLength_) return nullptr;
    const int end = std::min(page.startOffset, totalFileLength_);
    if (end <= fileStartPos_) return nullptr;
    int blockStart = end;
    std::optional<std::wstring> text = readPreBlockData(&blockStart);
    if (!text) return nullptr;
    // Blocks of undecodable lines only lie wholly before the page: the previous page is the
    // last that has text before them.
    while (text->empty() && blockStart > fileStartPos_) {
      std::optional<std::wstring> more = readPreBlockData(&blockStart);
      if (!more) break;
      text = std::move(more);
    }
    const size_t p = findPageUpStart(*text, blockStart, page.rcPage);
    const size_t bytes = QXKTXTEncoding::encodedLength(eStringEncoding_, text->data() + p,
                                                       text->size() - p);
    // A block of undecodable lines only: the whole of it lies before the page.
    start = bytes == 0 ? blockStart
                       : skipToPrevValidOffsetFrom(end, static_cast<int>(bytes));
    start = std::max(fileStartPos_, std::min(start, end - 1));
  }
  QXKTXTDocPageData at;
  at.copyDatafrom(page);
  at.startOffset = at.currentOffset = start;
  return getPageDownPageData(at);
}

size_t QXKTXTEngine::findPageUpStart(const std::wstring& text, int blockStart,
                                     const qx::ui::Rect& rcPage) {
  if (text.empty()) return 0;
  ISimpleBlockProcessor* processor = processor_;
  auto enumerate = [&]() {
    return static_cast<ISimpleBlockLayoutEnumerator*>(processor->GetLayoutEnumerator());
  };
  auto endEnum = [&]() {
    if (ILayoutEnumerator* e = processor->GetLayoutEnumerator()) e->EndEnum();
  };
  __MP_INITIALSTATEPARA state;
  state.bNewParagraph = true;

  endEnum();
  setPageBox(processor, rcPage);
  processor->ProcessTextEx(text.c_str(), state, false);
  ISimpleBlockLayoutEnumerator* e = enumerate();
  if (!e) return 0;
  const long onePage = LineCount(e);
  e->EndEnum();

  setPageBox(processor, rcPage, kTallFactor);
  processor->ProcessTextEx(text.c_str(), state, false);
  e = enumerate();
  std::vector<size_t> lineStarts;
  if (e) {
    e->BeginEnum();
    while (e->MoveToNextLine()) {
      __MP_LINEINFO line;
      e->GetCurrentLine(line);
      lineStarts.push_back(static_cast<size_t>(std::max(0, line.nTextStart)));
    }
    e->EndEnum();
  }
  setPageBox(processor, rcPage);
  const long all = static_cast<long>(lineStarts.size());
  if (all - onePage <= 1) return 0;

  for (long k = std::max(0L, all - onePage - kBackLines); k < all; ++k) {
    const size_t p = std::min(lineStarts[static_cast<size_t>(k)], text.size());
    if (k == all - 1) return p;
    const std::wstring rest = text.substr(p);
    const size_t before = QXKTXTEncoding::encodedLength(eStringEncoding_, text.data(), p);
    state.bNewParagraph =
        isNewParagraph(skipToNextValidOffsetFrom(blockStart, static_cast<int>(before)));
    const int result = processor->ProcessTextEx(rest.c_str(), state, true);
    endEnum();
    if (result != MP_SIMPLE_FULL) return p;
  }
  return 0;
}

// ---- Positions

void QXKTXTEngine::gotoPosition(QXKDocPageData* page, const QXKDictionary& position) {
  auto* q = dynamic_cast<QXKTXTDocPageData*>(page);
  if (!q || totalFileLength_ <= 0) return;
  const bool utf16 = eStringEncoding_ == QXKTXTStringUTF16;
  bool beginning = false;
  long long v = 0;
  auto pageKey = position.find("page");
  auto startKey = position.find("startOffset");
  if (pageKey != position.end()) {
    v = pageKey->second.integer();
    q->nPageNumber = static_cast<int>(std::clamp<long long>(v, 0, totalFileLength_));
    if (v < 2) {
      beginning = true;
    } else if (v >= totalFileLength_) {
      v = totalFileLength_;
      q->startOffset = q->currentOffset = totalFileLength_;
    } else {
      int start = static_cast<int>(v) - fileStartPos_;
      if (utf16 && v % 2 != 0) --start;
      if (start < fileStartPos_ + kNearStart) {
        start = fileStartPos_;
      } else if (!utf16 && file_ && !IsDelimiter(file_->readAt(start - 1, 1).c_str()[0])) {
        // An offset inside a word moves to the next word; one after a delimiter already
        // starts one and is kept, so a saved page start comes back where it was.
        readNextLineData(&start);
        ignoreInvalidChar(&start);
      }
      q->startOffset = q->currentOffset = std::min(start, totalFileLength_);
    }
  } else if (startKey != position.end()) {
    v = startKey->second.integer();
    if (v < 2) {
      beginning = true;
    } else {
      v = std::min<long long>(v, totalFileLength_);
      int start = std::max(fileStartPos_, static_cast<int>(v));
      if (utf16 && (start - fileStartPos_) % 2 != 0) --start;
      q->startOffset = q->currentOffset = q->nPageNumber = start;
    }
  } else {
    beginning = true;
  }
  int action = QXKTXTPageSame;
  if (beginning) {
    if (pageKey == position.end()) q->nPageNumber = startKey != position.end() && v == 0 ? 0 : 1;
    q->startOffset = q->currentOffset = 0;
  } else if (v == totalFileLength_) {
    // The last page is found by paging back from the end.
    action = QXKTXTPagePrevious;
  }
  std::unique_ptr<QXKDocPageData> found = getDocPageDatafrom(*q, action);
  auto* laid = dynamic_cast<QXKTXTDocPageData*>(found.get());
  if (!laid) return;
  q->nPageNumber = q->startOffset = laid->startOffset;
  q->currentOffset = laid->currentOffset;
  q->pageTextData = laid->pageTextData;
}

bool QXKTXTEngine::getPositionfromData(const QXKDocPageData* page, QXKDictionary* position) {
  auto* q = dynamic_cast<const QXKTXTDocPageData*>(page);
  if (!q || !position || totalFileLength_ <= 0) return false;
  const std::vector<long long> breaks = CurrentPageBreaks();
  double percent;
  if (isUsablePageBreaks(breaks)) {
    const int n = static_cast<int>(breaks.size());
    const int i = std::max(0, queryIndex(breaks, q->startOffset));
    percent = i == 0 ? 0.0 : i == n - 1 ? 1.0 : static_cast<double>(i) / n;
    (*position)["currentPageNumber"] = i + 1;
    (*position)["totalNumber"] = n;
  } else if (q->currentOffset == totalFileLength_) {
    percent = 1.0;
  } else if (q->startOffset == 0) {
    percent = 0.0;
  } else {
    percent = static_cast<double>(q->currentOffset) / totalFileLength_;
  }
  if (flowStrategy()) (*position)["flowScale"] = flowStrategy()->dScale();
  (*position)["page"] = q->startOffset;
  (*position)["percent"] = percent;
  const long long at = percent == 0.0 ? 1 : percent == 1.0 ? totalFileLength_ : q->startOffset;
  const std::string chapter = getCatalogTextByPageIndex(at);
  if (!chapter.empty()) (*position)["catalogInfo"] = chapter;
  return true;
}

void QXKTXTEngine::numberCatalogPages(QXKArray* entries) {
  if (!entries) return;
  const std::vector<long long> breaks = CurrentPageBreaks();
  const bool usable = isUsablePageBreaks(breaks);
  for (QXKDictionary& entry : *entries) {
    auto page = entry.find("page");
    if (!usable || page == entry.end()) {
      entry.erase("currentPageNumber");
      continue;
    }
    entry["currentPageNumber"] = std::max(0, queryIndex(breaks, page->second.integer())) + 1;
  }
}

bool QXKTXTEngine::getPosfromPercent(float percent, QXKDictionary* position) {
  if (!position || totalFileLength_ <= 0) return false;
  const float scaled = percent * static_cast<float>(totalFileLength_);
  long long offset = scaled > 0 ? static_cast<long long>(scaled) : 0;
  if (offset == 0) offset = 1;
  if (offset > totalFileLength_) offset = totalFileLength_;
  (*position)["page"] = offset;
  (*position)["percent"] = offset == 1 ? 0.0 : static_cast<double>(offset) / totalFileLength_;
  const std::string chapter = getCatalogTextByPageIndex(offset);
  if (!chapter.empty()) (*position)["catalogInfo"] = chapter;
  return true;
}

void QXKTXTEngine::getPosfromPagesInfo(const std::vector<long long>& breaks,
                                       QXKDictionary* position) {
  if (!position) return;
  if (!isUsablePageBreaks(breaks)) {
    auto percent = position->find("percent");
    getPosfromPercent(percent == position->end() ? 0.0f
                                                 : static_cast<float>(percent->second.number()),
                      position);
    return;
  }
  const long long n = static_cast<long long>(breaks.size());
  auto pageKey = position->find("page");
  const long long k =
      std::clamp<long long>(pageKey == position->end() ? 1 : pageKey->second.integer(), 1, n);
  long long o = breaks[static_cast<size_t>(k - 1)];
  if (o == 0) o = 1;
  const double percent = k == 1 ? 0.0 : k == n ? 1.0 : static_cast<double>(k - 1) / n;
  (*position)["page"] = o;
  (*position)["currentPageNumber"] = k;
  (*position)["percent"] = percent;
  (*position)["totalNumber"] = n;
  const long long at = percent == 0.0 ? 1 : percent == 1.0 ? totalFileLength_ : o;
  const std::string chapter = getCatalogTextByPageIndex(at);
  if (!chapter.empty()) (*position)["catalogInfo"] = chapter;
}

float QXKTXTEngine::getReadingPercent(const QXKDocPageData& page) const {
  auto* q = dynamic_cast<const QXKTXTDocPageData*>(&page);
  return q ? getPercentForPosition(q->currentOffset) : 0.0f;
}

int QXKTXTEngine::getReflowParaIndex(const QXKDocPageData& page) {
  auto* q = dynamic_cast<const QXKTXTDocPageData*>(&page);
  return q ? q->startOffset : 0;
}

std::string QXKTXTEngine::getBookMarkContentfromPage(const QXKDocPageData& page) {
  auto* q = dynamic_cast<const QXKTXTDocPageData*>(&page);
  if (!q || !q->pageTextData || q->pageTextData->pageContent.empty()) return "";
  const std::wstring& text = q->pageTextData->pageContent;
  const size_t n = std::min({kTitleChars, static_cast<size_t>(q->pageTextData->getCharCount()),
                             text.size()});
  size_t i = 0;
  // U+FEFF is the file's own mark on a page read from offset 0.
  while (i < n && (text[i] == L'\t' || text[i] == L'\n' || text[i] == L'\r' || text[i] == L' ' ||
                   text[i] == 0x3000 || text[i] == 0xFEFF))
    ++i;
  std::string title;
  for (; i < n && text[i] != L'\n' && text[i] != L'\r'; ++i)
    qx::AppendUtf8(&title, static_cast<uint32_t>(text[i]));
  return title;
}
