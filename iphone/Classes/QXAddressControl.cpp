// The address book. The handler answers getRecentContacts before it returns, so the list is
// filled synchronously on opening and on an emptied field; only a non-empty text costs a
// request. The cover over the list follows the platform's keyboard will-show notice.
#include "iphone/Classes/QXAddressControl.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXAddressInfoControl.h"
#include "iphone/Classes/QXQuestionControl.h"
#include "iphone/Classes/QXSearchCover.h"
#include "iphone/Classes/QXTableViewCell.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

// Takes the wait indicator down whatever the result. RESULT_EMPTY counts as success and reloads to
// an empty list; on any other failure the rows are cleared before the error is shown.
void QXAddressUpdateDataListener::OnUpdateDataFinish(void* userData, int result) {
  tool::CancelWait();
  auto* screen = static_cast<QXAddressControl*>(userData);
  if (result != RESULT_OK && result != RESULT_EMPTY) {
    if (screen) screen->searchFailed(result);
    tool::ShowError(result);
    return;
  }
  if (screen) screen->loadTableList();
}

QXAddressControl::QXAddressControl() : QXContactPicker(std::make_unique<QXAddressUpdateDataListener>()) {}

void QXAddressControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  View* root = view();
  const bool pad = Device::isPad();

  bgview = View::make<View>(root->bounds());
  bgview->setBackgroundColor(Color::whiteColor());
  // The placeholder lies inside the table, so it lets touches through to it.
  bgview->setUserInteractionEnabled(false);
  bgview->setHidden(true);
  if (auto placeholder = tool::generatePlaceholderView(false, bgview.get()))
    bgview->addSubview(placeholder);

  auto bar = View::make<ImageView>(Rect(0, 0, W(), 42));
  bar->setBackgroundColor(Color::whiteColor());
  bar->setUserInteractionEnabled(true);
  auto frame = View::make<ImageView>(Rect(6, 6, 308, 30));
  frame->setImage(Image::named("searchbar"));
  bar->addSubview(frame);
  auto icon = View::make<ImageView>(Rect(15, 13.5, 0, 0));
  // The zero-sized frame takes the picture's own size, so a missing picture leaves nothing
  // visible.
  if (ImagePtr img = Image::named("search_icon")) {
    icon->setImage(img);
    icon->setFrame(Rect(15, 13.5, img->size().width, img->size().height));
  }
  bar->addSubview(icon);
  searchField = QXSearchCover::MakeField(Rect(34, 5, pad ? 974 : 270, 30), this);
  searchField->setCornerRadius(2);
  searchField->addTarget(this, EditingChanged, [this](Control& c) {
    textFieldDidChange(static_cast<TextField&>(c));
  });
  bar->addSubview(searchField);
  root->addSubview(bar);

  tableView = View::make<TableView>(Rect(0, 38, root->bounds().width(), H() - 102),
                                    TableViewStyle::Plain);
  root->addSubview(tableView);
  tableView->addSubview(bgview);

  // Has to come before the recent contacts are asked for, since m_pContacts is used right below.
  CreateHandler();

  showRecent = true;
  m_pContacts->getRecentContacts();
  // The table is connected after the recent contacts have been answered, so its first load already
  // has the rows.
  tableView->setDelegate(this);
  tableView->setDataSource(this);
  tableView->reloadData();

  // Made last, from the table's frame, so it covers exactly the list; its callback closes the
  // keyboard. viewWillAppear has to move it together with the table.
  backBtn = QXSearchCover::MakeCover(root, tableView->frame(), [this] { hidKeyBoard(); });
}

void QXAddressControl::viewWillAppear(bool animated) {
  QXContactPicker::viewWillAppear(animated);
  double top = 0;
  if (NavigationController* nav = navigationController()) {
    nav->setNavigationBarHidden(false, false);
    if (nav->navigationBar()->isTranslucent()) top = nav->navigationBar()->frame().maxY();
  }
  // A translucent bar lies over the view: the search bar and the list start below it.
  if (top != topOffset_ && searchField && searchField->superview()) {
    View* moved[] = {searchField->superview(), tableView.get(), backBtn.get()};
    for (View* v : moved) {
      Rect f = v->frame();
      // Moves by the difference from the last offset, so repeated appearances do not add up: going
      // from 0 to 64 moves the views 64 down, a second visit at 64 moves nothing, and an opaque
      // bar brings them back by -64.
      f.origin.y += top - topOffset_;
      v->setFrame(f);
    }
    topOffset_ = top;
  }
}

bool QXAddressControl::textFieldShouldReturn(TextField& tf) {
  (void)tf;
  hidKeyBoard();
  return true;
}

void QXAddressControl::textFieldDidChange(TextField& field) {
  // Text changes made while the field is not being edited start no search.
  if (!isSearchfieldOnFirstRespond || !m_pContacts) return;
  const std::string text = field.text();
  showRecent = text.empty();
  failed_ = false;
  // The earlier search is cancelled before the list is reloaded, so its late answer cannot fill
  // the list under the new text. showRecent and failed_ are set first because the reload reads
  // both for the header and the row count.
  m_pContacts->Cancel();
  tableView->reloadData();
  tool::DisimissActivityIndicator();
  tool::ShowActivityIndicatorAt(tableView.get(), Point((W() - 20) / 2, 80));
  // A false return, as for an emptied field, falls back to the recent contacts. They are answered
  // before the call returns, so the reload below already shows them.
  if (!m_pContacts->QuickSearch(text.c_str())) m_pContacts->getRecentContacts();
  tableView->reloadData();
}

void QXAddressControl::searchFailed(int result) {
  (void)result;
  // Set before the reload, which then counts no rows even if the handler still holds the matches
  // of an earlier search.
  failed_ = true;
  loadTableList();
}

int QXAddressControl::numberOfRowsInSection(TableView& tv, int section) {
  (void)section;
  const int count = (failed_ || !m_pContacts) ? 0 : m_pContacts->GetItemCount();
  ShowRowCount(tv, count);
  return count;
}

std::string QXAddressControl::titleForHeaderInSection(TableView& tv, int section) {
  (void)tv;
  (void)section;
  // Search results get an empty header text; the caption belongs to the recent contacts.
  return showRecent ? qx::LocalizedString("recentcontacts") : std::string();
}

double QXAddressControl::heightForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  (void)tv;
  (void)ip;
  return 64;
}

TableViewCellPtr QXAddressControl::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  auto cell = ContactCell(tv, ip.row, "QXAddressCell", true);
  cell->setAccessoryType(TableViewCellAccessory::None);
  return cell;
}

void QXAddressControl::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  (void)tv;
  TContactsItem item;
  // A row the handler can no longer supply opens nothing, but the keyboard still closes below.
  if (m_pContacts && m_pContacts->GetItem(ip.row, item)) {
    // In picker mode the choice itself makes the colleague a recent contact. In the other mode
    // nothing is recorded here: the detail screen does it when a number is dialled or texted.
    if (questionctrl) {
      m_pContacts->addRecentContact(item);
      questionctrl->getExpertsName(item.name, item.uid);
      if (NavigationController* nav = navigationController()) nav->popViewController(true);
    } else {
      auto info = ViewController::make<QXAddressInfoControl>();
      // The title and the contact are set before the push, because the detail screen's viewDidLoad
      // copies the title into its label and its table reads the contact.
      info->setTitle(qx::LocalizedString("contacts"));
      info->setHidesBottomBarWhenPushed(true);
      info->getAddItem(item);
      if (NavigationController* nav = navigationController()) nav->pushViewController(info, true);
    }
  }
  hidKeyBoard();
}
