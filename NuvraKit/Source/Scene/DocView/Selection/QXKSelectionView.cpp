/*
 * Draws a text selection and turns touches on it into delegate calls. setRectArray derives both
 * end points, the grip views and the grip touch squares from the first and last rectangles, so the
 * list must come in reading order. A touch that begins on a grip sets a drag flag, which moves
 * report and the end or cancel clears. The view does not change its own selection during a drag:
 * the delegate gets the points, and new rectangles come back through setRectArray.
 */
#include "NuvraKit/Source/Scene/DocView/Selection/QXKSelectionView.h"

#include <cairo.h>

#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "platform/ui/image.h"
#include "platform/ui/screen.h"

using qx::ui::Point;
using qx::ui::Rect;

QXKSelectionView::QXKSelectionView(const Rect& frame) : View(frame) {
  setBackgroundColor(qx::ui::Color::clear());
  setOpaque(false);
}

QXKSelectionView::~QXKSelectionView() { selectDelegate_ = nullptr; }

bool QXKSelectionView::isInRect(Point p, const Rect& r) {
  return p.x > r.x() && p.y > r.y() && p.x < r.x() + r.width() && p.y < r.y() + r.height();
}

void QXKSelectionView::setRectArray(std::vector<Rect> rects) {
  rectArray_ = std::move(rects);
  // An empty list stops the drawing but leaves the end points, grips and touch squares where they
  // were.
  if (rectArray_.empty()) return;
  const Rect& first = rectArray_.front();
  ptStart_ = Point(first.x(), first.y());
  setStartPointViewPos(ptStart_);
  // Sits centred on top of the first rectangle's upper left corner: a corner at (100, 200) gives x
  // 95 to 105, y 190 to 200, which GripTarget grows to 75 to 125 and 170 to 220.
  rcStartRect_ = Rect(first.x() - 5, first.y() - 10, 10, 10);
  const Rect& last = rectArray_.back();
  ptEnd_ = Point(last.x() + last.width(), last.y() + last.height());
  setEndPointViewPos(ptEnd_);
  rcEndRect_ = Rect(ptEnd_.x - 5, ptEnd_.y, 10, 10);
}

std::shared_ptr<qx::ui::ImageView> QXKSelectionView::makeGrip(Point centre) {
  // The point is used as the origin here, which does no harm because both callers set the centre
  // right after. Each grip is made once, so a later change of the picture setting does not reach
  // it.
  auto grip = View::make<qx::ui::ImageView>(Rect(centre.x, centre.y, kGripSize, kGripSize));
  auto setting = QXKSettingData::sharedSetting();
  qx::ui::ImagePtr image;
  if (setting && !setting->selectTextImagePath.empty())
    image = qx::ui::Image::fromFile(setting->selectTextImagePath);
  if (image) {
    grip->setImage(image);
    grip->setFrame(Rect(centre.x, centre.y, image->size().width, image->size().height));
  } else {
    // Without the kit's picture the grip is a plain blue knob of the same size.
    grip->setBackgroundColor(qx::ui::Color::rgba(0.05, 0.47, 0.85, 1));
    grip->setCornerRadius(kGripSize / 2);
  }
  grip->setUserInteractionEnabled(false);
  addSubview(grip);
  return grip;
}

void QXKSelectionView::setStartPointViewPos(Point p) {
  // The offset is half the plain knob's size, so its lower edge touches the point: for y 200 the
  // centre is 192 and the knob spans 184 to 200.
  const Point c(p.x, p.y - kGripOffset);
  if (!startPointView_) startPointView_ = makeGrip(c);
  startPointView_->setCenter(c);
}

void QXKSelectionView::setEndPointViewPos(Point p) {
  const Point c(p.x, p.y + kGripOffset);
  if (!endPointView_) endPointView_ = makeGrip(c);
  endPointView_->setCenter(c);
}

