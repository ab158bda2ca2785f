// QXKDocController: between one scene's engine and its active document view. It decides which
// page render request each visible page image shows, renders the current cell and the cells a
// swipe brings in, turns pages, jumps to and reports positions, and as the view's scroll-view
// delegate handles zooming, then redraws a zoomed page sharply, part by part, once it rests.
// It also carries out the selection menus' items, makes and stores annotations, shows a page's
// stored ones over its image through the annotation controller, and keeps bookmarks.
//
// Threads: main thread, except setGroupViewImage (the view's loading queue renders neighbour
// cells through it) and the renders of its own one-slot queue, whose images come back to the
// main thread with the serial number of their scheduling: anything older than the newest is
// dropped; and the page-break pass, on a thread of its own. Once the scene starts releasing, nothing is rendered or shown any more.
#pragma once
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "NuvraKit/Source/Scene/DocController/QXKAnnotationController.h"
#include "NuvraKit/Source/Scene/DocController/QXKMovieController.h"
#include "NuvraKit/Source/Scene/DocController/QXKSceneController.h"
#include "NuvraKit/Source/Scene/DocController/QXKSceneHost.h"
#include "NuvraKit/Source/Scene/DocController/QXKSelectionController.h"
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnotationViewController.h"
#include "NuvraKit/Source/Shared/QXKOperation.h"
#include "platform/foundation/runloop.h"

