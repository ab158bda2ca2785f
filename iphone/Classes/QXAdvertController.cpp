// The advert's picture comes through the web-image cache; until it arrives (or when it cannot)
// the launch picture stands in its place.
#include "iphone/Classes/QXAdvertController.h"

#include "iphone/Classes/QXLoginControl.h"
#include "libs/business_model/account/qxlogin.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

QXAdvertController::QXAdvertController() = default;

QXAdvertController::~QXAdvertController() {
  // The pending timer goes first, then webImage_, which was given this object as its listener.
  // m_pLogin goes before m_pListener, whose raw pointer it was built with.
  if (timer_) qx::RunLoop::Main().CancelTimer(timer_);
  webImage_.reset();
  m_pLogin.reset();
}

void QXAdvertController::viewDidLoad() {
  QXViewController::viewDidLoad();
  imageView_ = View::make<ImageView>(Screen::bounds());
  imageView_->setContentMode(ContentMode::ScaleAspectFill);
  imageView_->setClipsToBounds(true);
  m_pListener = std::make_unique<QXAdvertLoginListener>();
  m_pLogin = std::make_unique<QXLogin>(m_pListener.get());
  tempf = 0;
  TADImages advert{};
  if (m_pLogin->GetImagesItem(0, advert)) {
    double h = Device::isPad() ? 768 : Screen::bounds().size.height;
    // A tablet counts as 768 high and so takes the taller picture; a 480-point phone fails the
    // test h > 480 and takes "Default".
    ImagePtr placeholder = Image::named(h > 480 ? "Default-568h" : "Default");
    url_ = advert.url;
    // With no advert, or one without an address, tempf stays 0 and the timer set in viewWillAppear
    // is due at once.
    if (!url_.empty()) tempf = kDisplaySeconds;
    imageView_->setImage(placeholder);
    if (!url_.empty()) {
      webImage_ = std::make_unique<QXWebImage>(this);
      // True counts as the picture being at hand, so the listener's own handler is run here
      // instead of waiting for a call.
      if (webImage_->GetFromUrl(1, url_.c_str())) OnFinish(nullptr, 0, 1);
    }
  }
  view()->addSubview(imageView_);
}

void QXAdvertController::OnFinish(void*, int result, int) {
  if (result != RESULT_OK || !webImage_) return;
  const char* path = webImage_->GetFilePath(url_.c_str());
  if (!path) return;
  if (ImagePtr picture = Image::fromFile(path)) imageView_->setImage(picture);
}

void QXAdvertController::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  // The screen may appear more than once; dropping the earlier timer keeps one pending at most.
  if (timer_) qx::RunLoop::Main().CancelTimer(timer_);
  std::weak_ptr<ViewController> weak = weak_from_this();
  timer_ = qx::RunLoop::Main().AddTimer(tempf, [weak] {
    if (auto self = std::static_pointer_cast<QXAdvertController>(weak.lock())) {
      // The id is spent once the block runs; zeroing it keeps viewWillDisappear and the destructor
      // from cancelling it again.
      self->timer_ = 0;
      self->GetCategory();
    }
  });
}

void QXAdvertController::viewWillDisappear(bool animated) {
  QXViewController::viewWillDisappear(animated);
  if (timer_) qx::RunLoop::Main().CancelTimer(timer_);
  timer_ = 0;
}

void QXAdvertController::GetCategory() {
  NavigationController* nav = navigationController();
  // With another screen on top, such as the log-in already pushed, nothing happens.
  if (!nav || nav->topViewController() != this) return;
  auto login = ViewController::make<QXLoginControl>();
  login->bIsPush = bIsPush;
  nav->pushViewController(login, false);
}
