/*
 * Fits the current cell to the view, numbers its halves, and prepares and renders the cells before
 * and after it. setEdgeViewImage drives the preparation: page data comes from the controller
 * delegate, makeNeighbour builds and lays out a cell around it, and queueLoad hands the rendering
 * to the loading queue. The queued operation comes back through loadNextPage or loadPreviousPage,
 * which finish the cell at the current dScale. Queue and callbacks share this object, so queued
 * work must be cancelled and waited for before it goes away.
 */
#include "NuvraKit/Source/Scene/DocView/Paging/QXKReadingFixedDocView.h"

#include <algorithm>

#include "platform/foundation/runloop.h"
#include "platform/ui/animation.h"

using qx::ui::Point;
using qx::ui::Rect;

// Timers and the curl are stopped first, so no delayed commit starts while the destructor waits
// for the queue. The wait has to end before the members are destroyed, because a running load
// calls back into this object.
QXKReadingFixedDocView::~QXKReadingFixedDocView() {
  for (uint64_t id : timers_) qx::RunLoop::Main().CancelTimer(id);
  if (curlAnimation_) qx::ui::CancelAnimation(curlAnimation_);
  waitingOperation();
}

// maxZoomScale is set before anything else because resetZoomScale, reached through
// initFixedLayout, derives the upper zoom limit from it.
void QXKReadingFixedDocView::initLayout() {
  // The first iPad's memory holds a page of 2048 points; everything later twice that.
  maxZoomScale = deviceString() == "iPad" ? 2.0f : 4.0f;
  QXKDocView::initLayout();
  initFixedLayout();
}

// Relies on maxZoomScale being set already. turnstatus 2 means no turn is pending.
void QXKReadingFixedDocView::initFixedLayout() {
  resetZoomScale();
  nDisOfTwoPage = 10;
  turnstatus = 2;
}

// Uses just the size of `r`; its origin is dropped. The limits of 1 to maxZoomScale hold until
// resetZoomScale works them out from a current cell.
void QXKReadingFixedDocView::resetScrollViewSize(const Rect& r) {
  const Rect area(0, 0, r.width(), r.height());
  setFrame(area);
  setBounds(area);
  setContentOffset(Point());
  setContentSize(area.size);
  setZoomScale(1.0);
  setMinimumZoomScale(1.0);
  setMaximumZoomScale(maxZoomScale);
}

// ---- Numbering

int QXKReadingFixedDocView::setPageCustomLayoutPageNumber(int page, const Rect&) {
  // The rectangle argument is ignored. An unknown layout leaves both halves at -1 but still
  // answers the clamped page number.
  const int n = page < 1 ? 1 : page;
  int left = -1, right = -1, result = n;
  switch (nViewLayout) {
    case 0:
    case 1: left = n; break;
    case 2:
      // Page 6 gives left 5, right 6 and answers 5; page 5 gives the same pair and the same
      // answer.
      if (n % 2) left = n, right = n + 1;
      else left = n - 1, right = n, result = n - 1;
      break;
    case 3:
      // Page 1 sits alone on the right with left -1. After that the even page leads: pages 4 and 5
      // both give left 4, right 5 and answer 4.
      if (n == 1) right = 1;
      else if (n % 2 == 0) left = n, right = n + 1;
      else left = n - 1, right = n, result = n - 1;
      break;
    default: break;
  }
  QXKDocPageView* views[2] = {getImageViewFirst(), getImageViewSecond()};
  const int numbers[2] = {left, right};
  for (int i = 0; i < 2; ++i) {
    if (!views[i]) continue;
    // rcPage is refreshed together with the number, so the data of a half describes where that
    // half now stands.
    const Rect page = views[i]->frame();
    views[i]->changeDocPageData([&](QXKDocPageData& d) {
      d.nPageNumber = numbers[i];
      d.rcPage = page;
    });
  }
  return result;
}

// ---- Zoom

