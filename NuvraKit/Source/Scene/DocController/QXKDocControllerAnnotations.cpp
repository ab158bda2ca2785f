// The document controller's menus, annotations and bookmarks: which single taps it keeps,
// the annotations made from a selection, showing a page's stored annotations over its image,
// the annotation controller's and the annotation list's callbacks. Main thread.
#include <cinttypes>
#include <cstdio>

#include "NuvraKit/Source/Scene/DocController/QXKDocController.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "NuvraKit/Source/Shared/QXKStrings.h"
#include "platform/ui/editmenu.h"
#include "platform/ui/screen.h"

using qx::ui::Point;
using qx::ui::Rect;

namespace {
// canPerformAction compares whole strings against these names, trailing colon included, so a name
// missing here is refused even if performMenuAction has a branch for it.
const char* const kControllerActions[] = {
    "selectAllTextItem:", "copyTextMenuItem:",  "selectSearchItem:",  "drawMenuItem:",
    "selectShareItem:",   "noteMenuItem:",      "backMainMenuItem:",  "highlightMenuItem:",
    "crosslineMenuItem:", "underlineMenuItem:", "annMenuItem:"};

// The result points into `s` and lasts no longer than it does. There are two ways to have no
// style: a null pointer for a kind without a setting, such as a note, and a pointer to an empty
// optional for a kind not styled yet. Callers have to test both.
const std::optional<NuvraKitAnnObjectStyle>* StyleFor(const QXKSettingValues& s, int type) {
  switch (type) {
    case QXKAnnHighlight: return &s.highlightStyle;
    case QXKAnnUnderline: return &s.underlineStyle;
    case QXKAnnCrossline: return &s.deletelineStyle;
    case QXKAnnPencil: return &s.freehandStyle;
    default: return nullptr;
  }
}

/// The page-unit boxes of the part of `rects` (animation view) that lies on `page`, each from
/// the corner the view shows at its upper left to the opposite one, as the selection gives
/// them (a PDF page's y grows upwards: its heights come out negative).
std::vector<Rect> PagePart(QXKDocEngine* e, QXKReadingDocView* v, QXKDocPageView* page,
                           const std::vector<Rect>& rects) {
  std::vector<Rect> out;
  if (!page || !page->docPageData() || !v->getAnimationView()) return out;
  const int n = page->docPageData()->nPageNumber;
  const Rect bounds(Point(), page->frame().size);
  for (const Rect& r : rects) {
    const Rect local = page->convertRectFrom(r, v->getAnimationView());
    const Point mid(local.midX(), local.midY());
    // A box belongs to the page that holds its middle, edges included, so a box across the gutter
    // is not counted on both sides. On a page 400 wide, a box from x 390 to 430 has its middle at
    // 410 and is skipped.
    if (mid.x < 0 || mid.y < 0 || mid.x > bounds.width() || mid.y > bounds.height()) continue;
    const Point from = e->deviceToLogicalPoint(local.origin, page->frame(), n);
    const Point to = e->deviceToLogicalPoint(Point(local.maxX(), local.maxY()), page->frame(), n);
    // The height is the plain difference of the two mapped corners and keeps its sign: page y
    // values of 700 and 688 give -12. drawPagesAnnInfoByDocPage turns such boxes upright when they
    // are shown again.
    out.push_back(Rect(from.x, from.y, to.x - from.x, to.y - from.y));
  }
  return out;
}

// `type` has to be one of the three text marks, since anything but highlight and underline yields
// a crossline object. annotateSelection relies on this when it casts the result to a text block
// without a check.
std::unique_ptr<QXKAnnotationObject> NewMarked(int type) {
  switch (type) {
    case QXKAnnHighlight: return std::make_unique<QXKAnnHighlightObject>();
    case QXKAnnUnderline: return std::make_unique<QXKAnnUnderlineObject>();
    default: return std::make_unique<QXKAnnCrosslineObject>();
  }
}
}  // namespace

// The key is the view's address in hexadecimal, used as an identity and not turned back into a
// pointer. It names the view object and says nothing of the page that view shows at the moment.
std::string QXKDocController::keyFor(const qx::ui::View* v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%" PRIxPTR, reinterpret_cast<uintptr_t>(v));
  return buf;
}

