// Alerts and action sheets. A shown one is kept alive by the registry of visible choices
// until it is dismissed, so a screen may create one, show it and forget it. Dismissal is
// immediate (no fade) so the answer, the window change and the will/did dismiss calls all
// happen within the tap that caused them.
#include "platform/ui/controllers/alertview.h"

#include <algorithm>
#include <deque>

#include "platform/foundation/runloop.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace qx::ui {

namespace {
// Presents modal alerts and bottom sheets and reports which button was chosen. Showing one builds
// an alert-level window and fresh button views, lets the subclass lay out its content, and stores
// a shared pointer in the list here. A tap runs the delegate's clicked call, then the handler,
// then the common dismissal path, which gives key status back and takes the view off the list. A
// separate process-wide queue holds scripted answers, played through the main run loop. Titles,
// style and cancel index must be set before showing, because the views are built from them then.
std::vector<std::shared_ptr<ModalChoiceView>>& Shown() {
  static std::vector<std::shared_ptr<ModalChoiceView>> v;
  return v;
}
std::deque<int>& Script() {
  static std::deque<int> q;
  return q;
}
const Color kCardColor = Color::rgba(0.97, 0.97, 0.97);
const Color kLineColor = Color::rgba(0.8, 0.8, 0.8);
const Color kButtonColor = Color::rgba(0, 0.48, 1);
}  // namespace

void ScriptNextAlertAnswer(int buttonIndex) { Script().push_back(buttonIndex); }
void ClearScriptedAlertAnswers() { Script().clear(); }
int PendingScriptedAlertAnswers() { return static_cast<int>(Script().size()); }

// ---- ModalChoiceView.

ModalChoiceView::ModalChoiceView() { setBackgroundColor(kCardColor); }

ModalChoiceView::~ModalChoiceView() {
  if (window_) window_->setHidden(true);
}

// Stores just the title; present() makes the Button views from titles_, so a title added while
// shown gets no view until the next presentation.
int ModalChoiceView::addButtonWithTitle(const std::string& title) {
  titles_.push_back(title);
  return static_cast<int>(titles_.size()) - 1;
}

std::string ModalChoiceView::buttonTitleAtIndex(int index) const {
  if (index < 0 || index >= numberOfButtons()) return "";
  return titles_[index];
}

Button* ModalChoiceView::buttonAtIndex(int index) const {
  if (index < 0 || index >= static_cast<int>(buttons_.size())) return nullptr;
  return buttons_[index].get();
}

std::vector<ModalChoiceView*> ModalChoiceView::visible() {
  std::vector<ModalChoiceView*> out;
  for (auto& v : Shown()) out.push_back(v.get());
  return out;
}

void ModalChoiceView::dismissAll() {
  // Iterates over a copy because each dismissal erases from the registry. Newest first hands key
  // status back down the stack: with B over A over the main window, B's dismissal makes A's window
  // key, then A's makes the main window key.
  std::vector<std::shared_ptr<ModalChoiceView>> all = Shown();
  for (auto it = all.rbegin(); it != all.rend(); ++it) (*it)->dismissWithClickedButtonIndex(-1, false);
}

std::shared_ptr<Button> ModalChoiceView::makeButton(int index) {
  auto b = std::make_shared<Button>(Rect(), ButtonType::System);
  b->setTitle(titles_[index]);
  b->setTitleColor(kButtonColor);
  b->titleLabel()->setFont(index == cancel_ ? Font::boldSystemFont(17) : Font::systemFont(17));
  b->setBackgroundColor(Color::clear());
  // This view owns the button, so a strong reference in the button's action would form a cycle and
  // keep the view alive after dismissal.
  std::weak_ptr<View> weak = weak_from_this();
  b->addAction(TouchUpInside, [weak, index](Control&) {
    if (auto v = weak.lock()) static_cast<ModalChoiceView*>(v.get())->clickButtonAtIndex(index);
  });
  return b;
}

