// Page turning of the fixed-page view. Everything is told for horizontal paging; Axis mirrors
// x and y for vertical paging. Notation as in the code: O the content offset, V the page area
// (rcInitFrame), C / L / R the frames of the current, previous-side and next-side cells, g the
// gap between two cells, q a quarter of the view's own width (height), cut to whole points.
//
//   idle --drag--> dragging --tilePages--> tiled --release--> settling --animation end-->
//   committed (didDraggedResetEdgeView) or idle again (didCanceledDraggedPages)
//   idle --tap, curl--> curling --animationDidStop--> committed
#include <algorithm>
#include <cmath>

#include "NuvraKit/Source/Scene/DocView/Paging/QXKPageCurlView.h"
#include "NuvraKit/Source/Scene/DocView/Paging/QXKReadingFixedDocView.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"

using qx::ui::Point;
using qx::ui::Rect;
using qx::ui::Size;

namespace {

// Lets one set of formulas serve both directions. pos, len, end and of read a value along the
// axis; with and withLen replace only that coordinate. Putting 420 into (30, 7) gives (420, 7)
// horizontally and (30, 420) vertically, so the scroll position across the axis survives a turn.
struct Axis {
  bool v;
  double pos(const Rect& r) const { return v ? r.y() : r.x(); }
  double len(const Rect& r) const { return v ? r.height() : r.width(); }
  double end(const Rect& r) const { return pos(r) + len(r); }
  double of(Point p) const { return v ? p.y : p.x; }
  Point with(Point p, double a) const { return v ? Point(p.x, a) : Point(a, p.y); }
  Rect shifted(const Rect& r, double d) const {
    return v ? Rect(r.x(), r.y() + d, r.width(), r.height())
             : Rect(r.x() + d, r.y(), r.width(), r.height());
  }
  Size withLen(Size s, double a) const { return v ? Size(s.width, a) : Size(a, s.height); }
  int prevTag() const { return v ? QXKDocView::kTagUp : QXKDocView::kTagLeft; }
  int nextTag() const { return v ? QXKDocView::kTagDown : QXKDocView::kTagRight; }
};

struct Paging {
  bool h, v;
};

// Both flags are read from the same snapshot, not from two calls that could see different
// settings. Both can be off, so a caller has to settle which axis then applies.
Paging CurrentPaging() {
  QXKSettingData::Snapshot s = QXKSettingData::sharedSetting();
  return {s->bEnableHorizontalPage, s->bEnableVerticalPage};
}

// startCurl hands one of these to animationDidStop, which recovers the axis by comparing with
// kKeyVertical; any other key counts as horizontal.
const char* const kKeyHorizontal = "scrollHorizontalPage";
const char* const kKeyVertical = "scrollVerticalPage";

}  // namespace

// ---- Tiling

void QXKReadingFixedDocView::tilePages() {
  if (bBeganZooming) {
    centerImage();
    return;
  }
  // didDraggedResetEdgeView sets this flag before it swaps cells, so a tiling call during the
  // swap, or later while the flag stands, attaches nothing.
  if (bDraggedEnd) return;
  QXKDocPageGroupView* current = getCurrentReadingPageView();
  if (!current) return;
  const Paging paging = CurrentPaging();
  const Rect Z = getZoomedFrameFromOriginal(current->rcCellOriginal());
  const Point O = contentOffset();
  const double g = nDisOfTwoPage;
  if (paging.h || paging.v) {
    const Axis a{!paging.h};
    // The next cell comes in once the far edge of the view passes both the page plus its gap and
    // the page area itself. With V 400 and g 20, a page ending at 400 needs an offset above 20;
    // one ending at 300 gives 320, so the floor of 400 applies and any offset above 0 will do.
    if (a.of(O) < 0)
      tilePrevious(a.v);
    else if (a.of(O) + a.len(rcInitFrame) > std::max(a.end(Z) + g, a.len(rcInitFrame)))
      tileNext(a.v);
  }
  current->setRcCellOriginal(current->rcCellOriginal());
}

