// tool: the process-wide indicators live in one state record on the main thread. Every show
// replaces its kind; a fade that ends after a newer show must not remove the newer view, so
// completions check that the view they fade is still the current one.
#include "iphone/Classes/Common/tool.h"

#include <cmath>

#include "iphone/Classes/Common/CustomBGAlert.h"
#include "iphone/Classes/Common/QXIndicators.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/runloop.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

using namespace qx::ui;

namespace {

// Puts up and takes down the application's waiting views and notices, and answers small lookups on
// codes, flags and screen size. A loading view enters through BuildLoadingView, which starts its
// turning circle, and leaves through RemoveLoadingView, at once or after a fade. Timers and
// animation completions read the state afresh when they run, because another show or stop may have
// come in between. MessageBox keeps its answer apart, in one shared alert delegate, and either
// waits for it in a nested run loop or hands it to blocks.
constexpr double kPi = 3.14159265358979323846;
constexpr int kOverlaySpinnerTag = 1000;

// A null pointer or a zero id means that nothing of that kind is recorded. The record shares
// ownership with the view tree, so taking a view down needs both removeFromSuperview and a reset.
struct ToolState {
  std::shared_ptr<Button> customButton;
  std::shared_ptr<ImageView> circleImageView;
  AnimationId rotation = 0;
  // Angle in radians at which the current quarter turn began, kept below a full turn.
  double rotationAngle = 0;
  std::shared_ptr<View> activityView;
  std::shared_ptr<View> hud;
  std::function<void(const std::string&)> noticeObserver;
  std::shared_ptr<CustomBGAlert> customalert;
  std::shared_ptr<AlertView> alert;
  std::shared_ptr<View> customView;
  bool isBack = false;
  // WaitingView
  std::shared_ptr<View> backView;
  qx::RunLoop::TimerId waitingTimer = 0;
};

ToolState& S() {
  static ToolState* state = new ToolState;  // lives for the process, like the screens' globals
  return *state;
}

bool IsPad() { return Device::isPad(); }

// Places an image view of the image's own size so its centre is 20 points above the box's.
std::shared_ptr<ImageView> CentredAboveMiddle(const std::string& image, const Rect& box) {
  auto v = View::make<ImageView>(Image::named(image));
  Size s = v->frame().size;
  // A 40-point image in a 140-point box gets y = (140 - 40) / 2 - 20 = 30, so its centre is at 50,
  // against the box's 70.
  v->setFrame(Rect((box.width() - s.width) / 2, (box.height() - s.height) / 2 - 20, s.width, s.height));
  return v;
}

void BuildLoadingView(View* host, bool tappable) {
  ToolState& st = S();
  // Removal works through the same slots that are filled below, so the earlier view has to go
  // first.
  if (st.customButton) tool::removeAllChildView();
  Rect hf = host->frame();
  auto button = std::make_shared<Button>(Rect(0, 0, hf.width(), hf.height()));
  // Made as large as the host is now; a host that grows later (the status bar hidden under
  // the loading screen) stays covered to its bottom, the box keeping its place.
  button->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  button->setBackgroundImage(Image::named("tool_custombutton_bg"), StateNormal);
  // The same picture for the pressed state keeps the background from changing under a finger.
  button->setBackgroundImage(Image::named("tool_custombutton_bg"), StateHighlighted);
  // A view without this action stays until code dismisses it.
  if (tappable)
    button->addTarget(&st, TouchUpInside, [](Control&) { tool::dismissCustomeButtonView(); });
  st.customButton = button;

  Point c = button->center();
  c.y -= 20;
  // A tappable view over the full screen height gets a higher box: at 568 points the centre is
  // (568 - 64 - 48) / 2 = 228 instead of 284 - 20 = 264.
  if (tappable && hf.height() == tool::screenHeight()) c.y = (tool::screenHeight() - 64 - 48) / 2;

  auto box = View::make<ImageView>(Rect(0, 0, tool::kBoxWidth, tool::kBoxHeight));
  box->setImage(Image::named("tool_loadingview_bg"));
  box->setCenter(c);
  box->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin | FlexibleBottomMargin);
  button->addSubview(box);
  box->addSubview(CentredAboveMiddle("loading_logo", box->bounds()));
  st.circleImageView = CentredAboveMiddle("refreeshcircle_big", box->bounds());
  box->addSubview(st.circleImageView);

