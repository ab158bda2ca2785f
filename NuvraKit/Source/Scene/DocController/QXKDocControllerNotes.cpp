// The document controller as the annotation views' and the annotation list's delegate, and
// its bookmarks. Main thread.
#include "NuvraKit/Source/Scene/DocController/QXKDocController.h"
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnNoteView.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "NuvraKit/Source/Shared/QXKStrings.h"

using qx::ui::Point;
using qx::ui::Rect;

namespace {
/// Moves `v` into `to`, keeping its place on screen.
void Reparent(qx::ui::View* v, qx::ui::View* to) {
  // A null target leaves the view where it is, so callers may pass a parent they could not find.
  if (!v || !to || v->superview() == to) return;
  // The superview may hold the last reference, so this one keeps the view alive between removal
  // and adding.
  qx::ui::ViewPtr keep = v->self();
  // Worked out before the removal, because the frame is relative to the old superview, which is no
  // longer known afterwards.
  const Rect onTo = v->superview() ? to->convertRectFrom(v->frame(), v->superview()) : v->frame();
  v->removeFromSuperview();
  to->addSubview(keep);
  v->setFrame(onTo);
}
/// What the annotation list asks of the open book, answered from the scene's engine.
class ListScene : public AnnotationListSceneDelegate {
 public:
  // The scene is not owned and is asked for its engine on each call, so the answers follow the
  // book that is open at that time.
  explicit ListScene(QXKSceneHost* scene) : scene_(scene) {}
  int numberOfPages() override {
    QXKDocEngine* e = scene_ ? scene_->getDocEngine() : nullptr;
    if (!e) return 0;
    QXKDictionary info;
    e->getDocInfo(&info);
    auto it = info.find("number");
    const long long n = it == info.end() ? 0 : it->second.integer();
    // The count in the document info wins if it is positive; a missing or zero entry falls back to
    // the engine's own total.
    return n > 0 ? static_cast<int>(n) : e->getTotalPageNum();
  }
  // An empty optional means there was nothing to ask: no engine, no store or no object.
  std::optional<std::string> getContentTextforAnnObject(QXKAnnotationObject* object) override {
    QXKDocEngine* e = scene_ ? scene_->getDocEngine() : nullptr;
    if (!e || !e->annotation() || !object) return std::nullopt;
    return e->annotation()->getContentTextforAnnObject(object);
  }

 private:
  QXKSceneHost* scene_;  // borrowed
};
}  // namespace

// ---- Notes

bool QXKDocController::getNotePosition(const QXKAnnotationObject& n, qx::ui::View* c,
                                       Point* point) {
  // Gives the note's place in the coordinates of the cell `c`. On false `point` is left unwritten.
  // Fixed layouts use the stored point; a reflowed page is searched for the note's paragraph and
  // element.
  QXKDocEngine* e = engine();
  QXKReadingDocView* v = view();
  auto* cell = dynamic_cast<QXKDocPageGroupView*>(c);
  if (!e || !v || !cell || !point) return false;
  auto* note = dynamic_cast<const QXKAnnNoteObject*>(&n);
  const Point pos = note ? note->ptPosition : Point();
  if (e->docType() == QXKDocPDF || getDocStrategy() != QXKStrategyReflow) {
    // The left page is taken if its number matches, otherwise the right one without a test of its
    // own. With pages 4 and 5 in the cell, a note on 5 fails on the left and goes right, so the
    // cell passed in should be one that shows the note's page.
    QXKDocPageView* iv = cell->imageViewLeft();
    if (!iv || !iv->docPageData() || iv->docPageData()->nPageNumber != n.nPageNumber)
      iv = cell->imageViewRight();
    if (!iv) return false;
    // The frame is given a zero origin so that the result is relative to the page image itself, as
    // the conversion to the cell expects.
    Point d = e->logicalToDevicePoint(pos, Rect(Point(), iv->frame().size), n.nPageNumber);
    *point = cell->convertPointFrom(d, iv);
    return true;
  }
  auto* text = dynamic_cast<const QXKAnnSimpleTextObject*>(&n);
  QXKDocPageView* iv = text ? v->getImageViewByReflowPos(cell, static_cast<int>(text->nParaIndex),
                                                         static_cast<int>(text->nElemIndex))
                            : nullptr;
  // Also covers an annotation without text indices: `text` is then null and so is `iv`, which is
  // why `text` can be used below without a test.
  if (!iv || !iv->docPageData()) return false;
  // The engine finds the note's element on the page as laid out now.
  const QXKRefPosObject at(0, static_cast<uint32_t>(n.nPageNumber), 0,
                           static_cast<uint32_t>(text->nParaIndex),
                           static_cast<uint32_t>(text->nElemIndex));
  Rect r;
  if (!e->getRectfromAnn(at, *iv->docPageData(), &r)) return false;
  *point = iv->convertRectTo(r, cell).origin;
  return true;
}

