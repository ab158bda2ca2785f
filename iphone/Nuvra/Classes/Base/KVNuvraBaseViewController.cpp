// KVNuvraBaseViewController: on system 7 and later the bars turn white with red text and
// items; before it they take the theme's bar picture. The screen's own bar is opaque and
// draws no line under it either way.
#include "iphone/Nuvra/Classes/Base/KVNuvraBaseViewController.h"

#include "iphone/Nuvra/Classes/Base/KVTheme.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

// Gives a screen its white view and bar look on load, then offers ready bar items that subclasses
// add as they need them. layoutNav runs first and writes the shared default look, while the title
// colour and font go to this screen's own bar, reached only inside a navigation controller. Each
// item's tap goes through a virtual method, so overriding that method is enough to change what the
// item does.
void KVNuvraBaseViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(Color::whiteColor());
  layoutNav();
  if (NavigationController* nav = navigationController()) {
    nav->navigationBar()->setTitleColor(kvtheme::LibraryRed());
    nav->navigationBar()->setTitleFont(Font::systemFont(20));
  }
}

void KVNuvraBaseViewController::layoutNav() {
  NavigationBarLook& look = NavigationBar::defaultLook();
  // Version 7 itself takes the white branch. Older systems get only the picture here, but
  // viewDidLoad makes this screen's title red on both.
  if (Device::systemVersionNumber() >= 7) {
    look.barTintColor = Color::whiteColor();
    look.itemColor = kvtheme::LibraryRed();
    look.titleColor = kvtheme::LibraryRed();
  } else {
    look.backgroundImage = kvtheme::Image("pre_nav_bg.png");
  }
  if (NavigationController* nav = navigationController()) {
    nav->navigationBar()->setTranslucent(false);
    nav->navigationBar()->setShowsShadowLine(false);
  }
}

void KVNuvraBaseViewController::configBackItem() {
  // The handler holds a bare pointer to this controller, so the item must not be kept anywhere
  // that outlives it.
  navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(
      kvtheme::Image("pre_button_back.png"), BarButtonItem::Style::Bordered,
      [this](BarButtonItem&) { baseBackButton(); }));
  navigationItem().setHidesBackButton(false);
}

void KVNuvraBaseViewController::configEditItem() {
  navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
      kvtheme::Image("pre_button_edit.png"), BarButtonItem::Style::Bordered,
      [this](BarButtonItem&) { baseEditButton(); }));
}

void KVNuvraBaseViewController::configSearchItem() {
  navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
      kvtheme::Image("pre_button_search.png"), BarButtonItem::Style::Bordered,
      [this](BarButtonItem&) { baseSearchButton(); }));
}

void KVNuvraBaseViewController::configDoneItem() {
  navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
      kDoneTitle, BarButtonItem::Style::Done, [this](BarButtonItem&) { baseDoneButton(); }));
}

void KVNuvraBaseViewController::baseBackButton() {
  if (NavigationController* nav = navigationController()) nav->popViewController(true);
}
