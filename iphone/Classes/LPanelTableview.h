// LPanelTableview: the process's one selection panel, a column of titled row buttons; tapping
// one selects it and posts "reloadBrowserView" with the row. Main thread.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controllers/tableview.h"

class LPanelTableview : public qx::ui::View,
                        public qx::ui::TableViewDataSource,
                        public qx::ui::TableViewDelegate {
 public:
  static constexpr const char* kNotice = "reloadBrowserView";
  static constexpr const char* kRowKey = "row";  // the selected row, a decimal text
  static constexpr double kRowHeight = 46;

  /// The panel, made on first call; the same object ever after.
  static LPanelTableview* sharedLpanel();

  const char* className() const override { return "LPanelTableview"; }
  const std::vector<std::string>& dataArray() const { return dataArray_; }
  void setDataArray(std::vector<std::string> titles);
  int selected() const { return selected_; }
  void setSelected(int row) { selected_ = row; }
  qx::ui::TableView* table() const { return table_.get(); }
  /// A row button's action: its row becomes the selected one.
  void pressCell(int row);

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  explicit LPanelTableview(const qx::ui::Rect& frame);  // for sharedLpanel

 private:
  std::shared_ptr<qx::ui::TableView> table_;
  std::vector<std::string> dataArray_;
  int selected_ = 0;
};
