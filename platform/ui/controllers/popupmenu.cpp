// PopupMenu: a layer the size of the host (turned with the screen when asked) catches the
// taps around the panel; the panel sits under the anchor, kept inside the layer.
#include "platform/ui/controllers/popupmenu.h"

#include <cmath>

#include "platform/ui/button.h"
#include "platform/ui/color.h"

namespace qx::ui {

namespace {
PopupMenu* g_current = nullptr;
}

PopupMenu::PopupMenu() { setBackgroundColor(Color::clear()); }

PopupMenu::~PopupMenu() {
  if (g_current == this) g_current = nullptr;
}

PopupMenu* PopupMenu::current() { return g_current; }

std::shared_ptr<PopupMenu> PopupMenu::show(View* host, const Rect& anchor, const AffineTransform& rotation,
                                           std::vector<PopupMenuItem> items) {
  if (!host || items.empty()) return nullptr;
  if (g_current) g_current->dismiss();
  auto menu = View::make<PopupMenu>();
  Rect hb = host->bounds();
  // A quarter turn swaps the layer's sides so that, turned, it covers the host again.
  bool quarter = std::fabs(rotation.b) > 0.5;
  Size size = quarter ? Size(hb.height(), hb.width()) : hb.size;
  menu->setFrame(Rect(0, 0, size.width, size.height));
  menu->setCenter(Point(hb.x() + hb.width() / 2, hb.y() + hb.height() / 2));
  menu->setTransform(rotation);
  host->addSubview(menu);
  menu->items_ = std::move(items);

  Rect a = menu->convertRectFrom(anchor, host);
  double height = kRowHeight * double(menu->items_.size());
  double x = std::min(std::max(0.0, a.maxX() - kWidth), size.width - kWidth);
  double y = a.maxY();
  if (y + height > size.height) y = std::max(0.0, a.y() - height);  // no room below: above
  menu->panel_ = View::make<View>(Rect(x, y, kWidth, height));
  menu->panel_->setBackgroundColor(Color::rgba(0.15, 0.15, 0.15, 0.92));
  menu->panel_->setCornerRadius(4);
  menu->panel_->setClipsToBounds(true);
  menu->addSubview(menu->panel_);
  for (size_t i = 0; i < menu->items_.size(); i++) {
    auto row = View::make<Button>(Rect(0, kRowHeight * double(i), kWidth, kRowHeight));
    row->setTitle(menu->items_[i].title);
    row->setTitleColor(Color::whiteColor());
    if (menu->items_[i].image) row->setImage(menu->items_[i].image);
    row->setContentHorizontalAlignment(ContentHAlign::Left);
    row->setContentEdgeInsets(EdgeInsets(0, 10, 0, 0));
    row->setTitleEdgeInsets(EdgeInsets(0, 8, 0, 0));
    row->setTag(int(i) + 1);
    PopupMenu* self = menu.get();
    row->addAction(TouchUpInside, [self, i](Control&) { self->choose(i); });
    menu->panel_->addSubview(row);
  }
  g_current = menu.get();
  return menu;
}

void PopupMenu::dismiss() {
  if (g_current == this) g_current = nullptr;
  ViewPtr keep = self();  // the superview may hold the last reference
  removeFromSuperview();
}

void PopupMenu::choose(size_t index) {
  std::function<void()> action = index < items_.size() ? items_[index].action : nullptr;
  dismiss();
  if (action) action();  // may show a screen over the host; touch nothing after this
}

void PopupMenu::touchesEnded(const Touch& t) {
  (void)t;
  dismiss();
}

}  // namespace qx::ui
