// The scanner signs in with a record it owns: the opener's record is only compared with the
// scanned id, and a detail screen that opened the scanner hears of the outcome only when it
// signed in to that same sign-in. Leaving the scanner cancels the request and clears the
// record's listener and user data, so a late answer reaches nobody. Camera frames are read
// and decoded off the main thread (qx::camera::QRCamera); the texts come back here.
#include "iphone/Classes/QXSearchQRCode.h"

#include "iphone/Classes/Common/QXAlertView.h"
#include "iphone/Classes/Common/QXIndicators.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXSignInCode.h"
#include "iphone/Classes/QXTrainDetailSignController.h"
#include "iphone/Classes/QXTrainSignController.h"
#include "iphone/Classes/QXTrainSignView.h"
#include "libs/business_model/content/qxtrainsignin.h"
#include "libs/tools/qxlogger.h"
#include "platform/camera/qrcamera.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

// Turns one scanned text into at most one sign-in request and one alert, whose button decides
// which screen comes next. viewDidLoad opens the camera through scanAction; a one-shot timer then
// draws the frame and starts reading, and a text passes through didRead into doResult, which fills
// curItem and sends the request. The answer returns through this listener to OnSignIn, becomes a
// message in ShowOutcome and ends in Finish. Leaving the screen and destroying it both stop the
// timers and camera and detach curItem.
void QXTrainQRSignUpdateDataListener::OnRequestFinish(void* userData, int result) {
  // Comes before the null check, so the indicator goes away even when no scanner is attached.
  tool::DisimissActivityIndicator();
  if (auto* scanner = static_cast<QXSearchQRCode*>(userData)) scanner->OnSignIn(result);
}

QXSearchQRCode::QXSearchQRCode() = default;

// Repeats the work of viewWillDisappear for a scanner that is destroyed without having disappeared
// first.
QXSearchQRCode::~QXSearchQRCode() {
  StopScanning();
  if (curItem) {
    curItem->Cancel();
    curItem->SetListener(nullptr, nullptr);
    curItem->SetUserData(nullptr);
  }
  // The record goes before the listener, because it was handed a raw pointer to it.
  curItem.reset();
  m_pUpdataDataListerner.reset();
}

void QXSearchQRCode::viewDidLoad() {
  QXViewController::viewDidLoad();
  setTitle(qx::LocalizedString("扫一扫"));
  if (titleLabel) titleLabel->setText(title());
  // scanAction lays out the preview from these two values, so they are set before it runs. On a
  // screen 320 points wide the preview is 320 - 2 * 20 = 280 points square.
  m_orign_x = 20;
  m_orign_y = 60;
  scanAction();
  // Reading starts no earlier than kStartDelay after scanAction, so this reset cannot wipe out a
  // result.
  isRunning = false;
}

void QXSearchQRCode::viewWillDisappear(bool animated) {
  QXViewController::viewWillDisappear(animated);
  StopScanning();
  // The record is detached but kept alive: Finish hands its pointer to a detail screen, and the
  // push that follows makes this view disappear.
  if (curItem) {
    curItem->Cancel();
    curItem->SetListener(nullptr, nullptr);
    curItem->SetUserData(nullptr);
  }
}

// May run more than once, as when the destructor follows viewWillDisappear. An id of 0 stands for
// no timer, so setting both to 0 keeps a later call from cancelling an old id.
void QXSearchQRCode::StopScanning() {
  qx::RunLoop& loop = qx::RunLoop::Main();
  if (startTimer_) loop.CancelTimer(startTimer_);
  if (lineTimer_) loop.CancelTimer(lineTimer_);
  startTimer_ = lineTimer_ = 0;
  if (camera_) camera_->Stop();
  if (waitActivity) QXStopSpinner(waitActivity.get());
}

