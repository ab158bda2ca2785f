// Design note. Three coordinate spaces meet here: the scene view (where presses arrive and
// menus are placed), the animation view (the current page cell, where the selection is drawn)
// and each page image view (what the engine measures in). Every rectangle the engine gives is
// normalised and converted into the animation view once, and from then on the selection keeps
// only animation-view coordinates.
#include "NuvraKit/Source/Scene/DocController/QXKSelectionController.h"

#include <algorithm>
#include <cstdlib>

#include "NuvraKit/Source/Scene/DocEngine/QXKDocEngine.h"
#include "NuvraKit/Source/Scene/DocEngine/QXKDocStrategy.h"
#include "NuvraKit/Source/Scene/DocView/Paging/QXKDocPageGroupView.h"
#include "NuvraKit/Source/Scene/DocView/Paging/QXKDocPageView.h"
#include "NuvraKit/Source/Scene/DocView/Selection/QXKKitStrings.h"
#include "NuvraKit/Source/Scene/DocView/Selection/QXKSearchResultView.h"
#include "NuvraKit/Source/Scene/DocController/QXKSceneHost.h"
#include "platform/ui/pasteboard.h"

using qx::ui::EditMenu;
using qx::ui::MenuItem;
using qx::ui::Point;
using qx::ui::Rect;

namespace {

// Forwards each delegate call to the host, so the rest of the controller deals with one interface
// whichever setDelegate was used. The host pointer is borrowed and isn't checked here, so the host
// has to outlive the adapter.
class SceneAdapter : public QXKSelectionSceneDelegate {
 public:
  explicit SceneAdapter(QXKSceneHost* scene) : scene_(scene) {}
  QXKReadingDocView* getActiveDocView() override { return scene_->getActiveDocView(); }
  qx::ui::View* getSceneView() override { return scene_->getSceneView(); }
  QXKDocEngine* getDocEngine() override { return scene_->getDocEngine(); }
  QXKStrategyCode getDocStrategy() override { return scene_->getDocStrategy(); }

 private:
  QXKSceneHost* scene_;
};

// Turns a rectangle with a negative height into the same area with a positive one: y 100 with
// height -20 becomes y 80 with height 20. Width is left as it is.
Rect Normalised(Rect r) {
  if (r.height() < 0) {
    r.origin.y += r.size.height;
    r.size.height = -r.size.height;
  }
  return r;
}

// Gives one rectangle for each input, in the same order. The flip comes before the conversion, so
// callers get upright rectangles to draw and measure. `from` is dereferenced, so callers check the
// page first.
std::vector<Rect> IntoView(const std::vector<Rect>& rects, const qx::ui::View* from,
                           const qx::ui::View* to) {
  std::vector<Rect> out;
  out.reserve(rects.size());
  for (const Rect& r : rects) out.push_back(from->convertRectTo(Normalised(r), to));
  return out;
}

MenuItem Item(const char* key, const char* action) { return {QXKKitString(key), action}; }

// The actions canPerformAction accepts. An item added to one of the menu builders needs its action
// here too, or this controller refuses it as responder. performAction carries out four of them
// itself and hands the others to the action handler.
const char* const kMenuActions[] = {
    "selectAllTextItem:", "copyTextMenuItem:",  "noteMenuItem:",       "backMainMenuItem:",
    "highlightMenuItem:", "crosslineMenuItem:", "underlineMenuItem:",  "annMenuItem:",
    "drawMenuItem:",      "selectSearchItem:",  "selectShareItem:",
};

}  // namespace

QXKSelectionController::QXKSelectionController() = default;

// The shared menu may still hold this object as its responder, so it is withdrawn before the
// members go.
QXKSelectionController::~QXKSelectionController() {
  EditMenu::shared().resignFirstResponder(this);
}

