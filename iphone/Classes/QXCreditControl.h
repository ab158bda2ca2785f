// QXCreditControl: picks an amount of credit points not above the points available and
// posts "choosevalue" with the last pick when it is closed (not when covered). Main thread.
#pragma once
#include <memory>

#include "iphone/Classes/Common/QXForwardUpdate.h"
#include "libs/business_model/qxhandler.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/controllers/viewcontroller.h"

class CustomBGAlert;
class QXCreditControl;
class QXTableView;
namespace qx::ui { class Label; }

class QXCreditControl : public qx::ui::ViewController,
                        public qx::ui::TableViewDataSource,
                        public qx::ui::TableViewDelegate,
                        public qx::ui::AlertViewDelegate {
 public:
  ~QXCreditControl() override;
  const char* className() const override { return "QXCreditControl"; }
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  void OnUpdateDataFinish(int result);
  void setCredit();
  /// The amount of a row: 5, 10, 15, 20, 30, 50, 80, 100; 0 for any other row.
  static int getSelCredit(int row);
  void willPresentAlertView(qx::ui::AlertView& alert) override;

  int numberOfRowsInSection(qx::ui::TableView&, int) override { return kRows; }
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView&, const qx::ui::IndexPath&) override { return 30; }
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  static constexpr int kRows = 8;
  std::shared_ptr<qx::ui::Label> txtcredit;
  std::shared_ptr<QXTableView> tableviewlist;
  std::shared_ptr<CustomBGAlert> alert;
  int checkpos = -1;

 private:
  using Answer = QXForwardUpdate<QXCreditControl, &QXCreditControl::OnUpdateDataFinish>;
  std::unique_ptr<Answer> listener_;
};
