// The password form. The length rule is checked on the text an edit would leave, not on where
// the edit starts, so a paste cannot carry a field past its limit; deleting always works.
#include "iphone/Classes/QXPasswdControl.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXLoginControl.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/scrollview.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

// Shows password fields in a table above one button, checks what was typed and sends it through a
// handler whose answer returns to the same screen. The flag bIsFindPWD_ decides the rows, the
// table's height, the checks and the request, so it has to be settled before the view loads. The
// button and the return key both end in btnPassword(), which submits with the screen as user data.
// The listener casts that pointer back and calls OnResult(), which leaves the form on success and
// keeps it for another try on failure. A null pointer means the answer is dropped.
void QXResetPasswordListener::OnRequestFinish(void* userData, int result) {
  if (userData) static_cast<QXPasswdControl*>(userData)->OnResult(result);
}

QXPasswdControl::QXPasswdControl() = default;

QXPasswdControl::~QXPasswdControl() {
  // A request may still be running when the screen goes. Clearing the user data first makes the
  // listener drop a late answer instead of calling a destroyed object.
  if (handler_) handler_->SetUserData(nullptr);
  // The table and the fields hold this screen as delegate and are shared pointers, so others may
  // keep them alive longer. They must let go of it here; each is null if the view never loaded or
  // the field was never asked for.
  if (PasswordTableView) {
    PasswordTableView->setDataSource(nullptr);
    PasswordTableView->setDelegate(nullptr);
  }
  for (auto* f : {oldField_.get(), newField_.get(), againField_.get()})
    if (f) f->setDelegate(nullptr);
  smsnum_.clear();
  listener_.reset();
  handler_.reset();
}

double QXPasswdControl::ScreenWidth() const { return Device::isPad() ? 1024 : 320; }

std::shared_ptr<TextField> QXPasswdControl::MakeField() {
  // The field runs from x = 78, right of the row's label, to 25 points before the screen's edge:
  // on a 320-point screen it is 217 wide and ends at 295.
  auto f = View::make<TextField>(Rect(78, 10.5, ScreenWidth() - 103, 25));
  f->setBorderStyle(TextBorderStyle::None);
  f->setTextColor(Color::black());
  f->setFont(Font::systemFont(12));
  f->setBackgroundColor(Color::whiteColor());
  f->setKeyboardType(KeyboardType::Default);
  f->setReturnKeyType(ReturnKeyType::Done);
  f->setClearButtonMode(TextFieldViewMode::WhileEditing);
  f->setSecureTextEntry(true);
  f->setDelegate(this);
  return f;
}

TextField* QXPasswdControl::textFieldOldPasswd() {
  if (!oldField_) oldField_ = MakeField();
  return oldField_.get();
}

TextField* QXPasswdControl::textFieldNewPasswd() {
  if (!newField_) newField_ = MakeField();
  return newField_.get();
}

TextField* QXPasswdControl::textFieldAgainNewPasswd() {
  if (!againField_) againField_ = MakeField();
  return againField_.get();
}

void QXPasswdControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  view()->setBackgroundColor(Color::rgb255(245, 245, 245));
  scrollView = View::make<ScrollView>(Rect(0, 10, 320, 300));
  scrollView->setBackgroundColor(Color::clear());
  view()->addSubview(scrollView);

  const double w = view()->bounds().size.width - 20;
  // Each row is 44 high and the table does not scroll, so the height must hold all the rows: 2 *
  // 44 = 88 for recovery, 3 * 44 = 132 for a change. A new row needs both this and the button's
  // place at y = 145 moved.
  const Rect frame = bIsFindPWD_ ? Rect(10, 20, w, 88) : Rect(10, 0, w, 132);
  PasswordTableView = View::make<TableView>(frame, TableViewStyle::Plain);
  PasswordTableView->setBackgroundColor(Color::whiteColor());
  PasswordTableView->setScrollEnabled(false);
  PasswordTableView->setBorderWidth(1);
  PasswordTableView->setBorderColor(Color::rgb255(203, 203, 203));
  PasswordTableView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  PasswordTableView->setDataSource(this);
  PasswordTableView->setDelegate(this);
  scrollView->addSubview(PasswordTableView);

  ImagePtr ok = Image::named("ok_n");
  // "ok_n" only gives the button its size; the picture drawn is "Loginbtn_n". Without "ok_n" the
  // size is 280 by 39, which on a 320-point screen puts the button at x = (320 - 280) / 2 = 20.
  const Size size = ok ? ok->size() : Size(280, 39);
  PasswordButton = std::make_shared<Button>(
      Rect((ScreenWidth() - size.width) / 2, 145, size.width, size.height), ButtonType::Custom);
  ImagePtr normal = Image::named("Loginbtn_n");
  PasswordButton->setBackgroundImage(normal, StateNormal);
  PasswordButton->setBackgroundImage(Image::named("Loginbtn_p"), StateHighlighted);
  // Without its picture the button would be white text on no background, so it gets a plain fill.
  if (!normal) PasswordButton->setBackgroundColor(Color::rgb255(200, 20, 46));
  PasswordButton->setTitle("确认修改", StateNormal);
  PasswordButton->setTitleColor(Color::whiteColor(), StateNormal);
  PasswordButton->titleLabel()->setFont(Font::systemFont(16));
  PasswordButton->addTarget(this, TouchUpInside, [this](Control&) { btnPassword(); });
  scrollView->addSubview(PasswordButton);
}

