// The text side of the EPUB chapter pages: the search step (one laid-out page per call, the
// request carrying all progress) and the hand-over of hit tests and selections to
// QXKEPubSelectPage.
//
// The search walks the whole book, so it must not push the reader's chapters out of the
// parsed-chapter cache: a chapter it needs that the reader has not laid out is laid out beside
// the cache, remembered as the search's own, and cleared once the search leaves it (or when a
// search starts elsewhere). Every chapter call still runs under the EPUB lock.
#include <algorithm>
#include <mutex>

#include "NuvraKit/Source/Scene/DocEngine/EPUB/QXKEPubPage.h"
#include "NuvraKit/Source/Scene/DocEngine/EPUB/QXKEPubSelectPage.h"
#include "NuvraKit/Source/Scene/DocEngine/QXKDocEngine.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "NuvraKit/Source/Shared/QXKLock.h"
#include "engine/epub/CEPKChapter.h"
#include "engine/epub/IEPKBook.h"
#include "engine/model/base/XEKIID.h"
#include "engine/page/text/CXPLPageText.h"
#include "engine/page/units/CXPLPageContent.h"

namespace {
std::mutex& SearchEpubLock() { return QXKLock::sharedInstance().ePUBLock(); }

CXPLPage* TextPageOf(CXPLObject* object) {
  return object ? CXPLPage::FromInterface(
                      static_cast<IXEKPage*>(object->QueryInterface(XEK_IID_IXEKPage)))
                : nullptr;
}

/// The page's visible box: where its application and physical boxes overlap.
bool VisibleBox(CXPLPage* page, __DK_BOX* box) {
  __DK_BOX b1, b0;
  if (!page || page->GetPageBox(1, b1) != 0 || page->GetPageBox(0, b0) != 0) return false;
  *box = QXKDocEngineBuilder::getBoxIntersect(b1, b0);
  return box->x1 > box->x0 && box->y1 > box->y0;
}

}  // namespace

// ---- Search

void QXKEPubPage::searchingFor(QXKDictionary* request) {
  if (!request) return;
  std::lock_guard<std::mutex> hold(SearchEpubLock());
  searchStepLocked(request);
}

void QXKEPubPage::releaseSearchChapterLocked() {
  if (searchChapter_ == 0) return;
  if (!isChapterParsedLocked(searchChapter_))
    if (CEPKChapter* c = book_ ? book_->GetChapter(searchChapter_) : nullptr) c->Clear(false);
  searchChapter_ = 0;
}

void QXKEPubPage::searchStepLocked(QXKDictionary* request) {
  QXKDictionary& r = *request;
  auto end = [&r] { r["isEnd"] = true; };
  auto title = r.find("title");
  const std::string sought = title == r.end() ? std::string() : title->second.string();
  const int n = chapterCount();
  if (!book_ || sought.empty()) {
    releaseSearchChapterLocked();
    return end();
  }
  const long long askedChapter = r.count("chapter") ? r["chapter"].integer() : 1;
  CEPKChapter* chapter =
      askedChapter >= 1 && askedChapter <= n ? book_->GetChapter(static_cast<long>(askedChapter))
                                             : nullptr;
  if (!chapter) {
    releaseSearchChapterLocked();
    return end();
  }
  const int c = static_cast<int>(askedChapter);
  r["chapter"] = c;  // written back like "page", so a request without it carries on
  if (!r.count("page")) r["page"] = 1;
  const int p = static_cast<int>(std::clamp<long long>(r["page"].integer(), 1, 1LL << 30));

  // A chapter the reader has not laid out becomes the search's own; one the search laid out
  // before and has left goes now.
  if (searchChapter_ != c) releaseSearchChapterLocked();
  const bool readerChapter = isChapterParsedLocked(c);
  if (!readerChapter) searchChapter_ = c;
  const qx::ui::Size size = QXKSettingData::sharedSetting()->pageSize;
  refreshLayout(size);

  __EKPARSELAYOUTRESULT found;
  CXPLObject* object = chapter->GetPage(static_cast<long>(p), &found);
  CXPLPage* page = TextPageOf(object);
  __DK_BOX box;
  if (!page || !VisibleBox(page, &box)) {
    chapter->AutoReleasePage(object);
    releaseSearchChapterLocked();
    if (c >= n) return end();
    r["chapter"] = c + 1;
    r["page"] = 1;
    return;
  }

  QXKArray results;
  const std::string catalog =
      docEngineDelegate() ? docEngineDelegate()->getCatalogTextByNumber(c) : std::string();
  const std::wstring text = QXKDocEngine::wideString(sought);
  const double share = getSizePercentOfChapter(c);
  // The page's text tools go before the page can: leaving the chapter may delete it.
  {
    CXPLPageText pageText(page);
    __XEK_SEARCHOPTION option;
    option.text = text.c_str();
    option.contextLength = kSearchContext;
    __XEK_SEARCHRESULT* hits = nullptr;
    unsigned int count = 0;
    const double scale =
        std::min((box.x1 - box.x0) / size.width, (box.y1 - box.y0) / size.height);
    if (pageText.FindTextInPage(option, hits, count) == XEK_FIND_FOUND && hits && count > 0 &&
        scale > 0) {
      // Where a position holds numbers a hit does too, the page's place in the book from 0
      // to 1 included: choosing the hit hands it to the kit as the position to show.
      const double percent = startOfChapter(c) + share * found.percent;
      for (unsigned int i = 0; i < count; ++i) {
        const __XEK_SEARCHRESULT& hit = hits[i];
        QXKDictionary result;
        QXKArray rects;
        for (unsigned int b = 0; b < hit.boxCount; ++b) {
          const __DK_BOX& m = hit.boxes[b];
          QXKDictionary rect;
          rect["x"] = (m.x0 - box.x0) / scale;
          rect["y"] = (m.y0 - box.y0) / scale;
          rect["width"] = (m.x1 - m.x0) / scale;
          rect["height"] = (m.y1 - m.y0) / scale;
          rects.push_back(std::move(rect));
        }
        result["rects"] = std::move(rects);
        std::wstring context = hit.context ? std::wstring(hit.context) : std::wstring();
        int begin = hit.matchOffset;
        const long long after = static_cast<long long>(context.size()) - hit.matchOffset -
                                hit.matchLength;
        if (after == kSearchContext) context += L"...";
        if (hit.matchOffset == kSearchContext) {
          context = L"..." + context;
          begin += 3;
        }
        result["contentText"] = QXKDocEngineBuilder::utf8String(context);
        result["matchbegin"] = begin;
        result["matchlength"] = hit.matchLength;
        result["page"] = p;
        result["chapter"] = c;
        result["percent"] = percent;
        if (!catalog.empty()) result["catalogInfo"] = catalog;
        results.push_back(std::move(result));
      }
    }
    pageText.FreeFindTextResult();
  }

  // The next position. The chapter's page count is known once it is laid out to its end.
  __EKPARSELAYOUTRESULT next;
  CXPLObject* following = chapter->GetPage(static_cast<long>(p) + 1, &next);
  if (following) {
    r["page"] = p + 1;
  } else if (next.pageCount >= 0 && p >= next.pageCount) {
    chapter->AutoReleasePage(object);
    object = nullptr;
    releaseSearchChapterLocked();
    if (c >= n) {
      end();
    } else {
      r["chapter"] = c + 1;
      r["page"] = 1;
    }
  } else {
    r["page"] = p + 1;
  }
  r["searchResultsArray"] = std::move(results);
  chapter->AutoReleasePage(following);
  chapter->AutoReleasePage(object);
}

