// QXServersInfoControl: the enterprises of the centre server's list; a tap makes the tapped
// one the current customer and its server the learning server. Main thread only.
#pragma once
#include <memory>
#include <string>

class QXServersInfoControl;
#include "iphone/Classes/Common/QXForwardUpdate.h"
#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/account/qxcustomerlist.h"
#include "libs/business_model/qxhandler.h"
#include "platform/ui/controllers/tableview.h"


class QXServersInfoControl : public QXViewController,
                             public qx::ui::TableViewDataSource,
                             public qx::ui::TableViewDelegate {
 public:
  QXServersInfoControl();
  ~QXServersInfoControl() override;
  const char* className() const override { return "QXServersInfoControl"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void OnUpdateDataFinish(int result);

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  std::string titleForHeaderInSection(qx::ui::TableView&, int) override { return ""; }
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  /// A check mark on the current enterprise's row only.
  qx::ui::TableViewCellAccessory accessoryTypeForRow(int row);

  /// The row of the settings' current customer; when no row holds it, the row named
  /// sServerName; -1 when neither.
  int currentRow() const;

  qx::ui::TableView* tableView() const { return m_pTableView.get(); }
  QXCustomerList* customerList() const { return m_pCustomerts.get(); }
  std::string sServerName;

  static constexpr const char* kCellId = "QXServersInfoCell";

 private:
  std::string NameAt(int row) const;

  using Answer = QXForwardUpdate<QXServersInfoControl, &QXServersInfoControl::OnUpdateDataFinish>;
  std::unique_ptr<Answer> m_pListener;
  std::unique_ptr<QXCustomerList> m_pCustomerts;  // after its listener: goes first
  std::shared_ptr<qx::ui::TableView> m_pTableView;
};
