// The page lives in one container (the scroll view with the texts, and above it the class
// name, the time of signing and the sign-in button), so a rebuild after a reload starts from
// an empty container and never leaves an earlier build's views behind.
#include "iphone/Classes/QXTrainDetailSignController.h"

#include <algorithm>

#include "iphone/Classes/Common/QXLabel.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXMyTrainInfoViewController.h"
#include "iphone/Classes/QXSearchQRCode.h"
#include "iphone/Classes/QXTrainSignView.h"
#include "libs/business_model/content/qxtrainsignin.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/stringformat.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/scrollview.h"

using namespace qx::ui;

namespace {

const Color kSignDark = Color::hex(0x333333);
const Color kSignLight = Color::hex(0x999999);

/// "我要签到 (3人已签到)": the text before the bracket in `big`, the bracket in 10 points.
void SetCountText(QXLabel& label, const std::string& format, int count, const Color& textColor,
                  const Color& bracketColor) {
  const std::string n = std::to_string(count);
  std::string text = format;
  const size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, n);
  label.setText(text, Font::systemFont(15), textColor);
  // The range is measured in QXAttributedText's units and not in bytes: the four characters and
  // the space before the bracket in "我要签到 (%d人已签到)" already take 13 bytes in UTF-8. The unreplaced
  // format will do here, since the number comes after the bracket.
  const size_t open = QXAttributedText(format.substr(0, format.find('('))).length();
  // The bracket is built a second time from its own words, so a format must end in exactly
  // "(%d人已签到)"; with other wording the small type would cover the wrong stretch of text.
  const size_t bracket = QXAttributedText("(" + n + "人已签到)").length();
  label.setKeyWordRange(QXTextRange{open, bracket}, Font::systemFont(10), bracketColor);
}

}  // namespace

void QXTrainSignUpdateDataListener::OnRequestFinish(void* userData, int result) {
  auto* screen = static_cast<QXTrainDetailSignController*>(userData);
  tool::DisimissActivityIndicator();
  if (!screen) return;
  // Observers are told of the new sign-in first. callBack then asks for the record again, and the
  // button changes when that answer rebuilds the page. A refusal, "already signed in" included,
  // shows its text and reloads nothing.
  if (result == RESULT_OK) {
    qx::NotificationCenter::Default().Post("signcountchange", nullptr);
    screen->callBack();
    return;
  }
  tool::ShowAlert(QXTrainDetailSignController::SignInResultText(result));
}

void QXTrainSigninViewUpdateDataListener::OnUpdateDataProgress(void*, int) {}

void QXTrainSigninViewUpdateDataListener::OnUpdateDataFinish(void* userData, int result) {
  auto* screen = static_cast<QXTrainDetailSignController*>(userData);
  tool::DisimissActivityIndicator();
  if (!screen) return;
  // An empty answer also redraws the page, from whatever the record holds by then. After an error
  // the page stays as it was, which is blank if no build has been made yet.
  if (result == RESULT_OK || result == RESULT_EMPTY) screen->initView();
  else tool::ShowError(result);
}

std::string QXTrainDetailSignController::SignInResultText(int result) {
  switch (result) {
    case 0: return "";
    case -30: return qx::LocalizedString("签到还未开始");
    case -31: return qx::LocalizedString("签到时间已过期");
    case -32: return qx::LocalizedString("此签到已被取消");
    case -14: return "您已签过到了";
    case 4: return "此签到不存在";
    case -33: return "您不在签到名单内";
    // Takes every other code, such as the -1 that signBtnPressed passes when the request cannot
    // even start.
    default: return "签到失败,请与管理员联系";
  }
}

QXTrainDetailSignController::QXTrainDetailSignController() = default;

QXTrainDetailSignController::~QXTrainDetailSignController() {
  // The record points to the listeners and to this screen, so it is stopped, cut loose and
  // destroyed before the listeners are freed. In another order a request still out could call a
  // listener that no longer exists.
  if (curItem) {
    curItem->Cancel();
    curItem->SetListener(nullptr, nullptr);
    curItem->SetUserData(nullptr);
  }
  curItem.reset();
  m_pUpdataDataListerner.reset();
  m_prefreshViewListerner.reset();
}

