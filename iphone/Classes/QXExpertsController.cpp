// The expert picker. The search text is the field's text with each change applied where it
// happens (an edit in the middle, a paste over a selection, a deleted selection), never a
// guess from the end of the old text.
#include "iphone/Classes/QXExpertsController.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXQuestionControl.h"
#include "iphone/Classes/QXSearchCover.h"
#include "iphone/Classes/QXTableViewCell.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {
// Fills one table from the contacts handler, with either recent contacts or search hits, and
// showRecent decides which header it carries. Each keystroke goes from the field's change callback
// to SearchContacts, which cancels the running request, starts a new one and reloads. Answers come
// back through the listener, which asks the screen to reload its table. Rows are read from
// m_pContacts by index on demand, so a reload has to follow whenever that list changes.
constexpr const char* kRecentHeader = "最近联系人";
constexpr int kLoadMoreTag = 901;
}  // namespace

// The wait display is ended before the result is looked at, so it goes away on failure too. An
// empty result counts as success: the table reloads and shows no hits instead of an error.
void QXExpertsUpdateDataListener::OnUpdateDataFinish(void* userData, int result) {
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I, "experts search: %d", result);
  tool::CancelWait();
  auto* screen = static_cast<QXExpertsController*>(userData);
  if (result == RESULT_OK || result == RESULT_EMPTY) {
    if (screen) screen->loadTableList();
  } else {
    tool::ShowError(result);
  }
}

QXExpertsController::QXExpertsController() : QXContactPicker(std::make_unique<QXExpertsUpdateDataListener>()) {}

void QXExpertsController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(qx::LocalizedString("askexperts"));
  View* root = view();

  auto bar = View::make<ImageView>(Rect(0, 0, W(), 42));
  bar->setBackgroundColor(Color::whiteColor());
  bar->setUserInteractionEnabled(true);
  auto frame = View::make<ImageView>(Rect(6, 6, W() - 12, 30));
  frame->setImage(Image::named("searchbar"));
  bar->addSubview(frame);
  auto icon = View::make<ImageView>(Rect(15, 13.5, 15, 15));
  icon->setImage(Image::named("search_icon"));
  bar->addSubview(icon);
  searchField = QXSearchCover::MakeField(Rect(34, 6, W() - 50, 30), this);
  searchField->setBorderStyle(TextBorderStyle::RoundedRect);
  bar->addSubview(searchField);
  root->addSubview(bar);

  // Lies beneath the table, whose background is clear, so it shows through wherever no row covers
  // it. Adding it after the table would hide the rows.
  bgview = View::make<View>(Rect(0, 42, W(), H() - 106));
  bgview->setBackgroundColor(Color::whiteColor());
  bgview->setUserInteractionEnabled(false);
  root->addSubview(bgview);
  tableView = View::make<TableView>(Rect(0, 42, root->bounds().width(), H() - 106),
                                    TableViewStyle::Plain);
  tableView->setBackgroundColor(Color::clear());
  root->addSubview(tableView);

  // Takes its frame from the table, so the table must exist by now. A tap on the cover closes the
  // keyboard.
  backBtn = QXSearchCover::MakeCover(root, tableView->frame(), [this] { hidKeyBoard(); });

  showRecent = true;
  // Must come before the next line, which uses m_pContacts without a check.
  CreateHandler();
  m_pContacts->getRecentContacts();
  tableView->setDelegate(this);
  tableView->setDataSource(this);
  tableView->reloadData();
}

// Runs before the field changes, so tf.text() is still the old text and the edit is applied to a
// copy for the search. With "abcd", a range of 2 units at 1 and "x", the search gets "axd".
// Returning true then lets the field make the same edit; returning false drops it, and no search
// starts.
bool QXExpertsController::shouldChangeCharactersInRange(TextField& tf, TextRange range,
                                                        const std::string& replacement) {
  if (!isSearchfieldOnFirstRespond) return false;
  SearchContacts(ReplaceUtf16Range(tf.text(), range, replacement));
  return true;
}