// Owns the adapter it wraps around the host, and delegate_ points into it, so the two are changed
// together.
void QXKSelectionController::setDelegate(QXKSceneHost* scene) {
  sceneAdapter_ = scene ? std::make_unique<SceneAdapter>(scene) : nullptr;
  delegate_ = sceneAdapter_.get();
}

// An adapter left from the other overload is dropped here. The delegate given stays the caller's
// and is not deleted by this class.
void QXKSelectionController::setDelegate(QXKSelectionSceneDelegate* delegate) {
  sceneAdapter_.reset();
  delegate_ = delegate;
}

// Null without a delegate or an active document view, so callers test the result before converting
// points.
qx::ui::View* QXKSelectionController::animationView() {
  QXKReadingDocView* v = delegate_ ? delegate_->getActiveDocView() : nullptr;
  return v ? v->getAnimationView() : nullptr;
}

QXKDocPageView* QXKSelectionController::pageUnder(Point a) {
  QXKReadingDocView* v = delegate_ ? delegate_->getActiveDocView() : nullptr;
  return v ? v->getReadingDocPageByAniPoint(a) : nullptr;
}

bool QXKSelectionController::engineAllowsAnnotation() const {
  QXKDocEngine* e = delegate_ ? delegate_->getDocEngine() : nullptr;
  return e && e->enableAnnotation;
}

// Creates the text controller on first use and registers this object for its grip events. Code
// that only wants to know whether a selection exists tests selectTextController_ directly, because
// calling this would create one.
QXKSelectionTextController& QXKSelectionController::textController() {
  if (!selectTextController_) {
    selectTextController_ = std::make_unique<QXKSelectionTextController>();
    selectTextController_->setSelectControllerDelegate(this);
  }
  return *selectTextController_;
}

void QXKSelectionController::setViewScrolling(bool on) {
  if (QXKReadingDocView* v = delegate_ ? delegate_->getActiveDocView() : nullptr)
    v->setScrollEnabled(on);
}

// ---- Selecting

QXKPageTextObject* QXKSelectionController::selectObject(Point p) {
  // The old selection goes first, so a press that finds no word leaves nothing selected. Taking it
  // away also closes an open edit menu.
  pageObject_.reset();
  if (selectTextController_) {
    selectTextController_->removeAllSelection();
    selectTextController_.reset();
  }
  selectTextByPoint(p, false);
  if (!pageObject_) return nullptr;
  // Drawing the word has also put up the magnifier, which belongs to grip drags, so it is taken
  // down again.
  if (selectTextController_)
    selectTextController_->setMagnifyVisible(false, delegate_ ? delegate_->getSceneView() : nullptr);
  return pageObject_.get();
}