// The record is assigned into this screen's own object and the pointer passed in is not kept. Null
// leaves the present record as it is, or a new empty one if there was none.
void QXTrainDetailSignController::setInfo(const TTrainSignInItem* item) {
  if (!curItem) curItem = std::make_unique<TTrainSignInItem>();
  if (item) *curItem = *item;
}

std::shared_ptr<Label> QXTrainDetailSignController::GetLabel(const std::string& text, const Color& color,
                                                             int fontsize) {
  auto l = View::make<Label>();
  l->setBackgroundColor(Color::clear());
  l->setTextAlignment(TextAlignment::Left);
  l->setFont(Font::systemFont(fontsize));
  l->setTextColor(color);
  l->setText(text);
  return l;
}

void QXTrainDetailSignController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(qx::LocalizedString("签到详情"));
  view()->setBackgroundColor(Color::whiteColor());
  // From here on a record exists; SetUpSignButton relies on that and does not test the pointer.
  if (!curItem) curItem = std::make_unique<TTrainSignInItem>();
  const double W = tool::screenWidth(), H = tool::screenHeight();
  pageView = View::make<View>(Rect(0, 0, W, H - 64));
  pageView->setBackgroundColor(Color::clear());
  view()->addSubview(pageView);
  scrollView = View::make<ScrollView>(Rect(0, 0, W, H - 64));
  pageView->addSubview(scrollView);

  scanButton = std::make_shared<Button>(Rect(0, 0, 44, 40), ButtonType::Custom);
  scanButton->setImage(Image::named("code"), StateNormal);
  scanButton->setImageEdgeInsets(itemFitDifferentVersion(false));
  if (!Image::named("code")) {  // a theme without the scan picture
    scanButton->setTitle(qx::LocalizedString("扫一扫"), StateNormal);
    scanButton->setTitleColor(TitleRed(), StateNormal);
    scanButton->titleLabel()->setFont(Font::systemFont(13));
  }
  scanButton->addTarget(this, TouchUpInside, [this](Control&) { gotoSweep(); });
  navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(scanButton));

  // When the scanner opened the screen, the page holds nothing but the empty scroll view until the
  // reply runs initView.
  if (isSweepPush) callBack();  // the scanner's record may hold nothing but the id
  else initView();
}

void QXTrainDetailSignController::initView() {
  if (!pageView || !scrollView || !curItem) return;
  const TTrainSignInItem& it = *curItem;
  const double W = tool::screenWidth(), H = tool::screenHeight();
  // The scroll view is emptied separately, because taking it out of the page would leave its own
  // texts inside it. It goes back in first, so that the link and the button added later lie above
  // it.
  scrollView->removeAllSubviews();
  pageView->removeAllSubviews();
  pageView->addSubview(scrollView);

  auto title = GetLabel(it.title, kSignDark, 20);
  title->setFrame(Rect(10, 24, W - 20, 20));
  title->setTextAlignment(TextAlignment::Center);
  scrollView->addSubview(title);

  auto caption = GetLabel("培训班名称:", kSignLight, 14);
  caption->setFrame(Rect(10, 68, 150, 13));
  scrollView->addSubview(caption);

  auto link = std::make_shared<Button>(Rect(10, 91, W - 20, 30), ButtonType::Custom);
  link->setBackgroundColor(Color::clear());
  link->addTarget(this, TouchUpInside, [this](Control&) { btnTap(); });
  auto name = GetLabel(it.trainname, Color::blue(), 15);
  name->setNumberOfLines(2);
  name->setFrame(Rect(0, 0, W - 20, 30));
  name->sizeToFit();
  // The name and its underline take no touches, so that a tap on them reaches the button they lie
  // on.
  name->setUserInteractionEnabled(false);
  link->addSubview(name);
  if (!it.trainname.empty()) {  // the name's single underline
    auto underline = View::make<View>(Rect(0, name->frame().height() - 1, name->frame().width(), 1));
    underline->setBackgroundColor(Color::blue());
    underline->setUserInteractionEnabled(false);
    link->addSubview(underline);
  }
  pageView->addSubview(link);

  auto timeCaption = GetLabel("签到时间:", kSignLight, 14);
  timeCaption->setFrame(Rect(10, 144, 150, 13));
  scrollView->addSubview(timeCaption);
  auto time = GetLabel(it.time, kSignDark, 15);
  time->setFrame(Rect(10, 167, W - 20, 30));
  time->setNumberOfLines(2);
  time->sizeToFit();
  scrollView->addSubview(time);
  auto placeCaption = GetLabel("签到地点:", kSignLight, 14);
  placeCaption->setFrame(Rect(10, 220, 150, 13));
  scrollView->addSubview(placeCaption);
  auto place = GetLabel(it.address, kSignDark, 15);
  place->setFrame(Rect(10, 243, W - 20, 50));
  place->setNumberOfLines(0);
  place->sizeToFit();
  scrollView->addSubview(place);

  // An earlier build's button in the screen's own view, should anything have put one there.
  std::vector<View*> stale;
  // Collected first and removed afterwards, because taking a view out while walking subviews()
  // would change the list under the loop.
  for (const ViewPtr& v : view()->subviews())
    if (v->tag() == kSignButtonTag) stale.push_back(v.get());
  for (View* v : stale) v->removeFromSuperview();

  // On a 480-point screen the button runs from 362 to 406 and the page ends at 416, 10 points
  // lower.
  signButton = std::make_shared<Button>(Rect(10, H - 118, W - 20, 44), ButtonType::Custom);
  signButton->titleLabel()->setFont(Font::systemFont(15));
  signButton->setBackgroundImage(Image::named("train_content_signup_n"), StateNormal);
  signButton->setBackgroundImage(Image::named("train_content_signup_p"), StateHighlighted);
  signButton->setBackgroundImage(Image::named("apply_d"), StateDisabled);
  signButton->setTag(kSignButtonTag);
  signButton->addTarget(this, TouchUpInside, [this](Control&) { signBtnPressed(); });
  // Must run after both containers were cleared, as it adds notes of its own to them, and before
  // the colour choice below, which asks isEnabled().
  SetUpSignButton(*signButton);
  if (!Image::named("train_content_signup_n"))  // a theme without the button pictures
    signButton->setBackgroundColor(signButton->isEnabled() ? Color::hex(0xC8142E) : Color::hex(0xDDDDDD));
  pageView->addSubview(signButton);
}

