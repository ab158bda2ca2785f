// QXKKTVFFixed: the fixed-layout pages of a KTVF book: the page rectangle with its crop (odd
// and even pages apart when parity is on), the page's size in a view and its zoom, the render
// into the kit's 32-bit buffers with the posters of the page's videos drawn over it, paging,
// and on fixed pages the search step, selections and the word under a finger.
//
// Page units are the document's, y downwards like the view; a view point (x, y) of a page
// whose crop rectangle is R shows the page point (R.x + x f, R.y + y f), f the smaller of
// R.width / view width and R.height / view height.
#pragma once
#include <memory>

#include "NuvraKit/Source/Scene/DocEngine/QXKDocStrategy.h"
#include "engine/base/DKBaseTypes.h"
#include "engine/page/units/CXPLPageDistiller.h"

class CXPLDocument;
class CXPLPage;
class QXKKTVFEngine;

class QXKKTVFFixed : public QXKDocFixed {
 public:
  /// Everything is borrowed from the engine, which outlives the strategy and answers for the
  /// flow structure.
  QXKKTVFFixed(QXKKTVFEngine* engine, CXPLDocument* doc, int totalPageNumber);

  /// The page's crop box in page units for the crop type (1 content box, 2 the user's
  /// rectangles, else none); the zero rectangle without a document or page.
  qx::ui::Rect getPageRectByPageNumber(int cropType, int pageNumber) override;
  /// The page's size in view points at the view's fit; the zero size without a page.
  qx::ui::Size getPageSizeToView(int pageNumber, const qx::ui::Rect& view, int fitType) override;
  /// Stores into the request its zoom: device pixels per page pixel at zoom 1.
  using QXKDocStrategy::setDocZoomScale;
  void setDocZoomScale(QXKDocPageData* page);

  /// New pixels of the page (or its part) with video posters, their size in the out
  /// arguments; null for a part without extent, no page, a size past the pixel caps (nothing
  /// is allocated then) or a failed render. Never throws.
  std::unique_ptr<uint8_t[]> getPageImageBytes(const QXKDocPageData& page, int* width,
                                               int* height);
  qx::ui::ImagePtr getPageImage(const QXKDocPageData& page);
  /// 0 previous, 1 next, 2 the request itself; null past either end or for another action.
  std::unique_ptr<QXKDocPageData> getDocPageDatafrom(const QXKDocPageData& page,
                                                     int action) override;
  /// The flow position starting the request's page becomes its start and end; false without
  /// a structure that answers.
  bool switchStrategy(QXKDocPageData* page) override;

  // Search and selection on one page.
  /// One page a call: reads "page" (1 when missing) and "title"; writes
  /// "searchResultsArray", moves "page" on, or sets "isEnd" on the last page.
  void searchingFor(QXKDictionary* request) override;
  std::unique_ptr<QXKPageTextObject> hitTestByLine(const QXKDocPageData& page, qx::ui::Point start,
                                                   qx::ui::Point end) override;
  std::unique_ptr<QXKPageTextObject> selectTextFromPageStart(const QXKDocPageData& page,
                                                             qx::ui::Point end) override;
  std::unique_ptr<QXKPageTextObject> selectTextToPageEnd(const QXKDocPageData& page,
                                                         qx::ui::Point start) override;
  std::unique_ptr<QXKPageTextObject> getWordByPoint(const QXKDocPageData& page, qx::ui::Point p,
                                                    qx::ui::Point* start, qx::ui::Point* end,
                                                    bool selectAll) override;
  /// The whole page's text; the page points of its first and last characters go out.
  std::unique_ptr<QXKPageTextObject> getSelectAllPageTextInfo(const QXKDocPageData& page,
                                                              __DK_POS* start, __DK_POS* end);
  /// The word at view point `p`: its ends as view points, page points and positions. A
  /// punctuation mark selects only its point; a special character nothing.
  bool getWordByPointFixed(int pageNumber, CXPLPage* page, const qx::ui::Rect& R,
                           const qx::ui::Rect& view, qx::ui::Point p, qx::ui::Point* start,
                           qx::ui::Point* end, __DK_POS* docStart, __DK_POS* docEnd,
                           __DK_GREFELEMPOS* startPos, __DK_GREFELEMPOS* endPos);
  /// Overlap of the segments [a1, a2] and [b1, b2] counted in whole units; 0 when apart.
  static double intersectline(double a1, double a2, double b1, double b2);

 private:
  /// The crop box of a page already fetched, in page units (x0, y0, x1, y1).
  __DK_BOX cropBox(CXPLPage* page, int cropType, int pageNumber) const;
  /// Pixels per page unit at zoom 1 from the settings' DPI.
  double pixelsPerUnit() const;
  /// Page units per view point for the request's page and view, and its crop rectangle.
  bool viewFactor(const QXKDocPageData& page, qx::ui::Rect* R, double* f);

  QXKKTVFEngine* engine_;
  CXPLDocument* doc_;
};
