// ReadingViewController: opening, restoring, rotating and leaving. Leaving stores the position
// of every type and closes the scene then, PDF included: a PDF left open until the screen was
// freed lost its place every time and its annotations whenever the process was killed.
// A protected book asks for its password in an alert until it opens or the reader cancels;
// the answer goes straight to the kit and is kept nowhere.
#include "iphone/Nuvra/Classes/BookViewer/ReadingViewController.h"

#include "NuvraKit/Source/NuvraKitDocType.h"
#include "NuvraKit/Source/NuvraKitSetting.h"
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/widgets/slider.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/screen.h"
#include "platform/ui/controllers/textfield.h"

using namespace qx::ui;

ReadingViewController::ReadingViewController(const std::string& nibName, const std::string& bundle)
    : nibName_(nibName) {
  (void)bundle;
}

ReadingViewController::~ReadingViewController() {
  if (openTimer_) qx::RunLoop::Main().CancelTimer(openTimer_);
  if (passwordAlert_) {
    passwordAlert_->setHandler(nullptr);
    passwordAlert_->dismissWithClickedButtonIndex(passwordAlert_->cancelButtonIndex());
  }
  if (currentInfoView_) currentInfoView_->setDelegate(nullptr);
  // Normally closed on leaving; a screen freed without leaving still closes what it holds.
  closeScene();
}

int ReadingViewController::getDocTypefromPath(const std::string& path) {
  return NuvraKitDocType::getDocTypefromPath(path);
}

bool ReadingViewController::isPad() { return Device::isPad(); }
// The system this runs as is the one the screens were last laid out for (7.0 and later).
bool ReadingViewController::isIOS7() { return Device::systemVersionNumber() >= 7; }

void ReadingViewController::setBookTitle(const std::string& title) {
  bookTitle_ = title;
  if (bookTitleLabel_) bookTitleLabel_->setText(title);
}

void ReadingViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(Color::whiteColor());
  isLocked_ = false;
  buildLayout();
  configBackItem();
  createWaitingView();
  startWaitingForLoading();
  std::weak_ptr<ViewController> weak = weak_from_this();
  openTimer_ = qx::RunLoop::Main().AddTimer(kOpenDelay, [weak] {
    if (auto self = std::static_pointer_cast<ReadingViewController>(weak.lock())) {
      self->openTimer_ = 0;
      self->openBook();
    }
  });
}

void ReadingViewController::configBackItem() {
  const std::string name = qx::UserDefaults::Standard().GetString("viewBundle") + "/pre_button_back.png";
  auto item = std::make_shared<BarButtonItem>(Image::named(name), BarButtonItem::Style::Bordered,
                                              [this](BarButtonItem&) { baseBackButton(); });
  navigationItem().setHidesBackButton(false, false);
  navigationItem().setLeftBarButtonItem(item);
}

void ReadingViewController::createWaitingView() {
  if (activityIndicator_) return;
  const Rect b = view()->bounds();
  activityIndicator_ = View::make<ActivityIndicatorView>(ActivityIndicatorStyle::White);
  activityIndicator_->setFrame(Rect(b.width() / 2 - 15, b.height() / 2 - 15, 30, 30));
  activityIndicator_->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin |
                                          FlexibleTopMargin | FlexibleBottomMargin);
  view()->addSubview(activityIndicator_);
}

void ReadingViewController::startWaitingForLoading() {
  if (activityIndicator_) activityIndicator_->startAnimating();
}

void ReadingViewController::stopWaitingForLoading() {
  if (!activityIndicator_) return;
  activityIndicator_->stopAnimating();
  activityIndicator_.reset();
}

void ReadingViewController::openBook() {
  // One scene per screen: an open asked for early replaces the scheduled one.
  if (openTimer_) qx::RunLoop::Main().CancelTimer(openTimer_);
  openTimer_ = 0;
  if (scene_ || passwordAlert_) return;
  if (isIOS7()) {
    auto strip = View::make<View>(Rect(0, 0, view()->bounds().width(), kStatusBarHeight));
    strip->setBackgroundColor(Color::clear());
    strip->setAutoresizingMask(FlexibleWidth);
    strip->setTag(kStatusStripTag);
    view()->addSubview(strip);
    strip->setHidden(false);
  }
  const Rect b = view()->bounds();
  NuvraKitSetting::setViewBoundryRect(Rect(0, 0, b.width(), b.height()));
  if (openScene(nullptr) == QXKOpenNeedsPassword) {
    askPassword(false);
    return;
  }
  finishOpening();
}