  auto caption = View::make<Label>(Rect(0, st.circleImageView->frame().maxY() + 15, box->frame().width(), 15));
  caption->setText("正在为您加载...");
  caption->setFont(Font::systemFont(15));
  caption->setTextColor(Color::rgba(0.2, 0.2, 0.2, 1.0));
  caption->setTextAlignment(qx::ui::TextAlignment::Center);
  box->addSubview(caption);

  // startAnimating leaves a running rotation alone, so the stop comes first; the new circle then
  // begins at angle 0. Both act on circleImageView, which must be set by now.
  tool::stopAnimating();
  tool::startAnimating();
  host->addSubview(button);
}

// One quarter turn every 0.25 s, linear, cumulative, for as long as the circle turns.
void TurnQuarter() {
  ToolState& st = S();
  if (!st.circleImageView) return;
  // Fixed for the whole quarter, since both closures capture it by value.
  double from = st.rotationAngle;
  std::weak_ptr<ImageView> circle = st.circleImageView;
  // The turning is a chain: each quarter starts the next from its completion, four to a turn, so
  // one turn takes a second.
  st.rotation = Animate(
      0.25,
      [circle, from](double t) {
        // Halfway through the second quarter this is pi/2 + 0.5 * pi/2 = 3 pi/4.
        if (auto c = circle.lock()) c->setTransform(AffineTransform::rotation(from + t * kPi / 2));
      },
      [circle, from](bool finished) {
        ToolState& s = S();
        // A cancelled quarter or a replaced circle ends the chain here; otherwise an old chain
        // would overwrite the rotation id of the new one.
        if (!finished || circle.lock() != s.circleImageView) return;
        // After the fourth quarter 3 pi/2 + pi/2 wraps to 0, so the angle does not grow without
        // limit.
        s.rotationAngle = std::fmod(from + kPi / 2, 2 * kPi);
        TurnQuarter();
      },
      Curve::Linear);
}

void RemoveSmallIndicator() {
  ToolState& st = S();
  if (!st.activityView) return;
  QXStopSpinner(st.activityView.get());
  st.activityView->removeFromSuperview();
  st.activityView.reset();
}

void RemoveLoadingView(const std::shared_ptr<Button>& button) {
  ToolState& st = S();
  // A late or repeated call finds another button, or none, in the slot and does nothing.
  if (!button || button != st.customButton) return;
  // Comes before the circle is let go, because stopAnimating resets it through the slot.
  tool::stopAnimating();
  if (st.circleImageView) st.circleImageView->removeFromSuperview();
  st.circleImageView.reset();
  button->removeFromSuperview();
  // Must stay last: removeAllChildView passes the slot itself by reference, so after this line
  // button is null as well.
  st.customButton.reset();
}

}  // namespace

// ---- Loading view ---------------------------------------------------------------------

void tool::ShowActivityIndicator(View* host) {
  if (host) BuildLoadingView(host, true);
}

void tool::ShowLoadingView(View* host) {
  if (host) BuildLoadingView(host, false);
}

void tool::startAnimating() {
  ToolState& st = S();
  if (!st.circleImageView) return;
  st.circleImageView->setHidden(false);
  // A second chain on the same circle would compete with the first for its transform.
  if (!IsAnimating(st.rotation)) TurnQuarter();
}

void tool::stopAnimating() {
  ToolState& st = S();
  AnimationId id = st.rotation;
  // Cleared before the cancel, so a completion that runs during it finds no rotation recorded.
  st.rotation = 0;
  CancelAnimation(id);
  st.rotationAngle = 0;
  if (st.circleImageView) {
    st.circleImageView->setHidden(true);
    st.circleImageView->setTransform(AffineTransform::identity());
  }
}

