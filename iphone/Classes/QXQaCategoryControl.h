// QXQaCategoryControl: the Q&A category tree as top categories whose children fold out under
// them. Browsing (type kBrowse) shows question counts and opens a category's questions;
// picking (any other type) checks one category and hands it over as "choosecategory" when
// the user leaves the screen. Main thread only.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "iphone/Classes/Common/QXForwardUpdate.h"
#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/qxhandler.h"
#include "platform/ui/controllers/tableview.h"

class CustomBGAlert;
class QXQACategory;
class QXTableView;
namespace qx::ui { class Button; }

class QXQaCategoryControl : public QXViewController,
                            public qx::ui::TableViewDataSource,
                            public qx::ui::TableViewDelegate {
 public:
  static constexpr int kBrowse = 1;
  static constexpr int kAlertTag = 200;
  static constexpr const char* kChooseNotice = "choosecategory";
  using Row = std::map<std::string, std::string>;  // "level", "title", "id", "status"

  ~QXQaCategoryControl() override;
  const char* className() const override { return "QXQaCategoryControl"; }

  int type() const { return type_; }
  void setType(int type) { type_ = type; }

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  /// Rebuilds the rows from the top categories, all folded.
  void GetBrowserList();
  /// Folds the top category of row `button.tag()` out or in.
  void btn_open(qx::ui::Button& button);
  /// The listener's forward.
  void OnTreeFinish(int result);

  const std::vector<Row>& itemArray() const { return itemArray_; }
  /// The checked row, or -1 while none is checked or its row is folded away.
  int checkpos() const;
  QXTableView* TableViewList() const { return table_.get(); }
  CustomBGAlert* alert() const { return alert_.get(); }

  int numberOfSectionsInTableView(qx::ui::TableView& tv) override;
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

 private:
  Row MakeRow(int level, const char* title, int count, const char* id) const;
  void DismissAlert();

  int type_ = 0;
  std::vector<Row> itemArray_;
  // The pick is kept by id: folding moves rows, and a row index would then name another.
  std::optional<std::string> checkedId_;
  std::string checkedTitle_;
  QXQACategory* m_pQaCategory = nullptr;
  using Answer = QXForwardUpdate<QXQaCategoryControl, &QXQaCategoryControl::OnTreeFinish>;
  std::unique_ptr<Answer> m_pQaCategoryUpdateDataListener;
  std::shared_ptr<QXTableView> table_;
  std::shared_ptr<CustomBGAlert> alert_;
};