bool QXKSelectionController::selectTextByPoint(Point p, bool all) {
  // Stored before any check can fail: the menu on empty space and Select All both work from the
  // last press, even one that hit no word.
  ptStart_ = p;
  qx::ui::View* anim = animationView();
  qx::ui::View* scene = delegate_ ? delegate_->getSceneView() : nullptr;
  QXKDocEngine* engine = delegate_ ? delegate_->getDocEngine() : nullptr;
  QXKDocStrategy* strategy = engine ? engine->currentStrategy() : nullptr;
  if (!anim || !scene || !strategy) return false;
  // The press goes from the scene view to the animation view, which decides the page, and then
  // into that page, where the engine measures.
  const Point a = anim->convertPointFrom(p, scene);
  QXKDocPageView* page = pageUnder(a);
  if (!page || !page->docPageData()) return false;
  const Point q = page->convertPointFrom(a, anim);

  // A press a little off a line still finds its word: each distance down first, then up.
  std::unique_ptr<QXKPageTextObject> found;
  Point start, end;
  // For a press at y 200 the order is 200, 201, 199, 202, 198 and so on to 204, 196: at most nine
  // lookups, ending at the first hit.
  for (int i = 0; i <= kWordSearchReach && !found; ++i) {
    for (int dir : {1, -1}) {
      // Cleared before each try, so end points written by a failed lookup can't be taken for those
      // of a later hit.
      start = end = Point();
      found = strategy->getWordByPoint(*page->docPageData(), Point(q.x, q.y + dir * i), &start,
                                       &end, all);
      // At distance 0 both directions are the same point, so the second lookup is skipped.
      if (found || i == 0) break;
    }
  }
  if (!found) {
    if (selectTextController_) selectTextController_->setTextInfo(nullptr);
    return false;
  }
  // A word without rectangles still counts as found and is kept in pageObject_, but nothing is
  // drawn for it.
  if (!found->textRectArray.empty()) {
    QXKSelectionTextController& tc = textController();
    std::vector<Rect> rects = IntoView(found->textRectArray, page, anim);
    tc.addSelectionText(anim->frame(), rects, anim);
    // The engine gave both ends in page coordinates. The grips work in the animation view, so the
    // ends are converted like the rectangles.
    tc.ptStart = page->convertPointTo(start, anim);
    tc.ptEnd = page->convertPointTo(end, anim);
    tc.nPageNumber = page->docPageData()->nPageNumber;
    tc.firstDocPageView = page;
    // A null second page makes crossLeftAndRightPage() false, so a new press never inherits the
    // two-page state of an earlier drag.
    tc.secondDocPageView = nullptr;
    // Replaced before the copy below is made, so the text controller's object and pageObject_ both
    // hold animation-view rectangles.
    found->textRectArray = rects;
    // Two separate objects, because each owner frees its own: the text controller's copy serves
    // the menus and copying, while pageObject_ answers getSelectText().
    tc.setTextInfo(std::make_unique<QXKPageTextObject>(*found));
  }
  pageObject_ = std::move(found);
  return true;
}

// Selects between two animation-view points. Whether this spans two pages is read from the text
// controller's page pointers, not worked out from the points, so dragging() sets those first.
bool QXKSelectionController::selectTextInView(Point s, Point e) {
  QXKSelectionTextController& tc = textController();
  qx::ui::View* anim = animationView();
  QXKDocEngine* engine = delegate_ ? delegate_->getDocEngine() : nullptr;
  QXKDocStrategy* strategy = engine ? engine->currentStrategy() : nullptr;
  if (!anim || !strategy) return false;

  if (tc.crossLeftAndRightPage()) {
    // Facing pages are ordered by x. With s.x 700 and e.x 200, e is on the left page, so the text
    // runs from e to that page's end and from the next page's start to s.
    const Point first = s.x <= e.x ? s : e;
    const Point second = s.x <= e.x ? e : s;
    QXKDocPageView* pageA = pageUnder(first);
    QXKDocPageView* pageB = pageUnder(second);
    if (!pageA || !pageB || !pageA->docPageData() || !pageB->docPageData()) return false;
    auto partA = strategy->selectTextToPageEnd(*pageA->docPageData(),
                                               pageA->convertPointFrom(first, anim));
    auto partB = strategy->selectTextFromPageStart(*pageB->docPageData(),
                                                   pageB->convertPointFrom(second, anim));
    // Stands in for a side where the engine found nothing, since the merge takes two objects by
    // reference.
    const QXKPageTextObject none;
    std::unique_ptr<QXKPageTextObject> merged =
        engine->mergeTextInfo(partA ? *partA : none, partB ? *partB : none);
    if (!merged) merged = std::make_unique<QXKPageTextObject>();
    std::vector<Rect> rects;
    // Each part is converted from its own page, as the two pages have different origins. The
    // joined list, left part first, then replaces whatever rectangles the merge produced.
    if (partA) rects = IntoView(partA->textRectArray, pageA, anim);
    if (partB) {
      std::vector<Rect> b = IntoView(partB->textRectArray, pageB, anim);
      rects.insert(rects.end(), b.begin(), b.end());
    }
    merged->textRectArray = rects;
    if (!rects.empty()) {
      tc.addSelectionText(anim->frame(), rects, anim);
      // The ends are stored as dragged, not sorted. During a drag the text controller supplies the
      // resting end from ptStart or ptEnd, so swapping them here would lose that end once the
      // grips cross. setSelectionPoint() sorts them when the drag is over.
      tc.ptStart = s;
      tc.ptEnd = e;
      tc.setTextInfo(std::move(merged));
    } else {
      // With nothing to draw the text is dropped too, so Copy can't take text from the previous
      // position.
      tc.setTextInfo(nullptr);
    }
    return true;
  }

  QXKDocPageView* page = pageUnder(s);
  if (!page || !page->docPageData()) {
    tc.setTextInfo(nullptr);
    return false;
  }
  // The line hit test gets the upper point first, whichever grip is above. At equal heights s
  // stays first.
  const Point first = s.y <= e.y ? s : e;
  const Point second = s.y <= e.y ? e : s;
  std::unique_ptr<QXKPageTextObject> text =
      strategy->hitTestByLine(*page->docPageData(), page->convertPointFrom(first, anim),
                              page->convertPointFrom(second, anim));
  // No text between the points clears the stored text but not the drawn rectangles, which stay
  // from the last successful call.
  if (!text) {
    tc.setTextInfo(nullptr);
    return false;
  }
  if (!text->textRectArray.empty()) {
    std::vector<Rect> rects = IntoView(text->textRectArray, page, anim);
    tc.addSelectionText(anim->frame(), rects, anim);
    tc.ptStart = s;
    tc.ptEnd = e;
    text->textRectArray = rects;
    tc.setTextInfo(std::make_unique<QXKPageTextObject>(*text));
  }
  pageObject_ = std::move(text);
  return true;
}

