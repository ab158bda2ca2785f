/*
 * Runs the shared part of a contact list screen. It creates the contacts handler on demand with
 * the screen as its user data, turns the handler's records into rows, and follows the keyboard
 * through the notification centre. CreateHandler has to run before rows carry real contacts;
 * ContactCell copes without a handler but then shows an empty record. The observers and the
 * handler's user data both hold the bare screen pointer, so the destructor cuts these links before
 * the members go.
 */
#include "iphone/Classes/QXContactPicker.h"

#include <utility>

#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXTableViewCell.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

void QXContactsAnswer::OnUpdateDataProgress(void* userData, int value) {
  (void)userData;
  (void)value;
}

QXContactPicker::QXContactPicker(std::unique_ptr<QXContactsAnswer> listener) : m_pListener(std::move(listener)) {}

QXContactPicker::~QXContactPicker() {
  qx::NotificationCenter::Default().RemoveObserver(this);
  if (m_pContacts) {
    m_pContacts->Cancel();
    m_pContacts->SetUserData(nullptr);
  }
  // The handler was built with the listener's raw pointer, so it must be gone before the listener
  // is freed.
  m_pContacts.reset();
  m_pListener.reset();
}

double QXContactPicker::W() const { return Device::isPad() ? 1024 : 320; }
double QXContactPicker::H() const { return Device::isPad() ? 768 : Screen::bounds().height(); }

void QXContactPicker::CreateHandler() {
  if (!m_pContacts) m_pContacts = std::make_unique<QXContacts>(m_pListener.get());
  m_pContacts->SetUserData(this);
}

void QXContactPicker::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  // A negative row means that nothing is selected.
  if (tableView && tableView->indexPathForSelectedRow().row >= 0)
    tableView->deselectRowAtIndexPath(tableView->indexPathForSelectedRow(), false);
  qx::NotificationCenter::Default().AddObserver(
      this, kKeyboardWillShowNotification, [this](const qx::Notification&) { keyboardWillShow(); });
}

void QXContactPicker::viewWillDisappear(bool animated) {
  QXViewController::viewWillDisappear(animated);
  // Pairs with the registration in viewWillAppear, so a keyboard raised while another screen
  // covers this one does not change the state here.
  qx::NotificationCenter::Default().RemoveObserver(this, kKeyboardWillShowNotification);
}

void QXContactPicker::keyboardWillShow() {
  isSearchfieldOnFirstRespond = true;
  if (backBtn) backBtn->setHidden(false);
}

void QXContactPicker::hidKeyBoard() {
  if (backBtn) backBtn->setHidden(true);
  isSearchfieldOnFirstRespond = false;
  if (searchField) searchField->resignFirstResponder();
}

void QXContactPicker::loadTableList() {
  tool::DisimissActivityIndicator();
  if (tableView) tableView->reloadData();
}

void QXContactPicker::ShowRowCount(TableView& tv, int count) {
  if (bgview) bgview->setHidden(count != 0);
  tv.setSeparatorStyle(count ? TableViewSeparatorStyle::SingleLine : TableViewSeparatorStyle::None);
}

std::shared_ptr<QXTableViewCell> QXContactPicker::ContactCell(TableView& tv, int row, const std::string& cellId,
                                                              bool withPhone) {
  auto cell = std::dynamic_pointer_cast<QXTableViewCell>(tv.dequeueReusableCellWithIdentifier(cellId));
  if (!cell) cell = View::make<QXTableViewCell>(TableViewCellStyle::Default, cellId);
  TContactsItem item;
  if (m_pContacts) m_pContacts->GetItem(row, item);
  cell->TitelLabel()->setText(item.name);
  // A dequeued cell may still hold another contact's number, so the empty text has to be set as
  // well.
  cell->PhoneLabel()->setText(withPhone ? item.mobilenumber : "");
  cell->DescLabel()->setText(item.organization + " " + item.department);
  auto image = std::static_pointer_cast<ImageView>(cell->LeftImageView()->self());
  QXImageLoader::Shared().SetImage(image, item.icon, Image::named("head.png"));
  cell->LeftImageView()->setCornerRadius(25);
  return cell;
}