void QXKSelectionView::draw(cairo_t* cr, const Rect&) {
  if (!cr || rectArray_.empty()) return;
  const Rect f = frame();
  cairo_save(cr);
  for (size_t i = 0; i < rectArray_.size(); ++i) {
    const Rect& r = rectArray_[i];
    if (i == 0) {
      cairo_set_line_width(cr, 1.0);
      cairo_set_source_rgba(cr, 0, 0, 1, 1);
      cairo_move_to(cr, r.x(), r.y());
      cairo_line_to(cr, r.x(), r.y() + r.height());
      cairo_stroke(cr);
    }
    // Set again on each pass because the edge lines change the source colour. A single rectangle
    // is both first and last and gets both lines.
    cairo_set_source_rgba(cr, 0.05, 0.47, 0.85, 0.36);
    cairo_rectangle(cr, r.x() - f.x(), r.y() - f.y(), r.width(), r.height());
    cairo_fill(cr);
    if (i + 1 == rectArray_.size()) {
      cairo_set_line_width(cr, 1.0);
      cairo_set_source_rgba(cr, 0, 0, 1, 1);
      cairo_move_to(cr, r.x() + r.width(), r.y());
      cairo_line_to(cr, r.x() + r.width(), r.y() + r.height());
      cairo_stroke(cr);
    }
  }
  cairo_restore(cr);
}

namespace {
// The grip's 10-point square grown by the reach on each side: a 50-point target.
Rect GripTarget(const Rect& r) {
  const double reach = QXKSelectionView::kGripReach;
  return Rect(r.x() - reach, r.y() - reach, r.width() + 2 * reach, r.width() + 2 * reach);
}
}  // namespace

void QXKSelectionView::touchesBegan(const qx::ui::Touch& t) {
  const Point p = t.locationIn(this);
  ptClick_ = p;
  // The start grip is tested first, so it wins where the two targets overlap on a short selection.
  if (isInRect(p, GripTarget(rcStartRect_))) {
    bChangedStartPoint_ = true;
    if (selectDelegate_) selectDelegate_->beginChangeSelectStartPoint(p, ptEnd_);
  } else if (isInRect(p, GripTarget(rcEndRect_))) {
    bChangedEndPoint_ = true;
    if (selectDelegate_) selectDelegate_->beginChangeSelectEndPoint(ptStart_, p);
  }
}

void QXKSelectionView::touchesMoved(const qx::ui::Touch& t) {
  const Point p = t.locationIn(this);
  if (!selectDelegate_) return;
  // Pairs the moving point with the stored other end, which stays as the last setRectArray left
  // it.
  if (bChangedStartPoint_) selectDelegate_->changingSelectStartPoint(p, ptEnd_);
  else if (bChangedEndPoint_) selectDelegate_->changingSelectEndPoint(ptStart_, p);
}

// Shared by end and cancel, so a cancelled drag is reported like a finished one. The flag is
// cleared before the delegate is called, and true tells the caller the touch is used up.
bool QXKSelectionView::endGripDrag(Point p) {
  if (bChangedStartPoint_) {
    bChangedStartPoint_ = false;
    isInCurrentRect_ = true;
    if (selectDelegate_) selectDelegate_->didChangedSelectStartPoint(p, ptEnd_);
    return true;
  }
  if (bChangedEndPoint_) {
    bChangedEndPoint_ = false;
    isInCurrentRect_ = true;
    if (selectDelegate_) selectDelegate_->didChangedSelectEndPoint(ptStart_, p);
    return true;
  }
  return false;
}

void QXKSelectionView::touchesEnded(const qx::ui::Touch& t) {
  const Point p = t.locationIn(this);
  if (endGripDrag(p)) return;
  const double margin = qx::ui::Device::isPad() ? kTapMarginPad : kTapMarginPhone;
  for (const Rect& r : rectArray_) {
    // On a phone, a rectangle from x 100 to 150 takes taps strictly between 90 and 160.
    const Rect grown(r.x() - margin, r.y() - margin, r.width() + 2 * margin,
                     r.height() + 2 * margin);
    if (isInRect(p, grown)) {
      isInCurrentRect_ = true;
      if (selectDelegate_) selectDelegate_->showSelectionMenu();
      return;
    }
  }
  isInCurrentRect_ = false;
  // The delegate may remove this view: touch nothing after the call.
  if (selectDelegate_) selectDelegate_->removeSelectionView(this);
}

void QXKSelectionView::touchesCancelled(const qx::ui::Touch& t) {
  const Point p = t.locationIn(this);
  if (endGripDrag(p)) return;
  // Reported only if the selection was not marked as hit by an earlier tap or drag.
  if (!isInCurrentRect_ && selectDelegate_) selectDelegate_->selectCancelled(p);
}
