// The IM tab. Both lists are fetched lists over the chat store; every save that touches the
// entity shown reloads the whole table. Delayed work (the header's closing, the segmented
// control, the room answer, the lost-room notice) holds the screen weakly.
//
// A fetched list borrows the store's context, and signing in again replaces that context; the
// query is dropped whenever the screen has left the screen and built again when it is asked,
// so a hidden list never holds a closed store.
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"

#include "iphone/Classes/Common/QXAlertView.h"
#include "iphone/Classes/Common/QXSearchBar.h"
#include "iphone/Classes/Common/QXSegmentedControl.h"
#include "iphone/Classes/Common/UITableViewCellHelpper.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXContactManager.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXGroupManager.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "iphone/Interaction/group/QXFindgroupViewController.h"
#include "iphone/Interaction/group/QXNewGroupViewController.h"
#include "iphone/Interaction/interact/Manager/QXInteractCell.h"
#include "iphone/Interaction/interact/Manager/QXInteractSearchRelay.h"
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "iphone/Interaction/interact/SystemMessage/QXSysMessageViewController.h"
#include "libs/business_model/assessment/qxqalist.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/group/qxcontacts.h"
#include "libs/business_model/group/qxgroup.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/popupmenu.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {

// The screen behind a weak hold, or null after logging that it has gone.
std::shared_ptr<QXInteractViewController> Strong(const std::weak_ptr<ViewController>& weak) {
  // The cast is unchecked, so the hold has to come from weak_from_this() of this very class, as
  // those passed in here do. The shared pointer returned keeps the screen alive until the calling
  // callback is done with it.
  auto self = std::static_pointer_cast<QXInteractViewController>(weak.lock());
  if (!self) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "strong self failed");
  return self;
}

// A pad gives 768 whatever its bounds say. viewDidLoad takes 64 off this for the table: 704 on a
// pad, 504 on a phone 568 high.
double ScreenHeight() { return Device::isPad() ? 768 : Screen::bounds().height(); }

}  // namespace

// Defined here and not in the header because the unique_ptr members point to types the header only
// declares forward; constructor and destructor both need them complete.
QXInteractViewController::QXInteractViewController() = default;

// Cuts every link through which something that outlives the screen could call back into it. The
// views and the search display are shared, so another holder may keep them longer than this
// object; each still holds a raw pointer to the screen until it is cleared here.
QXInteractViewController::~QXInteractViewController() {
  setXmppStream(nullptr);
  qx::NotificationCenter::Default().RemoveObserver(this);
  if (auto menu = menu_.lock()) menu->dismiss();
  if (refreshView) refreshView->setDelegate(nullptr);
  if (theTableView) {
    theTableView->setDataSource(nullptr);
    theTableView->setDelegate(nullptr);
  }
  // Clears the slot only while the relay fills it, so a delegate set by someone else later stays.
  // The relay dies with the screen, and the bar would otherwise keep a dangling pointer to it.
  if (searchBar && searchBar->delegate() == searchRelay_.get()) searchBar->setDelegate(nullptr);
  if (strongSearchDisplayController) {
    strongSearchDisplayController->setQxDelegate(nullptr);
    strongSearchDisplayController->setSearchResultsDataSource(nullptr);
    strongSearchDisplayController->setSearchResultsDelegate(nullptr);
  }
  // Dropped while the screen is still whole, because the list has it as delegate and reports
  // changes through DidChangeContent().
  fetched_.reset();
}

void QXInteractViewController::init() {
  if (QXXmppHandler* handler = QXXmppHandler::applicationHandler())
    setXmppStream(&handler->xmppStream());
}

void QXInteractViewController::setXmppStream(XMPPStream* stream) {
  // Setting the same stream twice must not register this screen a second time; past this check the
  // old stream is always left before the new one is joined. When the stream detaches itself,
  // xmppStreamDetached() has already nulled the pointer, so no removal is tried on it.
  if (xmppStream_ == stream) return;
  if (xmppStream_) xmppStream_->removeDelegate(this);
  xmppStream_ = stream;
  if (xmppStream_) xmppStream_->addDelegate(this);
}

