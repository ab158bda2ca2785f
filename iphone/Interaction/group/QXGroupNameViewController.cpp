// QXGroupNameViewController: the counter and the done button follow the text's UTF-16 length
// on every change; a name is trimmed before it is checked and sent, a description is not.
#include "iphone/Interaction/group/QXGroupNameViewController.h"

#include "iphone/Classes/Common/QXTextView.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXGroupManager.h"
#include "iphone/Interaction/group/QXNewGroupViewController.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/textrange.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {

// Drives one editor for two jobs: an editType of 0 edits a room's name, any other value its
// description. Each text change runs updateCounter, which sets the count, the over-limit flag and
// the done button together; commitBtnPressed relies on that flag, sends through the group manager
// and leaves the ending to doneUpdate. editType must be set before the view loads, because
// viewDidLoad picks the limit from it.
std::string Format(const char* key, long n) {
  const std::string format = qx::LocalizedString(key);
  if (format.empty()) return std::to_string(n);
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    // The number is put in by hand, so a localized text never serves as a printf format: "%d left"
    // with 3 gives "3 left". Other percent signs are copied, and the length test keeps one at the
    // very end from being read past.
    if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 'd' || format[i + 1] == '@')) {
      out += std::to_string(n);
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

std::shared_ptr<QXGroupNameViewController> StrongGroupName(
    const std::weak_ptr<ViewController>& weak) {
  auto self = std::static_pointer_cast<QXGroupNameViewController>(weak.lock());
  if (!self) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "strong self failed");
  return self;
}

const Color kCounterGrey = Color::rgb255(167, 167, 167);

}  // namespace

std::shared_ptr<QXGroupNameViewController> QXGroupNameViewController::initWithGroupItem(
    const std::string& text) {
  return ViewController::make<QXGroupNameViewController>(text);
}

// The text view holds a bare pointer to this object and may outlive it, so the link is cut here.
QXGroupNameViewController::~QXGroupNameViewController() {
  if (textView) textView->setTextViewDelegate(nullptr);
}

void QXGroupNameViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  limit = editType == 0 ? kNameLimit : kDescLimit;
  View* root = view();
  auto backdrop = View::make<View>(root->bounds());
  backdrop->setBackgroundColor(Color::rgb255(231, 231, 231));
  root->addSubview(backdrop);

  auto holder = View::make<View>(Rect(0, 0, 60, 44));
  doneButton = View::make<Button>(Rect(15, 0, 45, 44));
  doneButton->titleLabel()->setFont(Font::boldSystemFont(18));
  doneButton->setTitle(qx::LocalizedString("finsh"));
  doneButton->setTitleColor(Color::rgb255(200, 20, 46));
  // Seen when updateCounter disables the button for a text that is too long.
  doneButton->setTitleColor(Color::lightGray(), StateDisabled);
  std::weak_ptr<ViewController> weak = weak_from_this();
  doneButton->addAction(TouchUpInside, [weak](Control&) {
    if (auto self = StrongGroupName(weak)) self->commitBtnPressed();
  });
  holder->addSubview(doneButton);
  navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(holder));

  auto box = View::make<View>(Rect(10, 10, 300, 180));
  box->setBackgroundColor(Color::whiteColor());
  textView = View::make<QXTextView>(Rect(0, 0, 300, 160));
  textView->setTextColor(Color::black());
  textView->setFont(Font::systemFont(18));
  textView->setBackgroundColor(Color::clear());
  textView->setText(textContent);
  textView->setReturnKeyType(ReturnKeyType::Done);
  // Attached after the starting text is set; the count for that text comes from the updateCounter
  // call that ends viewDidLoad.
  textView->setTextViewDelegate(this);
  box->addSubview(textView);
  counter = View::make<Label>(Rect(190, 160, 100, 15));
  counter->setFont(Font::systemFont(12));
  counter->setTextColor(kCounterGrey);
  counter->setTextAlignment(TextAlignment::Right);
  counter->setBackgroundColor(Color::clear());
  box->addSubview(counter);
  root->addSubview(box);

  // A text already past the limit starts in the over-limit state: it cannot be sent as it is.
  updateCounter();
}

// Once on screen, so the keyboard is up at once.
void QXGroupNameViewController::viewDidAppear(bool animated) {
  QXViewController::viewDidAppear(animated);
  if (textView) textView->becomeFirstResponder();
}

void QXGroupNameViewController::viewDidDisappear(bool animated) {
  QXViewController::viewDidDisappear(animated);
  if (textView) textView->resignFirstResponder();
}

// A replacement that is exactly one line break is taken as the Done key: it closes the keyboard
// and is not inserted. Pasted text with line breaks among other characters goes through.
bool QXGroupNameViewController::shouldChangeTextInRange(TextView& tv, TextRange,
                                                        const std::string& replacement) {
  if (replacement != "\n") return true;
  tv.resignFirstResponder();
  return false;
}

void QXGroupNameViewController::textViewDidChange(TextView&) { updateCounter(); }

// The lengths are unsigned, so each branch subtracts the smaller from the larger and cannot wrap.
// With a limit of 20, a length of 20 leaves 0 and may be sent, while 23 is 3 over and turns the
// button off. The count covers the text as typed, before any trimming.
void QXGroupNameViewController::updateCounter() {
  length = textView ? Utf16Length(textView->text()) : 0;
  overLimit = length > limit;
  if (counter) {
    counter->setTextColor(overLimit ? Color::red() : kCounterGrey);
    counter->setText(overLimit ? Format("beyond_words", static_cast<long>(length - limit))
                               : Format("remaining_words", static_cast<long>(limit - length)));
  }
  if (doneButton) doneButton->setEnabled(!overLimit);
}

void QXGroupNameViewController::commitBtnPressed() {
  // Repeats the button's own check, because this method is public and can be called without a tap.
  if (overLimit) return;
  const std::string typed = textView ? textView->text() : textContent;
  const std::string text = editType == 0 ? QXNewGroupViewController::TrimName(typed) : typed;
  // Tested after trimming, so a name made only of blanks is refused as empty.
  if (text.empty()) return tool::ShowAlert(editType == 0 ? "群组名称不能为空" : "简介不能为空");
  tool::ShowActivityIndicator(view());
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto done = [weak] {
    if (auto self = StrongGroupName(weak)) self->doneUpdate();
  };
  if (editType == 0)
    QXGroupManager::manager()->doUpdateNameWithroomID(roomID, text, done);
  else
    QXGroupManager::manager()->doUpdateDescWithroomID(roomID, text, done);
}

void QXGroupNameViewController::doneUpdate() {
  qx::NotificationCenter::Default().Post(kRoomChanged);
  // Without a navigation controller there is nothing to pop, and only the notice goes out.
  if (NavigationController* nav = navigationController()) nav->popViewController(true);
}
