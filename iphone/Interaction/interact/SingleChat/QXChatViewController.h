// QXChatViewController: one conversation with a person or a room: the newest stored messages
// as bubbles (a live query over the chat store, 20 more per pull), the input bar that rides on
// the keyboard or on the emoji and tools panels, sending text, pictures and shares, and the
// conversation entry written back each time the screen stops being on top. Main thread only.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Interaction/interact/SingleChat/FaceView/BubbleCell/QXChatMessageCell.h"
#include "iphone/Interaction/interact/SingleChat/QXImagePreviewViewController.h"
#include "libs/business_model/assessment/qxqalist.h"
#include "libs/business_model/content/qxbrowser.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "platform/objectstore/fetchedlist.h"
#include "platform/ui/controllers/imagepicker.h"
#include "platform/ui/controllers/refreshheaderview.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/controllers/textfield.h"

namespace qx::ui {
class Button;
class ImageView;
class TapGestureRecognizer;
class NavigationController;
}
class FaceBoard;
class FLXFluidTextView;
class QXAlertView;
class QXBaseItem;
class QXButton;

/// Bounds of the input text view's height, fixed once from the system version.
extern const int kChatInputTextViewMinHeight;
extern const int kChatInputTextViewMaxHeight;

class QXChatViewController : public QXViewController,
                             public qx::ui::TableViewDataSource,
                             public qx::ui::TableViewDelegate,
                             public qx::store::FetchedListDelegate,
                             public qx::ui::RefreshHeaderDelegate,
                             public qx::ui::TextViewDelegate,
                             public QXChatMessageCellDelegate,
                             public QXChatMessageDelegate,
                             public qx::ui::ImagePickerControllerDelegate {
 public:
  /// Makes the message table and takes the application's emoji board; mcount 20.
  QXChatViewController();
  ~QXChatViewController() override;
  const char* className() const override { return "QXChatViewController"; }

  // ---- Set by the opener before the push.
  void setChatType(int type) { chatType = type; }
  void setToJid(const std::string& jid) { toJid = jid; }
  void setIcon(const std::string& url) { icon = url; }
  void setToUid(const std::string& uid) { toUid = uid; }
  void setToName(const std::string& name) { toName = name; }
  void setDraft(const std::string& text) { draft = text; }
  void setIsTrainChat(bool train) { isTrainChat = train; }
  void setPassword(const std::string& pwd) { password = pwd; }
  void setNavigationControl(std::weak_ptr<qx::ui::NavigationController> nav) {
    navigationControl = std::move(nav);
  }
  /// Share mode: the screen keeps its own copy (the opener's record may go first); null
  /// leaves that item unset.
  void initWithTBrowserItem(const TBrowserItem* item);
  void initWithTQaItem(const TQAItem* item);

  // ---- Life.
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void didReceiveMemoryWarning() override { QXViewController::didReceiveMemoryWarning(); }
  /// Pops the screen and posts "stop send" one second later.
  void gotoBack() override;
  void delayStopAllSending();
  /// The right bar button: room information or the person detail; offline only a notice.
  void gotoAddGroupPage();
  /// "update icon": a member's new picture replaces the one the room chat knew.
  void updateUserIcon(const void* userItem);
  /// The summary a conversation entry shows for a stored message (empty for none).
  static std::string lastMessageSummary(const qx::store::Object* message);

  // ---- The message list.
  qx::store::FetchedList* fetchedResultsController();
  /// Drops the live query; the next read makes it again.
  void resetQuery() {
    fetched_.reset();
    rows_.clear();
  }
  /// The conversation's stored messages; 0 without a store.
  int msgTotal();
  /// The same, counting no further than `limit` (0: all).
  int countUpTo(int limit);
  /// Brings up to 20 older messages in, keeping the former first row at the top.
  void loadMoreContent();
  void scrollToBottomAnimated(bool animated);
  void scrollToUpWithIndex(int index, bool animated);
  /// The message at a row of the list, or null.
  qx::store::Object* messageAtRow(int row) const;
  /// Asks for the resend of the message at `row`: the alert keeps that message.
  void confirmResendAtRow(int row);

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForHeaderInSection(qx::ui::TableView& tv, int section) override;
  double heightForFooterInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::ViewPtr viewForHeaderInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::ViewPtr viewForFooterInSection(qx::ui::TableView& tv, int section) override;
  void scrollViewWillBeginDragging(qx::ui::ScrollView& sv) override;
  void scrollViewDidScroll(qx::ui::ScrollView& sv) override;
  void scrollViewDidEndDragging(qx::ui::ScrollView& sv, bool decelerate) override;
  void WillChangeContent() override;
  void DidChangeObject(qx::store::Object* object, Change change, size_t oldIndex,
                       size_t newIndex) override;
  void DidChangeContent() override;
  void refreshHeaderDidTriggerRefresh(qx::ui::RefreshHeaderView& header) override;
  bool refreshHeaderDataSourceIsLoading(qx::ui::RefreshHeaderView& header) override;

  // ---- The input bar and its panels.
  void createInputView();
  /// Keyboard, panels and bar back to rest.
  void tapPressed();
  /// height: the keyboard's end frame height (0 for one that covers nothing); below 0 when the
  /// notice told none, which keeps the last one.
  void keyboardWillShow(double height);
  void dismissKeyboard() {}
  bool keyBoardHide() const;
  double keyBoardFromLastCell_distance();
  bool beyondTableviewHeight() { return keyBoardFromLastCell_distance() != 0; }
  void moveViewToYIn(double duration, double y, qx::ui::View* view);
  static void slideViewToY(qx::ui::View* view, double y);
  void textviewdidChange();
  void handlerTextHeightWithAnimations(bool animated);
  void handlerTextHeight();
  /// The bar's height for a text of that content height.
  static double barHeightForTextHeight(double textHeight);
  /// Whether this screen counts as on top for keyboard notices: the top of its navigation
  /// stack, or a visible page embedded in another screen.
  bool isOnTop() const;
  void avatarBtnPressed(qx::ui::Button& sender);
  void toolsButtonPressed(qx::ui::Button& sender) { avatarBtnPressed(sender); }
  void showFaceView();
  void hideFaceView();

  bool shouldChangeTextInRange(qx::ui::TextView& tv, qx::ui::TextRange range,
                               const std::string& replacement) override;
  void textViewDidBeginEditing(qx::ui::TextView& tv) override;
  void textViewDidChange(qx::ui::TextView& tv) override;

  // ---- Sending.
  void sendMessage();
  void sendMessageWithContent(const std::string& text);
  /// Tool 0 the photo library, 1 the camera.
  void doButtonPressed(int tag);
  void didSendMessage(const qx::ui::ImagePtr& image) override;
  void imagePickerDidFinishPicking(qx::ui::ImagePickerController& picker,
                                   const qx::ui::ImagePtr& original) override;
  void imagePickerControllerDidCancel(qx::ui::ImagePickerController& picker) override;
  void sendMessageWithImage(const std::string& path, bool vertical);
  /// The share alert's "发送": the share, then the alert's words when there are any.
  void sendShareWithText(const std::string& words);
  void showShareAlert();

  // ---- Taps on a bubble or a sender's picture (QXChatViewControllerTaps.cpp).
  /// A single tap opens what the message carries; a long press does nothing here.
  void didSelectedAtIndex(QXChatMessageCell& cell, int index) override;
  /// Room chats only: the sender's card.
  void didSelectedIconAtIndex(QXChatMessageCell& cell, int index) override;
  /// Open the handler's first item through the item router; nothing when it holds none.
  void gotoNews(QXBrowser& browser);
  void gotoCourseware(QXBrowser& browser);
  /// A failed share request: no permission (-27) has its own notice, others their error text.
  static void showShareFailure(int code);
  /// A share id that can be asked for and fits a record's id field.
  static bool shareIdFits(const std::string& id);

  // ---- Data (the opener's first nine, then the screen's own).
  int chatType = 0;  // 0 one-to-one, 1 room
  std::string toJid, toName, toUid, icon, password, draft;
  bool isTrainChat = false;
  std::weak_ptr<qx::ui::NavigationController> navigationControl;
  bool didSendMessage_ = false;
  std::shared_ptr<qx::ui::TableView> chatTableViewList;
  std::shared_ptr<qx::ui::RefreshHeaderView> tv;
  std::shared_ptr<qx::ui::View> inputView;
  std::shared_ptr<FLXFluidTextView> inputTextView;
  std::shared_ptr<qx::ui::Button> commitBtn, addToolsButton, avatarBtn;
  std::shared_ptr<qx::ui::View> faceBoardView;
  std::shared_ptr<qx::ui::ImageView> toolsView;
  std::shared_ptr<FaceBoard> faceBoard;
  std::unique_ptr<TBrowserItem> currItem;
  std::unique_ptr<TQAItem> currQaItem;
  int mcount = kPageSize;
  float keyBoardHieght = kPanelHeight;
  bool iskeyBoardShow = false;
  bool hasDraft = false;
  bool shareAlertHide = false;
  bool isLoadingMore = false;
  /// Room chats only: member JID → picture address.
  std::unique_ptr<std::map<std::string, std::string>> iconDictionary;
  std::weak_ptr<QXAlertView> shareAlert;

  static constexpr int kPageSize = 20;
  static constexpr double kBarHeight = 45;
  static constexpr double kPanelHeight = 216;
  static constexpr double kChrome = 64;         // status 20 + navigation 44
  static constexpr double kTallKeyboardShift = 36;
  static constexpr double kLoadMoreDelay = 1.0;
  static constexpr double kStopSendDelay = 1.0;
  static constexpr const char* kStopSend = "stop send";
  static constexpr const char* kUpdateIcon = "update icon";
  static constexpr const char* kKeyBoardHeightKey = "keyBoardHieght";
  static constexpr const char* kCellIdentifier = "com.rvq.mymessagecell";
  static constexpr const char* kOnScreenKind = "chat";
  /// 768 on a tablet, the main screen's height otherwise.
  static double LayoutHeight();
  /// 1024 on a tablet, 320 otherwise.
  static double LayoutWidth();

  /// Profile requests under way, by member JID (tests).
  const std::set<std::string>& pendingProfiles() const { return pendingProfiles_; }
  /// The request for that member's profile has ended, answered or not.
  void forgetPendingProfile(const std::string& jid) { pendingProfiles_.erase(jid); }

 private:
  std::shared_ptr<QXChatMessageCell> buildCell(const qx::ui::IndexPath& ip);
  std::string senderIcon(const qx::store::Object* message);
  void requestProfile(const std::string& jid);
  void writeConversationEntry();
  void registerNotices();
  void joinRoomOnAppear();
  void layoutListForStoreChange();
  /// How far the last row reaches under something of height `cover` rising from the bottom
  /// to the bar (at most `cover` plus the bar's growth); 0 when it stays clear.
  double lastRowOverlap(double cover);
  qx::store::FetchRequest messageRequest() const;
  void setListY(double y);
  void rebuildRows();

  std::unique_ptr<qx::store::FetchedList> fetched_;
  std::vector<qx::store::Object*> rows_;  // the list's objects, oldest first
  std::shared_ptr<qx::ui::TapGestureRecognizer> tap_;
  std::set<std::string> pendingProfiles_;
  std::string storePath_;  // the store the list was made on
  bool clearInputOnChange_ = false;
  int insertedInBatch_ = 0;
  bool observing_ = false;
};