void QXInteractViewController::initWithTBrowserItem(const TBrowserItem* item) {
  // Null also clears a copy held from before. This leaves currQaItem alone: should both be set,
  // openChat() hands on only this one.
  currItem = item ? std::make_unique<TBrowserItem>(*item) : nullptr;
}

void QXInteractViewController::initWithTQaItem(const TQAItem* item) {
  currQaItem = item ? std::make_unique<TQAItem>(*item) : nullptr;
}

// ---- View set-up.

void QXInteractViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  View* root = view();
  Rect tableFrame = root->bounds();
  // Sized from the screen height, not from the root view's own, less 64.
  tableFrame.size.height = ScreenHeight() - 64;

  if (!isShareMode()) {
    auto add = View::make<Button>(Rect(0, 10, 40, 24));
    add->setImageEdgeInsets(EdgeInsets(0, 15, 0, 0));
    add->setImage(Image::named("interact_add_group"));
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The button hangs on this screen's own navigation item, so a strong hold in its action would
    // be a cycle that keeps the screen from ever being freed.
    add->addAction(TouchUpInside, [weak](Control&) {
      if (auto self = Strong(weak)) self->gotoAddGroupPage();
    });
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(add));
  }

  std::weak_ptr<ViewController> weak = weak_from_this();
  auto segmented =
      View::make<QXSegmentedControl>(Rect(0, 0, 140, 30), qx::LocalizedString("interact_message"),
                                     qx::LocalizedString("interact_group"), [weak](int index) {
                                       if (auto self = Strong(weak))
                                         self->segmentedTempPressed(index);
                                     });
  navigationItem().setTitleView(segmented);

  // A handler given before the view loaded is kept. Otherwise the screen makes and owns one, so
  // m_pContacts is non-null from here on, until a search replaces it; ownContacts_ stays the owner
  // of the first.
  if (!m_pContacts) {
    ownContacts_ = std::make_unique<QXContacts>(nullptr);
    m_pContacts = ownContacts_.get();
  }
  if (!contactManager) contactManager = QXContactManager::manager();
  // Set before the table gets its data source: fetchedResultsController() picks the entity by this
  // value, and the first load must show conversations.
  interactState = 0;

  searchBar = View::make<QXSearchBar>(Rect());
  strongSearchDisplayController = std::make_shared<QXSearchDisplayController>(searchBar, this);
  strongSearchDisplayController->setQxDelegate(this);
  strongSearchDisplayController->setSearchResultsDataSource(this);
  strongSearchDisplayController->setSearchResultsDelegate(this);
  // The order matters. The relay reads from the bar the delegate it will forward to, so the
  // display controller has to be attached by then; built earlier, the relay would forward to
  // whatever the bar held before. Only then does the relay take the slot itself.
  searchRelay_ = std::make_unique<QXInteractSearchRelay>(searchBar->delegate(), this);
  searchBar->setDelegate(searchRelay_.get());
  // The display controller wants shared ownership while navigationController() gives a raw
  // pointer, hence shared_from_this(). A screen loaded outside a navigation controller skips this.
  if (NavigationController* nav = navigationController())
    strongSearchDisplayController->setNavigationController(
        std::static_pointer_cast<NavigationController>(nav->shared_from_this()));

  theTableView = View::make<TableView>(tableFrame, TableViewStyle::Plain);
  theTableView->setSeparatorStyle(TableViewSeparatorStyle::None);
  theTableView->setBackgroundColor(Color::clear());
  theTableView->setShowsHorizontalScrollIndicator(false);
  theTableView->setShowsVerticalScrollIndicator(false);
  theTableView->setTableHeaderView(searchBar);
  theTableView->setDataSource(this);
  theTableView->setDelegate(this);
  root->addSubview(theTableView);
  root->setBackgroundColor(Color::rgb255(236, 238, 238));

  // The backdrop for an empty list. It lies inside the table and takes no touches, so pulling and
  // scrolling still reach the table under it. It starts hidden, and numberOfRowsInSection()
  // switches it each time the rows are counted.
  bgview = View::make<View>(root->bounds());
  bgview->setBackgroundColor(Color::clear());
  bgview->setUserInteractionEnabled(false);
  bgview->setHidden(true);
  placeholder = View::make<ImageView>(Rect(40, 104, 240, 152));
  placeholder->setImage(Image::named("interact_bg_single"));
  bgview->addSubview(placeholder);
  theTableView->addSubview(bgview);

  // Registered under this, the same key the destructor passes to RemoveObserver(). Posting the
  // notification reloads the rooms whichever list is shown.
  qx::NotificationCenter::Default().AddObserver(this, kRefreshGroupList,
                                                [weak](const qx::Notification&) {
    if (auto self = Strong(weak)) self->refreshGroupList();
  });
}

