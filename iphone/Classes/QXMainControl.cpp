// Tabs keep the server's positions as their item tags, so a gap in the tags shows where a
// category made no tab. Taps on the bar are read by position: a double tap also selects.
#include "iphone/Classes/QXMainControl.h"

#include <strings.h>

#include "iphone/Classes/Common/QXNavigationController.h"
#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/QXAppShell.h"
#include "iphone/Classes/QXGetNewControl.h"
#include "iphone/Classes/QXGetRecommendControl.h"
#include "iphone/Classes/QXPersonController.h"
#include "iphone/Classes/QXSliderBrowseController.h"
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"
#include "iphone/Nuvra/Classes/Main/KVNuvraMainViewController.h"
#include "libs/business_model/content/qxcategory.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/drawercontroller.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image.h"

using namespace qx::ui;

// Matches without regard to case but returns the spelling in the list, because bulidUI compares
// with ==: "NEWS" gives "news" and "recommend" gives "Recommend". An unknown type gives an empty
// string, and bulidUI then makes no tab for it.
std::string QXMainControl::TabKindForType(const std::string& type) {
  const char* kinds[] = {"course", "news", "kb", "interaction", "qa", "mycenter", "Recommend"};
  for (const char* k : kinds)
    if (strcasecmp(type.c_str(), k) == 0) return k;
  return "";
}

// The tabs are built during construction from what QXCategory holds at that moment, so the
// categories have to be loaded before this object is created.
QXMainControl::QXMainControl() { bulidUI(); }

void QXMainControl::bulidUI() {
  QXCategory* categories = QXCategory::GetInstance();
  std::vector<ViewControllerPtr> tabs;
  for (int index = 0; index < categories->TopItemCount(); ++index) {
    QXCategoryItem* item = categories->GetTopItem(index);
    if (!item) continue;
    std::string kind = TabKindForType(item->m_type);
    if (kind.empty()) continue;
    std::string title = item->m_title;
    std::string normal, selected;
    ViewControllerPtr root;
    // Points at the member that will receive this tab's navigation controller. Every branch below
    // must set it, since it is written through without a check. A kind added to TabKindForType
    // needs its own branch too, or it falls into the last one and becomes a recommendation tab.
    std::shared_ptr<NavigationController>* slot = nullptr;
    // One browsing screen serves three kinds and is told which by the category's own type string,
    // not by the normalised kind. The kb tab sets no image names, so it is left without icons.
    if (kind == "course" || kind == "news" || kind == "kb") {
      auto browse = ViewController::make<QXSliderBrowseController>();
      browse->setFlag(item->m_type.c_str());
      root = browse;
      if (kind == "course") normal = "TabLearning_n", selected = "TabLearning_p",
                            slot = &learnNavigationController;
      if (kind == "news") normal = "TabNews_n", selected = "TabNews_p",
                          slot = &newsNavigationController;
      if (kind == "kb") slot = &knowledgeNavigationController;
    } else if (kind == "interaction") {
      root = ViewController::make<QXInteractViewController>();
      normal = "interact";
      slot = &interactNavigationController;
    } else if (kind == "qa") {
      root = ViewController::make<KVNuvraMainViewController>();
      // This title and the one for mycenter replace the server's; the other tabs show the category
      // title.
      title = "图书馆";
      normal = "TabLabrary_n", selected = "TabLabrary_p";
      slot = &examNavController;
    } else if (kind == "mycenter") {
      root = ViewController::make<QXPersonController>();
      title = "我的";
      normal = "TabMycenter_n", selected = "TabMycenter_p";
      slot = &mycenterController;
    } else {
      auto home = ViewController::make<QXGetRecommendControl>();
      root = home;
      normal = "TabRecommend_n", selected = "TabRecommend_p";
      slot = &recommendController;
    }
    // Tab roots keep the tab bar on screen (pushed screens hide it).
    if (auto* screen = dynamic_cast<QXViewController*>(root.get())) screen->bIsShowTabbar = true;
    root->setTitle(title);
    root->navigationItem().setTitle(title);
    auto nav = ViewController::make<QXNavigationController>(root);
    nav->setTitle(title);
    // The root and its navigation controller each have a tab bar item, so both get the same title,
    // tag and images.
    for (TabBarItem* tab : {&root->tabBarItem(), &nav->tabBarItem()}) {
      tab->setTitle(title);
      // This is the position in the category list, not in the bar. If category 1 of 0 to 2 makes
      // no tab, the remaining tags are 0 and 2 while the tab indexes are 0 and 1, so a tag must
      // not be passed to selectTab.
      tab->setTag(index);
      if (!normal.empty()) tab->setImage(Image::named(normal));
      if (!selected.empty()) tab->setSelectedImage(Image::named(selected));
    }
    nav->setNavigationBarHidden(false);
    tabs.push_back(nav);
    *slot = nav;
  }
  // If two categories have the same kind, both appear in the bar, but the member for that kind
  // refers to the later one.
  setViewControllers(tabs);
}

