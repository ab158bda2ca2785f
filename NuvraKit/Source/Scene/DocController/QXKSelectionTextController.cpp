/*
 * Keeps the views of one live selection on screen and passes grip drags on to its delegate.
 * addSelectionText() creates the selection view once and reuses it on later calls, placing the
 * magnifier at ptMagnify, so that point has to be set beforehand. During a drag the moving end
 * comes from the view and the resting end from ptStart or ptEnd, which the delegate keeps current.
 * removeAllSelection() takes the views down but leaves the text and end points.
 */
#include "NuvraKit/Source/Scene/DocController/QXKSelectionTextController.h"

#include "platform/foundation/runloop.h"
#include "platform/ui/editmenu.h"

using qx::ui::Point;
using qx::ui::Rect;

namespace {
// A view may ask for its own removal from inside its touch handling: it dies on the next turn
// of the run loop, not under its own feet.
void ReleaseLater(std::shared_ptr<qx::ui::View> v) {
  if (!v) return;
  v->removeFromSuperview();
  // The task is empty on purpose: its captured copy of the pointer keeps the view alive until the
  // task has run.
  qx::RunLoop::Main().Post([v] {});
}
}  // namespace

QXKSelectionTextController::~QXKSelectionTextController() {
  if (selectionView_) selectionView_->setSelectDelegate(nullptr);
  removeAllSelection();
}

void QXKSelectionTextController::makeMagnifier(qx::ui::View* view) {
  const Point m = ptMagnify;
  if (!magnifyView_) {
    magnifyView_ = qx::ui::View::make<MagnifyView>();
    magnifyView_->setTag(kMagnifyTag);
    // The lens stands on the finger's height: at (200, 300) its frame is (200, 185, 115, 115), and
    // the glass gets (200, 180, 120, 120).
    magnifyView_->setFrame(Rect(m.x, m.y - kMagnifySize, kMagnifySize, kMagnifySize));
    // `view` matters only on creation; later calls just move the lens.
    if (view) view->addSubview(magnifyView_);
  } else {
    magnifyView_->setFrame(Rect(m.x, m.y - kMagnifySize, kMagnifySize, kMagnifySize));
  }
  if (!magnifyGlass_) {
    magnifyGlass_ = qx::ui::View::make<MagnifyGlass>();
    magnifyGlass_->setTag(kGlassTag);
    magnifyGlass_->setFrame(Rect(m.x, m.y - kGlassSize, kGlassSize, kGlassSize));
    // The glass joins the lens's own parent, directly above it, so the two stay stacked in that
    // order.
    if (qx::ui::View* host = magnifyView_->superview())
      host->insertSubviewAbove(magnifyGlass_, magnifyView_.get());
  } else {
    magnifyGlass_->setFrame(Rect(m.x, m.y - kGlassSize, kGlassSize, kGlassSize));
  }
  magnifyView_->setTouchPoint(m);
  magnifyGlass_->setTouchPoint(m);
}

void QXKSelectionTextController::dropMagnifier() {
  if (magnifyView_) magnifyView_->removeFromSuperview();
  if (magnifyGlass_) magnifyGlass_->removeFromSuperview();
  magnifyView_.reset();
  magnifyGlass_.reset();
}

void QXKSelectionTextController::addSelectionText(const Rect& frame,
                                                  const std::vector<Rect>& rects,
                                                  qx::ui::View* view) {
  dataArray = rects;
  // Only the size is used: the selection view is a child, so its frame starts at its parent's
  // origin.
  const Rect f(0, 0, frame.width(), frame.height());
  if (!selectionView_) {
    selectionView_ = qx::ui::View::make<QXKSelectionView>(f);
    selectionView_->setSelectDelegate(this);
    selectionView_->setTag(kSelectionTag);
    if (view) {
      view->addSubview(selectionView_);
      view->bringSubviewToFront(selectionView_.get());
    }
  } else {
    // The view is kept while a grip is dragged, because replacing it would remove the very view
    // that is handling the touch.
    selectionView_->setFrame(f);
  }
  makeMagnifier(view);
  selectionView_->setRectArray(rects);
}

void QXKSelectionTextController::setMagnifyVisible(bool visible, qx::ui::View* view) {
  if (visible) makeMagnifier(view);
  else dropMagnifier();
}

void QXKSelectionTextController::removeAllSelection() {
  qx::ui::EditMenu& menu = qx::ui::EditMenu::shared();
  if (menu.isMenuVisible()) menu.setMenuVisible(false, false);
  dropMagnifier();
  if (selectionView_) {
    // The view can live on until the next run loop turn, after this object is gone, so it must not
    // call back.
    selectionView_->setSelectDelegate(nullptr);
    ReleaseLater(std::move(selectionView_));
    selectionView_.reset();
  }
}

// The second point from the view is ignored in favour of the stored ptEnd; the end grip does the
// same with ptStart.
void QXKSelectionTextController::beginChangeSelectStartPoint(Point start, Point) {
  if (delegate_) delegate_->beginchangeStartPoint(start, ptEnd);
}
void QXKSelectionTextController::beginChangeSelectEndPoint(Point, Point end) {
  if (delegate_) delegate_->beginchangeEndPoint(ptStart, end);
}
void QXKSelectionTextController::changingSelectStartPoint(Point start, Point) {
  if (delegate_) delegate_->changeStartPoint(start, ptEnd);
}
void QXKSelectionTextController::changingSelectEndPoint(Point, Point end) {
  if (delegate_) delegate_->changeEndPoint(ptStart, end);
}
void QXKSelectionTextController::didChangedSelectStartPoint(Point start, Point) {
  // The drag is over, so the magnifier goes before the delegate shows its menu.
  dropMagnifier();
  if (delegate_) delegate_->didChangedStartPoint(start, ptEnd);
}
void QXKSelectionTextController::didChangedSelectEndPoint(Point, Point end) {
  dropMagnifier();
  if (delegate_) delegate_->didChangedEndPoint(ptStart, end);
}
// The delegate may answer by calling removeAllSelection() while the view is still inside this
// call, which is why its release is delayed.
void QXKSelectionTextController::removeSelectionView(QXKSelectionView* view) {
  if (delegate_) delegate_->cancelSelectText(view);
}
void QXKSelectionTextController::selectCancelled(Point p) {
  if (delegate_) delegate_->selectCancelled(p);
}
void QXKSelectionTextController::showSelectionMenu() {
  if (delegate_) delegate_->showSelectionMenu();
}
