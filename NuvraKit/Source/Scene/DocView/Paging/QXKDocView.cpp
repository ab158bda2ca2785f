// The base paging view. Geometry is kept in two spaces: rcInitFrame is the page area at zoom
// 1, dScale the zoom the cells were last fitted to; a cell's frame in the content is its
// rcCellOriginal scaled by dScale and centred in the page area along each axis in which it is
// smaller. The part rectangles say which piece of a zoomed page is on screen, so that the
// controller can draw just that piece sharper after scrolling stops.
#include "NuvraKit/Source/Scene/DocView/Paging/QXKDocView.h"

#include <algorithm>
#include <cmath>

#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "libs/tools/qxlogger.h"
#include "platform/ui/animation.h"
#include "platform/ui/screen.h"

using qx::ui::Point;
using qx::ui::Rect;

QXKDocView::QXKDocView(const Rect& frame) : ScrollView(frame) {
  setAutoresizesSubviews(true);
  setUserInteractionEnabled(true);
  setScrollEnabled(true);
  setDecelerationEnabled(true);
  setContentMode(qx::ui::ContentMode::Redraw);
  setAutoresizingMask(qx::ui::FlexibleWidth | qx::ui::FlexibleHeight);
  setBackgroundColor(qx::ui::Color::clear());
}

QXKDocView::~QXKDocView() {
  // Must be set before the cancelling below, because the animation completions capture `this` and
  // test this flag first.
  destroying_ = true;
  for (uint64_t id : std::vector<uint64_t>(offsetAnimations_)) qx::ui::CancelAnimation(id);
  if (loadPageQueue_) {
    loadPageQueue_->cancelAllOperations();
    // Loading operations can call into this view from the queue, so the queue has to be idle
    // before the members go.
    loadPageQueue_->waitUntilAllOperationsAreFinished();
  }
}

// ---- Configuration

void QXKDocView::setLayout(int layout) {
  nViewLayout = layout;
  initLayout();
}

void QXKDocView::initLayout() {
  // The cell has to exist before it can take the layout, so it is made or refitted first.
  // Resetting dScale makes frames computed afterwards come out unzoomed.
  setImageViewScaleView();
  dScale = 1.0;
  if (QXKDocPageGroupView* cell = getCurrentReadingPageView()) cell->setLayout(nViewLayout);
  qx::ui::Color background = qx::ui::Color::clear();
  // Only the reflow strategy takes the background from the settings. A colour wins over an image,
  // and with neither the view stays clear.
  if (readingDocDelegate && readingDocDelegate->getDocStrategy() == QXKStrategyReflow) {
    QXKSettingData::Snapshot setting = QXKSettingData::sharedSetting();
    if (setting->backgroundColor) background = *setting->backgroundColor;
    else if (setting->backgroundImage) background = qx::ui::Color::pattern(setting->backgroundImage);
  }
  setBackgroundColor(background);
}

void QXKDocView::setImageViewScaleView() {
  // The queue and the current cell are made once. Later calls refit the cell and leave its tag,
  // delegate and separator colour as they were first set.
  if (!loadPageQueue_) loadPageQueue_ = std::make_unique<QXKOperationQueue>();
  Rect frame(0, 0, rcInitFrame.width(), rcInitFrame.height());
  if (QXKDocPageGroupView* cell = getCurrentReadingPageView()) {
    cell->setFrame(frame);
    cell->rcInitFrame = frame;
    cell->nDocFormat = nDocFormat;
    return;
  }
  auto cell = qx::ui::View::make<QXKDocPageGroupView>(frame);
  cell->setTag(kTagCurrent);
  cell->nDocFormat = nDocFormat;
  cell->rcInitFrame = rcInitFrame;
  cell->setBackgroundColor(qx::ui::Color::clear());
  cell->bSeperateWhite = readingDocDelegate ? readingDocDelegate->isShowWhiteSeperate() : true;
  cell->setContentMode(qx::ui::ContentMode::ScaleAspectFit);
  cell->readingViewDelegate = readingDocDelegate;
  cell->setUserInteractionEnabled(true);
  addSubview(cell);
  // Announced last, when the cell is tagged and in the view, so a controller that asks for the
  // current cell finds it.
  if (readingDocDelegate) readingDocDelegate->setPageData(cell.get(), "Current");
}

