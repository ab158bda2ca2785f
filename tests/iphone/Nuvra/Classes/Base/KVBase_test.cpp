// The library's base screens and widgets: check box toggling and telling, the help overlay's
// pictures per screen height and its one close button, the back paths of both base screens
// and the bar items.
#include <gtest/gtest.h>

#include "iphone/Nuvra/Classes/Base/KVBaseViewController.h"
#include "iphone/Nuvra/Classes/Base/KVHelpView.h"
#include "iphone/Nuvra/Classes/Base/KVNuvraBaseViewController.h"
#include "iphone/Nuvra/Classes/Base/KVTheme.h"
#include "iphone/Nuvra/Classes/Base/QCheckBox.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "tests/platform/ui/uitest.h"

namespace qx::ui::test {
namespace {

// Drives the library's base screens and widgets with simulated taps and scroll offsets, then
// checks what they show and what they report. The fixture is itself the delegate of the check box
// and the help overlay, so their calls land in told and closes, which the tests compare. The
// screen tests push small subclasses onto a navigation controller and read its bar. A shown screen
// also changes the default look that later bars start from; that look is shared by all tests, so
// it is reset before and after each one.
class KVBaseTest : public UITest, public QCheckBoxDelegate, public KVHelpViewDelegate {
 protected:
  void SetUp() override {
    UITest::SetUp();
    // The pictures expected below are named under this bundle, so the theme is chosen before any
    // test builds a widget.
    qx::UserDefaults::Standard().SetString("viewBundle", "redStyle.bundle");
    NavigationBar::defaultLook() = NavigationBarLook();
  }
  void TearDown() override {
    NavigationBar::defaultLook() = NavigationBarLook();
    UITest::TearDown();
  }
  void didSelectedCheckBox(QCheckBox& box, bool checked) override {
    (void)box;
    // Calls are kept in order, values included, so a test can tell one call from two. The sender
    // is ignored because only one box reports at a time.
    told.push_back(checked);
  }
  void closeHelpView() override { ++closes; }

