// QXGroupManagementViewController: the stored list shows at once, the server's answer
// replaces list and store; every action looks its member up by uid at tap time.
#include "iphone/Interaction/group/QXGroupManagementViewController.h"

#include <algorithm>

#include "iphone/Classes/Common/QXSearchBar.h"
#include "iphone/Classes/Common/UITableViewCellHelpper.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXContactManager.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXGroupManager.h"
#include "iphone/Interaction/group/QXGroupMembersCell.h"
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "iphone/Interaction/interact/SingleChat/QXPersonDetailyViewController.h"
#include "libs/business_model/group/qxcontacts.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {

// Runs a room's member list on two vectors: originalMembers holds the sorted whole, members the
// rows on screen, which a search narrows. Loading fills both, and a finished removal or role
// change asks the server again instead of editing them. Callbacks that may come late hold a weak
// pointer and make it strong before they touch the screen. room and editType must be set before
// the view loads, because viewDidLoad uses them for the edit button and the first request.
std::shared_ptr<QXGroupManagementViewController> StrongManagement(
    const std::weak_ptr<ViewController>& weak) {
  auto self = std::static_pointer_cast<QXGroupManagementViewController>(weak.lock());
  if (!self) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "strong self failed");
  return self;
}

const Color kActionRed = Color::rgb255(200, 20, 46);

}  // namespace

// The table, the pull header and the search bar were given a bare pointer to this object, and
// being shared they can outlive it. Clearing the links keeps a late callback from reaching a
// destroyed controller.
QXGroupManagementViewController::~QXGroupManagementViewController() {
  if (refreshHeaderView) refreshHeaderView->setDelegate(nullptr);
  if (occupantTableView) {
    occupantTableView->setDataSource(nullptr);
    occupantTableView->setDelegate(nullptr);
  }
  if (searchBar) searchBar->setDelegate(nullptr);
}

// Sorts in place with the higher role number first: roles 0, 2, 5, 2 become 5, 2, 2, 0, and the
// two administrators keep the order they came in. The comparison must stay strict; >= would break
// the ordering rule std::stable_sort depends on.
void QXGroupManagementViewController::sortMembers(std::vector<QXSearchModel>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const QXSearchModel& a, const QXSearchModel& b) {
    return a.manager > b.manager;
  });
}

void QXGroupManagementViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  View* root = view();
  root->setBackgroundColor(Color::rgb255(236, 238, 238));

  searchBar = View::make<QXSearchBar>(Rect(0, 0, 320, 44));
  searchBar->setDelegate(this);
  searchBar->setPlaceholder(qx::LocalizedString("search"));
  occupantTableView = View::make<TableView>(root->bounds(), TableViewStyle::Plain);
  occupantTableView->setDataSource(this);
  occupantTableView->setDelegate(this);
  occupantTableView->setTableHeaderView(searchBar);
  occupantTableView->setSeparatorStyle(TableViewSeparatorStyle::None);
  occupantTableView->setBackgroundColor(Color::clear());
  root->addSubview(occupantTableView);

  // Where this button is not made, cellForRowAtIndexPath takes the list as not being edited, so in
  // members mode an ordinary viewer sees no remove buttons.
  if (editType == kMembersMode && canEdit()) {
    commitBtn = View::make<Button>(Rect(0, 0, 40, 40));
    commitBtn->setTitle(qx::LocalizedString("编辑"));
    commitBtn->setTitleColor(Color::rgb255(200, 20, 46));
    commitBtn->setTitleColor(Color::whiteColor(), StateHighlighted);
    commitBtn->titleLabel()->setFont(Font::boldSystemFont(18));
    // The controller owns the button, so a strong pointer in its action would form a cycle and
    // neither would be freed.
    std::weak_ptr<ViewController> weak = weak_from_this();
    commitBtn->addAction(TouchUpInside, [weak](Control&) {
      if (auto self = StrongManagement(weak)) self->commitButtonPressed();
    });
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(commitBtn));
  }

  // The header is as tall as the table and lies just above its content: with a height of 460 it
  // runs from y = -460 to 0 and shows only when the list is pulled down.
  const double h = occupantTableView->bounds().height();
  refreshHeaderView = View::make<RefreshHeaderView>(Rect(0, -h, occupantTableView->frame().width(), h));
  refreshHeaderView->setDelegate(this);
  occupantTableView->addSubview(refreshHeaderView);
  refreshHeaderView->refreshLastUpdatedDate();

  // Comes after the table is made, because it ends in a reload, and before the request, so that
  // the server's rows replace the stored ones and not the reverse.
  showStoredMembers();
  tool::ShowActivityIndicator(root);
  doRequestGroupMembers();
}

