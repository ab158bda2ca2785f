// QXSysMessageDetailyViewController: one unanswered invitation or application in full, with
// "同意" and "拒绝" below it. It sends nothing: a press goes to the opener's listener once and
// the screen closes. While visible the system conversation counts as read. Main thread only.
#pragma once
#include <functional>
#include <memory>

#include "iphone/Classes/Common/QXViewController.h"
#include "platform/foundation/dateformat.h"
#include "platform/ui/controllers/tableview.h"

namespace qx::ui { class Button; }
class QXMessageItem;

class QXSysMessageDetailyViewController : public QXViewController,
                                          public qx::ui::TableViewDataSource,
                                          public qx::ui::TableViewDelegate {
 public:
  /// Tag of the pressed button: kAgreeTag or kRefuseTag.
  using ButtonListener = std::function<void(qx::ui::Button& pressed)>;

  QXSysMessageDetailyViewController();
  ~QXSysMessageDetailyViewController() override;
  const char* className() const override { return "QXSysMessageDetailyViewController"; }

  /// The record shown (borrowed from the chat store; the opener keeps it for the screen's life).
  void setCurrMessageItem(QXMessageItem* item) { currMessageItem = item; }
  void setButtonListener(ButtonListener listener) { buttonListener = std::move(listener); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  /// Without a listener nothing happens; else the listener gets the button, is dropped, and
  /// the screen is popped.
  void buttonPressed(qx::ui::Button& sender);

  int numberOfSectionsInTableView(qx::ui::TableView& tv) override;
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForHeaderInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::ViewPtr viewForHeaderInSection(qx::ui::TableView& tv, int section) override;

  /// The day text of the time label: the local zone and clock unless a test sets its own.
  static qx::DateFormatter& dateFormatter();

  static constexpr int kAgreeTag = 1;
  static constexpr int kRefuseTag = 2;
  static constexpr int kVerifyTag = 100;
  static constexpr const char* kCellIdentifier = "com.rvq.QXSysMessageDetaily";

  std::shared_ptr<qx::ui::TableView> theTableView;
  QXMessageItem* currMessageItem = nullptr;
  ButtonListener buttonListener;

 private:
  void fillMessageRow(qx::ui::TableViewCell& cell);
};