// Attaches the waiting cell on the first call and merely unhides it on later ones; the tag tells
// the two apart. Nothing on screen moves: the cell's own zoomed frame is pushed along by the
// current cell's end plus the gap. With C ending at 400 and g 20, a frame starting at 0 lands at
// 420.
void QXKReadingFixedDocView::tileNext(bool vertical) {
  const Axis a{vertical};
  QXKDocPageGroupView* current = getCurrentReadingPageView();
  if (!current) return;
  if (!cellWithTag(a.nextTag()) && nextPage) {
    const Rect C = current->frame();
    nextPage->setTag(a.nextTag());
    addSubview(nextPage);
    bTiledPage = true;
    nextPage->setFrame(a.shifted(getZoomedFrameFromOriginal(nextPage->rcCellOriginal()),
                                 a.end(C) + nDisOfTwoPage));
    nextPage->zoomToFitScale(dScale);
    setContentSize(a.withLen(contentSize(), a.end(nextPage->frame())));
  }
  if (QXKDocPageGroupView* next = cellWithTag(a.nextTag())) next->setHidden(false);
  current->setHidden(false);
  // bTiledPage stays set until the next drag begins, so a turn that did attach a cell is not
  // followed by a last-page report once commitNext has emptied nextPage.
  if (!nextPage && !bTiledPage && readingDocDelegate) readingDocDelegate->alreadyLastPage();
}

// Puts the previous cell at its own unshifted frame and moves the others along by its end plus the
// gap. With P ending at 400 and g 20 the shift is 420: an offset of -10 becomes 410, and the
// current cell, now starting at 420, still begins 10 points into the view.
void QXKReadingFixedDocView::tilePrevious(bool vertical) {
  const Axis a{vertical};
  QXKDocPageGroupView* current = getCurrentReadingPageView();
  if (!current) return;
  if (!cellWithTag(a.prevTag()) && previousPage) {
    std::shared_ptr<QXKDocPageGroupView> P = previousPage;
    P->setTag(a.prevTag());
    addSubview(P);
    bTiledPage = true;
    P->setFrame(getZoomedFrameFromOriginal(P->rcCellOriginal()));
    P->zoomToFitScale(dScale);
    const double shift = a.end(P->frame()) + nDisOfTwoPage;
    current->setFrame(a.shifted(getZoomedFrameFromOriginal(current->rcCellOriginal()), shift));
    // The next cell is placed from the current cell's new end, so the current cell must have moved
    // first.
    QXKDocPageGroupView* next = cellWithTag(a.nextTag());
    if (next) {
      next->setFrame(a.shifted(getZoomedFrameFromOriginal(next->rcCellOriginal()),
                               a.end(current->frame()) + nDisOfTwoPage));
    }
    setContentSize(a.withLen(contentSize(), a.end(next ? next->frame() : current->frame())));
    // The picture must not jump: the offset follows the cells, and so does a finger dragging.
    if (qx::ui::PanGestureRecognizer* pan = panGestureRecognizer(); pan && isDragging()) {
      pan->setTranslation(a.with(pan->translationIn(this), a.of(pan->translationIn(this)) - shift),
                          this);
    }
    setContentOffset(a.with(contentOffset(), a.of(contentOffset()) + shift));
  }
  for (int tag : {a.prevTag(), a.nextTag()}) {
    if (QXKDocPageGroupView* cell = cellWithTag(tag)) cell->setHidden(false);
  }
  current->setHidden(false);
  if (!previousPage && !bTiledPage && readingDocDelegate) readingDocDelegate->alreadyFirstPage();
}