void QXKReadingFixedDocView::resetZoomScale() {
  // Without a current cell the scale still goes back to 1, but the old limits stay.
  QXKDocPageGroupView* cell = getCurrentReadingPageView();
  // The zoom of the pinch is already in the cell's frame: only the scale goes back to 1.
  Rect keep = cell ? cell->frame() : Rect();
  setZoomScale(1.0);
  if (cell) cell->setFrame(keep);
  if (!cell) return;
  const Rect z = getZoomedFrameFromOriginal(cell->rcCellOriginal());
  const Rect f = frame();
  // Guards the divisions below against an empty cell.
  if (z.width() <= 0 || z.height() <= 0) return;
  if (nViewLayout == 1) {
    // Layout 1 fits the width alone, so a page may run on below the view. The cap of 1 keeps a
    // cell narrower than the view from forcing an enlargement.
    setMinimumZoomScale(std::min(f.width() / z.width(), 1.0));
    setMaximumZoomScale(maxZoomScale * 1024 / z.width());
  } else {
    // The side that overflows more decides. For a 768 x 1024 view and a 1536 x 2048 cell the
    // ratios are 2 and 2, so the minimum is 0.5; with maxZoomScale 4 the maximum is 4 * 1024 /
    // 2048 = 2.
    setMinimumZoomScale(std::min(1 / std::max(z.width() / f.width(), z.height() / f.height()), 1.0));
    setMaximumZoomScale(maxZoomScale * 1024 / std::max(z.width(), z.height()));
  }
}

void QXKReadingFixedDocView::setViewScale(float s) {
  QXKDocPageGroupView* cell = getCurrentReadingPageView();
  if (!cell) return;
  for (QXKDocPageView* page : {cell->imageViewLeft(), cell->imageViewRight()}) {
    if (!page) continue;
    const Rect f = page->frame();
    page->setFrame(Rect(f.x() * s, f.y() * s, f.width() * s, f.height() * s));
    page->setBounds(Rect(0, 0, page->frame().width(), page->frame().height()));
    const Rect shown = page->frame();
    // The page data must follow the new frame, since rcPage records the size the page is shown at.
    page->changeDocPageData([&shown](QXKDocPageData& d) { d.rcPage = shown; });
  }
  // The frame of a zoomed cell already carries the pinch's scale; its unzoomed size is that
  // over the scroll view's zoom.
  const double zoom = zoomScale() > 0 ? zoomScale() : 1;
  // A cell frame 1200 wide at zoom 2 counts as 600, so a scale of 1.5 makes it 900 and not 1800.
  const double w = cell->frame().width() / zoom, h = cell->frame().height() / zoom;
  cell->setFrame(Rect(0, 0, s * w, s * h));
  // The offset is noted before the content size changes below.
  ptOffset = contentOffset();
  setContentSize(cell->frame().size);
}

// Drops the zoom held in dScale, which later loads of neighbour cells also use, and puts the cell
// back to its original frame.
void QXKReadingFixedDocView::setToFitViewLayout() {
  QXKDocPageGroupView* cell = getCurrentReadingPageView();
  if (!cell) return;
  dScale = 1.0;
  cell->setFrame(cell->rcCellOriginal());
  cell->zoomToFitScale(dScale);
  setContentSize(cell->rcCellOriginal().size);
  centerImage();
}

// ---- Page images

void QXKReadingFixedDocView::setImageViewImage(qx::ui::ImagePtr left, qx::ui::ImagePtr right) {
  QXKDocPageGroupView* cell = getCurrentReadingPageView();
  if (!cell) return;
  cell->setLayerZeroImage(std::move(left), std::move(right));
  // The frames are read after the images are handed over, so rcPage records them as they stand
  // then.
  for (QXKDocPageView* page : {cell->imageViewLeft(), cell->imageViewRight()}) {
    if (!page) continue;
    const Rect shown = page->frame();
    page->changeDocPageData([&shown](QXKDocPageData& d) { d.rcPage = shown; });
  }
}

void QXKReadingFixedDocView::setPartViewImage(qx::ui::ImagePtr left, qx::ui::ImagePtr right) {
  QXKDocPageView* l = getImageViewFirst();
  QXKDocPageView* r = getImageViewSecond();
  auto draw = [](QXKDocPageView* page, qx::ui::ImagePtr image) {
    // The shared pointer keeps the data alive during the call, which reads rcPart out of it. A
    // half without a view or without data is skipped.
    std::shared_ptr<const QXKDocPageData> d = page ? page->docPageData() : nullptr;
    if (d) page->drawTitledLayerImage(std::move(image), d->rcPart);
  };
  if (nViewLayout == 2 || nViewLayout == 3) {
    draw(l, std::move(left));
    // Only the paired layouts use the right image; in layouts 0 and 1 it is dropped.
    draw(r, std::move(right));
  } else if (nViewLayout == 0 || nViewLayout == 1) {
    draw(l, std::move(left));
  }
}

// ---- Neighbour cells

