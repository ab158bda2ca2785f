// QXInteractViewController: the IM tab: the user's conversations (newest first) and cached
// rooms (by name) under one segmented title, live over the chat store; pull to refresh and
// the add-room menu on the room list; the list of share targets in share mode; a search bar
// that finds directory contacts and cached rooms. The instance that init() registers on the
// application's stream is the one that takes incoming messages; every other only displays,
// so each message is stored once. Main thread only.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "iphone/Classes/Common/QXSearchDisplayController.h"
#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Interaction/QXSearchModel.h"
#include "iphone/Interaction/QXXmppHandler.h"
#include "platform/objectstore/fetchedlist.h"
#include "platform/ui/controllers/refreshheaderview.h"
#include "platform/ui/controllers/tableview.h"

namespace qx::ui { class Button; class ImageView; class PopupMenu; class View; }
class PlatformSearchBar;
class PlatformSearchBarDelegate;
class QXInteractSearchRelay;
class QXContactManager;
class QXContacts;
class QXGroup;
class QXGroupItem;
class QXGroupMessageItem;
class QXMessageItem;
class QXUserItem;
class QXSearchBar;
class TBrowserItem;
struct TQAItem;

class QXInteractViewController : public QXViewController,
                                 public IMXmppStreamDelegate,
                                 public qx::ui::TableViewDataSource,
                                 public qx::ui::TableViewDelegate,
                                 public qx::store::FetchedListDelegate,
                                 public qx::ui::RefreshHeaderDelegate,
                                 public QXSearchDisplayDelegate {
 public:
  QXInteractViewController();
  ~QXInteractViewController() override;
  const char* className() const override { return "QXInteractViewController"; }

  /// Normal mode, registered on the application's stream (when there is one).
  void init();
  /// Share mode for a course or news item: keeps its own copy (the opener's may go first),
  /// and every chat opened from here gets its own copy in turn. Null leaves it unset.
  void initWithTBrowserItem(const TBrowserItem* item);
  /// Share mode for a question, the same way.
  void initWithTQaItem(const TQAItem* item);
  bool isShareMode() const { return currItem != nullptr || currQaItem != nullptr; }
  const TBrowserItem* sharedItem() const { return currItem.get(); }
  const TQAItem* sharedQaItem() const { return currQaItem.get(); }

  /// Listens to `stream` (borrowed; null: to none), leaving the one it listened to.
  void setXmppStream(XMPPStream* stream);
  XMPPStream* xmppStream() const { return xmppStream_; }
  void xmppStreamDetached() override { xmppStream_ = nullptr; }

  /// 0 conversations, 1 rooms; any other index only drops the query and scrolls to the top.
  void segmentedTempPressed(int index);
  void gotoBack() override;
  /// The live query of the list shown, built on first use; null without a chat store.
  qx::store::FetchedList* fetchedResultsController();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // ---- Room upkeep.
  void addPullRefreshView();
  void removePullRefreshView();
  void doneLoadingTableViewData();
  /// Asks the server for the user's rooms: new ones are cached and joined, known ones
  /// updated, lost ones dropped with their conversations. A failure shows its text.
  void refreshGroupList();
  /// The add-room menu: create a room, find a room.
  void gotoAddGroupPage();
  void gotoCreateGroupVC();
  void gotoAddGroupVC();
  /// The user lost room `roomJid` (203 removed, else dissolved): each chat of it on the stack
  /// shows a notice whose button returns to the IM tab.
  void popRootViewControllerWithKicked(const std::string& roomJid, int type);

  // ---- Message intake (QXInteractIntake.cpp). Of the instances on the stream only the one
  // that received first stores (the home screen's), so each message is stored once; a message
  // seen before (same sender and id) is not stored again. The sender is who the server vouches
  // for; the directory is asked for each sender's profile once, after the message is stored,
  // which until then carries the name the directory gave before, else the JID.
  void xmppStreamDidReceiveMessage(const qx::xmpp::Message& message) override;
  void saveNormalMessage(const qx::xmpp::Message& message);
  void doWithGroupChatMessage(XMPPStream* stream, const qx::xmpp::Message& message);
  /// Only for messages whose bare sender is exactly the system account.
  void saveSystemMessage(const qx::xmpp::Message& message);
  /// An error answering a message the user sent (its id, to its sender: the peer or the
  /// room) marks that message failed, as a send that fails is; the error is not stored.
  void markBounced(const qx::xmpp::Message& message);
  /// Finishes (sender, time, parts) and saves; answers `msg`.
  QXMessageItem* handleMessage(QXMessageItem* msg, QXUserItem* user, const qx::xmpp::Message& m);
  void handleGroupMessage(QXGroupMessageItem* msg, QXUserItem* user, const qx::xmpp::Message& m);
  /// The one-to-one (or system) conversation of the message follows it; the unread count
  /// rises unless that conversation is on screen, and "interactcountchange" is posted.
  void saveRecentContactInfo(QXMessageItem* msg);
  /// Whether a visible chat screen shows `jid` (a peer or a room), on any navigation stack.
  bool isChatFront(const std::string& jid) const;
  bool isSystemFront() const;
  /// Profile requests under way (tests).
  size_t pendingLookups() const { return lookups_.size(); }

  static constexpr const char* kUpdateIcon = "update icon";

  // ---- Table data source and delegate: the main list, or the search results.
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  bool canEditRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void commitEditingStyle(qx::ui::TableView& tv, qx::ui::TableViewCellEditingStyle style,
                          const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  qx::ui::TableViewCellEditingStyle editingStyleForRowAtIndexPath(
      qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void scrollViewDidScroll(qx::ui::ScrollView& sv) override;
  void scrollViewDidEndDragging(qx::ui::ScrollView& sv, bool decelerate) override;

  // ---- Store, header and search display notices.
  void DidChangeContent() override;
  void refreshHeaderDidTriggerRefresh(qx::ui::RefreshHeaderView& header) override;
  bool refreshHeaderDataSourceIsLoading(qx::ui::RefreshHeaderView& header) override;
  void QXSearchDisplayControllerWillBeginSearch(QXSearchDisplayController& c) override;
  void QXSearchDisplayControllerWillEndSearch(QXSearchDisplayController& c) override;

  // ---- The search (QXInteractSearch.cpp): directory contacts and cached rooms, shortest
  // names first. Only the answer for the text typed last fills the rows.
  void searchBarTextDidChange(PlatformSearchBar& bar, const std::string& text);
  /// Rebuilds every row from the handler (borrowed, kept as m_pContacts) and the rooms
  /// cached under `text`, then shows them.
  void doSearchList(QXContacts* contacts, const std::string& text);
  /// The next directory page, started from the load-more row's cell.
  void RershTableList(qx::ui::TableViewCell& cell);
  void loadTableList();
  /// Whether `tv` is the search display's results table.
  bool isSearchTable(const qx::ui::TableView& tv) const;
  int searchRowCount();
  /// The load-more row follows the results while the handler has further pages.
  bool showsLoadMore();
  qx::ui::TableViewCellPtr searchCellForRow(qx::ui::TableView& tv, int row);
  void didSelectSearchRow(int row);

  static constexpr const char* kLoadMoreIdentifier = "addressmore";
  static constexpr int kLoadMoreIndicatorTag = 80001;
  static constexpr int kLoadMoreLabelTag = 80002;
  static constexpr double kLoadMoreHeight = 44;
  std::shared_ptr<qx::ui::Button> btnMore;

  static constexpr double kRowHeight = 65;
  static constexpr double kDoneDelay = 0.3;  // the header closes this long after the answer
  static constexpr const char* kCellIdentifier = "com.apple.QXAddressControl.CellIdentifier";
  static constexpr const char* kRefreshGroupList = "RefreshGroupListNSNotification";

  std::shared_ptr<qx::ui::TableView> theTableView;
  std::shared_ptr<qx::ui::View> bgview;
  std::shared_ptr<qx::ui::ImageView> placeholder;
  std::shared_ptr<qx::ui::RefreshHeaderView> refreshView;
  std::shared_ptr<QXSearchBar> searchBar;
  std::shared_ptr<QXSearchDisplayController> strongSearchDisplayController;
  std::shared_ptr<QXContactManager> contactManager;
  QXContacts* m_pContacts = nullptr;  // ownContacts_ until a search answers with another
  QXGroup* m_pGroups = nullptr;       // only while a room answer is handled
  bool _reloading = false;
  bool isShowChat = false;
  bool isPlayAndNewsPush = false;
  int interactState = 0;
  std::string searchKey;
  std::vector<QXSearchModel> searchResults;
  std::vector<QXGroupItem*> searchGroups;
  void setIsPlayAndNewsPush(bool pushed) { isPlayAndNewsPush = pushed; }

 private:
  template <class T> T* rowObject(int row);
  void openChat(const std::function<void(class QXChatViewController&)>& fill);
  void setBackdropHidden(bool hidden);
  // Intake helpers.
  bool isTheIntake();
  QXUserItem* senderRecord(const std::string& jid, const qx::xmpp::Element* info, bool* iconChanged);
  /// Whether the directory is still to be asked about `jid` this session.
  bool needsDirectory(const std::string& jid) const;
  /// `hintName`: the message's own name, kept for a JID the directory turns out not to know.
  void lookUpSender(const std::string& jid, const std::string& hintName, bool fullProfile);
  void roomLost(const std::string& roomJid, int code);

  XMPPStream* xmppStream_ = nullptr;
  std::unique_ptr<TBrowserItem> currItem;
  std::unique_ptr<TQAItem> currQaItem;
  std::unique_ptr<QXContacts> ownContacts_;
  std::unique_ptr<qx::store::FetchedList> fetched_;
  std::weak_ptr<qx::ui::PopupMenu> menu_;
  std::set<std::string> lookups_;  // JIDs whose profile is being asked for
  std::map<std::string, bool> directory_;  // JIDs the directory answered for: known or not
  std::unique_ptr<QXInteractSearchRelay> searchRelay_;  // the bar's delegate
};
