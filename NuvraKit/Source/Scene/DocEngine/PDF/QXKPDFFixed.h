// QXKPDFFixed: the one page strategy of a PDF book: page rectangles with crops (odd and even
// pages apart when parity is on), the search step, selection through QXKPDFSelectPage, page
// and view coordinates, and a page's zoom.
//
// Page space has y upwards and a page rectangle R; a page cell's view space has y downwards.
// With k = min(R.width / cell width, R.height / cell height), page units per view point, a page
// point (x, y) shows at ((x - R.x) / k, (R.y + R.height - y) / k). A page rectangle, wherever
// this strategy gives or takes one (search hits, selections, conversions), is (left, bottom,
// width, height) with a positive height, so rectangles convert both ways and back unchanged.
#pragma once
#include "NuvraKit/Source/Scene/DocEngine/QXKDocStrategy.h"
#include "platform/pdf/dpkdoc.h"

class QXKPDFFixed : public QXKDocFixed {
 public:
  /// `doc` is borrowed from the PDF engine.
  QXKPDFFixed(IDPKDoc* doc, int totalPageNumber);

  /// R for the crop type, or the zero rectangle; the page is handed back.
  qx::ui::Rect getPageRectByPageNumber(int cropType, int pageNumber) override;
  /// Media box within crop box, or the zero rectangle.
  static qx::ui::Rect getPageBox(IDPKPage* page);

  /// One page per call: reads "title" and "page" (1 when missing), writes
  /// "searchResultsArray", moves "page" on and sets "isEnd" after the last page.
  void searchingFor(QXKDictionary* request) override;

  std::unique_ptr<QXKPageTextObject> hitTestByLine(const QXKDocPageData& page,
                                                   qx::ui::Point start,
                                                   qx::ui::Point end) override;
  std::unique_ptr<QXKPageTextObject> selectTextFromPageStart(const QXKDocPageData& page,
                                                             qx::ui::Point end) override;
  std::unique_ptr<QXKPageTextObject> selectTextToPageEnd(const QXKDocPageData& page,
                                                         qx::ui::Point start) override;
  std::unique_ptr<QXKPageTextObject> getWordByPoint(const QXKDocPageData& page,
                                                    qx::ui::Point point, qx::ui::Point* start,
                                                    qx::ui::Point* end, bool selectAll) override;

  qx::ui::Point logicalToDevicePoint(qx::ui::Point p, const qx::ui::Rect& view, int page) override;
  qx::ui::Rect logicalToDeviceRect(const qx::ui::Rect& r, const qx::ui::Rect& view,
                                   int page) override;
  qx::ui::Point deviceToLogicalPoint(qx::ui::Point p, const qx::ui::Rect& view, int page) override;
  /// Mirrored vertically like the point conversion: the view rectangle's top edge becomes
  /// the page rectangle's upper edge.
  qx::ui::Rect deviceToLogicalRect(const qx::ui::Rect& r, const qx::ui::Rect& view,
                                   int page) override;

  /// Sets the page data's dDocZoomScale to view points per page unit.
  void setDocZoomScale(QXKDocPageData* page);
  using QXKDocFixed::setDocZoomScale;

  IDPKDoc* pdfDoc() const { return pdfDoc_; }

 private:
  bool geometry(int page, const qx::ui::Size& view, qx::ui::Rect* R, double* k);

  IDPKDoc* pdfDoc_;
};
