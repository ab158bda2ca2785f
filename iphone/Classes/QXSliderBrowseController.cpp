// QXSliderBrowseController: the screen's view is built in code (the strip fills it). The
// shake's curtains belong to the screen and leave the window with it; the shake handler is
// lent to the result list, which may outlive neither of them. With a flag that finds no
// category there is no panel: the arrow then does nothing and the search button only
// searches.
#include "iphone/Classes/QXSliderBrowseController.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXBrowserControl.h"
#include "iphone/Classes/QXSearchHotControl.h"
#include "iphone/Classes/QXShakeCurtains.h"
#include "iphone/Classes/QXShakeListController.h"
#include "iphone/Classes/QXSubscribeView.h"
#include "libs/business_model/content/qxbrowser.h"
#include "libs/business_model/content/qxcategory.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxstring.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/controllers/drawercontroller.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/tabbarcontroller.h"
#include "platform/ui/label.h"

using namespace qx::ui;

void QXSliderShakeUpdateListener::OnUpdateDataProgress(void* userData, int value) {
  (void)userData;
  (void)value;
}

// The cast is exact because loadShakeDate passes `this` as a QXSliderBrowseController*. With
// several bases, storing a base pointer there instead would come back as a wrong address. A null
// user data means the screen has detached itself, and the answer is dropped.
void QXSliderShakeUpdateListener::OnUpdateDataFinish(void* userData, int result) {
  auto* screen = static_cast<QXSliderBrowseController*>(userData);
  if (!screen) return;
  if (result == RESULT_OK) screen->shakeToDetail();
  else screen->shakeDown();
}

QXSliderBrowseController::QXSliderBrowseController() = default;

QXSliderBrowseController::~QXSliderBrowseController() {
  // The handler is detached before it is freed, so that nothing it still does can reach a
  // half-destroyed screen.
  if (m_pShake) {
    m_pShake->SetListener(nullptr, nullptr);
    m_pShake->SetUserData(nullptr);
  }
  // The handler goes before the listener because it holds only a raw pointer to it.
  m_pShake.reset();
  m_pShakeListener.reset();
  QXSystemSound::Dispose(sysSoundID);
  // The strip is shared with the view tree and can outlive this screen, so its raw pointers back
  // to the screen are cleared here.
  if (slideSwitchView_) {
    slideSwitchView_->setSlideSwitchViewDataSource(nullptr);
    slideSwitchView_->setSlideSwitchViewDelegate(nullptr);
  }
  // An open panel may sit in the tab bar controller's view, not in this screen's own, so it would
  // stay visible if it were not taken out by hand.
  if (subscribeView_) subscribeView_->removeFromSuperview();
}

// Call it before the view loads: viewDidLoad reads the flag once to pick the category. A later
// change reaches only pages and search screens made afterwards, and the test in motionBegan.
void QXSliderBrowseController::setFlag(const char* text) {
  if (!text) return;
  // Clearing all 16 bytes and then copying at most 15 keeps the last one zero, so the flag is
  // terminated and no tail of a longer, earlier flag remains.
  std::memset(m_sFlag, 0, sizeof m_sFlag);
  utf8ncpy(m_sFlag, text, sizeof m_sFlag - 1);
}

QXCategoryItem* QXSliderBrowseController::GetCategory(const char* type) {
  if (!type) return nullptr;
  QXCategory* tree = QXCategory::GetInstance();
  for (int i = 0; i < tree->TopItemCount(); ++i) {
    QXCategoryItem* top = tree->GetTopItem(i);
    if (top && strcasecmp(top->m_type.c_str(), type) == 0) return top;
  }
  return nullptr;
}