// Lays the neighbour beneath the current cell at its own place, not beside it, so that the curl
// uncovers it. The offset and the current cell stay where they are, which leaves no shift to undo.
void QXKReadingFixedDocView::fold(bool vertical, bool next) {
  const Axis a{vertical};
  QXKDocPageGroupView* current = getCurrentReadingPageView();
  if (!current) return;
  const int tag = next ? a.nextTag() : a.prevTag();
  std::shared_ptr<QXKDocPageGroupView>& cell = next ? nextPage : previousPage;
  if (!cellWithTag(tag) && cell) {
    cell->setTag(tag);
    insertSubviewBelow(cell, current);
    cell->setFrame(getZoomedFrameFromOriginal(cell->rcCellOriginal()));
    bTiledPage = true;
    cell->zoomToFitScale(dScale);
    setContentSize(Size(cell->frame().x() + cell->frame().width(), contentSize().height));
  }
  if (QXKDocPageGroupView* shown = cellWithTag(tag)) shown->setHidden(false);
  current->setHidden(false);
  if (!cell && !bTiledPage && readingDocDelegate) {
    if (next)
      readingDocDelegate->alreadyLastPage();
    else
      readingDocDelegate->alreadyFirstPage();
  }
}

// ---- Drag and fling decisions

void QXKReadingFixedDocView::scrollViewWillBeginDragging() {
  QXKDocView::scrollViewWillBeginDragging();
  bTiledPage = false;
  if (readingDocDelegate) readingDocDelegate->resetDragStatus();
}

// The previous cell must be attached before this is called. A page shorter than the page area is
// shown from 0, a longer one by its far end: L ending at 600 with V 400 gives 200.
Point QXKReadingFixedDocView::previousTarget(bool vertical) const {
  const Axis a{vertical};
  const Rect L = cellWithTag(a.prevTag())->frame();
  const double V = a.len(rcInitFrame);
  return a.with(contentOffset(), a.len(L) < V ? 0 : a.end(L) - V);
}

// Needs both the current and the next cell. A page that fills the page area opens at its near
// edge. A shorter one keeps its margin: with C ending at 400, g 20 and R starting at 470, the
// offset is 420, not 470.
Point QXKReadingFixedDocView::nextTarget(bool vertical) const {
  const Axis a{vertical};
  const Rect C = getCurrentReadingPageView()->frame();
  const Rect R = cellWithTag(a.nextTag())->frame();
  return a.with(contentOffset(),
                a.len(R) < a.len(rcInitFrame) ? a.end(C) + nDisOfTwoPage : a.pos(R));
}

void QXKReadingFixedDocView::scrollViewDidEndDragging(bool decelerate) {
  QXKDocView::scrollViewDidEndDragging(decelerate);
  // With momentum left, the choice of page falls to scrollViewWillBeginDecelerating.
  if (decelerate) {
    setBounces(false);
    return;
  }
  QXKDocPageGroupView* current = getCurrentReadingPageView();
  if (!current) return;
  const Axis a{!CurrentPaging().h};
  const Point O = contentOffset();
  const double g = nDisOfTwoPage;
  const double V = a.len(rcInitFrame);
  // A release without momentum turns only when more than this much of the neighbour shows. A width
  // of 375 gives 93: with L ending at 400 and g 20, offset 300 shows 100 points and turns, while
  // offset 310 shows 90 and goes back to 420.
  const double q = std::trunc(a.len(frame()) / 4);
  QXKDocPageGroupView* left = cellWithTag(a.prevTag());
  QXKDocPageGroupView* right = cellWithTag(a.nextTag());
  Point target;
  // turnstatus carries the decision to the end of the animation: 0 for the previous page, 1 for
  // the next, 2 for back to the current one.
  if (left && a.of(O) < a.end(left->frame()) + g) {
    const Rect L = left->frame();
    if (a.end(L) - a.of(O) > q) {
      turnstatus = 0;
      target = previousTarget(a.v);
    } else {
      turnstatus = 2;
      target = a.with(O, a.end(L) + g);
    }
  } else if (right && a.of(O) + V > a.pos(right->frame())) {
    const Rect C = current->frame();
    if (a.of(O) + V - a.pos(right->frame()) > q) {
      turnstatus = 1;
      target = nextTarget(a.v);
    } else {
      turnstatus = 2;
      // A long current page returns to its far end: C ending at 600 with V 400 gives 200. One that
      // fits returns to its start, which is 420 behind a previous cell ending at 400 with g 20, or
      // 0 when no previous cell is attached.
      double stay = a.len(C) > V ? a.end(C) - V : left ? a.end(left->frame()) + g : 0;
      target = a.with(O, stay);
    }
  } else {
    return;
  }
  setOffsetAnimation(target);
}