class QXKDocController : public QXKSceneController,
                         public QXKReadingDocDelegate,
                         public qx::ui::ScrollViewDelegate,
                         public QXKOperationDelegate,
                         public QXKAnnotationControllerDelegate,
                         public GotoAnnotationDelegate {
 public:
  /// Queue priorities.
  static constexpr int kPriorityNormal = 0;
  static constexpr int kPriorityHigh = 4;
  /// Delays (seconds of run-loop time).
  static constexpr double kRearmDelay = 0.6;       // sharp drawing after movement rests
  static constexpr double kZoomPartDelay = 0.7;    // sharp drawing after a zoom end
  static constexpr double kZoomRedrawDelay = 0.2;  // whole redraw after a zoom end
  static constexpr double kHighlightDelay = 1.0;
  static constexpr double kAnnotationPassDelay = 0.05;  // a burst of drawings shows them once

  /// `scene` is borrowed and outlives the controller.
  explicit QXKDocController(QXKSceneHost* scene);
  /// Cancels the timers and the queue and waits for a render still running.
  ~QXKDocController() override;

  // ---- Scene side
  QXKReadingDocDelegate* readingDocDelegate() override { return this; }
  qx::ui::ScrollViewDelegate* scrollViewDelegate() override { return this; }
  /// The scene is going: no more loading or drawing; waits for a render still running.
  void sceneWillRelease() override;
  void setViewlayout(const qx::ui::Rect& r, int layout) override;
  /// Under the render lock: drops the engine's cached page data and remakes the current
  /// request for the new settings.
  void cleanCachePageData() override;
  void drawPageImage() override;
  void switchStrategy() override;
  /// Text and EPUB books with page breaks switched on: runs the engine's page-break pass on a
  /// thread of the controller's, which closing stops and joins.
  void startProcessPagesBreak() override;
  bool isIngoreSingleTap() override { return isIgnoringSingleTap_; }
  /// A tap at `p` in `page` (a page image view) on a KTVF video starts it over the page; a tap
  /// on the video already playing only answers YES.
  bool hitTestDocPageObject(qx::ui::View* page, qx::ui::Point p) override;
  void pausePlayVideo() override;
  /// Ends and drops the page video, if any.
  void stopPlayVideo();
  QXKMovieController* movieController() const { return movieController_.get(); }
  void doubleTap(qx::ui::Point p) override;
  /// Selects the word under a long press and shows the menu on text, or the menu on space.
  void longTap(qx::ui::Point p) override;

  // ---- Positions
  bool handlesPositions() const override { return true; }
  void gotoPosition(const QXKDictionary& position) override;
  void getCurrentPosition(QXKDictionary* position) override;
  void getPosfromPercent(float percent, QXKDictionary* position) override;
  void getPosfromPagesInfo(const std::vector<long long>& info, QXKDictionary* position) override;
  void highlightPosition(QXKDictionary* position) override;

  // ---- Pages
  /// The whole page `page` fitted into `size`, without crops; null without engine.
  qx::ui::ImagePtr getPageImage(int page, qx::ui::Size size) override;
  qx::ui::Rect getPageRect(int page, int cropsType);
  void setCropsInfo(const NuvraKitCropsInfo& info) override;
  void saveAnnData(const QXKDictionary& data);
  const QXKDocPageData* currentDocPageData() const { return currentDocPageData_.get(); }
  void setCurrentDocPageData(std::unique_ptr<QXKDocPageData> data) {
    currentDocPageData_ = std::move(data);
  }
  /// The request recorded under "Current", "Previous" or "Next", side "Left" or "Right".
  const QXKDocPageData* pageData(const std::string& tag, const std::string& side) const;
  QXKSelectionController* selectionController() { return &selectionController_; }

  // ---- Reading delegate of the document views
  void toPreviousDocPageByClick(bool) { drawPageImage(); }
  void toNextDocPageByClick(bool) { drawPageImage(); }
  void toPreviousDocPage(bool flag, QXKDocPageGroupView* cell) override;
  void toNextDocPage(bool flag, QXKDocPageGroupView* cell) override;
  std::unique_ptr<QXKDocPageData> getPreviousPageDatafrom(const QXKDocPageData* data) override;
  std::unique_ptr<QXKDocPageData> getNextPageDatafrom(const QXKDocPageData* data) override;
  bool canPageNext();
  bool canPagePrevious();
  bool canPageNextfrom(QXKDocPageGroupView* cell) override;
  bool canPagePreviousfrom(QXKDocPageGroupView* cell) override;
  void updatePageNumber() override;
  void setPageData(QXKDocPageGroupView* cell, const std::string& tag) override;
  void setPageCellFrame(QXKDocPageGroupView* cell) override;
  void didScrollPageRect() override;
  void dragScrolledPage() override;
  void didScrolledPage() { dragScrolledPage(); }
  void didDraggedCleanOperation() override { selectionController_.removeAllObject(); }
  void resetDragStatus() override { setCanDragPage(); }
  int getPageAnimationType() override;
  void alreadyFirstPage() override;
  void alreadyLastPage() override;
  bool isShowWhiteSeperate() override;
  /// The engine's strategy; fixed also without engine.
  QXKStrategyCode getDocStrategy() override;
  void setLightDegree(float degree) override;
  void saveLightDegree(float degree) override;
  bool isNeedLoadingPage(QXKDocPageGroupView*) override { return !isLastBookClosing_; }

  // ---- Tap arbitration
  bool isControllerIgnoreTap() override { return isMenuWillHide_; }
  void setControllerIgnoreTap() override { isMenuWillHide_ = false; }
  /// True when the tap belongs to a selection, an open note or a view that just kept it.
  bool hitOnText(qx::ui::Point p) override;
  void menuWillHidden() { isMenuWillHide_ = true; }
  void menuDidHidden() { isIgnoringSingleTap_ = false; }

  // ---- Menus (the selection controller routes its other items here)
  void showMainMenuOnText(qx::ui::Point p) { selectionController_.showMainMenuOnText(p); }
  void showMainMenuOnSpace(qx::ui::Point p) { selectionController_.showMainMenuOnSpace(p); }
  bool canPerformAction(const std::string& action) override;
  void setResponder(qx::ui::EditMenuResponder* r) override { selectionController_.setResponder(r); }
  /// Carries out a menu item by its action name ("highlightMenuItem:" ...).
  void performMenuAction(const std::string& action) override;
  void copyTextMenuItem();
  void highlightMenuItem() { annotateSelection(QXKAnnHighlight); }
  void underlineMenuItem() { annotateSelection(QXKAnnUnderline); }
  void crosslineMenuItem() { annotateSelection(QXKAnnCrossline); }
  void noteMenuItem();
  void drawMenuItem();
  std::string getSelectText() const override { return selectionController_.getSelectText(); }
  qx::ui::Rect getMenuShowRect(bool* down, bool onText) {
    return selectionController_.getMenuShowRect(down, onText);
  }
  qx::ui::Rect getMenuRectfromArray(const std::vector<qx::ui::Rect>& rects, bool* down) {
    return selectionController_.getMenuRectfromArray(rects, down);
  }
  void setAnnotationVisibility(bool b) override { selectionController_.bAnnotationVisible = b; }
  void setAnnotationEnabled(bool b) override { selectionController_.bEnableAnnotation = b; }
  void setSelectionEnabled(bool b) override { selectionController_.bEnableSelection = b; }
  void setCopyEnabled(bool b) override { selectionController_.bEnableCopy = b; }
  void setSharedEnabled(bool b) override { selectionController_.bEnableShared = b; }
  void setSearchingEnabled(bool b) override { selectionController_.bEnableSearching = b; }

  // ---- Annotation display and storage
  void showPagesAnnInfo();
  void drawAnnDelayed();
  void showAnnotationOnDocPageView(QXKDocPageView* v) { getPagesAnnoInfoByDocPage(v); }
  void getPagesAnnoInfoByDocPage(QXKDocPageView* v);
  void drawPagesAnnInfoByDocPage(QXKDocPageView* v, QXKAnnotationObjects::List& objects);
  void showAnnObject(const QXKAnnotationObject* a, QXKDocPageView* v);
  void drawMovie() {}
  /// Stores `a` and tells the scene's delegate its kind once.
  void insertAnnObject(QXKAnnotationObject* a);
  void updateAnnObjectData(QXKAnnotationObject* a);
  /// Created on first use.
  QXKAnnotationController* annotationController();
  static std::string keyFor(const qx::ui::View* v);
  bool bOpenNote = false;
  int eTouchOperation = 0;

  // ---- Annotation controller delegate
  bool getNotePosition(const QXKAnnotationObject& note, qx::ui::View* cell,
                       qx::ui::Point* point) override;
  qx::ui::Rect getInitNoteRect(qx::ui::View* cell) override;
  qx::ui::Rect openNoteBegin(AnnotationView* v) override;
  void openNoteEnd(AnnotationView*) override { isIgnoringSingleTap_ = true; }
  void closingNoteBegin(AnnotationView* v) override;
  void deleteNote(AnnotationView* v) override;
  void deleteAnnObject(AnnotationView* v) override;
  void updateAnnObject(AnnotationView* v) override;
  void doneAnnOjectWithView(AnnotationView* v) override;
  void touchPencilBegan(AnnotationView* v) override;
  void touchPencilEnd(AnnotationView* v) override;
  void cancelEditMenu(bool cancelled) override;
  bool isShowEditMenu() override { return eTouchOperation == 0 || eTouchOperation == 1; }
  void didShowEditMenu(AnnotationView*) override {}
  void shareMenu(AnnotationView* v) override;
  qx::ui::Rect getEditMenuRect(const std::vector<qx::ui::Rect>& rects, bool* down) override {
    return getMenuRectfromArray(rects, down);
  }
  qx::ui::View* getShowMenuView() override;
  bool isShowShareMenu() override { return selectionController_.bEnableShared; }
  bool isNeedHandleCrossPageAnnot() override;

  // ---- Annotation list and bookmarks
  /// Null for EPUB and plain text; otherwise a new list screen owned by the caller.
  std::unique_ptr<AnnotationViewController> getAnnotationViewController() override;
  GotoAnnotationDelegate* annotationListDelegate() override { return this; }
  void popAnnotationViewController(AnnotationViewController* list) override;
  std::unique_ptr<QXKAnnotationObjects> getAnnotationsByPageNumber(int page) override;
  void deleteAnnotation(QXKAnnotationObject* object) override;
  void annotationViewController(AnnotationViewController* list,
                                QXKAnnotationObject* object) override;
  QXKDocAnnotation::Bookmark addBookMark();
  bool addBookMarkWhenReading();
  /// -1 deletes the bookmark at the current position.
  void deleteBookMark(int index);

  // ---- Scroll-view delegate
  qx::ui::View* viewForZoomingInScrollView(qx::ui::ScrollView& sv) override;
  void scrollViewWillBeginZooming(qx::ui::ScrollView& sv, qx::ui::View* v) override;
  void scrollViewDidEndZooming(qx::ui::ScrollView& sv, qx::ui::View* v, double scale) override;
  void scrollViewDidScroll(qx::ui::ScrollView& sv) override;
  void scrollViewWillBeginDragging(qx::ui::ScrollView& sv) override;
  void scrollViewDidEndDragging(qx::ui::ScrollView& sv, bool decelerate) override;
  void scrollViewWillBeginDecelerating(qx::ui::ScrollView& sv) override;
  void scrollViewDidEndScrollingAnimation(qx::ui::ScrollView& sv) override;
  void scrollViewDidEndDecelerating(qx::ui::ScrollView& sv) override;

  // ---- The one-slot queue
  void drawScalePage();
  void delayDrawingFastMoving();
  void cancelDrawPartQueueOperation();
  bool isNeedLoading(const void* target) override {
    (void)target;
    return !isLastBookClosing_;
  }
  QXKOperationQueue* drawPartPageQueue() { return &drawPartPageQueue_; }

  // ---- Zoom state of fixed pages
  bool bZoomToRect() const { return bZoomToRect_; }
  double dZoomToRectScale() const { return dZoomToRectScale_; }
  bool isLastBookClosing() const { return isLastBookClosing_; }

 private:
  struct Entry {
    std::shared_ptr<QXKDocPageData> left, right;
  };
  QXKReadingDocView* view() const;
  QXKDocEngine* engine() const;
  std::unique_ptr<QXKDocPageData> getResetPageData();
  void setCurrentPageData();
  std::unique_ptr<QXKDocPageData> resetCurrentPageDatafrom(const QXKDocPageData* data);
  /// Any thread: renders the cell's requests into its lower layer.
  void setGroupViewImage(QXKDocPageGroupView* cell);
  void setCanDragPage();
  void clearSelectionsOrAnns();
  /// The page rectangle of a cell's renders: the kept zoomed page while the cell fits the
  /// view one way, the plain page area when it overflows both ways.
  qx::ui::Rect renderRectFor(QXKDocPageGroupView* cell) const;
  qx::ui::ImagePtr render(const QXKDocPageData& page);
  void rearmPartDrawing();
  void cancelTimer(qx::RunLoop::TimerId* id);
  /// Runs `task` on the main loop unless this controller has gone or started closing.
  void postToMain(std::function<void()> task);
  /// Waits for the page-break pass; `stop` switches it off first so that it ends after a page.
  void joinPagesBreakPass(bool stop);
  void annotateSelection(int type);
  void reportAnnotated(int code);
  void bookmarkIndexes(long long* para, long long* elem);
  qx::ui::View* sceneView() const;

  QXKSceneHost* scene_;  // borrowed
  std::map<std::string, Entry> docViewPageData_;
  QXKSelectionController selectionController_;
  std::unique_ptr<QXKMovieController> movieController_;
  std::unique_ptr<QXKDocPageData> currentDocPageData_;
  std::atomic<bool> isLastBookClosing_{false};
  bool bZoomToRect_ = false;
  bool isIgnoringSingleTap_ = false;
  double dZoomToRectScale_ = 1.0;
  qx::RunLoop::TimerId partTimer_ = 0;   // pending delayDrawingFastMoving
  qx::RunLoop::TimerId scaleTimer_ = 0;  // pending drawScalePage
  qx::RunLoop::TimerId highlightTimer_ = 0;
  qx::RunLoop::TimerId annPassTimer_ = 0;
  bool isMenuWillHide_ = false;
  std::unique_ptr<QXKAnnotationController> annotationController_;
  std::unique_ptr<AnnotationListSceneDelegate> listScene_;  // the book as the list sees it
  std::atomic<uint64_t> drawSerial_{0};  // the newest scheduling of the queue
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  QXKOperationQueue drawPartPageQueue_;
  std::thread pagesBreakPass_;
  std::atomic<bool> pagesBreakRunning_{false};
};
