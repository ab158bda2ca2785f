// QXKPDFSelectPage: text under a touch on a PDF page: the lines between two points, the whole
// page, or the word under a finger (word boundaries decided here from the characters' boxes).
// One is made per request; every page taken from the document is handed back before the
// request returns.
#pragma once
#include <memory>

#include "NuvraKit/Source/Model/QXKPageObject.h"
#include "platform/pdf/dpkdoc.h"
#include "platform/ui/geometry.h"

class QXKPDFSelectPage {
 public:
  /// `doc` is borrowed.
  explicit QXKPDFSelectPage(IDPKDoc* doc) : pdfDoc_(doc) {}

  /// The lines between two page points; the points come back as view positions.
  std::unique_ptr<QXKPageTextObject> hitTestByLine(int page, const qx::ui::Rect& pageRect,
                                                   const qx::ui::Rect& viewRect, double scale,
                                                   qx::ui::Point* start, qx::ui::Point* end);
  /// The whole page; the out points are its corners in view positions.
  std::unique_ptr<QXKPageTextObject> getSelectAll(int page, const qx::ui::Rect& pageRect,
                                                  const qx::ui::Rect& viewRect, double scale,
                                                  qx::ui::Point point, qx::ui::Point* start,
                                                  qx::ui::Point* end);
  /// The word under a page point (a punctuation mark alone); the out points are the word's
  /// first and last characters' centres in view positions.
  std::unique_ptr<QXKPageTextObject> getWordByPointFixed(int page, const qx::ui::Rect& pageRect,
                                                         const qx::ui::Rect& viewRect,
                                                         double scale, qx::ui::Point point,
                                                         qx::ui::Point* start,
                                                         qx::ui::Point* end);
  /// The overlap length of [s1, e1] and [s2, e2] counted in whole units (ends included), or 0.
  static double intersectline(double s1, double e1, double s2, double e2);

 private:
  IDPKDoc* pdfDoc_;
};
