// Web pages: the fitted web view's frame after a load, the loading view a screen shows while
// its web view loads, reloading from a control laid on the page, and the navigation look and
// rotation rules of the containers.
#include "iphone/Classes/QXWebView.h"

#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/UINavigationControllerCustomer.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/tabbarcontroller.h"
#include "tests/iphone/Classes/uifoundtest.h"

namespace uifound_test {
namespace {

using namespace qx::ui;

using WebHelpersTest = UIFoundTest;

const char kPage[] = "<html><head><title>通知</title></head><body><p>今天下午开会</p></body></html>";

TEST_F(WebHelpersTest, FittedWebViewFillsItsWindowBelowTheBarsAfterALoad) {
  for (Size screen : {Size(320, 568), Size(320, 480)}) {
    SCOPED_TRACE(screen.height);
    // The screen size is set before the window is made, so the window and the fitted frame start
    // from the size under test.
    Screen::set(screen, 2);
    auto w = View::make<Window>();
    w->makeKeyAndVisible();
    // This frame shares no value with the one expected later, so a pass means that the load
    // resized the view.
    auto web = View::make<QXWebView>(Rect(10, 70, 200, 100));
    EXPECT_EQ(web->backgroundColor(), Color::gray());
    EXPECT_TRUE(web->scalesPageToFit());
    w->addSubview(web);
    web->loadHTMLString(kPage, "");
    UITestDriver::advance(1);
    EXPECT_FALSE(web->isLoading());
    // The width is one less than the screen, and the height leaves out 44 + 20 for the bars: 319 ×
    // 504 on the taller screen and 319 × 416 on the shorter.
    EXPECT_EQ(web->frame(), Rect(0, 0, screen.width - 1, screen.height - 44 - 20));
    EXPECT_TRUE(web->backgroundColor().isClear());
  }
}

TEST_F(WebHelpersTest, ScreenShowsTheLoadingViewWhileItsPageLoadsAndReloadsFromAControl) {
  auto screen = ViewController::make<QXViewController>();
  window->setRootViewController(screen);
  auto web = View::make<WebView>(Rect(0, 0, 320, 400));
  // The screen is the web view's delegate, set before any load so that it hears the start as well
  // as the finish. Only a plain pointer is passed, so the screen has to outlive the web view's use
  // of it.
  web->setDelegate(screen.get());
  screen->view()->addSubview(web);
  int loads = 0;
  // The loader stands in for the network: it hands over the page at once and counts the calls, so
  // no server is needed at the address below.
  web->setLoader([&loads](const std::string&, WebView::LoadDone done) {
    ++loads;
    done(200, kPage);
  });
  web->loadRequest("http://127.0.0.1/notice.html");
  // Between the start and the finish the loading view covers the page.
  bool sawLoading = false;
  // The condition also does the watching. The loading view is gone by the end, so each look at it
  // is added to sawLoading, which stays true once set.
  UITestDriver::waitUntil([&] {
    sawLoading = sawLoading || (tool::loadingView() && tool::loadingView()->superview() == web.get());
    return !web->isLoading();
  });
  UITestDriver::advance(0.5);
  EXPECT_TRUE(sawLoading);
  EXPECT_EQ(tool::loadingView(), nullptr);
  EXPECT_EQ(loads, 1);

  // A retry control on the page.
  auto retry = std::make_shared<Button>(Rect(100, 100, 120, 40));
  retry->setTitle("点击重新加载");
  web->addSubview(retry);
  // Scrolling is switched off so that the check after the reload can tell that it was switched on
  // again.
  if (web->scrollView()) web->scrollView()->setScrollEnabled(false);
  // reloadPage receives only the control that was tapped. Afterwards that control is off the page
  // and the same address has been loaded a second time.
  retry->addAction(TouchUpInside, [&screen](Control& c) { screen->reloadPage(c); });
  UITestDriver::tap(retry.get());
  UITestDriver::advance(1);
  EXPECT_EQ(retry->superview(), nullptr);
  ASSERT_NE(web->scrollView(), nullptr);
  EXPECT_TRUE(web->scrollView()->isScrollEnabled());
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(web->url(), "http://127.0.0.1/notice.html");
}

TEST_F(WebHelpersTest, ContainersAnswerRotationAsTheirVisibleChild) {
  auto screen = ViewController::make<QXViewController>();
  auto nav = std::make_shared<NavigationController>(screen);
  EXPECT_EQ(NavigationSupportedInterfaceOrientations(*nav), unsigned(OrientationPortrait));
  // This call also matters for the two colour checks below, which look at what it did to the bar.
  EXPECT_FALSE(NavigationShouldAutorotate(*nav));
  EXPECT_TRUE(NavigationShouldAutorotateToInterfaceOrientation(*nav, OrientationPortrait));
  EXPECT_FALSE(NavigationShouldAutorotateToInterfaceOrientation(*nav, OrientationLandscapeRight));
  // Every shouldAutorotate re-applies the bar look.
  EXPECT_EQ(nav->navigationBar()->titleColor(), QXViewController::BarRed());
  EXPECT_EQ(nav->navigationBar()->barTintColor(), Color::whiteColor());

  auto tabs = std::make_shared<TabBarController>();
  // With the navigation controller inside a tab bar the question passes through two containers,
  // and the answer is still that of the screen inside.
  tabs->setViewControllers({nav});
  EXPECT_FALSE(TabBarShouldAutorotate(*tabs));
  EXPECT_EQ(TabBarSupportedInterfaceOrientations(*tabs), unsigned(OrientationPortrait));
  EXPECT_FALSE(TabBarShouldAutorotateToInterfaceOrientation(*tabs, OrientationLandscapeLeft));
  EXPECT_TRUE(TabBarShouldAutorotateToInterfaceOrientation(*tabs, OrientationPortrait));
}

TEST_F(WebHelpersTest, NavigationBarLookFollowsTheSystemVersion) {
  // A bundle whose bar pictures differ by colour, so the chosen one can be told apart.
  qx::test::TempDir bundle;
  // The bundle folder, the viewBundle setting and the image cache are shared by the whole process,
  // so they are put back at the end. The checks here are all EXPECT, so a failed one does not skip
  // that.
  std::string oldBundle = qx::BundleDir();
  qx::SetBundleDir(bundle.path());
  // Pictures already cached under the same names would hide the ones written next.
  Image::clearCache();
  qx::MakeDirs(bundle / "blue");
  Image::withColor(Color::red(), Size(4, 4))->writePng(bundle / "NaviBg.png");
  Image::withColor(Color::green(), Size(4, 4))->writePng(bundle / "background.png");
  Image::withColor(Color::blue(), Size(4, 4))->writePng(bundle / "blue/pre_nav_bg.png");
  // Names the folder inside the bundle that holds the skin's own bar picture.
  qx::UserDefaults::Standard().SetString("viewBundle", "blue");
  // A bar without a picture gives the clear colour, which matches none of the expected ones, so
  // the check fails instead of following a null pointer.
  auto colourOf = [](NavigationBar* bar) {
    return bar->backgroundImage() ? bar->backgroundImage()->pixelAt(0, 0) : Color::clear();
  };
  // own is the bar colour after NavigationCustomerViewDidLoad, skin the colour after
  // initDefaultSkin. On 7.0 both come from background.png, green; on 6.1 and 4.3 the first is
  // NaviBg.png, red, and the second the blue picture of the skin.
  struct Case { const char* name; const char* system; Color own; Color skin; };
  const Case kCases[] = {
      {"system 7", "7.0", Color::green(), Color::green()},  // the skin keeps the tint only
      {"system 6", "6.1", Color::red(),   Color::blue()},
      {"system 4", "4.3", Color::red(),   Color::blue()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The version is set before the controllers are made and styled, since the choice of picture
    // depends on it.
    Device::setSystemVersion(c.system);
    auto inner = std::make_shared<NavigationController>(ViewController::make<QXViewController>());
    auto outer = std::make_shared<NavigationController>(ViewController::make<QXViewController>());
    // One navigation controller is pushed into another, because the work is split: the inner bar
    // gets the picture, and the bar of the controller around it gets the title colour and font.
    outer->pushViewController(inner, false);
    NavigationCustomerViewDidLoad(*inner);
    EXPECT_EQ(colourOf(inner->navigationBar()), c.own);
    EXPECT_EQ(outer->navigationBar()->titleColor(), QXViewController::BarRed());
    EXPECT_EQ(outer->navigationBar()->titleFont(), Font::systemFont(20));
    // A controller inside no other leaves every other bar alone.
    auto alone = std::make_shared<NavigationController>(ViewController::make<QXViewController>());
    Color aloneTitle = alone->navigationBar()->titleColor();
    NavigationCustomerViewDidLoad(*alone);
    EXPECT_EQ(alone->navigationBar()->titleColor(), aloneTitle);

    // Runs after the first styling, so on the older systems it has to replace a picture that is
    // already set.
    initDefaultSkin(*inner);
    EXPECT_EQ(colourOf(inner->navigationBar()), c.skin);
    EXPECT_FALSE(outer->navigationBar()->isTranslucent());
    EXPECT_FALSE(outer->navigationBar()->showsShadowLine());
    // The tint and item colours are checked on 7.0 only; the other cases are told apart by the
    // picture.
    if (std::string(c.system) == "7.0") {
      EXPECT_EQ(inner->navigationBar()->barTintColor(), Color::whiteColor());
      EXPECT_EQ(inner->navigationBar()->itemColor(), QXViewController::BarRed());
    }
  }
  qx::UserDefaults::Standard().Remove("viewBundle");
  qx::SetBundleDir(oldBundle);
  // Drops the test pictures, so that later lookups by name read from the restored bundle.
  Image::clearCache();
}

}  // namespace
}  // namespace uifound_test