qx::ui::View* QXKDocController::sceneView() const {
  return scene_ ? scene_->getSceneView() : nullptr;
}

// Created on first use, with the delegate set before the controller is handed out. The deletion
// paths test the member directly instead of calling this, so removing an annotation does not
// create a controller.
QXKAnnotationController* QXKDocController::annotationController() {
  if (!annotationController_) {
    annotationController_ = std::make_unique<QXKAnnotationController>();
    annotationController_->setDelegate(this);
  }
  return annotationController_.get();
}

// ---- Tap arbitration

bool QXKDocController::hitOnText(Point) {
  // True means the tap is kept here. A selection is looked at first: while text is selected the
  // tap is kept, and it also clears the selection if bEnableDeleting is set. That flag is spent by
  // the first such tap.
  if (!getSelectText().empty()) {
    if (selectionController_.bEnableDeleting) {
      selectionController_.bEnableDeleting = false;
      selectionController_.clearSelectText();
    }
    return true;
  }
  if (bOpenNote) return true;
  // Unlike bOpenNote, which holds back taps until the note is closed or deleted, this flag works
  // once: the first tap is kept and resets it, the next one passes. An open note returns earlier
  // and so leaves the flag unspent.
  if (isIgnoringSingleTap_) {
    isIgnoringSingleTap_ = false;
    return true;
  }
  return false;
}

// ---- Menus

bool QXKDocController::canPerformAction(const std::string& action) {
  // The menu entries belong to the text selection, so they are offered just while the selection's
  // own responder has the focus.
  if (!qx::ui::EditMenu::shared().isFirstResponder(selectionController_.responder())) return false;
  for (const char* a : kControllerActions)
    if (action == a) return true;
  return false;
}

void QXKDocController::copyTextMenuItem() {
  if (selectionController_.bEnableCopy) selectionController_.copyTextMenuItem();
}

// Names are matched one after another and an unmatched one has no effect. Sharing needs the
// permission flag, a scene and a public delegate together; if one is missing, the action ends
// silently.
void QXKDocController::performMenuAction(const std::string& action) {
  if (action == "highlightMenuItem:") highlightMenuItem();
  else if (action == "underlineMenuItem:") underlineMenuItem();
  else if (action == "crosslineMenuItem:") crosslineMenuItem();
  else if (action == "noteMenuItem:") noteMenuItem();
  else if (action == "drawMenuItem:") drawMenuItem();
  else if (action == "copyTextMenuItem:") copyTextMenuItem();
  else if (action == "selectAllTextItem:") selectionController_.selectAllTextItem();
  else if (action == "backMainMenuItem:") selectionController_.backMainMenuItem();
  else if (action == "annMenuItem:") selectionController_.annMenuItem();
  else if (action == "selectShareItem:" && selectionController_.bEnableShared && scene_ &&
           scene_->publicDelegate())
    scene_->publicDelegate()->selectShareItem(getSelectText());
}

