/*
 * Turns annotation records into views laid over a page, and routes what the reader does with those
 * views back to the delegate. showAnnotationInView clones the record into a new view, names this
 * controller as the view's delegate, and puts the view both in the container and in the list of
 * its key. It does not look for an existing view, so a caller that wants no duplicates asks
 * alreadyDrawed first. Most requests are simply forwarded; finishing a stroke, changing and
 * deleting also adjust the kept views. Removal has to take a view out of both its list and its
 * superview.
 */
#include "NuvraKit/Source/Scene/DocController/QXKAnnotationController.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "NuvraKit/Source/Scene/DocController/QXKSelectionTextController.h"
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnHighlightView.h"
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnNoteView.h"
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnPencilView.h"
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnUnderlineView.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/screen.h"

using qx::ui::Point;
using qx::ui::Rect;

namespace {

// Local time for a note's label when the record has none. localtime_r fills the caller's own tm
// instead of a shared static one, and the text is 19 characters for a four-digit year, well within
// the buffer.
std::string NowText() {
  const std::time_t t = static_cast<std::time_t>(qx::Clock::WallSeconds());
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Moves each edge outwards by w: (10, 20, 30, 40) with w = 2 gives (8, 18, 34, 44).
Rect Grown(const Rect& b, double w) {
  return Rect(b.x() - w, b.y() - w, b.width() + 2 * w, b.height() + 2 * w);
}

// Objects that are neither pencil nor line carry no width here and count as 1; callers pass the
// result through lineWidth2Pixel before using it.
float WidthOf(const QXKAnnotationObject& a) {
  if (auto* p = dynamic_cast<const QXKAnnPencilObject*>(&a)) return p->width();
  if (auto* l = dynamic_cast<const QXKAnnLineObject*>(&a)) return l->width();
  return 1.0f;
}

// Fits a finished stroke's view to its points, which become relative to the new frame.
void FitStroke(AnnotationView& v) {
  QXKAnnotationObject* a = v.dataObject();
  const Rect b = QXKAnnotationController::getBoundaryBoxfromPointsArray(a->dataArray);
  // A line is drawn on both sides of its points, so a frame as tight as the points would cut its
  // outer edge.
  const Rect f = Grown(b, v.lineWidth2Pixel(WidthOf(*a)));
  // The points must still be in the parent's coordinates here. With a smallest x and y of (10, 20)
  // and a growth of 2 the frame starts at (8, 18), and the point (10, 20) becomes (2, 2).
  for (Rect& p : a->dataArray) p.origin = Point(p.x() - f.x(), p.y() - f.y());
  v.setFrame(f);
  v.setNeedsDisplay();
}

}  // namespace

QXKAnnotationController::QXKAnnotationController() = default;

// Views may outlive the controller in the view tree, so they must lose their pointer to it.
// Destroying alive_ afterwards makes pending removal timers do nothing.
QXKAnnotationController::~QXKAnnotationController() { clearAnnotaionsView(); }

Rect QXKAnnotationController::getBoundaryBoxfromArray(const std::vector<Rect>& rects) {
  if (rects.empty()) return Rect();
  // Starts from the first rectangle, not from zero, which would stretch the box to the origin.
  // (10, 10, 20, 5) and (5, 20, 10, 5) give (5, 10, 25, 15).
  double x0 = rects[0].minX(), y0 = rects[0].minY(), x1 = rects[0].maxX(), y1 = rects[0].maxY();
  for (const Rect& r : rects) {
    x0 = std::min(x0, r.minX());
    y0 = std::min(y0, r.minY());
    x1 = std::max(x1, r.maxX());
    y1 = std::max(y1, r.maxY());
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

// Only the origins count. A level stroke from (0, 5) to (10, 5) gives a box of height 0, and it is
// the growth by the line width that makes it visible.
Rect QXKAnnotationController::getBoundaryBoxfromPointsArray(const std::vector<Rect>& points) {
  if (points.empty()) return Rect();
  if (points.size() == 1) return Rect(points[0].x(), points[0].y(), 1, 1);
  double x0 = points[0].x(), y0 = points[0].y(), x1 = x0, y1 = y0;
  for (const Rect& p : points) {
    x0 = std::min(x0, p.x());
    y0 = std::min(y0, p.y());
    x1 = std::max(x1, p.x());
    y1 = std::max(y1, p.y());
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

void QXKAnnotationController::showAnnotationInView(qx::ui::View* V, Point o, qx::ui::View* L,
                                                   const Rect& rc, float scale,
                                                   const QXKAnnotationObject* a,
                                                   const std::string& k) {
  if (!a || !V) return;
  // Creates an empty list for a new key, which stays even when no view is made; the lookups treat
  // an empty list like a missing one.
  List& list = annViewDictionary_[k];
  const Rect box = a->dataArray.empty() ? V->bounds() : getBoundaryBoxfromArray(a->dataArray);
  std::shared_ptr<AnnotationView> view;
  switch (a->nType) {
    case QXKAnnNote: {
      Point at;
      // Asked before anything is built, so a note without a position leaves nothing in the list or
      // the container.
      if (!delegate_ || !delegate_->getNotePosition(*a, V, &at)) return;
      auto note = AnnNoteView::loadFromNib(qx::ui::Device::isPad() ? "AnnNoteView"
                                                                   : "AnnNoteViewforiPhone");
      if (!note) return;
      note->setAnnotationDelegate(this);
      note->setParentView(V);
      // The view edits its own copy, so changes reach the stored annotation only through the
      // delegate calls.
      note->setDataObject(a->clone());
      note->setFrame(delegate_->getInitNoteRect(V));
      note->authorlabel()->setText(a->author.empty() ? qx::ui::Device::name() : a->author);
      note->setControlsPosition();
      if (auto* text = dynamic_cast<const QXKAnnSimpleTextObject*>(a))
        note->textViewRemarkContent()->setText(text->strContent);
      note->timelabel()->setText(a->createdTime.empty() ? NowText() : a->createdTime);
      note->setBackgroundColor(qx::ui::Color::clear());
      // Notes are kept and added here because `view` stays null for them and the common tail is
      // skipped. Opening or closing comes after, when the note is already in its container.
      list.push_back(note);
      V->addSubview(note);
      note->confirmButtonforiPhone()->setTitle(qx::LocalizedStringOrEmpty("STRING_DONE"));
      auto* noteObject = dynamic_cast<const QXKAnnNoteObject*>(a);
      note->setBOpened(noteObject && noteObject->bOpened);
      if (note->bOpened()) note->openNote(nullptr);
      else note->setClosedNoteWithNoAnimation(at);
      break;
    }
    case QXKAnnHighlight: {
      // Each value is rounded by itself: (10.4, 20.6, 99.5, 12.2) becomes (10, 21, 100, 12).
      const Rect r(std::round(box.x()), std::round(box.y()), std::round(box.width()),
                   std::round(box.height()));
      auto h = qx::ui::View::make<AnnHighlightView>(r);
      h->setDataObject(a->clone());
      h->setAnnotationDelegate(this);
      h->setRcParentView(rc);
      h->setLayerView(L);
      view = h;
      break;
    }
    case QXKAnnUnderline: {
      auto u = qx::ui::View::make<AnnUnderlineView>(box);
      u->setScale(scale);
      // Grown so that a line along the edge of the box is not cut; the scale is set beforehand so
      // that it is in place for lineWidth2Pixel. The copied rectangles stay in the container's
      // coordinates, and only the pencil case rewrites its data.
      u->setFrame(Grown(box, u->lineWidth2Pixel(WidthOf(*a))));
      u->setDataObject(a->clone());
      u->setAnnotationDelegate(this);
      u->setRcParentView(rc);
      view = u;
      break;
    }
    case QXKAnnCrossline: {
      auto c = qx::ui::View::make<AnnCrosslineView>(box);
      c->setDataObject(a->clone());
      c->setAnnotationDelegate(this);
      c->setRcParentView(rc);
      c->setScale(scale);
      view = c;
      break;
    }
    case QXKAnnPencil: {
      // A pencil object without points keeps the whole container as its frame, leaving room for a
      // stroke anywhere on it.
      auto p = qx::ui::View::make<AnnPencilView>(V->bounds());
      p->setScale(scale);
      std::unique_ptr<QXKAnnotationObject> copy = a->clone();
      if (!copy->dataArray.empty()) {
        const Rect b = getBoundaryBoxfromPointsArray(copy->dataArray);
        p->setFrame(Grown(b, p->lineWidth2Pixel(WidthOf(*copy))));
      }
      // Read after the frame is fitted, since the points have to become relative to the final
      // origin, as in FitStroke.
      const Point fo = p->frame().origin;
      for (Rect& pt : copy->dataArray) pt.origin = Point(pt.x() - fo.x, pt.y() - fo.y);
      auto* pencil = dynamic_cast<QXKAnnPencilObject*>(copy.get());
      // Must come before the move below: `pencil` points into `copy`.
      p->setBDone(pencil && pencil->bDone);
      p->setDataObject(std::move(copy));
      p->setAnnotationDelegate(this);
      p->setRcParentView(rc);
      p->setOriginInParent(o);
      view = p;
      break;
    }
    default:
      return;
  }
  if (view) {
    view->setBackgroundColor(qx::ui::Color::clear());
    view->setOpaque(false);
    list.push_back(view);
    V->addSubview(view);
  }
  // Notes above the other annotations; an open selection above everything.
  for (const auto& v : list)
    if (v->getObjectType() == QXKAnnNote && v->superview()) v->superview()->bringSubviewToFront(v.get());
  // Raised in this order, so the glass ends above the magnifier view and the selection.
  for (int tag : {QXKSelectionTextController::kSelectionTag, QXKSelectionTextController::kMagnifyTag,
                  QXKSelectionTextController::kGlassTag}) {
    for (const auto& sub : V->subviews()) {
      if (sub->tag() == tag) {
        V->bringSubviewToFront(sub.get());
        // bringSubviewToFront reorders the very list being walked, so the loop has to end at once.
        break;
      }
    }
  }
}

bool QXKAnnotationController::alreadyDrawed(const QXKAnnotationObject& a, const std::string& k) const {
  auto it = annViewDictionary_.find(k);
  if (it == annViewDictionary_.end()) return false;
  // Where annotations can span pages the nID identifies them, elsewhere the nIndex. The page must
  // match either way: a part drawn for page 4 does not make the part with the same nID on page 5
  // count as drawn.
  const bool byID = delegate_ && delegate_->isNeedHandleCrossPageAnnot();
  for (const auto& v : it->second) {
    const QXKAnnotationObject* o = v->dataObject();
    if (!o || o->nPageNumber != a.nPageNumber) continue;
    if (byID ? o->nID == a.nID : o->nIndex == a.nIndex) return true;
  }
  return false;
}

// The pointers are borrowed and hold only until the next removal; an unknown key gives an empty
// vector.
std::vector<AnnotationView*> QXKAnnotationController::viewsForKey(const std::string& key) const {
  std::vector<AnnotationView*> out;
  auto it = annViewDictionary_.find(key);
  if (it != annViewDictionary_.end())
    for (const auto& v : it->second) out.push_back(v.get());
  return out;
}

void QXKAnnotationController::clearAnnotaionsView() {
  std::map<std::string, List> gone;
  // Emptying the member first means that anything called back during the removal finds no views,
  // and cannot disturb the loop.
  gone.swap(annViewDictionary_);
  for (auto& [key, list] : gone)
    for (auto& v : list) {
      v->setAnnotationDelegate(nullptr);
      v->removeFromSuperview();
    }
}

void QXKAnnotationController::removeAnnfromArray(AnnotationView* v) {
  for (auto& [key, list] : annViewDictionary_) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (it->get() != v) continue;
      // The list may hold the last reference, and the view is still needed after the erase.
      std::shared_ptr<AnnotationView> keep = *it;
      // A reverse iterator's base() is one element further on, hence the std::next. The erase
      // invalidates `it`, so the break must follow.
      list.erase(std::next(it).base());
      keep->removeFromSuperview();
      break;
    }
  }
}

void QXKAnnotationController::removeAnnotationViewsInView(qx::ui::View* V) {
  for (auto& [key, list] : annViewDictionary_) {
    for (auto it = list.begin(); it != list.end();) {
      // Views under the same key but in another container stay. The view leaves its superview
      // before the erase, which may destroy it.
      if ((*it)->superview() == V) {
        (*it)->removeFromSuperview();
        it = list.erase(it);
      } else {
        ++it;
      }
    }
  }
}

void QXKAnnotationController::removeAnnotAtIndex(int index, int page) {
  for (auto& [key, list] : annViewDictionary_)
    for (auto& v : list) {
      QXKAnnotationObject* o = v->dataObject();
      // Closes the gap left by a removed annotation: after index 2 goes from a page, 3 becomes 2
      // and 4 becomes 3. A view whose nIndex equals `index` is left alone; taking it away is a
      // separate call.
      if (o && o->nPageNumber == page && static_cast<int>(o->nIndex) > index) --o->nIndex;
    }
}

void QXKAnnotationController::deleteAnnObjectInController(AnnotationView* v) {
  QXKAnnotationObject* a = v ? v->dataObject() : nullptr;
  if (a && delegate_ && delegate_->isNeedHandleCrossPageAnnot()) {
    // Every part of an annotation that spans two pages goes with it.
    const uint32_t id = a->nID;
    // Collected first because removeAnnfromArray erases from the lists walked here. The view `v`,
    // when kept, is among the parts through its own nID.
    std::vector<AnnotationView*> parts;
    for (auto& [key, list] : annViewDictionary_)
      for (auto& o : list)
        if (o->dataObject() && o->dataObject()->nID == id) parts.push_back(o.get());
    for (AnnotationView* p : parts) removeAnnfromArray(p);
    return;
  }
  removeAnnfromArray(v);
}

// ---- The views' requests

void QXKAnnotationController::closeView(AnnotationView* v) {
  // The delegate hears of the note before it closes, and the data object is checked again
  // afterwards. When no position can be had, the note closes to the zero point.
  if (delegate_) delegate_->doneAnnOjectWithView(v);
  if (auto* note = dynamic_cast<AnnNoteView*>(v)) {
    Point at;
    if (!delegate_ || !v->dataObject() ||
        !delegate_->getNotePosition(*v->dataObject(), note->parentView(), &at))
      at = Point();
    note->setClosedNotefromPoint(at);
  }
}

void QXKAnnotationController::doneAnnotation(AnnotationView* v) {
  QXKAnnotationObject* a = v ? v->dataObject() : nullptr;
  if (!a) return;
  if (a->nType == QXKAnnNote) {
    if (delegate_) delegate_->doneAnnOjectWithView(v);
  } else if (a->nType == QXKAnnPencil && !a->dataArray.empty()) {
    // The delegate must get the points before FitStroke makes them relative to the new frame; the
    // other way round it would receive shifted ones. Strokes without points are not reported.
    if (delegate_) delegate_->doneAnnOjectWithView(v);
    // Checked again because the delegate had the view in between and may have changed its data.
    if (v->dataObject() && !v->dataObject()->dataArray.empty()) FitStroke(*v);
  }
}

// Copies colour and, between line objects, style to the other parts with the same nID, so both
// pages look alike; `v` itself is skipped. The delegate is told last, in every case.
void QXKAnnotationController::updateAnnObject(AnnotationView* v) {
  QXKAnnotationObject* a = v ? v->dataObject() : nullptr;
  if (a && delegate_ && delegate_->isNeedHandleCrossPageAnnot()) {
    for (auto& [key, list] : annViewDictionary_)
      for (auto& o : list) {
        QXKAnnotationObject* other = o->dataObject();
        if (o.get() == v || !other || other->nID != a->nID) continue;
        other->setColor(a->color());
        auto* from = dynamic_cast<QXKAnnLineObject*>(a);
        auto* to = dynamic_cast<QXKAnnLineObject*>(other);
        if (from && to) to->style = from->style;
        o->setNeedsDisplay();
      }
  }
  if (delegate_) delegate_->updateAnnObject(v);
}

// The delegate is told at once, while the view and its data still exist; the view goes after
// kRemoveDelay.
void QXKAnnotationController::deleteAnnObject(AnnotationView* v) {
  if (delegate_) delegate_->deleteAnnObject(v);
  std::weak_ptr<bool> alive = alive_;
  std::weak_ptr<qx::ui::View> view = v ? std::weak_ptr<qx::ui::View>(v->self()) : std::weak_ptr<qx::ui::View>();
  // `this` is a raw pointer, so `alive` is tested before any member is used. A view already gone,
  // or a null `v`, gives an empty `held`, and otherwise `held` keeps the view alive through the
  // removal.
  qx::RunLoop::Main().AddTimer(kRemoveDelay, [this, alive, view] {
    auto held = view.lock();
    if (alive.expired() || !held) return;
    deleteAnnObjectInController(static_cast<AnnotationView*>(held.get()));
  });
}

void QXKAnnotationController::closingNotebegin(AnnotationView* v) {
  if (delegate_) delegate_->closingNoteBegin(v);
}
// Without a delegate the zero rectangle comes back, not a usable frame.
Rect QXKAnnotationController::openingNote(AnnotationView* v) {
  return delegate_ ? delegate_->openNoteBegin(v) : Rect();
}
void QXKAnnotationController::openedNote(AnnotationView* v) {
  if (delegate_) delegate_->openNoteEnd(v);
}
void QXKAnnotationController::deleteNote(AnnotationView* v) {
  if (delegate_) delegate_->deleteNote(v);
}
void QXKAnnotationController::touchPencilBegan(AnnotationView* v) {
  if (delegate_) delegate_->touchPencilBegan(v);
}
void QXKAnnotationController::touchPencilEnd(AnnotationView* v) {
  if (delegate_) delegate_->touchPencilEnd(v);
}
bool QXKAnnotationController::isShowEditMenu() { return delegate_ && delegate_->isShowEditMenu(); }
void QXKAnnotationController::cancelEditMenu(bool cancelled) {
  if (delegate_) delegate_->cancelEditMenu(cancelled);
}
void QXKAnnotationController::didShowEditMenu(AnnotationView* v) {
  if (delegate_) delegate_->didShowEditMenu(v);
}
void QXKAnnotationController::shareMenu(AnnotationView* v) {
  if (delegate_) delegate_->shareMenu(v);
}
// `down` is not written when there is no delegate, so the caller has to give it a value first.
Rect QXKAnnotationController::getEditMenuRect(const std::vector<Rect>& rects, bool* down) {
  return delegate_ ? delegate_->getEditMenuRect(rects, down) : Rect();
}
// Callers have to allow for null, the answer without a delegate.
qx::ui::View* QXKAnnotationController::getShowMenuView() {
  return delegate_ ? delegate_->getShowMenuView() : nullptr;
}
bool QXKAnnotationController::isShowShareMenu() { return delegate_ && delegate_->isShowShareMenu(); }
