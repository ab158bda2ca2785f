// QXFindgroupViewController: one search per change of the text, none cancelled; answers are
// matched to the text they were asked for, so a slow early answer cannot replace a later one.
#include "iphone/Interaction/group/QXFindgroupViewController.h"

#include "iphone/Classes/Common/QXSearchBar.h"
#include "iphone/Classes/Common/UITableViewCellHelpper.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXGroupManager.h"
#include "iphone/Interaction/group/QXGroupMembersCell.h"
#include "iphone/Interaction/group/QXGroupinfoViewController.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {

// Each text change empties rooms, records the text in currentKey and starts a search whose
// callbacks hold the keyword and a weak reference to the screen. A callback whose keyword still
// equals currentKey refills or clears rooms and reloads the table, whose row methods draw only on
// that vector. The bgview overlay is hidden while an answer is awaited and returns when the text
// is empty, the search fails or nothing is found.
std::shared_ptr<QXFindgroupViewController> StrongFindGroup(
    const std::weak_ptr<ViewController>& weak) {
  // The static cast relies on the pointer coming from this class's own weak_from_this(); a closed
  // screen gives null, and callers return.
  auto self = std::static_pointer_cast<QXFindgroupViewController>(weak.lock());
  if (!self) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "strong self failed");
  return self;
}

}  // namespace

// The table and search bar are shared and may outlive the screen, so their pointers back to it are
// cleared. Both are null if the view never loaded.
QXFindgroupViewController::~QXFindgroupViewController() {
  if (theTableView) {
    theTableView->setDataSource(nullptr);
    theTableView->setDelegate(nullptr);
  }
  if (theSearchBar) theSearchBar->setDelegate(nullptr);
}

void QXFindgroupViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  View* root = view();
  root->setBackgroundColor(Color::rgb255(236, 238, 238));

  theSearchBar = View::make<QXSearchBar>(Rect(0, 0, 320, 40));
  theSearchBar->setPlaceholder(qx::LocalizedString("search"));
  theSearchBar->setDelegate(this);

  theTableView = View::make<TableView>(root->bounds(), TableViewStyle::Plain);
  theTableView->setDataSource(this);
  theTableView->setDelegate(this);
  theTableView->setScrollEnabled(true);
  // As the table's header the search bar scrolls with the rows.
  theTableView->setTableHeaderView(theSearchBar);
  theTableView->setBackgroundColor(Color::clear());
  theTableView->setSeparatorStyle(TableViewSeparatorStyle::None);
  root->addSubview(theTableView);

  const Rect b = root->bounds();
  // Starts below the 40-point search bar: a root 460 high gives an overlay 420 high.
  bgview = View::make<View>(Rect(0, 40, b.width(), b.height() - 40));
  bgview->setBackgroundColor(Color::clear());
  // Touches pass through the overlay to the table beneath it.
  bgview->setUserInteractionEnabled(false);
  if (auto placeholder = tool::generatePlaceholderView(false, bgview.get()))
    bgview->addSubview(placeholder);
  theTableView->addSubview(bgview);
}

void QXFindgroupViewController::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  if (theTableView) {
    IndexPath selected = theTableView->indexPathForSelectedRow();
    // A negative row means nothing is selected; otherwise the row tapped before opening the detail
    // screen loses its highlight on return.
    if (selected.row >= 0) theTableView->deselectRowAtIndexPath(selected, animated);
  }
}

void QXFindgroupViewController::viewWillDisappear(bool animated) {
  if (theSearchBar) theSearchBar->resignFirstResponder();
  QXViewController::viewWillDisappear(animated);
}

void QXFindgroupViewController::setOverlayHidden(bool hidden) {
  if (bgview) bgview->setHidden(hidden);
}

void QXFindgroupViewController::clearResults() {
  rooms.clear();
  if (theTableView) theTableView->reloadData();
}

// ---- Search field.

void QXFindgroupViewController::searchBarTextDidBeginEditing(PlatformSearchBar& bar) {
  bar.setPlaceholder("输入群名称或群编号");
  bar.setShowsCancelButton(true, true);
}

void QXFindgroupViewController::searchBarTextDidEndEditing(PlatformSearchBar& bar) {
  bar.setPlaceholder(qx::LocalizedString("search"));
  bar.setShowsCancelButton(false, true);
}