void QXKDocView::updateTurnPageStatus() {
  // One snapshot supplies all three flags, so they agree with each other. A later change of the
  // settings shows here only after another call.
  QXKSettingData::Snapshot setting = QXKSettingData::sharedSetting();
  bHorizontalTurnPage = setting->bEnableHorizontalPage;
  bVerticalTurnPage = setting->bEnableVerticalPage;
  bLockedPageDirection = setting->bDirectionReverse;
}

std::string QXKDocView::deviceString() {
  static const struct {
    const char* machine;
    const char* name;
  } kModels[] = {
      {"iPhone1,1", "iPhone 1G"},        {"iPhone1,2", "iPhone 3G"},      {"iPhone2,1", "iPhone 3GS"},
      {"iPhone3,1", "iPhone 4"},         {"iPhone4,1", "iPhone 4S"},      {"iPhone5,2", "iPhone 5"},
      {"iPhone3,2", "Verizon iPhone 4"}, {"iPod1,1", "iPod Touch 1G"},    {"iPod2,1", "iPod Touch 2G"},
      {"iPod3,1", "iPod Touch 3G"},      {"iPod4,1", "iPod Touch 4G"},    {"iPad1,1", "iPad"},
      {"iPad2,1", "iPad 2 (WiFi)"},      {"iPad2,2", "iPad 2 (GSM)"},     {"iPad2,3", "iPad 2 (CDMA)"},
      {"i386", "Simulator"},             {"x86_64", "Simulator"},
  };
  const std::string machine = qx::ui::Device::machine();
  // Matches the whole identifier: "iPad2,2" gives "iPad 2 (GSM)", while "iPad2,4" is not in the
  // table and comes back unchanged after the log entry.
  for (const auto& m : kModels)
    if (machine == m.machine) return m.name;
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I, "NOTE: Unknown device type: %s", machine.c_str());
  return machine;
}

// ---- Cells

QXKDocPageGroupView* QXKDocView::cellWithTag(int tag) const {
  // Searches direct subviews only and stops at the first match, so a tag has to belong to one cell
  // at a time. A tagged view of another class gives null.
  for (const auto& v : subviews()) {
    if (v->tag() == tag) return dynamic_cast<QXKDocPageGroupView*>(v.get());
  }
  return nullptr;
}

void QXKDocView::removeCellWithTag(int tag) {
  if (QXKDocPageGroupView* cell = cellWithTag(tag)) cell->removeFromSuperview();
}

QXKDocPageView* QXKDocView::getImageViewFirst() const {
  QXKDocPageGroupView* cell = getCurrentReadingPageView();
  return cell ? cell->imageViewLeft() : nullptr;
}

QXKDocPageView* QXKDocView::getImageViewSecond() const {
  QXKDocPageGroupView* cell = getCurrentReadingPageView();
  return cell ? cell->imageViewRight() : nullptr;
}

Rect QXKDocView::getImageViewFirstRect() const {
  QXKDocPageView* v = getImageViewFirst();
  return v ? v->frame() : Rect();
}

Rect QXKDocView::getImageViewSecondRect() const {
  QXKDocPageView* v = getImageViewSecond();
  return v ? v->frame() : Rect();
}

void QXKDocView::layoutPreviousPage(QXKDocPageGroupView* cell) {
  if (QXKDocPageGroupView* current = getCurrentReadingPageView(); current && cell) {
    cell->setOtherDatafrom(*current);
  }
}

// The qualified call skips virtual dispatch, so a subclass that overrides layoutPreviousPage does
// not change how next pages are laid out.
void QXKDocView::layoutNextPage(QXKDocPageGroupView* cell) { QXKDocView::layoutPreviousPage(cell); }

void QXKDocView::setNextReadingPageCellView(QXKDocPageGroupView* cell) {
  if (readingDocDelegate) readingDocDelegate->toNextDocPage(true, cell);
}

