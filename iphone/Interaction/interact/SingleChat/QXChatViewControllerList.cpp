// QXChatViewController, the message list: a live query of the conversation's newest `mcount`
// messages, oldest first, that follows every save of the chat store; a pull brings 20 older
// ones in without moving what the user reads. Each row's cell is made for its own message.
// A room member without a stored profile is asked for once per JID while the answer is
// pending, however many rows of theirs are built; the answer fills that JID's one profile.
#include <algorithm>

#include "iphone/Classes/Common/FLXFluidTextView.h"
#include "iphone/Classes/Common/QXAlertView.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXContactManager.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXMsgBlock.h"
#include "iphone/Interaction/QXMsgManager.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/button.h"

using namespace qx::ui;

namespace {

qx::store::Context* ListContext() {
  return XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
}

QXMsgBlock& Block() { return *QXMsgBlock::sharedInstance(); }

// Drops the pending mark of a profile request when its block goes, answered or not, so a
// failed request is asked again by the next build of such a row.
struct PendingProfile {
  std::weak_ptr<ViewController> screen;
  std::string jid;
  ~PendingProfile() {
    if (auto s = std::static_pointer_cast<QXChatViewController>(screen.lock()))
      s->forgetPendingProfile(jid);
  }
};

}  // namespace

qx::store::FetchRequest QXChatViewController::messageRequest() const {
  qx::store::FetchRequest req;
  req.entity = Block().chatTypeStr(chatType);
  // Newest first, fetched with a limit: messages of one second (received ones carry whole
  // seconds) go newest stored first too, or a page would end before the newest of them.
  req.sort.push_back({"sendTime", false});
  req.sort.push_back({qx::store::SortKey::kOrderOfStoring, false});
  req.batchSize = kPageSize;
  std::string error;
  if (chatType == 0) {
    const bool self = toJid == QXSettings::GetInstance()->GetXMPPJid();
    req.predicate = qx::store::Predicate::Parse(
        self ? " (fromJID == %@)  AND (toJID == %@) " : " (fromJID == %@)  OR (toJID == %@) ",
        {toJid, toJid}, &error);
  } else if (chatType == 1) {
    req.predicate = qx::store::Predicate::Parse("roomJID== %@", {toJid}, &error);
  }
  return req;
}

int QXChatViewController::countUpTo(int limit) {
  qx::store::Context* ctx = ListContext();
  if (!ctx || (chatType != 0 && chatType != 1)) return 0;
  qx::store::FetchRequest req = messageRequest();
  req.limit = limit;
  std::vector<qx::store::Object*> found;
  std::string error;
  if (!ctx->Fetch(req, &found, &error)) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "Unresolved error %s", error.c_str());
    return 0;
  }
  return static_cast<int>(found.size());
}

int QXChatViewController::msgTotal() { return countUpTo(0); }

// The newest `mcount` rows are fetched newest first with a limit and shown reversed: the cost
// follows what is shown, not the conversation's length as an offset's would.
qx::store::FetchedList* QXChatViewController::fetchedResultsController() {
  qx::store::Context* ctx = ListContext();
  if (!ctx || (chatType != 0 && chatType != 1)) {
    fetched_.reset();
    return nullptr;
  }
  // A list made on a store that has since been closed (another user) is never read.
  if (fetched_ && storePath_ == ctx->Path()) return fetched_.get();
  fetched_.reset();
  qx::store::FetchRequest req = messageRequest();
  req.limit = mcount;
  fetched_ = std::make_unique<qx::store::FetchedList>(ctx, req);
  fetched_->SetDelegate(this);
  storePath_ = ctx->Path();
  std::string error;
  if (!fetched_->PerformFetch(&error))
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "Unresolved error %s", error.c_str());
  rebuildRows();
  return fetched_.get();
}

void QXChatViewController::rebuildRows() {
  rows_.clear();
  if (!fetched_) return;
  rows_.assign(fetched_->Objects().begin(), fetched_->Objects().end());
  // Oldest first; messages of the same time in the order they were stored.
  std::stable_sort(rows_.begin(), rows_.end(), [](qx::store::Object* a, qx::store::Object* b) {
    const double ta = Block().sendTime(a).value_or(0), tb = Block().sendTime(b).value_or(0);
    return ta != tb ? ta < tb : a->Id() < b->Id();
  });
}

