// Navigation, tab bar and modal presentation: the order of the life-cycle calls (a recorded
// trace), when popped and dismissed controllers are destroyed, and the bars' buttons.
#include "platform/ui/controllers/navigationcontroller.h"

#include <algorithm>

#include "platform/ui/controllers/tabbarcontroller.h"
#include "tests/platform/ui/controllers/ctltest.h"

namespace qx::ui::test {
namespace {

class NavigationTest : public ControllerTest {};

TEST_F(NavigationTest, PushAndPopSendAppearanceInOrderAndReleaseThePopped) {
  auto a = Make("A");
  a->setTitle("A");
  auto nav = std::make_shared<NavigationController>(a);
  window->setRootViewController(nav);
  EXPECT_EQ(Take(), (Trace{"A.load", "A.willAppear", "A.didAppear"}));

  struct Case {
    const char* name;
    bool animated;
  };
  const Case kCases[] = {{"animated", true}, {"immediate", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    {
      auto b = Make("B");
      nav->pushViewController(b, c.animated);
      EXPECT_EQ(nav->topViewController(), b.get());
      EXPECT_EQ(b->navigationController(), nav.get());
    }
    Trace expectPush = {"B.load", "A.willDisappear", "B.willAppear"};
    if (c.animated) {
      EXPECT_EQ(Take(), expectPush) << "did-calls wait for the slide";
      UITestDriver::advance(1);
      EXPECT_EQ(Take(), (Trace{"A.didDisappear", "B.didAppear"}));
    } else {
      expectPush.insert(expectPush.end(), {"A.didDisappear", "B.didAppear"});
      EXPECT_EQ(Take(), expectPush);
    }
    EXPECT_EQ(a->view()->superview(), nullptr) << "the covered view leaves the tree";

    nav->popViewController(c.animated);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    if (c.animated) {
      EXPECT_EQ(Take(), (Trace{"B.willDisappear", "A.willAppear"})) << "not released while sliding out";
      UITestDriver::advance(1);
    }
    Trace tail = {"B.didDisappear", "A.didAppear", "B.dealloc"};
    Trace got = Take();
    if (!c.animated) tail.insert(tail.begin(), {"B.willDisappear", "A.willAppear"});
    EXPECT_EQ(got, tail);
  }
}

TEST_F(NavigationTest, PopToRootReleasesEveryPoppedControllerAfterTheSlide) {
  auto nav = std::make_shared<NavigationController>(Make("A"));
  window->setRootViewController(nav);
  nav->pushViewController(Make("B"), false);
  nav->pushViewController(Make("C"), false);
  Take();
  auto popped = nav->popToRootViewController(true);
  ASSERT_EQ(popped.size(), 2u);
  popped.clear();
  EXPECT_EQ(Take(), (Trace{"C.willDisappear", "A.willAppear"}));
  UITestDriver::advance(1);
  Trace t = Take();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0], "C.didDisappear");
  EXPECT_EQ(t[1], "A.didAppear");
  EXPECT_EQ(std::count(t.begin(), t.end(), "B.dealloc"), 1);
  EXPECT_EQ(std::count(t.begin(), t.end(), "C.dealloc"), 1);
  EXPECT_EQ(std::count(t.begin(), t.end(), "B.willAppear"), 0) << "a controller popped from below never shows";
}

TEST_F(NavigationTest, BackButtonPopsAndShowsThePreviousTitle) {
  auto a = Make("A");
  a->setTitle("首页");
  auto nav = std::make_shared<NavigationController>(a);
  window->setRootViewController(nav);
  auto b = Make("B");
  b->setTitle("详情");
  nav->pushViewController(b, false);
  b.reset();
  UITestDriver::settle();
  EXPECT_NE(UITestDriver::find("Label", "详情"), nullptr);
  View* back = UITestDriver::find("Button", "\u2039 首页");
  ASSERT_NE(back, nullptr);
  Take();
  UITestDriver::tap(back);
  UITestDriver::advance(1);
  EXPECT_EQ(Take(), (Trace{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear", "B.dealloc"}));
  EXPECT_EQ(nav->navigationBar()->backButton(), nullptr);
}

TEST_F(NavigationTest, BarItemsAndTitleViewFollowTheTopController) {
  auto a = Make("A");
  a->setTitle("首页");
  int edits = 0;
  a->navigationItem().setRightBarButtonItem(BarButtonItem::withTitle("编辑", [&](BarButtonItem&) { ++edits; }));
  auto nav = std::make_shared<NavigationController>(a);
  window->setRootViewController(nav);
  UITestDriver::settle();
  NavigationBar* bar = nav->navigationBar();
  ASSERT_NE(bar->rightItemView(), nullptr);
  UITestDriver::tap(bar->rightItemView());
  EXPECT_EQ(edits, 1);
  EXPECT_EQ(bar->titleView()->displayText(), "首页");

  // A custom title view replaces the text; the next controller brings its own items.
  auto custom = View::make<Label>(Rect(0, 0, 120, 30));
  custom->setText("自定义");
  a->navigationItem().setTitleView(custom);
  UITestDriver::settle();
  EXPECT_EQ(bar->titleView(), custom.get());
  EXPECT_NEAR(custom->frame().midX(), bar->bounds().midX(), 0.5);
  auto b = Make("B");
  b->setTitle("详情");
  nav->pushViewController(b, false);
  UITestDriver::settle();
  EXPECT_EQ(bar->rightItemView(), nullptr);
  EXPECT_NE(bar->backButton(), nullptr);
  EXPECT_EQ(bar->titleView()->displayText(), "详情");
  EXPECT_FALSE(custom->isDescendantOf(bar));
  nav->popViewController(false);
  UITestDriver::settle();
  EXPECT_EQ(bar->titleView(), custom.get());
  ASSERT_NE(bar->rightItemView(), nullptr);
  UITestDriver::tap(bar->rightItemView());
  EXPECT_EQ(edits, 2);
}

TEST_F(NavigationTest, CancelledInteractivePopKeepsTheTopAndTellsBothBack) {
  auto nav = std::make_shared<NavigationController>(Make("A"));
  window->setRootViewController(nav);
  nav->pushViewController(Make("B"), false);
  Take();
  ASSERT_TRUE(nav->beginInteractivePop());
  nav->updateInteractivePop(0.3);
  nav->finishInteractivePop(false);
  EXPECT_EQ(Take(), (Trace{"B.willDisappear", "A.willAppear", "B.willAppear", "A.willDisappear", "B.didAppear",
                           "A.didDisappear"}));
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  ASSERT_TRUE(nav->beginInteractivePop());
  nav->finishInteractivePop(true);
  EXPECT_EQ(Take(), (Trace{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear", "B.dealloc"}));
}

TEST_F(NavigationTest, PresentAndDismissCoverTheScreenAndRunTheirCompletionsOnce) {
  auto a = Make("A");
  auto nav = std::make_shared<NavigationController>(a);
  window->setRootViewController(nav);
  Take();
  int presented = 0, dismissed = 0;
  {
    auto m = Make("M");
    a->presentViewController(m, true, [&] { ++presented; });
    EXPECT_EQ(nav->presentedViewController(), m.get()) << "the window's root presents";
  }
  EXPECT_EQ(Take(), (Trace{"M.load", "M.willAppear", "A.willDisappear"}));
  EXPECT_EQ(presented, 0);
  UITestDriver::advance(1);
  EXPECT_EQ(Take(), (Trace{"M.didAppear", "A.didDisappear"}));
  EXPECT_EQ(presented, 1);
  EXPECT_TRUE(nav->view()->isHidden()) << "the covered screen neither draws nor takes touches";

  nav->presentedViewController()->dismissViewController(true, [&] { ++dismissed; });
  EXPECT_EQ(Take(), (Trace{"M.willDisappear", "A.willAppear"}));
  UITestDriver::advance(1);
  EXPECT_EQ(Take(), (Trace{"M.didDisappear", "A.didAppear", "M.dealloc"}));
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(presented, 1);
  EXPECT_EQ(nav->presentedViewController(), nullptr);
  EXPECT_FALSE(nav->view()->isHidden());
}

class TabDelegate : public TabBarControllerDelegate {
 public:
  bool allow = true;
  std::vector<int> did;
  bool shouldSelectViewController(TabBarController&, ViewController&) override { return allow; }
  void didSelectViewController(TabBarController& tab, ViewController&) override { did.push_back(tab.selectedIndex()); }
};

TEST_F(NavigationTest, TabTapsSwitchWithAppearanceCallsAndTheDelegateCanRefuse) {
  auto tab = std::make_shared<TabBarController>();
  auto a = Make("A");
  a->setTitle("学习");
  auto b = Make("B");
  b->setTitle("我的");
  b->tabBarItem().setBadgeValue("3");
  tab->setViewControllers({a, b});
  TabDelegate d;
  tab->setDelegate(&d);
  window->setRootViewController(tab);
  EXPECT_EQ(Take(), (Trace{"A.load", "A.willAppear", "A.didAppear"}));
  EXPECT_EQ(b->isViewLoaded(), false);
  EXPECT_EQ(tab->tabBar()->frame().height(), TabBar::kHeight);

  d.allow = false;
  UITestDriver::settle();
  UITestDriver::tap(UITestDriver::find("TabBarButton", "我的"));
  EXPECT_EQ(tab->selectedIndex(), 0);
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(d.did.empty());

  d.allow = true;
  UITestDriver::tap(UITestDriver::find("TabBarButton", "我的"));
  EXPECT_EQ(tab->selectedIndex(), 1);
  EXPECT_EQ(Take(), (Trace{"A.willDisappear", "B.load", "B.willAppear", "A.didDisappear", "B.didAppear"}));
  EXPECT_EQ(d.did, (std::vector<int>{1}));
  EXPECT_EQ(b->view()->frame().height(), Screen::bounds().height() - TabBar::kHeight);
  EXPECT_EQ(a->tabBarController(), tab.get());
}

TEST_F(NavigationTest, PushingAControllerThatHidesTheTabBarHidesIt) {
  auto tab = std::make_shared<TabBarController>();
  auto nav = std::make_shared<NavigationController>(Make("A"));
  tab->setViewControllers({nav});
  window->setRootViewController(tab);
  auto b = Make("B");
  b->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(b, false);
  EXPECT_TRUE(tab->isTabBarHidden());
  nav->popViewController(false);
  EXPECT_FALSE(tab->isTabBarHidden());
}

}  // namespace
}  // namespace qx::ui::test
