// The document controller's pages, drawing, turning and positions. The page data dictionary
// keeps copies of the requests the view's cells held when they were last recorded; the cells
// own theirs. The current request is the controller's own copy, made on demand, replaced
// after every move and moved in place by a jump.
#include "NuvraKit/Source/Scene/DocController/QXKDocController.h"

#include <cstdlib>

#include "NuvraKit/Source/Shared/QXKLock.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/editmenu.h"
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"

using qx::ui::Point;
using qx::ui::Rect;
using qx::ui::Size;

// Both observers and the selection controller's handler capture this. Will-hide raises the flag
// that isControllerIgnoreTap() reports, while did-hide clears the one behind isIngoreSingleTap().
QXKDocController::QXKDocController(QXKSceneHost* scene) : scene_(scene) {
  selectionController_.setDelegate(scene);
  selectionController_.setActionHandler([this](const std::string& a) { performMenuAction(a); });
  auto& center = qx::NotificationCenter::Default();
  center.AddObserver(this, qx::ui::kEditMenuWillHideNotification,
                     [this](const qx::Notification&) { menuWillHidden(); });
  center.AddObserver(this, qx::ui::kEditMenuDidHideNotification,
                     [this](const qx::Notification&) { menuDidHidden(); });
}

QXKDocController::~QXKDocController() {
  // The observers go first, since their callbacks hold a bare this. Resetting alive_ then expires
  // the weak pointers held by posted tasks and by the highlight timer, so a task that still runs
  // later returns before it touches a member.
  qx::NotificationCenter::Default().RemoveObserver(this);
  alive_.reset();
  sceneWillRelease();
}

// Runs when the scene releases and again from the destructor, so each step must be harmless the
// second time: there is no movie left, the timer ids are zero and the page-break thread is no
// longer joinable. The closing flag is set first because isNeedLoading(), postToMain() and
// startProcessPagesBreak() all refuse new work on it; setting it after the waits would let work
// slip in behind them.
void QXKDocController::sceneWillRelease() {
  isLastBookClosing_ = true;
  stopPlayVideo();
  cancelTimer(&partTimer_);
  cancelTimer(&scaleTimer_);
  cancelTimer(&highlightTimer_);
  cancelTimer(&annPassTimer_);
  drawPartPageQueue_.cancelAllOperations();
  drawPartPageQueue_.waitUntilAllOperationsAreFinished();
  // The pass reads the engine, which closes right after this.
  joinPagesBreakPass(true);
}

QXKReadingDocView* QXKDocController::view() const {
  return scene_ ? scene_->getActiveDocView() : nullptr;
}
QXKDocEngine* QXKDocController::engine() const { return scene_ ? scene_->getDocEngine() : nullptr; }

// An id of 0 means that no timer is pending, so cancelling twice does nothing. A timer callback
// has to zero its own id once it has fired, or a later cancel would use a spent id.
void QXKDocController::cancelTimer(qx::RunLoop::TimerId* id) {
  if (*id) qx::RunLoop::Main().CancelTimer(*id);
  *id = 0;
}

void QXKDocController::postToMain(std::function<void()> task) {
  std::weak_ptr<bool> alive = alive_;
  qx::RunLoop::Main().Post([this, alive, task = std::move(task)] {
    // The order of the two tests matters: isLastBookClosing_ is a member, so it may be read only
    // once the weak pointer has shown that the controller still exists.
    if (alive.expired() || isLastBookClosing_) return;
    task();
  });
}

// ---- The current request

std::unique_ptr<QXKDocPageData> QXKDocController::getResetPageData() {
  // Builds a request from the view's format and plain page area alone, without asking the engine.
  // It is the starting point for setCurrentPageData() and for the page-break pass.
  QXKReadingDocView* v = view();
  if (!v) return nullptr;
  return QXKDocPageData::sharedWithDocFormat(v->nDocFormat, v->getIntialDocPageRect().size);
}

std::unique_ptr<QXKDocPageData> QXKDocController::resetCurrentPageDatafrom(
    const QXKDocPageData* data) {
  if (!data || !engine()) return nullptr;
  // The action number tells the engine what to derive from the request. In this class 0 asks for
  // the previous page, 1 for the next, and 2 remakes the request itself.
  return engine()->getDocPageDatafrom(*data, 2);
}