// Ignores an index outside the current tabs, which handleSingleTap relies on for a tap at the very
// edge of the bar.
void QXMainControl::selectTab(int index) {
  if (index >= 0 && index < static_cast<int>(viewControllers().size())) setSelectedIndex(index);
}

// Renews the drawer's gesture masks after each selection made through this method.
void QXMainControl::setSelectedIndex(int index) {
  TabBarController::setSelectedIndex(index);
  setNoHighlightTabBar();
}

void QXMainControl::setNoHighlightTabBar() {
  // The platform's bar draws no highlight of its own; only the drawer's gestures matter.
  for (ViewController* p = parentViewController(); p; p = p->parentViewController()) {
    // Looks upwards for the nearest enclosing drawer and stops there; with no drawer among the
    // parents nothing happens.
    if (auto* drawer = dynamic_cast<DrawerController*>(p)) {
      drawer->setOpenDrawerGestureModeMask(kOpenGestures);
      drawer->setCloseDrawerGestureModeMask(kCloseGestures);
      return;
    }
  }
}

void QXMainControl::viewDidLoad() {
  TabBarController::viewDidLoad();
  TabBar* bar = tabBar();
  // Both recognisers may fire for the same touches, so a single tap need not wait to see whether a
  // second follows. By the time a double tap is handled, its taps have been able to select the tab
  // that handleDoubleTap then scrolls.
  auto single = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& g) {
    handleSingleTap(g.locationIn(tabBar()).x);
  });
  auto twice = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) {
    handleDoubleTap();
  });
  twice->setNumberOfTapsRequired(2);
  auto both = [](GestureRecognizer&, GestureRecognizer&) { return true; };
  single->shouldRecognizeSimultaneously = both;
  twice->shouldRecognizeSimultaneously = both;
  bar->addGestureRecognizer(single);
  bar->addGestureRecognizer(twice);
}

// Turns the tap's x into a tab index by dividing the bar into equal parts: with 4 tabs on a width
// of 320, x = 200 gives 2.5, cut to index 2. At x = 320 the result is 4, which selectTab ignores.
void QXMainControl::handleSingleTap(double x) {
  double width = view()->bounds().size.width;
  int count = static_cast<int>(viewControllers().size());
  // Guards the division below against a view that has no width yet.
  if (width <= 0 || count == 0) return;
  int index = static_cast<int>(x * count / width);
  selectTab(index);
  setScrollLabelRestart();
}

// Acts only when the selected tab's top screen is one of the two that can scroll to the top; a
// detail screen pushed over them is left alone.
void QXMainControl::handleDoubleTap() {
  auto* nav = dynamic_cast<NavigationController*>(selectedViewController());
  if (!nav) return;
  ViewController* top = nav->topViewController();
  if (auto* home = dynamic_cast<QXGetRecommendControl*>(top)) home->scrollToTop();
  else if (auto* browse = dynamic_cast<QXSliderBrowseController*>(top)) browse->scrollToTop();
}

void QXMainControl::setScrollLabelRestart() {
  qx::NotificationCenter::Default().Post("RestartScrollLabel", nullptr, {});
}

void QXMainControl::viewWillAppear(bool animated) {
  TabBarController::viewWillAppear(animated);
  // The outer navigation bar is hidden unless a push is waiting to be opened. This runs before
  // viewDidAppear clears that flag, so the bar is already showing when the push screen goes on.
  if (QXAppShell* d = QXAppShell::Shared()) {
    d->setTagsAlias();
    if (d->navigationController)
      d->navigationController->setNavigationBarHidden(
          qx::UserDefaults::Standard().GetString("OpenPush") != "1");
  }
}

void QXMainControl::viewDidAppear(bool animated) {
  TabBarController::viewDidAppear(animated);
  qx::UserDefaults& defaults = qx::UserDefaults::Standard();
  if (defaults.GetString("OpenPush") != "1") return;
  std::string type = defaults.GetString("PushType");
  if (type == "position_course") return;  // the learning tab's content page opens it
  // Cleared before the checks, so a refused push is not tried again each time the tabs appear. The
  // course type has returned above with the flag still set, because another page has yet to read
  // it.
  defaults.Remove("OpenPush");
  // Only what the push handling accepted reaches the screen.
  std::string id = defaults.GetString("PushID");
  if (!QXAppShell::IsKnownPushType(type) || !QXAppShell::IsPlainPushId(id))
    return;
  NavigationController* nav = navigationController();
  if (!nav) return;
  auto screen = ViewController::make<QXGetNewControl>();
  screen->setTitle(qx::LocalizedString("lastpush"));
  screen->sType = type;
  screen->sId = id;
  screen->bAppStateIsBackground = bIsPush;
  // Pushed without animation because the tabs themselves have only just appeared.
  nav->pushViewController(screen, false);
}
