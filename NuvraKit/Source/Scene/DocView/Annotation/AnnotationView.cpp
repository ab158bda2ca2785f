/*
 * Turns a tap on an annotation into an edit menu and the chosen menu item into a change of the
 * data object. tapBegan keeps the start point and tapEnded decides whether it was a tap; showMenu
 * then makes this view the responder of the shared menu, which is what lets canPerformAction
 * accept its actions. performAction works from the action string alone, opening a further menu,
 * calling the delegate, or using a setter that changes the object, redraws and then reports to the
 * delegate.
 */
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnotationView.h"

#include <algorithm>
#include <cmath>

#include "NuvraKit/Source/Scene/DocView/Selection/QXKKitStrings.h"
#include "platform/ui/screen.h"

using qx::ui::EditMenu;
using qx::ui::MenuItem;
using qx::ui::Point;
using qx::ui::Rect;

namespace {

// One colour of a menu: the key of its caption, the action that identifies it in performAction,
// and its channels from 0 to 255.
struct ColorItem { const char* key; const char* action; int r, g, b; };
const ColorItem kHighlightColors[] = {
    {"STRING_READING_ANNOTATION_TOOL_COLOR_YELLOW", "selectYellowItem:", 255, 239, 113},
    {"STRING_READING_ANNOTATION_TOOL_COLOR_GREEN", "selectGreenItem:", 185, 233, 78},
    {"STRING_READING_ANNOTATION_TOOL_COLOR_BLUE", "selectBlueItem:", 163, 199, 255},
    {"STRING_READING_ANNOTATION_TOOL_COLOR_PINK", "selectPinkItem:", 255, 181, 200},
    {"STRING_READING_ANNOTATION_TOOL_COLOR_PURPLE", "selectPurpleItem:", 216, 134, 255},
};
const ColorItem kLineColors[] = {
    {"STRING_READING_ANNOTATION_TOOL_COLOR_RED", "selectlineRedItem:", 255, 0, 0},
    {"STRING_READING_ANNOTATION_TOOL_COLOR_GREEN", "selectlineGreenItem:", 0, 255, 36},
    {"STRING_READING_ANNOTATION_TOOL_COLOR_BLUE", "selectlineBlueItem:", 0, 96, 255},
    {"STRING_READING_ANNOTATION_TOOL_COLOR_ORANGE", "selectlineOrangeItem:", 255, 114, 0},
    {"STRING_READING_ANNOTATION_TOOL_COLOR_PURPLE", "selectPurpleItem:", 216, 134, 255},
};
// Pink and purple share their actions between the two menus; the colour table says which.
const ColorItem* FindColor(const std::string& action) {
  // The purple action stands in both tables with the same channels, so the first hit serves either
  // menu. Different purples would need different actions, or the highlight's would win.
  for (const ColorItem& c : kHighlightColors)
    if (action == c.action) return &c;
  for (const ColorItem& c : kLineColors)
    if (action == c.action) return &c;
  return nullptr;
}

// The position carries the meaning: index plus one is the style stored, so this order must match
// the captions in performAction.
const char* const kStyleActions[] = {"selectSolidMenuItem:", "selectDashMenuItem:",
                                     "selectDotMenuItem:", "selectDotDashMenuItem:"};
// Here too the index plus one is the value, the width level from 1 to 5.
const char* const kWidthActions[] = {"selectOnePixelMenuItem:", "selectTwoPixelMenuItem:",
                                     "selectThreePixelMenuItem:", "selectFourPixelMenuItem:",
                                     "selectFivePixelMenuItem:"};
// A new action that performAction handles by name must also be listed here, or canPerformAction
// refuses it.
const char* const kOtherActions[] = {"selectColorMenuItem:", "selectLineStyleMenuItem:",
                                     "selectLineWidthMenuItem:", "selectShareItem:",
                                     "selectDeleteItem:", "backToEditMenuItem:"};

int IndexOf(const char* const* list, size_t n, const std::string& action) {
  for (size_t i = 0; i < n; ++i)
    if (action == list[i]) return static_cast<int>(i);
  return -1;
}

bool MenusSupported() {
  return qx::ui::Device::systemVersionNumber() >= 3.2 && EditMenu::itemsAvailable();
}

MenuItem Item(const char* key, const char* action) { return {QXKKitString(key), action}; }

}  // namespace

AnnotationView::AnnotationView(const Rect& frame) : View(frame) {
  setUserInteractionEnabled(true);
}

// The shared menu can outlive this view, so the view gives up its place as responder before it
// goes.
AnnotationView::~AnnotationView() { EditMenu::shared().resignFirstResponder(this); }

bool AnnotationView::isPicked(Point p) const {
  const Rect f = frame();
  return p.x > f.x() && p.y > f.y() && p.x < f.maxX() && p.y < f.maxY();
}

double AnnotationView::lineWidth2Pixel(double width) const {
  double pixels;
  // Dividing by 72 gives inches and the factor gives pixels: width 3 on a pad at scale 1 is 3 / 72
  // * 132 = 5.5. Width 1 at scale 0.5 would be about 0.92 and is raised to 1.
  if (qx::ui::Device::isPad()) pixels = width / 72 * 132 * scale_;
  else if (qx::ui::Screen::scale() > 1.0) pixels = width / 72 * 163 * qx::ui::Screen::scale() * scale_;
  else pixels = width / 72 * 163 * scale_;
  return std::max(1.0, pixels);
}