// Leaves the old current request in place when the view, the engine or the engine's answer is
// missing, so callers must still test currentDocPageData_ afterwards.
void QXKDocController::setCurrentPageData() {
  std::unique_ptr<QXKDocPageData> reset = getResetPageData();
  if (!reset) return;
  std::unique_ptr<QXKDocPageData> current = resetCurrentPageDatafrom(reset.get());
  if (!current) return;
  current->bDrawPart = false;
  currentDocPageData_ = std::move(current);
}

void QXKDocController::cleanCachePageData() {
  QXKDocEngine* e = engine();
  if (!e) return;
  {
    // Held while cached page data goes, so that no render starts on data being dropped; an
    // engine's caches need the EPUB lock at most, which comes after this one.
    std::lock_guard<std::mutex> hold(QXKLock::sharedInstance().renderPageLock());
    selectionController_.removeAllObject();
    e->cleanCacheData();
  }
  // Outside the lock: a text engine takes it itself when it pages anew.
  if (e->docType() == QXKDocTXT) e->updateBookSettings();
  // Without a current request there is no place in the book to carry over, so one is made from
  // scratch. Otherwise the existing request gets the new page size and is passed through the
  // engine, which keeps the old one if the engine returns null.
  if (!currentDocPageData_) {
    setCurrentPageData();
    return;
  }
  QXKSettingData::Snapshot setting = QXKSettingData::sharedSetting();
  const Rect page(0, 0, setting->pageSize.width, setting->pageSize.height);
  currentDocPageData_->bDrawPart = false;
  currentDocPageData_->rcPage = page;
  currentDocPageData_->rcPart = page;
  currentDocPageData_->rcViewMinimumPage = page;
  const int action = e->docType() == QXKDocTXT && setting->hasPagesBreakInfo() ? 4 : 2;
  if (std::unique_ptr<QXKDocPageData> next = e->getDocPageDatafrom(*currentDocPageData_, action))
    currentDocPageData_ = std::move(next);
}

// ---- Drawing

Rect QXKDocController::renderRectFor(QXKDocPageGroupView* cell) const {
  QXKReadingDocView* v = view();
  if (!v || !cell) return Rect();
  // With a 400 x 600 view, a cell zoomed to 600 x 500 still fits in height and takes the kept
  // zoomed rectangle. One zoomed to 800 x 1200 overflows both ways and takes the plain page area.
  const Rect z = v->getZoomedFrameFromOriginal(cell->rcCellOriginal());
  if (z.width() <= v->rcInitFrame.width() || z.height() <= v->rcInitFrame.height())
    return v->getKeepZoomedDocPageRect();
  return v->getIntialDocPageRect();
}

// The engine allocates the pixels and reports their size through w and h. Ownership of the buffer
// then moves on to the image builder, so bytes must not be used after that call.
qx::ui::ImagePtr QXKDocController::render(const QXKDocPageData& page) {
  QXKDocEngine* e = engine();
  if (!e) return nullptr;
  int w = 0, h = 0;
  std::unique_ptr<uint8_t[]> bytes = e->getPageImageBytes(page, &w, &h);
  if (!bytes) return nullptr;
  return QXKDocEngineBuilder::generateBMPDatafromBytes(std::move(bytes), 0, 0, w, h);
}

