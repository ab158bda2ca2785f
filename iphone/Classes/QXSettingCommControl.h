// QXSettingCommControl: the one-choice list of a player setting (buffer time, play mode or
// full-screen mode). A tap stores the value and writes the settings file; the check mark
// follows the stored value. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "platform/ui/controllers/tableview.h"

class QXSettingCommControl : public QXViewController,
                             public qx::ui::TableViewDataSource,
                             public qx::ui::TableViewDelegate {
 public:
  QXSettingCommControl();
  ~QXSettingCommControl() override;
  const char* className() const override { return "QXSettingCommControl"; }

  /// "buffertime", "playmode" or "fullscreenmode"; any other type lists nothing. Set before
  /// the view loads.
  void setSettingType(const std::string& type) { settingType_ = type; }
  const std::string& settingType() const { return settingType_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  /// The row whose value is stored now, or -1 when the stored value is none of the list's.
  int checkedRow() const;

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  double heightForHeaderInSection(qx::ui::TableView& tv, int section) override;
  double heightForFooterInSection(qx::ui::TableView& tv, int section) override;
  bool shouldHighlightRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  std::shared_ptr<qx::ui::TableView> tableViews;

 private:
  std::string settingType_;
};