void QXInteractViewController::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  QXCoreDataUtils::updateBadgeValueWithTabBar(&tabBarItem());
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false);
  if (isShowChat && Device::systemVersionNumber() >= 7.0) Application::shared().setStatusBarStyle(0);
  // viewDidDisappear() dropped the query, so this reload is what builds it again, by way of
  // numberOfRowsInSection(). It also brings in whatever was saved while no query was live to
  // report it.
  if (theTableView) theTableView->reloadData();
}

void QXInteractViewController::viewWillDisappear(bool animated) {
  // The menu is shown in the navigation controller's view, not in this screen's, so it would stay
  // over the next screen if it were not dismissed here.
  if (auto menu = menu_.lock()) menu->dismiss();
  if (searchBar) searchBar->resignFirstResponder();
  QXViewController::viewWillDisappear(animated);
}

void QXInteractViewController::viewDidDisappear(bool animated) {
  QXViewController::viewDidDisappear(animated);
  fetched_.reset();
}

void QXInteractViewController::gotoBack() {
  NavigationController* nav = navigationController();
  // A share screen is normally presented inside its own navigation controller, so leaving means
  // dismissing that whole controller. With isPlayAndNewsPush set it is popped from the stack, as
  // the ordinary tab is.
  if (isShareMode() && !isPlayAndNewsPush) {
    if (nav) nav->dismissViewController(true, [] {});
    return;
  }
  if (nav) nav->popViewController(true);
}

// ---- The lists.

void QXInteractViewController::segmentedTempPressed(int index) {
  // The cached query belongs to the list shown so far. If it were kept, fetchedResultsController()
  // would hand it back after the switch, and rowObject() would answer null for each row because
  // the objects are of the other type.
  fetched_.reset();
  if (theTableView) theTableView->setContentOffset(Point(0, 0), false);
  if (index == 0) {
    if (placeholder) placeholder->setImage(Image::named("interact_bg_single"));
    removePullRefreshView();
    interactState = 0;
    if (theTableView) theTableView->reloadData();
  } else if (index == 1) {
    if (placeholder) placeholder->setImage(Image::named("interact_bg_group"));
    addPullRefreshView();
    interactState = 1;
    if (theTableView) theTableView->reloadData();
  }
}

// The pointer returned is borrowed and lasts only until fetched_ is reset, by a segment change or
// by the screen disappearing. Ask again for each use instead of storing it.
qx::store::FetchedList* QXInteractViewController::fetchedResultsController() {
  if (fetched_) return fetched_.get();
  qx::store::Context* ctx =
      XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
  if (!ctx) return nullptr;
  qx::store::FetchRequest req;
  std::string error;
  if (interactState == 0) {
    req.entity = QXDialogueItem::Desc().name;
    // Newest first, ties too (notices and messages of one second).
    req.sort = {{"sendTime", false}, {qx::store::SortKey::kOrderOfStoring, false}};
    // In share mode the system account's conversation is left out, so it can't be picked as a
    // target. The room query needs no such filter.
    if (isShareMode()) {
      req.predicate = qx::store::Predicate::Parse(
          "fromJID != %@", {std::string(QXSettings::GetInstance()->GetXMPPManager())}, &error);
    }
  } else {
    req.entity = QXGroupItem::Desc().name;
    req.sort = {{"roomName", true}};
  }
  auto list = std::make_unique<qx::store::FetchedList>(ctx, std::move(req));
  list->SetDelegate(this);
  // The list is stored in fetched_ only after a successful fetch. On failure the local one is
  // destroyed here, so the next call tries again from the start.
  if (!list->PerformFetch(&error)) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "Unresolved error %s\n", error.c_str());
    return nullptr;
  }
  fetched_ = std::move(list);
  return fetched_.get();
}