void QXKReadingFixedDocView::scrollViewWillBeginDecelerating() {
  QXKDocView::scrollViewWillBeginDecelerating();
  if (!getCurrentReadingPageView()) return;
  const Axis a{!CurrentPaging().h};
  const Point O = contentOffset();
  QXKDocPageGroupView* left = cellWithTag(a.prevTag());
  QXKDocPageGroupView* right = cellWithTag(a.nextTag());
  // Any part of a neighbour shown turns: the fling is stopped (the offset animation's
  // first step stops it) and the offset goes to the neighbour.
  if (left && a.of(O) < a.end(left->frame()) + nDisOfTwoPage) {
    turnstatus = 0;
    setContentOffset(O);
    setOffsetAnimation(previousTarget(a.v));
  } else if (right && a.of(O) + a.len(rcInitFrame) > a.pos(right->frame())) {
    turnstatus = 1;
    setContentOffset(O);
    setOffsetAnimation(nextTarget(a.v));
  } else {
    // The fling stays inside the page and runs on. While 2 stands, the end of an offset animation
    // drops the neighbours instead of turning to one.
    turnstatus = 2;
  }
}

void QXKReadingFixedDocView::scrollViewDidEndDecelerating() {
  QXKDocView::scrollViewDidEndDecelerating();
  if (readingDocDelegate) readingDocDelegate->resetDragStatus();
}

void QXKReadingFixedDocView::scrollViewDidEndScrollingAnimation() {
  QXKDocView::scrollViewDidEndScrollingAnimation();
  // Only 2 means back to the current page; 0, 1 and the 3 set by scrollViewByArea go to the
  // delegate.
  if (turnstatus == 2)
    didCanceledDraggedPages();
  else if (readingDocDelegate)
    readingDocDelegate->dragScrolledPage();
}

// ---- Commit and cancel

void QXKReadingFixedDocView::didDraggedResetEdgeView() {
  bDraggedEnd = true;
  QXKDocPageGroupView* current = getCurrentReadingPageView();
  const Paging paging = CurrentPaging();
  if (current) {
    const Axis a{!paging.h && paging.v};
    const Rect C = current->frame();
    const double O = a.of(contentOffset());
    const double E = O + a.len(rcInitFrame);
    const bool left = cellWithTag(a.prevTag()) != nullptr;
    const bool right = cellWithTag(a.nextTag()) != nullptr;
    // The resting offset decides, not turnstatus. With V 400, g 20, the previous cell at 0 to 400
    // and the current at 420 to 820, offset 0 lies before 820 and commits the previous page.
    // Offset 840 does not, and its far edge 1240 passes 840, so the next page is committed. An
    // offset down to -5 still counts as the previous page.
    const bool toPrevious = O >= -5 && O < a.end(C);
    if (left && right) {
      if (toPrevious)
        commitPrevious(a.v);
      else if (E > a.end(C) + nDisOfTwoPage)
        commitNext(a.v);
    } else if (right) {
      if (E >= a.end(C)) commitNext(a.v);
    } else if (left) {
      if (toPrevious) commitPrevious(a.v);
    }
  }
  // Runs whether or not a page was committed. A commit leaves one of the two neighbour members
  // empty, and a new cell has to be prepared for it.
  setEdgeViewImage();
  if (readingDocDelegate) readingDocDelegate->didScrollPageRect();
}

