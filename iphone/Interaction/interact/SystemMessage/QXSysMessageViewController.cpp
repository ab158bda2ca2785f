// The system message list.
//
// Design notes.
// - Records are named by their store id wherever an answer outlives the moment it was asked
//   for (the detail screen's listener, the group API's blocks): rows move as messages arrive,
//   and the record behind a row index may be another one by the time the answer comes.
// - A row's agree button is resolved through the cell's current index path, never its tag,
//   and sends the stored key just as the detail screen does.
// - An answer the server accepted is written even when the screen has gone meanwhile; only
//   the row's redraw needs the screen. A request's wait ends however the request ends (a
//   holder in its blocks re-enables the row when they go), so no button stays disabled.
// - The query borrows the chat store's context, which signing in again replaces: it is
//   dropped whenever the screen leaves the screen and built again on the next reload.
// - Only records from exactly the system account's JID are listed or answered.
#include "iphone/Interaction/interact/SystemMessage/QXSysMessageViewController.h"

#include "iphone/Classes/Common/QXAlertView.h"
#include "iphone/Classes/Common/UITableViewCellHelpper.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXGroupManager.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "iphone/Interaction/interact/Intake/QXIntakeReaders.h"
#include "iphone/Interaction/interact/SystemMessage/QXSysMessageDetailyViewController.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/onscreen.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {

std::string Text(const char* key, const char* fallback = "") {
  return qx::Bundle::Main().LocalizedString(key, fallback);
}

qx::store::Context* Store() {
  return XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
}

std::string SystemJid() { return QXSettings::GetInstance()->GetXMPPManager(); }

void Save(const char* what) {
  qx::store::Context* ctx = Store();
  std::string error;
  if (ctx && !ctx->Save(&error))
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "chat store save failed (%s): %s", what, error.c_str());
}

// A record this screen may answer: the system account's, unskipped, of an answerable kind.
bool Answerable(const QXMessageItem& item) {
  const std::string system = SystemJid();
  const QXSysMessageItem* part = item.sysmessage();
  return !system.empty() && item.fromJID() == system && part && !part->skip() &&
         (item.type() == qx::intake::kInvite || item.type() == qx::intake::kApply);
}

QXMessageItem* FindRecord(int64_t id) {
  qx::store::Context* ctx = Store();
  return ctx ? dynamic_cast<QXMessageItem*>(ctx->Find(QXMessageItem::Desc(), id)) : nullptr;
}

std::shared_ptr<QXSysMessageViewController> ListScreen(const std::weak_ptr<ViewController>& weak) {
  return std::static_pointer_cast<QXSysMessageViewController>(weak.lock());
}

// Once answered, a record keeps its answer.
bool WriteState(QXMessageItem& item, int state) {
  QXSysMessageItem* part = item.sysmessage();
  if (!part || part->state() == 1 || part->state() == 2) return false;
  part->setState(state);
  item.setSysmessage(part);
  Save("system message answer");
  return true;
}

void RecordAnswer(const std::weak_ptr<ViewController>& weak, int64_t id, int state) {
  QXMessageItem* item = FindRecord(id);
  if (!item) return;
  if (auto screen = ListScreen(weak))
    screen->updateSysState(item, state);
  else
    WriteState(*item, state);
}

void ShowJoinFailure(int code) {
  if (code == QXSysMessageViewController::kRoomGone)
    tool::ShowAlert(Text("interact_group_notexist", "该群组不存在"));
  else
    tool::ShowError(code);
}

// Lives in a request's blocks: when they go, answered or not, the row stops waiting.
struct RowWait {
  RowWait(std::weak_ptr<ViewController> s, int64_t i) : screen(std::move(s)), id(i) {}
  RowWait(const RowWait&) = delete;
  RowWait& operator=(const RowWait&) = delete;
  std::weak_ptr<ViewController> screen;
  int64_t id;
  ~RowWait() {
    if (auto s = ListScreen(screen)) s->answerEnded(id);
  }
};

}  // namespace

QXSysMessageViewController::QXSysMessageViewController() = default;

QXSysMessageViewController::~QXSysMessageViewController() {
  OnScreen::Hide(this);
  if (theTableView) {
    theTableView->setDataSource(nullptr);
    theTableView->setDelegate(nullptr);
  }
  fetched_.reset();
}