void QXSliderBrowseController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(navigationItem().title());
  bIsShowTabbar = true;
  const double W = tool::screenWidth();

  menu_ = Button::withType(ButtonType::Custom);
  menu_->setFrame(Rect(0, 0, 44, 44));
  menu_->setImageEdgeInsets(itemFitDifferentVersion(true));
  menu_->setImage(Image::named("button_icon"));
  menu_->setTitleColor(Color::black());
  // The button actions hold a weak pointer beside the raw `this`. A strong one would form a cycle,
  // since the screen owns the buttons and the buttons own their actions; the expiry test covers a
  // button that outlives the screen.
  std::weak_ptr<ViewController> weak = weak_from_this();
  menu_->addAction(TouchUpInside, [this, weak](Control&) {
    if (!weak.expired()) leftClickAction();
  });
  navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(menu_));

  // As wide as the device's idiom says, whatever the view's size when it loads.
  slideSwitchView_ = View::make<ZBSlideSwitchView>(Rect(0, 0, W, view()->bounds().height()));
  slideSwitchView_->setAutoresizingMask(FlexibleHeight);
  slideSwitchView_->setSlideSwitchViewDataSource(this);
  slideSwitchView_->setSlideSwitchViewDelegate(this);
  view()->addSubview(slideSwitchView_);
  slideSwitchView_->setTabItemNormalColor(ZBSlideSwitchView::colorFromHexRGB("333333"));
  slideSwitchView_->setTabItemSelectedColor(ZBSlideSwitchView::colorFromHexRGB("c8142e"));
  if (ImagePtr shadow = Image::named("red_line_and_shadow"))
    slideSwitchView_->setShadowImage(shadow->resizable(EdgeInsets(0, 59, 0, 59)));

  arrow_ = Button::withType(ButtonType::Custom);
  arrow_->setImage(Image::named("arrow"));
  arrow_->setFrame(Rect(0, 0, 37, 37));
  arrow_->addAction(TouchUpInside, [this, weak](Control& b) {
    if (!weak.expired()) showSubscribeView(static_cast<Button*>(&b));
  });
  slideSwitchView_->setRigthSideButton(arrow_);

  search_ = Button::withType(ButtonType::Custom);
  search_->setFrame(Rect(0, 0, 40, 44));
  search_->setImageEdgeInsets(itemFitDifferentVersion(false));
  search_->setImage(Image::named("NavSearch"));
  search_->addAction(TouchUpInside, [this, weak](Control&) {
    if (!weak.expired()) gotoSearch();
  });
  // Offline is checked once, at load. The search button object exists either way; offline it is
  // just not put in the bar.
  navigationItem().setRightBarButtonItem(
      QXGlobal::TheOne()->IsOffline() ? nullptr : BarButtonItem::withCustomView(search_));

  // Both early returns leave the panel, the cover and the curtains null. The methods that use them
  // therefore test for null first; motionBegan and reset, for example, do nothing without
  // curtains.
  if (m_sFlag[0] == '\0') return;
  m_pCategoryItem = GetCategory(m_sFlag);
  if (!m_pCategoryItem) return;
  // m_pCategoryItem has to be set before the strip is built, because numberOfTab answers 0 without
  // it.
  slideSwitchView_->setCategoryItem(m_pCategoryItem);
  slideSwitchView_->buildUI();
  viewIndex = 0;

  subscribeView_ = View::make<QXSubscribeView>(Rect(0, kPanelTop, W, 0), m_pCategoryItem);
  subscribeView_->setBackgroundColor(Color::pattern(Image::named("learn_subscribe_bg")));
  subscribeView_->setHidden(true);
  createCoverView();

  sysSoundID = QXSystemSound::Create(qx::Bundle::Main().PathForResource("glass", "wav"));
  curtains_ = std::make_unique<QXShakeCurtains>(Color::rgba(38 / 255.0, 38 / 255.0, 38 / 255.0, 1));
  animationDone = true;
}

