// The library's menus: the home menu's grid, links, help overlay and "urlopen" notice; my
// library's two entries; the tab bar whose "书架" and "返回" act instead of showing; the
// free-standing tab bar screen.
#include "iphone/Nuvra/Classes/Home/KVViewController.h"

#include <fcntl.h>
#include <unistd.h>

#include "iphone/Nuvra/Classes/Home/KVMyLibraryViewController.h"
#include "iphone/Nuvra/Classes/Home/KVQuestionViewController.h"
#include "iphone/Nuvra/Classes/Home/KVSystemSettingViewController.h"
#include "iphone/Nuvra/Classes/Home/UserViewController.h"
#include "iphone/Nuvra/Classes/Home/ZezizeMainViewController.h"
#include "iphone/Nuvra/Classes/Home/ZezizeTabViewController.h"
#include "iphone/Nuvra/Classes/Home/ZezizeTabbarViewController.h"
#include "iphone/Nuvra/Classes/LocalBookStore/KVLocalBookStoreViewController.h"
#include "iphone/Nuvra/Classes/cms/XRAnonViewController.h"
#include "iphone/Nuvra/Classes/cms/XRNewBooksViewController.h"
#include "libs/tools/qxlogger.h"
#include "tests/iphone/Nuvra/Classes/Home/hometest.h"

namespace qx::test {
namespace {

using namespace qx::ui;

class KVViewControllerTest : public HomeTest {
 protected:
  std::shared_ptr<KVViewController> ShowMenu() {
    auto menu = ViewController::make<KVViewController>();
    Show(menu);
    return menu;
  }
  // Borrowed from the navigation controller; a push or pop can change it, so the tests ask again
  // after each move.
  ViewController* Top() const { return nav_->topViewController(); }
};

// The log lines written while `fn` runs.
std::string LogOf(const std::function<void()>& fn) {
  TempDir dir;
  // The shared logger is pointed at a file in a temporary folder for the length of the call. The
  // text is read into the returned string before the folder object goes out of scope.
  const std::string path = dir / "log.txt";
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  QXLogger* log = QXLogger::GetLogger();
  const _LOG_TYPE type = log->GetType();
  const _LOG_LVL level = log->GetLevel();
  log->SetType(LOG_TYPE_CONSOLE);
  log->SetLevel(LOG_LVL_I);
  log->SetConsoleFd(fd);
  fn();
  // The logger goes back to standard error before the file is closed, so it never holds a closed
  // descriptor. Type and level are put back too, because the logger is shared with the other
  // tests.
  log->SetConsoleFd(2);
  log->SetType(type);
  log->SetLevel(level);
  ::close(fd);
  return ReadFile(path);
}

TEST_F(KVViewControllerTest, GridOfSixButtons) {
  auto menu = ShowMenu();
  EXPECT_EQ("首 页", menu->title());
  ASSERT_EQ(6u, menu->buttons().size());
  // Columns start 105 points apart while a button is 106 wide, so neighbours overlap by one point.
  // The second row starts where the first ends: 225 + 94 = 319.
  const Point kOrigins[] = {{2, 225}, {107, 225}, {212, 225}, {2, 319}, {107, 319}, {212, 319}};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Rect(kOrigins[i].x, kOrigins[i].y, 106, 94), menu->buttons()[i]->frame());
  }
}

TEST_F(KVViewControllerTest, EachButtonOpensItsScreen) {
  struct Case { size_t button; const char* cls; const char* title; };
  const Case kCases[] = {
      {0, "KVMyLibraryViewController", "我的图书馆"},
      {1, "XRNewBooksViewController", "新书推荐"},
      {2, "XRAnonViewController", "公告"},
      {3, "KVQuestionViewController", "问题反馈"},
      {4, "KVSystemSettingViewController", "系统设置"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.cls);
    // Each row shows a new menu, so the screen opened by the row before is no longer on top when
    // the next button is tapped.
    auto menu = ShowMenu();
    UITestDriver::tap(menu->buttons()[c.button].get());
    UITestDriver::settle();
    ASSERT_NE(menu.get(), Top());
    EXPECT_STREQ(c.cls, Top()->className());
    EXPECT_EQ(c.title, Top()->title());
    ModalChoiceView::dismissAll();
  }
  // Names outside the table of screens give null, be it a class name such as "NSObject" or
  // "setting", which is a link's value and not a screen's class.
  EXPECT_EQ(nullptr, KVViewController::MakeScreen("NSObject"));
  EXPECT_EQ(nullptr, KVViewController::MakeScreen("setting"));
}