// Builds one mark from the current selection, splits it by page where the format needs that,
// stores it, then shows it. The order matters: colour, style and page are set before the clone,
// and the clone is made before the store sees the first part.
void QXKDocController::annotateSelection(int type) {
  QXKSelectionTextController* t = selectionController_.getSelectTextController();
  // The lines below still read the boxes and text info of `t`, so this call must leave them in
  // place. For the same reason removeAllSelection stays at the very end.
  selectionController_.clearSelectText();
  if (!t || !t->firstDocPageView) return;
  std::unique_ptr<QXKAnnotationObject> made = NewMarked(type);
  auto* a = static_cast<QXKAnnTextBlockObject*>(made.get());
  a->dataArray = t->dataArray;
  if (QXKPageTextObject* info = t->textInfo()) {
    if (info->refContent) a->refObject = *info->refContent;
    a->rectsArray = info->srcRectArray;
  }
  auto settings = QXKSettingData::sharedSetting();
  if (const auto* style = StyleFor(*settings, type); style && *style) {
    a->setColor((*style)->color.toColor());
    // Highlights carry no line style. The cast holds for underline and crossline objects alone, so
    // the type test has to stay in front of it.
    if (type != QXKAnnHighlight) static_cast<QXKAnnLineObject*>(a)->style = (*style)->lineStyle;
  }
  if (t->firstDocPageView->docPageData())
    a->nPageNumber = t->firstDocPageView->docPageData()->nPageNumber;
  QXKDocPageView* first = t->firstDocPageView;
  // Null when the selection stays on one page. This pointer decides whether the mark is split and
  // whether a second page is shown at the end.
  QXKDocPageView* second = t->crossLeftAndRightPage() ? t->secondDocPageView : nullptr;
  QXKDocEngine* e = engine();
  std::unique_ptr<QXKAnnotationObject> secondPart;
  if (e && e->docType() != QXKDocKTVF && view()) {
    // A PDF keeps annotations per page: each page gets the page-unit boxes of its own part
    // of the selection, or a selection across two pages would come back on one only.
    if (second || a->rectsArray.empty()) a->rectsArray = PagePart(e, view(), first, t->dataArray);
    if (second && second->docPageData()) {
      // The clone takes over colour, line style and text reference, so both halves look alike;
      // just the page number and the boxes are replaced.
      secondPart = a->clone();
      auto* b = static_cast<QXKAnnTextBlockObject*>(secondPart.get());
      b->nPageNumber = second->docPageData()->nPageNumber;
      b->rectsArray = PagePart(e, view(), second, t->dataArray);
      // With no box on the second page there is nothing to store for it, so the half is dropped,
      // and the first object is shown over that page instead.
      if (b->rectsArray.empty()) secondPart.reset();
    }
  }
  // Stored first, so that the views' copies carry the store's identity for later edits;
  // reported once, shown over each page image the selection touched.
  insertAnnObject(a);
  // Added to the store directly, because insertAnnObject would report the same user action a
  // second time. `e` needs no test: a second part exists only if the engine did.
  if (secondPart && e->annotation()) e->annotation()->addAnnot(secondPart.get());
  showAnnObject(a, first);
  if (second) showAnnObject(secondPart ? secondPart.get() : a, second);
  t->removeAllSelection();
}

// Opens a new note at the start of the selection without storing it; closingNoteBegin does that
// once the text has been entered. PDF notes are placed by page and point, KTVF notes also by
// paragraph and element, so that they can be found after a reflow.
void QXKDocController::noteMenuItem() {
  annotationController();
  QXKSelectionTextController* t = selectionController_.getSelectTextController();
  if (!t) return;
  QXKPageTextObject* info = t->textInfo();
  auto note = std::make_unique<QXKAnnNoteObject>();
  note->strContent = info ? info->strContent : std::string();
  QXKDocEngine* e = engine();
  QXKReadingDocView* v = view();
  if (!e || e->docType() != QXKDocKTVF) {
    if (info && !info->srcRectArray.empty()) {
      if (t->firstDocPageView && t->firstDocPageView->docPageData())
        note->nPageNumber = t->firstDocPageView->docPageData()->nPageNumber;
      note->ptPosition = info->srcRectArray.front().origin;
    }
  } else {
    // These exits come before bOpenNote is set. Leaving later would make hitOnText hold back taps
    // for a note that never appeared.
    if (!info || t->dataArray.empty() || !info->refContent || !v) return;
    if (!info->refContent->startPos) return;
    const QXKRefPosObject& s = *info->refContent->startPos;
    note->nParaIndex = s.nParaIndex;
    note->nElemIndex = s.nParaElemIndex;
    if (e->getCurrentStrategy() == QXKStrategyReflow) {
      // A reflowed page is no page of the book: the note is kept on the fixed page and at the
      // fixed point where its flow position lies, so that it shows in fixed layout too.
      QXKDocPageView* iv = v->getImageViewByReflowPos(v->getCurrentReadingPageView(),
                                                      static_cast<int>(s.nParaIndex),
                                                      static_cast<int>(s.nParaElemIndex));
      int page = 1;
      Point at;
      if (iv && iv->docPageData()) e->getPointfromAnn(s, *iv->docPageData(), &page, &at);
      note->nPageNumber = page;
      note->ptPosition = at;
    } else {
      note->nPageNumber = s.nPageNumber;
      QXKDocPageView* iv = v->getImageViewByNumber(s.nPageNumber);
      if (iv && !info->textRectArray.empty()) {
        // The selection's boxes are in animation view coordinates, so the corner is first brought
        // into the page view and then mapped to page units.
        Point p = iv->convertPointFrom(info->textRectArray.front().origin, v->getAnimationView());
        note->ptPosition = e->deviceToLogicalPoint(p, iv->frame(), s.nPageNumber);
      }
    }
  }
  bOpenNote = true;
  note->bOpened = true;
  // `note` is destroyed when this method returns, so the view shown here has to work on a copy of
  // its own.
  showAnnObject(note.get(), t->firstDocPageView);
  t->removeAllSelection();
}