// ---- Set-up.

void QXSysMessageViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(Text("system_message"));

  clearButton = View::make<Button>(Rect(0, 0, 40, 44));
  clearButton->setTitle("清空");
  clearButton->titleLabel()->setFont(Font::boldSystemFont(18));
  clearButton->setTitleColor(Color::rgb255(200, 20, 46));
  clearButton->setTitleColor(Color::white(1, 0.8), StateHighlighted);
  std::weak_ptr<ViewController> weak = weak_from_this();
  clearButton->addAction(TouchUpInside, [weak](Control& sender) {
    if (auto self = ListScreen(weak)) self->removeButtonPressed(static_cast<Button&>(sender));
  });
  navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(clearButton));

  theTableView = View::make<TableView>(
      Rect(10, 0, tool::screenWidth() - 20, tool::screenHeight()), TableViewStyle::Plain);
  theTableView->setDelegate(this);
  theTableView->setDataSource(this);
  theTableView->setShowsVerticalScrollIndicator(false);
  theTableView->setSeparatorStyle(TableViewSeparatorStyle::None);
  theTableView->setBackgroundColor(Color::clear());
  view()->addSubview(theTableView);
  view()->setBackgroundColor(Color::rgb255(236, 238, 238));

  placeholderView = View::make<View>(view()->bounds());
  placeholderView->setBackgroundColor(Color::clear());
  placeholderView->setUserInteractionEnabled(false);
  placeholderView->setHidden(true);
  if (auto text = tool::generatePlaceholderView(false, placeholderView.get()))
    placeholderView->addSubview(text);
  view()->addSubview(placeholderView);

  if (sysDialogueItem && sysDialogueItem->unread() >= 1) {
    sysDialogueItem->setUnread(0);
    Save("system conversation read");
    QXCoreDataUtils::updateBadgeValueWithTabBar(nullptr);
  }
}

void QXSysMessageViewController::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  OnScreen::Show(this, kOnScreenKind, "");
  if (theTableView) theTableView->reloadData();
}

void QXSysMessageViewController::viewDidDisappear(bool animated) {
  OnScreen::Hide(this);
  fetched_.reset();
  QXViewController::viewDidDisappear(animated);
}

qx::store::FetchedList* QXSysMessageViewController::fetchedResultsController() {
  if (fetched_) return fetched_.get();
  qx::store::Context* ctx = Store();
  const std::string system = SystemJid();
  if (!ctx || system.empty()) return nullptr;  // an empty JID would match unsent records
  std::string error;
  qx::store::FetchRequest req;
  req.entity = QXMessageItem::Desc().name;
  req.predicate =
      qx::store::Predicate::Parse("(fromJID == %@ ) AND (SELF.sysmessage.skip == 0)", {system},
                                  &error);
  // Newest first, ties too (notices and messages of one second).
    req.sort = {{"sendTime", false}, {qx::store::SortKey::kOrderOfStoring, false}};
  req.batchSize = 100;
  auto list = std::make_unique<qx::store::FetchedList>(ctx, std::move(req));
  if (!list->PerformFetch(&error)) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "Unresolved error %s", error.c_str());
    return nullptr;
  }
  list->SetDelegate(this);
  fetched_ = std::move(list);
  return fetched_.get();
}

QXMessageItem* QXSysMessageViewController::recordAt(int row) {
  qx::store::FetchedList* list = fetchedResultsController();
  if (!list || row < 0 || static_cast<size_t>(row) >= list->Objects().size()) return nullptr;
  return dynamic_cast<QXMessageItem*>(list->Objects()[row]);
}

// ---- Table.

int QXSysMessageViewController::numberOfRowsInSection(TableView&, int) {
  qx::store::FetchedList* list = fetchedResultsController();
  const int rows = list ? static_cast<int>(list->Objects().size()) : 0;
  if (placeholderView) placeholderView->setHidden(rows > 0);
  return rows;
}

