// The suggestion form. Typing past the limit is allowed (the counter turns red and says by
// how much); sending is what refuses it.
#include "iphone/Classes/QXFeedbackControl.h"

#include <cstdio>
#include <string>

#include "iphone/Classes/Common/tool.h"
#include "libs/business_model/qxhandler.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {

// Builds a one-row form whose text view, counter and button are created once and kept as members,
// then placed in whatever cell or footer the table asks for. Typing updates the counter; btnCommit
// checks the text and passes it to a handler that is created on the first send. The answer travels
// from the listener, through the user data pointer, to OnResult, which either leaves the screen or
// enables the button again. The destructor clears that pointer, so the listener has no screen to
// call afterwards.
const Color kFeedbackBackground = Color::rgb255(245, 245, 245);
const Color kFeedbackCount = Color::rgb255(167, 167, 167);
const char* const kFeedbackCellId = "feedback";

// The key's text as a format of one number ("%d").
std::string Format(const char* key, long n) {
  // The placeholder is replaced by hand, so a translated text is never used as a real printf
  // format. With "%d left" and 12 the result is "12 left"; a text without "%d" comes back
  // unchanged.
  std::string f = qx::LocalizedString(key);
  size_t at = f.find("%d");
  if (at != std::string::npos) f.replace(at, 2, std::to_string(n));
  return f;
}

// The commit notices name what was sent ("%@"): the screen's title, as its opener named it.
std::string Notice(const char* key, const std::string& subject) {
  std::string f = qx::LocalizedString(key);
  // Only the first "%@" is replaced, and the inserted subject isn't searched again.
  size_t at = f.find("%@");
  if (at != std::string::npos) f.replace(at, 2, subject);
  return f;
}

}  // namespace

void QXFeedbackListener::OnRequestFinish(void* userData, int result) {
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_D, "QXFeedbackListener OnRequestFinish Result=%d", result);
  // Null once the screen has been destroyed; the result is then dropped.
  if (userData) static_cast<QXFeedbackControl*>(userData)->OnResult(result);
}

QXFeedbackControl::QXFeedbackControl() = default;

QXFeedbackControl::~QXFeedbackControl() {
  // Done first, so that an answer arriving during the teardown finds no screen.
  if (handler_) handler_->SetUserData(nullptr);
  if (FeedbackTableView) {
    // The views are shared and may outlive the screen, so their plain pointers back to it are
    // cleared.
    FeedbackTableView->setDataSource(nullptr);
    FeedbackTableView->setDelegate(nullptr);
  }
  if (textFieldFeedback) textFieldFeedback->setTextViewDelegate(nullptr);
  listener_.reset();
  handler_.reset();
}

// A fixed width per device type, not the view's real one. The table, header, footer and cell are
// all laid out from it, so they stay consistent with each other.
double QXFeedbackControl::ScreenWidth() const { return Device::isPad() ? 1024 : 320; }

void QXFeedbackControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  view()->setBackgroundColor(kFeedbackBackground);
  const double h = Device::isPad() ? 768 : Screen::bounds().size.height;
  auto bg = View::make<View>(Rect(0, 0, ScreenWidth(), h));
  bg->setBackgroundColor(kFeedbackBackground);
  // On a pad the table is 1024 by 704, that is 768 less 64.
  FeedbackTableView = View::make<TableView>(Rect(0, 0, ScreenWidth(), h - 64), TableViewStyle::Grouped);
  FeedbackTableView->setBackgroundView(bg);
  FeedbackTableView->setBackgroundColor(kFeedbackBackground);
  FeedbackTableView->setSeparatorStyle(TableViewSeparatorStyle::None);
  FeedbackTableView->setDataSource(this);
  FeedbackTableView->setDelegate(this);
  view()->addSubview(FeedbackTableView);
  FeedbackTableView->reloadData();
}

void QXFeedbackControl::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

int QXFeedbackControl::numberOfRowsInSection(TableView&, int section) { return section == 0 ? 1 : 0; }
double QXFeedbackControl::heightForRowAtIndexPath(TableView&, const IndexPath&) { return 90; }
double QXFeedbackControl::heightForHeaderInSection(TableView&, int) { return 40; }
double QXFeedbackControl::heightForFooterInSection(TableView&, int) { return 80; }
bool QXFeedbackControl::shouldHighlightRowAtIndexPath(TableView&, const IndexPath&) { return false; }

ViewPtr QXFeedbackControl::viewForHeaderInSection(TableView&, int) {
  const Rect r(10, 0, ScreenWidth() - 20, 40);
  auto header = View::make<View>(r);
  header->setBackgroundColor(Color::clear());
  auto label = View::make<Label>(r);
  label->setText(qx::LocalizedString("suggestion"));
  label->setTextColor(Color::black());
  label->setHighlightedTextColor(Color::whiteColor());
  label->setFont(Font::systemFont(14));
  label->setTextAlignment(TextAlignment::Center);
  label->setLineBreakMode(LineBreakMode::CharWrap);
  label->setNumberOfLines(2);
  label->setBackgroundColor(Color::clear());
  header->addSubview(label);
  return header;
}

