#include "NuvraKit/Source/Scene/DocView/Paging/QXKReadingReflowDocView.h"

#include "NuvraKit/Source/Setting/QXKSettingData.h"

using qx::ui::Point;
using qx::ui::Rect;

void QXKReadingReflowDocView::initLayout() {
  initFlowLayout();
  if (QXKDocPageGroupView* cell = getCurrentReadingPageView())
    cell->setSperatedImage(readingDocDelegate ? readingDocDelegate->isShowWhiteSeperate() : true);
  nDisOfTwoPage = 0;
  resetZoomScale();
  setShowsHorizontalScrollIndicator(false);
  setShowsVerticalScrollIndicator(false);
}

void QXKReadingReflowDocView::resetZoomScale() {
  setZoomScale(1.0);
  setMinimumZoomScale(kMinimumZoom);
  setMaximumZoomScale(kMaximumZoom);
}

void QXKReadingReflowDocView::scrollViewDidEndZooming() {
  bBeganZooming = false;
  setBounces(false);
  setContentInset(qx::ui::EdgeInsets());
}

void QXKReadingReflowDocView::resetScrollViewSize(const Rect& r) {
  const Rect area(0, 0, r.width(), r.height());
  setFrame(area);
  setBounds(area);
  setContentOffset(Point());
  setContentSize(area.size);
  resetZoomScale();
}

void QXKReadingReflowDocView::setCellViewBackground(QXKDocPageGroupView* cell) {
  if (!cell) return;
  for (QXKDocPageView* page : {cell->imageViewLeft(), cell->imageViewRight()}) {
    if (page) page->setBackgroundColor(qx::ui::Color::clear());
  }
}

void QXKReadingReflowDocView::setImageViewImage(qx::ui::ImagePtr left, qx::ui::ImagePtr right) {
  QXKDocPageGroupView* cell = getCurrentReadingPageView();
  if (cell && readingDocDelegate && readingDocDelegate->getDocStrategy() == 1) {
    cell->setSperatedImage(readingDocDelegate->isShowWhiteSeperate());
    if (!readingDocDelegate->canPageNextfrom(cell)) {
      // The last page: no separator, and the reading background runs on past it.
      cell->removeSeperatedImageView();
      const auto& color = QXKSettingData::sharedSetting()->backgroundColor;
      setBackgroundColor(color ? *color : qx::ui::Color::clear());
    }
  } else if (cell) {
    cell->removeSeperatedImageView();
  }
  QXKReadingFixedDocView::setImageViewImage(std::move(left), std::move(right));
}

std::shared_ptr<QXKDocPageGroupView> QXKReadingReflowDocView::createNextPageView() {
  return createNeighbour(true);
}

std::shared_ptr<QXKDocPageGroupView> QXKReadingReflowDocView::createPreviousPageView() {
  return createNeighbour(false);
}

std::shared_ptr<QXKDocPageGroupView> QXKReadingReflowDocView::createNeighbour(bool next) {
  auto cell = qx::ui::View::make<QXKDocPageGroupView>(rcInitFrame);
  cell->nDocFormat = nDocFormat;
  cell->setBackgroundColor(qx::ui::Color::clear());
  cell->setCellViewDelegate(this);
  cell->setReadingViewDelegate(readingDocDelegate);
  cell->rcInitFrame = rcInitFrame;
  cell->setLayout(nViewLayout);
  if (next) layoutNextPage(cell.get());
  else layoutPreviousPage(cell.get());
  QXKOperationQueue* queue = loadPageQueue();
  if (!queue) return cell;
  std::vector<std::shared_ptr<QXKOperation>> ops = queue->operations();
  if (ops.size() > 1) queue->setPriority(ops.back(), kPriorityVeryHigh);
  // The page data is fetched when the operation runs: the page next to the current cell then.
  auto op = std::make_shared<QXKOperation>(
      cell.get(),
      [cell, next] {
        if (next) cell->loadNextPage(true);
        else cell->loadPreviousPage(true);
      },
      kPriorityNormal);
  op->setOperationDelegate(this);
  queue->addOperation(std::move(op));
  return cell;
}

int QXKReadingReflowDocView::setPageCustomLayoutPageNumber(int page, const Rect&) {
  const Rect r = getIntialDocPageRect();
  for (QXKDocPageView* view : {getImageViewFirst(), getImageViewSecond()}) {
    if (!view || !view->docPageData()) continue;
    view->docPageData()->nPageNumber = page;
    view->docPageData()->rcPage = r;
  }
  return page;
}