void ModalChoiceView::present() {
  if (window_) return;
  auto self = std::static_pointer_cast<ModalChoiceView>(shared_from_this());
  // Has to be read before makeKeyAndVisible() changes the key window. The reference is weak so
  // that an alert does not keep a closed window alive.
  if (Window* key = Application::shared().keyWindow()) previousKey_ = key->weak_from_this();
  window_ = std::make_shared<Window>(Screen::bounds());
  window_->setWindowLevel(Window::kLevelAlert);
  window_->setBackgroundColor(Color::black().withAlpha(0.4));
  // Clears an earlier presentation, so that showing the view again does not double its content. A
  // sheet's buttons sit inside its card, not directly in this view, hence the separate loop.
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  removeAllSubviews();
  for (int i = 0; i < numberOfButtons(); ++i) buttons_.push_back(makeButton(i));
  // buildContent() places the entries of buttons_ and reads window_->bounds(), so both must exist
  // by now.
  buildContent();
  window_->addSubview(self);
  Shown().push_back(self);
  notifyWillPresent();
  window_->makeKeyAndVisible();
  notifyDidPresent();
  // The answer leaves the queue now, which ties it to this presentation, but the tap is posted so
  // that the caller can return or enter a nested loop first. If the choice is gone by then, the
  // answer is spent. With two buttons, 0 and 1 tap, while 2 or -1 dismisses with index -1.
  if (!Script().empty()) {
    int answer = Script().front();
    Script().pop_front();
    std::weak_ptr<ModalChoiceView> weak = self;
    RunLoop::Main().Post([weak, answer]() {
      auto v = weak.lock();
      if (!v || !v->isVisible()) return;
      if (answer >= 0 && answer < v->numberOfButtons()) v->clickButtonAtIndex(answer);
      else v->dismissWithClickedButtonIndex(-1, false);
    });
  }
}

void ModalChoiceView::clickButtonAtIndex(int index) {
  if (!window_ || dismissing_ || index < 0 || index >= numberOfButtons()) return;
  // The delegate or handler may dismiss the view and so release its last other owner; this
  // reference keeps it alive until the call ends.
  auto self = shared_from_this();
  notifyClicked(index);
  // Running from a local also matters when the handler itself dismisses: that clears handler_,
  // which would otherwise destroy the function while it executes.
  if (handler_) {
    Handler h = std::move(handler_);  // once: a second tap finds no handler
    handler_ = nullptr;
    h(*this, index);
  }
  // Returns at once if the delegate or handler has already dismissed the view, so will and did
  // dismiss are not told twice.
  dismissWithClickedButtonIndex(index, true);
}

void ModalChoiceView::dismissWithClickedButtonIndex(int index, bool animated) {
  (void)animated;
  if (!window_ || dismissing_) return;
  auto self = std::static_pointer_cast<ModalChoiceView>(shared_from_this());
  // Blocks re-entry: a click or dismissal made from the will-dismiss call returns at the guards.
  dismissing_ = true;
  endEditing(true);
  notifyWillDismiss(index);
  // The view owns the window and the window holds the view as a subview. Moving the pointer out
  // and removing the view break that cycle, and isVisible() is false from here on.
  std::shared_ptr<Window> w = std::move(window_);
  removeFromSuperview();
  w->setHidden(true);
  if (auto prev = previousKey_.lock()) {
    if (auto* pw = dynamic_cast<Window*>(prev.get())) {
      if (!pw->isHidden()) pw->makeKey();
    }
  }
  auto& s = Shown();
  s.erase(std::remove(s.begin(), s.end(), self), s.end());
  // State is reset before the did-dismiss call, so the delegate may set a handler and show the
  // same view again from there. A handler therefore serves one presentation and must be set anew
  // for the next.
  dismissing_ = false;
  handler_ = nullptr;
  notifyDidDismiss(index);
}

// ---- AlertView.

AlertView::AlertView(const std::string& title, const std::string& message,
                     const std::string& cancelButtonTitle, const std::vector<std::string>& others)
    : title_(title), message_(message) {
  setCornerRadius(7);
  setClipsToBounds(true);
  // Without a cancel title, cancel_ stays -1 and the others start at 0. An empty string among the
  // others still makes a button.
  if (!cancelButtonTitle.empty()) cancel_ = addButtonWithTitle(cancelButtonTitle);
  for (auto& o : others) addButtonWithTitle(o);
}

std::shared_ptr<AlertView> AlertView::create(const std::string& title, const std::string& message,
                                             const std::string& cancelButtonTitle,
                                             const std::vector<std::string>& others) {
  return std::make_shared<AlertView>(title, message, cancelButtonTitle, others);
}

int AlertView::firstOtherButtonIndex() const {
  for (int i = 0; i < numberOfButtons(); ++i)
    if (i != cancel_) return i;
  return -1;
}

