// What the demo tour's steps share: finding what a person sees (visible views, a table's
// rows, a button by its caption, the alert on top) and tapping it as a finger does.
#pragma once
#include <algorithm>
#include <functional>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/label.h"
#include "platform/ui/testdriver.h"

namespace demotour {

using qx::ui::View;

inline void Collect(View* v, const std::function<void(View*)>& each) {
  if (!v || !qx::ui::UITestDriver::isVisible(v)) return;
  each(v);
  for (const qx::ui::ViewPtr& s : v->subviews()) Collect(s.get(), each);
}

template <class T>
T* FindVisible(View* root) {
  T* found = nullptr;
  Collect(root, [&](View* v) {
    if (!found) found = dynamic_cast<T*>(v);
  });
  return found;
}

// A tab navigation's root screen when it is a T.
template <class T>
T* RootOf(qx::ui::NavigationController* nav) {
  return nav && !nav->viewControllers().empty() ? dynamic_cast<T*>(nav->viewControllers()[0].get()) : nullptr;
}

template <class T>
T* TopOf(qx::ui::NavigationController* nav) {
  return nav ? dynamic_cast<T*>(nav->topViewController()) : nullptr;
}

// The number a badge inside `button` shows; -1 without one.
inline int BadgeOf(View* button) {
  int badge = -1;
  Collect(button, [&](View* v) {
    auto* l = dynamic_cast<qx::ui::Label*>(v);
    if (!l || l->text().empty() || badge >= 0) return;
    if (std::all_of(l->text().begin(), l->text().end(), [](char c) { return c >= '0' && c <= '9'; }))
      badge = std::stoi(l->text());
  });
  return badge;
}

// The texts shown in and below `v`, joined.
inline std::string TextsOf(View* v) {
  std::string text;
  Collect(v, [&](View* s) {
    if (!s->displayText().empty()) text += (text.empty() ? "" : " ") + s->displayText();
  });
  return text;
}

// The visible button below `root` whose caption is `title` (or holds it, with `contains`).
inline qx::ui::Button* ButtonTitled(View* root, const std::string& title, bool contains = false) {
  qx::ui::Button* found = nullptr;
  Collect(root, [&](View* v) {
    auto* b = dynamic_cast<qx::ui::Button*>(v);
    if (found || !b) return;
    // A caption of its own, or the labels it holds.
    for (const std::string& shown : {b->titleForState(qx::ui::StateNormal), TextsOf(b)})
      if (!shown.empty() && (shown == title || (contains && shown.find(title) != std::string::npos))) found = b;
  });
  return found;
}

// The cell of a row, scrolled into the table's sight first (to its top when it is beyond the
// table's edge), as a finger finds it; null for a row the table does not have.
inline qx::ui::TableViewCell* ShownCell(qx::ui::TableView* table, int row) {
  if (!table || row < 0 || table->numberOfSections() == 0 || row >= table->numberOfRowsInSection(0)) return nullptr;
  const qx::ui::IndexPath ip = qx::ui::IndexPath::forRow(row, 0);
  table->scrollToRowAtIndexPath(ip, qx::ui::TableViewScrollPosition::None, false);
  table->layoutIfNeeded();
  qx::ui::TableViewCell* cell = table->cellForRowAtIndexPath(ip);
  const qx::ui::Rect seen = table->bounds();
  if (!cell || cell->frame().maxY() > seen.maxY() || cell->frame().y() < seen.y()) {
    table->scrollToRowAtIndexPath(ip, qx::ui::TableViewScrollPosition::Top, false);
    table->layoutIfNeeded();
    cell = table->cellForRowAtIndexPath(ip);
  }
  // A row just come into sight may still be fading in.
  if (cell && TextsOf(cell).empty()) {
    qx::ui::UITestDriver::advance(0.5);
    cell = table->cellForRowAtIndexPath(ip);
  }
  return cell;
}

// The row of the first visible table below `root` whose texts hold `text`; -1 when none.
inline int RowHolding(View* root, const std::string& text) {
  auto* table = FindVisible<qx::ui::TableView>(root);
  if (!table || table->numberOfSections() == 0) return -1;
  table->layoutIfNeeded();
  for (int r = 0; r < table->numberOfRowsInSection(0); ++r)
    if (TextsOf(ShownCell(table, r)).find(text) != std::string::npos) return r;
  return -1;
}

// The alert or sheet on top, or null.
inline qx::ui::ModalChoiceView* TopAlert() {
  auto shown = qx::ui::ModalChoiceView::visible();
  return shown.empty() ? nullptr : shown.back();
}

}  // namespace demotour
