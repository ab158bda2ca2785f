// The check mark follows the settings' current customer rather than a remembered row, so a
// later screen or a reordered list marks the enterprise actually in use. An address the
// business layer refuses (anything but http or https) changes nothing at all.
#include "iphone/Classes/QXServersInfoControl.h"

#include "iphone/Classes/Common/tool.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

// Lists the enterprises a user can connect to and switches the app to the one tapped.
// viewWillAppear creates the list handler and asks for the list, and OnUpdateDataFinish reloads
// the table, whose rows read straight from the handler. The mark is worked out anew by currentRow
// whenever a cell is built or a choice is made, so no selected row is stored.
QXServersInfoControl::QXServersInfoControl() = default;

QXServersInfoControl::~QXServersInfoControl() {
  m_pCustomerts.reset();  // cancels a request in flight without an answer
  // The table holds raw pointers to this controller, so they are cleared in case the table
  // outlives it.
  if (m_pTableView) {
    m_pTableView->setDataSource(nullptr);
    m_pTableView->setDelegate(nullptr);
  }
}

void QXServersInfoControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false);
  m_pTableView = View::make<TableView>(view()->bounds(), TableViewStyle::Plain);
  m_pTableView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  m_pTableView->setDelegate(this);
  m_pTableView->setDataSource(this);
  view()->addSubview(m_pTableView);
}

void QXServersInfoControl::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  if (!m_pCustomerts) {
    m_pListener = std::make_unique<Answer>();
    m_pCustomerts = std::make_unique<QXCustomerList>(m_pListener.get());
    m_pCustomerts->SetUserData(this);
  }
  // Coming back to a filled list sends no new request; an empty list, as after a failed one, is
  // asked for again.
  if (m_pCustomerts->GetItemCount() == 0) m_pCustomerts->GetList();
}

void QXServersInfoControl::OnUpdateDataFinish(int result) {
  tool::CancelWait();
  if (result != RESULT_OK) {
    tool::ShowError(result);
    return;
  }
  if (m_pTableView) m_pTableView->reloadData();
}

std::string QXServersInfoControl::NameAt(int row) const {
  TCustomerListItem item;
  if (!m_pCustomerts || !m_pCustomerts->GetItem(row, item)) return "";
  return item.name;
}

// The settings' customer is looked for through the whole list first, and sServerName only if that
// finds nothing. With rows A, B, C, customer C and sServerName A the answer is 2; with an unlisted
// customer it is 0. The first of several equal names wins, and -1 means no row is marked.
int QXServersInfoControl::currentRow() const {
  const int n = m_pCustomerts ? m_pCustomerts->GetItemCount() : 0;
  const std::string customer = QXSettings::GetInstance()->GetCustomer();
  for (const std::string& want : {customer, sServerName}) {
    // NameAt answers an empty string for a row it cannot read, so an empty name must not be
    // searched for.
    if (want.empty()) continue;
    for (int i = 0; i < n; ++i)
      if (NameAt(i) == want) return i;
  }
  return -1;
}

int QXServersInfoControl::numberOfRowsInSection(TableView&, int) {
  return m_pCustomerts ? m_pCustomerts->GetItemCount() : 0;
}

TableViewCellAccessory QXServersInfoControl::accessoryTypeForRow(int row) {
  return row == currentRow() ? TableViewCellAccessory::Checkmark : TableViewCellAccessory::None;
}

TableViewCellPtr QXServersInfoControl::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier(kCellId);
  if (!cell) cell = View::make<TableViewCell>(TableViewCellStyle::Default, kCellId);
  cell->textLabel()->setText(NameAt(ip.row));
  cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  cell->setAccessoryType(accessoryTypeForRow(ip.row));
  return cell;
}

void QXServersInfoControl::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  tv.deselectRowAtIndexPath(ip, false);
  // Read before SetServerUrl, because afterwards currentRow follows the new choice and the old row
  // could no longer be found.
  const int previous = currentRow();
  if (ip.row == previous) return;
  TCustomerListItem item;
  if (!m_pCustomerts || !m_pCustomerts->GetItem(ip.row, item)) return;
  // A refused address returns here, before the save, the marks and the notification.
  if (!m_pCustomerts->SetServerUrl(item.name, item.server)) {
    tool::ShowAlert(qx::LocalizedString("invalidserver"));
    return;
  }
  QXSettings::GetInstance()->Save();  // the customer is kept with the server
  // Only the two affected rows are touched, and each works out its mark afresh. A previous of -1
  // is skipped, as is a row for which the table returns no cell; that one gets its mark when it is
  // next built.
  for (int row : {previous, ip.row})
    if (TableViewCell* cell = row >= 0 ? tv.cellForRowAtIndexPath(IndexPath::forRow(row, 0)) : nullptr)
      cell->setAccessoryType(accessoryTypeForRow(row));
  qx::NotificationCenter::Default().Post("clickBtn", nullptr, {{"name", item.name}});
}