Rect QXKDocController::getInitNoteRect(qx::ui::View* c) {
  auto* cell = dynamic_cast<QXKDocPageGroupView*>(c);
  if (!cell) return {};
  // rcInitFrame is held in scene coordinates and is wanted in those of the cell.
  return cell->convertRectFrom(cell->rcInitFrame, sceneView());
}

Rect QXKDocController::openNoteBegin(AnnotationView* v) {
  bOpenNote = true;
  isIgnoringSingleTap_ = true;
  qx::ui::View* scene = sceneView();
  if (!v || !scene) return {};
  auto* note = dynamic_cast<AnnNoteView*>(v);
  // The note's own parent is preferred and the animation view is the fallback. closingNoteBegin
  // chooses the same way, so the view returns to where it came from; change both together.
  qx::ui::View* parent = note && note->parentView() ? note->parentView()
                         : view()                   ? view()->getAnimationView()
                                                    : nullptr;
  Reparent(v, scene);
  // Returns the area of the whole scene in the coordinates of the parent the note has just left.
  // The scene's frame is relative to its superview, so that is the view to convert from.
  return parent ? parent->convertRectFrom(scene->frame(), scene->superview()) : scene->frame();
}

void QXKDocController::closingNoteBegin(AnnotationView* v) {
  // Both flags are reset before anything can return, or taps would stay blocked after a close
  // without a view.
  bOpenNote = false;
  isIgnoringSingleTap_ = false;
  if (!v) return;
  auto* noteView = dynamic_cast<AnnNoteView*>(v);
  qx::ui::View* parent = noteView && noteView->parentView() ? noteView->parentView()
                         : view()                           ? view()->getAnimationView()
                                                            : nullptr;
  Reparent(v, parent);
  auto* note = dynamic_cast<QXKAnnNoteObject*>(v->dataObject());
  if (!note) return;
  // A note created from the menu reaches the store here, on its first close, and is reported as
  // made. Later closes just update the stored entry.
  if (note->bAddedNew) {
    insertAnnObject(note);
    note->bAddedNew = false;  // a second close edits what the first one stored
  } else {
    updateAnnObjectData(note);
  }
}

// Touches neither the store nor the views: it lets taps through again and drops the selection.
// Removing a stored annotation is the work of deleteAnnObject.
void QXKDocController::deleteNote(AnnotationView*) {
  bOpenNote = false;
  isIgnoringSingleTap_ = false;
  selectionController_.clearSelectText();
}

void QXKDocController::deleteAnnObject(AnnotationView* v) {
  bOpenNote = false;
  isIgnoringSingleTap_ = false;
  QXKAnnotationObject* a = v ? v->dataObject() : nullptr;
  if (!a) return;
  // Copied first, because the views are looked up by these values after the object has gone
  // through deleteAnnot.
  const int index = static_cast<int>(a->nIndex), page = a->nPageNumber;
  if (QXKDocEngine* e = engine(); e && e->annotation()) e->annotation()->deleteAnnot(a);
  // The views go last: `a` belongs to one of them.
  if (annotationController_) annotationController_->removeAnnotAtIndex(index, page);
}

// ---- Freehand strokes

void QXKDocController::touchPencilBegan(AnnotationView*) {
  if (getDocStrategy() == QXKStrategyReflow) return;
  if (QXKReadingDocView* v = view()) {
    // With scrolling on, the finger would move the page instead of drawing. touchPencilEnd turns
    // it on again, so the two calls have to come in pairs.
    v->setScrollEnabled(false);
  }
  isIgnoringSingleTap_ = true;
}