// Starts a freehand stroke with no points. As its dataArray is empty, showAnnObject lays the view
// over the whole scene instead of the page; doneAnnOjectWithView later maps the finished points
// and moves the view into the animation view.
void QXKDocController::drawMenuItem() {
  QXKReadingDocView* v = view();
  if (!v) return;
  auto pencil = std::make_unique<QXKAnnPencilObject>();
  const Point start = selectionController_.getStartPoint();
  pencil->nPageNumber = v->getPageNumberfromPoint(start);
  auto settings = QXKSettingData::sharedSetting();
  if (settings->freehandStyle) {
    pencil->setColor(settings->freehandStyle->color.toColor());
    pencil->setWidth(settings->freehandStyle->lineWidth);
  }
  Point ani = v->getAnimationView()
                  ? v->getAnimationView()->convertPointFrom(start, sceneView())
                  : start;
  // The start point is in scene coordinates while the page lookup wants animation view
  // coordinates, hence the conversion above. If no page lies there, showAnnObject gets null and
  // does nothing.
  showAnnObject(pencil.get(), v->getReadingDocPageByAniPoint(ani));
  if (QXKSelectionTextController* t = selectionController_.getSelectTextController())
    t->removeAllSelection();
}

// ---- Storing

void QXKDocController::reportAnnotated(int code) {
  if (scene_ && scene_->publicDelegate()) scene_->publicDelegate()->didAnnotated(code);
}

void QXKDocController::insertAnnObject(QXKAnnotationObject* a) {
  if (!a) return;
  if (QXKDocEngine* e = engine(); e && e->annotation()) e->annotation()->addAnnot(a);
  // The codes 0 to 4 are what the public delegate receives for each kind, so their numbering must
  // stay fixed. Other kinds are not reported.
  switch (a->nType) {
    case QXKAnnHighlight: reportAnnotated(0); break;
    case QXKAnnUnderline: reportAnnotated(1); break;
    case QXKAnnCrossline: reportAnnotated(2); break;
    case QXKAnnPencil: reportAnnotated(3); break;
    case QXKAnnNote: reportAnnotated(4); break;
    default: break;
  }
}

void QXKDocController::updateAnnObjectData(QXKAnnotationObject* a) {
  if (QXKDocEngine* e = engine(); e && e->annotation() && a) e->annotation()->updateAnnObject(a);
}

// Makes the edited annotation's look the default for the next one of its kind, then stores the
// annotation itself. A note has no style setting, so for it just the second step takes effect.
void QXKDocController::updateAnnObject(AnnotationView* v) {
  QXKAnnotationObject* a = v ? v->dataObject() : nullptr;
  if (!a) return;
  const int type = a->nType;
  QXKSettingData::change([a, type](QXKSettingValues& s) {
    auto* style = const_cast<std::optional<NuvraKitAnnObjectStyle>*>(StyleFor(s, type));
    if (!style) return;
    if (!*style) {
      // A style made here starts opaque, or the next annotation of the kind would not show.
      *style = NuvraKitAnnObjectStyle{};
      (*style)->color.alpha = a->color() ? static_cast<float>(a->color()->a()) : 1.0f;
    }
    // Only red, green and blue are taken over. An existing style keeps its alpha: a highlight
    // setting at 0.5 is still at 0.5 after the user picks another colour.
    if (a->color()) {
      (*style)->color.red = static_cast<float>(a->color()->r());
      (*style)->color.green = static_cast<float>(a->color()->g());
      (*style)->color.blue = static_cast<float>(a->color()->b());
    }
    if (type == QXKAnnUnderline || type == QXKAnnCrossline)
      (*style)->lineStyle = static_cast<QXKAnnLineObject*>(a)->style;
    if (type == QXKAnnPencil) (*style)->lineWidth = static_cast<QXKAnnPencilObject*>(a)->width();
  });
  updateAnnObjectData(a);
}

