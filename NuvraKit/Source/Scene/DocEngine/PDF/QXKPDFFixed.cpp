/*
 * Turns page numbers and view coordinates into page space, and runs search and text selection
 * there. Page space has its origin at the bottom left with y growing upwards, while view y grows
 * downwards from the top. geometry supplies the visible page rectangle and the scale to the four
 * conversions and to the selection methods, which then hand over to QXKPDFSelectPage. It reads the
 * stored crops, so these must be set before any call that depends on them.
 */
#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFFixed.h"

#include <algorithm>

#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFSelectPage.h"
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"

namespace {

// The common area of two rectangles. Ones that only touch, such as x 0 to 10 and x 10 to 20, give
// an empty result rather than a zero-width one with a position.
qx::ui::Rect Intersect(const qx::ui::Rect& a, const qx::ui::Rect& b) {
  double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
  double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

QXKPDFFixed::QXKPDFFixed(IDPKDoc* doc, int totalPageNumber) : pdfDoc_(doc) {
  setNTotalNumber(totalPageNumber);
}

// The engine's boxes are two corners, turned here into origin and size. The crop box is clipped to
// the media box, so one reaching to 700 on a 600-wide page ends at 600; one lying wholly outside
// gives an empty rectangle, which callers treat as no page.
qx::ui::Rect QXKPDFFixed::getPageBox(IDPKPage* page) {
  if (!page) return {};
  double media[4], crop[4];
  if (page->GetPageBBox(DPK_PAGEBOX_MEDIA, media) != DPKR_OK ||
      page->GetPageBBox(DPK_PAGEBOX_CROP, crop) != DPKR_OK)
    return {};
  qx::ui::Rect m(media[0], media[1], media[2] - media[0], media[3] - media[1]);
  qx::ui::Rect c(crop[0], crop[1], crop[2] - crop[0], crop[3] - crop[1]);
  return Intersect(c, m);
}

qx::ui::Rect QXKPDFFixed::getPageRectByPageNumber(int cropType, int pageNumber) {
  if (!pdfDoc_ || pageNumber < 1 || pageNumber > nTotalNumber()) return {};
  // The page is held only for this statement, which is enough because the box is returned by
  // value.
  qx::ui::Rect R = getPageBox(DPKHeldPage(pdfDoc_, pageNumber).get());
  if (R.size.isEmpty()) return {};
  // Type 2 applies the user's crops. The even rectangle is used only with parity enabled;
  // otherwise the odd one serves every page. A crop that misses the page gives an empty rectangle.
  if (cropType == 2) {
    const NuvraKitCropsInfo& crops = cropsInfo();
    bool even = crops.isParityEnabled && pageNumber % 2 == 0;
    R = Intersect(R, even ? crops.rcCropsEven : crops.rcCropsOdd);
  }
  return R;
}

// k is page units per view point: a 600 by 800 page in a 300 by 400 view gives 2. The smaller
// ratio is taken because the two can differ slightly once view sizes are cut to whole points. On
// false, k may be unset and must not be used.
bool QXKPDFFixed::geometry(int page, const qx::ui::Size& view, qx::ui::Rect* R, double* k) {
  *R = getPageRectByPageNumber(cropsInfo().eCropsType, page);
  if (R->size.isEmpty() || view.isEmpty()) return false;
  *k = std::min(R->width() / view.width, R->height() / view.height);
  return *k > 0;
}

// Searches one page per call. The request is both input and output: it brings "page" (1 when
// absent) and "title", and takes back the hits, the page to search next and, after the last page,
// "isEnd". The caller repeats the call with the same dictionary until that flag appears.
void QXKPDFFixed::searchingFor(QXKDictionary* request) {
  if (!pdfDoc_ || !request) return;
  QXKDictionary& d = *request;
  int p = d.count("page") ? static_cast<int>(d["page"].integer()) : 1;
  auto advance = [&] {
    if (p < nTotalNumber()) {
      d["page"] = p + 1;
    } else {
      d["page"] = p;
      d["isEnd"] = true;
    }
  };
  // Keeps the page held until the function returns, since the search below works on it. A page
  // that cannot be had is stepped over, so the search goes on.
  DPKHeldPage page(pdfDoc_, p);
  if (!page.get()) {
    advance();
    return;
  }
  std::string catalog =
      docEngineDelegate() ? docEngineDelegate()->getCatalogTextByNumber(p) : std::string();
  auto title = d.find("title");
  if (title == d.end()) return;
  // Owned here: the search option only points at it, so it is released at the very end.
  wchar_t* wide = QXKDocEngineBuilder::NSStringToWCharArray(title->second.string());
  QXKArray hits;
  if (wide) {
    __DPK_SEARCHOPTION option;
    option.pText = wide;
    option.nContextLength = 20;
    std::vector<__DPK_SEARCHRESULT> results;
    if (page.get()->FindTextInPage(option, &results) == DPKR_OK) {
      for (const __DPK_SEARCHRESULT& r : results) {
        QXKDictionary hit;
        QXKArray rects;
        for (const __DPK_BOX& b : r.rects) {
          QXKDictionary rect;
          rect["x"] = b.left;
          // Hit rectangles stay in page space, where the lower edge is the origin.
          rect["y"] = b.bottom;
          rect["width"] = b.right - b.left;
          rect["height"] = b.top - b.bottom;
          rects.push_back(rect);
        }
        hit["rects"] = rects;
        if (!catalog.empty()) hit["catalogInfo"] = catalog;
        std::string context = QXKDocEngineBuilder::utf8String(r.context);
        int begin = r.nMatchStart;
        // A full 20 characters before the match means the context was probably cut there, so dots
        // are added and the match moves from 20 to 23. A match starting at 7 keeps its place and
        // gets none.
        if (r.nMatchStart == 20) {
          context = "..." + context;
          begin = 23;
        }
        // The same test for the tail, on the engine's own text without the added dots: 45
        // characters with a match of 5 at 20 leave 20, so dots follow.
        if (static_cast<int>(r.context.size()) - r.nMatchStart - r.nMatchLength == 20)
          context += "...";
        hit["contentText"] = context;
        hit["matchbegin"] = begin;
        hit["matchlength"] = r.nMatchLength;
        hit["page"] = p;  // a number, as in a position: the hit is the place to show
        hits.push_back(std::move(hit));
      }
    }
  }
  advance();
  d["searchResultsArray"] = hits;
  QXKDocEngineBuilder::deleteWChar(wide);
}

std::unique_ptr<QXKPageTextObject> QXKPDFFixed::hitTestByLine(const QXKDocPageData& data,
                                                              qx::ui::Point start,
                                                              qx::ui::Point end) {
  qx::ui::Rect R;
  double k;
  if (!pdfDoc_ || !geometry(data.nPageNumber, data.rcPage.size, &R, &k)) return nullptr;
  qx::ui::Point s = deviceToLogicalPoint(start, data.rcPage, data.nPageNumber);
  qx::ui::Point e = deviceToLogicalPoint(end, data.rcPage, data.nPageNumber);
  return QXKPDFSelectPage(pdfDoc_).hitTestByLine(data.nPageNumber, R, data.rcPage, k, &s, &e);
}

std::unique_ptr<QXKPageTextObject> QXKPDFFixed::selectTextFromPageStart(
    const QXKDocPageData& data, qx::ui::Point end) {
  qx::ui::Rect R;
  double k;
  if (!pdfDoc_ || !geometry(data.nPageNumber, data.rcPage.size, &R, &k)) return nullptr;
  // The top left corner of the visible page, as y grows upwards.
  qx::ui::Point s(R.x(), R.y() + R.height());
  qx::ui::Point e = deviceToLogicalPoint(end, data.rcPage, data.nPageNumber);
  return QXKPDFSelectPage(pdfDoc_).hitTestByLine(data.nPageNumber, R, data.rcPage, k, &s, &e);
}

std::unique_ptr<QXKPageTextObject> QXKPDFFixed::selectTextToPageEnd(const QXKDocPageData& data,
                                                                    qx::ui::Point start) {
  qx::ui::Rect R;
  double k;
  if (!pdfDoc_ || !geometry(data.nPageNumber, data.rcPage.size, &R, &k)) return nullptr;
  qx::ui::Point s = deviceToLogicalPoint(start, data.rcPage, data.nPageNumber);
  // The bottom right corner, where the visible page ends.
  qx::ui::Point e(R.x() + R.width(), R.y());
  return QXKPDFSelectPage(pdfDoc_).hitTestByLine(data.nPageNumber, R, data.rcPage, k, &s, &e);
}

// `start` and `end` are required and are passed on to the selection, as is the touched point in
// page space.
std::unique_ptr<QXKPageTextObject> QXKPDFFixed::getWordByPoint(const QXKDocPageData& data,
                                                               qx::ui::Point point,
                                                               qx::ui::Point* start,
                                                               qx::ui::Point* end,
                                                               bool selectAll) {
  qx::ui::Rect R;
  double k;
  if (!pdfDoc_ || !start || !end || !geometry(data.nPageNumber, data.rcPage.size, &R, &k))
    return nullptr;
  qx::ui::Point p = deviceToLogicalPoint(point, data.rcPage, data.nPageNumber);
  QXKPDFSelectPage select(pdfDoc_);
  return selectAll ? select.getSelectAll(data.nPageNumber, R, data.rcPage, k, p, start, end)
                   : select.getWordByPointFixed(data.nPageNumber, R, data.rcPage, k, p, start,
                                                end);
}

// With a 600 by 800 page at the origin and a 300 by 400 view, page point (100, 700) becomes (50,
// 50). An empty page or view gives (0, 0), which looks like a real point.
qx::ui::Point QXKPDFFixed::logicalToDevicePoint(qx::ui::Point p, const qx::ui::Rect& view,
                                                int page) {
  qx::ui::Rect R;
  double k;
  if (!geometry(page, view.size, &R, &k)) return {};
  return {(p.x - R.x()) / k, (R.y() + R.height() - p.y) / k};
}

qx::ui::Rect QXKPDFFixed::logicalToDeviceRect(const qx::ui::Rect& r, const qx::ui::Rect& view,
                                              int page) {
  qx::ui::Rect R;
  double k;
  if (!geometry(page, view.size, &R, &k)) return {};
  // The upper edge in page space becomes the view's y: in the same setting, (100, 600) sized 200
  // by 100 becomes (50, 50) sized 100 by 50.
  return {(r.x() - R.x()) / k, (R.y() + R.height() - (r.y() + r.height())) / k, r.width() / k,
          r.height() / k};
}

// The inverse of logicalToDevicePoint. Only the view's size is used, so `p` must be relative to
// the view's own corner.
qx::ui::Point QXKPDFFixed::deviceToLogicalPoint(qx::ui::Point p, const qx::ui::Rect& view,
                                                int page) {
  qx::ui::Rect R;
  double k;
  if (!geometry(page, view.size, &R, &k)) return {};
  return {R.x() + p.x * k, R.y() + R.height() - p.y * k};
}

qx::ui::Rect QXKPDFFixed::deviceToLogicalRect(const qx::ui::Rect& r, const qx::ui::Rect& view,
                                              int page) {
  qx::ui::Rect R;
  double k;
  if (!geometry(page, view.size, &R, &k)) return {};
  // The rectangle's lower edge in the view becomes the origin in page space, undoing
  // logicalToDeviceRect.
  return {R.x() + r.x() * k, R.y() + R.height() - (r.y() + r.height()) * k, r.width() * k,
          r.height() * k};
}

// Stores view points per page unit, the inverse of k: 0.5 when k is 2. The old value stays when
// the page or view is empty.
void QXKPDFFixed::setDocZoomScale(QXKDocPageData* data) {
  if (!pdfDoc_ || !data) return;
  qx::ui::Rect R;
  double k;
  if (!geometry(data->nPageNumber, data->rcPage.size, &R, &k)) return;
  data->dDocZoomScale = static_cast<float>(1 / k);
}