qx::store::Object* QXChatViewController::messageAtRow(int row) const {
  if (!fetched_ || row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  return rows_[row];
}

void QXChatViewController::loadMoreContent() {
  fetched_.reset();
  const int rows = chatTableViewList->numberOfRowsInSection(0);
  // Only whether more than a page remains matters: count no further than that.
  const int total = countUpTo(rows + kPageSize + 1);
  int added = 0;
  if (rows < total) {
    if (total - rows <= kPageSize) {
      mcount = total;
      added = total - rows;
      if (tv) {
        tv->setDelegate(nullptr);
        tv->removeFromSuperview();
        tv.reset();
      }
    } else {
      mcount = rows + kPageSize;
      added = kPageSize;
    }
  }
  if (fetchedResultsController()) {
    chatTableViewList->reloadData();
    if (added > 0 && added < chatTableViewList->numberOfRowsInSection(0))
      scrollToUpWithIndex(added, false);
  }
  std::weak_ptr<ViewController> weak = weak_from_this();
  qx::RunLoop::Main().AddTimer(kLoadMoreDelay, [weak] {
    auto self = std::static_pointer_cast<QXChatViewController>(weak.lock());
    if (!self) return;
    self->isLoadingMore = false;
    if (self->tv) self->tv->refreshScrollViewDataSourceDidFinishedLoading(*self->chatTableViewList);
  });
}

void QXChatViewController::scrollToBottomAnimated(bool animated) {
  // Asked of the data: while the view loads, the table has not read its rows yet.
  const int rows = numberOfRowsInSection(*chatTableViewList, 0);
  if (rows > 0)
    chatTableViewList->scrollToRowAtIndexPath(IndexPath(0, rows - 1), TableViewScrollPosition::Bottom,
                                              animated);
}

void QXChatViewController::scrollToUpWithIndex(int index, bool animated) {
  chatTableViewList->scrollToRowAtIndexPath(IndexPath(0, index), TableViewScrollPosition::Top, animated);
}

// ---- Rows.

int QXChatViewController::numberOfRowsInSection(TableView&, int) {
  return fetchedResultsController() ? static_cast<int>(rows_.size()) : 0;
}

std::string QXChatViewController::senderIcon(const qx::store::Object* message) {
  if (Block().isFromMe(message)) {
    QXUserItem* me = XMPPChatMessageCoreDataStorage::sharedInstance()->currUser();
    return me ? me->icon() : std::string();
  }
  if (!Block().isGroup(message)) return icon;
  const std::string jid = static_cast<const QXGroupMessageItem*>(message)->fromJID();
  if (jid.empty()) return std::string();  // a nickname the room did not vouch for: no profile
  if (!iconDictionary) iconDictionary = std::make_unique<std::map<std::string, std::string>>();
  auto it = iconDictionary->find(jid);
  if (it != iconDictionary->end()) return it->second;
  auto* user = static_cast<QXUserItem*>(
      QXCoreDataUtils::fetchManagedObject(QXUserItem::Desc().name, "jid == %@", {jid}));
  if (!user) {
    requestProfile(jid);
    return std::string();
  }
  if (!user->icon().empty()) (*iconDictionary)[jid] = user->icon();
  return user->icon();
}

void QXChatViewController::requestProfile(const std::string& jid) {
  if (jid.empty() || !pendingProfiles_.insert(jid).second) return;
  auto guard = std::make_shared<PendingProfile>();
  guard->screen = weak_from_this();
  guard->jid = jid;
  std::weak_ptr<ViewController> weak = weak_from_this();
  QXContactManager::manager()->doRequestUserInfoWithJid(jid, [weak, jid, guard](QXContacts& contacts) {
    TContactsItem item;
    if (!contacts.GetItem(0, item) || !QXContactManager::isProfileOf(item, jid)) return;
    qx::store::Context* ctx = ListContext();
    if (!ctx) return;
    auto* user = static_cast<QXUserItem*>(
        QXCoreDataUtils::fetchManagedObject(QXUserItem::Desc().name, "jid == %@", {jid}));
    if (!user) {
      user = ctx->Insert<QXUserItem>();
      user->setJid(jid);
    }
    user->setUid(item.uid);
    user->setIcon(item.icon);
    user->setName(item.name);
    std::string error;
    ctx->Save(&error);
    auto self = std::static_pointer_cast<QXChatViewController>(weak.lock());
    if (!self) {
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "strong self failed");
      return;
    }
    if (!self->iconDictionary)
      self->iconDictionary = std::make_unique<std::map<std::string, std::string>>();
    if (!item.icon.empty()) (*self->iconDictionary)[jid] = item.icon;
    self->chatTableViewList->reloadData();
  });
}