void QXKDocView::setPreviousReadingPageCellView(QXKDocPageGroupView* cell) {
  if (readingDocDelegate) readingDocDelegate->toPreviousDocPage(true, cell);
}

void QXKDocView::clearImageView() {
  // Neighbours go first, while the current cell is still there to supply the frame and content
  // size.
  clearEdgeImage();
  removeCellWithTag(kTagCurrent);
}

void QXKDocView::clearEdgeImage() {
  QXKDocPageGroupView* current = getCurrentReadingPageView();
  // Puts the cell back where its unzoomed rectangle belongs at dScale. The content size set
  // further down is taken from this frame, so this has to come first.
  if (current) current->setFrame(getZoomedFrameFromOriginal(current->rcCellOriginal()));
  Point offset = contentOffset();
  if (QXKDocPageGroupView* left = getLeftReadingPageView()) {
    // Takes off the space the left cell used before the current one; the up cell does the same for
    // y. With a left cell at x 0, 320 wide, and nDisOfTwoPage 10, an offset of 330 becomes 0.
    // Right and down cells lie after the current one and need no correction.
    offset.x -= left->frame().x() + left->frame().width() + nDisOfTwoPage;
    left->removeFromSuperview();
  }
  removeCellWithTag(kTagRight);
  if (QXKDocPageGroupView* up = getUpReadingPageView()) {
    offset.y -= up->frame().y() + up->frame().height() + nDisOfTwoPage;
    up->removeFromSuperview();
  }
  removeCellWithTag(kTagDown);
  setContentOffset(offset);
  if (current) setContentSize(current->frame().size);
  setBounds(Rect(0, 0, frame().width(), frame().height()));
}

void QXKDocView::resetImageViewScaleFrame() {
  if (QXKDocPageGroupView* cell = getCurrentReadingPageView()) {
    cell->setFrame(Rect(Point(), cell->frame().size));
  }
  centerImage();
}

void QXKDocView::centerImage() {
  QXKDocPageGroupView* cell = getCurrentReadingPageView();
  if (!cell) return;
  const double W = rcInitFrame.width(), H = rcInitFrame.height();
  const double w = cell->frame().width(), h = cell->frame().height();
  double x = 0, y = 0;
  // Along an axis where the cell is smaller there is nothing to scroll, so the offset is zeroed
  // and the cell centred; otherwise it starts at 0 and the offset stays. The floor keeps the
  // origin whole: 501 points in 1024 leave 261.5, which becomes 261.
  if (W > w) {
    x = std::floor((W - w) / 2);
    setContentOffset(Point(0, contentOffset().y));
  }
  if (H > h) {
    y = std::floor((H - h) / 2);
    setContentOffset(Point(contentOffset().x, 0));
  }
  cell->setFrame(Rect(x, y, w, h));
}

// ---- Geometry

Rect QXKDocView::getIntialDocPageRect() const {
  // A spread gives each page half the width: an area of 1024 by 768 answers 512 by 768.
  if (twoPages(nViewLayout)) return Rect(rcInitFrame.origin, {rcInitFrame.width() / 2, rcInitFrame.height()});
  return rcInitFrame;
}

Rect QXKDocView::getKeepZoomedDocPageRect() const {
  // Only the size follows the zoom; the origin stays that of the unzoomed area.
  const double w = rcInitFrame.width() * dScale, h = rcInitFrame.height() * dScale;
  if (twoPages(nViewLayout)) return Rect(rcInitFrame.origin, {w / 2, h});
  return Rect(rcInitFrame.origin, {w, h});
}

Rect QXKDocView::getZoomedFrameFromOriginal(const Rect& r) const {
  const double W = rcInitFrame.width(), H = rcInitFrame.height();
  const double w = r.width() * dScale, h = r.height() * dScale;
  // With an area of 1000 by 700 and dScale 2, a rectangle of 400 by 600 becomes 800 by 1200 at x
  // 100, y 0. The centring is not rounded here, unlike in centerImage.
  return Rect(w >= W ? 0 : (W - w) / 2, h >= H ? 0 : (H - h) / 2, w, h);
}

// ---- Zoom

void QXKDocView::zoomToRectByScale(float scale) { setZoomScale(scale, true); }