void QXFindgroupViewController::searchBarTextDidChange(PlatformSearchBar&, const std::string& text) {
  // Rows of the previous text go at once, not when the new answer arrives.
  clearResults();
  // Must be set before searchGroup, whose callbacks compare against it.
  currentKey = text;
  // With currentKey now empty, answers still on their way no longer match and are dropped.
  if (text.empty()) {
    tool::DisimissActivityIndicator();
    setOverlayHidden(false);
    return;
  }
  setOverlayHidden(true);
  // Gives x = 502 on a pad and 150 otherwise.
  const double x = Device::isPad() ? (1024 - 20) / 2.0 : (320 - 20) / 2.0;
  tool::ShowActivityIndicatorAt(theTableView.get(), Point(x, 80));
  searchGroup(text);
}

// Only lowers the keyboard, since every text change has already started its search.
void QXFindgroupViewController::searchBarSearchButtonClicked(PlatformSearchBar& bar) {
  bar.resignFirstResponder();
}

void QXFindgroupViewController::searchBarCancelButtonClicked(PlatformSearchBar& bar) {
  // Ends editing without touching the text, currentKey or the results.
  bar.resignFirstResponder();
}

void QXFindgroupViewController::searchGroup(const std::string& keyword) {
  // A weak reference, so a pending search does not keep a closed screen alive.
  std::weak_ptr<ViewController> weak = weak_from_this();
  QXGroupManager::manager()->doSearchGroup(
      keyword,
      [weak, keyword](QXGroup& found) {
        auto self = StrongFindGroup(weak);
        // If "ab" is answered after the field became "abc", the answer is dropped. Going back to
        // "ab" makes it count again, and clearing rooms first keeps two answers for one text from
        // doubling the list.
        if (!self || self->currentKey != keyword) return;
        self->rooms.clear();
        for (int i = 0; i < found.GetItemCount(); ++i) {
          TGroupInfoItem room;
          // Items that cannot be read are skipped, so rooms may be shorter than GetItemCount().
          if (found.GetItem(i, room)) self->rooms.push_back(room);
        }
        if (self->theTableView) self->theTableView->reloadData();
        self->setOverlayHidden(!self->rooms.empty());
      },
      [weak, keyword](int) {
        auto self = StrongFindGroup(weak);
        // The same test keeps a late failure from wiping the results of a newer text.
        if (!self || self->currentKey != keyword) return;
        self->clearResults();
        self->setOverlayHidden(false);
      });
}

// ---- Table.

int QXFindgroupViewController::numberOfRowsInSection(TableView&, int) {
  return static_cast<int>(rooms.size());
}

double QXFindgroupViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
  return kRowHeight;
}

TableViewCellPtr QXFindgroupViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<QXGroupMembersCell>(
      tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  // Reached when no cell waits for reuse or the one found is of another type.
  if (!cell) cell = View::make<QXGroupMembersCell>(TableViewCellStyle::Default, kCellIdentifier);
  cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
  cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
  // A reused cell still carries its former room, so head and title are set on every pass.
  if (ip.row >= 0 && ip.row < static_cast<int>(rooms.size())) {
    const TGroupInfoItem& room = rooms[ip.row];
    cell->loadHead(room.icon, "interact_group_default_head.png");
    cell->titlelabel->setText(room.name);
  }
  cell->setCellType(2);
  setSection(*cell, static_cast<int>(rooms.size()), ip.row, kRowHeight);
  return cell;
}

void QXFindgroupViewController::didSelectRowAtIndexPath(TableView&, const IndexPath& ip) {
  if (ip.row < 0 || ip.row >= static_cast<int>(rooms.size())) return;
  auto detail = ViewController::make<QXGroupinfoViewController>();
  // Passes the address of the element inside rooms, which holds only until the list next changes.
  detail->getItem(&rooms[ip.row]);
  detail->setTitle("群信息");
  if (NavigationController* nav = navigationController()) nav->pushViewController(detail, true);
}

// Scrolling the results lowers the keyboard, which ends editing and hides the cancel button.
void QXFindgroupViewController::scrollViewDidScroll(ScrollView&) {
  if (theSearchBar) theSearchBar->resignFirstResponder();
}