// Gives the stored object behind a row, or null when there is no store, the row is out of range or
// the object is not a T. With three objects rows 0 to 2 answer and row 3 gives null. The object
// belongs to the store, and callers must check for null, since the list may have changed since the
// table was last drawn.
template <class T>
T* QXInteractViewController::rowObject(int row) {
  qx::store::FetchedList* list = fetchedResultsController();
  if (!list || row < 0 || static_cast<size_t>(row) >= list->Objects().size()) return nullptr;
  return dynamic_cast<T*>(list->Objects()[row]);
}

void QXInteractViewController::setBackdropHidden(bool hidden) {
  if (bgview) bgview->setHidden(hidden);
}

void QXInteractViewController::DidChangeContent() {
  if (theTableView) theTableView->reloadData();
}

int QXInteractViewController::numberOfRowsInSection(TableView& tv, int) {
  // The results table of the search shares this data source and delegate, so the table methods
  // first ask which table is calling.
  if (isSearchTable(tv)) return searchRowCount();
  if (&tv != theTableView.get()) return 0;
  qx::store::FetchedList* list = fetchedResultsController();
  const int rows = list ? static_cast<int>(list->Objects().size()) : 0;
  // Counting has this side effect on purpose: each reload passes through here, so the backdrop
  // follows the list without further calls. A missing store counts as empty and shows it too.
  setBackdropHidden(rows != 0);
  return rows;
}

double QXInteractViewController::heightForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  // In the results table the row just past the results is the load-more row. With 20 results rows
  // 0 to 19 are 65 high and row 20 is 44.
  if (isSearchTable(tv) && ip.row >= static_cast<int>(searchResults.size())) return kLoadMoreHeight;
  return kRowHeight;
}

TableViewCellPtr QXInteractViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  if (isSearchTable(tv)) return searchCellForRow(tv, ip.row);
  std::shared_ptr<QXInteractCell> cell =
      std::dynamic_pointer_cast<QXInteractCell>(tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  // Reached when the table has no cell to reuse, or one of another class, for which the cast gives
  // null.
  if (!cell) cell = View::make<QXInteractCell>(TableViewCellStyle::Default, kCellIdentifier);
  cell->setAccessoryType(TableViewCellAccessory::None);
  cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
  setSection(*cell, tv.numberOfRowsInSection(ip.section), ip.row, kRowHeight);
  if (interactState == 0) {
    if (QXDialogueItem* item = rowObject<QXDialogueItem>(ip.row)) cell->bindDialogueItem(*item);
    cell->timeLabel->setHidden(false);
  } else if (QXGroupItem* room = rowObject<QXGroupItem>(ip.row)) {
    // Both lists reuse cells under one identifier, so this cell may last have shown a
    // conversation. Its time, unread badge and draft mark must be cleared here, or they would
    // appear beside a room; the conversation branch shows the time label again for the same
    // reason.
    cell->timeLabel->setHidden(true);
    cell->setBadgeValue(0);
    cell->draftImgView->setHidden(true);
    cell->titleLabel->setText(room->roomName());
    cell->loadHead(room->icon(), "interact_group_default_head.png");
    cell->setSingleCell();
  }
  return cell;
}

// ---- Taps.

void QXInteractViewController::openChat(const std::function<void(QXChatViewController&)>& fill) {
  // The shared item goes in first, then fill sets the peer or room, and only then is the title
  // read from toName, so each fill has to set the name. fill runs before this method returns,
  // which is why callers may capture raw store objects in it.
  auto chat = ViewController::make<QXChatViewController>();
  if (currItem)
    chat->initWithTBrowserItem(currItem.get());
  else if (currQaItem)
    chat->initWithTQaItem(currQaItem.get());
  chat->setHidesBottomBarWhenPushed(true);
  fill(*chat);
  chat->setTitle(chat->toName);
  if (NavigationController* nav = navigationController()) nav->pushViewController(chat, true);
}

void QXInteractViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  tv.deselectRowAtIndexPath(ip, true);
  if (isSearchTable(tv)) return didSelectSearchRow(ip.row);
  if (&tv != theTableView.get()) return;
  if (interactState == 0) {
    QXDialogueItem* item = rowObject<QXDialogueItem>(ip.row);
    if (!item) return;
    // A flag of 1 marks a room's conversation, handled further down; any other value is a
    // one-to-one chat or the system account.
    if (item->flag() != 1) {
      const std::string manager = QXSettings::GetInstance()->GetXMPPManager();
      // Without the check for an empty setting, an entry that has no sender JID would match it and
      // open as system messages.
      if (!manager.empty() && item->fromJID() == manager) {
        auto sys = ViewController::make<QXSysMessageViewController>();
        sys->setHidesBottomBarWhenPushed(true);
        sys->setSysDialogueItem(item);
        sys->setTitle(item->fromName());
        if (NavigationController* nav = navigationController()) nav->pushViewController(sys, true);
        return;
      }
      openChat([item](QXChatViewController& chat) {
        chat.setChatType(0);
        chat.setToName(item->fromName());
        chat.setToJid(item->fromJID());
        chat.setToUid(item->fromID());
        chat.setIcon(item->icon());
        chat.setDraft(item->draft());
      });
      return;
    }
    openChat([item](QXChatViewController& chat) {
      chat.setChatType(1);
      chat.setToJid(item->roomJID());
      chat.setToUid(item->roomID());
      chat.setToName(item->roomName());
      chat.setDraft(item->draft());
      // The text may stand anywhere in the room JID. The stored password is passed on only for
      // these rooms.
      const bool train = item->roomJID().find("@train") != std::string::npos;
      chat.setIsTrainChat(train);
      if (train) chat.setPassword(item->password());
    });
    return;
  }
  QXGroupItem* room = rowObject<QXGroupItem>(ip.row);
  if (!room) return;
  // The room entry is not where the draft is read from: it comes from the conversation with the
  // same room JID. A room with no conversation yet opens with an empty draft.
  const std::string roomJid = room->roomJID();
  auto* dialogue = static_cast<QXDialogueItem*>(QXCoreDataUtils::fetchManagedObject(
      QXDialogueItem::Desc().name, "roomJID == %@", {roomJid}));
  const std::string draft = dialogue ? dialogue->draft() : std::string();
  if (NavigationController* nav = navigationController()) nav->navigationBar()->setTranslucent(false);
  openChat([room, draft](QXChatViewController& chat) {
    chat.setChatType(1);
    chat.setToUid(room->roomID());
    chat.setToJid(room->roomJID());
    chat.setToName(room->roomName());
    chat.setDraft(draft);
  });
}

// ---- Deleting a conversation.

bool QXInteractViewController::canEditRowAtIndexPath(TableView& tv, const IndexPath&) {
  // Only conversations can be deleted; rooms and search results cannot. The editing style and the
  // commit both ask this method, so the rule is kept in one place.
  return &tv == theTableView.get() && interactState == 0;
}

TableViewCellEditingStyle QXInteractViewController::editingStyleForRowAtIndexPath(TableView& tv,
                                                                                  const IndexPath& ip) {
  return canEditRowAtIndexPath(tv, ip) ? TableViewCellEditingStyle::Delete
                                       : TableViewCellEditingStyle::None;
}

void QXInteractViewController::commitEditingStyle(TableView& tv, TableViewCellEditingStyle style,
                                                  const IndexPath& ip) {
  if (style != TableViewCellEditingStyle::Delete || !canEditRowAtIndexPath(tv, ip)) return;
  // The row is looked up again in the live list. No row is removed from the table by hand: the
  // save makes the list call DidChangeContent(), which reloads it.
  QXDialogueItem* item = rowObject<QXDialogueItem>(ip.row);
  qx::store::Context* ctx =
      XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
  if (!item || !ctx) return;
  // Only the entry goes: its messages stay, so a conversation that starts again has them.
  ctx->Delete(item);
  std::string error;
  ctx->Save(&error);  // the list shows what the store holds either way
  QXCoreDataUtils::updateBadgeValueWithTabBar(&tabBarItem());
}