void QXGroupManagementViewController::viewWillDisappear(bool animated) {
  if (searchBar) searchBar->resignFirstResponder();
  QXViewController::viewWillDisappear(animated);
}

// Rebuilds both vectors from the records saved under this room's id. When the fetch gives nothing,
// both stay empty until the server answers.
void QXGroupManagementViewController::showStoredMembers() {
  members.clear();
  if (auto stored = QXCoreDataUtils::fetchManagedObjects(QXMemberItem::Desc().name, "roomID == %@",
                                                         {room.id}))
    for (auto* o : *stored)
      members.push_back(QXSearchModel::model().toMModel(*static_cast<QXMemberItem*>(o), 0));
  sortMembers(members);
  originalMembers = members;
  if (occupantTableView) occupantTableView->reloadData();
}

// Both outcomes end in doneLater, so the pull header is released after a failure too. A failure
// leaves the list and the store as they were.
void QXGroupManagementViewController::doRequestGroupMembers() {
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto doneLater = [weak] {
    // The pointer is locked by hand here, not through StrongManagement, so a screen closed during
    // the wait is not logged as an error.
    qx::RunLoop::Main().AddTimer(kDelay, [weak] {
      if (auto self = std::static_pointer_cast<QXGroupManagementViewController>(weak.lock()))
        self->doneLoadingTableViewData();
    });
  };
  QXContactManager::manager()->doRequestOccupantsList(
      room.id,
      [weak, doneLater](QXContacts& contacts) {
        auto self = StrongManagement(weak);
        if (!self) return;
        // The room's old records go before the loop saves the new ones. Without this, people who
        // have left would stay in the store and show up again in showStoredMembers.
        QXCoreDataUtils::clearManagedObjects(QXMemberItem::Desc().name, "roomID == %@",
                                             {self->room.id});
        std::vector<QXSearchModel> rows;
        for (int i = 0; i < contacts.GetItemCount(); ++i) {
          TContactsItem c;
          // An item that cannot be read is skipped, so i is the place in the server's list and not
          // the index in rows. If the second of three fails, rows gets two entries, made with 0
          // and 2.
          if (!contacts.GetItem(i, c)) continue;
          rows.push_back(QXSearchModel::model().toCModel(c, i));
          QXCoreDataUtils::saveGroupMembersWithTContactsItem(c, self->room.id);
        }
        // Sorted before it is copied, since applySearch takes originalMembers over in the order it
        // finds.
        sortMembers(rows);
        self->originalMembers = rows;
        self->applySearch();
        // Posted once the list and the store both hold the new members, so an observer that reads
        // the store finds the new state.
        qx::NotificationCenter::Default().Post(kRoomChanged);
        doneLater();
      },
      [weak, doneLater](int code) {
        if (!StrongManagement(weak)) return;
        tool::ShowError(code);
        doneLater();
      });
}

// A reload shows the whole new list; the search text stays in the bar until changed.
void QXGroupManagementViewController::applySearch() {
  members = originalMembers;
  if (occupantTableView) occupantTableView->reloadSections({0}, TableViewRowAnimation::Fade);
}

// refreshHeaderDataSourceIsLoading answers from this flag, so it is cleared before the header is
// told that loading has ended.
void QXGroupManagementViewController::doneLoadingTableViewData() {
  reloading = false;
  if (refreshHeaderView && occupantTableView)
    refreshHeaderView->refreshScrollViewDataSourceDidFinishedLoading(*occupantTableView);
}

// The button's selected state is the only record of edit mode. It is flipped first because both
// the title and the redrawn rows are chosen from it.
void QXGroupManagementViewController::commitButtonPressed() {
  if (!commitBtn) return;
  commitBtn->setSelected(!commitBtn->isSelected());
  commitBtn->setTitle(commitBtn->isSelected() ? "完成" : qx::LocalizedString("编辑"));
  if (occupantTableView) occupantTableView->reloadData();
}

// Searches the full list, not the rows on show, so a tap finds its member even when the search has
// changed meanwhile. The pointer leads into originalMembers and is good only until that vector is
// next replaced; use it at once and do not keep it in a callback.
const QXSearchModel* QXGroupManagementViewController::memberWithUid(const std::string& uid) const {
  for (const QXSearchModel& m : originalMembers)
    if (m.uid == uid) return &m;
  return nullptr;
}

// Compares whole strings, so a member's jid must have the same form as the one in the settings.
bool QXGroupManagementViewController::isMe(const QXSearchModel& m) const {
  return m.jid == QXSettings::GetInstance()->GetXMPPJid();
}