void QXKSelectionController::selectAllTextItem() {
  // The press point is kept in scene-view coordinates, which is what the word lookup takes.
  if (selectTextByPoint(ptStart_, true)) showMainMenuOnText(ptStart_);
  // Selecting draws through addSelectionText(), which shows the magnifier, so it is removed here
  // as in selectObject().
  if (selectTextController_)
    selectTextController_->setMagnifyVisible(false, delegate_ ? delegate_->getSceneView() : nullptr);
}

// Takes the text from the text controller, which is kept up to date during drags across two pages
// as well. Without text the pasteboard keeps what it had.
void QXKSelectionController::copyTextMenuItem() {
  if (!bEnableCopy || !selectTextController_) return;
  const QXKPageTextObject* info = selectTextController_->textInfo();
  if (info && !info->strContent.empty()) qx::ui::Pasteboard::general().setString(info->strContent);
}

// Clears search marks as well as the selection. The text controller is dropped whole, so the next
// press starts with fresh end points and page pointers.
void QXKSelectionController::removeAllObject() {
  pageObject_.reset();
  QXKSearchResultObject::removeSearchResult(animationView());
  if (selectTextController_) {
    selectTextController_->removeAllSelection();
    selectTextController_.reset();
  }
}

// ---- Grips

void QXKSelectionController::beginchangeStartPoint(Point, Point) { setViewScrolling(false); }
// Scrolling stays off from the start of a grip drag, so the page can't move under the finger.
// setSelectionPoint() turns it on again at the end.
void QXKSelectionController::beginchangeEndPoint(Point, Point) { setViewScrolling(false); }

void QXKSelectionController::dragging(Point s, Point e, bool startGrip) {
  QXKSelectionTextController& tc = textController();
  // Both pages are looked up again on each move, before selecting, because selectTextInView()
  // chooses between its one-page and two-page paths by comparing them.
  tc.firstDocPageView = pageUnder(s);
  tc.secondDocPageView = pageUnder(e);
  // The lens follows the grip being dragged; placing it first keeps it on the finger.
  tc.ptMagnify = startGrip ? s : e;
  selectTextInView(s, e);
}