void QXKDocView::zoomToRectBydoubleTap(Point p, float width, float height) {
  // The tap becomes the middle of the rectangle: (300, 200) with 100 by 80 asks for (250, 160,
  // 100, 80).
  zoomToRect(Rect(p.x - width / 2, p.y - height / 2, width, height), true);
}

// While this flag is set, disableHorizontalDragging leaves the offset alone and endAnimation skips
// its final steps.
void QXKDocView::scrollViewWillBeginZooming() { bBeganZooming = true; }
void QXKDocView::scrollViewDidEndZooming() { bBeganZooming = false; }

// ---- Scroll hooks

void QXKDocView::scrollViewWillBeginDragging() {
  // Lets disableHorizontalDragging act again for the new drag.
  bDraggedEnd = false;
  setDrawPartStatus();
}

void QXKDocView::scrollViewDidEndDragging(bool decelerate) {
  (void)decelerate;
  setDrawPartStatus();
}

void QXKDocView::scrollViewWillBeginDecelerating() { setDrawPartStatus(); }
void QXKDocView::scrollViewDidEndDecelerating() { setDrawPartStatus(); }

void QXKDocView::disableHorizontalDragging() {
  if (!QXKSettingData::sharedSetting()->bDirectionReverse || bDraggedEnd || bBeganZooming) return;
  // Writes back the x stored in ptWhenDragging and keeps the current y, so only vertical movement
  // remains. The stored point has to be up to date, which is the job of setLockedPosition.
  setContentOffset(Point(ptWhenDragging.x, contentOffset().y));
}

void QXKDocView::setOffsetAnimation(Point target) {
  // Counted before the start and taken back in endAnimation, so the count stays above zero while
  // an animation runs.
  ++offsetCount_;
  const Point from = contentOffset();
  // The completion needs the id, but Animate returns it only after the lambda has been built. Both
  // therefore share this heap value, which is filled in by the assignment.
  auto id = std::make_shared<uint64_t>(0);
  *id = qx::ui::Animate(
      kOffsetAnimationDuration,
      [this, from, target](double t) {
        // Interpolates from the offset at the start, not the live one: from x 0 to 320, t 0.25
        // gives 80.
        setContentOffset(Point(qx::ui::Lerp(from.x, target.x, t), qx::ui::Lerp(from.y, target.y, t)));
      },
      [this, id](bool) {
        // During destruction the list is being walked and the hooks must not run, so a late
        // completion does nothing. Otherwise the finished flag is ignored, and an interrupted
        // animation is counted down too.
        if (destroying_) return;
        offsetAnimations_.erase(std::remove(offsetAnimations_.begin(), offsetAnimations_.end(), *id),
                                offsetAnimations_.end());
        endAnimation();
      },
      qx::ui::Curve::EaseInOut);
  offsetAnimations_.push_back(*id);
}

void QXKDocView::endAnimation() {
  // Comes before the zoom test so that every start is balanced. The position is locked before the
  // hook runs, so an override finds the resting offset in ptWhenDragging.
  --offsetCount_;
  if (bBeganZooming) return;
  setLockedPosition();
  scrollViewDidEndScrollingAnimation();
}

// ---- Part drawing

namespace {
bool Encloses(const Rect& outer, const Rect& inner) {
  // Shared edges count as enclosed, so a window that ends exactly at the page's edge is still
  // inside it.
  return inner.minX() >= outer.minX() && inner.minY() >= outer.minY() &&
         inner.maxX() <= outer.maxX() && inner.maxY() <= outer.maxY();
}
}  // namespace

void QXKDocView::setDrawPartStatus() {
  // Has to come first, because setDrawPartRect works from ptOffset and not from the live offset.
  ptOffset = contentOffset();
  setDrawPartRect();
}