// Draws the current cell in one go on the calling thread. The left side gets a copy of the current
// request and the right side the page after it, both are rendered, and updatePageNumber() then
// works out the current request again from what the sides hold.
void QXKDocController::drawPageImage() {
  QXKReadingDocView* v = view();
  if (!v) return;
  QXKDocEngine* e = engine();
  if (e) e->updateBookSettings();
  stopPlayVideo();
  // Posted rather than called, so selections and annotation views are cleared after this draw has
  // returned. The annotation pass is posted further down and so queues behind it; the other way
  // round, the fresh annotations would be cleared again.
  postToMain([this] { clearSelectionsOrAnns(); });
  QXKDocPageGroupView* cell = v->getCurrentReadingPageView();
  QXKDocPageView* left = v->getImageViewFirst();
  QXKDocPageView* right = v->getImageViewSecond();
  v->removePartView();
  if (!currentDocPageData_) setCurrentPageData();
  // The view gets its own copy, because the rectangles and the fit type are changed in the views'
  // requests below and must not alter the controller's request along the way.
  if (left && currentDocPageData_) left->setDocPageData(currentDocPageData_->initWithPageData());
  if (right) right->setDocPageData(getNextPageDatafrom(currentDocPageData_.get()));
  if (e && e->getCurrentStrategy() == QXKStrategyFixed && currentDocPageData_) {
    v->setPageCustomLayoutPageNumber(currentDocPageData_->nPageNumber,
                                     QXKSettingData::sharedSetting()->boundryRect);
    // True when exactly one page follows the current one, for example page 9 of 10. The right
    // side's request is then asked for once more, after the view has received the page number for
    // its custom layout.
    if (right && currentDocPageData_->nPageNumber + 1 == e->getTotalPageNum())
      right->setDocPageData(getNextPageDatafrom(currentDocPageData_.get()));
  }
  if (cell) {
    setPageData(cell, "Current");
    // Has to come before rendering: besides setting the cell's frame it writes the fit type into
    // both sides' requests, and render() reads those requests.
    setPageCellFrame(cell);
    cell->zoomToFitScale(v->dScale);
  }
  const Rect pageRect = renderRectFor(cell);
  qx::ui::ImagePtr images[2];
  QXKDocPageView* sides[2] = {left, right};
  bool anyRequest = false;
  for (int i = 0; i < 2; ++i) {
    if (!sides[i]) continue;
    // Whole-page drawing covers the full page rectangle, so the part flag is turned off in case an
    // earlier request had it set.
    sides[i]->changeDocPageData([&pageRect](QXKDocPageData& d) {
      d.rcPage = pageRect;
      d.bDrawPart = false;
    });
    std::shared_ptr<const QXKDocPageData> d = sides[i]->docPageData();
    if (!d) continue;
    anyRequest = true;
    images[i] = render(*d);
  }
  v->setImageViewImage(images[0], images[1]);
  // The test also stops endless recursion: when neither side holds a request, updatePageNumber()
  // calls drawPageImage() again, and that second call must not come back here.
  if (anyRequest) updatePageNumber();
  v->setEdgeViewImage();
  if (e && e->getCurrentStrategy() == QXKStrategyFixed) rearmPartDrawing();
  // Fixed pages get theirs again after the sharp drawing too; the controller skips any
  // already shown over the same page image.
  postToMain([this] { showPagesAnnInfo(); });
  if (scene_ && scene_->publicDelegate()) scene_->publicDelegate()->donePageDrawing();
}

// Records the visible and neighbouring cells, then chooses which page of the current cell counts
// as the reading position and makes a copy of its request the current one.
void QXKDocController::updatePageNumber() {
  QXKReadingDocView* v = view();
  if (!v) return;
  QXKDocPageGroupView* cell = v->getCurrentReadingPageView();
  // The records must be renewed before the choice below, because canPageNext() answers from them
  // and not from the cells.
  setPageData(cell, "Current");
  setPageData(v->getPreviousPageView(), "Previous");
  setPageData(v->getNextPageView(), "Next");
  std::shared_ptr<const QXKDocPageData> L =
      cell && cell->imageViewLeft() ? cell->imageViewLeft()->docPageData() : nullptr;
  std::shared_ptr<const QXKDocPageData> R =
      cell && cell->imageViewRight() ? cell->imageViewRight()->docPageData() : nullptr;
  if (!L && !R) {
    selectionController_.removeAllObject();
    v->clearCachePages();
    if (cell && cell->imageViewLeft()) drawPageImage();
    return;
  }
  const QXKDocPageData* counts = L.get();
  // With two sides the left page normally counts. The right one takes over when nothing follows,
  // so that the end of the book can be reached, and for fixed pages also when the left side is
  // blank: a left page 0 beside page 1 makes page 1 current.
  if (v->nViewLayout >= 2) {
    if (getDocStrategy() == QXKStrategyFixed) {
      if (!L || L->nPageNumber < 1 || !canPageNext()) counts = R.get();
    } else if (!canPageNext() && R) {
      counts = R.get();
    }
  }
  // The preferred side may have no request. At least one of the two exists here, as the case
  // without either returned above.
  if (!counts) counts = L ? L.get() : R.get();
  currentDocPageData_ = counts->initWithPageData();
}

