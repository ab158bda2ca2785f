/*
 * Maps fixed pages between page units and view points, and holds small shared answers for text
 * joining and catalogue titles. Every conversion first asks scaleFor for the page rectangle under
 * the current crop and for one scale used on both axes. Going to the view subtracts the
 * rectangle's origin and then divides; coming back multiplies and then adds, so the two undo each
 * other.
 */
#include "NuvraKit/Source/Scene/DocEngine/QXKDocStrategy.h"

#include <algorithm>
#include <cmath>

#include "NuvraKit/Source/Model/QXKAnnotationObject.h"
#include "NuvraKit/Source/Scene/DocEngine/QXKDocCatalog.h"

std::unique_ptr<QXKAnnotationObjects> QXKDocStrategy::getAnnObjectsfromPage(const QXKDocPageData&) {
  return nullptr;
}

std::unique_ptr<QXKPageTextObject> QXKDocStrategy::mergeTextInfo(
    const QXKPageTextObject& first, const QXKPageTextObject& second) {
  // Either half may be empty where the selection starts or ends at a page edge: joining keeps
  // the other half instead of losing the whole selection.
  auto merged = std::make_unique<QXKPageTextObject>();
  // Nothing is put between the halves: "ab" and "cd" give "abcd", so the earlier page's text must
  // come first.
  merged->strContent = first.strContent + second.strContent;
  return merged;
}

bool QXKDocFixed::scaleFor(const qx::ui::Rect& view, int page, double* m, qx::ui::Rect* pageRect) {
  *pageRect = getPageRectByPageNumber(cropsInfo().eCropsType, page);
  // Rules out a division by zero here and in the callers, which answer a zero point or rectangle
  // on false. The page rectangle is written by then, the scale is not.
  if (view.size.width <= 0 || view.size.height <= 0 || pageRect->size.width <= 0 ||
      pageRect->size.height <= 0)
    return false;
  *m = std::min(pageRect->size.width / view.size.width, pageRect->size.height / view.size.height);
  return *m > 0;
}

qx::ui::Point QXKDocFixed::logicalToDevicePoint(qx::ui::Point p, const qx::ui::Rect& view, int page) {
  double m;
  qx::ui::Rect r;
  if (!scaleFor(view, page, &m, &r)) return {};
  // With a scale of 2 and a crop starting at x 50, page x 250 becomes view x 100.
  return {(p.x - r.origin.x) / m, (p.y - r.origin.y) / m};
}

qx::ui::Rect QXKDocFixed::logicalToDeviceRect(const qx::ui::Rect& rc, const qx::ui::Rect& view,
                                              int page) {
  double m;
  qx::ui::Rect r;
  if (!scaleFor(view, page, &m, &r)) return {};
  // Only the origin is shifted by the crop; width and height are distances and are just scaled.
  return {(rc.origin.x - r.origin.x) / m, (rc.origin.y - r.origin.y) / m, rc.size.width / m,
          rc.size.height / m};
}

qx::ui::Point QXKDocFixed::deviceToLogicalPoint(qx::ui::Point p, const qx::ui::Rect& view, int page) {
  double m;
  qx::ui::Rect r;
  if (!scaleFor(view, page, &m, &r)) return {};
  return {r.origin.x + p.x * m, r.origin.y + p.y * m};
}

qx::ui::Rect QXKDocFixed::deviceToLogicalRect(const qx::ui::Rect& rc, const qx::ui::Rect& view,
                                              int page) {
  double m;
  qx::ui::Rect r;
  if (!scaleFor(view, page, &m, &r)) return {};
  return {r.origin.x + rc.origin.x * m, r.origin.y + rc.origin.y * m, rc.size.width * m,
          rc.size.height * m};
}

std::string QXKDocCatalog::getCatalogTextByPercent(float p) const {
  // The position is a fraction, not 0 to 100: 0.5 of 9 pages gives 4.5, rounded down to page 4.
  return getCatalogTextByNumber(static_cast<int>(std::floor(p * nTotalPageNumber_)));
}

std::string QXKDocCatalog::getCatalogTextByNumber(int page) const {
  auto it = titles_.find(page);
  return it == titles_.end() ? std::string() : it->second;
}