void QXKSelectionController::changeStartPoint(Point s, Point e) { dragging(s, e, true); }
void QXKSelectionController::changeEndPoint(Point s, Point e) { dragging(s, e, false); }
void QXKSelectionController::didChangedStartPoint(Point s, Point e) { setSelectionPoint(s, e); }
void QXKSelectionController::didChangedEndPoint(Point s, Point e) { setSelectionPoint(s, e); }

// Ends a grip drag: puts the two ends in reading order, since the grips may have crossed, then
// shows the menu and lets the view scroll again.
void QXKSelectionController::setSelectionPoint(Point s, Point e) {
  QXKSelectionTextController& tc = textController();
  // Two pages order by x, left page first. On a single line, s (300, 50) and e (120, 52) swap, so
  // ptStart becomes (120, 52). On one page, an e with either coordinate at 0 leaves the stored
  // ends alone.
  if (tc.crossLeftAndRightPage()) {
    tc.ptStart = s.x <= e.x ? s : e;
    tc.ptEnd = s.x <= e.x ? e : s;
  } else if (e.x != 0 && e.y != 0) {
    // One line orders by x; several lines by y.
    const bool sFirst = tc.dataArray.size() < 2 ? s.x <= e.x : s.y <= e.y;
    tc.ptStart = sFirst ? s : e;
    tc.ptEnd = sFirst ? e : s;
  }
  // Looked up after the sort, so the first page is the one under ptStart.
  tc.firstDocPageView = pageUnder(tc.ptStart);
  tc.secondDocPageView = pageUnder(tc.ptEnd);
  showMainMenuOnText(ptStart_);
  setViewScrolling(true);
}

// Forgets the selected word only. The drawn selection and the text controller stay.
void QXKSelectionController::selectCancelled(Point) { clearSelectText(); }

// Takes the views away but keeps the text controller. Without a visible selection it returns early
// and bEnableDeleting is not set.
void QXKSelectionController::cancelSelectText(qx::ui::View*) {
  if (!selectTextController_ || !selectTextController_->hasSelection()) return;
  bEnableDeleting = true;
  selectTextController_->removeAllSelection();
}

// ---- Menus

std::vector<MenuItem> QXKSelectionController::textMenuItems() const {
  // Comes back empty when every switch is off, and showMenu() relies on that to show no text menu.
  std::vector<MenuItem> items;
  if (bEnableCopy) items.push_back(Item("STRING_READING_ANNOTATION_TOOL_COPYTEXT", "copyTextMenuItem:"));
  // Annotation needs both the document engine's permission and this controller's own switch.
  if (engineAllowsAnnotation() && bEnableAnnotation) {
    items.push_back(Item("STRING_READING_ANNOTATION_TOOL_ANNOTATION", "annMenuItem:"));
    items.push_back(Item("STRING_READING_ANNOTATION_TOOL_NOTE", "noteMenuItem:"));
  }
  if (bEnableShared) items.push_back(Item("STRING_READING_ANNOTATION_TOOL_SHARE", "selectShareItem:"));
  if (bEnableSearching)
    items.push_back(Item("STRING_READING_ANNOTATION_TOOL_SEARCH", "selectSearchItem:"));
  return items;
}

std::vector<MenuItem> QXKSelectionController::spaceMenuItems() const {
  std::vector<MenuItem> items;
  if (bEnableSelection)
    items.push_back(Item("STRING_READING_ANNOTATION_TOOL_SELECTALL", "selectAllTextItem:"));
  // Drawing is offered only for the fixed strategy. Without a delegate the strategy is unknown and
  // the item is left out.
  const bool fixed = delegate_ && delegate_->getDocStrategy() == QXKStrategyFixed;
  if (fixed && engineAllowsAnnotation() && bEnableAnnotation)
    items.push_back(Item("STRING_READING_ANNOTATION_TOOL_DRAW", "drawMenuItem:"));
  if (bEnableShared) items.push_back(Item("STRING_READING_ANNOTATION_TOOL_SHARE", "selectShareItem:"));
  return items;
}

