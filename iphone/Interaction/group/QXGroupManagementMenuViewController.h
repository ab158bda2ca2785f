// QXGroupManagementMenuViewController: what the owner (invite, administrators, permission) and
// administrators (invite, permission) may do with a room; others get an empty menu. The menu
// only shapes what is offered: the server decides every change. Main thread.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/group/qxgroup.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/tableview.h"

class QXGroupManagementMenuViewController : public QXViewController,
                                            public qx::ui::TableViewDataSource,
                                            public qx::ui::TableViewDelegate,
                                            public qx::ui::ActionSheetDelegate {
 public:
  ~QXGroupManagementMenuViewController() override;
  const char* className() const override { return "QXGroupManagementMenuViewController"; }

  void setItem(const TGroupInfoItem& item) { room = item; }
  /// The row titles for the viewer's role, top to bottom.
  std::vector<std::string> rowTitles() const;
  /// Sends the new join permission (830 type 9); on success the row and the record follow.
  void changePermission(int joinType);

  void viewDidLoad() override;
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForHeaderInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::ViewPtr viewForHeaderInSection(qx::ui::TableView& tv, int section) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void actionSheetClickedButtonAtIndex(qx::ui::ActionSheet& sheet, int index) override;

  static constexpr int kOwner = 5;
  static constexpr int kAdmin = 2;
  static constexpr const char* kRoomChanged = "QXGroupInfoExitViewController";

  TGroupInfoItem room;
  std::vector<std::string> verArray{"不允许加入", "不需要身份验证", "需要身份验证"};
  std::shared_ptr<qx::ui::TableView> table;
  std::shared_ptr<qx::ui::ActionSheet> sheet;
};
