// QXInviteNewViewController: picks people from the recent contacts or the directory and
// invites them into a room (830 type 1). Members of the room are shown but cannot be picked;
// the picks are kept by uid across every list and show as pictures along the bottom bar.
// Only the newest search text's answer is shown. The viewer's role only decides who opens
// this screen; the server decides whether the invitation stands. Main thread.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "iphone/Classes/Common/PlatformSearchBar.h"
#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Interaction/QXSearchModel.h"
#include "libs/business_model/group/qxgroup.h"
#include "platform/ui/controllers/tableview.h"

class QXButton;
class QXContacts;
class QXSearchBar;

class QXInviteNewViewController : public QXViewController,
                                  public qx::ui::TableViewDataSource,
                                  public qx::ui::TableViewDelegate,
                                  public PlatformSearchBarDelegate {
 public:
  QXInviteNewViewController();
  ~QXInviteNewViewController() override;
  const char* className() const override { return "QXInviteNewViewController"; }

  void setItem(const TGroupInfoItem& item) { m_pGroupInfoItem = item; }
  /// The recent contacts (newest first), then the room's members once (802).
  void setRecentContacts();
  /// Applies the mark button's new state to the picks; the tag is the row.
  void ButtonPressed(qx::ui::Button& button);
  bool existSelectedWithUid(const std::string& uid) const;
  void refreshView();
  void scrollToBottomAnimated(bool animated);
  /// One invitation for every pick, ids in pick order; a failure keeps the picks.
  void commitBtnPressed();
  /// Unpicks the person in the strip's slot `index`.
  void removeSelectedAt(size_t index);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void keyboardWillShow(double keyboardHeight);
  void dismissKeyboard();

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForHeaderInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::ViewPtr viewForHeaderInSection(qx::ui::TableView& tv, int section) override;
  double heightForFooterInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::ViewPtr viewForFooterInSection(qx::ui::TableView& tv, int section) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void scrollViewWillBeginDragging(qx::ui::ScrollView& sv) override;

  void searchBarTextDidBeginEditing(PlatformSearchBar& bar) override;
  void searchBarTextDidEndEditing(PlatformSearchBar& bar) override;
  void searchBarTextDidChange(PlatformSearchBar& bar, const std::string& text) override;
  void searchBarSearchButtonClicked(PlatformSearchBar& bar) override;
  void searchBarCancelButtonClicked(PlatformSearchBar& bar) override;

  static constexpr int kMemberType = -1;
  static constexpr double kRowHeight = 55;
  static constexpr double kBarHeight = 44;
  static constexpr double kSlot = 44;
  static constexpr const char* kCellIdentifier = "QXInviteNewCell";
  static constexpr const char* kSlotIdentifier = "QXInviteNewSlot";

  TGroupInfoItem m_pGroupInfoItem;
  std::unique_ptr<QXContacts> m_pContacts;
  std::vector<QXSearchModel> searchResults;
  std::vector<QXSearchModel> mergeredRecentContacts;
  std::optional<std::vector<std::string>> occupantsList;  // absent until asked for
  std::vector<QXSearchModel> selectedArray;
  std::string searchText;  // the text whose answer may still be shown
  std::shared_ptr<qx::ui::TableView> tableView;
  std::shared_ptr<QXSearchBar> searchBar;
  std::shared_ptr<qx::ui::View> bottomView;
  std::shared_ptr<qx::ui::TableView> bottomTableView;
  std::shared_ptr<qx::ui::Button> commitBtn;
  std::shared_ptr<qx::ui::View> bgview;

 private:
  bool isOccupant(const std::string& uid) const;
  void markOccupants(std::vector<QXSearchModel>& rows) const;
  void updateCommitButton();
  double barTop() const;
};