std::vector<MenuItem> QXKSelectionController::annotationMenuItems() const {
  // Tests no annotation switch, because the text menu offers the way here only when annotation is
  // allowed. The first item leads back to that text menu.
  std::vector<MenuItem> items = {
      {"<<", "backMainMenuItem:"},
      Item("STRING_READING_ANNOTATION_TOOL_HIGHLIGHT", "highlightMenuItem:"),
      Item("STRING_READING_ANNOTATION_TOOL_CROSSLINE", "crosslineMenuItem:"),
      Item("STRING_READING_ANNOTATION_TOOL_UNDERLINE", "underlineMenuItem:"),
  };
  if (delegate_ && delegate_->getDocStrategy() == QXKStrategyFixed)
    items.push_back(Item("STRING_READING_ANNOTATION_TOOL_DRAW", "drawMenuItem:"));
  return items;
}

// The point is not used in these calls: getMenuShowRect() places the menu by the live selection or
// by the last press.
void QXKSelectionController::showMainMenuOnText(Point) { showMenu(Menu::Text); }
void QXKSelectionController::showMainMenuOnSpace(Point) { showMenu(Menu::Space); }
void QXKSelectionController::showAnnotaionMenu() { showMenu(Menu::Annotation); }

void QXKSelectionController::showMenu(Menu which) {
  if (!EditMenu::itemsAvailable()) return;
  std::vector<MenuItem> items = which == Menu::Text    ? textMenuItems()
                                : which == Menu::Space ? spaceMenuItems()
                                                       : annotationMenuItems();
  EditMenu& menu = EditMenu::shared();
  // The old menu is closed before the empty check below, so a text menu without items leaves no
  // earlier menu on screen.
  if (menu.isMenuVisible()) menu.setMenuVisible(false, false);
  if (which == Menu::Text && items.empty()) return;
  placeAndShow(std::move(items));
}

// Shows the items the shared menu already holds, placed anew, so whichever menu was set last
// returns beside the current selection.
void QXKSelectionController::showSelectionMenu() {
  if (!EditMenu::itemsAvailable()) return;
  EditMenu& menu = EditMenu::shared();
  if (menu.isMenuVisible()) menu.setMenuVisible(false, false);
  placeAndShow(menu.menuItems());
}

void QXKSelectionController::placeAndShow(std::vector<MenuItem> items) {
  bool down = true;
  // Passing true lets selected text decide the position. The press point is used only when the
  // text controller holds no text.
  const Rect target = getMenuShowRect(&down, true);
  EditMenu& menu = EditMenu::shared();
  // The responder is set before the menu is shown, because canPerformAction() refuses every action
  // while this object isn't first responder.
  menu.becomeFirstResponder(responder());
  menu.setMenuItems(std::move(items));
  menu.setArrowDirection(down ? qx::ui::MenuArrow::Down : qx::ui::MenuArrow::Up);
  menu.setTargetRect(target, delegate_ ? delegate_->getSceneView() : nullptr);
  menu.setMenuVisible(true, true);
}

// Gives a rectangle of zero size, in effect the point the arrow touches. `down` is true when the
// menu sits above that point with its arrow down, false when it sits below.
Rect QXKSelectionController::getMenuShowRect(bool* down, bool onText) {
  bool d = true;
  Rect r;
  qx::ui::View* anim = animationView();
  if (selectTextController_ && selectTextController_->crossLeftAndRightPage()) {
    // A selection over two pages has no single text box to point at, so the middle is used: a 600
    // by 800 frame gives (300, 400).
    const Rect f = anim ? anim->frame() : Rect();
    r = Rect(f.width() * 0.5, f.height() * 0.5, 0, 0);
  } else if (selectTextController_ && selectTextController_->textInfo() && onText) {
    r = getMenuRectfromArray(selectTextController_->textInfo()->textRectArray, &d);
  } else if (ptStart_.y - kPointMenuMargin < 0) {
    // Too little room above the press: at y 60, 60 - 80 is negative, so the arrow goes to y 90 and
    // points up. A press at y 200 gives y 170, pointing down.
    d = false;
    r = Rect(ptStart_.x, ptStart_.y + kMenuGap, 0, 0);
  } else {
    r = Rect(ptStart_.x, ptStart_.y - kMenuGap, 0, 0);
  }
  if (down) *down = d;
  return r;
}