void QXKDocController::touchPencilEnd(AnnotationView* av) {
  isIgnoringSingleTap_ = true;
  QXKReadingDocView* v = view();
  QXKDocEngine* e = engine();
  // In reflow touchPencilBegan did not stop the scrolling, so there is nothing to restore.
  if (getDocStrategy() == QXKStrategyReflow || !v || !av) return;
  auto* a = dynamic_cast<QXKAnnPencilObject*>(av->dataObject());
  if (a && e) {
    QXKDocPageView* iv = v->getImageViewByNumber(a->nPageNumber);
    const Rect pageRect = v->getRectFromPageNumber(a->nPageNumber);
    std::vector<Point> points;
    for (const Rect& r : a->dataArray) {
      // The points are relative to the stroke's own view, and adding its origin gives animation
      // view coordinates: (10, 5) in a view at (100, 50) becomes (110, 55).
      Point p(r.x() + av->frame().x(), r.y() + av->frame().y());
      if (iv) p = iv->convertPointFrom(p, v->getAnimationView());
      points.push_back(e->deviceToLogicalPoint(p, pageRect, a->nPageNumber));
    }
    // An empty list does not replace the stored points, so an end call without data cannot wipe a
    // stroke.
    if (!points.empty()) a->arrayPoints = std::move(points);
    updateAnnObjectData(a);
  }
  v->setScrollEnabled(true);
}

// Ends the editing of an annotation. Only strokes go further: their points are mapped from the
// scene to page units for the store and to the animation view for display, and the view is moved
// to match.
void QXKDocController::doneAnnOjectWithView(AnnotationView* av) {
  isIgnoringSingleTap_ = false;
  bOpenNote = false;
  selectionController_.clearSelectText();
  QXKAnnotationObject* a = av ? av->dataObject() : nullptr;
  if (!a) return;
  auto* pencil = dynamic_cast<QXKAnnPencilObject*>(a);
  if (!pencil) return;
  QXKReadingDocView* v = view();
  QXKDocEngine* e = engine();
  if (pencil->dataArray.size() <= 1 || !v) {
    // A tap is not a stroke: nothing is kept of it. The view goes once its own call has
    // returned, as its caller still uses it.
    std::weak_ptr<qx::ui::View> gone = av->self();
    // The view is held weakly, as it may be gone by the time the posted call runs; then there is
    // nothing left to remove.
    postToMain([this, gone] {
      auto held = gone.lock();
      if (held && annotationController_)
        annotationController_->removeAnnfromArray(static_cast<AnnotationView*>(held.get()));
    });
    return;
  }
  const Rect pageRect = v->getRectFromPageNumber(pencil->nPageNumber);
  std::vector<Point> mapped;
  for (Rect& r : pencil->dataArray) {
    // A copy, because the origin is overwritten below while both mappings start from the scene
    // position.
    const Point p = r.origin;
    if (e)
      mapped.push_back(
          e->deviceToLogicalPoint(v->convertPointFromSuperView(p), pageRect, pencil->nPageNumber));
    if (v->getAnimationView()) r.origin = v->getAnimationView()->convertPointFrom(p, sceneView());
  }
  Reparent(av, v->getAnimationView());
  av->setNeedsDisplay();
  pencil->arrayPoints = std::move(mapped);
  // Comes after arrayPoints is set, since those page-unit points are what the stroke is redrawn
  // from when its page is shown again.
  insertAnnObject(pencil);
}

// A cancelled menu lets the next tap through; otherwise the next tap is kept by hitOnText, once.
void QXKDocController::cancelEditMenu(bool cancelled) {
  if (cancelled) {
    isMenuWillHide_ = true;
    isIgnoringSingleTap_ = false;
  } else {
    isIgnoringSingleTap_ = true;
  }
}