int QXPasswdControl::numberOfRowsInSection(TableView&, int section) {
  if (section != 0) return 0;
  return bIsFindPWD_ ? 2 : 3;
}

double QXPasswdControl::heightForRowAtIndexPath(TableView&, const IndexPath&) { return 44; }

bool QXPasswdControl::shouldHighlightRowAtIndexPath(TableView&, const IndexPath&) { return false; }

TableViewCellPtr QXPasswdControl::cellForRowAtIndexPath(TableView&, const IndexPath& ip) {
  struct Row { const char* key; TextField* (QXPasswdControl::*field)(); };
  static const Row kChange[] = {
      {"currentpassword", &QXPasswdControl::textFieldOldPasswd},
      {"newpassword", &QXPasswdControl::textFieldNewPasswd},
      {"confirmpassword", &QXPasswdControl::textFieldAgainNewPasswd},
  };
  // Recovery skips the first entry: its row 0 is "newpassword" and its row 1 "confirmpassword".
  // The order of kChange therefore matters, with the current password first.
  const Row* rows = bIsFindPWD_ ? kChange + 1 : kChange;
  auto cell = View::make<TableViewCell>(TableViewCellStyle::Default, "");
  cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  // A row outside the table gets an empty cell, which keeps the index below inside kChange on both
  // roads.
  if (ip.row < 0 || ip.row >= numberOfRowsInSection(*PasswordTableView, 0)) return cell;
  const Row& row = rows[ip.row];
  Label* label = cell->textLabel();
  label->setText(qx::LocalizedString(row.key));
  label->setTextAlignment(TextAlignment::Left);
  label->setTextColor(Color::gray());
  label->setHighlightedTextColor(Color::black());
  label->setFont(Font::systemFont(14));
  TextField* field = (this->*row.field)();
  // The field belongs to the screen and not to the cell, so a cell made anew takes the same field
  // over with the text already typed in it.
  field->removeFromSuperview();
  cell->contentView()->addSubview(field->shared_from_this());
  return cell;
}

bool QXPasswdControl::shouldChangeCharactersInRange(TextField& tf, TextRange range,
                                                    const std::string& replacement) {
  const size_t now = Utf16Length(tf.text());
  // The range is clamped to the text before its length is subtracted, since the sizes are unsigned
  // and a longer range would wrap round to a huge number.
  const TextRange r = ClampRange(range, now);
  const size_t after = now - r.length + Utf16Length(replacement);
  // With 18 units in the field, pasting 5 over a selection of 2 would leave 21 and is refused. The
  // second test lets a text that is already too long shrink step by step: from 25 to 24 passes
  // although 24 is still above the limit.
  return after <= kMaxLength || after < now;
}

bool QXPasswdControl::textFieldShouldReturn(TextField&) {
  btnPassword();
  return false;
}

void QXPasswdControl::btnPassword() {
  TextField* oldF = textFieldOldPasswd();
  TextField* newF = textFieldNewPasswd();
  TextField* again = textFieldAgainNewPasswd();
  for (TextField* f : {oldF, newF, again}) f->resignFirstResponder();
  // The current password is asked for only on the change road; in recovery its field is made here
  // but has no row, so its emptiness must not block the form.
  const bool missing = newF->text().empty() || again->text().empty() ||
                       (!bIsFindPWD_ && oldF->text().empty());
  if (missing) {
    tool::ShowAlert(qx::LocalizedString("nonewpassword"));
    return;
  }
  if (newF->text() != again->text()) {
    tool::ShowAlert(qx::LocalizedString("confirmpasswrong"));
    return;
  }
  if (!handler_) {
    listener_ = std::make_unique<QXResetPasswordListener>();
    handler_ = std::make_unique<QXResetPassword>(listener_.get());
  }
  // Set on every submit, just before sending, because this pointer is how the answer finds its way
  // back to OnResult().
  handler_->SetUserData(this);
  tool::ShowActivityIndicator(view());
  if (bIsFindPWD_)
    handler_->ChangePWD(QXSettings::GetInstance()->GetUserName(), smsnum_.c_str(),
                        newF->text().c_str());
  else
    handler_->Commit(oldF->text().c_str(), newF->text().c_str());
}

void QXPasswdControl::OnResult(int result) {
  // The indicator started by btnPassword() is taken down before the result is looked at, so it
  // goes on failure too.
  tool::DisimissActivityIndicator();
  if (result != RESULT_OK) {
    tool::ShowAlert(qx::LocalizedString("pwdchangeerror"));
    return;
  }
  tool::ShowAlert(qx::LocalizedString("pwdchangesuccess"));
  NavigationController* nav = navigationController();
  if (!nav) return;
  if (bIsFindPWD_) {
    // Recovery may lie several screens above the log-in, so the stack is searched for it. The
    // return follows the pop at once, as the stack being walked has then changed; with no log-in
    // screen in it, the form falls back to a single pop.
    for (const auto& vc : nav->viewControllers())
      if (dynamic_cast<QXLoginControl*>(vc.get())) {
        nav->popToViewController(vc.get(), true);
        return;
      }
  }
  nav->popViewController(true);
}