// ---- Pull to refresh on the room list.

void QXInteractViewController::addPullRefreshView() {
  // Tapping the rooms segment again gets here with a header already in place; the check keeps a
  // second one from being added.
  if (!theTableView || refreshView) return;
  const double h = theTableView->bounds().height();
  // Placed directly above the content, out of sight until the table is pulled down. For a table
  // 504 high it spans y from -504 to 0.
  refreshView = View::make<RefreshHeaderView>(Rect(0, -h, theTableView->frame().width(), h));
  refreshView->setDelegate(this);
  theTableView->addSubview(refreshView);
  refreshView->refreshLastUpdatedDate();
}

void QXInteractViewController::removePullRefreshView() {
  // Has to come before the header is dropped: it clears _reloading and lets the header finish its
  // loading state on the table, which needs refreshView still set.
  doneLoadingTableViewData();
  if (!refreshView) return;
  refreshView->setDelegate(nullptr);
  refreshView->removeFromSuperview();
  refreshView.reset();
}

void QXInteractViewController::doneLoadingTableViewData() {
  _reloading = false;
  // The delayed call from refreshGroupList() may arrive after the user has gone back to
  // conversations and the header is gone; then only the flag is cleared.
  if (refreshView && theTableView) refreshView->refreshScrollViewDataSourceDidFinishedLoading(*theTableView);
}

void QXInteractViewController::scrollViewDidScroll(ScrollView& sv) {
  if (refreshView && &sv == theTableView.get()) refreshView->refreshScrollViewDidScroll(sv);
}

void QXInteractViewController::scrollViewDidEndDragging(ScrollView& sv, bool) {
  // The search results table reports its scrolling here too, and must not move or trigger the main
  // table's header.
  if (refreshView && interactState == 1 && &sv == theTableView.get())
    refreshView->refreshScrollViewDidEndDragging(sv);
}

void QXInteractViewController::refreshHeaderDidTriggerRefresh(RefreshHeaderView&) {
  // The header reads this flag through refreshHeaderDataSourceIsLoading(). It stays set until
  // doneLoadingTableViewData() runs, after either answer or when the header is removed.
  _reloading = true;
  if (interactState == 1) refreshGroupList();
}

bool QXInteractViewController::refreshHeaderDataSourceIsLoading(RefreshHeaderView&) {
  return _reloading;
}

void QXInteractViewController::refreshGroupList() {
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Shared by success and failure, so the header closes in both cases. The timer takes its own
  // weak hold and skips the log, since the screen may well go during the delay.
  auto closeLater = [weak] {
    qx::RunLoop::Main().AddTimer(kDoneDelay, [weak] {
      if (auto self = std::static_pointer_cast<QXInteractViewController>(weak.lock()))
        self->doneLoadingTableViewData();
    });
  };
  QXGroupManager::manager()->doRequestMyGroup(
      [weak, closeLater](QXGroup& rooms) {
        auto self = Strong(weak);
        if (!self) return;
        // Borrowed from the answer and valid only inside this callback, hence the reset to null
        // once the cache is up to date.
        self->m_pGroups = &rooms;
        for (int i = 0; i < rooms.GetItemCount(); ++i) {
          TGroupInfoItem room;
          if (!rooms.GetItem(i, room)) continue;
          // Must be asked before the save below, which puts the room in the cache: asked
          // afterwards, every room would look known and none would be joined. If the answer holds
          // rooms A and B and only A was cached, both are saved and only B is joined.
          const bool cached = QXCoreDataUtils::existManagedObject(QXGroupItem::Desc().name,
                                                                  "roomJID == %@", {room.jid});
          QXCoreDataUtils::saveGruopCacheFromTGroupInfoItem(room, false);
          // Rooms cached before were joined at sign-in, or will be at the next one.
          if (!cached) QXGroupManager::managerDelegate()->joinWithJid(room.jid, room.pwd);
        }
        // Runs after the loop, against the whole answer, so rooms just added are already cached
        // when the lost ones are dropped.
        QXCoreDataUtils::removeNotExistGroupCache(rooms);
        self->m_pGroups = nullptr;
        closeLater();
      },
      [weak, closeLater](int code) {
        if (!Strong(weak)) return;
        tool::ShowError(code);
        closeLater();
      });
}