void tool::removeAllChildView() {
  ToolState& st = S();
  if (!st.customButton) return;
  st.customButton->setAlpha(0);
  // No fade here: the view is gone on return, which lets BuildLoadingView refill the slots
  // straight away.
  RemoveLoadingView(st.customButton);
}

void tool::dismissCustomeButtonView() {
  std::shared_ptr<Button> button = S().customButton;
  if (!button) return;
  // The first closure refers to the local by reference and so must run before this function
  // returns; the completion comes later and holds its own share of the button.
  View::animate(0.3, [&] { button->setAlpha(0); },
                [button](bool) { RemoveLoadingView(button); });
}

void tool::ShowActivityIndicatorAt(View* view, Point p) {
  ToolState& st = S();
  // Done before the null check, so a call with no view simply removes the present spinner.
  RemoveSmallIndicator();
  if (!view) return;
  st.activityView = QXMakeSpinner(QXSpinnerStyle::Gray, Rect(p.x, p.y, 20, 20));
  st.activityView->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin |
                                       FlexibleTopMargin | FlexibleBottomMargin);
  QXStartSpinner(st.activityView.get());
  view->addSubview(st.activityView);
}

void tool::DisimissActivityIndicator() {
  // Both kinds go: the small spinner at once, the loading view with its fade.
  RemoveSmallIndicator();
  if (S().customButton) dismissCustomeButtonView();
}

// ---- Result codes and notices ------------------------------------------------------------

const char* tool::ErrorKey(int code) {
  // Codes without a case, 0 and 4 among them, give the same key as -1.
  switch (code) {
    case 1: return "netdisconnect";
    case 2: return "nettimeout";
    case 3: return "onlypartdata";
    case 5: return "notsupportformat";
    case 6: return "unknownformat";
    case 7: return "protocolerror";
    case 8: return "暂无数据";
    case -1: return "unknownerror";
    case -3: return "versionerror";
    case -5: return "短信验证码不正确";
    case -6: return "登录签证不正确";
    case -10: return "userorpasswrong";
    case -12: return "userusing";
    case -13: return "userdisabled";
    case -14: return "duplicaterating";
    case -27: return "interact_course_permission_denied";
    default: return "unknownerror";
  }
}

std::string tool::ErrorText(int code) { return qx::LocalizedString(ErrorKey(code)); }

void tool::ShowError(int code) { ShowAlert(ErrorText(code)); }

void tool::ShowAlert(const std::string& text) {
  ToolState& st = S();
  // The earlier notice goes even when there is no window to show the new one in.
  if (st.hud) {
    QXHideNotice(st.hud.get());
    st.hud.reset();
  }
  Window* w = mainWindow();
  if (!w) return;
  st.hud = QXShowNotice(w, text, kNoticeSeconds);
  // The observer hears only of notices that were really created, not of calls made without a
  // window.
  if (st.hud && st.noticeObserver) st.noticeObserver(text);
}

void tool::SetNoticeObserver(std::function<void(const std::string&)> observer) {
  S().noticeObserver = std::move(observer);
}

// ---- Waiting alert and overlay ------------------------------------------------------------

void tool::Wait() {
  ToolState& st = S();
  // Calls are not counted: after two Wait calls a single CancelWait clears the recorded alert.
  if (st.customalert) {
    st.customalert->dismissWithClickedButtonIndex(0, true);
    st.customalert.reset();
  }
  st.customalert = CustomBGAlert::create();
  st.customalert->show();
}

void tool::CancelWait() {
  ToolState& st = S();
  if (!st.customalert) return;
  st.customalert->dismissWithClickedButtonIndex(0, true);
  st.customalert.reset();
}

void tool::dimissAlertView() {
  ToolState& st = S();
  if (!st.alert) return;
  st.alert->dismissWithClickedButtonIndex(0, true);
  st.alert.reset();
}