// The cover is a hint bar that replaces the titles while the panel is open. It stops 32 points
// short of the screen's width to leave the arrow free: 288 points on a 320-point screen.
void QXSliderBrowseController::createCoverView() {
  coverView_ = View::make<View>(Rect(0, 0, tool::screenWidth() - 32, ZBSlideSwitchView::kHeightOfTopScrollView));
  coverView_->setBackgroundColor(Color::pattern(Image::named("comm_tab_background")));
  // Over the titles, under the arrow.
  slideSwitchView_->insertSubview(coverView_, 2);
  auto hint = View::make<Label>(Rect(15, 0, 250, 37));
  hint->setBackgroundColor(Color::clear());
  hint->setFont(Font::systemFont(14));
  hint->setTextColor(Color::black());
  hint->setText("点击添加订阅栏目（红色代表已订阅）");
  coverView_->addSubview(hint);
  coverView_->setAlpha(0);
  coverView_->setHidden(true);
}

// Climbs the chain of parents and sets the masks on the nearest drawer only. Without a drawer
// above the screen nothing happens.
void QXSliderBrowseController::setDrawerMasks(unsigned open, unsigned close) {
  for (ViewController* p = parentViewController(); p; p = p->parentViewController()) {
    if (auto* drawer = dynamic_cast<DrawerController*>(p)) {
      drawer->setOpenDrawerGestureModeMask(open);
      drawer->setCloseDrawerGestureModeMask(close);
      return;
    }
  }
}

bool QXSliderBrowseController::drawerIsOpen() const {
  for (ViewController* p = parentViewController(); p; p = p->parentViewController())
    if (auto* drawer = dynamic_cast<DrawerController*>(p)) return drawer->openSide() != DrawerSide::None;
  return false;
}

void QXSliderBrowseController::takeMotions() {
  // A container that shows this screen and shakes by itself keeps the shakes.
  // Containers may show it without adopting it, so the views are walked as well.
  for (ViewController* p = parentViewController(); p; p = p->parentViewController())
    if (auto* r = dynamic_cast<MotionResponder*>(p); r && r->isMotionResponder()) return;
  for (View* v = view()->superview(); v; v = v->superview())
    if (auto* r = dynamic_cast<MotionResponder*>(v->viewController()); r && r->isMotionResponder()) return;
  becomeMotionResponder();
}

void QXSliderBrowseController::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  takeMotions();
  setDrawerMasks(kOpenGestures, kCloseGestures);
  if (!slideSwitchView_ || !m_pCategoryItem) return;
  const auto& pages = slideSwitchView_->viewArray();
  // The index is tested against both counts because they can differ: the subscriptions may have
  // changed since the strip last built its pages. With viewIndex 3 and only 3 subscribed columns
  // left, the reload is skipped.
  if (!pages.empty() && viewIndex >= 0 && viewIndex < m_pCategoryItem->GetSubscribeItemCount() &&
      viewIndex < static_cast<int>(pages.size()))
    if (auto* page = dynamic_cast<QXBrowserControl*>(pages[viewIndex].get())) page->reloadTableViewList();
}

void QXSliderBrowseController::viewDidAppear(bool animated) {
  QXViewController::viewDidAppear(animated);
  // Asked a second time because the outcome depends on the parents and superviews at the moment of
  // the call, and these may have changed since viewWillAppear.
  takeMotions();
}

void QXSliderBrowseController::viewWillDisappear(bool animated) {
  QXViewController::viewWillDisappear(animated);
  resignMotionResponder();
  // Undoes the masks set in viewWillAppear, so that the drawer's gestures stay off under whatever
  // screen comes next.
  setDrawerMasks(0, 0);
}

// ---- Strip

unsigned QXSliderBrowseController::numberOfTab(ZBSlideSwitchView& view) {
  (void)view;
  return m_pCategoryItem ? static_cast<unsigned>(m_pCategoryItem->GetSubscribeItemCount()) : 0;
}

ViewControllerPtr QXSliderBrowseController::slideSwitchViewViewOfTab(ZBSlideSwitchView& view, unsigned number) {
  (void)view;
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_D, "viewOfTab-----------%u", number);
  // `number` counts the shown columns, not all columns of the category, so it is translated here.
  // It must agree with the count that numberOfTab gives; a number without a column yields no page.
  QXCategoryItem* column = ZBSlideSwitchView::ShownColumn(m_pCategoryItem, static_cast<int>(number));
  if (!column) return nullptr;
  auto page = ViewController::make<QXBrowserControl>();
  page->setTitle(column->m_title);
  page->setFlag(m_sFlag);
  page->setCurrentPos(static_cast<int>(number));
  page->setNavigationControllerDelegate(this);
  return page;
}