void QXKDocView::setDrawPartRect() {
  QXKDocPageGroupView* cell = getCurrentReadingPageView();
  if (!cell) return;
  QXKDocPageView* left = cell->imageViewLeft();
  QXKDocPageView* right = cell->imageViewRight();
  // Capturing `part` by reference works because changeDocPageData runs the callback before it
  // returns. A missing page is skipped, so callers can pass a null right page.
  auto setPart = [](QXKDocPageView* page, const Rect& part) {
    if (page) page->changeDocPageData([&part](QXKDocPageData& d) { d.rcPart = part; });
  };
  const Rect view = frame();
  const Rect c = cell->frame();
  setPart(left, view);
  // Keeps the window from starting beyond the cell's far edge.
  const double x = std::min(ptOffset.x, c.width());
  const double y = std::min(ptOffset.y, c.height());
  const Rect visible(x, y, view.width(), view.height());
  // One axis that fits is enough to turn part drawing off, even if the other overflows: a cell of
  // 1500 by 700 in a view of 1024 by 768 stores the whole cell as the part.
  if (c.width() <= view.width() || c.height() <= view.height()) {
    setPart(left, c);
    setPart(right, c);
    bDrawPart = false;
    setIsDrawPart();
    return;
  }
  bDrawPart = true;
  setIsDrawPart();
  if (nViewLayout == 0 || nViewLayout == 1) {
    // The window is in cell coordinates, while the part is kept in those of the page view, which
    // need not start at the cell's origin.
    if (left) setPart(left, cell->convertRectTo(visible, left));
  } else if (twoPages(nViewLayout) && nViewLayout <= 3 && left) {
    const Rect lf = left->frame();
    // The window lies in the left page, across the spine or in the right page, and a page out of
    // sight gets an empty part. Take a left page 800 wide and a view 600 wide. At x 500 the left
    // part is 300 wide from x 500 and the right part 300 wide from 0. At x 900 the window is
    // inside the right page and starts at 100 there, because the left width is subtracted.
    if (visible.intersects(lf)) {
      if (Encloses(lf, visible)) {
        setPart(left, visible);
        setPart(right, Rect());
      } else {
        // Across the spine: the left part ends at the left page's edge, the right one
        // starts at the right page's origin.
        setPart(left, Rect(x, y, lf.width() - x, view.height()));
        setPart(right, Rect(0, y, x + view.width() - lf.width(), view.height()));
      }
    } else if (right && Encloses(right->frame(), visible)) {
      setPart(left, Rect());
      setPart(right, Rect(x - lf.width(), y, view.width(), view.height()));
    }
  }
}

void QXKDocView::setIsDrawPart() {
  // setBDrawPart changes this view's flag alone; the cell learns of it through this call.
  if (QXKDocPageGroupView* cell = getCurrentReadingPageView()) cell->setIsDrawPart(bDrawPart);
}

void QXKDocView::removePartView() {
  if (QXKDocPageView* v = getImageViewFirst()) v->removePartView();
  if (QXKDocPageView* v = getImageViewSecond()) v->removePartView();
}

// ---- Hit testing

QXKDocPageView* QXKDocView::pageViewForCellPoint(Point p) const {
  QXKDocPageGroupView* cell = getCurrentReadingPageView();
  if (!cell) return nullptr;
  QXKDocPageView* left = cell->imageViewLeft();
  if (twoPages(nViewLayout) || nViewLayout > 3) {
    // Decides by x alone, at the left page's width. A point exactly on that width belongs to the
    // left page, and so does a point further right when there is no right page view. Points
    // outside the pages still get an answer.
    if (left && p.x > left->frame().width() && cell->imageViewRight()) return cell->imageViewRight();
  }
  return left;
}

Point QXKDocView::convertPointFromSuperView(Point p) const {
  QXKDocPageGroupView* cell = getCurrentReadingPageView();
  if (!cell) return Point();
  // Two conversions are needed: into the cell to choose the page, then from the superview straight
  // into that page, so the page's place in the cell is accounted for. Without a page view the cell
  // point is answered.
  Point inCell = cell->convertPointFrom(p, superview());
  QXKDocPageView* page = pageViewForCellPoint(inCell);
  return page ? page->convertPointFrom(p, superview()) : inCell;
}

int QXKDocView::getPageNumberfromPoint(Point p) const {
  QXKDocPageGroupView* cell = getCurrentReadingPageView();
  if (!cell) return 0;
  return getPageNumberfromAnimationViewPoint(cell->convertPointFrom(p, superview()));
}

