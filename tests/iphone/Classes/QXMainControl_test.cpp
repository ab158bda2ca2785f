// The main tab bar built from a category tree: tabs by type without case and in the server's
// order, their titles and tags, selection by tap position, the double tap, and the pending
// push left to the learning tab; the tabs' navigation controller and its swipe-back rule.
#include "iphone/Classes/QXMainControl.h"

#include <tinyxml.h>

#include "iphone/Classes/Common/QXNavigationController.h"
#include "iphone/Classes/QXGetNewControl.h"
#include "iphone/Classes/QXPlayerControl.h"
#include "iphone/Classes/QXSliderBrowseController.h"
#include "tests/iphone/Classes/QuorbelShellTest.h"

namespace {

using namespace qx::ui;

// Wraps the outlines in a successful reply to command 200 and hands it straight to the category
// singleton, with no server involved. Call it before making a QXMainControl, which builds its tabs
// from that tree. A later call replaces the tree: the tests that load one category at a time count
// on finding one tab.
void LoadTops(const std::string& tops) {
  std::string xml = "<root no=\"200\" errno=\"0\">" + tops + "</root>";
  TiXmlDocument doc;
  doc.Parse(xml.c_str());
  QXCategory::GetInstance()->OnSessionCmd(200, 0, &doc);
}

// The values go into the XML as they are, so they must not contain quotes, ampersands or angle
// brackets.
std::string Outline(const char* id, const char* type, const char* title) {
  return std::string("<outline id=\"") + id + "\" type=\"" + type + "\" title=\"" + title + "\"/>";
}

class MainControlTest : public shell_test::ShellTest {};

TEST_F(MainControlTest, TabsFollowTheServersTopCategories) {
  LoadTops(Outline("1", "news", "资讯") + Outline("2", "app", "应用") + Outline("3", "course", "学习"));
  auto main = ViewController::make<QXMainControl>();
  // Three categories give two tabs, because the type "app" has no tab.
  ASSERT_EQ(2u, main->viewControllers().size());
  EXPECT_EQ(0, main->viewControllers()[0]->tabBarItem().tag());
  // The tag is the position in the server's list, with skipped categories counted: the course tab
  // is second in the bar but third in the list, so its tag is 2 and not 1.
  EXPECT_EQ(2, main->viewControllers()[1]->tabBarItem().tag()) << "the server's position";
  // A tab holds a navigation controller, and the actual screen is the root of that stack.
  auto* nav = dynamic_cast<QXNavigationController*>(main->viewControllers()[0].get());
  ASSERT_NE(nullptr, nav);
  auto* news = dynamic_cast<QXSliderBrowseController*>(nav->viewControllers()[0].get());
  ASSERT_NE(nullptr, news);
  EXPECT_STREQ("news", news->flag());
}

TEST_F(MainControlTest, TypesMatchWithoutCaseAndSomeTitlesAreFixed) {
  struct Case { const char* name; const char* type; const char* title; const char* expect; };
  // The first two rows keep the title the server sent. The last two replace it: 个人 becomes 我的 and
  // 问答 becomes 图书馆.
  const Case kCases[] = {
      {"capital course", "COURSE", "学习", "学习"},
      {"lower-case home", "recommend", "首页", "首页"},
      {"my centre", "mycenter", "个人", "我的"},
      {"library", "qa", "问答", "图书馆"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LoadTops(Outline("1", c.type, c.title));
    // A new controller for each case, since the tabs come from the tree as it was loaded just
    // before.
    auto main = ViewController::make<QXMainControl>();
    ASSERT_EQ(1u, main->viewControllers().size());
    EXPECT_EQ(c.expect, main->viewControllers()[0]->tabBarItem().title());
  }
  // A title alone would not show that the capital type was taken for the learning tab, so the
  // pointer kept for that tab is checked as well.
  LoadTops(Outline("1", "COURSE", "学习"));
  auto main = ViewController::make<QXMainControl>();
  EXPECT_NE(nullptr, main->learnNavigationController);
}

// Every tab shows a picture of its own above its title: in the bar's grey while not chosen, in
// the theme's red once chosen (the chat tab keeps one picture for both).
TEST_F(MainControlTest, EveryTabHasItsPictureGreyAndRedWhenChosen) {
  LoadTops(Outline("1", "course", "学习") + Outline("2", "news", "资讯") + Outline("3", "Recommend", "首页") +
           Outline("4", "interaction", "互动") + Outline("5", "qa", "图书馆") + Outline("6", "mycenter", "我的"));
  auto main = ViewController::make<QXMainControl>();
  ASSERT_EQ(6u, main->viewControllers().size());
  // The most opaque pixel's colour: what the picture is drawn in.
  auto ink = [](const ImagePtr& img) {
    // Starting from alpha 0, the first pixel with any opacity takes over, and the half-transparent
    // edge pixels lose to the solid ones. A fully transparent picture returns clear and fails the
    // opacity check below.
    Color best = Color::clear();
    for (int y = 0; y < img->pixelHeight(); ++y)
      for (int x = 0; x < img->pixelWidth(); ++x)
        if (img->pixelAt(x, y).a() > best.a()) best = img->pixelAt(x, y);
    return best;
  };
  // Plain pointers are enough here, as the tabs of main keep the pictures alive through the loop.
  std::vector<const Image*> seen;
  for (const ViewControllerPtr& tab : main->viewControllers()) {
    const TabBarItem& item = tab->tabBarItem();
    SCOPED_TRACE(item.title());
    ASSERT_NE(nullptr, item.image()) << "a picture for the tab";
    EXPECT_EQ(Size(30, 30), item.image()->size());
    Color grey = ink(item.image());
    EXPECT_GT(grey.a(), 0.9);
    EXPECT_NEAR(grey.r(), grey.b(), 0.05) << "grey, not tinted";
    // Compares the objects, not their pixels: two tabs sharing one picture object fail.
    for (const Image* other : seen) EXPECT_NE(other, item.image().get()) << "each tab its own";
    seen.push_back(item.image().get());
    // The chat tab has passed the size, grey and uniqueness checks by now; only the red picture is
    // left out for it.
    if (item.title() == "互动") continue;
    ASSERT_NE(nullptr, item.selectedImage());
    Color red = ink(item.selectedImage());
    // Colour parts run from 0 to 1, so red is expected near 0.784 and green near 0.078. The
    // tolerance of 0.05 is about 13 steps out of 255.
    EXPECT_NEAR(200 / 255.0, red.r(), 0.05);
    EXPECT_NEAR(20 / 255.0, red.g(), 0.05);
  }
}

TEST_F(MainControlTest, TapPositionSelectsAndDoubleTapScrollsToTop) {
  LoadTops(Outline("1", "news", "a") + Outline("2", "course", "b") + Outline("3", "kb", "c") +
           Outline("4", "mycenter", "d"));
  auto main = ViewController::make<QXMainControl>();
  // Fixes the width that the tap positions are measured against: 320 points over four tabs is 80
  // points each.
  main->view()->setFrame(Rect(0, 0, 320, 480));
  struct Case { const char* name; double x; int tab; };
  // With 80 points a tab, 150 / 80 = 1.875 falls in tab 1, 319 / 80 = 3.99 in tab 3, and 0 in tab
  // 0. The order makes each tap change the selection.
  const Case kCases[] = {{"x 150", 150, 1}, {"x 319", 319, 3}, {"x 0", 0, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    main->handleSingleTap(c.x);
    EXPECT_EQ(c.tab, main->selectedIndex());
  }
  main->handleSingleTap(100);  // the learning tab
  // The selected controller is the tab's navigation controller, so the browse screen is found at
  // the top of its stack.
  auto* nav = dynamic_cast<NavigationController*>(main->selectedViewController());
  auto* browse = dynamic_cast<QXSliderBrowseController*>(nav->topViewController());
  ASSERT_NE(nullptr, browse);
  main->handleDoubleTap();  // a tab without columns has nothing to scroll
  EXPECT_EQ(browse, nav->topViewController());
}

TEST_F(MainControlTest, TapsOnTheBarSelectAndTheBarStaysOnScreen) {
  LoadTops(Outline("1", "news", "a") + Outline("2", "course", "b"));
  auto main = ViewController::make<QXMainControl>();
  // This test sends real touches, which need the bar laid out in a visible window; the test above
  // calls the tap handler directly.
  auto window = std::make_shared<Window>();
  window->setRootViewController(main);
  window->makeKeyAndVisible();
  UITestDriver::advance(0.5);
  TabBar* bar = main->tabBar();
  double y = bar->bounds().size.height / 2;
  // The result of tapAt is checked because null means the touch reached nothing. On a bar 320
  // points wide two tabs take 160 each, so 240 is the middle of the second one.
  ASSERT_NE(nullptr, UITestDriver::tapAt(bar, Point(240, y))) << "the bar stays on screen";
  UITestDriver::advance(1);
  EXPECT_EQ(1, main->selectedIndex());
  // Going back to the first tab shows that the selection follows taps both ways.
  UITestDriver::tapAt(bar, Point(20, y));
  UITestDriver::advance(1);
  EXPECT_EQ(0, main->selectedIndex());
}

TEST_F(MainControlTest, PositionCoursePushIsLeftToTheLearningTab) {
  LoadTops(Outline("1", "course", "学习"));
  auto main = ViewController::make<QXMainControl>();
  // Gives the tab bar a stack to push on. A size of 1 then means that nothing was pushed, and 2
  // that one screen was.
  auto root = ViewController::make<NavigationController>(main);
  qx::UserDefaults& d = qx::UserDefaults::Standard();
  d.SetString("OpenPush", "1");
  d.SetString("PushType", "position_course");
  main->viewDidAppear(false);
  EXPECT_EQ(1u, root->viewControllers().size()) << "nothing pushed";
  // The mark stays set, so the learning tab can still find the pending push.
  EXPECT_EQ("1", d.GetString("OpenPush"));
  d.SetString("PushType", "exam");
  d.SetString("PushID", "e-1");
  // The same controller appears a second time, now with a type it handles itself. Opening the
  // screen uses up the mark, so the next appearance does not open it again.
  main->viewDidAppear(false);
  ASSERT_EQ(2u, root->viewControllers().size());
  EXPECT_NE(nullptr, dynamic_cast<QXGetNewControl*>(root->viewControllers()[1].get()));
  EXPECT_FALSE(d.Has("OpenPush"));
}

TEST_F(MainControlTest, SwipeBackOnlyOverAFinishedTransitionAndNeverOverThePlayer) {
  auto nav = ViewController::make<QXNavigationController>(ViewController::make<ViewController>());
  // Loads the view before its swipe recognizer is asked for.
  nav->view();
  GestureRecognizer* swipe = nav->interactivePopGestureRecognizer();
  ASSERT_NE(nullptr, swipe);
  // With only the root on the stack there is nothing to go back to.
  EXPECT_FALSE(nav->gestureRecognizerShouldBegin(*swipe)) << "at the root";
  auto window = std::make_shared<Window>();
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  // The push is animated and no time has passed since, so the next check falls in the middle of
  // the transition. Starting a pop there would put two transitions on one stack.
  nav->pushViewController(ViewController::make<ViewController>(), true);
  EXPECT_FALSE(nav->gestureRecognizerShouldBegin(*swipe)) << "during the push";
  UITestDriver::advance(1);
  EXPECT_TRUE(nav->gestureRecognizerShouldBegin(*swipe)) << "once shown";
  nav->pushViewController(ViewController::make<QXPlayerControl>(), false);
  UITestDriver::advance(1);
  EXPECT_FALSE(nav->gestureRecognizerShouldBegin(*swipe)) << "over the player";
  // Back to an ordinary screen: a swipe from the left edge pops it.
  nav->popViewController(false);
  UITestDriver::advance(1);
  ASSERT_EQ(2u, nav->viewControllers().size());
  // Both drags go to the right; what differs is the start. This one begins at x 160, well inside
  // the screen, and the stack keeps its two screens. The later one begins at x 5, at the edge, and
  // pops.
  UITestDriver::drag(nav->view(), Point(160, 300), 150, 0);
  UITestDriver::advance(1);
  EXPECT_EQ(2u, nav->viewControllers().size()) << "a pan inside the screen is not a swipe-back";
  UITestDriver::drag(nav->view(), Point(5, 300), 250, 0);
  UITestDriver::advance(1);
  EXPECT_EQ(1u, nav->viewControllers().size()) << "the swipe from the edge popped";
  nav->pushViewController(ViewController::make<ViewController>(), false);
  UITestDriver::advance(1);
  TapGestureRecognizer other;
  nav->popViewController(false);
  UITestDriver::advance(1);
  EXPECT_FALSE(nav->gestureRecognizerShouldBegin(other)) << "another gesture";
  // Made without a root controller, it has neither the swipe recognizer nor a delegate, even after
  // its view is loaded.
  auto nib = ViewController::make<QXNavigationController>();
  nib->view();
  EXPECT_EQ(nullptr, nib->interactivePopGestureRecognizer());
  EXPECT_EQ(nullptr, nib->delegate());
}

}  // namespace
