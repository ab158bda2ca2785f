// The credit picker: loading until the profile answers, then eight amounts, those above the
// available credit greyed and refused.
#include "iphone/Classes/QXCreditControl.h"

#include "iphone/Classes/Common/CustomBGAlert.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

// The profile is shared, and another screen may have made itself its user data since. Its listener
// is therefore detached only while the user data still names this screen.
QXCreditControl::~QXCreditControl() {
  QXMyInfo* info = QXMyInfo::GetInstance();
  if (info->GetUserData() == this) {
    info->SetListener(nullptr, nullptr);
    info->SetUserData(nullptr);
  }
  // The loading alert has this screen as its delegate and may still be up if the screen goes
  // before the profile answers.
  if (alert) alert->dismissWithClickedButtonIndex(0, false);
}

int QXCreditControl::getSelCredit(int row) {
  static const int kAmounts[kRows] = {5, 10, 15, 20, 30, 50, 80, 100};
  return row >= 0 && row < kRows ? kAmounts[row] : 0;
}

void QXCreditControl::viewDidLoad() {
  ViewController::viewDidLoad();
  const double w = view()->bounds().size.width;
  txtcredit = View::make<Label>(Rect(20, 10, w - 40, 20));
  txtcredit->setTextAlignment(TextAlignment::Left);
  txtcredit->setFont(Font::systemFont(15));
  txtcredit->setTextColor(Color::rgba(0.2, 0.2, 0.2, 1));
  txtcredit->setBackgroundColor(Color::clear());
  view()->addSubview(txtcredit);
  tableviewlist = View::make<QXTableView>(Rect(20, 35, w - 40, 320), TableViewStyle::Grouped);
  tableviewlist->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  tableviewlist->setBackgroundColor(Color::clear());
  tableviewlist->setScrollEnabled(false);
  view()->addSubview(tableviewlist);

  alert = CustomBGAlert::create();
  // Blank for now: willPresentAlertView puts in the loading title.
  alert->setTitle(" ");
  alert->setMessage(" ");
  alert->setTag(200);
  alert->setDelegate(this);
  if (!listener_) listener_ = std::make_unique<Answer>();
  QXMyInfo* info = QXMyInfo::GetInstance();
  // Listener and user data are set before the request, because the answer finds its screen through
  // them.
  info->SetListener(listener_.get(), nullptr);
  info->SetUserData(this);
  info->UpdateData();  // a request already running answers here as well
  checkpos = -1;
  if (alert) alert->show();
}

void QXCreditControl::willPresentAlertView(AlertView& shown) {
  // Tag 200 is the one viewDidLoad gave the loading alert; an alert with another tag is left as it
  // is.
  if (shown.tag() != 200 || !alert) return;
  alert->setBGAlertViewX(110, 200, 100, 100);
  alert->setTitle("加载中...");
}

void QXCreditControl::OnUpdateDataFinish(int result) {
  if (alert) alert->dismissWithClickedButtonIndex(0, false);
  // An empty result is treated like success: the amounts are shown against the credit the profile
  // holds at that moment.
  if (result == RESULT_OK || result == RESULT_EMPTY) {
    setCredit();
    return;
  }
  tool::ShowError(result);
  if (NavigationController* nav = navigationController()) {
    auto self = shared_from_this();  // the pop may release us
    // Pops only while this screen is on top; otherwise the pop would take away whichever screen
    // covers it.
    if (nav->topViewController() == this) nav->popViewController(true);
  }
}

void QXCreditControl::setCredit() {
  txtcredit->setText("当前可用积分为:" + std::to_string(QXMyInfo::GetInstance()->GetCredit()));
  // The table gets its data source only here, so it has no rows to ask for until the credit is
  // known.
  tableviewlist->setDataSource(this);
  tableviewlist->setDelegate(this);
  tableviewlist->reloadData();
}

TableViewCellPtr QXCreditControl::cellForRowAtIndexPath(TableView&, const IndexPath& ip) {
  auto cell = View::make<TableViewCell>(TableViewCellStyle::Subtitle, "creditcell");
  const int amount = getSelCredit(ip.row);
  Label* text = cell->textLabel();
  text->setText(std::to_string(amount));
  text->setTextAlignment(TextAlignment::Left);
  text->setFont(Font::systemFont(15));
  text->setTextColor(Color::rgba(0.2, 0.2, 0.2, 1));
  text->setBackgroundColor(Color::clear());
  // With 25 points available, the rows 5 to 20 can be picked and 30 to 100 are grey. An amount
  // equal to the credit is still allowed.
  if (amount > QXMyInfo::GetInstance()->GetCredit()) {
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->setSelected(true);
    cell->setBackgroundColor(Color::lightGray());
    cell->setAccessoryType(TableViewCellAccessory::None);
  } else {
    cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
    cell->setAccessoryType(ip.row == checkpos ? TableViewCellAccessory::Checkmark
                                              : TableViewCellAccessory::None);
  }
  return cell;
}

void QXCreditControl::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  // Greyed rows can still report a tap, so the limit is tested again; checkpos then keeps the
  // earlier pick.
  if (getSelCredit(ip.row) > QXMyInfo::GetInstance()->GetCredit()) return;
  checkpos = ip.row;
  // The checkmark is set while a cell is built, so a reload is what moves it from the old row to
  // the new one.
  tv.reloadData();
}

void QXCreditControl::viewWillDisappear(bool animated) {
  NavigationController* nav = navigationController();
  bool closing = true;
  // Still being in the navigation stack means the screen is only covered. Without a navigation
  // controller it counts as closing. A pick in row 3 then posts "20"; with checkpos at -1 nothing
  // is posted.
  if (nav)
    for (const auto& vc : nav->viewControllers())
      if (vc.get() == this) closing = false;
  if (checkpos >= 0 && closing) {
    qx::NotificationCenter::Default().Post("choosevalue", nullptr,
                                           {{"value", std::to_string(getSelCredit(checkpos))}});
  }
  ViewController::viewWillDisappear(animated);
}