void QXKReadingFixedDocView::setEdgeViewImage() {
  // The current cell is refitted before the neighbours. A neighbour that exists is just resized to
  // the same zoom; a missing one is created if the delegate says there is a page to go to.
  QXKDocPageGroupView* current = getCurrentReadingPageView();
  if (!current) return;
  Rect zoomed = getZoomedFrameFromOriginal(current->rcCellOriginal());
  current->setFrame(zoomed);
  current->zoomToFitScale(dScale);
  setContentSize(zoomed.size);
  centerImage();
  if (nextPage) {
    nextPage->setFrame(getZoomedFrameFromOriginal(nextPage->rcCellOriginal()));
    nextPage->zoomToFitScale(dScale);
  } else if (readingDocDelegate && readingDocDelegate->canPageNextfrom(current)) {
    nextPage = createNextPageView();
    // Creation can still come back empty when the delegate has no data for the page, hence the
    // second check.
    if (nextPage) readingDocDelegate->setPageData(nextPage.get(), "Next");
  }
  if (previousPage) {
    previousPage->setFrame(getZoomedFrameFromOriginal(previousPage->rcCellOriginal()));
    previousPage->zoomToFitScale(dScale);
  } else if (readingDocDelegate && readingDocDelegate->canPagePreviousfrom(current)) {
    previousPage = createPreviousPageView();
    if (previousPage) readingDocDelegate->setPageData(previousPage.get(), "Previous");
  }
}

// In the paired layouts the search starts from the right half: with 5 and 6 shown, it yields 7 and
// 8. An empty left means there is no next page; an empty right alone is a last page without a
// partner.
std::pair<std::unique_ptr<QXKDocPageData>, std::unique_ptr<QXKDocPageData>>
QXKReadingFixedDocView::nextPageData() {
  QXKDocPageGroupView* current = getCurrentReadingPageView();
  if (!current || !readingDocDelegate || !current->imageViewLeft()) return {};
  if (nViewLayout == 0 || nViewLayout == 1) {
    return {readingDocDelegate->getNextPageDatafrom(current->imageViewLeft()->docPageData().get()),
            nullptr};
  }
  QXKDocPageView* last = current->imageViewRight() ? current->imageViewRight() : current->imageViewLeft();
  std::unique_ptr<QXKDocPageData> left =
      readingDocDelegate->getNextPageDatafrom(last->docPageData().get());
  std::unique_ptr<QXKDocPageData> right =
      left ? readingDocDelegate->getNextPageDatafrom(left.get()) : nullptr;
  return {std::move(left), std::move(right)};
}

// Walks backwards, so the page found first belongs on the right: with 5 and 6 shown, 4 is found
// first and 3 goes to its left. In the single layouts the one page goes in the left slot.
std::pair<std::unique_ptr<QXKDocPageData>, std::unique_ptr<QXKDocPageData>>
QXKReadingFixedDocView::previousPageData() {
  QXKDocPageGroupView* current = getCurrentReadingPageView();
  if (!current || !readingDocDelegate || !current->imageViewLeft()) return {};
  std::unique_ptr<QXKDocPageData> before =
      readingDocDelegate->getPreviousPageDatafrom(current->imageViewLeft()->docPageData().get());
  if (!before) return {};
  if (nViewLayout == 0 || nViewLayout == 1) return {std::move(before), nullptr};
  std::unique_ptr<QXKDocPageData> left = readingDocDelegate->getPreviousPageDatafrom(before.get());
  return {std::move(left), std::move(before)};
}

std::shared_ptr<QXKDocPageGroupView> QXKReadingFixedDocView::createNextPageView() {
  if (!getCurrentReadingPageView()) return nullptr;
  auto [left, right] = nextPageData();
  if (!left) return nullptr;
  return makeNeighbour(std::move(left), std::move(right), true);
}

std::shared_ptr<QXKDocPageGroupView> QXKReadingFixedDocView::createPreviousPageView() {
  if (!getCurrentReadingPageView()) return nullptr;
  auto [left, right] = previousPageData();
  // A right page alone is valid: before the pair 2 and 3 of layout 3 stands page 1 with nothing on
  // its left.
  if (!left && !right) return nullptr;
  return makeNeighbour(std::move(left), std::move(right), false);
}