void QXSearchQRCode::scanAction() {
  const double W = tool::screenWidth();
  const double side = W - 2 * m_orign_x;
  camera_ = std::make_unique<qx::camera::QRCamera>();
  const qx::camera::OpenStatus status = camera_->Open();
  // Only a denied camera ends the method. Any other failure shows its alert and goes on to the
  // frame and the line, and the status check in the timer below keeps Start from being called.
  if (status != qx::camera::OpenStatus::kOpen) {
    auto alert = AlertView::create("", status == qx::camera::OpenStatus::kDenied ? kDenied : kNoCamera, "确定");
    alert->show();
    if (status == qx::camera::OpenStatus::kDenied) return;  // no picture, no frame, no indicator
  }
  preview = View::make<View>(Rect(m_orign_x, m_orign_y, side, side));
  preview->setBackgroundColor(Color::black());
  view()->insertSubview(preview, 0);
  openWaitActivity();
  // The timer and the camera callback hold weak references, so neither keeps a closed scanner
  // alive; each call locks the reference and does nothing once the scanner is gone.
  std::weak_ptr<ViewController> weak = weak_from_this();
  startTimer_ = qx::RunLoop::Main().AddTimer(kStartDelay, [weak] {
    auto self = std::static_pointer_cast<QXSearchQRCode>(weak.lock());
    if (!self) return;
    // This timer fires once, so its id is dropped here and StopScanning has nothing left to
    // cancel.
    self->startTimer_ = 0;
    self->setScanView();
    if (self->waitActivity) QXStopSpinner(self->waitActivity.get());
    if (self->camera_ && self->camera_->status() == qx::camera::OpenStatus::kOpen)
      self->camera_->Start([weak](const std::string& text) {
        if (auto s = std::static_pointer_cast<QXSearchQRCode>(weak.lock())) s->didRead(text);
      });
  });
}

void QXSearchQRCode::openWaitActivity() {
  const int W = static_cast<int>(tool::screenWidth());
  if (!waitActivity) {
    waitActivity = QXMakeSpinner(QXSpinnerStyle::White,
                                 Rect(W / 2, (W + m_orign_y - 2 * m_orign_x - 10) / 2, 0, 0));
    view()->addSubview(waitActivity);
  }
  QXStartSpinner(waitActivity.get());
}

void QXSearchQRCode::setScanView() {
  const double W = tool::screenWidth();
  const double side = W - 2 * m_orign_x;
  view()->setBackgroundColor(Color::gray());
  scanFrame = View::make<ImageView>(Image::named("pick_bg"));
  scanFrame->setFrame(Rect(m_orign_x, m_orign_y, side, side));
  if (!scanFrame->image()) {  // a theme without the frame picture
    scanFrame->setBorderColor(Color::whiteColor());
    scanFrame->setBorderWidth(2);
  }
  view()->addSubview(scanFrame);
  upOrDown = false;
  num = 0;
  line = View::make<ImageView>(Image::named("line.png"));
  // A starting place only: the first tick, 0.02 seconds later, moves the line to x 30 and y 72
  // with a width of W - 60.
  line->setFrame(Rect(50, 60, 220, 2));
  if (!line->image()) line->setBackgroundColor(Color::hex(0x22A000));  // a theme without the line picture
  view()->addSubview(line);
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Without this a second call would overwrite the id of a repeating timer, which could then no
  // longer be cancelled.
  if (lineTimer_) qx::RunLoop::Main().CancelTimer(lineTimer_);
  lineTimer_ = qx::RunLoop::Main().AddTimer(kLineStep, [weak] {
    if (auto self = std::static_pointer_cast<QXSearchQRCode>(weak.lock())) self->animating();
  }, kLineStep);
}

// num counts steps, not points. At step 130 the offset is 2 * 130 = 260, the line stands at y 330
// and the direction turns; back at step 0 it stands at y 70 and turns again. At kLineStep one way
// takes about 2.6 seconds.
void QXSearchQRCode::animating() {
  const double W = tool::screenWidth();
  if (!upOrDown) {
    ++num;
    if (line) line->setFrame(Rect(30, 70 + 2 * num, W - 60, 2));
    if (2 * num >= 260) upOrDown = true;
  } else {
    --num;
    if (line) line->setFrame(Rect(30, 70 + 2 * num, W - 60, 2));
    if (num <= 0) upOrDown = false;
  }
}

void QXSearchQRCode::didRead(const std::string& text) {
  if (lineTimer_) qx::RunLoop::Main().CancelTimer(lineTimer_);
  lineTimer_ = 0;
  if (camera_) camera_->Stop();
  if (waitActivity) QXStopSpinner(waitActivity.get());
  doResult(&text);
}