// The smallest box around all the rectangles, or a zero one for an empty list. (10, 20, 100, 15)
// with (5, 40, 60, 15) gives (5, 20, 105, 35).
Rect QXKSelectionController::getBoundaryBoxfromArray(const std::vector<Rect>& rects) {
  if (rects.empty()) return Rect();
  double x0 = rects[0].minX(), y0 = rects[0].minY(), x1 = rects[0].maxX(), y1 = rects[0].maxY();
  for (const Rect& r : rects) {
    x0 = std::min(x0, r.minX());
    y0 = std::min(y0, r.minY());
    x1 = std::max(x1, r.maxX());
    y1 = std::max(y1, r.maxY());
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect QXKSelectionController::getMenuRectfromArray(const std::vector<Rect>& rects, bool* down) {
  qx::ui::View* anim = animationView();
  qx::ui::View* scene = delegate_ ? delegate_->getSceneView() : nullptr;
  Rect b = getBoundaryBoxfromArray(rects);
  // The menu is placed in the scene view, so the box is converted before it is compared with the
  // scene's size.
  if (anim && scene) b = anim->convertRectTo(b, scene);
  const double lastHeight = rects.empty() ? 0 : rects.back().height();
  const double sceneW = scene ? scene->bounds().width() : b.width();
  const double sceneH = scene ? scene->bounds().height() : b.height();
  // This moves the box instead of cutting it: y -20 with height 50 becomes y 0 and still has
  // height 50.
  b.origin.x = std::max(0.0, b.x());
  b.origin.y = std::max(0.0, b.y());
  b.size.width = std::min(b.width(), sceneW);
  b.size.height = std::min(b.height(), sceneH);
  bool d = true;
  double y;
  // Short selections go above if there is room: y 300 with height 20 gives y 270. At y 60 with
  // height 20 there is none, so the menu goes below, at 80 + 30 = 110.
  if (b.height() < kMenuMargin) {
    if (b.y() - kMenuMargin < 0) {
      d = false;
      y = b.maxY() + kMenuGap;
    } else {
      y = b.y() - kMenuGap;
    }
  } else if (b.y() - kMenuMargin < 0) {
    // A tall selection near the top, in a scene 800 high: y 50 with height 400 ends at 450,
    // leaving room below, so y is 480. With height 700 it ends at 750, there is no room on either
    // side, and the menu sits in the middle at 400.
    if (b.maxY() < sceneH - kMenuMargin) {
      d = false;
      y = b.maxY() + kMenuGap;
    } else {
      y = b.y() + b.height() * 0.5;
    }
  } else if (b.y() < sceneH - kMenuMargin) {
    y = b.y() - kMenuGap;
  } else {
    d = false;
    y = b.maxY() - lastHeight;
  }
  if (down) *down = d;
  return Rect(b.x() + b.width() * 0.5, y, 0, 0);
}

bool QXKSelectionController::canPerformAction(const std::string& action) {
  if (!EditMenu::shared().isFirstResponder(this)) return false;
  return std::find(std::begin(kMenuActions), std::end(kMenuActions), action) !=
         std::end(kMenuActions);
}

// Handles the actions that change the selection or switch menus. Others, such as highlight or
// share, go to the action handler, and without one they do nothing.
void QXKSelectionController::performAction(const std::string& action) {
  if (action == "copyTextMenuItem:") copyTextMenuItem();
  else if (action == "selectAllTextItem:") selectAllTextItem();
  else if (action == "backMainMenuItem:") backMainMenuItem();
  else if (action == "annMenuItem:") annMenuItem();
  else if (actionHandler_) actionHandler_(action);
}

// ---- Search hits

namespace {
// Anything but an array gives an empty list, and a missing key counts as 0: an entry with only x
// 10 and width 50 becomes (10, 0, 50, 0).
std::vector<Rect> RectsOf(const QXKValue& v) {
  std::vector<Rect> out;
  if (auto* a = std::get_if<QXKArray>(&v.v)) {
    for (const QXKDictionary& r : *a) {
      auto get = [&r](const char* k) {
        auto it = r.find(k);
        return it == r.end() ? 0.0 : it->second.number();
      };
      out.emplace_back(get("x"), get("y"), get("width"), get("height"));
    }
  }
  return out;
}
}  // namespace

void QXKSelectionController::highlightPosition(QXKDictionary d) {
  auto pages = d.find("PageDatas");
  const QXKArray* requests = pages == d.end() ? nullptr : std::get_if<QXKArray>(&pages->second.v);
  // Without a page request the call ends here, and marks already shown stay.
  if (!requests || requests->empty()) return;
  QXKReadingDocView* view = delegate_ ? delegate_->getActiveDocView() : nullptr;
  QXKDocEngine* engine = delegate_ ? delegate_->getDocEngine() : nullptr;
  QXKDocStrategy* strategy = engine ? engine->currentStrategy() : nullptr;
  qx::ui::View* anim = animationView();
  if (!view || !anim) return;
  QXKDocPageGroupView* cell = view->getCurrentReadingPageView();
  std::vector<Rect> first, second;
  // Rectangles that come with the hit are preferred, and then `second` stays empty. Otherwise the
  // strategy searches the left page, and the right one only if the hit names more than one page.
  if (auto r = d.find("rects"); r != d.end()) {
    first = RectsOf(r->second);
  } else if (strategy && cell) {
    // A hit without rectangles is found on each page shown, as laid out there.
    auto on = [&](QXKDocPageView* page) {
      return page && page->docPageData() ? strategy->getRectsfromPosition(d, *page->docPageData())
                                         : std::vector<Rect>();
    };
    first = on(cell->imageViewLeft());
    if (requests->size() > 1) second = on(cell->imageViewRight());
  }
  std::vector<Rect> shown;
  // delegate_ needs no test here, since `view` could only be found through it. In reflow the
  // rectangles are already in the left page view's coordinates and need just the one conversion.
  if (delegate_->getDocStrategy() == QXKStrategyReflow) {
    if (QXKDocPageView* left = cell ? cell->imageViewLeft() : nullptr)
      shown = IntoView(first, left, anim);
  } else {
    auto pageKey = d.find("page");
    const int pageNumber = pageKey == d.end() ? 0 : static_cast<int>(pageKey->second.integer());
    if (QXKDocPageView* page = view->getImageViewByNumber(pageNumber); page && engine) {
      for (const Rect& r : first) {
        // Otherwise the rectangles are in the document's logical units. They are scaled to the
        // page's frame first, may come out with a negative height, and so are flipped before the
        // conversion.
        const Rect dev = engine->logicalToDeviceRect(r, page->frame(), pageNumber);
        shown.push_back(page->convertRectTo(Normalised(dev), anim));
      }
    }
  }
  if (!second.empty()) {
    if (QXKDocPageView* right = cell ? cell->imageViewRight() : nullptr) {
      std::vector<Rect> b = IntoView(second, right, anim);
      shown.insert(shown.end(), b.begin(), b.end());
    }
  }
  QXKSearchResultObject::showSearchResult(shown, getBoundaryBoxfromArray(shown), anim, true);
}
