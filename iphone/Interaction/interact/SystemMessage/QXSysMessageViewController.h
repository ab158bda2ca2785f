// QXSysMessageViewController: what the system account sent the user (invitations, applications
// to the user's rooms, room notices), newest first, live over the chat store. Invitations and
// applications are answered from the row's agree button or the detail screen through the group
// API; the answer is written into the record. "清空" clears the list after asking. While
// visible, new system messages count as read. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Interaction/interact/SystemMessage/QXSysMessageCell.h"
#include "platform/objectstore/fetchedlist.h"
#include "platform/ui/controllers/tableview.h"

namespace qx::ui { class Button; class View; }
class QXDialogueItem;
class QXMessageItem;

class QXSysMessageViewController : public QXViewController,
                                   public qx::ui::TableViewDataSource,
                                   public qx::ui::TableViewDelegate,
                                   public qx::store::FetchedListDelegate,
                                   public QXSysMessageCellDelegate {
 public:
  QXSysMessageViewController();
  ~QXSysMessageViewController() override;
  const char* className() const override { return "QXSysMessageViewController"; }

  /// The system conversation's entry (borrowed from the chat store), set before the screen loads.
  void setSysDialogueItem(QXDialogueItem* item) { sysDialogueItem = item; }

  /// Builds the screen; an entry with unread messages is set to 0 and the count change posted.
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  /// The live query, built on first use; null without a chat store or a system account.
  qx::store::FetchedList* fetchedResultsController();
  /// "清空": asks, and clears only when the user confirms.
  void removeButtonPressed(qx::ui::Button& sender);
  /// Deletes every listed record and the system conversation, then reloads.
  void clearAll();
  /// Records an answer (1 agreed, 2 refused) and saves; the row then shows it.
  void updateSysState(QXMessageItem* item, int state);
  /// The detail screen's answer for the record with that store id: kAgreeTag or kRefuseTag.
  void answerFromDetail(int64_t recordId, int tag);

  // ---- Table.
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForHeaderInSection(qx::ui::TableView& tv, int section) override;
  double heightForFooterInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::ViewPtr viewForHeaderInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::ViewPtr viewForFooterInSection(qx::ui::TableView& tv, int section) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  // ---- Query changes and the rows' agree buttons.
  void WillChangeContent() override;
  void DidChangeObject(qx::store::Object* object, Change change, size_t oldIndex,
                       size_t newIndex) override;
  void DidChangeContent() override;
  /// The record is the one the cell shows now; `index` (the tag) may be stale.
  void QXSysMessageCell_didSelectedAtIndex(QXSysMessageCell& cell, int index) override;

  /// Whether a request for the record is under way (its agree button stays disabled).
  bool isAnswering(int64_t recordId) const { return answering_.count(recordId) != 0; }
  /// The request for the record has ended, however it ended: its row is usable again.
  void answerEnded(int64_t recordId);

  static constexpr const char* kOnScreenKind = "system";
  static constexpr const char* kCellIdentifier = "com.rvq.sysmessagecell";
  static constexpr const char* kRefreshGroupList = "RefreshGroupListNSNotification";
  static constexpr int kRoomGone = -26;  // the room of an invitation no longer exists

  std::shared_ptr<qx::ui::TableView> theTableView;
  std::shared_ptr<qx::ui::View> placeholderView;
  std::shared_ptr<qx::ui::Button> clearButton;
  QXDialogueItem* sysDialogueItem = nullptr;  // the store's record, borrowed

 private:
  QXMessageItem* recordAt(int row);
  void fillCell(QXSysMessageCell& cell, QXMessageItem& item, int row);
  /// Starts the answer; `fromRow` tells the row's agree from the detail's.
  void agree(QXMessageItem& item, bool fromRow);
  void refuse(QXMessageItem& item);

  std::unique_ptr<qx::store::FetchedList> fetched_;
  std::set<int64_t> answering_;
};
