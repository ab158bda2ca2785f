// ZezizeTabbarViewController: the two tabs that act instead of showing hold plain empty
// screens; the should-select call answers them with a push or a pop.
#include "iphone/Nuvra/Classes/Home/ZezizeTabbarViewController.h"

#include "iphone/Nuvra/Classes/Base/KVTheme.h"
#include "iphone/Nuvra/Classes/LocalBookStore/KVLocalBookStoreViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeDigitresGroupViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeRemondViewController.h"
#include "iphone/Nuvra/Classes/ZezizeSearch/ZezizeSearchViewController.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

void ZezizeTabbarViewController::viewDidLoad() {
  TabBarController::viewDidLoad();
  view()->setBackgroundColor(kvtheme::OlderBackground());
  setCustomStyle();
  setupDefaultNav();
  setupItems();
}

// Only systems before 7.0 get the custom picture and colours; from 7.0 on the bar keeps its
// standard look.
void ZezizeTabbarViewController::setCustomStyle() {
  if (Device::systemVersionNumber() >= 7.0) return;
  tabBar()->setBackgroundImage(kvtheme::Image("tabbar_ios6_bg.png"));
  tabBar()->setNormalColor(Color::white(0.213));
  tabBar()->setSelectedColor(Color::black());
}

void ZezizeTabbarViewController::setupDefaultNav() {
  navigationItem().setLeftBarButtonItem(nullptr);
  navigationItem().setHidesBackButton(true, true);
}

// Creates the five screens and gives each its title, picture and tag. The order fixes the indices
// that viewDidAppear relies on: the shelf is 0 and the recommendations are 1.
void ZezizeTabbarViewController::setupItems() {
  struct Tab {
    int tag;
    const char* title;
    const char* image;
    ViewControllerPtr vc;
  };
  Tab tabs[] = {
      {kShelfTag, "书架", "icon_tap_store", ViewController::make<ViewController>()},
      {kRemondTag, "推荐", "icon_tap_bookStoreRemond.png", ViewController::make<ZezizeRemondViewController>()},
      {kResourceTag, "资源库", "icon_tap_bookStoreResource.png",
       ViewController::make<ZezizeDigitresGroupViewController>()},
      {kSearchTag, "搜索", "icon_tap_bookStoreSearch.png", ViewController::make<ZezizeSearchViewController>()},
      {kBackTag, "返回", "icon_tap_back.png", ViewController::make<ViewController>()},
  };
  std::vector<ViewControllerPtr> vcs;
  for (Tab& t : tabs) {
    TabBarItem& item = t.vc->tabBarItem();
    item.setTitle(t.title);
    item.setImage(Image::named(t.image));
    item.setTag(t.tag);
    vcs.push_back(t.vc);
  }
  setViewControllers(vcs);
  // The tags are written once more after the controllers have been handed over, because
  // shouldSelectViewController tells the tabs apart by tag alone. A lost tag would fall into its
  // default branch and select an empty screen.
  for (size_t i = 0; i < vcs.size(); ++i) vcs[i]->tabBarItem().setTag(tabs[i].tag);
  setDelegate(this);
}

void ZezizeTabbarViewController::viewDidAppear(bool animated) {
  TabBarController::viewDidAppear(animated);
  // Index 0 is the shelf's empty placeholder, so the recommendations are shown in its place. A
  // selection of 2 or 3 is kept, so coming back from a pushed screen does not change the tab.
  if (selectedIndex() == 0 || selectedIndex() == 1) setSelectedIndex(1);
}

// Returning false leaves the current tab selected, which is how the shelf and back tabs act
// without their placeholders ever showing. They answer false even without a navigation controller,
// when there is nothing to push or pop.
bool ZezizeTabbarViewController::shouldSelectViewController(TabBarController& tab,
                                                            ViewController& vc) {
  (void)tab;
  NavigationController* nav = navigationController();
  switch (vc.tabBarItem().tag()) {
    case kBackTag:
      if (nav) nav->popViewController(true);
      return false;
    case kShelfTag:
      if (nav) {
        // A new shelf screen is made for each tap; it goes on the stack that holds this tab bar,
        // so going back returns to the same tab.
        auto shelf = ViewController::make<KVLocalBookStoreViewController>();
        shelf->setTitle("书架");
        nav->pushViewController(shelf, true);
      }
      return false;
    default:
      return true;
  }
}
