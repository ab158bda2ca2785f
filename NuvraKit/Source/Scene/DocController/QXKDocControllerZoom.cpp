// Zoom, scrolling and the sharp drawing of zoomed pages. Sharp drawing waits until movement
// rests (a timer re-armed by every scroll report), then one operation on the one-slot queue
// renders the visible part of each page at the zoomed scale. Every scheduling cancels what
// waits and bumps drawSerial_; a finished render reaches the view on the main loop only if
// no newer scheduling came, the page is still zoomed and the view moved by less than a point.
#include <cmath>

#include "NuvraKit/Source/Scene/DocController/QXKDocController.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"

using qx::ui::Point;
using qx::ui::Rect;

// ---- Scroll-view delegate

qx::ui::View* QXKDocController::viewForZoomingInScrollView(qx::ui::ScrollView&) {
  QXKReadingDocView* v = view();
  return v ? v->getAnimationView() : nullptr;
}

void QXKDocController::scrollViewWillBeginZooming(qx::ui::ScrollView&, qx::ui::View*) {
  QXKReadingDocView* v = view();
  if (!v) return;
  // The sharp part belongs to the scale and offset it was drawn for, so it goes before the pages
  // begin to grow or shrink.
  v->removePartView();
  v->scrollViewWillBeginZooming();
}

// A fixed page keeps its zoom in the view and multiplies it gesture by gesture; with other
// strategies the scale goes to the engine and the pages are drawn anew. Both ways first drop the
// waiting part timer and the selection, even when the view or engine is null.
void QXKDocController::scrollViewDidEndZooming(qx::ui::ScrollView&, qx::ui::View*, double s) {
  QXKReadingDocView* v = view();
  QXKDocEngine* e = engine();
  cancelTimer(&partTimer_);
  clearSelectionsOrAnns();
  if (!v || !e) return;
  if (e->getCurrentStrategy() != QXKStrategyFixed) {
    e->setCurrentPageScale(static_cast<float>(s));
    v->resetZoomScale();
    v->scrollViewDidEndZooming();
    v->ptOffsetOfCurrent = Point();
    // Work in progress is waited for and the caches emptied before drawPageImage below, so no page
    // made at the old scale is shown again.
    v->waitingOperation();
    v->clearCachePages();
    if (e->docType() == QXKDocEPUB || e->docType() == QXKDocTXT) {
      // The new scale makes the stored page breaks useless, so they are cleared either way. With a
      // count running, bEnablePagesBreak becomes false and nothing is started here; otherwise it
      // becomes true and a count starts after the delay.
      const bool running = e->eGeneratePageBreak == 1;
      QXKSettingData::change([running](QXKSettingValues& values) {
        values.pagesBreakInfo.clear();
        values.bEnablePagesBreak = !running;
      });
      if (!running) {
        std::weak_ptr<bool> alive = alive_;
        qx::RunLoop::Main().AddTimer(kZoomRedrawDelay, [this, alive] {
          // This timer's id is not kept, so it cannot be cancelled; the two tests stand in for
          // that. The token comes first because the members may be gone.
          if (!alive.expired() && !isLastBookClosing_) startProcessPagesBreak();
        });
      }
    }
    cleanCachePageData();
    drawPageImage();
    return;
  }
  cancelDrawPartQueueOperation();
  // s counts as the factor of this gesture alone: 2.0 followed by 1.5 gives 3.0. Only a product
  // above 1.0 counts as zoomed.
  dZoomToRectScale_ *= s;
  bZoomToRect_ = dZoomToRectScale_ > 1.0;
  v->removePartView();
  stopPlayVideo();
  // Back at the smallest scale the flag, the product and the view's dScale are reset together, so
  // the next gesture multiplies from 1.0. No sharp drawing is armed on this path.
  if (s <= v->minimumZoomScale()) {
    bZoomToRect_ = false;
    dZoomToRectScale_ = 1.0;
    v->dScale = 1.0;
    v->resetZoomScale();
    v->setToFitViewLayout();
    v->ptOffsetOfCurrent = v->contentOffset();
    v->scrollViewDidEndZooming();
    v->setLockedPosition();
    showPagesAnnInfo();
    return;
  }
  // Read before the scale is reset and the image views are laid out again, then written back, so
  // those steps cannot shift the visible place.
  const Point offset = v->contentOffset();
  v->dScale = dZoomToRectScale_;
  v->setViewScale(static_cast<float>(s));
  v->resetZoomScale();
  v->resetImageViewScaleFrame();
  v->setContentOffset(offset);
  v->ptOffsetOfCurrent = offset;
  v->setEdgeViewImage();
  v->scrollViewDidEndZooming();
  v->setDrawPartStatus();
  v->setLockedPosition();
  std::weak_ptr<bool> alive = alive_;
  // setDrawPartStatus above settles this choice: a part drawing renders only what is visible,
  // otherwise the whole page is redrawn through drawScalePage.
  if (v->bDrawPart) {
    cancelTimer(&partTimer_);
    partTimer_ = qx::RunLoop::Main().AddTimer(kZoomPartDelay, [this, alive] {
      if (alive.expired()) return;
      partTimer_ = 0;
      delayDrawingFastMoving();
    });
  } else {
    cancelTimer(&scaleTimer_);
    scaleTimer_ = qx::RunLoop::Main().AddTimer(kZoomRedrawDelay, [this, alive] {
      if (alive.expired()) return;
      scaleTimer_ = 0;
      drawScalePage();
    });
  }
}