// Makes the next cell the current one and keeps the old current cell as previousPage, so it is at
// hand for turning back. nextPage ends up empty, which is why the callers go on to
// setEdgeViewImage.
void QXKReadingFixedDocView::commitNext(bool vertical) {
  const Axis a{vertical};
  std::shared_ptr<QXKDocPageGroupView> right;
  // Owning pointers to both cells are taken before parents change: the lookups by tag give raw
  // pointers, and leaving the superview could drop the last reference.
  for (const auto& v : subviews()) {
    if (v->tag() == a.nextTag()) right = std::dynamic_pointer_cast<QXKDocPageGroupView>(v);
  }
  QXKDocPageGroupView* currentRaw = getCurrentReadingPageView();
  if (!right || !currentRaw) return;
  std::shared_ptr<QXKDocPageGroupView> current =
      std::static_pointer_cast<QXKDocPageGroupView>(currentRaw->self());
  removePartView();
  const Point O = contentOffset();
  right->setTag(kTagCurrent);
  current->setTag(a.prevTag());
  // The cell leaves its tiled place for its unshifted frame, so the offset must go back to 0 along
  // the axis as well.
  right->setFrame(getZoomedFrameFromOriginal(right->rcCellOriginal()));
  right->zoomToFitScale(dScale);
  setContentSize(vertical
                     ? Size(contentSize().width, right->frame().y() + right->frame().height())
                     : Size(right->frame().x() + right->frame().width(), contentSize().height));
  setContentOffset(a.with(O, 0));
  // The old current cell already bears the previous-side tag. It leaves the view first, so that
  // the removal by tag is left with the older previous cell.
  current->removeFromSuperview();
  removeCellWithTag(a.prevTag());
  previousPage = current;
  nextPage.reset();
  right->setHidden(false);
  current->setHidden(false);
  if (readingDocDelegate) {
    readingDocDelegate->updatePageNumber();
    readingDocDelegate->didDraggedCleanOperation();
  }
}

// Mirrors commitNext except that the offset is left alone: tilePrevious and fold both put the
// previous cell at its unshifted frame, so the offset reached there still fits after the swap.
void QXKReadingFixedDocView::commitPrevious(bool vertical) {
  const Axis a{vertical};
  std::shared_ptr<QXKDocPageGroupView> left;
  for (const auto& v : subviews()) {
    if (v->tag() == a.prevTag()) left = std::dynamic_pointer_cast<QXKDocPageGroupView>(v);
  }
  QXKDocPageGroupView* currentRaw = getCurrentReadingPageView();
  if (!left || !currentRaw) return;
  std::shared_ptr<QXKDocPageGroupView> current =
      std::static_pointer_cast<QXKDocPageGroupView>(currentRaw->self());
  removePartView();
  left->setTag(kTagCurrent);
  current->setTag(a.nextTag());
  left->setFrame(getZoomedFrameFromOriginal(left->rcCellOriginal()));
  left->zoomToFitScale(dScale);
  setContentSize(vertical ? Size(contentSize().width, left->frame().y() + left->frame().height())
                          : Size(left->frame().x() + left->frame().width(), contentSize().height));
  current->removeFromSuperview();
  removeCellWithTag(a.nextTag());
  nextPage = current;
  previousPage.reset();
  left->setHidden(false);
  current->setHidden(false);
  if (readingDocDelegate) {
    readingDocDelegate->updatePageNumber();
    readingDocDelegate->didDraggedCleanOperation();
  }
}