  std::vector<bool> told;
  int closes = 0;
};

TEST_F(KVBaseTest, CheckBoxTellsOnTapsAndOnNewValuesOnly) {
  struct Case {
    const char* name;
    bool start;
    bool tap;       // else setChecked(value)
    bool value;
    bool expectChecked;
    size_t expectTold;
  };
  // In the tap rows the value column is not used. "tap a checked box" starts true, the tap turns
  // it false, and told holds the single entry false; "set the value it has" sets true on true and
  // told stays empty.
  const Case kCases[] = {
      {"tap an empty box", false, true, false, true, 1},
      {"tap a checked box", true, true, false, false, 1},
      {"set the value it has", true, false, true, true, 0},
      {"set the empty value it has", false, false, false, false, 0},
      {"set a new value", false, false, true, true, 1},
  };
  auto window = ShowWindow();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Built without a delegate and given its start state first, so that setting the start state is
    // not counted as a report. Only what happens after told.clear() counts.
    auto box = std::make_shared<QCheckBox>(nullptr);
    box->setFrame(Rect(10, 100, 120, 30));
    box->setChecked(c.start);
    box->setDelegate(this);
    window->addSubview(box);
    told.clear();
    if (c.tap) {
      UITestDriver::tap(box.get());
    } else {
      box->setChecked(c.value);
    }
    EXPECT_EQ(c.expectChecked, box->checked());
    EXPECT_EQ(c.expectChecked, box->isSelected());
    // Must stop the test on a mismatch: told[0] is read next and would be out of range if nothing
    // had been reported.
    ASSERT_EQ(c.expectTold, told.size());
    if (c.expectTold) {
      EXPECT_EQ(c.expectChecked, told[0]);
    }
    // The window serves all the cases and each box has the same frame, so the old box has to go
    // before the next one is tapped.
    box->removeFromSuperview();
  }
}

TEST_F(KVBaseTest, CheckBoxShowsTheThemePicturesWithTheTitleAfterIt) {
  auto box = std::make_shared<QCheckBox>(this);
  box->setFrame(Rect(0, 0, 120, 30));
  box->setTitle("记住密码");
  ASSERT_NE(nullptr, box->imageForState(StateNormal));
  ASSERT_NE(nullptr, box->imageForState(StateSelected));
  EXPECT_NE(box->imageForState(StateNormal), box->imageForState(StateSelected));
  // The pictures are compared as pointers, so this counts on a repeated name giving an equal one.
  EXPECT_EQ(box->imageForState(StateNormal), Image::named("redStyle.bundle/pre_checkbox.png"));
  EXPECT_TRUE(box->isExclusiveTouch());
  Rect image = box->imageRect();
  // The 15-point picture is centred in the 30-point height: (30 - 15) / 2 = 7.5. The title then
  // starts at 20, which is the picture's 15 points and a gap of 5.
  EXPECT_EQ(Rect(0, 7.5, 15, 15), image);
  EXPECT_NEAR(20, box->titleRect().origin.x, 0.01);
}

TEST_F(KVBaseTest, HelpOverlayPicksPicturesByTheApplicationFrameHeight) {
  struct Case {
    const char* name;
    bool tall;
    bool statusBarHidden;
    const char* prefix;
  };
  // The height that counts is the screen's less a visible status bar: the tall phone gives 568
  // without the bar and 568 - 20 = 548 with it. Only the full 568 gets the iPhone5 set, so the
  // middle row shows that a tall screen alone is not enough.
  const Case kCases[] = {
      {"568 points, no status bar", true, true, "iPhone5HelpPic"},
      {"548 points under the status bar", true, false, "iPhoneHelpPic"},
      {"480-point screen", false, true, "iPhoneHelpPic"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Screen::usePhone(c.tall);
    // Phone and status bar are set before the overlay is built, since the pictures are checked
    // straight after its construction.
    Application::shared().setStatusBarHidden(c.statusBarHidden);
    auto help = std::make_shared<KVHelpView>(Screen::bounds(), this);
    for (int i = 0; i < KVHelpView::kPageCount; ++i) {
      // The cast gives null both for a missing tag and for a view that is no image view, and the
      // assertion stops before it is used.
      auto* page = dynamic_cast<ImageView*>(help->viewWithTag(KVHelpView::kFirstPageTag + i));
      ASSERT_NE(nullptr, page);
      ImagePtr want = Image::named(std::string(c.prefix) + std::to_string(i) + ".png");
      ASSERT_NE(nullptr, want);
      EXPECT_EQ(want, page->image()) << i;
      // Pages lie side by side, so page 2 starts at x = 640. Each is 20 points shorter than the
      // screen even when the status bar is hidden, while the content size below takes the full
      // height.
      EXPECT_EQ(Rect(i * 320.0, 0, 320, Screen::bounds().size.height - 20), page->frame());
    }
    EXPECT_EQ(Size(7 * 320.0, Screen::bounds().size.height), help->innerScrollView()->contentSize());
  }
}

TEST_F(KVBaseTest, HelpOverlayClosesOnlyFromTheLastPageAndStartsAgainAtTheFirst) {
  auto window = ShowWindow();
  auto help = std::make_shared<KVHelpView>(window->bounds(), this);
  window->addSubview(help);
  ScrollView* pages = help->innerScrollView();
  for (int i = 0; i < KVHelpView::kPageCount - 1; ++i) {
    pages->setContentOffset(Point(i * 320.0, 0));
    // The same point that closes the overlay on the last page is tapped on pages 0 to 5, so a
    // button showing too early would be hit.
    UITestDriver::tapAt(help.get(), Point(160, 300));
  }
  // Time passes before the count is read, so that a close told with a delay would still be
  // noticed.
  UITestDriver::advance(1);
  EXPECT_EQ(0, closes) << "the first six pages have no close button";
  pages->setContentOffset(Point(6 * 320.0, 0));
  UITestDriver::tapAt(help.get(), Point(160, 300));
  UITestDriver::advance(0.1);
  EXPECT_EQ(1, closes);
  help->removeFromSuperview();
  EXPECT_EQ(Point(0, 0), pages->contentOffset());
  // Moved again while the overlay is out of the window. Removal has already reset the offset once,
  // so the check after addSubview proves that showing it resets the offset too.
  pages->setContentOffset(Point(3 * 320.0, 0));
  window->addSubview(help);
  EXPECT_EQ(Point(0, 0), pages->contentOffset()) << "each showing starts at page one";
}

// Each help page shows what one of the library's screens is for and how to use it: the
// first names the five entries, the last says that a tap closes the help.
TEST_F(KVBaseTest, HelpPagesTellWhatTheLibrarysScreensAreFor) {
  Screen::usePhone(true);
  Application::shared().setStatusBarHidden(true);
  auto help = std::make_shared<KVHelpView>(Rect(0, 20, 320, Screen::bounds().size.height), this);
  struct Case {
    int page;
    const char* golden;
  };
  for (const Case& c : {Case{0, "library_help_first.png"}, Case{6, "library_help_last.png"}}) {
    SCOPED_TRACE(c.golden);
    // One overlay serves both pictures; only the offset changes, and page 6 lies at x = 1920.
    help->innerScrollView()->setContentOffset(Point(c.page * 320.0, 0));
    ImagePtr img = RenderView(*help, 2);
    ASSERT_NE(nullptr, img);
    ExpectMatchesGolden(*img, c.golden);
  }
}

// Asks for both a search and an edit item, which compete for the right side of the bar. Edit is
// configured last and is the one the test expects there, so the order of these calls matters.
class Newer : public KVNuvraBaseViewController {
 public:
  void viewDidLoad() override {
    KVNuvraBaseViewController::viewDidLoad();
    configBackItem();
    configSearchItem();
    configEditItem();
  }
  void baseEditButton() override { ++edits; }
  int edits = 0;
};

// Adds the footer as the last step of loading; the test finds it as the last subview of the
// screen.
class Older : public KVBaseViewController {
 public:
  void viewDidLoad() override {
    KVBaseViewController::viewDidLoad();
    layoutFootView();
  }
};

TEST_F(KVBaseTest, NewerScreensPopAnimatedAndKeepTheLastRightItem) {
  auto window = ShowWindow();
  // An empty controller sits at the root so that the screen above it can be popped, leaving a
  // count of 1.
  auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
  window->setRootViewController(nav);
  auto screen = std::make_shared<Newer>();
  nav->pushViewController(screen, false);
  UITestDriver::settle();
  EXPECT_EQ(Color::whiteColor(), screen->view()->backgroundColor());
  NavigationBar* bar = nav->navigationBar();
  EXPECT_EQ(kvtheme::LibraryRed(), bar->titleColor());
  EXPECT_FALSE(bar->isTranslucent());
  EXPECT_FALSE(bar->showsShadowLine());
  EXPECT_EQ(Image::named("redStyle.bundle/pre_button_edit.png"),
            screen->navigationItem().rightBarButtonItem()->image());
  UITestDriver::tap(bar->rightItemView());
  EXPECT_EQ(1, screen->edits);
  // Built after the screen was shown and never given a colour here, so its red title can only come
  // from the default look.
  auto later = std::make_shared<NavigationController>(std::make_shared<ViewController>());
  EXPECT_EQ(kvtheme::LibraryRed(), later->navigationBar()->titleColor()) << "new bars take it";
  ASSERT_NE(nullptr, bar->leftItemView());
  UITestDriver::tap(bar->leftItemView());
  // Read right after the tap, before time moves: a pop without animation would already be over.
  // The stack is counted only after a second has passed.
  EXPECT_TRUE(nav->isTransitioning()) << "the back item pops with animation";
  UITestDriver::advance(1);
  EXPECT_EQ(1u, nav->viewControllers().size());
}

TEST_F(KVBaseTest, OlderScreensHaveNoBarBackButtonAndTheirFooterPopsAtOnce) {
  auto window = ShowWindow();
  auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
  window->setRootViewController(nav);
  auto screen = std::make_shared<Older>();
  nav->pushViewController(screen, false);
  UITestDriver::settle();
  EXPECT_EQ(kvtheme::OlderBackground(), screen->view()->backgroundColor());
  EXPECT_TRUE(screen->navigationItem().hidesBackButton());
  Button* back = nav->navigationBar()->backButton();
  // Either no back button at all or one that cannot be seen is accepted.
  EXPECT_TRUE(back == nullptr || !UITestDriver::isVisible(back));
  View* foot = screen->view()->subviews().back().get();
  EXPECT_EQ(Rect(0, window->bounds().size.height - 104, 320, 44), foot->frame());
  ASSERT_EQ(1u, foot->subviews().size());
  UITestDriver::tap(foot->subviews()[0].get());
  // No time is advanced after the tap, so the screen must be gone within the tap itself.
  EXPECT_FALSE(nav->isTransitioning());
  EXPECT_EQ(1u, nav->viewControllers().size()) << "popped without animation";
}

class Done : public KVNuvraBaseViewController {
 public:
  void viewDidLoad() override {
    KVNuvraBaseViewController::viewDidLoad();
    configDoneItem();
  }
  void baseDoneButton() override { ++dones; }
  int dones = 0;
};

TEST_F(KVBaseTest, TheBarLookFollowsTheSystemVersion) {
  struct Case { const char* name; const char* version; bool picture; };
  const Case kCases[] = {
      {"system 7: white bar, red texts", "7.0", false},
      {"system 6: the theme's bar picture", "6.1", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The look left by the version 7 case would otherwise still be in force when the version 6
    // case starts.
    NavigationBar::defaultLook() = NavigationBarLook();
    // Set before the screen loads its view, which is when the look is chosen.
    Device::setSystemVersion(c.version);
    auto window = ShowWindow();
    auto screen = std::make_shared<Done>();
    auto nav = std::make_shared<NavigationController>(screen);
    window->setRootViewController(nav);
    UITestDriver::settle();
    auto later = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    if (c.picture) {
      EXPECT_EQ(Image::named("redStyle.bundle/pre_nav_bg.png"), later->navigationBar()->backgroundImage());
    } else {
      EXPECT_EQ(Color::whiteColor(), later->navigationBar()->barTintColor());
      EXPECT_EQ(kvtheme::LibraryRed(), later->navigationBar()->itemColor());
    }
    const BarButtonItemPtr& done = screen->navigationItem().rightBarButtonItem();
    ASSERT_NE(nullptr, done);
    EXPECT_EQ(BarButtonItem::Style::Done, done->style());
    EXPECT_EQ(KVNuvraBaseViewController::kDoneTitle, done->title());
    // Runs the item's action directly, without needing its view in the bar.
    done->trigger();
    EXPECT_EQ(1, screen->dones);
  }
}

}  // namespace
}  // namespace qx::ui::test