// The order matters. The page data goes in before the layout step, which writes rcPage into it,
// and the cell is queued last because its operation may run once it is in the queue.
std::shared_ptr<QXKDocPageGroupView> QXKReadingFixedDocView::makeNeighbour(
    std::unique_ptr<QXKDocPageData> left, std::unique_ptr<QXKDocPageData> right, bool next) {
  auto cell = qx::ui::View::make<QXKDocPageGroupView>(rcInitFrame);
  cell->nDocFormat = nDocFormat;
  cell->setBackgroundColor(qx::ui::Color::whiteColor());
  cell->setCellViewDelegate(this);
  cell->setReadingViewDelegate(readingDocDelegate);
  cell->rcInitFrame = rcInitFrame;
  cell->setLayout(nViewLayout);
  if (cell->imageViewLeft()) cell->imageViewLeft()->setDocPageData(std::move(left));
  if (cell->imageViewRight()) cell->imageViewRight()->setDocPageData(std::move(right));
  if (next) layoutNextPage(cell.get());
  else layoutPreviousPage(cell.get());
  queueLoad(cell, next);
  return cell;
}

// Sizes are counted before the new operation is added. With two or three present the last one
// drops to normal priority; with four or more all are cancelled. The new operation is then added
// at very high priority either way.
void QXKReadingFixedDocView::queueLoad(const std::shared_ptr<QXKDocPageGroupView>& cell, bool next) {
  QXKOperationQueue* queue = loadPageQueue();
  if (!queue) return;
  std::vector<std::shared_ptr<QXKOperation>> ops = queue->operations();
  if (ops.size() > 1) queue->setPriority(ops.back(), kPriorityNormal);
  if (ops.size() > 3) queue->cancelAllOperations();
  // The operation keeps the cell alive while it waits; the view outlives the queue's work.
  auto op = std::make_shared<QXKOperation>(
      cell.get(),
      [cell, next] {
        if (next) cell->loadNextPage(false);
        else cell->loadPreviousPage(false);
      },
      kPriorityVeryHigh);
  op->setOperationDelegate(this);
  queue->addOperation(std::move(op));
}

void QXKReadingFixedDocView::layoutNextPage(QXKDocPageGroupView* cell) {
  QXKDocView::layoutNextPage(cell);  // takes over the current cell's data
  if (!cell) return;
  // The delegate gets to set the cell's frame before rcCellOriginal is read for the overflow test.
  if (readingDocDelegate) readingDocDelegate->setPageCellFrame(cell);
  const Rect z = getZoomedFrameFromOriginal(cell->rcCellOriginal());
  // A page overflowing the view both ways renders at the plain view size.
  const Rect r = (z.width() > rcInitFrame.width() && z.height() > rcInitFrame.height())
                     ? getIntialDocPageRect()
                     : getKeepZoomedDocPageRect();
  for (QXKDocPageView* page : {cell->imageViewLeft(), cell->imageViewRight()}) {
    if (page) page->changeDocPageData([&r](QXKDocPageData& d) { d.rcPage = r; });
  }
}

// Direction makes no difference to the layout, so an override of layoutNextPage serves both
// neighbours.
void QXKReadingFixedDocView::layoutPreviousPage(QXKDocPageGroupView* cell) { layoutNextPage(cell); }

void QXKReadingFixedDocView::setCellViewBackground(QXKDocPageGroupView* cell) {
  for (QXKDocPageView* page : {cell->imageViewLeft(), cell->imageViewRight()}) {
    if (page) page->setBackgroundColor(qx::ui::Color::whiteColor());
  }
}

void QXKReadingFixedDocView::setNextReadingPageCellView(QXKDocPageGroupView* cell) {
  setCellViewBackground(cell);
  // The separator belongs to the reflow strategy alone; otherwise, or with no delegate, one left
  // on the cell is taken off before the base class shows it.
  if (readingDocDelegate && readingDocDelegate->getDocStrategy() == QXKStrategyReflow) {
    cell->setSperatedImage(readingDocDelegate->isShowWhiteSeperate());
  } else {
    cell->removeSeperatedImageView();
  }
  QXKDocView::setNextReadingPageCellView(cell);
}

void QXKReadingFixedDocView::setPreviousReadingPageCellView(QXKDocPageGroupView* cell) {
  setCellViewBackground(cell);
  if (readingDocDelegate && readingDocDelegate->getDocStrategy() == QXKStrategyReflow) {
    cell->setSperatedImage(readingDocDelegate->isShowWhiteSeperate());
  } else {
    cell->removeSeperatedImageView();
  }
  QXKDocView::setPreviousReadingPageCellView(cell);
}

// ---- Loading queue