TEST_F(KVViewControllerTest, HelpOverlayHidesTheBar) {
  auto menu = ShowMenu();
  UITestDriver::tap(menu->buttons()[5].get());
  EXPECT_TRUE(nav_->isNavigationBarHidden());
  EXPECT_EQ(menu->view(), menu->helpView()->superview());
  // Help is laid over the menu as a subview and nothing is pushed, so the menu is still the top
  // controller.
  EXPECT_EQ(menu.get(), Top());
  menu->helpView()->closeButtonClick();
  RunLoop::Main().RunPending();
  EXPECT_FALSE(nav_->isNavigationBarHidden());
  // The menu still hands out the help view after closing; it has only been taken out of the view
  // tree.
  EXPECT_EQ(nullptr, menu->helpView()->superview());
}

TEST_F(KVViewControllerTest, UrlOpenNotice) {
  using Params = KVViewController::UrlOpenParams;
  struct Case {
    const char* name;
    std::any object;
    const char* opens;  // the class on top afterwards
    const char* log;    // a line the log must hold, or ""
  };
  // The object is a list of key and value maps. In "later open wins" the first entry asks for
  // help, the second has no "open" key and is passed over, and the third asks for the setting,
  // which is what opens.
  const Case kCases[] = {
      {"setting", Params{{{"key", "open"}, {"val", "setting"}}}, "KVSystemSettingViewController",
       "selName=openSetting:"},
      {"help only logs", Params{{{"key", "open"}, {"val", "help"}}}, "KVViewController", "selName=openHelp:"},
      {"later open wins", Params{{{"key", "open"}, {"val", "help"}}, {{"key", "x"}}, {{"key", "open"}, {"val", "setting"}}},
       "KVSystemSettingViewController", "selName=openSetting:"},
      {"link not in the table", Params{{{"key", "open"}, {"val", "KVSecret"}}}, "KVViewController", ""},
      {"not an array", std::string("setting"), "KVViewController", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto menu = ShowMenu();
    const std::string log = LogOf([&] {
      // The pending work runs inside the captured call, so that whatever the notice sets off is
      // logged before LogOf gives the logger back.
      KVViewController::PostUrlOpen(c.object);
      RunLoop::Main().RunPending();
      UITestDriver::settle();
    });
    EXPECT_STREQ(c.opens, Top()->className());
    if (std::string(c.opens) == "KVSystemSettingViewController") {
      EXPECT_EQ("设置", Top()->title());
    }
    if (*c.log) {
      EXPECT_NE(std::string::npos, log.find(c.log)) << log;
    } else {
      // A refused link or an object of the wrong type must not get as far as logging a selector,
      // so no "selName=" may appear at all.
      EXPECT_EQ(std::string::npos, log.find("selName=")) << log;
    }
  }
  // Not shown: the notice is not heard.
  auto menu = ShowMenu();
  // The push covers the menu while `menu` keeps it alive, so the notice goes unheard because the
  // menu is hidden, not because it is gone.
  nav_->pushViewController(ViewController::make<ViewController>(), false);
  UITestDriver::settle();
  KVViewController::PostUrlOpen(Params{{{"key", "open"}, {"val", "setting"}}});
  RunLoop::Main().RunPending();
  EXPECT_STREQ("ViewController", Top()->className());
  EXPECT_EQ("openSetting:", KVViewController::SelectorName("setting"));
  // The case of the link's value does not matter: "SETTING" gives the same selector as "setting".
  EXPECT_EQ("openSetting:", KVViewController::SelectorName("SETTING"));
}

TEST_F(KVViewControllerTest, MyLibraryEntries) {
  struct Case { size_t button; const char* cls; const char* title; };
  const Case kCases[] = {
      {0, "KVLocalBookStoreViewController", "书架"},
      {1, "UserViewController", "用户登录"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.cls);
    auto lib = ViewController::make<KVMyLibraryViewController>();
    Show(lib);
    ASSERT_EQ(2u, lib->buttons().size());
    // The two buttons sit on a diagonal: the second starts at the height where the first ends, 175
    // + 94 = 269, and reaches the right edge, 214 + 106 = 320.
    EXPECT_EQ(Rect(1, 175, 106, 94), lib->buttons()[0]->frame());
    EXPECT_EQ(Rect(214, 269, 106, 94), lib->buttons()[1]->frame());
    UITestDriver::tap(lib->buttons()[c.button].get());
    UITestDriver::advance(1);
    EXPECT_STREQ(c.cls, Top()->className());
    EXPECT_EQ(c.title, Top()->title());
  }
}

TEST_F(KVViewControllerTest, TabBarShelfAndBackAct) {
  auto root = ViewController::make<ViewController>();
  Show(root);
  auto tabs = ViewController::make<ZezizeTabbarViewController>();
  tabs->setTitle("澜川书苑");
  // The tab bar is pushed on top of a root screen so that "返回" has something to go back to.
  nav_->pushViewController(tabs, false);
  UITestDriver::settle();
  ASSERT_EQ(5u, tabs->viewControllers().size());
  const int kTags[] = {20, 21, 22, 23, 24};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(kTags[i], tabs->viewControllers()[i]->tabBarItem().tag());
  EXPECT_EQ(1, tabs->selectedIndex());  // "推荐" on appearing

  // Choosing the shelf pushes a screen over the tab bar and leaves the selection at 1, so coming
  // back shows the tab that was open before.
  tabs->userSelectIndex(0);  // "书架"
  UITestDriver::advance(1);
  EXPECT_STREQ("KVLocalBookStoreViewController", Top()->className());
  EXPECT_EQ("书架", Top()->title());
  EXPECT_EQ(1, tabs->selectedIndex());
  nav_->popViewController(false);
  UITestDriver::settle();

  // Moving to tab 2 first makes the last check tell: after "返回" the selection must still be 2,
  // neither the 4 that was chosen nor the initial 1.
  tabs->userSelectIndex(2);
  EXPECT_EQ(2, tabs->selectedIndex());
  tabs->userSelectIndex(4);  // "返回"
  UITestDriver::advance(1);
  EXPECT_EQ(root.get(), Top());
  EXPECT_EQ(2, tabs->selectedIndex());
}

TEST_F(KVViewControllerTest, FreeStandingTabBarDoesNothing) {
  auto screen = ViewController::make<ZezizeMainViewController>();
  Show(screen);
  TabBar* bar = screen->tabBar();
  ASSERT_EQ(5u, bar->items().size());
  EXPECT_EQ(screen->view()->bounds().height() - 44, bar->frame().y());
  // On this screen the last item is only highlighted and nothing is popped or pushed, unlike index
  // 4 of the pushed tab bar.
  UITestDriver::tap(bar->buttons()[4].get());
  EXPECT_EQ(4, bar->selectedIndex());
  EXPECT_EQ(screen.get(), Top());
}

TEST_F(KVViewControllerTest, OlderListFooterButtons) {
  auto list = ViewController::make<ZezizeTabViewController>();
  Show(list);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    View* b = list->view()->viewWithTag(ZezizeTabViewController::kFirstButtonTag + i);
    ASSERT_NE(nullptr, b);
    // The 60-point buttons are 63 apart, at x = 3, 66, 129, 192 and 255, so the last one ends at
    // 315.
    EXPECT_EQ(Rect(3 + 63.0 * i, 0, 60, 60), b->frame());
    EXPECT_EQ(568 - 120, b->superview()->frame().y());
    UITestDriver::tap(b);
  }
  // All five buttons have been tapped by now, and none has opened a screen.
  EXPECT_EQ(list.get(), Top());
  EXPECT_EQ(list->view()->bounds().height() - 55, list->innerTableView()->frame().height());
}

}  // namespace
}  // namespace qx::test