int QXKDocView::getPageNumberfromAnimationViewPoint(Point p) const {
  // Expects cell coordinates; getPageNumberfromPoint converts before it calls this. The answer is
  // 0 without a page view or while the page has no request.
  QXKDocPageView* page = pageViewForCellPoint(p);
  return page && page->docPageData() ? page->docPageData()->nPageNumber : 0;
}

QXKDocPageView* QXKDocView::getReadingDocPageByAniPoint(Point p) const { return pageViewForCellPoint(p); }

QXKDocPageView* QXKDocView::getImageViewByNumber(int page) const {
  QXKDocPageView* left = getImageViewFirst();
  if (left && left->docPageData() && left->docPageData()->nPageNumber == page) return left;
  return getImageViewSecond();
}

Rect QXKDocView::getRectFromPageNumber(int page) const {
  QXKDocPageView* v = getImageViewByNumber(page);
  return v ? v->frame() : Rect();
}

QXKDocPageView* QXKDocView::getImageViewByReflowPos(QXKDocPageGroupView* cell, int, int) const {
  return cell ? cell->imageViewLeft() : nullptr;
}

// ---- Brightness gesture
// One finger moving at least 30 degrees off the horizontal sets the brightness from the
// stored degree plus twice the vertical distance over the screen height; the distance is
// always measured from where the finger went down, so the value follows it without adding up.

void QXKDocView::touchesBegan(const qx::ui::Touch& t) {
  if (t.touchCount != 1) return;
  ptGestureStart = t.locationIn(this);
  // Zero marks a gesture that has not changed the brightness, and touchesEnded then saves nothing.
  fNewLightDegree = 0;
}

void QXKDocView::touchesMoved(const qx::ui::Touch& t) {
  QXKSettingData::Snapshot setting = QXKSettingData::sharedSetting();
  // Vertical page turning uses the same finger movement, so the brightness gesture stays off while
  // that is enabled.
  if (setting->bEnableVerticalPage || !setting->bEnableAjustLightDegreeByGesture) return;
  if (t.touchCount != 1) return;
  const Point p = t.locationIn(this);
  const double dx = p.x - ptGestureStart.x, dy = p.y - ptGestureStart.y;
  if (dy == 0) return;
  // A straight vertical move has no dx to divide by and passes. With dx 40 and dy 20 the slope is
  // 0.5 and the move is ignored; with dx 30 it is 0.67 and counts.
  if (dx != 0 && std::fabs(dy) / std::fabs(dx) < kLightGestureSlope) return;
  // Keeps the page from scrolling under the same finger; touchesEnded turns scrolling on again.
  setScrollEnabled(false);
  const double H = qx::ui::Screen::bounds().height();
  const double D = setting->viewDegree;
  double degree;
  // Moving up brightens. With a height of 800 and a stored degree of 0.5, 100 points up give 0.75
  // and 300 up are capped at 1. Moving 200 down would give 0 and is held at 0.2, so the result
  // stays positive, as touchesEnded needs to recognise a change.
  if (p.y < ptGestureStart.y) {
    degree = std::min(1.0, D + 2 * std::trunc(ptGestureStart.y - p.y) / H);
  } else {
    degree = std::max(kMinimumLightDegree, D - 2 * std::trunc(p.y - ptGestureStart.y) / H);
  }
  fNewLightDegree = static_cast<float>(degree);
  if (readingDocDelegate) readingDocDelegate->setLightDegree(fNewLightDegree);
}

void QXKDocView::touchesEnded(const qx::ui::Touch& t) {
  (void)t;
  // The stored degree is written when the finger lifts, because touchesMoved uses it as the base
  // for the whole gesture; writing it during the move would add each step to the last.
  if (fNewLightDegree > 0) {
    const float degree = fNewLightDegree;
    if (readingDocDelegate) readingDocDelegate->saveLightDegree(degree);
    QXKSettingData::change([degree](QXKSettingValues& v) { v.viewDegree = degree; });
    fNewLightDegree = 0;
  }
  setScrollEnabled(true);
}