void tool::willPresentAlertView(AlertView& alert) {
  alert.setFrame(Rect(50, 200, 220, 40));
  ImagePtr hint = Image::named("textHintBG.png");
  if (hint) {
    Size s = hint->size();
    // Half-size insets keep the corners unstretched; a 30 by 20 picture gets 10 at top and bottom
    // and 15 at each side.
    hint = hint->resizable(EdgeInsets(s.height / 2, s.width / 2, s.height / 2, s.width / 2));
  }
  // The alert's parts are told apart by type; anything that is neither a label nor an image view
  // keeps its look.
  for (const auto& sub : alert.subviews()) {
    if (auto* label = dynamic_cast<Label*>(sub.get())) {
      label->setTextAlignment(qx::ui::TextAlignment::Center);
      // Centred in the 220 by 40 alert: 5 + 210 + 5 across and 10 + 20 + 10 down.
      label->setFrame(Rect(5, 10, 210, 20));
    } else if (auto* image = dynamic_cast<ImageView*>(sub.get())) {
      image->setImage(hint);
    }
  }
}

AlertViewDelegate* tool::alertDelegate() {
  struct ToolAlertDelegate : AlertViewDelegate {
    void willPresentAlertView(AlertView& alert) override { tool::willPresentAlertView(alert); }
  };
  // One object that is never deleted, so an alert can go on pointing to it for as long as it
  // lives.
  static ToolAlertDelegate* delegate = new ToolAlertDelegate;
  return delegate;
}

void tool::ShowBeforeBack() {
  // Takes away an earlier overlay, so that two do not stack and darken the screen twice.
  DismissAtEnd();
  ToolState& st = S();
  auto overlay = View::make<View>(Rect(0, 0, tool::screenWidth(), tool::screenHeight()));
  overlay->setBackgroundColor(Color::black());
  // A view's alpha covers its subviews too, so the spinner is dimmed with the background.
  overlay->setAlpha(0.4);
  auto spinner = QXMakeSpinner(QXSpinnerStyle::WhiteLarge, Rect(0, 0, 37, 37));
  // Only the overlay is kept in the state; the tag is how DismissAtEnd finds the spinner again.
  spinner->setTag(kOverlaySpinnerTag);
  spinner->setCenter(overlay->bounds().center());
  QXStartSpinner(spinner.get());
  overlay->addSubview(spinner);
  st.customView = overlay;
  if (Window* w = mainWindow()) w->addSubview(overlay);
}

void tool::DismissAtEnd() {
  ToolState& st = S();
  if (!st.customView) return;
  QXStopSpinner(st.customView->viewWithTag(kOverlaySpinnerTag));
  st.customView->removeFromSuperview();
  st.customView.reset();
}

// ---- Placeholder ---------------------------------------------------------------------------

std::shared_ptr<Label> tool::generatePlaceholderView(bool hasData) {
  // Null means there is data and no placeholder is needed, so callers must test the result.
  if (hasData) return nullptr;
  std::string text = qx::LocalizedString("nodata");
  Font font = Font::systemFont(15);
  Size s = font.sizeOf(text, Size(tool::screenWidth(), 0));
  auto label = View::make<Label>(Rect(0, 0, s.width, s.height));
  label->setText(text);
  label->setFont(font);
  label->setTextColor(Color::gray());
  // Zero lifts the line limit, so a long text can wrap.
  label->setNumberOfLines(0);
  return label;
}

std::shared_ptr<Label> tool::generatePlaceholderView(bool hasData, View* view) {
  auto label = generatePlaceholderView(hasData);
  if (label && view) {
    Size s = view->frame().size;
    // Fifty points above the middle: a 320 by 400 view gives (160, 150). The label is not added
    // here, and the point holds only inside that view.
    label->setCenter(Point(s.width / 2, s.height / 2 - 50));
  }
  return label;
}

// ---- Flags, mappings, network --------------------------------------------------------------

bool tool::GetIsBack() { return S().isBack; }
void tool::SetIsBack(bool back) { S().isBack = back; }

// False until clickedJQ has stored the flag.
bool tool::hasClickedJQ() { return qx::UserDefaults::Standard().GetBool("jqtool", false); }
void tool::clickedJQ() {
  qx::UserDefaults::Standard().SetBool("jqtool", true);
  qx::UserDefaults::Standard().Synchronize();
}
void tool::revertJQ() {
  qx::UserDefaults::Standard().SetBool("jqtool", false);
  qx::UserDefaults::Standard().Synchronize();
}