bool QXExpertsController::textFieldShouldReturn(TextField& tf) {
  hidKeyBoard();
  SearchContacts(tf.text());
  return true;
}

// showRecent is set before the first reload because the header is read from it. Cancelling first
// keeps a slower, older search from competing with the new text, and the old indicator is removed
// before another may be shown. When QuickSearch starts nothing, the recent contacts are requested
// instead. The closing reload picks up whatever the handler holds by then.
void QXExpertsController::SearchContacts(const std::string& text) {
  showRecent = text.empty();
  CreateHandler();
  m_pContacts->Cancel();
  tableView->reloadData();
  tool::DisimissActivityIndicator();
  if (m_pContacts->QuickSearch(text.c_str()))
    tool::ShowActivityIndicatorAt(tableView.get(), Point(Device::isPad() ? 502 : 150, 80));
  else
    m_pContacts->getRecentContacts();
  tableView->reloadData();
}

void QXExpertsController::loadMore() {
  if (m_pContacts) m_pContacts->RequestMore();
}

int QXExpertsController::numberOfRowsInSection(TableView& tv, int section) {
  (void)section;
  const int count = m_pContacts ? m_pContacts->GetItemCount() : 0;
  ShowRowCount(tv, count);
  // One extra row stands for the pages still to come: with 20 contacts loaded and more available
  // there are 21 rows, and row 20 is the load-more row. ShowRowCount gets the 20, without the
  // extra row.
  return count + (m_pContacts && !m_pContacts->IsEnd() ? 1 : 0);
}

std::string QXExpertsController::titleForHeaderInSection(TableView& tv, int section) {
  (void)tv;
  (void)section;
  return showRecent ? kRecentHeader : "";
}

double QXExpertsController::heightForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  (void)tv;
  // The load-more row is 44 high, matching its button and the spinner centred at 22.
  if (!m_pContacts || ip.row >= m_pContacts->GetItemCount()) return 44;
  TContactsItem item;
  return m_pContacts->GetItem(ip.row, item) ? 64 : 50;
}

TableViewCellPtr QXExpertsController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  // This cell is built anew each time and not taken from the reuse queue, so its spinner or button
  // can't turn up in a contact row.
  if (m_pContacts && ip.row >= m_pContacts->GetItemCount()) {
    auto cell = View::make<TableViewCell>(TableViewCellStyle::Default, "");
    cell->setTag(kLoadMoreTag);
    if (QXSettings::GetInstance()->GetAutoLoadMore()) {
      auto spinner = View::make<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
      spinner->setCenter(Point(W() / 2 - 60, 22));
      spinner->startAnimating();
      cell->addSubview(spinner);
      cell->textLabel()->setText(qx::LocalizedString("loadmore"));
      cell->textLabel()->setTextAlignment(TextAlignment::Center);
      // Building the cell is itself the trigger: the next page is requested as soon as the table
      // asks for this row.
      m_pContacts->RequestMore();
    } else {
      auto more = Button::withType(ButtonType::Custom);
      more->setFrame(Rect(0, 0, W(), 44));
      more->setBackgroundImage(Image::named("Load_More_nor"), StateNormal);
      more->setBackgroundImage(Image::named("Load_More_sel"), StateHighlighted);
      more->setTitle(qx::LocalizedString("loadmore"), StateNormal);
      more->addTarget(this, TouchUpInside, [this](Control&) { loadMore(); });
      cell->addSubview(more);
    }
    return cell;
  }
  return ContactCell(tv, ip.row, "QXExpertCell", false);
}

void QXExpertsController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  (void)tv;
  TContactsItem item;
  // A tap on the load-more row ends here, since its index equals the item count. Only its button
  // loads a page.
  if (!m_pContacts || ip.row >= m_pContacts->GetItemCount() || !m_pContacts->GetItem(ip.row, item))
    return;
  m_pContacts->addRecentContact(item);
  if (questionctrl) questionctrl->getExpertsName(item.name, item.uid);
  if (NavigationController* nav = navigationController()) nav->popViewController(true);
}