// ---- The display pass

void QXKDocController::showPagesAnnInfo() {
  if (isLastBookClosing_) return;
  // Each call restarts the delay, so a burst of calls while pages move leads to one pass,
  // kAnnotationPassDelay after the last of them.
  cancelTimer(&annPassTimer_);
  std::weak_ptr<bool> alive = alive_;
  // The timer may fire after the controller is gone, so the weak pointer is tested before any
  // member is touched.
  annPassTimer_ = qx::RunLoop::Main().AddTimer(kAnnotationPassDelay, [this, alive] {
    if (alive.expired()) return;
    annPassTimer_ = 0;
    drawAnnDelayed();
  });
}

void QXKDocController::drawAnnDelayed() {
  QXKDocEngine* e = engine();
  QXKReadingDocView* v = view();
  // Tested again although showPagesAnnInfo did so, because the book may have begun to close during
  // the delay.
  if (!e || !v || isLastBookClosing_) return;
  if (e->docType() == QXKDocEPUB || e->docType() == QXKDocTXT) return;
  const bool two = v->getLayout() != 0;
  getPagesAnnoInfoByDocPage(v->getImageViewFirst());
  if (two) getPagesAnnoInfoByDocPage(v->getImageViewSecond());
  for (QXKDocPageGroupView* cell : {v->getPreviousPageView(), v->getNextPageView()}) {
    if (!cell) continue;
    // The neighbouring cells are brought to the current zoom before their annotations are placed,
    // since the mapping uses the page views' frames. In the other order the marks would be laid
    // out for the old size.
    cell->setFrame(v->getZoomedFrameFromOriginal(cell->rcCellOriginal()));
    cell->zoomToFitScale(v->dScale);
    getPagesAnnoInfoByDocPage(cell->imageViewLeft());
    if (two) getPagesAnnoInfoByDocPage(cell->imageViewRight());
  }
  drawMovie();
}

void QXKDocController::getPagesAnnoInfoByDocPage(QXKDocPageView* v) {
  QXKDocEngine* e = engine();
  if (!v || !e || !e->annotation() || !v->docPageData()) return;
  const int page = v->docPageData()->nPageNumber;
  // A reflowed KTVF page shows what its flow range holds, which need not start on the fixed
  // page it reports.
  std::unique_ptr<QXKAnnotationObjects> objects =
      e->docType() == QXKDocKTVF && e->getCurrentStrategy() == QXKStrategyReflow &&
              e->currentStrategy()
          ? e->currentStrategy()->getAnnObjectsfromPage(*v->docPageData())
          : e->annotation()->getAnnObjectsfromPageNumber(page);
  if (!objects) return;
  if (e->docType() == QXKDocPDF) {
    // View positions for this page image, from the page-unit boxes and points the store
    // keeps, mapped the way the selection maps text.
    for (auto& a : objects->annObjects()) {
      if (auto* t = dynamic_cast<QXKAnnTextBlockObject*>(a.get()); t && !t->rectsArray.empty()) {
        t->dataArray.clear();
        for (const Rect& r : t->rectsArray)
          t->dataArray.push_back(e->logicalToDeviceRect(r, v->frame(), page));
      } else if (auto* p = dynamic_cast<QXKAnnPencilObject*>(a.get());
                 p && !p->arrayPoints.empty()) {
        p->dataArray.clear();
        // A stroke's points travel as boxes of zero size, of which just the origin counts. They
        // are still relative to the page view here; drawPagesAnnInfoByDocPage moves them into its
        // superview.
        for (const Point& q : p->arrayPoints)
          p->dataArray.push_back(Rect(e->logicalToDevicePoint(q, v->frame(), page), qx::ui::Size()));
      }
    }
  }
  drawPagesAnnInfoByDocPage(v, objects->annObjects());
}