void QXSliderBrowseController::slideSwitchViewDidselectTab(ViewController* page, unsigned number) {
  // Remembered so that viewWillAppear can reload the page the user left.
  viewIndex = static_cast<int>(number);
  if (auto* browse = dynamic_cast<QXBrowserControl*>(page)) browse->autoRefresh();
  qx::NotificationCenter::Default().Post("LeftVcFinishMove");
}

void QXSliderBrowseController::scrollToTop() {
  if (slideSwitchView_) slideSwitchView_->scrollToTop();
}

// ---- Panel

void QXSliderBrowseController::OpenAnimaon() {
  Button* b = slideSwitchView_->rigthSideButton();
  if (!b) return;
  View::animate(kArrowSeconds, [b] { b->setTransform(AffineTransform::rotation(-M_PI)); });
}

void QXSliderBrowseController::CloseAnimaon() {
  Button* b = slideSwitchView_->rigthSideButton();
  if (!b) return;
  View::animate(kArrowSeconds, [b] { b->setTransform(AffineTransform::rotation(-0.0)); });
}

// The panel's hidden flag is the open or closed state. It is cleared when opening starts and set
// only when closing has finished, and the arrow is disabled in between so that a second tap cannot
// start the opposite animation halfway.
void QXSliderBrowseController::showSubscribeView(Button* arrow) {
  if (!arrow || !subscribeView_ || !coverView_) return;
  arrow->setEnabled(false);
  // The completion blocks keep the button alive through this shared pointer, so they can enable it
  // even if the screen goes during the animation.
  std::shared_ptr<Button> b = std::static_pointer_cast<Button>(arrow->self());
  if (subscribeView_->isHidden()) {
    subscribeView_->setHidden(false);
    coverView_->setHidden(false);
    OpenAnimaon();
    // The tab bar controller's view is preferred as host because the panel reaches down to the
    // bottom of the screen, over the tab bar.
    View* host = tabBarController() ? tabBarController()->view() : view();
    host->addSubview(subscribeView_);
    const double W = tool::screenWidth(), H = tool::screenHeight();
    auto panel = subscribeView_;
    auto cover = coverView_;
    View::animate(
        kPanelSeconds,
        [panel, cover, W, H] {
          cover->setAlpha(1);
          // On a screen of 320 by 568 points the panel grows from height 0 to 568 - 101 = 467,
          // with its top edge fixed at 101.
          panel->setQXSubscribeViewFrame(Rect(0, kPanelTop, W, H - kPanelTop));
        },
        [b](bool) { b->setEnabled(true); });
    return;
  }
  closePanel([b] { b->setEnabled(true); });
}

// The strip is reloaded first, so the new set of columns is in place while the panel still slides
// up. The blocks capture the panel and the cover, not the screen, and `done` runs last, after both
// are hidden.
void QXSliderBrowseController::closePanel(std::function<void()> done) {
  CloseAnimaon();
  slideSwitchView_->reloadData();
  auto panel = subscribeView_;
  auto cover = coverView_;
  const double W = tool::screenWidth();
  View::animate(
      kPanelSeconds, [panel, W] { panel->setQXSubscribeViewFrame(Rect(0, kPanelTop, W, 1)); },
      [panel, cover, done](bool) {
        cover->setAlpha(0);
        panel->setHidden(true);
        cover->setHidden(true);
        panel->removeFromSuperview();
        if (done) done();
      });
}