void QXKDocController::doubleTap(Point p) {
  QXKReadingDocView* v = view();
  if (!v || !scene_) return;
  selectionController_.bEnableDeleting = false;
  if (bZoomToRect_) {
    // The inverse undoes the accumulated zoom: at 2.5 the factor is 0.4, and 2.5 times 0.4 is 1.0.
    v->zoomToRectByScale(static_cast<float>(1.0 / dZoomToRectScale_));
  } else {
    // The tap arrives in the scene view's coordinates. The half sizes passed with it are 400 and
    // 600 for an initial frame of 800 by 1200.
    const Point inView = v->convertPointFrom(p, scene_->getSceneView());
    const Rect initial = scene_->getInitialFrame();
    v->zoomToRectBydoubleTap(inView, static_cast<float>(initial.width() / 2),
                             static_cast<float>(initial.height() / 2));
  }
  // Flipped at once for the next tap; scrollViewDidEndZooming sets it again from the product.
  bZoomToRect_ = !bZoomToRect_;
}

void QXKDocController::scrollViewDidScroll(qx::ui::ScrollView&) {
  stopPlayVideo();
  QXKReadingDocView* v = view();
  if (!v) return;
  v->tilePages();
  v->disableHorizontalDragging();
}

void QXKDocController::scrollViewWillBeginDragging(qx::ui::ScrollView&) {
  // Set before the view is tested, as its counterpart at the drag's end is cleared, so a missing
  // view cannot leave single taps ignored.
  isIgnoringSingleTap_ = true;
  QXKReadingDocView* v = view();
  if (!v) return;
  v->setLockedPosition();
  if (!v->getIsZooming()) v->scrollViewWillBeginDragging();
}

void QXKDocController::scrollViewDidEndDragging(qx::ui::ScrollView&, bool decelerate) {
  isIgnoringSingleTap_ = false;
  QXKReadingDocView* v = view();
  if (!v) return;
  v->setLockedPosition();
  if (v->getIsZooming()) return;
  v->disableHorizontalDragging();
  v->scrollViewDidEndDragging(decelerate);
  // When the page still glides, scrollViewDidEndDecelerating arms the timer instead.
  if (v->bDrawPart && !decelerate) rearmPartDrawing();
}

void QXKDocController::scrollViewWillBeginDecelerating(qx::ui::ScrollView&) {
  QXKReadingDocView* v = view();
  if (!v || v->getIsZooming()) return;
  v->disableHorizontalDragging();
  v->scrollViewWillBeginDecelerating();
}

void QXKDocController::scrollViewDidEndScrollingAnimation(qx::ui::ScrollView&) {
  QXKReadingDocView* v = view();
  if (!v || v->getIsZooming()) return;
  v->setLockedPosition();
  v->scrollViewDidEndScrollingAnimation();
}

void QXKDocController::scrollViewDidEndDecelerating(qx::ui::ScrollView&) {
  QXKReadingDocView* v = view();
  if (!v) return;
  v->scrollViewDidEndDecelerating();
  if (v->bDrawPart) rearmPartDrawing();
}

