// QXViewController.
#include "iphone/Classes/Common/QXViewController.h"

#include "iphone/Classes/Common/tool.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/drawercontroller.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/tabbarcontroller.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/scrollview.h"

using namespace qx::ui;

namespace {
// Gives screens their bar content when the view loads, their back button and tab bar rules at each
// appearance, and their way back. System version 7 decides the bar height, the image insets, the
// tab bar rule and the ancestor fallback, so they share this one check. baseBackButton links the
// steps: viewDidLoad fills it, and viewWillAppear uses it to tell whether the bar still shows the
// base's own button.
bool SystemSevenOrLater() { return Device::systemVersionNumber() >= 7; }
}  // namespace

Color QXViewController::TitleRed() { return Color::rgb255(200, 21, 45, 1.0); }
Color QXViewController::BarRed() { return Color::rgba(0.8, 15 / 255.0, 48 / 255.0, 1.0); }

void QXViewController::viewDidLoad() {
  QXRationViewController::viewDidLoad();
  // The bar's 44 points, plus the status bar's 20 from system 7 on.
  navigationBar_height = SystemSevenOrLater() ? 64 : 44;
  view()->setBackgroundColor(Color::whiteColor());

  // The bar item keeps the back button; the screen does not.
  auto back = std::make_shared<Button>(Rect(0, 0, 40, 44), ButtonType::Custom);
  back->setImageEdgeInsets(itemFitDifferentVersion(true));
  back->setImage(Image::named("back"), StateNormal);
  // The screen holds the bar item, which holds the button, which holds this handler; a strong
  // reference here would close the circle and the screen would never be freed.
  std::weak_ptr<ViewController> weak = weak_from_this();
  back->addTarget(this, TouchUpInside, [weak](Control&) {
    if (auto self = std::static_pointer_cast<QXViewController>(weak.lock())) self->gotoBack();
  });
  navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(back));
  baseBackButton = back;

  titleLabel = View::make<Label>(Rect(0, 0, 200, 44));
  titleLabel->setTextAlignment(TextAlignment::Center);
  titleLabel->setBackgroundColor(Color::clear());
  titleLabel->setTextColor(TitleRed());
  titleLabel->setFont(Font::systemFont(20));
  // The title is read once, here; a screen that changes its title after loading must update
  // titleLabel too.
  titleLabel->setText(navigationItem().title());
  navigationItem().setTitleView(titleLabel);
}

void QXViewController::viewWillAppear(bool animated) {
  QXRationViewController::viewWillAppear(animated);
  // A tab's root screen has nowhere to go back to: its back button would do nothing.
  const BarButtonItemPtr& left = navigationItem().leftBarButtonItem();
  // A screen that has put its own item on the left is left alone; only the base's button is shown
  // or hidden.
  if (ViewPtr back = baseBackButton.lock(); back && left && left->customView() == back) {
    NavigationController* nav = navigationController();
    // Root means first in the navigation stack, and only inside a tab bar; a first screen outside
    // one keeps its button visible.
    const bool tabRoot = nav && !nav->viewControllers().empty() && nav->viewControllers()[0].get() == this &&
                         nav->tabBarController();
    back->setHidden(tabRoot);
  }
  if (!SystemSevenOrLater()) return;
  TabBarController* tabs = tabBarController();
  if (bIsShowTabbar) {
    if (tabs) tabs->setTabBarHidden(false);
    setHidesBottomBarWhenPushed(false);
  } else {
    if (tabs) tabs->setTabBarHidden(true);
    setHidesBottomBarWhenPushed(true);
  }
}

void QXViewController::viewWillDisappear(bool animated) {
  QXRationViewController::viewWillDisappear(animated);
}

void QXViewController::gotoBack() {
  if (bIsPush) {
    qx::UserDefaults::Standard().SetString("OpenPush", "0");
    qx::UserDefaults::Standard().Synchronize();
  }
  tool::DisimissActivityIndicator();
  // Keep this screen alive until the pop has finished with it.
  auto self = shared_from_this();
  if (NavigationController* nav = navigationController()) {
    // Pops only while this screen is on top; otherwise a second tap during the animation could
    // take away a different screen.
    if (nav->topViewController() == this) nav->popViewController(true);
  }
}

void QXViewController::leftClickAction() {
  // Climbs the parent chain to the nearest drawer; without one, nothing happens.
  for (ViewController* p = parentViewController(); p; p = p->parentViewController()) {
    if (auto* drawer = dynamic_cast<DrawerController*>(p)) {
      drawer->toggleDrawerSide(DrawerSide::Left, true);
      return;
    }
  }
}

EdgeInsets QXViewController::itemFitDifferentVersion(bool isLeft) const {
  if (!SystemSevenOrLater()) return EdgeInsets(0, 0, 0, 0);
  return isLeft ? EdgeInsets(0, -20, 0, 0) : EdgeInsets(0, 0, 0, -20);
}

View* QXViewController::buttonSuperCell(View* view) const {
  if (!view) return nullptr;
  // The search begins at the superview, so a cell passed in is not its own answer.
  for (View* v = view->superview(); v; v = v->superview())
    if (dynamic_cast<TableViewCell*>(v)) return v;
  int levels = SystemSevenOrLater() ? 3 : 2;
  View* v = view;
  for (int i = 0; i < levels && v; ++i) v = v->superview();
  return v;
}

void QXViewController::webViewDidStartLoad(WebView& wv) { tool::ShowActivityIndicator(&wv); }

void QXViewController::webViewDidFinishLoad(WebView& wv) {
  (void)wv;
  // The loading view is one per process, so this dismisses whichever one is showing, not
  // necessarily this page's.
  tool::DisimissActivityIndicator();
}

void QXViewController::didFailLoadWithError(WebView& wv, const WebError& error) {
  (void)wv;
  (void)error;
  tool::DisimissActivityIndicator();
}

void QXViewController::reloadPage(Control& sender) {
  // Read before the removal below, which clears the superview.
  auto* web = dynamic_cast<WebView*>(sender.superview());
  auto keep = sender.self();  // the control may die when removed
  sender.removeFromSuperview();
  // A control that was not directly on a web view is still removed, but nothing is reloaded.
  if (!web) return;
  if (web->scrollView()) web->scrollView()->setScrollEnabled(true);
  web->reload();
}