void QXSliderBrowseController::gotoSearch() {
  // With the panel open, a tap only closes it; searching takes a second tap. The strip is held
  // weakly, so the completion does nothing if it has gone by then.
  if (subscribeView_ && !subscribeView_->isHidden()) {
    std::weak_ptr<ZBSlideSwitchView> strip = slideSwitchView_;
    closePanel([strip] {
      if (auto s = strip.lock())
        if (Button* b = s->rigthSideButton()) b->setEnabled(true);
    });
    return;
  }
  NavigationController* nav = navigationController();
  if (!nav) return;
  auto search = ViewController::make<QXSearchHotControl>();
  search->setHidesBottomBarWhenPushed(true);
  search->setTitle(qx::Bundle::Main().LocalizedString("search", ""));
  search->setFlag(m_sFlag);
  nav->pushViewController(search, true);
}

// ---- Shake

void QXSliderBrowseController::motionBegan(EventSubtype motion) {
  // The flag must be exactly "course" here, although GetCategory ignores case. animationDone is
  // false from reset until the answer, so a shake during a request is ignored.
  if (!curtains_ || std::strcmp(m_sFlag, "course") != 0 || QXGlobal::TheOne()->IsOffline() || !animationDone ||
      drawerIsOpen() || !QXSettings::GetInstance()->GetShake() || motion != EventSubtype::MotionShake)
    return;
  // Screens shown after ours may have covered the curtains in the window.
  for (View* curtain : {curtains_->upper(), curtains_->lower()})
    if (View* window = curtain->superview()) window->bringSubviewToFront(curtain);
  std::weak_ptr<ViewController> self = weak_from_this();
  curtains_->Close([this, self] {
    if (!self.expired()) scheduleReset();
  });
}

void QXSliderBrowseController::motionEnded(EventSubtype motion) {
  if (motion == EventSubtype::MotionShake) scheduleReset();
}

void QXSliderBrowseController::motionCancelled(EventSubtype motion) {
  if (motion == EventSubtype::MotionShake) scheduleReset();
}

// Called both when the curtains have met and when the gesture ends, so several timers may be
// pending for one shake. The test in reset lets through only one that fires with both curtains in.
void QXSliderBrowseController::scheduleReset() {
  std::weak_ptr<ViewController> self = weak_from_this();
  qx::RunLoop::Main().AddTimer(QXShakeCurtains::kResetDelay, [this, self] {
    if (!self.expired()) reset();
  });
}

void QXSliderBrowseController::reset() {
  if (!curtains_ || !curtains_->IsClosed()) return;
  QXSystemSound::Play(sysSoundID);
  QXSystemSound::Play(QXSystemSound::kVibrate);
  loadShakeDate();
  // Shakes stay blocked until the answer: a failure calls shakeDown directly, a success through
  // shakeToDetail.
  animationDone = false;
  curtains_->Open();
}

void QXSliderBrowseController::loadShakeDate() {
  // The listener is made first because the handler takes a raw pointer to it. Both are created on
  // the first shake and reused for later ones.
  if (!m_pShakeListener) m_pShakeListener = std::make_unique<QXSliderShakeUpdateListener>();
  if (!m_pShake) {
    m_pShake = std::make_unique<QXShake>(m_pShakeListener.get());
    m_pShake->SetUserData(this);
  }
  // The result list clears these when it goes; set them again for every request.
  m_pShake->SetListener(m_pShakeListener.get(), nullptr);
  m_pShake->SetUserData(this);
  m_pShake->Request();
}

void QXSliderBrowseController::shakeDown() { animationDone = true; }

void QXSliderBrowseController::shakeToDetail() {
  // Made ready before the checks below, so that shaking works again even when no list can be
  // pushed.
  shakeDown();
  NavigationController* nav = navigationController();
  if (!nav || !m_pShake) return;
  auto list = ViewController::make<QXShakeListController>();
  // The list gets a raw pointer to the handler, and the weak pointer to this screen tells it
  // whether the handler still exists. Keep the handler for the screen's whole life; replacing it
  // earlier would leave the list with a dead pointer.
  list->lendShake(m_pShake.get(), weak_from_this());
  list->setTitle(qx::Bundle::Main().LocalizedString("shakecourse", ""));
  list->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(list, true);
}
