// QXApplicationControl: the drawer menu: a row per child of the "app" top category up to its
// first "div", then a log-out row; each row acts by its key (the child's type, compared
// without case). Screens open above the drawer on the root navigation stack.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "iphone/Classes/Common/QXViewController.h"
#include "platform/ui/controllers/tableview.h"

class QXCategoryItem;
class QXTableView;

class QXApplicationControl : public QXViewController,
                             public qx::ui::TableViewDataSource,
                             public qx::ui::TableViewDelegate {
 public:
  QXApplicationControl();
  ~QXApplicationControl() override;
  const char* className() const override { return "QXApplicationControl"; }
  void viewDidLoad() override;

  /// The position of the top category whose children fill the menu; set before the view loads.
  void setParentid(int index) { parentId_ = index; }
  int parentid() const { return parentId_; }

  struct Row {
    std::string key;
    std::string title;
  };
  /// The rows shown: the visible children up to and including the first "div", then log-out.
  const std::vector<Row>& rows() const { return rows_; }
  /// What selecting the row with this key and title does.
  void actOnKey(const std::string& key, const std::string& title);
  /// Closes the drawer, then pushes `vc` onto the root navigation stack without animation;
  /// nothing when no drawer is found or the closing did not finish.
  void closeDrawerAndEnterViewController(const qx::ui::ViewControllerPtr& vc);
  /// One less on the survey badge (not below 0), then the table again.
  void surveycountchanged();
  int surveyCount() const { return nSurveyCount; }
  QXTableView* tableView() const { return TableViewList.get(); }

  /// Signs out: settings logged out, pending pushes dropped, XMPP offline, the home tab's
  /// conversation list taken off the stream, back to the log-in screen, "loginstate" "2".
  static void logout();
  /// The icon of a key ("logout2" for unknown ones).
  static std::string IconForKey(const std::string& key);

  /// The companion application: its own scheme, else its install page (an http or https
  /// address; a deployment names its own).
  static std::string& CompanionScheme();
  static std::string& CompanionInstallPage();
  /// Opens the companion application, or its install page when it is missing; false when
  /// neither could be handed to the system.
  static bool OpenCompanionApp();

  static constexpr double kWidth = 220;
  static constexpr int kSurveyBadgeTag = 20000;
  static constexpr int kNewBadgeTag = 21000;

  // Table.
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

 private:
  void openCompanion();
  double screenHeight() const;

  QXCategoryItem* m_pCategoryItem = nullptr;  // borrowed from the category tree
  std::shared_ptr<QXTableView> TableViewList;
  std::vector<Row> rows_;
  int nSurveyCount = -99;
  int parentId_ = -1;
};
