// ContentsList: the list table and the navigation the contents panels (bookmarks, catalog)
// share, so a turn or a back tap behaves the same in each.
#pragma once
#include <functional>
#include <memory>

#include "platform/ui/controllers/tableview.h"
#include "platform/ui/controllers/viewcontroller.h"

namespace contents {

/// The clear grouped list table at its place for the device, added to v; it answers to
/// source and delegate (both borrowed).
std::shared_ptr<qx::ui::TableView> AddListTable(qx::ui::View& v, qx::ui::TableViewDataSource* source,
                                                qx::ui::TableViewDelegate* delegate);
/// After a turn on a phone the table fills the space between the header and the bottom bar.
void FitListTableAfterTurn(qx::ui::ViewController& screen, qx::ui::TableView* table);
/// Pops one level of the panel; at its first level `leave` takes the panel away instead.
void PopOrLeave(qx::ui::ViewController& screen, const std::function<void()>& leave);

}  // namespace contents