// Takes back the tiling. If a previous cell was attached, the current cell and the offset both
// move back by its end plus the gap, 420 becoming 0, so the picture stands still. That sum needs
// the previous cell's frame, hence the removals come last. previousPage and nextPage are not
// reset, and a later drag can attach them again.
void QXKReadingFixedDocView::didCanceledDraggedPages() {
  const Paging paging = CurrentPaging();
  if (!paging.h && !paging.v) return;
  const Axis a{!paging.h};
  QXKDocPageGroupView* current = getCurrentReadingPageView();
  if (!current) return;
  current->setFrame(getZoomedFrameFromOriginal(current->rcCellOriginal()));
  current->zoomToFitScale(dScale);
  if (QXKDocPageGroupView* left = cellWithTag(a.prevTag())) {
    const Point O = contentOffset();
    setContentOffset(a.with(O, a.of(O) - (a.end(left->frame()) + nDisOfTwoPage)));
  }
  const Rect C = current->frame();
  setContentSize(a.withLen(contentSize(), a.end(C)));
  removeCellWithTag(a.nextTag());
  removeCellWithTag(a.prevTag());
}

// ---- Turning by a tap

void QXKReadingFixedDocView::scrollToNextPage() { turnByTap(true); }
void QXKReadingFixedDocView::scrollToPreviousPage() { turnByTap(false); }

// Attaches the neighbour, then moves to it by animation type: 2 slides, 1 curls, 0 jumps, and
// other types do nothing. The tiling calls return no result, so the lookup by tag afterwards tells
// whether there was a neighbour; if not, the case breaks out to report().
void QXKReadingFixedDocView::turnByTap(bool next) {
  const Paging paging = CurrentPaging();
  const int type = readingDocDelegate ? readingDocDelegate->getPageAnimationType() : 0;
  auto report = [&] {
    if (!readingDocDelegate) return;
    if (next)
      readingDocDelegate->alreadyLastPage();
    else
      readingDocDelegate->alreadyFirstPage();
  };
  // Valid only after tiling, since it reads the tiled frames. Going back aims at the far end of
  // the page, and the floor of 0 serves pages shorter than the page area.
  auto target = [&](const Axis& a) {
    const Point O = contentOffset();
    if (next) return a.with(O, a.end(getCurrentReadingPageView()->frame()) + nDisOfTwoPage);
    const Rect L = cellWithTag(a.prevTag())->frame();
    return a.with(O, std::max(a.end(L) - a.len(rcInitFrame), 0.0));
  };
  // With both directions off the turn is a horizontal jump whatever the type, and it commits in
  // the known direction without consulting the offset.
  if (!paging.h && !paging.v) {
    const Axis a{false};
    if (next)
      tileNext(false);
    else
      tilePrevious(false);
    if (!cellWithTag(next ? a.nextTag() : a.prevTag())) {
      report();
      return;
    }
    setContentOffset(target(a));
    if (next)
      commitNext(false);
    else
      commitPrevious(false);
    setEdgeViewImage();
    if (readingDocDelegate) readingDocDelegate->didScrollPageRect();
    return;
  }
  const Axis a{!paging.h};
  const int tag = next ? a.nextTag() : a.prevTag();
  switch (type) {
    case 2:
      if (next)
        tileNext(a.v);
      else
        tilePrevious(a.v);
      if (!cellWithTag(tag)) break;
      setOffsetAnimation(target(a));
      {
        // The commit after the slide finds no neighbour left and only prepares new ones.
        std::weak_ptr<qx::ui::View> weak = self();
        timers_.push_back(qx::RunLoop::Main().AddTimer(kSlideCommitDelay, [this, weak] {
          // The timer can outlive the view, so weak is tested before any member is touched.
          if (weak.expired()) return;
          didDraggedResetEdgeView();
        }));
      }
      return;
    case 1:
      fold(a.v, next);
      if (!cellWithTag(tag)) break;
      startCurl(a.v, next);
      return;
    case 0:
      if (next)
        tileNext(a.v);
      else
        tilePrevious(a.v);
      if (!cellWithTag(tag)) break;
      // The offset has to be set first, because didDraggedResetEdgeView picks the page from it.
      setContentOffset(target(a));
      didDraggedResetEdgeView();
      return;
    default:
      return;
  }
  report();
}

