// KVBaseViewController: fixed positions for a 320-point-wide screen, as the older screens
// were laid out.
#include "iphone/Nuvra/Classes/Base/KVBaseViewController.h"

#include "iphone/Nuvra/Classes/Base/KVTheme.h"
#include "platform/ui/controllers/navigationcontroller.h"

using namespace qx::ui;

// Paints the view and sets up the bar on load through the virtual layoutNav, while a screen that
// wants the footer's back button calls layoutFootView itself, after which a tap pops through the
// virtual baseBackButton.
void KVBaseViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(kvtheme::OlderBackground());
  layoutNav();
}

void KVBaseViewController::layoutNav() {
  NavigationBarLook& look = NavigationBar::defaultLook();
  look.backgroundImage = kvtheme::Image("nav-bg.png");
  look.barTintColor = Color::clear();
  navigationItem().setLeftBarButtonItem(nullptr);
  navigationItem().setHidesBackButton(true, false);
}

void KVBaseViewController::layoutFootView() {
  // With a window 480 points high the footer spans 376 to 420, which leaves 60 points free beneath
  // it.
  auto foot = View::make<View>(Rect(0, kvtheme::MainWindowHeight() - 104, 320, 44));
  foot->setBackgroundColor(Color::clear());
  auto back = std::make_shared<Button>(Rect(260, 6, 50, 27), ButtonType::Custom);
  back->setBackgroundImage(kvtheme::Image("nav-button-back-blue.png"), StateNormal);
  back->addTarget(this, TouchUpInside, [this](Control&) { baseBackButton(); });
  foot->addSubview(back);
  view()->addSubview(foot);
}

void KVBaseViewController::baseBackButton() {
  // Outside a navigation controller the tap does nothing.
  if (NavigationController* nav = navigationController()) nav->popViewController(false);
}