// Converts each object's dataArray in place to the coordinates of the page's superview and then
// shows it. Running it twice on the same list would shift PDF marks twice, so it needs objects
// freshly mapped by getPagesAnnoInfoByDocPage.
void QXKDocController::drawPagesAnnInfoByDocPage(QXKDocPageView* v,
                                                 QXKAnnotationObjects::List& objects) {
  if (!v || objects.empty()) return;
  QXKDocEngine* e = engine();
  QXKAnnotationController* ac = annotationController();
  qx::ui::View* s = v->superview();
  const bool reflow = getDocStrategy() == QXKStrategyReflow;
  const std::string key = keyFor(v);
  for (auto& owned : objects) {
    QXKAnnotationObject* a = owned.get();
    if (!reflow && ac->alreadyDrawed(*a, key)) continue;
    // A stroke is kept as points on a fixed page and has no paragraph to follow, so it has no
    // place on a reflowed one.
    if (reflow && a->nType == QXKAnnPencil) continue;
    // This range test depends on the enum order: highlight, underline and crossline must stay
    // adjacent, with no other kind between them.
    const bool marked = a->nType >= QXKAnnHighlight && a->nType <= QXKAnnCrossline;
    if ((marked || a->nType == QXKAnnPencil) && e && s) {
      if (e->docType() == QXKDocPDF) {
        for (Rect& r : a->dataArray) {
          // Turns a box with negative height upright without moving it: y 300 with height -12
          // becomes y 288 with height 12.
          if (r.height() < 0) r = Rect(r.x(), r.y() + r.height(), r.width(), -r.height());
          r = v->convertRectTo(r, s);
        }
      } else if (a->nType == QXKAnnPencil) {
        auto* p = static_cast<QXKAnnPencilObject*>(a);
        p->bDone = true;
        p->dataArray.clear();
        for (const Point& q : p->arrayPoints) {
          Point d = e->logicalToDevicePoint(q, v->frame(), a->nPageNumber);
          p->dataArray.push_back(Rect(v->convertPointTo(d, s), qx::ui::Size()));
        }
      } else if (auto* t = dynamic_cast<QXKAnnTextBlockObject*>(a)) {
        // A KTVF mark is kept by its reference: the engine finds the range's own boxes on the
        // page as it is shown now, at this zoom and crop.
        t->dataArray.clear();
        if (t->refObject && v->docPageData())
          t->dataArray = e->getRectsfromRefContent(*t->refObject, v, *v->docPageData(), s);
      }
    }
    showAnnObject(a, v);
  }
}

void QXKDocController::showAnnObject(const QXKAnnotationObject* a, QXKDocPageView* v) {
  if (!a || !v) return;
  QXKAnnotationController* ac = annotationController();
  qx::ui::View* container = v->superview();
  // A stroke without points is one about to be drawn and goes over the scene. One that has points
  // lies on its page and shares the page's superview.
  if (a->nType == QXKAnnPencil && a->dataArray.empty()) container = sceneView();
  if (!container) return;
  qx::ui::View* layer = a->nType == QXKAnnHighlight ? v : nullptr;
  float scale = 1.0f;
  std::shared_ptr<const QXKDocPageData> shown = v->docPageData();
  if (getDocStrategy() != QXKStrategyReflow && shown) {
    // The engine works on a copy; only the zoom it sets goes back, so a field another thread
    // changed meanwhile stays.
    std::unique_ptr<QXKDocPageData> zoomed = shown->clone();
    if (QXKDocEngine* e = engine()) e->setDocZoomScale(zoomed.get());
    scale = zoomed->dDocZoomScale;
    v->changeDocPageData([scale](QXKDocPageData& d) { d.dDocZoomScale = scale; });
  }
  // Outside the iPad class the annotation views get half the zoom, so 2.4 becomes 1.2. The page
  // data above has already received the full value.
  if (!qx::ui::Device::isPad()) scale /= 2;
  const Point origin = v->superview() ? v->superview()->convertPointFrom(Point(0, 0), sceneView())
                                      : Point(0, 0);
  // The key is the one drawPagesAnnInfoByDocPage passes to alreadyDrawed, so both have to build it
  // from the same page view.
  ac->showAnnotationInView(container, origin, layer, v->frame(), scale, a, keyFor(v));
}