const char* tool::trainStringFromState(int state) {
  // A state without a case gives null, which must be checked before a string is made from it.
  switch (state) {
    case 1: return "已经开班";
    case 2: return "即将开班";
    case 3: return "报名成功，等待审核";
    case 4: return "报名人数已满，等待排队";
    case 5: return "不通过";
    case 6: return "已结束";
    default: return nullptr;
  }
}

qx::ui::TextAlignment tool::TextAlignment(int value) {
  switch (value) {
    case 1: return qx::ui::TextAlignment::Center;
    case 2: return qx::ui::TextAlignment::Right;
    // Unlisted values fall back to left alignment, as they do to word wrapping in TextBreakMode.
    default: return qx::ui::TextAlignment::Left;
  }
}

LineBreakMode tool::TextBreakMode(int value) {
  switch (value) {
    case 1: return LineBreakMode::CharWrap;
    case 2: return LineBreakMode::Clip;
    case 3: return LineBreakMode::TruncateHead;
    case 4: return LineBreakMode::TruncateTail;
    case 5: return LineBreakMode::TruncateMiddle;
    default: return LineBreakMode::WordWrap;
  }
}

bool tool::isExistNetwork() {
  qx::NetworkStatus s = qx::Reachability::Status();
  return s == qx::NetworkStatus::kWiFi || s == qx::NetworkStatus::kCellular;
}

// Fixed sizes, in landscape for the tablet; only the phone's height is measured.
double tool::screenWidth() { return Device::isPad() ? 1024 : 320; }
double tool::screenHeight() { return Device::isPad() ? 768 : Screen::bounds().height(); }

// ---- Accessors -----------------------------------------------------------------------------

Button* tool::loadingView() { return S().customButton.get(); }
ImageView* tool::loadingCircle() { return S().circleImageView.get(); }
View* tool::smallIndicator() { return S().activityView.get(); }
// The slot can still hold a notice that has already left the screen, so having a superview is what
// counts.
View* tool::currentNotice() { return S().hud && S().hud->superview() ? S().hud.get() : nullptr; }
CustomBGAlert* tool::waitingAlert() { return S().customalert.get(); }
View* tool::waitingOverlay() { return S().customView.get(); }

Window* tool::mainWindow() {
  Window* key = Application::shared().keyWindow();
  // An alert's window can be the key window for a while; views put there would vanish with it, so
  // only a visible window of normal level is accepted.
  if (key && key->windowLevel() == Window::kLevelNormal && !key->isHidden()) return key;
  std::vector<Window*> ws = Application::shared().windows();
  // Null before the application has a window; callers check for it.
  return ws.empty() ? nullptr : ws.front();
}

// ---- WaitingView ---------------------------------------------------------------------------

void WaitingView::WaitingStart() {
  ToolState& st = S();
  // Also cancels the earlier box's timer, which would otherwise end the new box too soon.
  if (st.backView) WaitingStop();
  auto box = View::make<View>(Rect(0, 0, 100, 100));
  // The phone formula centred the box for a landscape screen, half off a portrait one; every
  // screen is portrait, so the phone box sits in the middle like the tablet's.
  box->setCenter(IsPad() ? Point(tool::screenHeight() / 2, 512) : Point(160, tool::screenHeight() / 2));
  box->setBackgroundColor(Color::black());
  box->setAlpha(0.6);
  box->setCornerRadius(3);
  auto spinner = QXMakeSpinner(QXSpinnerStyle::WhiteLarge, Rect(0, 0, 30, 30));
  spinner->setCenter(Point(50, 40));
  QXStartSpinner(spinner.get());
  box->addSubview(spinner);
  auto label = View::make<Label>(Rect(10, 70, 80, 25));
  label->setFont(Font::systemFont(15));
  label->setTextAlignment(qx::ui::TextAlignment::Center);
  label->setTextColor(Color::whiteColor());
  label->setText(qx::LocalizedString("isloading"));
  box->addSubview(label);
  // Recorded and timed even when there is no window, so the usual stop or the timeout still clears
  // it.
  st.backView = box;
  if (Window* w = tool::mainWindow()) w->addSubview(box);
  st.waitingTimer = qx::RunLoop::Main().AddTimer(kTimeoutSeconds, [] {
    // The timer has fired, so its id is dropped first and WaitingStop does not try to cancel it.
    S().waitingTimer = 0;
    WaitingFail();
  });
}

