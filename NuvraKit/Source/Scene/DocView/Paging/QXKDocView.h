// QXKDocView: the paging scroll view the reader kit shows pages in. It finds its page cells
// by tag, places a cell at the current zoom, works out the visible part of a zoomed page
// (which the controller then draws sharper), maps touch points to pages, animates offsets,
// follows a one-finger brightness gesture, and owns the serial queue on which the concrete
// views render neighbour cells. The concrete views supply turning, loading and drawing.
// Main thread, except where a cell's loading operation calls in from the queue.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "NuvraKit/Source/Shared/QXKOperation.h"
#include "NuvraKit/Source/Scene/DocView/Paging/QXKDocPageGroupView.h"
#include "platform/ui/scrollview.h"

/// The document controller as the document views call it. Every call has a neutral answer
/// so that a view works before any controller is attached.
class QXKReadingDocDelegate {
 public:
  virtual ~QXKReadingDocDelegate() = default;
  /// Records the cell's page data under "Current", "Previous" or "Next".
  virtual void setPageData(QXKDocPageGroupView* cell, const std::string& tag) { (void)cell; (void)tag; }
  virtual bool isShowWhiteSeperate() { return true; }
  virtual QXKStrategyCode getDocStrategy() { return QXKStrategyFixed; }
  /// Renders the cell's pages (loading queue for neighbours) and shows them with the cell's
  /// setLayerZeroImage.
  virtual void toNextDocPage(bool flag, QXKDocPageGroupView* cell) { (void)flag; (void)cell; }
  virtual void toPreviousDocPage(bool flag, QXKDocPageGroupView* cell) { (void)flag; (void)cell; }
  virtual bool canPageNextfrom(QXKDocPageGroupView* cell) { (void)cell; return false; }
  virtual bool canPagePreviousfrom(QXKDocPageGroupView* cell) { (void)cell; return false; }
  /// A new request for the page after / before `data`; null at the end, or for null.
  virtual std::unique_ptr<QXKDocPageData> getNextPageDatafrom(const QXKDocPageData* data) {
    (void)data;
    return nullptr;
  }
  virtual std::unique_ptr<QXKDocPageData> getPreviousPageDatafrom(const QXKDocPageData* data) {
    (void)data;
    return nullptr;
  }
  /// Sizes the cell for its pages (setBaseRectfromSize).
  virtual void setPageCellFrame(QXKDocPageGroupView* cell) { (void)cell; }
  /// Asked on the loading queue before a neighbour renders.
  virtual bool isNeedLoadingPage(QXKDocPageGroupView* cell) { (void)cell; return true; }
  virtual void setLightDegree(float degree) { (void)degree; }
  virtual void saveLightDegree(float degree) { (void)degree; }
  virtual void resetDragStatus() {}
  /// 0 no animation, 1 curl, 2 slide.
  virtual int getPageAnimationType() { return 0; }
  /// Nothing before / after the page shown.
  virtual void alreadyFirstPage() {}
  virtual void alreadyLastPage() {}
  /// An offset animation of a drag ended on a page: commit it, then refresh and redraw.
  virtual void dragScrolledPage() {}
  /// After a commit: the cells now shown decide the current page.
  virtual void updatePageNumber() {}
  virtual void didDraggedCleanOperation() {}
  /// The offset moved within a zoomed page.
  virtual void didScrollPageRect() {}
};

class QXKDocView : public qx::ui::ScrollView {
 public:
  /// Cell tags.
  static constexpr int kTagUp = 100024;
  static constexpr int kTagDown = 100025;
  static constexpr int kTagCurrent = 100026;
  static constexpr int kTagLeft = 100027;
  static constexpr int kTagRight = 100028;

  explicit QXKDocView(const qx::ui::Rect& frame = qx::ui::Rect());
  /// Cancels the loading queue and waits for the operation running on it.
  ~QXKDocView() override;
  const char* className() const override { return "QXKDocView"; }

