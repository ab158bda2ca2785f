// ContentsList: the contents panels' shared list table and navigation.
#include "iphone/Nuvra/Classes/BookViewer/Libs/ContentsList.h"

#include "iphone/Nuvra/Classes/BookViewer/Libs/ContentsHeader.h"
#include "platform/ui/controllers/navigationcontroller.h"

using namespace qx::ui;

namespace contents {

std::shared_ptr<TableView> AddListTable(View& v, TableViewDataSource* source, TableViewDelegate* delegate) {
  auto table = View::make<TableView>(ListTableFrame(v.bounds()), TableViewStyle::Grouped);
  table->setBackgroundColor(Color::clear());
  table->setOpaque(false);
  // The background view is a layer apart from the background colour, so both are cleared to let
  // what lies behind the table show through.
  table->setBackgroundView(nullptr);
  table->setSeparatorStyle(TableViewSeparatorStyle::None);
  if (IsPad()) table->setContentInset(EdgeInsets(0, 0, -20, 0));
  else table->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  table->setDataSource(source);
  table->setDelegate(delegate);
  v.addSubview(table);
  return table;
}

void FitListTableAfterTurn(ViewController& screen, TableView* table) {
  // The tablet's table has a fixed frame that does not depend on the view's bounds, so a turn
  // leaves it alone.
  if (IsPad() || !table) return;
  const Rect bounds = screen.view()->bounds();
  table->setFrame(Rect(0, 46, bounds.width(), bounds.height() - 92));
  table->reloadData();
}

void PopOrLeave(ViewController& screen, const std::function<void()>& leave) {
  NavigationController* nav = screen.navigationController();
  // A stack of one holds just the list's first level, with nothing beneath to pop to; a panel
  // without a navigation controller is treated the same way.
  if (!nav || nav->viewControllers().size() < 2) {
    // Calling an empty std::function would throw, so without a callback the tap does nothing.
    if (leave) leave();
    return;
  }
  nav->popViewController(true);
}

}  // namespace contents
