// QXGroupManagementMenuViewController: rows come from the role in the record given at the push;
// a permission change touches the record and its one row only after the server agreed.
#include "iphone/Interaction/group/QXGroupManagementMenuViewController.h"

#include "iphone/Classes/Common/UITableViewCellHelpper.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXGroupManager.h"
#include "iphone/Interaction/group/QXGroupManagementViewController.h"
#include "iphone/Interaction/group/QXInviteNewViewController.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {

// Builds a short menu from the viewer's role in a copied room record and opens the screen or
// choice sheet behind the tapped row. The titles from rowTitles drive the row count, the cells and
// the taps, so these stay in step as long as the role does not change between calls. A permission
// choice goes from the sheet to changePermission, then to the server, and on success back into the
// record, the row and a notification to the room information screen.
constexpr const char* kInvite = "邀请新成员";
constexpr const char* kAdmins = "设置管理员";
constexpr const char* kPermission = "身份验证";

std::shared_ptr<QXGroupManagementMenuViewController> StrongManagementMenu(
    const std::weak_ptr<ViewController>& weak) {
  auto self = std::static_pointer_cast<QXGroupManagementMenuViewController>(weak.lock());
  if (!self) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "strong self failed");
  return self;
}

}  // namespace

// The table and sheet may outlive this screen through other references, so their plain pointers to
// it are cleared.
QXGroupManagementMenuViewController::~QXGroupManagementMenuViewController() {
  if (table) {
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
  }
  if (sheet) sheet->setDelegate(nullptr);
}

// The order matters: changePermission relies on the permission row being at index 2 for the owner
// and 1 for an administrator. Any other role gets no rows.
std::vector<std::string> QXGroupManagementMenuViewController::rowTitles() const {
  if (room.isOccupant == kOwner) return {kInvite, kAdmins, kPermission};
  if (room.isOccupant == kAdmin) return {kInvite, kPermission};
  return {};
}

void QXGroupManagementMenuViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  View* root = view();
  root->setBackgroundColor(Color::rgb255(236, 238, 238));
  const Rect b = root->bounds();
  table = View::make<TableView>(Rect(10, 0, b.width() - 20, b.height()), TableViewStyle::Plain);
  table->setSeparatorStyle(TableViewSeparatorStyle::None);
  table->setBackgroundColor(Color::clear());
  table->setDataSource(this);
  table->setDelegate(this);
  root->addSubview(table);
}

int QXGroupManagementMenuViewController::numberOfRowsInSection(TableView&, int) {
  return static_cast<int>(rowTitles().size());
}

double QXGroupManagementMenuViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
  return 44;
}

double QXGroupManagementMenuViewController::heightForHeaderInSection(TableView&, int) { return 10; }

ViewPtr QXGroupManagementMenuViewController::viewForHeaderInSection(TableView&, int) {
  auto v = View::make<View>(Rect(0, 0, 300, 10));
  v->setBackgroundColor(Color::clear());
  return v;
}

TableViewCellPtr QXGroupManagementMenuViewController::cellForRowAtIndexPath(TableView&,
                                                                            const IndexPath& ip) {
  const std::vector<std::string> titles = rowTitles();
  auto cell = View::make<TableViewCell>(TableViewCellStyle::Value1, "");
  cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
  // A row outside the current titles gets a blank cell instead of reading past the vector.
  if (ip.row < 0 || ip.row >= static_cast<int>(titles.size())) return cell;
  cell->textLabel()->setText(titles[ip.row]);
  cell->textLabel()->setFont(Font::systemFont(18));
  // Rows are recognised by their title text, not their index, because the same row sits at
  // different positions for the two roles.
  if (titles[ip.row] == kPermission) {
    // JoinType indexes verArray directly: 1 shows 不需要身份验证, while -1 or 3 lies outside the three
    // texts and shows nothing.
    const bool known = room.JoinType >= 0 && room.JoinType < static_cast<int>(verArray.size());
    cell->detailTextLabel()->setText(known ? verArray[room.JoinType] : "");
    cell->detailTextLabel()->setTextColor(Color::lightGray());
  }
  setRoundSection(*cell, static_cast<int>(titles.size()), ip.row, 44);
  return cell;
}

void QXGroupManagementMenuViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  tv.deselectRowAtIndexPath(ip, true);
  const std::vector<std::string> titles = rowTitles();
  if (ip.row < 0 || ip.row >= static_cast<int>(titles.size())) return;
  NavigationController* nav = navigationController();
  const std::string& row = titles[ip.row];
  if (row == kInvite) {
    auto invite = ViewController::make<QXInviteNewViewController>();
    invite->setTitle(kInvite);
    // The record as it stands now is passed on, including a join type changed earlier on this
    // screen.
    invite->setItem(room);
    if (nav) nav->pushViewController(invite, true);
  } else if (row == kAdmins) {
    auto admins = ViewController::make<QXGroupManagementViewController>();
    admins->setTitle(kAdmins);
    admins->setItem(room);
    admins->setEditType(QXGroupManagementViewController::kAdminsMode);
    if (nav) nav->pushViewController(admins, true);
  } else {
    // A sheet from an earlier tap must not report its choice here once a new one replaces it.
    if (sheet) sheet->setDelegate(nullptr);
    // The button order is that of verArray, so the clicked index is itself the join type: the
    // third button sends 2. Reordering the texts would change what is sent.
    sheet = ActionSheet::create("", "取消", "", verArray);
    sheet->setDelegate(this);
    sheet->showInView(view());
  }
}

void QXGroupManagementMenuViewController::actionSheetClickedButtonAtIndex(ActionSheet& s, int index) {
  // The range check lets only indexes with a text in verArray through to the server request.
  if (index == s.cancelButtonIndex() || index < 0 || index >= static_cast<int>(verArray.size())) return;
  changePermission(index);
}

void QXGroupManagementMenuViewController::changePermission(int joinType) {
  tool::ShowActivityIndicator(view());
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The weak capture lets the screen close while the request runs; in that case neither the row
  // nor the notification follows.
  QXGroupManager::manager()->doUpdateFlagWithroomID(room.id, joinType, [weak, joinType] {
    auto self = StrongManagementMenu(weak);
    if (!self) return;
    // The record is changed before the reload, since the rebuilt cell reads its text from it.
    self->room.JoinType = joinType;
    const int row = self->room.isOccupant == kOwner ? 2 : 1;
    if (self->table) self->table->reloadRowsAtIndexPaths({IndexPath(0, row)}, TableViewRowAnimation::None);
    // The information screen listens for this name and fetches the details again, so its own
    // record and cache also take the new permission.
    qx::NotificationCenter::Default().Post(kRoomChanged);
  });
}