void AlertView::setAlertViewStyle(AlertViewStyle s) {
  style_ = s;
  // Earlier fields are dropped along with their text, even if the style is unchanged. New ones
  // join the view in buildContent(), so the style must be set before show().
  fields_.clear();
  int count = s == AlertViewStyle::Default ? 0 : (s == AlertViewStyle::LoginAndPasswordInput ? 2 : 1);
  for (int i = 0; i < count; ++i) {
    auto f = std::make_shared<TextField>(Rect(0, 0, kWidth - 30, 28));
    f->setBorderStyle(TextBorderStyle::Line);
    f->setBackgroundColor(Color::whiteColor());
    f->setFont(Font::systemFont(14));
    bool secure = s == AlertViewStyle::SecureTextInput || (s == AlertViewStyle::LoginAndPasswordInput && i == 1);
    f->setSecureTextEntry(secure);
    fields_.push_back(f);
  }
}

TextField* AlertView::textFieldAtIndex(int index) const {
  if (index < 0 || index >= static_cast<int>(fields_.size())) return nullptr;
  return fields_[index].get();
}

void AlertView::setCompletion(std::function<void(AlertView&, int)> c) {
  // An empty function must not be wrapped: the lambda would be a non-empty handler that throws
  // std::bad_function_call when tapped.
  if (!c) {
    setHandler(nullptr);
    return;
  }
  setHandler([c](ModalChoiceView& v, int i) { c(static_cast<AlertView&>(v), i); });
}

void AlertView::show() { present(); }

void AlertView::buildContent() {
  const double pad = 15, inner = kWidth - 2 * pad;
  // y is the top edge of the next item and finally the card's height. With a title 20 high, a
  // message 32 high, no fields and two buttons, it goes 20, 44, 80, 96 and ends at 140.
  double y = 20;
  titleLabel_.reset();
  messageLabel_.reset();
  if (!title_.empty()) {
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::boldSystemFont(17));
    titleLabel_->setText(title_);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setBackgroundColor(Color::clear());
    Size s = titleLabel_->font().sizeOf(title_, Size(inner, 0));
    titleLabel_->setFrame(Rect(pad, y, inner, s.height));
    addSubview(titleLabel_);
    y += s.height + 4;
  }
  if (!message_.empty()) {
    messageLabel_ = std::make_shared<Label>();
    messageLabel_->setFont(Font::systemFont(13));
    messageLabel_->setText(message_);
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setTextAlignment(TextAlignment::Center);
    messageLabel_->setBackgroundColor(Color::clear());
    Size s = messageLabel_->font().sizeOf(message_, Size(inner, 300));
    messageLabel_->setFrame(Rect(pad, y, inner, s.height));
    addSubview(messageLabel_);
    y += s.height + 4;
  }
  for (auto& f : fields_) {
    y += 6;
    f->setFrame(Rect(pad, y, inner, 28));
    addSubview(f);
    y += 28;
  }
  y += 16;
  const double bh = 44;
  int n = numberOfButtons();
  if (n == 2) {
    // Side by side, the cancel button on the left.
    int left = cancel_ == 1 ? 1 : 0;
    buttons_[left]->setFrame(Rect(0, y, kWidth / 2, bh));
    buttons_[1 - left]->setFrame(Rect(kWidth / 2, y, kWidth / 2, bh));
    y += bh;
  } else {
    // Stacked, the cancel button last.
    for (int i = 0; i < n; ++i) {
      if (i == cancel_) continue;
      buttons_[i]->setFrame(Rect(0, y, kWidth, bh));
      y += bh;
    }
    if (cancel_ >= 0 && cancel_ < n) {
      buttons_[cancel_]->setFrame(Rect(0, y, kWidth, bh));
      y += bh;
    }
  }
  for (auto& b : buttons_) {
    b->setBorderColor(kLineColor);
    b->setBorderWidth(0.5);
    addSubview(b);
  }
  Rect wb = window_->bounds();
  setFrame(Rect((wb.width() - kWidth) / 2, (wb.height() - y) / 2, kWidth, y));
}

void AlertView::notifyClicked(int index) {
  if (delegate_) delegate_->alertViewClickedButtonAtIndex(*this, index);
}
void AlertView::notifyWillPresent() {
  if (delegate_) delegate_->willPresentAlertView(*this);
}
void AlertView::notifyDidPresent() {
  // The window is key by now. Focus is set before the delegate call, so the delegate can still
  // move it to another field.
  if (!fields_.empty()) fields_[0]->becomeFirstResponder();
  if (delegate_) delegate_->didPresentAlertView(*this);
}
void AlertView::notifyWillDismiss(int index) {
  if (delegate_) delegate_->alertViewWillDismiss(*this, index);
}
void AlertView::notifyDidDismiss(int index) {
  if (delegate_) delegate_->alertViewDidDismiss(*this, index);
}

// ---- ActionSheet.