std::vector<Rect> AnnotationView::menuRects() const {
  // A drawing's dataArray holds points as rectangles of no size, so the menu is aimed at the frame
  // instead.
  if (getObjectType() == QXKAnnPencil) return {frame()};
  return dataObject_ ? dataObject_->dataArray : std::vector<Rect>();
}

std::vector<MenuItem> AnnotationView::mainMenuItems() {
  std::vector<MenuItem> items = {Item("STRING_READING_ANNOTATION_TOOL_COLOR", "selectColorMenuItem:")};
  // Without a data object the type is 0, which leaves colour, delete and, if the delegate allows
  // it, share. A drawing gets line width and is not offered share.
  const int type = getObjectType();
  const bool share = delegate_ && delegate_->isShowShareMenu();
  if (type == QXKAnnUnderline || type == QXKAnnCrossline) {
    items.push_back(Item("STRING_READING_ANNOTATION_TOOL_LINESTYLE", "selectLineStyleMenuItem:"));
    if (share) items.push_back(Item("STRING_READING_ANNOTATION_TOOL_SHARE", "selectShareItem:"));
  } else if (type == QXKAnnPencil) {
    items.push_back(Item("STRING_READING_ANNOTATION_TOOL_LINEWIDTH", "selectLineWidthMenuItem:"));
  } else if (share) {
    items.push_back(Item("STRING_READING_ANNOTATION_TOOL_SHARE", "selectShareItem:"));
  }
  items.push_back(Item("STRING_READING_ANNOTATION_TOOL_DELETE", "selectDeleteItem:"));
  return items;
}

std::vector<MenuItem> AnnotationView::colorMenuItems() const {
  std::vector<MenuItem> items = {{"<<", "backToEditMenuItem:"}};
  if (getObjectType() == QXKAnnHighlight) {
    for (const ColorItem& c : kHighlightColors) items.push_back(Item(c.key, c.action));
  } else {
    for (const ColorItem& c : kLineColors) items.push_back(Item(c.key, c.action));
  }
  return items;
}

void AnnotationView::showMenu(std::vector<MenuItem> items, const std::vector<Rect>& rects) {
  EditMenu& menu = EditMenu::shared();
  bool down = true;
  const Rect target = delegate_ ? delegate_->getEditMenuRect(rects, &down) : Rect();
  // The view becomes responder before the menu is shown, because canPerformAction refuses every
  // action for a view that is not.
  menu.becomeFirstResponder(this);
  menu.setMenuItems(std::move(items));
  menu.setArrowDirection(down ? qx::ui::MenuArrow::Down : qx::ui::MenuArrow::Up);
  menu.setTargetRect(target, delegate_ ? delegate_->getShowMenuView() : nullptr);
  menu.setMenuVisible(true, true);
}

void AnnotationView::showEditTextMenu() {
  if (!MenusSupported()) return;
  EditMenu& menu = EditMenu::shared();
  // A menu that is up for another responder is left alone, and this call opens nothing.
  if (menu.isMenuVisible()) {
    // A second tap on the annotation whose menu shows closes it.
    if (menu.isFirstResponder(this)) menu.setMenuVisible(false, false);
    return;
  }
  showMenu(mainMenuItems(), menuRects());
}

void AnnotationView::showColorMenu() {
  if (!MenusSupported()) return;
  EditMenu& menu = EditMenu::shared();
  // Unlike showEditTextMenu, this replaces a visible menu, since it is reached from an item of the
  // main menu.
  if (menu.isMenuVisible()) menu.setMenuVisible(false, false);
  showMenu(colorMenuItems(), menuRects());
}

bool AnnotationView::canPerformAction(const std::string& action) {
  if (!EditMenu::shared().isFirstResponder(this)) return false;
  return FindColor(action) || IndexOf(kStyleActions, 4, action) >= 0 ||
         IndexOf(kWidthActions, 5, action) >= 0 || IndexOf(kOtherActions, 6, action) >= 0;
}