std::shared_ptr<QXChatMessageCell> QXChatViewController::buildCell(const IndexPath& ip) {
  qx::store::Object* message = messageAtRow(ip.row);
  if (!message) return nullptr;
  auto cell = std::make_shared<QXChatMessageCell>(TableViewCellStyle::Default, "", message);
  cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  if (cell->messageBtn()) cell->messageBtn()->setTag(ip.row);
  if (cell->iconImgView()) cell->iconImgView()->setTag(ip.row);
  cell->setIcon(icon);
  if (Button* again = cell->afreshButton()) {
    again->setTag(ip.row);
    std::weak_ptr<ViewController> weak = weak_from_this();
    const int row = ip.row;
    again->addTarget(nullptr, TouchUpInside, [weak, row](Control&) {
      auto self = std::static_pointer_cast<QXChatViewController>(weak.lock());
      if (!self) {
        QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "strong self failed");
        return;
      }
      self->confirmResendAtRow(row);
    });
  }
  cell->setCellDelegate(this);
  cell->setMessageItem(message);
  const std::string url = senderIcon(message);
  if (Button* pic = cell->iconImgView())
    QXMsgManager::manager()->setButtton(std::static_pointer_cast<Button>(pic->self()), url);
  cell->setBackgroundView(View::make<View>(Rect()));
  cell->setBackgroundColor(Color::clear());
  return cell;
}

void QXChatViewController::confirmResendAtRow(int row) {
  qx::store::Object* message = messageAtRow(row);
  if (!message) return;
  // The alert keeps the message itself: rows may shift before the tap.
  const qx::store::EntityDesc* entity = &message->Entity();
  const int64_t id = message->Id();
  const std::string store = storePath_;
  auto alert = View::make<QXAlertView>("", "重新发送？", "取消", "确定",
                                       [entity, id, store](int tag, QXAlertView&) {
    if (tag == QXAlertView::kCancelTag) return;
    qx::store::Context* ctx = ListContext();
    if (!ctx || ctx->Path() != store) return;
    auto* again = static_cast<QXBaseItem*>(ctx->Find(*entity, id));
    if (again) QXMsgManager::manager()->sendErroredMessage(again);
  });
  alert->show();
}

TableViewCellPtr QXChatViewController::cellForRowAtIndexPath(TableView&, const IndexPath& ip) {
  if (auto cell = buildCell(ip)) return cell;
  return std::make_shared<TableViewCell>();
}

double QXChatViewController::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
  auto cell = buildCell(ip);
  return cell ? cell->getCellHeight(messageAtRow(ip.row)) : 0;
}

double QXChatViewController::heightForHeaderInSection(TableView&, int) { return 1.0; }
double QXChatViewController::heightForFooterInSection(TableView&, int) { return 1.0; }
ViewPtr QXChatViewController::viewForHeaderInSection(TableView&, int) { return View::make<View>(Rect()); }
ViewPtr QXChatViewController::viewForFooterInSection(TableView&, int) { return View::make<View>(Rect()); }

void QXChatViewController::scrollViewWillBeginDragging(ScrollView&) { tapPressed(); }

void QXChatViewController::scrollViewDidScroll(ScrollView& sv) {
  if (tv && &sv == chatTableViewList.get()) tv->refreshScrollViewDidScroll(sv);
}