ActionSheet::ActionSheet(const std::string& title, const std::string& cancelButtonTitle,
                         const std::string& destructiveButtonTitle, const std::vector<std::string>& others)
    : title_(title) {
  // The order of adding fixes the indices: a destructive title, two others and a cancel title get
  // 0, 1, 2 and 3. A missing title moves the later ones down and leaves its own index at -1.
  if (!destructiveButtonTitle.empty()) destructive_ = addButtonWithTitle(destructiveButtonTitle);
  for (auto& o : others) addButtonWithTitle(o);
  if (!cancelButtonTitle.empty()) cancel_ = addButtonWithTitle(cancelButtonTitle);
  // Replaces the card colour set by the base constructor, so that the dimmed screen shows through
  // the gap between the card and the cancel button.
  setBackgroundColor(Color::clear());
}

std::shared_ptr<ActionSheet> ActionSheet::create(const std::string& title, const std::string& cancelButtonTitle,
                                                 const std::string& destructiveButtonTitle,
                                                 const std::vector<std::string>& others) {
  return std::make_shared<ActionSheet>(title, cancelButtonTitle, destructiveButtonTitle, others);
}

int ActionSheet::firstOtherButtonIndex() const {
  for (int i = 0; i < numberOfButtons(); ++i)
    if (i != cancel_ && i != destructive_) return i;
  return -1;
}

void ActionSheet::setCompletion(std::function<void(ActionSheet&, int)> c) {
  if (!c) {
    setHandler(nullptr);
    return;
  }
  setHandler([c](ModalChoiceView& v, int i) { c(static_cast<ActionSheet&>(v), i); });
}

void ActionSheet::showInView(View* view) {
  (void)view;
  present();
}

void ActionSheet::buildContent() {
  Rect wb = window_->bounds();
  const double margin = 8, w = wb.width() - 2 * margin, bh = 44;
  // The card of the title and the non-cancel buttons, then the cancel button on its own.
  auto card = std::make_shared<View>();
  card->setBackgroundColor(kCardColor);
  card->setCornerRadius(4);
  card->setClipsToBounds(true);
  double y = 0;
  if (!title_.empty()) {
    auto l = std::make_shared<Label>();
    l->setFont(Font::systemFont(13));
    l->setTextColor(Color::gray());
    l->setText(title_);
    l->setNumberOfLines(0);
    l->setTextAlignment(TextAlignment::Center);
    l->setBackgroundColor(Color::clear());
    Size s = l->font().sizeOf(title_, Size(w - 20, 0));
    l->setFrame(Rect(10, 12, w - 20, s.height));
    card->addSubview(l);
    y = s.height + 24;
  }
  for (int i = 0; i < numberOfButtons(); ++i) {
    if (i == cancel_) continue;
    Button* b = buttons_[i].get();
    if (i == destructive_) b->setTitleColor(Color::rgba(1, 0.23, 0.19));
    b->setFrame(Rect(0, y, w, bh));
    b->setBorderColor(kLineColor);
    b->setBorderWidth(0.5);
    card->addSubview(buttons_[i]);
    y += bh;
  }
  card->setFrame(Rect(0, 0, w, y));
  double total = y;
  // With nothing but a cancel button y is 0, so the empty card is left out and the button starts
  // at the top without the margin.
  if (y > 0) addSubview(card);
  if (cancel_ >= 0 && cancel_ < numberOfButtons()) {
    Button* b = buttons_[cancel_].get();
    b->setBackgroundColor(kCardColor);
    b->setCornerRadius(4);
    double cy = y > 0 ? y + margin : 0;
    b->setFrame(Rect(0, cy, w, bh));
    addSubview(buttons_[cancel_]);
    total = cy + bh;
  }
  // Anchored 8 above the window's bottom edge. In a 320 by 480 window, a card 128 high puts the
  // cancel button at 136, makes total 180 and gives the frame (8, 292, 304, 180).
  setFrame(Rect(margin, wb.height() - margin - total, w, total));
}

void ActionSheet::notifyClicked(int index) {
  if (delegate_) delegate_->actionSheetClickedButtonAtIndex(*this, index);
}
void ActionSheet::notifyWillPresent() {
  if (delegate_) delegate_->willPresentActionSheet(*this);
}
void ActionSheet::notifyDidPresent() {
  if (delegate_) delegate_->didPresentActionSheet(*this);
}
void ActionSheet::notifyWillDismiss(int index) {
  if (delegate_) delegate_->actionSheetWillDismiss(*this, index);
}
void ActionSheet::notifyDidDismiss(int index) {
  if (delegate_) delegate_->actionSheetDidDismiss(*this, index);
}

}  // namespace qx::ui