// The flag is tested before the mode, so a user who has signed in sees the success text even where
// scanning is required. The mode counts only for "nosignin"; any other flag, an empty one too,
// shows the time as expired.
void QXTrainDetailSignController::SetUpSignButton(Button& b) {
  const TTrainSignInItem& it = *curItem;
  const double W = tool::screenWidth(), H = tool::screenHeight();
  if (it.flag == "signin") {
    b.setEnabled(false);
    b.setTitle("签到成功", StateNormal);
    b.setTitle("签到成功", StateDisabled);
    b.setTitleColor(Color::hex(0x389F20), StateNormal);
    b.setTitleColor(Color::hex(0x389F20), StateDisabled);
    b.setImage(Image::named("applysuccess_green"), StateNormal);
    b.setImageEdgeInsets(EdgeInsets(0, -4, 0, 0));
    auto when = GetLabel(qx::FormatText("签到时间:%@", {it.signintime}), kSignDark, 12);
    when->setTextAlignment(TextAlignment::Center);
    // Ends at H - 134, 16 points above the button's top at H - 118.
    when->setFrame(Rect(10, H - 146, W - 20, 12));
    pageView->addSubview(when);
  } else if (it.flag != "nosignin") {
    b.setEnabled(false);
    b.setTitle("签到时间已过期", StateNormal);
    b.setTitle("签到时间已过期", StateDisabled);
    b.setTitleColor(Color::hex(0x22A000), StateNormal);
    b.setTitleColor(Color::hex(0x22A000), StateDisabled);
    b.setImageEdgeInsets(EdgeInsets(0, -4, 0, 0));
  } else if (it.mode == 1) {
    b.setEnabled(false);
    auto note = GetLabel("注: 只允许扫描二维码签到", kSignLight, 14);
    note->setFrame(Rect(10, 200, W - 20, 20));
    scrollView->addSubview(note);
    auto icon = View::make<ImageView>(Image::named("code"));
    icon->setFrame(Rect(62, 14, 16, 16));
    b.addSubview(icon);
    auto hint = View::make<QXLabel>(Rect(88, 14, W - 100, 16));
    hint->setBackgroundColor(Color::clear());
    hint->setTextAlignment(TextAlignment::Left);
    SetCountText(*hint, "右上方扫一扫签到 (%d人已签到)", it.signinnum, kSignDark, kSignDark);
    b.addSubview(hint);
  } else if (it.mode == 0) {
    b.setEnabled(true);
    auto label = View::make<QXLabel>(Rect(10, 10, W - 40, 24));
    label->setBackgroundColor(Color::clear());
    label->setTextAlignment(TextAlignment::Center);
    SetCountText(*label, "我要签到 (%d人已签到)", it.signinnum, Color::whiteColor(), Color::hex(0xF6F6F6));
    // The label covers most of the button, so it must let touches through or a tap on the text
    // would not sign in.
    label->setUserInteractionEnabled(false);
    b.addSubview(label);
  } else {
    b.setEnabled(true);
  }
}