// Runs on the view's loading queue for neighbour cells. Only the cell passed in is prepared and
// rendered here; work on the shown view and its separators is posted to the main thread.
void QXKDocController::setGroupViewImage(QXKDocPageGroupView* cell) {
  QXKReadingDocView* v = view();
  if (!engine() || !v || !cell) return;
  postToMain([this] {
    if (QXKReadingDocView* shown = view()) shown->updateTurnPageStatus();
  });
  setPageCellFrame(cell);
  cell->zoomToFitScale(v->dScale);
  const Rect pageRect = renderRectFor(cell);
  qx::ui::ImagePtr images[2];
  QXKDocPageView* sides[2] = {cell->imageViewLeft(), cell->imageViewRight()};
  for (int i = 0; i < 2; ++i) {
    if (!sides[i]) continue;
    sides[i]->changeDocPageData([&pageRect](QXKDocPageData& d) {
      // A page number below 1 marks a side without a page. Its request is left alone and the loop
      // skips its rendering, so that side's image stays null.
      if (d.nPageNumber >= 1) d.rcPage = pageRect;
    });
    // The shared pointer keeps this version of the request alive for the whole render, even if the
    // view is given another one meanwhile.
    std::shared_ptr<const QXKDocPageData> d = sides[i]->docPageData();
    if (!d || d->nPageNumber < 1) continue;
    images[i] = render(*d);
  }
  cell->setLayerZeroImage(images[0], images[1]);
  cell->zoomToFitScale(v->dScale);
  // The posted task may run after the view has dropped this cell, so it holds a reference that
  // keeps the cell alive until then.
  std::shared_ptr<qx::ui::View> keep = cell->self();
  postToMain([this, keep] {
    auto* c = static_cast<QXKDocPageGroupView*>(keep.get());
    c->removeSeperatedImageView();
    if (scene_->getDocStrategy() != QXKStrategyReflow) return;
    if (QXKReadingDocView* shown = view()) shown->updateSeparator(c);
  });
}

// The direction makes no difference to the rendering: the cell already carries the requests for
// its pages, so both turns do the same work.
void QXKDocController::toPreviousDocPage(bool, QXKDocPageGroupView* cell) {
  setGroupViewImage(cell);
}
void QXKDocController::toNextDocPage(bool, QXKDocPageGroupView* cell) { setGroupViewImage(cell); }

void QXKDocController::clearSelectionsOrAnns() {
  selectionController_.removeAllObject();
  // Tests the member instead of calling annotationController(), which would create a controller
  // just to clear it.
  if (annotationController_) annotationController_->clearAnnotaionsView();
}

void QXKDocController::longTap(Point p) {
  if (!selectionController_.bEnableSelection) return;
  selectionController_.bEnableDeleting = false;
  if (selectionController_.selectObject(p)) selectionController_.showMainMenuOnText(p);
  else selectionController_.showMainMenuOnSpace(p);
}

// ---- Turning

std::unique_ptr<QXKDocPageData> QXKDocController::getPreviousPageDatafrom(
    const QXKDocPageData* data) {
  if (!data || !engine()) return nullptr;
  return engine()->getDocPageDatafrom(*data, 0);
}

std::unique_ptr<QXKDocPageData> QXKDocController::getNextPageDatafrom(const QXKDocPageData* data) {
  if (!data || !engine()) return nullptr;
  return engine()->getDocPageDatafrom(*data, 1);
}

// The returned pointer is borrowed from the record and is valid only until the same tag is
// recorded again. A side name other than "Right" is read as left.
const QXKDocPageData* QXKDocController::pageData(const std::string& tag,
                                                 const std::string& side) const {
  auto it = docViewPageData_.find(tag);
  if (it == docViewPageData_.end()) return nullptr;
  return side == "Right" ? it->second.right.get() : it->second.left.get();
}

// Asks about the furthest recorded page ahead, which is the right side of the next cell if there
// is one. With pages 5 and 6 recorded under "Next", the question is whether something follows page
// 6, not whether page 5 can be reached.
bool QXKDocController::canPageNext() {
  QXKDocEngine* e = engine();
  if (!e) return false;
  auto it = docViewPageData_.find("Next");
  if (it == docViewPageData_.end()) it = docViewPageData_.find("Current");
  if (it == docViewPageData_.end()) return false;
  const QXKDocPageData* d = it->second.right ? it->second.right.get() : it->second.left.get();
  return d && e->canPageNext(*d);
}