// ---- Adding rooms.

void QXInteractViewController::gotoAddGroupPage() {
  NavigationController* nav = navigationController();
  if (!nav) return;
  std::weak_ptr<ViewController> weak = weak_from_this();
  std::vector<PopupMenuItem> items = {
      {qx::LocalizedString("interact_create_group"), nullptr,
       [weak] { if (auto self = Strong(weak)) self->gotoCreateGroupVC(); }},
      {qx::LocalizedString("interact_add_group"), nullptr,
       [weak] { if (auto self = Strong(weak)) self->gotoAddGroupVC(); }},
  };
  // Kept only weakly, so a menu that has closed leaves nothing behind to dismiss in
  // viewWillDisappear() or the destructor.
  menu_ = PopupMenu::show(nav->view(), Rect(280, 0, 30, 62), view()->transform(), std::move(items));
}

void QXInteractViewController::gotoCreateGroupVC() {
  auto vc = ViewController::make<QXNewGroupViewController>();
  vc->setTitle(qx::LocalizedString("interact_create_group"));
  vc->setHidesBottomBarWhenPushed(true);
  if (NavigationController* nav = navigationController()) nav->pushViewController(vc, true);
}

void QXInteractViewController::gotoAddGroupVC() {
  auto vc = ViewController::make<QXFindgroupViewController>();
  vc->setHidesBottomBarWhenPushed(true);
  vc->setTitle(qx::LocalizedString("interact_add_group"));
  if (NavigationController* nav = navigationController()) nav->pushViewController(vc, true);
}

// ---- Losing a room.

void QXInteractViewController::popRootViewControllerWithKicked(const std::string& roomJid, int type) {
  NavigationController* nav = navigationController();
  if (!nav) return;
  std::vector<ViewControllerPtr> stack = nav->viewControllers();
  std::weak_ptr<ViewController> weak = weak_from_this();
  for (const ViewControllerPtr& vc : stack) {
    // Other kinds of screen on the stack give null and are passed over, as are chats whose JID
    // differs from roomJid.
    auto* chat = dynamic_cast<QXChatViewController*>(vc.get());
    if (!chat || chat->toJid != roomJid) continue;
    auto alert = View::make<QXAlertView>(
        "提示", type == 203 ? "你被移出该群组！" : "该群组已解散！", "", "确定",
        [weak](int, QXAlertView&) {
          // The button is pressed some time later, when the stack may have changed, so the
          // navigation controller and its screens are looked up afresh instead of using those seen
          // above.
          auto self = Strong(weak);
          if (!self) return;
          NavigationController* n = self->navigationController();
          if (!n) return;
          for (const ViewControllerPtr& c : n->viewControllers())
            if (dynamic_cast<QXInteractViewController*>(c.get())) {
              // Goes to the first IM screen found from the bottom of the stack, and returns at
              // once because the pop changes the stack being walked. If there is none, nothing is
              // popped.
              n->popToViewController(c.get(), true);
              return;
            }
        });
    alert->setDisabledOutSide(true);
    alert->show();
  }
}

// ---- Search display.

void QXInteractViewController::QXSearchDisplayControllerWillBeginSearch(QXSearchDisplayController&) {
  // Despite its name, the flag is true while the search is active. viewWillAppear() reads it to
  // set the status bar style when the user comes back to an open search.
  isShowChat = true;
  if (searchBar) searchBar->setPlaceholder(qx::LocalizedString("interact_search_placeholder"));
}

void QXInteractViewController::QXSearchDisplayControllerWillEndSearch(QXSearchDisplayController&) {
  isShowChat = false;
  if (searchBar) searchBar->setPlaceholder(qx::LocalizedString("search"));
}