void QXKReadingFixedDocView::loadNextPage(QXKDocPageGroupView* cell, bool getData) {
  if (getData) {
    // Data fetched late is the page after the current cell at this moment.
    auto [left, right] = nextPageData();
    // With no data the cell is left untouched, keeping its old pages.
    if (!left) return;
    if (cell->imageViewLeft()) cell->imageViewLeft()->setDocPageData(std::move(left));
    if (cell->imageViewRight()) cell->imageViewRight()->setDocPageData(std::move(right));
  }
  setNextReadingPageCellView(cell);
  // dScale is read when the load runs, so a zoom made while the operation waited is taken into
  // account.
  cell->zoomToFitScale(dScale);
}

void QXKReadingFixedDocView::loadPreviousPage(QXKDocPageGroupView* cell, bool getData) {
  if (getData) {
    auto [left, right] = previousPageData();
    // Gives up only if both halves are missing, since a first page may stand alone on the right.
    if (!left && !right) return;
    if (cell->imageViewLeft()) cell->imageViewLeft()->setDocPageData(std::move(left));
    if (cell->imageViewRight()) cell->imageViewRight()->setDocPageData(std::move(right));
  }
  setPreviousReadingPageCellView(cell);
  cell->zoomToFitScale(dScale);
}

// Without a delegate everything is loaded. `target` must be the cell pointer that queueLoad gave
// the operation, as the cast back from void relies on that type.
bool QXKReadingFixedDocView::isNeedLoading(const void* target) {
  if (!readingDocDelegate) return true;
  return readingDocDelegate->isNeedLoadingPage(
      static_cast<QXKDocPageGroupView*>(const_cast<void*>(target)));
}

void QXKReadingFixedDocView::waitingOperation() {
  if (QXKOperationQueue* queue = loadPageQueue()) {
    // Cancelling first keeps the wait from running through the whole backlog.
    queue->cancelAllOperations();
    queue->waitUntilAllOperationsAreFinished();
  }
}

// Does not wait for a running load. Resetting the pointers gives up this view's share only; the
// operation holds its own and keeps its cell alive until it is done.
void QXKReadingFixedDocView::clearCachePages() {
  if (QXKOperationQueue* queue = loadPageQueue()) queue->cancelAllOperations();
  if (QXKDocPageGroupView* current = getCurrentReadingPageView()) {
    current->setFrame(getZoomedFrameFromOriginal(current->rcCellOriginal()));
  }
  for (int tag : {kTagLeft, kTagRight, kTagUp, kTagDown}) removeCellWithTag(tag);
  previousPage.reset();
  nextPage.reset();
}

void QXKReadingFixedDocView::clearImageView() {
  clearCachePages();
  clearEdgeImage();
  QXKDocView::clearImageView();
}

// ---- Selection hit test

bool QXKReadingFixedDocView::getSelectInfoByPoint(Point p, int* pageNumber, qx::ui::View**,
                                                  qx::ui::View**, Point* ptHitTestStart,
                                                  Rect* rcCurrentRect) {
  // `p` is in the coordinates of the animation view. The two view outputs are not written, and the
  // answer is true even if no page view is found; the start point is then zero.
  const int page = getPageNumberfromAnimationViewPoint(p);
  if (pageNumber) *pageNumber = page;
  QXKDocPageGroupView* cell = getAnimationView();
  QXKDocPageView* view = getImageViewByNumber(page);
  if (ptHitTestStart) *ptHitTestStart = cell && view ? view->convertPointFrom(p, cell) : Point();
  if (rcCurrentRect) *rcCurrentRect = getRectFromPageNumber(page);
  return true;
}

// ---- Zoom hooks

void QXKReadingFixedDocView::scrollViewWillBeginZooming() {
  QXKDocView::scrollViewWillBeginZooming();
  // Neighbours tiled beside the cell would be in the way of the zooming content, so they are
  // removed before bouncing is turned on.
  for (int tag : {kTagLeft, kTagRight, kTagUp, kTagDown}) removeCellWithTag(tag);
  setAlwaysBounceVertical(true);
  setAlwaysBounceHorizontal(true);
  setBounces(true);
}

// Undoes the bouncing set at the start of the zoom in both directions, then lets the controller
// clear its drag state.
void QXKReadingFixedDocView::scrollViewDidEndZooming() {
  QXKDocView::scrollViewDidEndZooming();
  setAlwaysBounceVertical(false);
  setAlwaysBounceHorizontal(false);
  if (readingDocDelegate) readingDocDelegate->resetDragStatus();
}
