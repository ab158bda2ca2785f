// QXKReadingFixedDocView: the paging view of fixed-layout pages. Beside the current cell it
// keeps one prepared cell for the page (or pair) before and one for the page after, rendered
// ahead on the view's loading queue: the newest at the highest priority, and a queue that has
// grown past three operations cleared, so a fast run of turns renders only what is wanted.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "NuvraKit/Source/Scene/DocView/Paging/QXKDocView.h"

class QXKReadingFixedDocView : public QXKDocView,
                               public QXKDocPageCellDelegate,
                               public QXKOperationDelegate {
 public:
  /// Queue priorities of the loading operations.
  static constexpr int kPriorityNormal = 0;
  static constexpr int kPriorityVeryHigh = 8;

  using QXKDocView::QXKDocView;
  /// Cancels the loading queue and waits for a load still running: it calls back here.
  ~QXKReadingFixedDocView() override;
  const char* className() const override { return "QXKReadingFixedDocView"; }

  void initLayout() override;
  void initFixedLayout();
  /// The base's set-up alone (the reflow view's).
  void initFlowLayout() { QXKDocView::initLayout(); }
  void resetScrollViewSize(const qx::ui::Rect& r) override;

  /// Numbers the halves of the current cell for page `page` (below 1 counts as 1) and
  /// answers the page number of the cell: in layout 2 the odd page is on the left, in layout
  /// 3 the first page is alone on the right; -1 marks an empty half.
  int setPageCustomLayoutPageNumber(int page, const qx::ui::Rect& rect) override;
  /// Zoom 1 and limits from the current cell: down to fitting the view, up to a long side
  /// (the width in layout 1) of 1024 times the device's maximum scale.
  void resetZoomScale() override;
  void setViewScale(float scale) override;
  void setToFitViewLayout() override;
  void setImageViewImage(qx::ui::ImagePtr left, qx::ui::ImagePtr right) override;
  void setPartViewImage(qx::ui::ImagePtr left, qx::ui::ImagePtr right) override;

  /// Refits the current cell and prepares the neighbours the controller says exist.
  void setEdgeViewImage() override;
  std::shared_ptr<QXKDocPageGroupView> createNextPageView() override;
  std::shared_ptr<QXKDocPageGroupView> createPreviousPageView() override;
  void layoutNextPage(QXKDocPageGroupView* cell) override;
  void layoutPreviousPage(QXKDocPageGroupView* cell) override;
  void setNextReadingPageCellView(QXKDocPageGroupView* cell) override;
  void setPreviousReadingPageCellView(QXKDocPageGroupView* cell) override;
  virtual void setCellViewBackground(QXKDocPageGroupView* cell);
  QXKDocPageGroupView* getNextPageView() const override { return nextPage.get(); }
  QXKDocPageGroupView* getPreviousPageView() const override { return previousPage.get(); }
  QXKOperationQueue* getPageLoadingQueue() const { return loadPageQueue(); }

  // Loading queue: a cell's operation renders it.
  void loadNextPage(QXKDocPageGroupView* cell, bool getData) override;
  void loadPreviousPage(QXKDocPageGroupView* cell, bool getData) override;
  bool isNeedLoading(const void* target) override;
  /// Main thread: cancels the queued loads and blocks until the running one has finished.
  void waitingOperation() override;
  void clearCachePages() override;
  void clearImageView() override;

  bool getSelectInfoByPoint(qx::ui::Point p, int* pageNumber, qx::ui::View** currentView,
                            qx::ui::View** animationView, qx::ui::Point* ptHitTestStart,
                            qx::ui::Rect* rcCurrentRect) override;
  void scrollViewWillBeginZooming() override;
  void scrollViewDidEndZooming() override;

  // ---- Turning (horizontal paging; the vertical forms mirror x and y). A drag tiles the
  // neighbour beside the current cell; on release the offset settles on one of them and the
  // end of that animation commits the turn or takes the neighbour away again.
  void tilePages() override;
  void titleHorizontalFixedNextPage() { tileNext(false); }
  void titleHorizontalFixedPreviousPage() { tilePrevious(false); }
  void titleVerticalFixedNextPage() { tileNext(true); }
  void titleVerticalFixedPreviousPage() { tilePrevious(true); }
  void foldHorizontalNextPage() { fold(false, true); }
  void foldHorizontalPreviousPage() { fold(false, false); }
  void foldVerticalNextPage() { fold(true, true); }
  void foldVerticalPreviousPage() { fold(true, false); }
  void scrollViewWillBeginDragging() override;
  void scrollViewDidEndDragging(bool decelerate) override;
  void scrollViewWillBeginDecelerating() override;
  void scrollViewDidEndDecelerating() override;
  void scrollViewDidEndScrollingAnimation() override;
  void didDraggedResetEdgeView() override;
  void didDraggedHorizontalFixedNextPage() { commitNext(false); }
  void didDraggedHorizontalFixedPreviousPage() { commitPrevious(false); }
  void didDraggedVerticalFixedNextPage() { commitNext(true); }
  void didDraggedVerticalFixedPreviousPage() { commitPrevious(true); }
  void didCanceledDraggedPages() override;
  void scrollToNextPage() override;
  void scrollToPreviousPage() override;
  /// The end of a curl: `key` "scrollHorizontalPage" or "scrollVerticalPage", `value`
  /// "pageNext" or "pagePrevious".
  void animationDidStop(const std::string& key, const std::string& value);
  /// 0 the tap was used (scrolled or turned), 1 the scene passes it on.
  bool scrollViewByArea(int area) override;
  /// The curl running, or null.
  qx::ui::View* curlView() const { return curlView_.get(); }

  std::shared_ptr<QXKDocPageGroupView> previousPage;
  std::shared_ptr<QXKDocPageGroupView> nextPage;
  int turnstatus = 2;  // 0 to the previous page, 1 to the next, 2 stay, 3 a tap turn
  bool bTiledPage = false;
  float maxZoomScale = 4.0f;

 private:
  /// A new neighbour cell holding the given pages, laid out and queued for rendering.
  std::shared_ptr<QXKDocPageGroupView> makeNeighbour(std::unique_ptr<QXKDocPageData> left,
                                                     std::unique_ptr<QXKDocPageData> right,
                                                     bool next);
  /// The page data after / before the current cell's pages (left, right).
  std::pair<std::unique_ptr<QXKDocPageData>, std::unique_ptr<QXKDocPageData>> nextPageData();
  std::pair<std::unique_ptr<QXKDocPageData>, std::unique_ptr<QXKDocPageData>> previousPageData();
  void queueLoad(const std::shared_ptr<QXKDocPageGroupView>& cell, bool next);

  void tileNext(bool vertical);
  void tilePrevious(bool vertical);
  void fold(bool vertical, bool next);
  void commitNext(bool vertical);
  void commitPrevious(bool vertical);
  /// Where the offset goes to show the previous / next page after a drag.
  qx::ui::Point previousTarget(bool vertical) const;
  qx::ui::Point nextTarget(bool vertical) const;
  void turnByTap(bool next);
  void startCurl(bool vertical, bool next);

  static constexpr double kCurlDuration = 0.35;
  static constexpr double kCurlEnd = 0.99;
  static constexpr double kSlideCommitDelay = 0.5;

  std::shared_ptr<qx::ui::View> curlView_;
  uint64_t curlAnimation_ = 0;
  std::vector<uint64_t> timers_;  // delayed commits, cancelled with the view
};