void QXChatViewController::scrollViewDidEndDragging(ScrollView& sv, bool) {
  if (tv && &sv == chatTableViewList.get()) tv->refreshScrollViewDidEndDragging(sv);
}

void QXChatViewController::refreshHeaderDidTriggerRefresh(RefreshHeaderView&) {
  isLoadingMore = true;
  std::weak_ptr<ViewController> weak = weak_from_this();
  qx::RunLoop::Main().AddTimer(kLoadMoreDelay, [weak] {
    if (auto self = std::static_pointer_cast<QXChatViewController>(weak.lock())) self->loadMoreContent();
  });
}

bool QXChatViewController::refreshHeaderDataSourceIsLoading(RefreshHeaderView&) { return isLoadingMore; }

// ---- Store changes.

void QXChatViewController::WillChangeContent() { insertedInBatch_ = 0; }

void QXChatViewController::DidChangeObject(qx::store::Object*, Change change, size_t, size_t) {
  if (change == Change::kInsert) ++insertedInBatch_;
}

void QXChatViewController::DidChangeContent() {
  // What arrives while the screen is open joins the rows instead of pushing the oldest out.
  const int shown = chatTableViewList->numberOfRowsInSection(0);
  if (insertedInBatch_ > 0 && shown + insertedInBatch_ > mcount) {
    mcount = shown + insertedInBatch_;
    fetched_.reset();
  }
  insertedInBatch_ = 0;
  rebuildRows();
  chatTableViewList->reloadData();
  // Only the user's own send empties the input: what arrives meanwhile keeps the typing.
  if (clearInputOnChange_ && inputTextView) {
    clearInputOnChange_ = false;
    inputTextView->setText("");
    commitBtn->setEnabled(false);
    // An emptied field posts no height notice: the bar goes back to one line here.
    handlerTextHeight();
  }
  layoutListForStoreChange();
}

double QXChatViewController::lastRowOverlap(double cover) {
  const int rows = chatTableViewList->numberOfRowsInSection(0);
  if (rows == 0) return 0;
  const Rect last = chatTableViewList->rectForRowAtIndexPath(IndexPath(0, rows - 1));
  const double barH = inputView ? inputView->frame().height() : kBarHeight;
  const double over = last.maxY() - (LayoutHeight() - kChrome - barH - cover);
  if (over <= 0) return 0;
  return over >= cover ? barH - kBarHeight + cover : over;
}

void QXChatViewController::layoutListForStoreChange() {
  if (!inputView) return;
  const double H = LayoutHeight();
  const double barH = inputView->frame().height();
  if (keyBoardHide()) {
    View::animate(0.3, [&] {
      Rect f = inputView->frame();
      f.origin.y = H - kChrome - barH;
      inputView->setFrame(f);
      setListY(0);
      // The list reaches down to the bar, however tall the bar was before.
      Rect l = chatTableViewList->frame();
      if (l.maxY() < f.y()) {
        l.size.height = f.y() - l.y();
        chatTableViewList->setFrame(l);
      }
    });
    scrollToBottomAnimated(true);
    return;
  }
  const bool board = avatarBtn && avatarBtn->isSelected();
  // The board covers its whole height whatever keyboard was seen last (a desktop's own
  // keyboard covers nothing), so what was sent over it shows above it.
  const double d = board && keyBoardHieght < kPanelHeight ? lastRowOverlap(kPanelHeight)
                                                          : keyBoardFromLastCell_distance();
  if (d == 0) return;
  View::animate(0.3, [&] {
    Rect f = inputView->frame();
    Rect l = chatTableViewList->frame();
    if (board) {
      f.origin.y = H - kChrome - barH - kPanelHeight;
      l.origin.y = keyBoardHieght <= kPanelHeight ? -std::abs(d) : kTallKeyboardShift - std::abs(d);
    } else {
      f.origin.y = H - kChrome - barH - keyBoardHieght;
      l.origin.y = -std::abs(d);
    }
    l.size.height = H - kChrome - kBarHeight;
    inputView->setFrame(f);
    chatTableViewList->setFrame(l);
  });
  scrollToBottomAnimated(true);
}