bool QXKDocController::canPagePrevious() {
  QXKDocEngine* e = engine();
  if (!e) return false;
  // The mirror of canPageNext(): the leftmost recorded page decides, and without a left request
  // the answer is no.
  auto it = docViewPageData_.find("Previous");
  if (it == docViewPageData_.end()) it = docViewPageData_.find("Current");
  if (it == docViewPageData_.end() || !it->second.left) return false;
  return e->canPagePrevious(*it->second.left);
}

// Reads the cell's own requests and not the dictionary, so it also works for a cell that has not
// been recorded yet. The right side is asked first as it holds the later page.
bool QXKDocController::canPageNextfrom(QXKDocPageGroupView* cell) {
  QXKDocEngine* e = engine();
  if (!e || !cell) return false;
  std::shared_ptr<const QXKDocPageData> R =
      cell->imageViewRight() ? cell->imageViewRight()->docPageData() : nullptr;
  std::shared_ptr<const QXKDocPageData> L =
      cell->imageViewLeft() ? cell->imageViewLeft()->docPageData() : nullptr;
  const QXKDocPageData* d = R ? R.get() : L.get();
  return d && e->canPageNext(*d);
}

bool QXKDocController::canPagePreviousfrom(QXKDocPageGroupView* cell) {
  QXKDocEngine* e = engine();
  if (!e || !cell) return false;
  std::shared_ptr<const QXKDocPageData> L =
      cell->imageViewLeft() ? cell->imageViewLeft()->docPageData() : nullptr;
  return L && e->canPagePrevious(*L);
}

void QXKDocController::setPageData(QXKDocPageGroupView* cell, const std::string& tag) {
  if (!cell) return;
  std::shared_ptr<const QXKDocPageData> L =
      cell->imageViewLeft() ? cell->imageViewLeft()->docPageData() : nullptr;
  std::shared_ptr<const QXKDocPageData> R =
      cell->imageViewRight() ? cell->imageViewRight()->docPageData() : nullptr;
  if (!L && !R) return;
  // The record is created only once there is something to store, so an empty cell never leaves an
  // entry that would hide the fallback to "Current" in canPageNext() and canPagePrevious().
  Entry& entry = docViewPageData_[tag];
  // Stored as a copy, so later changes to the view's request do not show here until the cell is
  // recorded again.
  if (L) entry.left = L->initWithPageData();
  if (R) entry.right = R->initWithPageData();
}

void QXKDocController::setPageCellFrame(QXKDocPageGroupView* cell) {
  QXKReadingDocView* v = view();
  if (!v || !cell) return;
  QXKDocEngine* e = engine();
  const int fit = v->nViewLayout == 1 ? 1 : 0;
  const Rect area = v->getIntialDocPageRect();
  // Returns an empty size for a missing side, request or engine. The fit type is written before
  // the request is read back, so the size and the later render use the same fit.
  auto sizeOf = [&](QXKDocPageView* page) {
    if (!page) return Size();
    page->changeDocPageData([fit](QXKDocPageData& d) { d.nFitType = fit; });
    std::shared_ptr<const QXKDocPageData> d = page->docPageData();
    if (!d) return Size();
    return e ? e->getPageSizeToView(d->nPageNumber, area, fit) : Size();
  };
  const Size left = sizeOf(cell->imageViewLeft());
  const Size right = sizeOf(cell->imageViewRight());
  cell->setBaseRectfromSize(left, right);
}

void QXKDocController::dragScrolledPage() {
  QXKReadingDocView* v = view();
  if (!v) return;
  v->didDraggedResetEdgeView();
  updatePageNumber();
  didScrollPageRect();
}

void QXKDocController::didScrollPageRect() {
  QXKReadingDocView* v = view();
  if (v && v->bDrawPart) rearmPartDrawing();
}

int QXKDocController::getPageAnimationType() {
  QXKReadingDocView* v = view();
  // While zoomed by rectangle or in layout 1 the reader's chosen animation is overridden; only
  // otherwise does the setting decide.
  if (dZoomToRectScale_ > 1.0 || (v && v->nViewLayout == 1)) return 2;
  return QXKSettingData::sharedSetting()->animationType;
}

