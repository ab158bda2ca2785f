// QXGroupinfoViewController: one room's details (name, number, description, owner, member
// count) and its action row: the chat when the room is stored, else joining by the room's
// join permission (refused, joined at once, or applied for with a verification text). A
// failed load offers a refresh button instead of waiting for ever. Main thread.
#pragma once
#include <memory>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/group/qxgroup.h"
#include "platform/ui/controllers/tableview.h"

namespace qx::ui { class ActivityIndicatorView; class Button; }

class QXGroupinfoViewController : public QXViewController,
                                  public qx::ui::TableViewDataSource,
                                  public qx::ui::TableViewDelegate {
 public:
  ~QXGroupinfoViewController() override;
  const char* className() const override { return "QXGroupinfoViewController"; }

  /// Copies id, icon, jid, name and pwd of `item`; the rest comes with the details.
  void getItem(const TGroupInfoItem* item);
  /// Asks for the details (801); a spinner shows until they come unless `quiet`.
  void refreshGroupInfo(bool quiet = false);
  /// The action row: the stored room's chat, or joining by the join permission.
  void enterGroup();
  /// Whether the chat store holds the room.
  bool isStored() const;

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  int numberOfSectionsInTableView(qx::ui::TableView& tv) override { (void)tv; return 2; }
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForHeaderInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::ViewPtr viewForHeaderInSection(qx::ui::TableView& tv, int section) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  static constexpr int kDissolved = -26;

  TGroupInfoItem m_TGroupInfoItem;
  std::shared_ptr<qx::ui::TableView> tableView;
  std::shared_ptr<qx::ui::ActivityIndicatorView> spinner;
  /// Shown in the navigation bar after a failed load; a tap asks again.
  std::shared_ptr<qx::ui::Button> refreshButton;
  bool loaded = false;

 private:
  void showSpinner();
  void showRefreshButton();
  void joined();
};