// ---- Selection

std::unique_ptr<QXKPageTextObject> QXKEPubPage::select(const QXKDocPageData& page,
                                                       const SelectCall& call) {
  int chapter = 0, index = 0;
  if (!book_ || !epubPage(page, &chapter, &index)) return nullptr;
  __DK_BOX box;
  {
    std::lock_guard<std::mutex> hold(SearchEpubLock());
    CEPKChapter* c = cachedChapterLocked(chapter, page.rcPage.size);
    if (!c) return nullptr;
    __EKPARSELAYOUTRESULT result;
    CXPLObject* object = c->GetPage(static_cast<long>(index), &result);
    const bool boxed = VisibleBox(TextPageOf(object), &box);
    c->AutoReleasePage(object);
    if (!boxed) return nullptr;
  }
  // The selection object takes the EPUB lock itself while it holds the page.
  QXKEPubSelectPage selection(book_, chapter);
  const qx::ui::Rect pageRect(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
  return call(selection, index, pageRect);
}

std::unique_ptr<QXKPageTextObject> QXKEPubPage::hitTestByLine(const QXKDocPageData& page,
                                                              qx::ui::Point start,
                                                              qx::ui::Point end) {
  const qx::ui::Rect view = page.rcPage;
  return select(page, [&](QXKEPubSelectPage& s, int index, const qx::ui::Rect& pageRect) {
    qx::ui::Point a, b;
    return s.hitTestByLine(index, pageRect, view, start, end, &a, &b);
  });
}

std::unique_ptr<QXKPageTextObject> QXKEPubPage::selectTextFromPageStart(const QXKDocPageData& page,
                                                                        qx::ui::Point end) {
  return hitTestByLine(page, qx::ui::Point(0, 0), end);
}

std::unique_ptr<QXKPageTextObject> QXKEPubPage::selectTextToPageEnd(const QXKDocPageData& page,
                                                                    qx::ui::Point start) {
  const qx::ui::Rect& r = page.rcPage;
  return hitTestByLine(page, start, qx::ui::Point(r.x() + r.width(), r.y() + r.height()));
}

std::unique_ptr<QXKPageTextObject> QXKEPubPage::getWordByPoint(const QXKDocPageData& page,
                                                               qx::ui::Point p,
                                                               qx::ui::Point* start,
                                                               qx::ui::Point* end,
                                                               bool selectAll) {
  const qx::ui::Rect view = page.rcPage;
  qx::ui::Point a, b;
  qx::ui::Point* outStart = start ? start : &a;
  qx::ui::Point* outEnd = end ? end : &b;
  return select(page, [&](QXKEPubSelectPage& s, int index, const qx::ui::Rect& pageRect) {
    return selectAll ? s.getSelectAll(index, pageRect, view, outStart, outEnd)
                     : s.getWordByPointFixed(index, pageRect, view, p, outStart, outEnd);
  });
}