void QXKDocController::alreadyFirstPage() {
  if (scene_) scene_->alreadyFirstPage();
}
void QXKDocController::alreadyLastPage() {
  if (scene_) scene_->alreadyLastPage();
}

bool QXKDocController::isShowWhiteSeperate() {
  return !QXKSettingData::sharedSetting()->bNightMode;
}

QXKStrategyCode QXKDocController::getDocStrategy() {
  return engine() ? engine()->getCurrentStrategy() : QXKStrategyFixed;
}

void QXKDocController::setLightDegree(float degree) {
  if (scene_) scene_->setLightDegree(degree);
}
void QXKDocController::saveLightDegree(float degree) {
  if (scene_ && scene_->publicDelegate()) scene_->publicDelegate()->saveLightDegree(degree);
}

void QXKDocController::switchStrategy() {
  QXKDocEngine* e = engine();
  if (!currentDocPageData_ || !e) return;
  stopPlayVideo();
  e->switchStrategy(currentDocPageData_.get());
  // The cached neighbour cells were rendered under the old strategy and must not be shown under
  // the new one. Nothing is redrawn here; that is left to the caller.
  if (QXKReadingDocView* v = view()) v->clearCachePages();
}

void QXKDocController::startProcessPagesBreak() {
  QXKDocEngine* e = engine();
  if (!e || (e->docType() != QXKDocEPUB && e->docType() != QXKDocTXT)) return;
  if (!QXKSettingData::sharedSetting()->bEnablePagesBreak || isLastBookClosing_) return;
  // A pass still running would save a list for the old layout after the new one's.
  // Stopping it switches the setting off, which was on when this call came.
  joinPagesBreakPass(true);
  QXKSettingData::change([](QXKSettingValues& v) {
    v.bEnablePagesBreak = true;
    v.pagesBreakInfo.clear();
  });
  std::shared_ptr<QXKDocPageData> first = getResetPageData();
  if (!first) return;
  // Set before the thread starts, not inside it. A stop arriving at once would otherwise find the
  // flag still false, skip the cancel and wait for the whole pass.
  pagesBreakRunning_ = true;
  // Assigning to a std::thread that is still joinable ends the program, so the join above is
  // required. The pass holds the engine as a bare pointer, so it must be joined before the engine
  // closes; the first request is shared and lives as long as the pass.
  pagesBreakPass_ = std::thread([this, e, first] {
    e->getPagesBreak(first.get());
    pagesBreakRunning_ = false;
  });
}

void QXKDocController::joinPagesBreakPass(bool stop) {
  if (!pagesBreakPass_.joinable()) return;
  // A pass that has already finished is only joined. Cancelling it as well would switch the
  // page-break setting off for no reason.
  if (stop && pagesBreakRunning_) {
    if (QXKDocEngine* e = engine()) e->cancelProcessPagesBreak();
  }
  // Needed even after the pass has ended, since a std::thread stays joinable until it is joined
  // and may not be destroyed in that state.
  pagesBreakPass_.join();
}

namespace {

// An object's number as the engine may give it: a number, or decimal text ("12"); out of
// range or anything else gives 0.
int IntValue(const QXKValue& value) {
  double n = value.number();
  if (auto* text = std::get_if<std::string>(&value.v)) n = std::strtod(text->c_str(), nullptr);
  // Written as a negated range test so that NaN, which fails every comparison, gives 0 too.
  // Converting a double outside the range of int would be undefined behaviour.
  if (!(n > -2147483648.0 && n < 2147483648.0)) return 0;
  return static_cast<int>(n);
}

}  // namespace