// ---- Scheduling

void QXKDocController::rearmPartDrawing() {
  // Replacing the waiting timer makes several stops in quick succession end in one drawing,
  // kRearmDelay after the last.
  cancelTimer(&partTimer_);
  std::weak_ptr<bool> alive = alive_;
  partTimer_ = qx::RunLoop::Main().AddTimer(kRearmDelay, [this, alive] {
    if (alive.expired()) return;
    partTimer_ = 0;
    delayDrawingFastMoving();
  });
}

void QXKDocController::cancelDrawPartQueueOperation() { drawPartPageQueue_.cancelAllOperations(); }

void QXKDocController::drawScalePage() {
  cancelTimer(&scaleTimer_);
  cancelDrawPartQueueOperation();
  if (isLastBookClosing_) return;
  // If this takes 7 and another scheduling makes it 8 before the posted call runs, 7 no longer
  // matches and the redraw is skipped.
  const uint64_t serial = ++drawSerial_;
  // The whole redraw changes the view throughout, so the operation only claims the slot and
  // hands the drawing to the main loop, where a newer scheduling makes it stale.
  auto op = std::make_shared<QXKOperation>(
      this,
      [this, serial] {
        postToMain([this, serial] {
          if (serial == drawSerial_) drawPageImage();
        });
      },
      kPriorityNormal);
  op->setOperationDelegate(this);
  drawPartPageQueue_.addOperation(std::move(op));
}

void QXKDocController::delayDrawingFastMoving() {
  cancelTimer(&partTimer_);
  cancelDrawPartQueueOperation();
  QXKReadingDocView* v = view();
  QXKDocEngine* e = engine();
  if (isLastBookClosing_ || !v || !e || e->getCurrentStrategy() != QXKStrategyFixed) return;
  // Raised before bDrawPart is tested, so even a call that ends without drawing makes an earlier
  // render stale.
  const uint64_t serial = ++drawSerial_;
  stopPlayVideo();
  // What the view shows now is noted here on the main thread; the queue renders copies.
  const Point noted = v->contentOffset();
  v->setDrawPartStatus();
  if (currentDocPageData_) {
    v->setPageCustomLayoutPageNumber(currentDocPageData_->nPageNumber,
                                     QXKSettingData::sharedSetting()->boundryRect);
  }
  if (!v->bDrawPart) return;
  std::shared_ptr<QXKDocPageData> parts[2];
  QXKDocPageView* sides[2] = {v->getImageViewFirst(), v->getImageViewSecond()};
  // Either side may lack a view or page data; its part then stays null and so does its image.
  for (int i = 0; i < 2; ++i) {
    std::shared_ptr<const QXKDocPageData> d = sides[i] ? sides[i]->docPageData() : nullptr;
    if (!d) continue;
    // The flag and both rectangles are set on the copy by hand, and the queue reads only the copy
    // while the view goes on using its own data.
    std::shared_ptr<QXKDocPageData> copy = d->initWithPageData();
    copy->bDrawPart = true;
    copy->rcPart = d->rcPart;
    copy->rcPage = d->rcPage;
    parts[i] = std::move(copy);
  }
  auto op = std::make_shared<QXKOperation>(
      this,
      [this, serial, noted, left = parts[0], right = parts[1]] {
        qx::ui::ImagePtr l = left ? render(*left) : nullptr;
        qx::ui::ImagePtr r = right ? render(*right) : nullptr;
        postToMain([this, serial, noted, l, r] {
          // The view is fetched again because it may have changed or gone during the render.
          QXKReadingDocView* shown = view();
          if (!shown || serial != drawSerial_) return;
          const Point now = shown->contentOffset();
          shown->setDrawPartStatus();
          // Each axis is tested alone: from (100, 300), a move to (100.6, 300.9) still takes the
          // image, while (101, 300) refuses it.
          if (bZoomToRect_ && std::fabs(now.x - noted.x) < 1.0 && std::fabs(now.y - noted.y) < 1.0)
            shown->setPartViewImage(l, r);
          showPagesAnnInfo();
        });
      },
      kPriorityHigh);
  op->setOperationDelegate(this);
  drawPartPageQueue_.addOperation(std::move(op));
}
