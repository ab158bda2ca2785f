// QXGroupManagementViewController: a room's members by role, searchable and pulled to
// reload; in members mode the owner and administrators may remove members, in administrators
// mode members are made or unmade administrators. Row actions are bound to the member's uid,
// not to the row index, so a list changed between drawing and tap cannot hit someone else.
// The viewer's role only shapes the screen; the server decides. Main thread.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "iphone/Classes/Common/PlatformSearchBar.h"
#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Interaction/QXSearchModel.h"
#include "libs/business_model/group/qxgroup.h"
#include "platform/ui/controllers/refreshheaderview.h"
#include "platform/ui/controllers/tableview.h"

class QXSearchBar;

class QXGroupManagementViewController : public QXViewController,
                                        public qx::ui::TableViewDataSource,
                                        public qx::ui::TableViewDelegate,
                                        public qx::ui::RefreshHeaderDelegate,
                                        public PlatformSearchBarDelegate {
 public:
  ~QXGroupManagementViewController() override;
  const char* className() const override { return "QXGroupManagementViewController"; }

  void setItem(const TGroupInfoItem& item) { room = item; }
  void setEditType(int type) { editType = type; }
  /// Asks the server for the members (802); the answer replaces the list and the store.
  void doRequestGroupMembers();
  void refreshListA() { doRequestGroupMembers(); }
  void commitButtonPressed();
  void doneLoadingTableViewData();
  /// Whether the viewer may edit the member list (owner or administrator).
  bool canEdit() const { return room.isOccupant == kOwner || room.isOccupant == kAdmin; }
  /// Role-ordered copy: owner first, then administrators, then the rest.
  static void sortMembers(std::vector<QXSearchModel>& rows);

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  // Option and head taps, by member id.
  void optionTapped(const std::string& uid);
  void headTapped(const std::string& uid);

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void scrollViewDidScroll(qx::ui::ScrollView& sv) override;
  void scrollViewDidEndDragging(qx::ui::ScrollView& sv, bool decelerate) override;
  void refreshHeaderDidTriggerRefresh(qx::ui::RefreshHeaderView& header) override;
  bool refreshHeaderDataSourceIsLoading(qx::ui::RefreshHeaderView& header) override;

  void searchBarTextDidBeginEditing(PlatformSearchBar& bar) override;
  void searchBarTextDidEndEditing(PlatformSearchBar& bar) override;
  void searchBarTextDidChange(PlatformSearchBar& bar, const std::string& text) override;
  void searchBarSearchButtonClicked(PlatformSearchBar& bar) override;
  void searchBarCancelButtonClicked(PlatformSearchBar& bar) override;

  static constexpr int kOwner = 5;
  static constexpr int kAdmin = 2;
  static constexpr int kMembersMode = 3;
  static constexpr int kAdminsMode = 2;
  static constexpr double kRowHeight = 55;
  static constexpr double kDelay = 0.3;
  static constexpr const char* kRoomChanged = "QXGroupInfoExitViewController";
  static constexpr const char* kCellIdentifier = "QXGroupMembersCell";

  TGroupInfoItem room;
  int editType = kMembersMode;
  std::vector<QXSearchModel> members;
  std::vector<QXSearchModel> originalMembers;
  std::shared_ptr<QXSearchBar> searchBar;
  std::shared_ptr<qx::ui::TableView> occupantTableView;
  std::shared_ptr<qx::ui::Button> commitBtn;
  std::shared_ptr<qx::ui::RefreshHeaderView> refreshHeaderView;
  bool reloading = false;

 private:
  const QXSearchModel* memberWithUid(const std::string& uid) const;
  bool isMe(const QXSearchModel& m) const;
  void showStoredMembers();
  void applySearch();
};
