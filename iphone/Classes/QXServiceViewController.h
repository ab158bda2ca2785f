// QXServiceViewController: the customer-service page the log-in screen opens: telephone, QQ
// and mail rows, and a button on the first that calls the service hotline.
#pragma once
#include <memory>

#include "iphone/Classes/Common/QXViewController.h"
#include "platform/ui/controllers/tableview.h"

class QXServiceViewController : public QXViewController,
                                public qx::ui::TableViewDataSource,
                                public qx::ui::TableViewDelegate {
 public:
  const char* className() const override { return "QXServiceViewController"; }
  void viewDidLoad() override;

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  /// Opens "tel://" with the hotline (a setting; kDefaultHotline when unset).
  void phoneBtnPressed();
  static std::string Hotline();
  static constexpr const char* kDefaultHotline = "4008001234";
  qx::ui::TableView* table() const { return table_.get(); }

 private:
  std::shared_ptr<qx::ui::TableView> table_;
};