void QXSysMessageViewController::fillCell(QXSysMessageCell& cell, QXMessageItem& item, int row) {
  cell.agreeButton->setTag(row);
  cell.setCellDelegate(std::shared_ptr<QXSysMessageCellDelegate>(shared_from_this(), this));
  cell.setItem(item);
  cell.setSubViewsFrame(item.content());
  cell.agreeButton->setEnabled(!isAnswering(item.Id()));
  const int rows = fetched_ ? static_cast<int>(fetched_->Objects().size()) : 1;
  setRoundSection(cell, rows, row, cell.getCellHeight(item));
}

TableViewCellPtr QXSysMessageViewController::cellForRowAtIndexPath(TableView& tv,
                                                                  const IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<QXSysMessageCell>(
      tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) cell = View::make<QXSysMessageCell>(TableViewCellStyle::Default, kCellIdentifier);
  if (QXMessageItem* item = recordAt(ip.row)) fillCell(*cell, *item, ip.row);
  return cell;
}

double QXSysMessageViewController::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
  QXMessageItem* item = recordAt(ip.row);
  if (!item) return 0;
  auto cell = View::make<QXSysMessageCell>(TableViewCellStyle::Default, kCellIdentifier);
  fillCell(*cell, *item, ip.row);
  return cell->getCellHeight(*item);
}

double QXSysMessageViewController::heightForHeaderInSection(TableView&, int) { return 10; }
double QXSysMessageViewController::heightForFooterInSection(TableView&, int) { return 60; }
ViewPtr QXSysMessageViewController::viewForHeaderInSection(TableView&, int) {
  return View::make<View>(Rect());
}
ViewPtr QXSysMessageViewController::viewForFooterInSection(TableView&, int) {
  return View::make<View>(Rect());
}

void QXSysMessageViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  tv.deselectRowAtIndexPath(ip, true);
  QXMessageItem* item = recordAt(ip.row);
  if (!item || !Answerable(*item) || item->sysmessage()->state() != 0) return;
  auto detail = ViewController::make<QXSysMessageDetailyViewController>();
  detail->setCurrMessageItem(item);
  std::weak_ptr<ViewController> weak = weak_from_this();
  const int64_t id = item->Id();
  detail->setButtonListener([weak, id](Button& pressed) {
    if (auto self = ListScreen(weak)) self->answerFromDetail(id, pressed.tag());
  });
  if (NavigationController* nav = navigationController()) nav->pushViewController(detail, true);
}

// ---- Query changes.

void QXSysMessageViewController::WillChangeContent() {
  if (theTableView) theTableView->beginUpdates();
}

void QXSysMessageViewController::DidChangeObject(qx::store::Object*, Change change, size_t oldIndex,
                                                 size_t newIndex) {
  if (!theTableView) return;
  const IndexPath from(0, static_cast<int>(oldIndex)), to(0, static_cast<int>(newIndex));
  switch (change) {
    case Change::kInsert:
      theTableView->insertRowsAtIndexPaths({to}, TableViewRowAnimation::Fade);
      break;
    case Change::kDelete:
      theTableView->deleteRowsAtIndexPaths({from}, TableViewRowAnimation::Fade);
      break;
    case Change::kUpdate:
      theTableView->reloadRowsAtIndexPaths({to}, TableViewRowAnimation::None);
      break;
    case Change::kMove:  // kept consistent with the rows rather than dropped
      theTableView->deleteRowsAtIndexPaths({from}, TableViewRowAnimation::None);
      theTableView->insertRowsAtIndexPaths({to}, TableViewRowAnimation::None);
      break;
  }
}

void QXSysMessageViewController::DidChangeContent() {
  if (theTableView) theTableView->endUpdates();
}

// ---- Answers.

void QXSysMessageViewController::updateSysState(QXMessageItem* item, int state) {
  if (!item || !WriteState(*item, state)) return;
  // The record changed only through its part, which the query does not report as an update.
  if (theTableView && fetched_) {
    const auto& rows = fetched_->Objects();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i] == item) theTableView->reloadRowsAtIndexPaths({IndexPath(0, static_cast<int>(i))},
                                                               TableViewRowAnimation::None);
  }
}

void QXSysMessageViewController::answerEnded(int64_t recordId) {
  if (answering_.erase(recordId) && theTableView) theTableView->reloadData();
}