  // ---- Configuration
  void setLayout(int layout);
  int getLayout() const { return nViewLayout; }
  virtual void initLayout();
  /// Creates the loading queue and the current cell, or refits the cell that exists.
  void setImageViewScaleView();
  void updateTurnPageStatus();
  /// The readable model name of the device's machine identifier ("iPad" is the first iPad,
  /// "iPad 2 (WiFi)" the next, "Simulator" a desktop); an identifier not known is answered
  /// as it is.
  static std::string deviceString();
  void setNDocFormat(QXKDocFormat format) { nDocFormat = format; }
  void setReadingDocDelegate(QXKReadingDocDelegate* d) { readingDocDelegate = d; }

  // ---- Cells
  QXKDocPageGroupView* getCurrentReadingPageView() const { return cellWithTag(kTagCurrent); }
  QXKDocPageGroupView* getUpReadingPageView() const { return cellWithTag(kTagUp); }
  QXKDocPageGroupView* getDownReadingPageView() const { return cellWithTag(kTagDown); }
  QXKDocPageGroupView* getLeftReadingPageView() const { return cellWithTag(kTagLeft); }
  QXKDocPageGroupView* getRightReadingPageView() const { return cellWithTag(kTagRight); }
  QXKDocPageGroupView* getAnimationView() const { return getCurrentReadingPageView(); }
  QXKDocPageView* getImageViewFirst() const;
  QXKDocPageView* getImageViewSecond() const;
  qx::ui::Rect getImageViewFirstRect() const;
  qx::ui::Rect getImageViewSecondRect() const;
  virtual void layoutPreviousPage(QXKDocPageGroupView* cell);
  virtual void layoutNextPage(QXKDocPageGroupView* cell);
  virtual void setNextReadingPageCellView(QXKDocPageGroupView* cell);
  virtual void setPreviousReadingPageCellView(QXKDocPageGroupView* cell);
  virtual void clearImageView();
  void clearEdgeImage();
  void resetImageViewScaleFrame();
  void centerImage();

  // ---- Geometry at the current zoom
  qx::ui::Rect getIntialDocPageRect() const;
  qx::ui::Rect getKeepZoomedDocPageRect() const;
  /// `r` scaled by dScale, centred in the page area while smaller (r's origin unused).
  qx::ui::Rect getZoomedFrameFromOriginal(const qx::ui::Rect& r) const;

  // ---- Zoom
  void zoomToRectByScale(float scale);
  void zoomToRectBydoubleTap(qx::ui::Point p, float width, float height);
  virtual void scrollViewWillBeginZooming();
  virtual void scrollViewDidEndZooming();
  bool getIsZooming() const { return bBeganZooming; }

  // ---- Scroll hooks (the controller forwards its scroll-view delegate calls here)
  virtual void scrollViewWillBeginDragging();
  virtual void scrollViewDidEndDragging(bool decelerate);
  virtual void scrollViewWillBeginDecelerating();
  virtual void scrollViewDidEndDecelerating();
  virtual void scrollViewDidEndScrollingAnimation() {}
  void setLockedPosition() { ptWhenDragging = contentOffset(); }
  void disableHorizontalDragging();
  void setOffsetAnimation(qx::ui::Point p);
  void endAnimation();
  int getOffsestCount() const { return offsetCount_; }

  // ---- Part drawing of a zoomed page
  void setDrawPartStatus();
  void setDrawPartRect();
  void setIsDrawPart();
  void setBDrawPart(bool b) { bDrawPart = b; }
  void removePartView();

  // ---- Hit testing
  qx::ui::Point convertPointFromSuperView(qx::ui::Point p) const;
  int getPageNumberfromPoint(qx::ui::Point p) const;
  int getPageNumberfromAnimationViewPoint(qx::ui::Point p) const;
  /// The page view under a point of the current cell.
  QXKDocPageView* getReadingDocPageByAniPoint(qx::ui::Point p) const;
  QXKDocPageView* getImageViewByNumber(int page) const;
  qx::ui::Rect getRectFromPageNumber(int page) const;
  QXKDocPageView* getImageViewByReflowPos(QXKDocPageGroupView* cell, int para, int elem) const;

  // ---- Brightness gesture
  void touchesBegan(const qx::ui::Touch& t) override;
  void touchesMoved(const qx::ui::Touch& t) override;
  void touchesEnded(const qx::ui::Touch& t) override;
  void touchesCancelled(const qx::ui::Touch& t) override { (void)t; }