bool QXKDocController::hitTestDocPageObject(qx::ui::View* page, Point p) {
  QXKDocEngine* e = engine();
  QXKReadingDocView* v = view();
  if (!e || !v || e->docType() != QXKDocKTVF) return false;
  auto* imageView = dynamic_cast<QXKDocPageView*>(page);
  std::shared_ptr<const QXKDocPageData> request = imageView ? imageView->docPageData() : nullptr;
  if (!request) return false;
  QXKDictionary object;
  if (!e->hitTestObject(*request, p, &object)) return false;
  auto type = object.find("type"), id = object.find("id");
  // Only objects of type 2 are played; a hit on another kind, or one lacking a type or an id, is
  // reported as not handled so that the tap can serve something else.
  if (type == object.end() || id == object.end() || IntValue(type->second) != 2) return false;
  const int movieId = IntValue(id->second);
  if (movieController_) {
    // A second tap on the running video claims the tap without creating the file or the player
    // again.
    if (movieController_->movieID() == movieId) return true;
    movieController_.reset();
  }
  const std::string path = e->createVideoDataFile(*request, p);
  if (path.empty()) return false;
  qx::ui::View* animationView = v->getAnimationView();
  if (!animationView) return false;
  const Rect box = e->hitTestObjectBox(*request, p);
  // The object's box goes through two conversions: from page units to the page image, using the
  // request's own page rectangle, and from there to the animation view that hosts the player. The
  // unconverted box is handed to the player separately below.
  Rect inImage = e->logicalToDeviceRect(box, request->rcPage, request->nPageNumber);
  Rect inAnimation = page->convertRectTo(inImage, animationView);
  movieController_ = std::make_unique<QXKMovieController>("file://" + path, request->nPageNumber,
                                                          inAnimation, animationView);
  movieController_->setMovieID(movieId);
  movieController_->setRectInPage(box);
  movieController_->play();
  return true;
}

void QXKDocController::pausePlayVideo() {
  if (movieController_) movieController_->pause();
}

void QXKDocController::stopPlayVideo() {
  if (!movieController_) return;
  movieController_->stop();
  movieController_.reset();
}

// ---- Layout

void QXKDocController::setViewlayout(const Rect& r, int layout) {
  setCanDragPage();
  QXKReadingDocView* v = view();
  if (!v) return;
  v->clearCachePages();
  if (engine()) v->setNDocFormat(engine()->docType());
  // The reference size that renderRectFor() compares zoomed cells with. It starts at the origin,
  // while the frame itself keeps its place in the parent.
  v->rcInitFrame = Rect(0, 0, r.width(), r.height());
  v->setBDrawPart(false);
  v->setFrame(r);
  v->setBounds(Rect(0, 0, r.width(), r.height()));
  v->setZoomScale(1.0);
  // Must go back together with the view's zoom scale, because getPageAnimationType() would
  // otherwise go on treating the page as zoomed.
  dZoomToRectScale_ = 1.0;
  v->setContentOffset(Point());
  v->ptOffsetOfCurrent = Point();
  v->setContentSize(r.size);
  v->setLayout(layout);
}

void QXKDocController::setCanDragPage() {
  QXKReadingDocView* v = view();
  if (!v) return;
  QXKSettingData::Snapshot s = QXKSettingData::sharedSetting();
  const bool h = s->bEnableHorizontalPage, vert = s->bEnableVerticalPage;
  v->setBounces(h || vert);
  v->setAlwaysBounceVertical(vert);
  v->setAlwaysBounceHorizontal(h);
}

// ---- Positions

void QXKDocController::gotoPosition(const QXKDictionary& d) {
  QXKDocEngine* e = engine();
  if (!e) return;
  auto scale = d.find("flowScale");
  // Applied before a current request is made or moved, so that the position is worked out at the
  // new text scale.
  if (scale != d.end()) e->setFlowScale(static_cast<float>(scale->second.number()));
  if (e->docType() == QXKDocTXT) e->updateBookSettings();
  if (!currentDocPageData_) setCurrentPageData();
  if (!currentDocPageData_) return;
  auto get = [&](const char* key) {
    auto it = d.find(key);
    return it == d.end() ? 0LL : it->second.integer();
  };
  auto mark = d.find("bookMark");
  // A bookmark uses its own keys, which are translated into those the engine takes for the format.
  // With pageNo 12 and paraIndex 3400, a text book gets only startOffset 3400, a PDF gets para,
  // elem and page, and a KTVF book in the fixed strategy gets page 12 alone.
  if (mark != d.end() && mark->second.number() != 0) {
    const long long page = get("pageNo"), para = get("paraIndex"), elem = get("elemIndex");
    QXKDictionary position;
    const int type = e->docType();
    if (type == QXKDocTXT) {
      position["startOffset"] = para;
    } else if (type == QXKDocPDF || type == QXKDocEPUB ||
               (type == QXKDocKTVF && e->getCurrentStrategy() == QXKStrategyReflow &&
                (para != 0 || elem != 0))) {
      position["para"] = para;
      position["elem"] = elem;
      position["page"] = page;
    } else {
      position["page"] = page;
    }
    e->gotoPosition(currentDocPageData_.get(), position);
  } else {
    e->gotoPosition(currentDocPageData_.get(), d);
  }
  // The engine has moved the current request in place, so the neighbour cells still belong to the
  // old position and are dropped before the new page is drawn.
  if (QXKReadingDocView* v = view()) v->clearCachePages();
  drawPageImage();
}