void QXTrainDetailSignController::signBtnPressed() {
  if (!curItem || curItem->mode != 0) return;
  if (!m_pUpdataDataListerner) m_pUpdataDataListerner = std::make_unique<QXTrainSignUpdateDataListener>();
  // The one record carries both the sign-in and the reload. Each sets its own listener and clears
  // the other's place, so an answer goes to the code meant for it, and each cancels a request
  // still out before starting its own.
  curItem->SetListener(nullptr, m_pUpdataDataListerner.get());
  curItem->SetUserData(this);
  curItem->Cancel();
  tool::ShowActivityIndicator(view());
  // If the request does not start, the listener is not relied on to take the indicator down, so it
  // is done here; -1 gives the general failure text.
  if (!curItem->SignInTrain()) {
    tool::DisimissActivityIndicator();
    tool::ShowAlert(SignInResultText(-1));
  }
}

void QXTrainDetailSignController::callBack() {
  // The list is told in one of two ways, depending on whether a scanner opened this screen. In
  // both cases, and without a list too, the record itself is then asked for again.
  if (!isSweepPush) {
    if (TrainSignView) TrainSignView->refreshTableView();
  } else if (TrainSignView) {
    TrainSignView->automaticRefresh();
  }
  if (!curItem) return;
  if (!m_prefreshViewListerner) m_prefreshViewListerner = std::make_unique<QXTrainSigninViewUpdateDataListener>();
  curItem->SetListener(m_prefreshViewListerner.get(), nullptr);
  curItem->SetUserData(this);
  curItem->Cancel();
  tool::ShowActivityIndicator(view());
  // A reload that cannot start is passed over in silence, and the page keeps what it shows.
  if (!curItem->RequestInfo()) tool::DisimissActivityIndicator();
}

void QXTrainDetailSignController::gotoSweep() {
  auto scanner = ViewController::make<QXSearchQRCode>();
  // The scanner gets a bare pointer to the record, which this screen goes on owning, and a shared
  // pointer to the screen itself.
  scanner->setInfo(curItem.get());
  scanner->setTrainSignView(TrainSignView);
  scanner->setSignControl(std::static_pointer_cast<QXTrainDetailSignController>(shared_from_this()));
  if (NavigationController* nav = navigationController()) nav->pushViewController(scanner, true);
}

void QXTrainDetailSignController::btnTap() {
  auto info = ViewController::make<QXMyTrainInfoViewController>();
  info->setTrainID(curItem ? curItem->trainid : std::string());
  info->setIsTrainSigninEnter(true);
  if (NavigationController* nav = navigationController()) nav->pushViewController(info, true);
}

void QXTrainDetailSignController::gotoBack() {
  NavigationController* nav = navigationController();
  if (!nav) return;
  if (isSweepPush) {
    // The screen below the nearest scanner under this one; the scanner is not shown again.
    const auto& stack = nav->viewControllers();
    auto me = std::find_if(stack.begin(), stack.end(), [this](const ViewControllerPtr& vc) { return vc.get() == this; });
    // Walks down from this screen. With the stack list, scanner, this it pops to the list; with
    // list, detail, scanner, this it pops to that detail. A scanner at the very bottom has nothing
    // below it to show, so the loop ends and the ordinary way back is taken.
    for (auto it = me; it != stack.begin();) {
      --it;
      if (dynamic_cast<QXSearchQRCode*>(it->get()) && it != stack.begin()) {
        nav->popToViewController((it - 1)->get(), true);
        return;
      }
    }
  }
  QXViewController::gotoBack();
}