void QXGroupManagementViewController::optionTapped(const std::string& uid) {
  const QXSearchModel* m = memberWithUid(uid);
  // An empty uid could match a member that has none, so it is refused before a request is made.
  if (!m || uid.empty()) return;
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The text is captured as a bare pointer, which holds because the callers below pass string
  // literals. A text built at run time would have to be captured by value.
  auto after = [weak](const char* text) {
    return [weak, text] {
      if (!StrongManagement(weak)) return;
      tool::ShowAlert(text);
      qx::RunLoop::Main().AddTimer(kDelay, [weak] {
        if (auto self = StrongManagement(weak)) self->refreshListA();
      });
    };
  };
  tool::ShowActivityIndicator(view());
  // In administrators mode the role found at tap time decides: 2 is unmade, any other role is made
  // administrator. The owner's row hides its button, so a tap does not bring role 5 here.
  if (editType == kMembersMode)
    QXGroupManager::manager()->doKickGroupOccupant(room.id, uid, after("移除成功！"));
  else if (m->manager != kAdmin)
    QXGroupManager::manager()->doSetGroupAdmin(room.id, uid, after("设置管理员成功！"));
  else
    QXGroupManager::manager()->doRemoveGroupAdmin(room.id, uid, after("取消管理员成功！"));
}

void QXGroupManagementViewController::headTapped(const std::string& uid) {
  const QXSearchModel* m = memberWithUid(uid);
  if (!m) return;
  auto detail = ViewController::make<QXPersonDetailyViewController>();
  detail->setJid(m->jid);
  detail->setTitle(m->name);
  if (NavigationController* nav = navigationController()) nav->pushViewController(detail, true);
}

// ---- Table.

int QXGroupManagementViewController::numberOfRowsInSection(TableView&, int) {
  return static_cast<int>(members.size());
}

double QXGroupManagementViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
  return kRowHeight;
}

// Cells are reused, so the button's look, frame and insets are first set back to the red remove
// button and the branches then change what differs. A branch that alters a further property needs
// a reset here as well.
TableViewCellPtr QXGroupManagementViewController::cellForRowAtIndexPath(TableView& tv,
                                                                        const IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<QXGroupMembersCell>(
      tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) cell = View::make<QXGroupMembersCell>(TableViewCellStyle::Default, kCellIdentifier);
  cell->setAccessoryType(TableViewCellAccessory::None);
  if (ip.row < 0 || ip.row >= static_cast<int>(members.size())) return cell;
  const QXSearchModel& m = members[ip.row];
  QXButton& option = *cell->optionButton;
  option.titleLabel()->setFont(Font::systemFont(15));
  option.setBackgroundImage(Image::named("interact_remove_btn_normal"));
  option.Button::setBackgroundImage(Image::named("interact_remove_btn_highlight"), StateHighlighted);
  option.setTitle("移除");
  option.setTitleColor(Color::whiteColor());
  option.setBackgroundColor(kActionRed);  // shows through when the images are missing
  option.setFrame(Rect(255, 12.5, 55, 30));
  option.setTitleEdgeInsets(EdgeInsets());
  const bool me = isMe(m);
  // The viewer's own row does not highlight, to match didSelectRowAtIndexPath, which ignores a tap
  // on it.
  cell->setSelectionStyle(me ? TableViewCellSelectionStyle::None : TableViewCellSelectionStyle::Gray);

  if (editType == kMembersMode) {
    const bool editing = commitBtn && commitBtn->isSelected();
    if (m.manager == kOwner) {
      cell->setCellType(0);
      cell->accessoryLabel->setText("群主");
    } else if (m.manager == kAdmin) {
      // Only the owner gets a remove button beside an administrator. For a viewer of role 2 who is
      // editing, administrator rows stay type 1 with their label, while ordinary members become
      // type 3.
      const bool removable = editing && room.isOccupant == kOwner && !me;
      cell->setCellType(removable ? 3 : 1);
      cell->accessoryLabel->setText("管理员");
    } else {
      cell->setCellType(editing && !me ? 3 : 2);
      cell->accessoryLabel->setText("");
    }
  } else {
    Rect f = option.frame();
    // Wider for the longer titles, with the right edge kept in place: 240 + 70 and 255 + 55 both
    // give 310.
    option.setFrame(Rect(240, f.origin.y, 70, f.size.height));
    option.titleLabel()->setFont(Font::systemFont(12));
    option.setTitleEdgeInsets(EdgeInsets(0, 5, 0, 5));
    if (m.manager == kOwner) {
      cell->setCellType(0);
      cell->accessoryLabel->setText("群主");
    } else if (m.manager == kAdmin) {
      // Type 3 hides the role label, so in this mode the button's title and colour tell
      // administrators from ordinary members.
      cell->setCellType(3);
      option.setTitle("取消管理员");
      option.setTitleColor(Color::black());
      option.setBackgroundColor(Color::rgb255(220, 220, 220));
      option.setBackgroundImage(Image::named("interact_canclemanager_btn_normal"));
      option.Button::setBackgroundImage(Image::named("interact_canclemanager_btn_highlight"), StateHighlighted);
    } else {
      cell->setCellType(3);
      option.setTitle("设为管理员");
      option.setTitleColor(Color::whiteColor());
      option.setBackgroundColor(kActionRed);
      option.setBackgroundImage(Image::named("interact_setmanager_btn_normal"));
      option.Button::setBackgroundImage(Image::named("interact_setmanager_btn_highlight"), StateHighlighted);
    }
  }
  cell->loadHead(m.icon, "head.png");
  cell->titlelabel->setText(m.name);

  std::weak_ptr<ViewController> weak = weak_from_this();
  // Copied, because m refers into members, which a search or a reload replaces while the handlers
  // live on.
  const std::string uid = m.uid;
  cell->headButton->setOnClickListener([weak, uid](QXButton&) {
    if (auto self = StrongManagement(weak)) self->headTapped(uid);
  });
  option.setOnClickListener([weak, uid](QXButton&) {
    if (auto self = StrongManagement(weak)) self->optionTapped(uid);
  });
  setSection(*cell, static_cast<int>(members.size()), ip.row, kRowHeight);
  return cell;
}

void QXGroupManagementViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  tv.deselectRowAtIndexPath(ip, true);
  if (ip.row < 0 || ip.row >= static_cast<int>(members.size())) return;
  const QXSearchModel m = members[ip.row];
  if (isMe(m)) return;
  auto chat = ViewController::make<QXChatViewController>();
  chat->setHidesBottomBarWhenPushed(true);
  chat->setChatType(0);
  chat->setToName(m.name);
  chat->setToJid(m.jid);
  chat->setToUid(m.uid);
  chat->setIcon(m.icon);
  chat->setTitle(m.name);
  if (NavigationController* nav = navigationController()) nav->pushViewController(chat, true);
}

// The pull header does not see the table's scrolling by itself; it depends on this call and on the
// one at the end of a drag.
void QXGroupManagementViewController::scrollViewDidScroll(ScrollView& sv) {
  if (refreshHeaderView) refreshHeaderView->refreshScrollViewDidScroll(sv);
}

void QXGroupManagementViewController::scrollViewDidEndDragging(ScrollView& sv, bool) {
  if (refreshHeaderView) refreshHeaderView->refreshScrollViewDidEndDragging(sv);
}

void QXGroupManagementViewController::refreshHeaderDidTriggerRefresh(RefreshHeaderView&) {
  // Set before the request goes out, so the header is told that loading is under way;
  // doneLoadingTableViewData clears it.
  reloading = true;
  doRequestGroupMembers();
}

bool QXGroupManagementViewController::refreshHeaderDataSourceIsLoading(RefreshHeaderView&) {
  return reloading;
}

// ---- Search.

void QXGroupManagementViewController::searchBarTextDidBeginEditing(PlatformSearchBar& bar) {
  bar.setPlaceholder(qx::LocalizedString("interact_search_placeholder"));
  bar.setShowsCancelButton(true, true);
}

void QXGroupManagementViewController::searchBarTextDidEndEditing(PlatformSearchBar& bar) {
  bar.setPlaceholder(qx::LocalizedString("search"));
  bar.setShowsCancelButton(false, true);
}

// Each change filters originalMembers afresh, not the rows on show, so deleting a letter brings
// back the rows it had removed.
void QXGroupManagementViewController::searchBarTextDidChange(PlatformSearchBar&,
                                                             const std::string& text) {
  members = text.empty() ? originalMembers : QXCoreDataUtils::filterContacts(originalMembers, text);
  if (occupantTableView) occupantTableView->reloadData();
}

void QXGroupManagementViewController::searchBarSearchButtonClicked(PlatformSearchBar& bar) {
  bar.resignFirstResponder();
}

void QXGroupManagementViewController::searchBarCancelButtonClicked(PlatformSearchBar& bar) {
  bar.setText("");
  bar.resignFirstResponder();
  // Called directly, so the full list returns whether or not setText reports a change.
  searchBarTextDidChange(bar, "");
}