void QXKDocController::shareMenu(AnnotationView* v) {
  isIgnoringSingleTap_ = false;
  QXKDocEngine* e = engine();
  if (!v || !v->dataObject() || !e || !e->annotation()) return;
  std::optional<std::string> text = e->annotation()->getContentTextforAnnObject(v->dataObject());
  // No text means nothing is shared, but an empty string that is present is still passed on.
  if (text && scene_ && scene_->publicDelegate()) scene_->publicDelegate()->selectShareItem(*text);
}

qx::ui::View* QXKDocController::getShowMenuView() { return sceneView(); }

bool QXKDocController::isNeedHandleCrossPageAnnot() {
  // A KTVF mark across two pages stays one object with one reference. For other formats
  // annotateSelection has already split it into one object per page.
  return engine() && engine()->docType() == QXKDocKTVF;
}

// ---- The annotation list

std::unique_ptr<AnnotationViewController> QXKDocController::getAnnotationViewController() {
  QXKDocEngine* e = engine();
  // The same two formats are left out by drawAnnDelayed, so a book without a list shows no stored
  // annotations either.
  if (!e || e->docType() == QXKDocEPUB || e->docType() == QXKDocTXT) return nullptr;
  auto list = std::make_unique<AnnotationViewController>();
  list->delegate = this;
  // Made once and reused by later lists. The list gets plain pointers to this object and to the
  // controller, so the controller has to outlive it.
  if (!listScene_) listScene_ = std::make_unique<ListScene>(scene_);
  list->sceneDelegate = listScene_.get();
  return list;
}

void QXKDocController::popAnnotationViewController(AnnotationViewController*) {
  if (scene_ && scene_->publicDelegate()) scene_->publicDelegate()->popAnnotationViewController();
}

std::unique_ptr<QXKAnnotationObjects> QXKDocController::getAnnotationsByPageNumber(int page) {
  QXKDocEngine* e = engine();
  if (!e || !e->annotation()) return nullptr;
  return e->annotation()->getAnnObjectsfromPageNumber(page);
}

// Called from the list with an object the list supplied. Index and page are read before the store
// deletes it, then its view is removed and the page image drawn again.
void QXKDocController::deleteAnnotation(QXKAnnotationObject* a) {
  QXKDocEngine* e = engine();
  if (!a || !e || !e->annotation()) return;
  const int index = static_cast<int>(a->nIndex), page = a->nPageNumber;
  e->annotation()->deleteAnnot(a);
  if (annotationController_) annotationController_->removeAnnotAtIndex(index, page);
  drawPageImage();
}

// Goes to the place of the annotation picked in the list. Page, paragraph and element are gathered
// by kind, then handed to gotoPosition once the layout has been set. An unknown kind returns
// without moving or telling the delegate.
void QXKDocController::annotationViewController(AnnotationViewController*,
                                                QXKAnnotationObject* a) {
  QXKDocEngine* e = engine();
  QXKReadingDocView* v = view();
  if (!a || !e || !v || !scene_) return;
  int page = 0;
  long long para = 0, elem = 0;
  switch (a->nType) {
    case QXKAnnPencil:
      page = a->nPageNumber;
      // Strokes are not drawn in reflow, so the fixed layout is brought back first. This must
      // precede the strategy test below, which decides what the position contains.
      if (scene_->getDocStrategy() == QXKStrategyReflow) {
        scene_->switchStrategy();
        if (scene_->publicDelegate()) scene_->publicDelegate()->changedStrategy();
      }
      break;
    case QXKAnnNote: {
      page = a->nPageNumber;
      auto* n = static_cast<QXKAnnNoteObject*>(a);
      para = n->nParaIndex;
      elem = n->nElemIndex;
      break;
    }
    case QXKAnnHighlight:
    case QXKAnnUnderline:
    case QXKAnnCrossline: {
      auto* t = static_cast<QXKAnnTextBlockObject*>(a);
      const bool ref = t->refObject && t->refObject->startPos;
      // For KTVF the page comes from the start of the text reference if there is one, and
      // otherwise from the annotation itself.
      page = e->docType() == QXKDocKTVF && ref ? static_cast<int>(t->refObject->startPos->nPageNumber)
                                               : a->nPageNumber;
      if (ref) {
        para = t->refObject->startPos->nParaIndex;
        elem = t->refObject->startPos->nParaElemIndex;
      }
      break;
    }
    default:
      return;
  }
  QXKDictionary position;
  position["page"] = QXKValue(static_cast<long long>(page));
  // A mark on page 12, paragraph 40, element 3 gives all three values in reflow, but just page 12
  // in fixed layout, where the delegate is told to update its settings instead.
  if (e->getCurrentStrategy() == QXKStrategyReflow) {
    position["para"] = QXKValue(para);
    position["elem"] = QXKValue(elem);
  } else if (scene_->publicDelegate()) {
    scene_->publicDelegate()->updateFixedSettings();
  }
  auto settings = QXKSettingData::sharedSetting();
  const Rect b = settings->boundryRect;
  // Only the size of the stored bounds is used, with the origin at zero. The layout is set before
  // the jump so that the position is resolved against the final pages.
  setViewlayout(Rect(0, 0, b.width(), b.height()), settings->viewLayoutType);
  gotoPosition(position);
  if (scene_->publicDelegate()) scene_->publicDelegate()->didSelectedAnnotationViewController();
}