void AnnotationView::performAction(const std::string& action) {
  EditMenu& menu = EditMenu::shared();
  if (action == "selectColorMenuItem:") {
    showColorMenu();
  } else if (action == "selectLineStyleMenuItem:" || action == "selectLineWidthMenuItem:") {
    if (!MenusSupported()) return;
    if (menu.isMenuVisible()) menu.setMenuVisible(false, false);
    std::vector<MenuItem> items = {{"<<", "backToEditMenuItem:"}};
    if (action == "selectLineStyleMenuItem:") {
      const char* keys[] = {"STRING_READING_ANNOTATION_TOOL_LINESTYLE_SOLID",
                            "STRING_READING_ANNOTATION_TOOL_LINESTYLE_DASH",
                            "STRING_READING_ANNOTATION_TOOL_LINESTYLE_DOT",
                            "STRING_READING_ANNOTATION_TOOL_LINESTYLE_DOTDASH"};
      for (int i = 0; i < 4; ++i) items.push_back(Item(keys[i], kStyleActions[i]));
      showMenu(std::move(items), dataObject_ ? dataObject_->dataArray : std::vector<Rect>());
    } else {
      for (int i = 0; i < 5; ++i) {
        const std::string key = "STRING_READING_ANNOTATION_TOOL_LINEWIDTH_" + std::to_string(i + 1);
        items.push_back({QXKKitString(key), kWidthActions[i]});
      }
      showMenu(std::move(items), menuRects());
    }
  } else if (action == "backToEditMenuItem:") {
    // Hiding comes first: showEditTextMenu takes a visible menu of this view for a second tap and
    // would only close it.
    menu.setMenuVisible(false, false);
    showEditTextMenu();
  } else if (action == "selectShareItem:") {
    if (delegate_) delegate_->shareMenu(this);
  } else if (action == "selectDeleteItem:") {
    if (delegate_) delegate_->deleteAnnObject(this);
  } else if (const ColorItem* c = FindColor(action)) {
    setColor(c->r, c->g, c->b);
  } else if (int s = IndexOf(kStyleActions, 4, action); s >= 0) {
    // Styles count from 1: the dot action has index 2 and stores style 3.
    setLineStyle(s + 1);
  } else if (int w = IndexOf(kWidthActions, 5, action); w >= 0) {
    setLineWidth(w + 1);
  }
}

void AnnotationView::setColor(int r, int g, int b) {
  if (!dataObject_) return;
  dataObject_->setColor(qx::ui::Color::rgb255(r, g, b));
  // The object is changed before the delegate hears of it, so the delegate reads the new colour.
  setNeedsDisplay();
  if (delegate_) delegate_->updateAnnObject(this);
}

void AnnotationView::setLineStyle(int style) {
  // The cast gives null for a missing object or one that is not a line, so only line objects take
  // a style.
  if (auto* line = dynamic_cast<QXKAnnLineObject*>(dataObject_.get())) line->style = style;
  setNeedsDisplay();
  if (delegate_) delegate_->updateAnnObject(this);
}

namespace {
float WidthOf(const QXKAnnotationObject* o) {
  if (auto* p = dynamic_cast<const QXKAnnPencilObject*>(o)) return p->width();
  if (auto* l = dynamic_cast<const QXKAnnLineObject*>(o)) return l->width();
  return 1.0f;
}
}  // namespace

void AnnotationView::setLineWidth(int width) {
  if (!dataObject_) return;
  // The frame follows the line by the signed change of its pixel width, so a thinner line
  // shrinks it again instead of growing it at every change.
  const double delta = lineWidth2Pixel(width) - lineWidth2Pixel(WidthOf(dataObject_.get()));
  // The old width had to be read before setWidth below. On a pad at scale 1, going from 1 to 3
  // gives a delta of about 3.67, so width and height each grow by 7.33 while the origin stays;
  // going back takes the same amount off.
  Rect f = frame();
  f.size.width += 2 * delta;
  f.size.height += 2 * delta;
  setFrame(f);
  if (auto* p = dynamic_cast<QXKAnnPencilObject*>(dataObject_.get())) p->setWidth(width);
  else if (auto* l = dynamic_cast<QXKAnnLineObject*>(dataObject_.get())) l->setWidth(width);
  setNeedsDisplay();
  if (delegate_) delegate_->updateAnnObject(this);
}

// ---- Taps

void AnnotationView::tapBegan(const qx::ui::Touch& t) {
  // Kept in view coordinates for the distance test in tapEnded.
  ptStart_ = t.locationIn(this);
  if (superview()) superview()->touchesBegan(t);
}

void AnnotationView::tapMoved(const qx::ui::Touch& t) {
  if (superview()) superview()->touchesMoved(t);
}

void AnnotationView::tapCancelled(const qx::ui::Touch&) {
  if (delegate_) delegate_->cancelEditMenu(true);
}

void AnnotationView::tapEnded(const qx::ui::Touch& t) {
  // With no delegate, or with menus switched off, the touch is not judged and its end goes on to
  // the superview.
  if (!delegate_ || !delegate_->isShowEditMenu()) {
    if (superview()) superview()->touchesEnded(t);
    return;
  }
  const Point p = t.locationIn(this);
  // The axes are tested apart: 19.9 truncates to 19 and still counts, 20 does not, and a move of
  // 19 on both axes is a tap. isPicked is virtual, so a line view can demand a hit on its text
  // rather than its frame.
  const bool tap = t.touchCount == 1 && std::fabs(std::trunc(p.x - ptStart_.x)) < kTapSlop &&
                   std::fabs(std::trunc(p.y - ptStart_.y)) < kTapSlop && isPicked(p);
  if (tap) {
    // The delegate is told before the menu is built, so it can prepare before showMenu asks it for
    // the target rectangle.
    delegate_->didShowEditMenu(this);
    showEditTextMenu();
    isInCurrentRect_ = true;
    delegate_->cancelEditMenu(false);
  } else {
    isInCurrentRect_ = false;
    delegate_->cancelEditMenu(true);
  }
}