QXKOpenResult ReadingViewController::openScene(const std::string* password) {
  const int type = getDocTypefromPath(bookPath_);
  std::unique_ptr<NuvraKitScene> scene = NuvraKitScene::create();
  if (!scene || type == kDocUnknown) return QXKOpenNoEngine;
  // Given before the open: the outline thread the open starts reads it.
  scene->setDelegate(this);
  const auto format = static_cast<QXKDocFormat>(type);
  const QXKOpenResult result =
      password ? scene->open(bookPath_, format, *password) : scene->open(bookPath_, format);
  if (result != QXKOpenOK) {
    scene->close();
    NuvraKitScene::destroy(std::move(scene));
  } else if (ViewPtr kitView = scene->getNuvraKitView(); !kitView) {
    NuvraKitScene::destroy(std::move(scene));
  } else {
    kitView->setBackgroundColor(Color::clear());
    view()->addSubview(kitView);
    scene->setCopyEnabled(false);
    scene_ = std::move(scene);
    // The screen answers the share item with nothing, so the menus do not offer it.
    scene_->setSharedEnabled(false);
    scene_->setResponder(this);
    NuvraKitSetting::setParaSpacing(0.5f);
    NuvraKitSetting::setLineSpacing(1.0f);
    NuvraKitSetting::setTextAlginType(3);
    NuvraKitSetting::setHyphenationLanguage(1);
    NuvraKitSetting::setAnimationType(1);
    NuvraKitSetting::setAnsiFont("", std::string());
    NuvraKitSetting::setGBKFont("", std::string());
    openBookForHistory();
  }
  return result;
}

void ReadingViewController::askPassword(bool again) {
  passwordAlert_ = AlertView::create("请输入密码", again ? "密码错误，请重新输入" : "此书已加密",
                                     "取消", {"确定"});
  passwordAlert_->setAlertViewStyle(AlertViewStyle::SecureTextInput);
  // Answered on the loop's next turn, once this alert is gone, so a second one can take its
  // place and the keyboard.
  std::weak_ptr<ViewController> weak = weak_from_this();
  passwordAlert_->setCompletion([weak](AlertView& alert, int index) {
    TextField* field = alert.textFieldAtIndex(0);
    std::string password = field ? field->text() : std::string();
    if (field) field->setText("");
    const bool cancelled = index == alert.cancelButtonIndex();
    qx::RunLoop::Main().Post([weak, cancelled, password]() mutable {
      if (auto self = std::static_pointer_cast<ReadingViewController>(weak.lock()))
        self->answerPassword(cancelled ? nullptr : &password);
      std::fill(password.begin(), password.end(), '\0');
    });
  });
  passwordAlert_->show();
}

void ReadingViewController::answerPassword(const std::string* password) {
  passwordAlert_.reset();
  if (!password || scene_) {
    finishOpening();
    return;
  }
  const QXKOpenResult result = openScene(password);
  if (result == QXKOpenNeedsPassword) {
    askPassword(true);
    return;
  }
  finishOpening();
}

void ReadingViewController::finishOpening() {
  stopWaitingForLoading();
  setToolbarStatus();
  bookTitleLabel_->setText(bookTitle_);
  bookTitleLabel_->setTextColor(Color::rgb255(122, 83, 45));
}

void ReadingViewController::openBookForHistory() {
  ZezizeBookDatabase* db = ZezizeBookDatabase::shareZezizeBookDatabase();
  db->addHistory(fileID_);
  const BookDbDictionary record = db->getHistory(fileID_);
  initDefaultTheme();
  if (!scene_ || ZezizeBookDatabase::floatValue(record, "LastPageNumber") <= 0) return;
  QXKDictionary position;
  position["para"] = ZezizeBookDatabase::intValue(record, "LastParaIndex");
  position["elem"] = ZezizeBookDatabase::intValue(record, "LastElemIndex");
  // A text book saved the offset its page started at: it is restored exactly, not moved on
  // to the next word as an offset from the slider would be.
  const bool text = getDocTypefromPath(bookPath_) == kDocTXT;
  position[text ? "startOffset" : "page"] = ZezizeBookDatabase::intValue(record, "LastPageNumber");
  position["percent"] = ZezizeBookDatabase::floatValue(record, "LastReadingProcess");
  position["flowScale"] = ZezizeBookDatabase::floatValue(record, "LastReflowScale");
  if (getDocTypefromPath(bookPath_) == kDocKTVF) scene_->setDocStrategy(QXKStrategyReflow);
  scene_->gotoPosition(position);
}

