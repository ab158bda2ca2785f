/*
 * Adapts the paging view to flowing text, where a neighbour cell is handed out before its content
 * exists. Creating one sets up and lays out the cell, copies the page at the current cell's edge
 * and queues an operation; that operation asks the delegate for the adjoining pages, stores them
 * in the cell and renders it. Without a queue or an edge page the cell is returned with nothing
 * queued. The other methods keep zoom, separator and backgrounds in step with the reflowed page.
 */
#include "NuvraKit/Source/Scene/DocView/Paging/QXKReadingReflowDocView.h"

#include "NuvraKit/Source/Setting/QXKSettingData.h"

using qx::ui::Point;
using qx::ui::Rect;

void QXKReadingReflowDocView::initLayout() {
  initFlowLayout();
  if (QXKDocPageGroupView* cell = getCurrentReadingPageView())
    cell->setSperatedImage(readingDocDelegate ? readingDocDelegate->isShowWhiteSeperate() : true);
  // With no gap, the tiling places the next cell exactly at the current cell's end, 400 rather
  // than 420.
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
  // Until this flag is cleared, tilePages only centres the page and attaches no neighbour.
  bBeganZooming = false;
  setBounces(false);
  setContentInset(qx::ui::EdgeInsets());
}

// Only the size of r counts; its origin is dropped. The content becomes as large as the view, so
// there is nothing to scroll to until a neighbour is tiled.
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

void QXKReadingReflowDocView::updateSeparator(QXKDocPageGroupView* cell) {
  if (!cell || !readingDocDelegate) return;
  cell->setSperatedImage(readingDocDelegate->isShowWhiteSeperate());
  if (!readingDocDelegate->canPageNextfrom(cell)) {
    // The last page: no separator, and the reading background runs on past it.
    cell->removeSeperatedImageView();
    const auto& color = QXKSettingData::sharedSetting()->backgroundColor;
    setBackgroundColor(color ? *color : qx::ui::Color::clear());
  }
}

void QXKReadingReflowDocView::setImageViewImage(qx::ui::ImagePtr left, qx::ui::ImagePtr right) {
  QXKDocPageGroupView* cell = getCurrentReadingPageView();
  if (cell && readingDocDelegate && readingDocDelegate->getDocStrategy() == QXKStrategyReflow) {
    updateSeparator(cell);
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
  // The operation pages on from its own copy of the current cell's edge page: the controller
  // replaces (and frees) the current cell's data on the main thread while the operation waits.
  std::shared_ptr<const QXKDocPageData> from = edgePageData(next);
  if (!from) return cell;
  // Listed before the new operation is added, so back() is an earlier one. With two or more
  // queued, that one is raised above the new operation's normal priority.
  std::vector<std::shared_ptr<QXKOperation>> ops = queue->operations();
  if (ops.size() > 1) queue->setPriority(ops.back(), kPriorityVeryHigh);
  // Fixed now, so a layout change while the operation waits does not alter how many pages it
  // fetches.
  const bool twoPages = nViewLayout >= 2;
  auto op = std::make_shared<QXKOperation>(
      cell.get(),
      [this, cell, from, next, twoPages] { loadNeighbour(cell.get(), *from, next, twoPages); },
      kPriorityNormal);
  op->setOperationDelegate(this);
  queue->addOperation(std::move(op));
  return cell;
}

std::shared_ptr<const QXKDocPageData> QXKReadingReflowDocView::edgePageData(bool next) const {
  QXKDocPageGroupView* current = getCurrentReadingPageView();
  if (!current) return nullptr;
  std::shared_ptr<const QXKDocPageData> left =
      current->imageViewLeft() ? current->imageViewLeft()->docPageData() : nullptr;
  std::shared_ptr<const QXKDocPageData> right =
      current->imageViewRight() ? current->imageViewRight()->docPageData() : nullptr;
  // Going on from a two-page cell starts at its right half, or at the left if the right has no
  // data; going back starts at the left. A cell showing 4 and 5 pages on from 5 and back from 4.
  const QXKDocPageData* edge = next && nViewLayout >= 2 && right ? right.get() : left.get();
  if (!edge) return nullptr;
  return edge->initWithPageData();
}

// Pages are fetched one after another, each from the one before. After 5 come 6 on the left and 7
// on the right; before 4, page 3 is found first and becomes the right half, then 2 the left. If
// the first fetch finds nothing, the cell is neither filled nor rendered; if only the second does,
// its half gets null.
void QXKReadingReflowDocView::loadNeighbour(QXKDocPageGroupView* cell, const QXKDocPageData& from,
                                            bool next, bool twoPages) {
  if (!readingDocDelegate) return;
  std::unique_ptr<QXKDocPageData> left, right;
  if (next) {
    left = readingDocDelegate->getNextPageDatafrom(&from);
    if (!left) return;
    if (twoPages) right = readingDocDelegate->getNextPageDatafrom(left.get());
  } else {
    std::unique_ptr<QXKDocPageData> before = readingDocDelegate->getPreviousPageDatafrom(&from);
    if (!before) return;
    if (twoPages) {
      left = readingDocDelegate->getPreviousPageDatafrom(before.get());
      right = std::move(before);
    } else {
      left = std::move(before);
    }
  }
  if (cell->imageViewLeft()) cell->imageViewLeft()->setDocPageData(std::move(left));
  if (cell->imageViewRight()) cell->imageViewRight()->setDocPageData(std::move(right));
  if (next) cell->loadNextPage(false);
  else cell->loadPreviousPage(false);
}

// The rectangle passed in is ignored; the initial page rectangle is used instead.
int QXKReadingReflowDocView::setPageCustomLayoutPageNumber(int page, const Rect&) {
  const Rect r = getIntialDocPageRect();
  for (QXKDocPageView* view : {getImageViewFirst(), getImageViewSecond()}) {
    if (!view) continue;
    view->changeDocPageData([&](QXKDocPageData& d) {
      d.nPageNumber = page;
      d.rcPage = r;
    });
  }
  return page;
}