// isRunning is set before the text is checked and is not cleared afterwards, so an unusable code
// also uses up the scanner's one result; the button of its alert then leaves the screen.
void QXSearchQRCode::doResult(const std::string* text) {
  if (isRunning) return;  // one result per scanner
  isRunning = true;
  std::string id;
  if (!text || !qxsignin::ParseSignInCode(*text, &id)) {
    callBack(kNoMatch);
    return;
  }
  if (!m_pUpdataDataListerner) m_pUpdataDataListerner = std::make_unique<QXTrainQRSignUpdateDataListener>();
  // Matters only when a detail screen opened the scanner: 0 if the scanned id equals the opener's,
  // 1 if it differs or no opener record was set. Finish picks the next screen by it.
  if (signControl) stateFlag = openerItem && openerItem->id == id ? 0 : 1;
  // The same sign-in as the opener's keeps its details, so handing them back changes nothing
  // but what the reload brings.
  if (signControl && stateFlag == 0) curItem = std::make_unique<TTrainSignInItem>(*openerItem);
  else curItem = std::make_unique<TTrainSignInItem>();
  if (!curItem->SetScannedId(id.c_str())) {
    callBack(kNoMatch);
    return;
  }
  // Listener and user data are in place before the request goes out, so its answer can find this
  // scanner.
  curItem->SetListener(nullptr, m_pUpdataDataListerner.get());
  curItem->SetUserData(this);
  curItem->Cancel();
  // The indicator is shown only for a request that was accepted; a refused one goes straight to
  // the error alert.
  if (curItem->SignInTrain()) tool::ShowActivityIndicator(view());
  else callError();
}

// Each known code gets its own message, and the rest share the general failure text. Only 0 uses
// kSignedIn, which Finish compares with, and only 0 posts the notification.
void QXSearchQRCode::OnSignIn(int result) {
  switch (result) {
    case 0:
      callBack(kSignedIn);
      qx::NotificationCenter::Default().Post("signcountchange", nullptr);
      return;
    case -14: callBack("您已签过到了"); return;
    case 4: callBack("此签到不存在"); return;
    case -30: callBack(qx::LocalizedString("签到还未开始")); return;
    case -31: callBack(qx::LocalizedString("签到时间已过期")); return;
    case -32: callBack(qx::LocalizedString("此签到已被取消")); return;
    case -33: callBack("您不在签到名单内"); return;
    default: callError(); return;
  }
}

void QXSearchQRCode::callBack(const std::string& text) { ShowOutcome(text, false); }

void QXSearchQRCode::callError() { ShowOutcome(qx::LocalizedString("签到失败,请与管理员联系"), true); }

void QXSearchQRCode::ShowOutcome(const std::string& message, bool failure) {
  // The scanner owns the alert and the alert owns this callback, so a strong reference here would
  // keep both alive in a circle.
  std::weak_ptr<ViewController> weak = weak_from_this();
  alert_ = View::make<QXAlertView>("", message, "", qx::LocalizedString("确定"),
                                   [weak, message, failure](int, QXAlertView&) {
                                     auto self = std::static_pointer_cast<QXSearchQRCode>(weak.lock());
                                     if (!self) {
                                       QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "strong self failed");
                                       return;
                                     }
                                     self->Finish(message, failure);
                                   });
  alert_->setDisabledOutSide(true);
  alert_->show();
}

// Runs when the alert's button is pressed. After a success, signControl is looked at before
// signViewControl; a failure, a message other than kSignedIn, or a scanner with neither opener
// just goes back one screen.
void QXSearchQRCode::Finish(const std::string& text, bool failure) {
  alert_.reset();
  NavigationController* nav = navigationController();
  if (!nav) return;
  // Success is told by the message text itself, so callBack must be given kSignedIn unchanged for
  // a completed sign-in.
  const bool success = !failure && text == kSignedIn;
  auto keep = shared_from_this();  // the pop below may release the last reference
  if (success && signControl && stateFlag == 1) {  // another sign-in: its own detail screen
    auto detail = ViewController::make<QXTrainDetailSignController>();
    detail->setInfo(curItem.get());
    detail->setIsSweepPush(true);
    if (TrainSignView) TrainSignView->automaticRefresh();
    nav->pushViewController(detail, true);
  } else if (success && signControl) {  // the opener's own sign-in: it reloads
    signControl->setInfo(curItem.get());
    signControl->callBack();
    nav->popViewController(true);
  } else if (success && signViewControl) {
    if (signViewControl->listView) signViewControl->listView->automaticRefresh();
    auto detail = ViewController::make<QXTrainDetailSignController>();
    detail->setInfo(curItem.get());
    detail->setIsSweepPush(true);
    nav->pushViewController(detail, true);
  } else {
    nav->popViewController(true);
  }
}
