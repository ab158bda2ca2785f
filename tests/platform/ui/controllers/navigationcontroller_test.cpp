// Navigation, tab bar and modal presentation: the order of the life-cycle calls (a recorded
// trace), when popped and dismissed controllers are destroyed, and the bars' buttons.
#include "platform/ui/controllers/navigationcontroller.h"

#include <algorithm>
#include <functional>

#include "platform/ui/controllers/tabbarcontroller.h"
#include "platform/ui/renderer.h"
#include "tests/platform/ui/controllers/ctltest.h"

namespace qx::ui::test {
namespace {

// Puts controllers into a window and compares the life-cycle calls they record with an exact
// expected list. Make builds a controller that records under its name, and Take hands over what
// was recorded since the previous Take, so a test drains the set-up calls before the step it
// examines. Animations run on the test driver's clock: will-calls are read right after the call,
// did-calls after advance. Destruction shows as a dealloc entry, which appears only if the test
// itself holds no reference, hence the inner scopes and resets.
class NavigationTest : public ControllerTest {};

TEST_F(NavigationTest, PushAndPopSendAppearanceInOrderAndReleaseThePopped) {
  auto a = Make("A");
  a->setTitle("A");
  auto nav = std::make_shared<NavigationController>(a);
  window->setRootViewController(nav);
  // Also empties the trace, so the first case below starts from nothing.
  EXPECT_EQ(Take(), (Trace{"A.load", "A.willAppear", "A.didAppear"}));

  struct Case {
    const char* name;
    bool animated;
  };
  // Both cases run on the same navigation controller; the second relies on the first having popped
  // back to A alone.
  const Case kCases[] = {{"animated", true}, {"immediate", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    {
      // The block ends this reference, leaving the navigation controller as owner. With b alive
      // further down, the dealloc entry after the pop would never come.
      auto b = Make("B");
      nav->pushViewController(b, c.animated);
      EXPECT_EQ(nav->topViewController(), b.get());
      EXPECT_EQ(b->navigationController(), nav.get());
    }
    // B.load comes first: the view is loaded by the push, not when the controller is made.
    Trace expectPush = {"B.load", "A.willDisappear", "B.willAppear"};
    if (c.animated) {
      EXPECT_EQ(Take(), expectPush) << "did-calls wait for the slide";
      UITestDriver::advance(1);
      EXPECT_EQ(Take(), (Trace{"A.didDisappear", "B.didAppear"}));
    } else {
      // Without animation there is no clock to advance: all five calls have arrived by the time
      // the push returns.
      expectPush.insert(expectPush.end(), {"A.didDisappear", "B.didAppear"});
      EXPECT_EQ(Take(), expectPush);
    }
    EXPECT_EQ(a->view()->superview(), nullptr) << "the covered view leaves the tree";

    nav->popViewController(c.animated);
    // The stack shrinks at once, even while the popped view is still sliding out.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    if (c.animated) {
      EXPECT_EQ(Take(), (Trace{"B.willDisappear", "A.willAppear"})) << "not released while sliding out";
      UITestDriver::advance(1);
    }
    Trace tail = {"B.didDisappear", "A.didAppear", "B.dealloc"};
    Trace got = Take();
    // In the animated case the will-calls were already taken above. In the immediate case nobody
    // took them, so they stand in front and the list has five entries instead of three.
    if (!c.animated) tail.insert(tail.begin(), {"B.willDisappear", "A.willAppear"});
    EXPECT_EQ(got, tail);
  }
}

TEST_F(NavigationTest, PopToRootReleasesEveryPoppedControllerAfterTheSlide) {
  auto nav = std::make_shared<NavigationController>(Make("A"));
  window->setRootViewController(nav);
  // The controllers are passed as temporaries, so the stack is their owner and the test keeps no
  // reference to delay their end.
  nav->pushViewController(Make("B"), false);
  nav->pushViewController(Make("C"), false);
  Take();
  auto popped = nav->popToRootViewController(true);
  ASSERT_EQ(popped.size(), 2u);
  // The returned list shares ownership and would keep B and C alive. The next check also shows
  // that dropping it destroys neither yet: the trace holds just the two will-calls, with no
  // dealloc.
  popped.clear();
  EXPECT_EQ(Take(), (Trace{"C.willDisappear", "A.willAppear"}));
  UITestDriver::advance(1);
  Trace t = Take();
  // Two did-calls and two deallocs. The order of the deallocs is left open, so they are counted
  // rather than compared by position.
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
  // Gives up the test's reference so that the tap on the back button can end in B.dealloc.
  b.reset();
  UITestDriver::settle();
  EXPECT_NE(UITestDriver::find("Label", "详情"), nullptr);
  View* back = UITestDriver::find("Button", "\u2039 首页");
  ASSERT_NE(back, nullptr);
  Take();
  UITestDriver::tap(back);
  UITestDriver::advance(1);
  // The trace is taken once, after the clock has moved, so will-calls and did-calls stand in one
  // list.
  EXPECT_EQ(Take(), (Trace{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear", "B.dealloc"}));
  // A is the root again and has nothing to go back to.
  EXPECT_EQ(nav->navigationBar()->backButton(), nullptr);
}

TEST_F(NavigationTest, NewBarsTakeTheDefaultLookAndUnsetFieldsKeepTheirOwn) {
  const Color red = Color::rgba(0.8, 15 / 255.0, 48 / 255.0);
  // defaultLook returns a reference to state shared by the bars, so the test starts from an empty
  // look and restores one on its last line. The checks in between are all EXPECT, which do not
  // return early, so that line is reached.
  NavigationBar::defaultLook() = NavigationBarLook();
  auto plain = std::make_shared<NavigationController>(Make("P"));
  // Copies taken before the defaults change, to compare against afterwards.
  const Color ownTint = plain->navigationBar()->barTintColor();
  const Color ownItems = plain->navigationBar()->itemColor();
  NavigationBar::defaultLook().titleColor = red;
  NavigationBar::defaultLook().barTintColor = Color::whiteColor();
  // Built after the change, so its bar has the new look without entering a window; plain was built
  // before and gets it only on line with the window below.
  auto styled = std::make_shared<NavigationController>(Make("S"));
  NavigationBar* bar = styled->navigationBar();
  EXPECT_EQ(bar->titleColor(), red);
  EXPECT_EQ(bar->barTintColor(), Color::whiteColor());
  // The look sets no item colour, so both bars must show the same one, the colour they start with.
  EXPECT_EQ(bar->itemColor(), ownItems) << "an unset field keeps the bar's own";
  EXPECT_EQ(plain->navigationBar()->barTintColor(), ownTint) << "not shown yet";
  window->setRootViewController(plain);
  UITestDriver::settle();
  EXPECT_EQ(plain->navigationBar()->titleColor(), red) << "a bar entering a window takes it";
  NavigationBar::defaultLook() = NavigationBarLook();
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
  // A plain title is also shown through titleView, so the same accessor serves text and custom
  // views.
  EXPECT_EQ(bar->titleView()->displayText(), "首页");

  // A custom title view replaces the text; the next controller brings its own items.
  auto custom = View::make<Label>(Rect(0, 0, 120, 30));
  custom->setText("自定义");
  // Set while the bar is already on the screen; settle gives the bar the chance to take it over.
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
  // The view has left the bar, but A's navigation item still holds it, which is how it can return
  // after the pop.
  EXPECT_FALSE(custom->isDescendantOf(bar));
  nav->popViewController(false);
  UITestDriver::settle();
  EXPECT_EQ(bar->titleView(), custom.get());
  // Asked for again instead of reusing an earlier pointer, because the bar had no right item view
  // while B was on top.
  ASSERT_NE(bar->rightItemView(), nullptr);
  UITestDriver::tap(bar->rightItemView());
  EXPECT_EQ(edits, 2);
}

// Ink: anything clearly darker or more coloured than the bar's near-white background.
int InkIn(const Image& img, const View& v) {
  Rect r = v.convertRectTo(v.bounds(), nullptr);
  int n = 0;
  // Points are doubled to pixels, so the image must have been rendered at scale 2.
  for (int y = static_cast<int>(r.minY() * 2); y < static_cast<int>(r.maxY() * 2); ++y)
    for (int x = static_cast<int>(r.minX() * 2); x < static_cast<int>(r.maxX() * 2); ++x) {
      Color c = img.pixelAt(x, y);
      // The lowest channel decides, so coloured text counts as well as black: the label colour
      // 200, 21, 45 has a high red of 0.78 but a green of 0.08, while a near-white pixel stays
      // above 0.5 in all three.
      if (std::min({c.r(), c.g(), c.b()}) < 0.5) ++n;
    }
  return n;
}

TEST_F(NavigationTest, TitleAndItemsChangedAfterTheBarIsShownAppearOnTheNextPaint) {
  struct Case {
    const char* name;
    const char* labelText;  // the title label's text when the screen appears
    // Receives the controller, its title label and its right item; a case uses the ones it changes
    // and ignores the rest.
    std::function<void(ViewController&, Label& titleLabel, BarButtonItem& right)> change;
    const char* className;  // of the view that must show `text`
    const char* text;
    bool tappable;          // a bar button whose tap must still reach its item
  };
  const Case kCases[] = {
      {"text of a label title view", "", [](ViewController&, Label& l, BarButtonItem&) { l.setText("消息中心"); },
       "Label", "消息中心", false},
      {"font of a label title view", "旧",
       [](ViewController&, Label& l, BarButtonItem&) { l.setFont(Font::boldSystemFont(26)); }, "Label", "旧", false},
      {"controller title", "", [](ViewController& vc, Label&, BarButtonItem&) {
         // The title view has to go first, since a custom view takes the place of the title text.
         vc.navigationItem().setTitleView(nullptr);
         vc.setTitle("设置");
       }, "Label", "设置", false},
      {"new title view", "", [](ViewController& vc, Label&, BarButtonItem&) {
         auto l = View::make<Label>(Rect(0, 0, 100, 44));
         l->setText("新视图");
         vc.navigationItem().setTitleView(l);
       }, "Label", "新视图", false},
      {"left item added", "", [](ViewController& vc, Label&, BarButtonItem&) {
         vc.navigationItem().setLeftBarButtonItem(BarButtonItem::withTitle("取消"));
       }, "Button", "取消", false},
      {"shown item retitled", "", [](ViewController&, Label&, BarButtonItem& r) { r.setTitle("完成"); },
       "Button", "完成", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto a = Make("A");
    // The controller under test is pushed on top of another one, as a screen opened from a list
    // would be, and each case builds both anew.
    auto nav = std::make_shared<NavigationController>(Make("root"));
    window->setRootViewController(nav);
    // A screen that shows its title in its own label and fills it in later.
    auto label = View::make<Label>(Rect(0, 0, 200, 44));
    label->setText(c.labelText);
    label->setTextColor(Color::rgb255(200, 21, 45));
    a->navigationItem().setTitleView(label);
    int taps = 0;
    // The callback refers to a counter local to this round, so the controllers are taken off the
    // window before the round ends.
    auto right = BarButtonItem::withTitle("编辑", [&](BarButtonItem&) { ++taps; });
    a->navigationItem().setRightBarButtonItem(right);
    nav->pushViewController(a, false);
    UITestDriver::settle();
    // Paints once before the change, so the case covers a bar that has already been drawn and not
    // one being built.
    ASSERT_NE(RenderScreen(2), nullptr);
    // Read after the first paint instead of assuming the 200 points the label was made with. The
    // later comparison counts on the bar having fitted the label to its text by now, as one
    // character at size 26 is far narrower than 200.
    double widthBefore = label->frame().width();

    c.change(*a, *label, *right);
    // Rendered straight after the change with no settle in between: the paint itself has to bring
    // the bar up to date.
    ImagePtr img = RenderScreen(2);
    ASSERT_NE(img, nullptr);
    NavigationBar* bar = nav->navigationBar();
    std::string dump = DumpViewTree(*bar);
    // The quotes make the search match a whole text, not a part of a longer one.
    EXPECT_NE(dump.find(std::string("\"") + c.text + "\""), std::string::npos) << dump;
    View* shown = nullptr;
    // The search covers the whole screen, so matches outside the bar are skipped.
    for (View* v : UITestDriver::findAll(c.className, c.text))
      if (v->isDescendantOf(bar)) shown = v;
    ASSERT_NE(shown, nullptr) << dump;
    // Being in the view tree is not enough; the text must have left pixels in the picture.
    EXPECT_GT(InkIn(*img, *shown), 20) << dump;
    if (*c.labelText) {
      EXPECT_GT(label->frame().width(), widthBefore) << "a bigger font, a wider title";
    }
    if (c.tappable) {
      // A retitled item must still lead to the callback it was made with.
      UITestDriver::tap(shown);
      EXPECT_EQ(taps, 1);
    }
    window->setRootViewController(nullptr);
    UITestDriver::advance(1);
  }
}

TEST_F(NavigationTest, CancelledInteractivePopKeepsTheTopAndTellsBothBack) {
  auto nav = std::make_shared<NavigationController>(Make("A"));
  window->setRootViewController(nav);
  nav->pushViewController(Make("B"), false);
  Take();
  // Starting the gesture already sends the first two will-calls; moving it to 0.3 adds nothing to
  // the trace.
  ASSERT_TRUE(nav->beginInteractivePop());
  nav->updateInteractivePop(0.3);
  nav->finishInteractivePop(false);
  // Cancelling sends the opposite will-calls before the did-calls, so B, told it would disappear,
  // hears willAppear and then didAppear.
  EXPECT_EQ(Take(), (Trace{"B.willDisappear", "A.willAppear", "B.willAppear", "A.willDisappear", "B.didAppear",
                           "A.didDisappear"}));
  // B is still on the stack, so removal belongs to a finished pop and not to its beginning.
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  // A second gesture must be able to start after a cancelled one. This one is completed without
  // any progress update, and B is gone by the time finish returns.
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
    // Scoped so that the presentation alone keeps M alive and M.dealloc can follow the dismissal.
    auto m = Make("M");
    a->presentViewController(m, true, [&] { ++presented; });
    EXPECT_EQ(nav->presentedViewController(), m.get()) << "the window's root presents";
  }
  // The arriving controller is told first here, while a push tells the leaving one first. The
  // calls reach A although the navigation controller is the one that presents.
  EXPECT_EQ(Take(), (Trace{"M.load", "M.willAppear", "A.willDisappear"}));
  EXPECT_EQ(presented, 0);
  UITestDriver::advance(1);
  EXPECT_EQ(Take(), (Trace{"M.didAppear", "A.didDisappear"}));
  EXPECT_EQ(presented, 1);
  EXPECT_TRUE(nav->view()->isHidden()) << "the covered screen neither draws nor takes touches";

  // Dismissal is asked of the presented controller itself, and its completion is separate from the
  // one given when presenting.
  nav->presentedViewController()->dismissViewController(true, [&] { ++dismissed; });
  EXPECT_EQ(Take(), (Trace{"M.willDisappear", "A.willAppear"}));
  UITestDriver::advance(1);
  EXPECT_EQ(Take(), (Trace{"M.didDisappear", "A.didAppear", "M.dealloc"}));
  EXPECT_EQ(dismissed, 1);
  // Still 1: the dismissal must not run the presenting completion again.
  EXPECT_EQ(presented, 1);
  EXPECT_EQ(nav->presentedViewController(), nullptr);
  EXPECT_FALSE(nav->view()->isHidden());
}

// Answers with a switchable flag and records the selected index at the moment of each did-call, so
// a recorded 1 also proves that the selection had changed before the delegate heard of it.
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
  // A tab's view is not loaded until the tab is first selected; B.load appears in the trace of the
  // switch below.
  EXPECT_EQ(b->isViewLoaded(), false);
  EXPECT_EQ(tab->tabBar()->frame().height(), TabBar::kHeight);

  d.allow = false;
  UITestDriver::settle();
  UITestDriver::tap(UITestDriver::find("TabBarButton", "我的"));
  // A refused tap leaves no mark: same index, no life-cycle call and no did-call to the delegate.
  EXPECT_EQ(tab->selectedIndex(), 0);
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(d.did.empty());

  d.allow = true;
  UITestDriver::tap(UITestDriver::find("TabBarButton", "我的"));
  EXPECT_EQ(tab->selectedIndex(), 1);
  // B is loaded in the middle of the switch, after A's will-call. The did-calls are there without
  // advancing the clock.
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
  // Must be set before the push, which is when the flag is looked at.
  b->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(b, false);
  EXPECT_TRUE(tab->isTabBarHidden());
  // A, which did not ask to hide the bar, is on top again, so the bar returns.
  nav->popViewController(false);
  EXPECT_FALSE(tab->isTabBarHidden());
}

}  // namespace
}  // namespace qx::ui::test
