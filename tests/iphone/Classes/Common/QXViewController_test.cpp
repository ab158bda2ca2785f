// The base screen: bar content per system version, the tab bar rule on appearance, going back
// (the push flag written only for screens opened from a push), the cell finder, rotation.
#include "iphone/Classes/Common/QXViewController.h"

#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/drawercontroller.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/tabbarcontroller.h"
#include "platform/ui/controllers/tableview.h"
#include "tests/iphone/Classes/uifoundtest.h"

namespace uifound_test {
namespace {

using namespace qx::ui;

using BaseScreenTest = UIFoundTest;

// The screen is built from scratch for each version, and the bar items, height and title label are
// read after view() has been called. The insets are in top, left, bottom, right order, so -20 in
// second place pulls the image 20 points left.
TEST_F(BaseScreenTest, BarContentFollowsTheSystemVersion) {
  struct Case { const char* name; const char* system; float barHeight; EdgeInsets left; };
  const Case kCases[] = {
      {"system 7", "7.0", 64, EdgeInsets(0, -20, 0, 0)},
      {"system 6", "6.1", 44, EdgeInsets(0, 0, 0, 0)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Set before the screen is made, so that the version is already in place whenever the screen
    // reads it, at construction or while loading its view.
    Device::setSystemVersion(c.system);
    auto screen = ViewController::make<QXViewController>();
    screen->setTitle("课程");
    screen->view();
    EXPECT_EQ(screen->navigationBar_height, c.barHeight);
    EXPECT_EQ(screen->view()->backgroundColor(), Color::whiteColor());
    // customView() is typed as a plain view, so the cast checks that the item really holds a
    // Button. ASSERT stops here because the next lines dereference it.
    auto back = std::dynamic_pointer_cast<Button>(screen->navigationItem().leftBarButtonItem()->customView());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->frame(), Rect(0, 0, 40, 44));
    EXPECT_EQ(back->imageEdgeInsets(), c.left);
    // The argument picks the side: on 7.0 true gives (0, -20, 0, 0) for a left item and false the
    // mirror image (0, 0, 0, -20). On 6.1 both are zero. The height works as the version marker
    // here, 64 being 44 plus the extra 20.
    EXPECT_EQ(screen->itemFitDifferentVersion(true), c.left);
    EXPECT_EQ(screen->itemFitDifferentVersion(false),
              c.barHeight == 64 ? EdgeInsets(0, 0, 0, -20) : EdgeInsets(0, 0, 0, 0));
    ASSERT_TRUE(screen->titleLabel);
    EXPECT_EQ(screen->navigationItem().titleView(), screen->titleLabel);
    EXPECT_EQ(screen->titleLabel->frame(), Rect(0, 0, 200, 44));
    EXPECT_EQ(screen->titleLabel->text(), "课程");
    EXPECT_EQ(screen->titleLabel->textColor(), Color::rgb255(200, 21, 45));
    EXPECT_EQ(screen->titleLabel->font(), Font::systemFont(20));
    EXPECT_EQ(screen->titleLabel->textAlignment(), TextAlignment::Center);
    // The chain is false only when all three fields are null, so the back button of a plain screen
    // is reachable through its navigation item and not through these fields.
    EXPECT_FALSE(screen->leftButton || screen->rightButtton || screen->backButton);
  }
}

// Each case starts with the flag at "1", in memory and on file, and leaves by the real back
// button. Only the screen marked bIsPush may turn it to "0"; the ordinary one must leave the "1"
// alone.
TEST_F(BaseScreenTest, GotoBackWritesOpenPushOnlyForAScreenOpenedFromAPush) {
  struct Case { const char* name; bool fromPush; };
  const Case kCases[] = {{"from a push", true}, {"ordinary", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qx::UserDefaults::Standard().SetString("OpenPush", "1");
    qx::UserDefaults::Standard().Synchronize();
    auto root = ViewController::make<QXViewController>();
    auto nav = std::make_shared<NavigationController>(root);
    window->setRootViewController(nav);
    auto screen = ViewController::make<QXViewController>();
    // Set before the push, so the mark is there through the screen's whole time on the stack.
    screen->bIsPush = c.fromPush;
    nav->pushViewController(screen, false);
    UITestDriver::settle();
    // The loading view hangs on a child of the screen, not on the screen's own view. Going back
    // must still take it down, which the currentNull check after the tap relies on.
    auto host = View::make<View>(Rect(0, 0, 320, 300));
    screen->view()->addSubview(host);
    tool::ShowActivityIndicator(host.get());

    // The user taps the back button in the bar.
    auto back = screen->navigationItem().leftBarButtonItem()->customView();
    // A hidden button could not be tapped by a user, so the tap means something only once this
    // holds.
    ASSERT_TRUE(UITestDriver::isVisible(back.get()));
    UITestDriver::tap(back.get());
    UITestDriver::advance(1);
    EXPECT_EQ(nav->topViewController(), root.get());
    EXPECT_EQ(tool::loadingView(), nullptr);
    qx::UserDefaults fresh(qx::UserDefaults::Standard().path());  // what reached the file
    EXPECT_EQ(fresh.GetString("OpenPush"), c.fromPush ? "0" : "1");
    EXPECT_EQ(qx::UserDefaults::Standard().GetString("OpenPush"), c.fromPush ? "0" : "1");
  }
}

// On 7.0 the bar ends up as the inverse of bIsShowTabbar. The first row starts hidden, so the
// screen has to bring the bar back; the 6.1 row starts shown and must stay so although the screen
// does not ask for it.
TEST_F(BaseScreenTest, TabBarShowsOnlyForScreensThatAskOnSystemSevenAndLater) {
  struct Case { const char* name; const char* system; bool show; bool startHidden; bool hidden; };
  const Case kCases[] = {
      {"asks to show",    "7.0", true,  true,  false},
      {"default hides",   "7.0", false, false, true},
      {"system 6 leaves", "6.1", false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Device::setSystemVersion(c.system);
    auto screen = ViewController::make<QXViewController>();
    screen->bIsShowTabbar = c.show;
    // Takes index 0, so the screen under test is not the selected one until setSelectedIndex(1)
    // makes it appear.
    auto other = ViewController::make<QXViewController>();
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({other, screen});
    tabs->setTabBarHidden(c.startHidden);
    window->setRootViewController(tabs);
    UITestDriver::settle();
    tabs->setSelectedIndex(1);
    UITestDriver::advance(0.5);
    EXPECT_EQ(tabs->isTabBarHidden(), c.hidden);
    // c.system is a char pointer; wrapping it in std::string compares the text instead of the
    // address.
    if (std::string(c.system) == "7.0") { EXPECT_EQ(screen->hidesBottomBarWhenPushed(), !c.show); }
  }
}

// A tab's root screen has nowhere to go back to: its back button is not shown. The same
// kind of screen pushed over another, or at the root of a navigation presented on its own
// (the share screens), keeps it.
TEST_F(BaseScreenTest, ATabsRootScreenShowsNoBackButton) {
  auto backOf = [](QXViewController& s) { return s.navigationItem().leftBarButtonItem()->customView(); };
  auto root = ViewController::make<QXViewController>();
  auto pushed = ViewController::make<QXViewController>();
  auto nav = std::make_shared<NavigationController>(root);
  auto tabs = std::make_shared<TabBarController>();
  tabs->setViewControllers({nav});
  window->setRootViewController(tabs);
  UITestDriver::settle();
  // The item and its button exist even on a tab's root, so the next check is about a button that
  // is present but not visible.
  ASSERT_TRUE(backOf(*root));
  EXPECT_FALSE(UITestDriver::isVisible(backOf(*root).get())) << "a tab's root";
  nav->pushViewController(pushed, false);
  UITestDriver::settle();
  EXPECT_TRUE(UITestDriver::isVisible(backOf(*pushed).get())) << "pushed over the root";

  // This screen is also the first in its navigation, yet it keeps the button. What decides is the
  // tab bar around the navigation, not the depth of the stack.
  auto alone = ViewController::make<QXViewController>();
  window->setRootViewController(std::make_shared<NavigationController>(alone));
  UITestDriver::settle();
  EXPECT_TRUE(UITestDriver::isVisible(backOf(*alone).get())) << "a navigation of its own";
}

// Two results are covered: the enclosing cell when there is one, otherwise an ancestor a set
// number of levels up, which depends on the system version.
TEST_F(BaseScreenTest, ButtonSuperCellFindsTheCellOrAnAncestor) {
  auto screen = ViewController::make<QXViewController>();
  auto cell = std::make_shared<TableViewCell>();
  auto inner = View::make<View>();
  auto button = std::make_shared<Button>();
  cell->contentView()->addSubview(inner);
  inner->addSubview(button);
  EXPECT_EQ(screen->buttonSuperCell(button.get()), cell.get());

  // The chain is a > b > d > lone with no cell in it. On 7.0 the answer is the third ancestor (d,
  // b, a), on 6.0 the second (d, b).
  auto a = View::make<View>(), b = View::make<View>(), d = View::make<View>();
  auto lone = std::make_shared<Button>();
  a->addSubview(b);
  b->addSubview(d);
  d->addSubview(lone);
  Device::setSystemVersion("7.0");
  EXPECT_EQ(screen->buttonSuperCell(lone.get()), a.get());
  // The same screen and the same views now give another answer, so the version is read at each
  // call and must not be cached in the screen.
  Device::setSystemVersion("6.0");
  EXPECT_EQ(screen->buttonSuperCell(lone.get()), b.get());
}

// The screen sits inside a navigation controller, so the drawer is not its direct parent and has
// to be found further up. The second between the two calls lets the first slide end before the
// toggle back.
TEST_F(BaseScreenTest, LeftClickActionTogglesTheDrawerThatHoldsTheScreen) {
  auto screen = ViewController::make<QXViewController>();
  auto nav = std::make_shared<NavigationController>(screen);
  auto menu = ViewController::make<ViewController>();
  auto drawer = std::make_shared<DrawerController>(nav, menu);
  window->setRootViewController(drawer);
  UITestDriver::settle();
  screen->leftClickAction();
  UITestDriver::advance(1);
  EXPECT_EQ(drawer->openSide(), DrawerSide::Left);
  screen->leftClickAction();
  UITestDriver::advance(1);
  EXPECT_EQ(drawer->openSide(), DrawerSide::None);
  // Outside a drawer nothing happens.
  auto alone = ViewController::make<QXViewController>();
  alone->leftClickAction();
}

// The mask is compared as a whole, so adding any further orientation fails here. Upside down is
// refused as well, although it is also a portrait position.
TEST_F(BaseScreenTest, ScreensArePortraitOnly) {
  auto screen = ViewController::make<QXViewController>();
  EXPECT_EQ(screen->supportedInterfaceOrientations(), unsigned(OrientationPortrait));
  EXPECT_FALSE(screen->shouldAutorotate());
  EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(OrientationPortrait));
  EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(OrientationLandscapeLeft));
  EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(OrientationPortraitUpsideDown));
}

}  // namespace
}  // namespace uifound_test
