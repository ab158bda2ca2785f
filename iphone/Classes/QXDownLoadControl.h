// QXDownLoadControl: the download manager screen: the course download queue as a two-level
// list (a row per course; under an opened course a row per courseware) from which courses are
// started, paused and deleted, coursewares ticked in or out, and downloaded ones played
// through the router. It follows the queue live as the manager's listener. Main thread only.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "iphone/Classes/Common/QXForwardUpdate.h"
#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/QXNavgateItem.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/qxhandler.h"

class QXDownLoadControl : public QXViewController,
                          public QXNavgateItemDelegate,
                          public qx::ui::TableViewDataSource,
                          public qx::ui::TableViewDelegate {
 public:
  /// A row: text values by key ("level", "id", "title", "indexid", ...), numbers as "%d".
  using Row = std::map<std::string, std::string>;
  static constexpr const char* kCourseCellIdentifier = "com.apple.QXDownLoadControl.CellIdentifier";
  static constexpr double kWareRowHeight = 65;
  static constexpr double kDeleteReloadDelay = 0.2;

  ~QXDownLoadControl() override;
  const char* className() const override { return "QXDownLoadControl"; }
  QXContenthandler* GetContenthandler() override { return nullptr; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  /// Rebuilds the rows from the manager: every course, and the coursewares of open ones.
  void readPlistToArray();
  /// Makes this screen the one the manager reports to.
  void Register();

  void btn_Start(qx::ui::Control& sender);
  void btn_Stop(qx::ui::Control& sender);
  void gotoplay_list(qx::ui::Control& sender);

  // ---- Listener answers.
  void OnProgress(int value);
  void OnFinish(int result);

  // ---- List.
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  bool canEditRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void commitEditingStyle(qx::ui::TableView& tv, qx::ui::TableViewCellEditingStyle style,
                          const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  qx::ui::TableViewCellEditingStyle editingStyleForRowAtIndexPath(qx::ui::TableView& tv,
                                                                  const qx::ui::IndexPath& ip) override;
  std::string titleForDeleteConfirmationButton(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  std::shared_ptr<QXTableView> TableViewList;
  std::shared_ptr<qx::ui::View> bgview;
  std::vector<Row> itemArray;
  std::vector<Row> openItemArray;
  std::vector<Row> RepeatItemArray;

 private:
  qx::ui::TableViewCellPtr CourseCell(const Row& row);
  qx::ui::TableViewCellPtr WareCell(const Row& row);
  static const std::string& Get(const Row& row, const char* key);
  static int Int(const Row& row, const char* key);
  static bool Holds(const std::vector<Row>& rows, const std::string& id);
  static void Toggle(std::vector<Row>& rows, const Row& row);

  using Answer =
      QXForwardUpdate<QXDownLoadControl, &QXDownLoadControl::OnFinish, &QXDownLoadControl::OnProgress>;
  std::unique_ptr<Answer> m_pProgressListener;
};