void ReadingViewController::backToBookMgr() {
  if (!scene_) return;
  QXKDictionary position;
  scene_->getCurrentPosition(&position);
  BookDbDictionary dic;
  dic.set("para", static_cast<int>(position["para"].integer()));
  dic.set("elem", static_cast<int>(position["elem"].integer()));
  dic.set("page", static_cast<int>(position["page"].integer()));
  dic.set("flowScale", static_cast<float>(position["flowScale"].number()));
  dic.set("percent", static_cast<float>(position["percent"].number()));
  ZezizeBookDatabase::shareZezizeBookDatabase()->updateHistory(fileID_, dic);
  closeScene();
}

void ReadingViewController::closeScene() {
  if (!scene_) return;
  // The delegate stays: close waits for the outline thread, whose calls only post notices.
  scene_->close();
  NuvraKitScene::destroy(std::move(scene_));
}

void ReadingViewController::baseBackButton() {
  backToBookMgr();
  if (NavigationController* nav = navigationController()) nav->popViewController(true);
}

void ReadingViewController::updateBookView() {
  if (!scene_) return;
  ViewPtr kitView = scene_->getNuvraKitView();
  if (!kitView) return;
  const Rect b = view()->bounds();
  // The frame only: the kit's reading rectangle stays what the screen last told it.
  kitView->setFrame(Rect(0, 0, b.width(), b.height()));
  scene_->updateViewWithoutDrawing();
  scene_->updateView();
}

View* ReadingViewController::statusStrip() {
  for (const ViewPtr& v : view()->subviews())
    if (v->tag() == kStatusStripTag) return v.get();
  return nullptr;
}

void ReadingViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  if (isIOS7()) setBookViewFrame();
  if (isPad()) return;
  if (isIOS7()) {
    if (navigationView_->isHidden()) return;
    Rect f = navigationView_->frame();
    navigationView_->setFrame(Rect(0, kStatusBarHeight, f.width(), f.height()));
    if (View* strip = statusStrip()) {
      view()->bringSubviewToFront(strip);
      strip->setHidden(false);
    }
  } else {
    Rect f = navigationView_->frame();
    navigationView_->setFrame(Rect(0, 0, f.width(), f.height()));
  }
}

void ReadingViewController::setBookViewFrame() {
  View* strip = statusStrip();
  if (strip) view()->bringSubviewToFront(strip);
  Rect f = navigationView_->frame();
  navigationView_->setFrame(Rect(0, kStatusBarHeight, f.width(), f.height()));
  if (strip) strip->setHidden(false);
}

bool ReadingViewController::isPortraitView() const {
  return !IsLandscape(interfaceOrientation());
}

void ReadingViewController::handleViewRotation() {
  const double w = navigationView_->frame().width();
  for (ImageView* v : {backgroundImageView_.get(), sliderBackgroundView_.get(),
                       bottomImageView_.get()}) {
    if (!v) continue;
    Rect f = v->frame();
    v->setFrame(Rect(f.x(), f.y(), w, f.height()));
  }
  closeContentsPopover(false);  // nothing floats over the book that a rotation would misplace
}

void ReadingViewController::willAnimateRotationToInterfaceOrientation(int to, double) {
  handleViewRotation();
  if (!scene_) return;
  const bool portrait = !IsLandscape(to);
  if (scene_->getDocStrategy() == QXKStrategyReflow) {
    NuvraKitSetting::setViewLayout(portrait ? 0 : (isPad() ? 2 : 0));
    const Rect b = view()->bounds();
    NuvraKitSetting::setViewBoundryRect(
        Rect(0, 0, b.width(), isIOS7() ? b.height() - kStatusBarHeight : b.height()));
  } else {
    if (portrait) NuvraKitSetting::setViewLayout(0);
    NuvraKitSetting::setViewVerticalEnabled(false);
    NuvraKitSetting::setViewHorizontalEnabled(true);
  }
  if (themeBgView_)
    themeBgView_->setFrame(portrait ? Rect(0, 0, 568, 504) : Rect(178, -228, 568, 504));
  updateBookView();
}