void QXSysMessageViewController::QXSysMessageCell_didSelectedAtIndex(QXSysMessageCell& cell, int) {
  if (!theTableView) return;
  const IndexPath ip = theTableView->indexPathForCell(&cell);
  if (ip.section != 0 || ip.row < 0) return;
  QXMessageItem* item = recordAt(ip.row);
  if (item && item->sysmessage() && item->sysmessage()->state() == 0) agree(*item, true);
}

void QXSysMessageViewController::answerFromDetail(int64_t recordId, int tag) {
  QXMessageItem* item = FindRecord(recordId);
  if (!item || !item->sysmessage() || item->sysmessage()->state() != 0) return;
  if (tag == QXSysMessageDetailyViewController::kAgreeTag)
    agree(*item, false);
  else if (tag == QXSysMessageDetailyViewController::kRefuseTag)
    refuse(*item);
}

void QXSysMessageViewController::agree(QXMessageItem& item, bool fromRow) {
  if (!Answerable(item)) return;
  const int64_t id = item.Id();
  if (!answering_.insert(id).second) return;  // one request per record at a time
  if (theTableView) theTableView->reloadData();
  const QXSysMessageItem& part = *item.sysmessage();
  const std::string roomId = part.roomID(), roomJid = part.roomJID(), password = part.password();
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto wait = std::make_shared<RowWait>(weak, id);
  auto manager = QXGroupManager::manager();
  if (item.type() == qx::intake::kInvite) {
    const std::string key = part.key();
    manager->doRequestEnterGroup(
        roomId, key.c_str(),
        [weak, id, roomJid, password, fromRow, wait] {
          RecordAnswer(weak, id, 1);
          if (fromRow) {
            if (QXMessageItem* record = FindRecord(id); record && record->sysmessage())
              QXCoreDataUtils::saveGruopCacheFromSystemMessage(*record->sysmessage());
            QXGroupManager::managerDelegate()->joinWithJid(roomJid, password);
          } else {
            qx::NotificationCenter::Default().Post(kRefreshGroupList);
          }
        },
        [wait](int code) { ShowJoinFailure(code); });
  } else {
    manager->doAcceptUserApply(
        roomId, part.rawSenderID(), [weak, id, wait] { RecordAnswer(weak, id, 1); },
        [wait](int code) { tool::ShowError(code); });
  }
}

void QXSysMessageViewController::refuse(QXMessageItem& item) {
  if (!Answerable(item)) return;
  if (item.type() == qx::intake::kInvite) {
    updateSysState(&item, 2);  // an invitation is refused by not answering it
    return;
  }
  const int64_t id = item.Id();
  if (!answering_.insert(id).second) return;
  if (theTableView) theTableView->reloadData();
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto wait = std::make_shared<RowWait>(weak, id);
  const QXSysMessageItem& part = *item.sysmessage();
  // The group manager shows a failure's text itself.
  QXGroupManager::manager()->doRefuseUserApply(part.roomID(), part.rawSenderID(),
                                               [weak, id, wait] { RecordAnswer(weak, id, 2); });
}

// ---- Clearing.

void QXSysMessageViewController::removeButtonPressed(Button&) {
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto alert = View::make<QXAlertView>(
      "", Text("interact_clear_sysmessage", "确定清空全部系统消息吗？"), Text("cancel", "取消"),
      Text("OK", "确定"), [weak](int tag, QXAlertView&) {
        if (tag != QXAlertView::kConfirmTag) return;
        if (auto self = ListScreen(weak)) self->clearAll();
      });
  alert->show();
}

void QXSysMessageViewController::clearAll() {
  qx::store::Context* ctx = Store();
  if (!ctx) return;
  if (qx::store::FetchedList* list = fetchedResultsController()) {
    const std::vector<qx::store::Object*> rows = list->Objects();
    for (qx::store::Object* o : rows) {
      auto* item = static_cast<QXMessageItem*>(o);
      if (QXSysMessageItem* part = item->sysmessage()) ctx->Delete(part);
      ctx->Delete(item);
    }
  }
  const std::string system = SystemJid();
  QXDialogueItem* entry =
      system.empty()
          ? nullptr
          : XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForJid(system);
  if (entry) ctx->Delete(entry);
  sysDialogueItem = nullptr;
  Save("clear system messages");
  if (theTableView) theTableView->reloadData();
}