// The table may ask for the footer again at any reload. The one button moves into each new footer,
// so its disabled state during a send isn't lost.
ViewPtr QXFeedbackControl::viewForFooterInSection(TableView&, int) {
  auto footer = View::make<View>(Rect(0, 0, ScreenWidth(), 80));
  footer->setBackgroundColor(Color::clear());
  if (!CommitButton) {
    ImagePtr normal = Image::named("Loginbtn_n");
    // Without the image the button falls back to 280 by 39 and gets a plain colour below. On a
    // width of 320 its left edge is then (320 - 280) / 2 = 20.
    const Size size = normal ? normal->size() : Size(280, 39);
    CommitButton = std::make_shared<Button>(
        Rect((ScreenWidth() - size.width) / 2, 20, size.width, size.height), ButtonType::Custom);
    CommitButton->setBackgroundImage(normal, StateNormal);
    CommitButton->setBackgroundImage(Image::named("Loginbtn_p"), StateHighlighted);
    if (!normal) CommitButton->setBackgroundColor(Color::rgb255(200, 20, 46));
    CommitButton->setTitle(qx::LocalizedString("commit"), StateNormal);
    CommitButton->setTitleColor(Color::whiteColor(), StateNormal);
    CommitButton->setTag(1);
    CommitButton->addTarget(this, TouchUpInside,
                            [this](Control& c) { btnCommit(static_cast<Button*>(&c)); });
  }
  CommitButton->removeFromSuperview();
  footer->addSubview(CommitButton);
  return footer;
}

TableViewCellPtr QXFeedbackControl::cellForRowAtIndexPath(TableView& tv, const IndexPath&) {
  TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier(kFeedbackCellId);
  if (cell) return cell;  // one row: its views are already there
  cell = View::make<TableViewCell>(TableViewCellStyle::Default, kFeedbackCellId);
  cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  const double w = ScreenWidth();
  // Kept outside the cell, so text already typed survives if the table builds another cell.
  if (!textFieldFeedback) {
    textFieldFeedback = View::make<TextView>(Rect(0, 5, w, 60));
    textFieldFeedback->setTextColor(Color::black());
    textFieldFeedback->setFont(Font::systemFont(12));
    textFieldFeedback->setBackgroundColor(Color::whiteColor());
    textFieldFeedback->setKeyboardType(KeyboardType::Default);
    textFieldFeedback->setReturnKeyType(ReturnKeyType::Done);
    textFieldFeedback->setTag(1);
    textFieldFeedback->setTextViewDelegate(this);
  }
  if (!words_Num) {
    words_Num = View::make<Label>(Rect(0, 70, w - 5, 20));
    words_Num->setBackgroundColor(Color::clear());
    words_Num->setFont(Font::systemFont(12));
    words_Num->setTextAlignment(TextAlignment::Right);
    // Gives the counter its first value; with an empty field it reports all 50 units as remaining.
    ShowCount(Utf16Length(textFieldFeedback->text()));
  }
  // Both views may still sit in an earlier cell, so they are taken out before being added to this
  // one.
  textFieldFeedback->removeFromSuperview();
  words_Num->removeFromSuperview();
  cell->contentView()->addSubview(textFieldFeedback);
  cell->contentView()->addSubview(words_Num);
  return cell;
}

// The return key arrives as a lone line break and closes the keyboard without entering the text.
// Pasted text that contains a line break among other characters is let through.
bool QXFeedbackControl::shouldChangeTextInRange(TextView& tv, TextRange, const std::string& replacement) {
  if (replacement == "\n") {
    tv.resignFirstResponder();
    return false;
  }
  return true;
}

// The comparison comes before the subtraction because both values are unsigned and the wrong order
// would wrap around. 53 units give 3 over in red; exactly 50 is still within the limit and gives 0
// remaining in grey.
void QXFeedbackControl::ShowCount(size_t length) {
  if (!words_Num) return;
  if (length > kMaxWords) {
    words_Num->setTextColor(Color::red());
    words_Num->setText(Format("beyond_words", static_cast<long>(length - kMaxWords)));
  } else {
    words_Num->setTextColor(kFeedbackCount);
    words_Num->setText(Format("remaining_words", static_cast<long>(kMaxWords - length)));
  }
}

void QXFeedbackControl::textViewDidChange(TextView& tv) {
  inputCount_ = Utf16Length(tv.text());
  ShowCount(inputCount_);
}

// Both refusals return before the handler is touched, leaving the button enabled and the text in
// place. The limit is measured in UTF-16 units, like the counter, so what the counter shows in red
// is also what gets refused.
void QXFeedbackControl::btnCommit(Button* sender) {
  const std::string text = textFieldFeedback ? textFieldFeedback->text() : std::string();
  if (text.empty()) {
    tool::ShowAlert(qx::LocalizedString("suggestion_isempty"));
    return;
  }
  if (Utf16Length(text) > kMaxWords) {
    tool::ShowAlert("字数过多,提交失败");
    return;
  }
  if (!handler_) {
    // The listener is created first because the handler takes a plain pointer to it. Both are kept
    // for later tries.
    listener_ = std::make_unique<QXFeedbackListener>();
    handler_ = std::make_unique<QXFeedback>(listener_.get());
  }
  // Set before sending, since the answer finds its way back to the screen only through this
  // pointer.
  handler_->SetUserData(this);
  handler_->CommitFeedback(text.c_str(), "");
  // Prevents a second tap from sending the same text twice; a failed result enables the button
  // again.
  if (sender) sender->setEnabled(false);
}

// RESULT_EMPTY counts as sent. On success the button stays disabled, because the screen is being
// popped.
void QXFeedbackControl::OnResult(int result) {
  if (result == RESULT_OK || result == RESULT_EMPTY) {
    tool::ShowAlert(Notice("commitsuccess", title()));
    if (NavigationController* nav = navigationController()) nav->popViewController(true);
    return;
  }
  tool::ShowAlert(Notice("commitfailed", title()));
  if (CommitButton) CommitButton->setEnabled(true);  // the text stays for another try
}