  // ---- What the concrete views supply; the base does nothing or answers the neutral value.
  /// A new neighbour cell, owned by the caller, or null.
  virtual std::shared_ptr<QXKDocPageGroupView> createNextPageView() { return nullptr; }
  virtual std::shared_ptr<QXKDocPageGroupView> createPreviousPageView() { return nullptr; }
  virtual QXKDocPageGroupView* getNextPageView() const { return nullptr; }
  virtual QXKDocPageGroupView* getPreviousPageView() const { return nullptr; }
  virtual void setImageViewImage(qx::ui::ImagePtr left, qx::ui::ImagePtr right) { (void)left; (void)right; }
  /// Shows or drops the separator between the two pages of a cell the reader turned to.
  virtual void updateSeparator(QXKDocPageGroupView* cell) { (void)cell; }
  virtual void setPartViewImage(qx::ui::ImagePtr left, qx::ui::ImagePtr right) { (void)left; (void)right; }
  virtual int setPageCustomLayoutPageNumber(int page, const qx::ui::Rect& rect) {
    (void)page; (void)rect;
    return 1;
  }
  virtual void resetZoomScale() {}
  virtual void setToFitViewLayout() {}
  virtual void setViewScale(float scale) { (void)scale; }
  virtual void resetScrollViewSize(const qx::ui::Rect& r) { (void)r; }
  virtual void setEdgeViewImage() {}
  virtual void didDraggedResetEdgeView() {}
  virtual void didCanceledDraggedPages() {}
  virtual void scrollToNextPage() {}
  virtual void scrollToPreviousPage() {}
  /// Steps by tap area (0 left, 1 right, 2 top, 3 bottom); YES lets the tap go on. The
  /// fixed-page view turns; here the area asked is only recorded. Every view records it.
  virtual bool scrollViewByArea(int area) {
    areasAsked.push_back(area);
    return false;
  }
  virtual void tilePages() {}
  virtual void clearCachePages() {}
  virtual void waitingOperation() {}
  virtual bool getSelectInfoByPoint(qx::ui::Point p, int* pageNumber, qx::ui::View** currentView,
                                    qx::ui::View** animationView, qx::ui::Point* ptHitTestStart,
                                    qx::ui::Rect* rcCurrentRect) {
    (void)p; (void)pageNumber; (void)currentView; (void)animationView; (void)ptHitTestStart;
    (void)rcCurrentRect;
    return false;
  }

  // ---- Fields (the controller and the concrete views read and set them)
  int nDisOfTwoPage = 0;
  std::atomic<double> dScale{1.0};  // also read by the loading queue
  qx::ui::Point ptGestureStart;
  float fNewLightDegree = 0;
  bool bDrawPart = false;
  bool bLockedPageDirection = false;
  bool bHorizontalTurnPage = true;
  bool bVerticalTurnPage = false;
  bool bBeganZooming = false;
  bool bDraggedEnd = false;
  QXKReadingDocDelegate* readingDocDelegate = nullptr;  // borrowed: the controller
  int nViewLayout = 0;
  QXKDocFormat nDocFormat = QXKDocKTVF;
  qx::ui::Point ptOffset;
  qx::ui::Point ptOffsetOfCurrent;
  qx::ui::Point ptWhenDragging;
  qx::ui::Rect rcInitFrame;
  std::vector<int> areasAsked;

 protected:
  QXKDocPageGroupView* cellWithTag(int tag) const;
  QXKOperationQueue* loadPageQueue() const { return loadPageQueue_.get(); }
  /// Curls count as offset animations while they run.
  void addOffsetCount(int delta) { offsetCount_ += delta; }
  /// Removes the cell with `tag` from the view, if there is one.
  void removeCellWithTag(int tag);

 private:
  static bool twoPages(int layout) { return layout == 2 || layout == 3; }
  QXKDocPageView* pageViewForCellPoint(qx::ui::Point p) const;

  static constexpr double kOffsetAnimationDuration = 0.2;
  static constexpr double kMinimumLightDegree = 0.2;
  static constexpr double kLightGestureSlope = 0.57735;  // tan 30 degrees

  int offsetCount_ = 0;
  std::vector<uint64_t> offsetAnimations_;
  bool destroying_ = false;
  std::unique_ptr<QXKOperationQueue> loadPageQueue_;
};