// ---- Bookmarks

void QXKDocController::bookmarkIndexes(long long* para, long long* elem) {
  *para = *elem = 0;
  QXKDocEngine* e = engine();
  if (!e || !currentDocPageData_) return;
  // A fixed KTVF page is identified by its number alone, so both indexes stay 0. Adding and
  // deleting share this method and therefore agree on the values that identify a mark.
  if (e->docType() == QXKDocKTVF && e->getCurrentStrategy() == QXKStrategyFixed) return;
  *para = e->getReflowParaIndex(*currentDocPageData_);
  *elem = e->getReflowElemIndex(*currentDocPageData_);
}

QXKDocAnnotation::Bookmark QXKDocController::addBookMark() {
  QXKDocEngine* e = engine();
  if (!e || !e->annotation()) return qx::PlistValue::Dict();
  // The page data may still be missing after this call; the mark is then made for page 0 with both
  // indexes at 0.
  if (!currentDocPageData_) setCurrentPageData();
  const int page = currentDocPageData_ ? currentDocPageData_->nPageNumber : 0;
  long long para = 0, elem = 0;
  bookmarkIndexes(&para, &elem);
  // A text book's page numbers are byte offsets, which the catalogue does not know: its marks
  // take their title from the page's own first words.
  std::string title = e->docType() == QXKDocTXT
                          ? (currentDocPageData_ ? e->getBookMarkContentfromPage(*currentDocPageData_)
                                                 : std::string())
                          : e->getCatalogTextByNumber(page);
  if (title.empty()) title = QXKLocalizedString("STRING_NO_TITLE");
  QXKDocAnnotation::Bookmark mark = QXKDocAnnotation::makeBookmark(page, para, elem, title);
  qx::PlistValue reflow;
  reflow.type = qx::PlistValue::kBool;
  // A kBool value carries its truth in the integer field, 1 for reflow and 0 otherwise. It is set
  // before the mark is added, so the stored mark has it too.
  reflow.integer = scene_ && scene_->getDocStrategy() == QXKStrategyReflow;
  mark.Set("isReflow", reflow);
  e->annotation()->addBookMark(mark);
  return mark;
}

bool QXKDocController::addBookMarkWhenReading() {
  QXKDocAnnotation::Bookmark mark = addBookMark();
  // addBookMark returns an empty dictionary when there is no engine or store, and a mark that was
  // made holds at least its isReflow entry.
  return !mark.entries.empty();
}

void QXKDocController::deleteBookMark(int index) {
  QXKDocEngine* e = engine();
  if (!e || !e->annotation()) return;
  // The index -1 stands for the page being read, which is then identified by page, paragraph and
  // element. Other values go to the store as a position in its list.
  if (index != -1) {
    e->annotation()->deleteBookMark(index);
    return;
  }
  if (!currentDocPageData_) setCurrentPageData();
  if (!currentDocPageData_) return;
  long long para = 0, elem = 0;
  bookmarkIndexes(&para, &elem);
  e->deleteBookMark(currentDocPageData_->nPageNumber, para, elem);
}