// Covers the current cell with a curling copy of its left picture and hides the cell, so the
// neighbour that fold laid beneath shows. The offset count and the two input switches changed here
// are put back in animationDidStop, so a started curl must end there.
void QXKReadingFixedDocView::startCurl(bool vertical, bool next) {
  QXKDocPageGroupView* current = getCurrentReadingPageView();
  if (!current) return;
  addOffsetCount(1);
  setUserInteractionEnabled(false);
  setScrollEnabled(false);
  qx::ui::ImagePtr picture =
      current->imageViewLeft() ? current->imageViewLeft()->image() : qx::ui::ImagePtr();
  auto curl = qx::ui::View::make<QXKPageCurlView>(current->frame(), picture, next);
  curlView_ = curl;
  addSubview(curl);
  current->setHidden(true);
  const std::string key = vertical ? kKeyVertical : kKeyHorizontal;
  const std::string value = next ? "pageNext" : "pagePrevious";
  std::weak_ptr<qx::ui::View> weak = self();
  curlAnimation_ = qx::ui::Animate(
      kCurlDuration, [curl](double t) { curl->setProgress(t * kCurlEnd); },
      [this, weak, key, value](bool) {
        if (weak.expired()) return;
        curlAnimation_ = 0;
        animationDidStop(key, value);
      },
      qx::ui::Curve::EaseInOut);
}

void QXKReadingFixedDocView::animationDidStop(const std::string& key, const std::string& value) {
  // Input and the current cell come back before value is checked, so an unknown value does not
  // leave the view locked.
  setUserInteractionEnabled(true);
  setScrollEnabled(true);
  if (curlView_) {
    curlView_->removeFromSuperview();
    curlView_.reset();
  }
  if (QXKDocPageGroupView* current = getCurrentReadingPageView()) current->setHidden(false);
  if (value != "pageNext" && value != "pagePrevious") return;
  addOffsetCount(-1);
  const bool vertical = key == kKeyVertical;
  if (value == "pageNext")
    commitNext(vertical);
  else
    commitPrevious(vertical);
  setEdgeViewImage();
}

// ---- Tap areas

bool QXKReadingFixedDocView::scrollViewByArea(int area) {
  areasAsked.push_back(area);
  // Replaces a 2 left by an earlier drag, which would make the end of this tap's animation cancel
  // the turn.
  turnstatus = 3;
  QXKSettingData::Snapshot setting = QXKSettingData::sharedSetting();
  // With the direction reversed, areas 0 and 1 do not scroll inside the page; while part of it is
  // still to be shown, they do not turn it either.
  const bool scrollAllowed = !(setting->bDirectionReverse && (area == 0 || area == 1));
  Rect W;
  QXKDocPageGroupView* current = getCurrentReadingPageView();
  // A rectangle with a width is a further part of the page, and its origin is the offset to go to.
  // Width 0, which layouts outside 0 to 3 also give, sends the tap on to a page turn.
  if (current && nViewLayout >= 0 && nViewLayout <= 3) {
    W = ScrollToNextRectObject::getNextRect(current->frame(), area, contentOffset(), rcInitFrame);
  }
  if (W.width() != 0) {
    if (scrollAllowed) {
      setOffsetAnimation(W.origin);
      if (readingDocDelegate) readingDocDelegate->didScrollPageRect();
    }
    return false;
  }
  if (setting->bEnableVerticalPage) {
    if (area == 3)
      scrollToNextPage();
    else if (area == 2)
      scrollToPreviousPage();
    else
      return true;
    return false;
  }
  const bool horizontal = setting->bEnableHorizontalPage;
  if (area == 1) {
    scrollToNextPage();
    return false;
  }
  if (area == 0) {
    if (nViewLayout == 1) return false;
    if (setting->bEnablePageLelf)
      scrollToNextPage();
    else
      scrollToPreviousPage();
    return false;
  }
  // The remaining areas turn nothing here: the answer is true under horizontal paging and false
  // with both directions off.
  return horizontal;
}