void WaitingView::WaitingStop() {
  ToolState& st = S();
  // Happens even without a box, so no timer is left pending after a stop.
  if (st.waitingTimer) qx::RunLoop::Main().CancelTimer(st.waitingTimer);
  st.waitingTimer = 0;
  if (!st.backView) return;
  st.backView->setHidden(true);
  st.backView->removeFromSuperview();
  st.backView.reset();
}

void WaitingView::WaitingFail() {
  ToolState& st = S();
  if (st.backView && !st.backView->isHidden()) WaitingStop();
}

View* WaitingView::box() { return S().backView.get(); }

// ---- MessageBox ----------------------------------------------------------------------------

namespace {

// The one object that answers the alerts MessageBox shows.
struct SharedMessageBox : AlertViewDelegate {
  // -1 means not answered yet; 0 is the OK button and 1 the cancel button.
  int result = -1;
  bool isUseBlock = false;
  MessageBox::Block confirmBlock, cancelBlock;

  void alertViewClickedButtonAtIndex(AlertView&, int index) override {
    result = index;
    if (!isUseBlock) return;
    // Both blocks leave the members before either runs, because a block may open another message
    // box that stores its own; clearing them afterwards would wipe those.
    MessageBox::Block confirm = std::move(confirmBlock), cancel = std::move(cancelBlock);
    confirmBlock = nullptr;
    cancelBlock = nullptr;
    if (index == 0 && confirm) confirm();
    if (index == 1 && cancel) cancel();
  }
};

SharedMessageBox& SharedBox() {
  static SharedMessageBox* box = new SharedMessageBox;
  return *box;
}

std::shared_ptr<AlertView> ShowMessageAlert(const std::string& title, const std::string& message,
                                            int mode) {
  std::vector<std::string> others;
  // Modes 1 and 3 add a cancel button, which comes after OK and so has index 1; other modes show
  // OK alone.
  if (mode == 1 || mode == 3) others.push_back(qx::LocalizedString("cancel"));
  auto alert = AlertView::create(title, message, qx::LocalizedString("OK"), others);
  alert->setDelegate(&SharedBox());
  alert->show();
  return alert;
}

}  // namespace

bool MessageBox::DoModalWithTitle(const std::string& title, const std::string& message, int mode) {
  SharedMessageBox& box = SharedBox();
  box.result = -1;
  // Makes the delegate just record the index, which the loop below waits for.
  box.isUseBlock = false;
  std::shared_ptr<AlertView> alert = ShowMessageAlert(title, message, mode);
  // Nested run of the main loop: timers and network answers keep arriving while we wait.
  while (box.result == -1 && alert->isVisible()) {
    // The hour only limits a single run: if it passes unanswered, the outer loop starts another.
    qx::RunLoop::Main().RunUntil([&] { return box.result != -1 || !alert->isVisible(); }, 3600);
  }
  // Cancel, or an alert that disappeared without a tap and left -1, counts as false.
  return box.result == 0;
}

void MessageBox::DoModalWithTitle(const std::string& title, const std::string& message, int mode,
                                  Block confirm, Block cancel) {
  SharedMessageBox& box = SharedBox();
  box.result = -1;
  box.isUseBlock = true;
  // Stored before the alert is shown, so the first possible tap finds them. The call then returns
  // without waiting, and the chosen block runs later from the delegate.
  box.confirmBlock = std::move(confirm);
  box.cancelBlock = std::move(cancel);
  ShowMessageAlert(title, message, mode);
}
