// QXFindgroupViewController: finds rooms to join while the user types (name or number); a
// tapped room opens its detail screen. Each search carries its text: an answer for a text
// no longer in the field is dropped, so the list always belongs to what is typed. Main thread.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "iphone/Classes/Common/PlatformSearchBar.h"
#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/group/qxgroup.h"
#include "platform/ui/controllers/tableview.h"

class QXSearchBar;

class QXFindgroupViewController : public QXViewController,
                                  public qx::ui::TableViewDataSource,
                                  public qx::ui::TableViewDelegate,
                                  public PlatformSearchBarDelegate {
 public:
  ~QXFindgroupViewController() override;
  const char* className() const override { return "QXFindgroupViewController"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Search field.
  void searchBarTextDidBeginEditing(PlatformSearchBar& bar) override;
  void searchBarTextDidEndEditing(PlatformSearchBar& bar) override;
  void searchBarTextDidChange(PlatformSearchBar& bar, const std::string& text) override;
  void searchBarSearchButtonClicked(PlatformSearchBar& bar) override;
  void searchBarCancelButtonClicked(PlatformSearchBar& bar) override;

  // Table.
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void scrollViewDidScroll(qx::ui::ScrollView& sv) override;

  /// Starts one search for `keyword`; its answer counts only while the field still holds it.
  void searchGroup(const std::string& keyword);
  /// Empties the list and reloads the table.
  void clearResults();

  static constexpr double kRowHeight = 55;
  static constexpr const char* kCellIdentifier = "QXFindgroupCell";

  std::shared_ptr<QXSearchBar> theSearchBar;
  std::shared_ptr<qx::ui::TableView> theTableView;
  std::shared_ptr<qx::ui::View> bgview;
  /// Copies of the rooms of the current answer (the manager's list goes with the manager).
  std::vector<TGroupInfoItem> rooms;
  /// The text the shown (or awaited) results belong to.
  std::string currentKey;

 private:
  void setOverlayHidden(bool hidden);
};