void QXKDocController::getCurrentPosition(QXKDictionary* d) {
  QXKDocEngine* e = engine();
  if (!e || !d) return;
  if (!currentDocPageData_) setCurrentPageData();
  if (!currentDocPageData_) return;
  e->getPositionfromData(currentDocPageData_.get(), d);
  long long para = 0, elem = 0;
  // Fixed KTVF pages have no reflow position, so their bookmarks are looked up by page number with
  // paragraph and element left at 0.
  if (!(e->docType() == QXKDocKTVF && e->getCurrentStrategy() == QXKStrategyFixed)) {
    para = e->getReflowParaIndex(*currentDocPageData_);
    elem = e->getReflowElemIndex(*currentDocPageData_);
  }
  (*d)["hasBookMark"] = e->hasBookMark(currentDocPageData_->nPageNumber, para, elem);
}

void QXKDocController::getPosfromPercent(float percent, QXKDictionary* d) {
  QXKDocEngine* e = engine();
  if (!e) return;
  if (!currentDocPageData_) setCurrentPageData();
  // Only converts the percentage into a position; an existing current request is not moved.
  e->getPosfromPercent(percent, d);
}

void QXKDocController::getPosfromPagesInfo(const std::vector<long long>& info, QXKDictionary* d) {
  QXKDocEngine* e = engine();
  if (!e) return;
  if (!currentDocPageData_) setCurrentPageData();
  e->getPosfromPagesInfo(info, d);
}

void QXKDocController::highlightPosition(QXKDictionary* d) {
  if (!currentDocPageData_ || !d) return;
  QXKArray pages;
  pages.push_back(QXKDictionary{{"page", currentDocPageData_->nPageNumber}});
  QXKReadingDocView* v = view();
  QXKDocPageView* right = v ? v->getImageViewSecond() : nullptr;
  // Adds the second visible page, so with pages 4 and 5 showing the list has two entries. The d
  // declared here hides the parameter only within this statement.
  if (std::shared_ptr<const QXKDocPageData> d = right ? right->docPageData() : nullptr)
    pages.push_back(QXKDictionary{{"page", d->nPageNumber}});
  (*d)["PageDatas"] = pages;
  // Only the latest highlight counts: a new call within the delay replaces the one still waiting.
  cancelTimer(&highlightTimer_);
  std::weak_ptr<bool> alive = alive_;
  // The dictionary belongs to the caller and may be gone when the timer fires, so the callback
  // works on a copy.
  QXKDictionary copy = *d;
  highlightTimer_ = qx::RunLoop::Main().AddTimer(kHighlightDelay, [this, alive, copy] {
    if (alive.expired()) return;
    highlightTimer_ = 0;
    selectionController_.highlightPosition(copy);
  });
}

// ---- Pages for the scene

qx::ui::ImagePtr QXKDocController::getPageImage(int page, Size size) {
  QXKDocEngine* e = engine();
  if (!e) return nullptr;
  e->setCropsInfo(NuvraKitCropsInfo());
  // The request is built from scratch, so the image does not depend on the view, its zoom or the
  // current reading position, and none of them is changed.
  QXKDocPageData d;
  d.nPageNumber = page;
  d.rcPart = d.rcPage = Rect(0, 0, size.width, size.height);
  e->getPageSizeToView(page, d.rcPage, 0);  // hands the cleared crops to the strategy
  return render(d);
}

Rect QXKDocController::getPageRect(int page, int cropsType) {
  return engine() ? engine()->getPageRect(page, cropsType) : Rect();
}

void QXKDocController::setCropsInfo(const NuvraKitCropsInfo& info) {
  if (engine()) engine()->setCropsInfo(info);
}

void QXKDocController::saveAnnData(const QXKDictionary& data) {
  if (scene_ && scene_->publicDelegate()) scene_->publicDelegate()->saveAnnData(data);
}
