// The library root against the loopback platform: the sign-on on first appearance, the
// segment row and its indicator, the children's frames, the bookshelf round trip, a late
// sign-on, and the shown list taking the download queue back after a pushed detail.
#include "iphone/Nuvra/Classes/Main/KVNuvraMainViewController.h"

#include "iphone/Nuvra/Classes/LocalBookStore/KVLocalBookStoreViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/KVNuvraNewListViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/KVZezizeRemondViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeBookDetailViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeDigitresGroupViewController.h"
#include "iphone/Nuvra/Classes/cms/ZezizeAnnoKVViewController.h"
#include "libs/business_model/qxsettings.h"
#include "platform/ui/controllers/drawercontroller.h"
#include "platform/ui/widgets/segmentedcontrol.h"
#include "tests/iphone/Nuvra/Classes/ZezizeMainView/librarytest.h"

namespace qx::test {
namespace {

using namespace qx::ui;

// The user name and the two list replies are in place before Show, because the first appearance
// already signs on and loads. Tests call Show themselves, which lets them add faults or replies
// first.
class LibraryRootTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    ASSERT_TRUE(QXSettings::GetInstance()->SetUserName("zhangsan"));
    platform_.SetReply("nuvra/commendlist", PageXml(1, 10, 10));
    platform_.SetReply("nuvra/newlist", PageXml(1, 3, 3));
  }
  void Show() {
    root = ViewController::make<KVNuvraMainViewController>();
    nav_ = std::make_shared<NavigationController>(root);
    nav_->navigationBar()->setTranslucent(false);
    window_->setRootViewController(nav_);
    UITestDriver::settle();
  }
  void Choose(int index) {
    // Segments are 64 points wide, so the tap lands in the middle of one: index 4 gives x = 64 * 4
    // + 32 = 288. Advancing by the indicator's own duration lets its slide end before a frame is
    // read.
    UITestDriver::tapAt(root->segment(), Point(64 * index + 32, 17));
    UITestDriver::advance(KVNuvraMainViewController::kIndicatorSeconds);
    UITestDriver::settle();
  }
  Rect Indicator() const { return root->view()->viewWithTag(KVNuvraMainViewController::kIndicatorTag)->frame(); }
  // Looks at the last sign-on request for its user, so it says that the request was sent, not that
  // its reply has been handled.
  bool SignedOn() const { return LastApi("singlelogin").Param("uid") == "zhangsan"; }
  /// The children whose views are in the root's view.
  std::vector<ViewController*> Shown() const {
    // A child counts when its view is loaded and sits directly in the root's view. The loaded
    // check comes first so that asking does not itself create the view. Hidden views still count,
    // because only the parent is compared.
    std::vector<ViewController*> shown;
    for (ViewController* c : {static_cast<ViewController*>(root->remondVC()), static_cast<ViewController*>(root->nlistVC()),
                              static_cast<ViewController*>(root->digitresGroupVC()), static_cast<ViewController*>(root->annoVC())}) {
      if (c->isViewLoaded() && c->view()->superview() == root->view()) shown.push_back(c);
    }
    return shown;
  }
  std::shared_ptr<KVNuvraMainViewController> root;
};

TEST_F(LibraryRootTest, FirstAppearanceSignsOnAndShowsTheTextbooks) {
  Show();
  EXPECT_EQ(KVNuvraMainViewController::kNavigationTitle, root->navigationItem().title());
  EXPECT_EQ(1, root->segment()->selectedSegmentIndex());
  // The indicator starts 6 points inside its segment: 64 * 1 + 6 = 70.
  EXPECT_EQ(70, Indicator().origin.x);
  EXPECT_TRUE(root->remondVC()->isAppear()) << "told at once, so its list loads during the sign-on";
  // The child's view enters the root only some time after appearance, so the test waits for both
  // the request and the view.
  ASSERT_TRUE(RunUntil([&] { return SignedOn() && Shown().size() == 1; }));
  EXPECT_EQ(root->remondVC(), Shown()[0]);
  EXPECT_TRUE(WaitRows(*root->remondVC(), 10));
}

TEST_F(LibraryRootTest, ChildrenFillTheWindowBelowTheSegments) {
  struct Case { const char* name; double window; double child; };
  // Both heights leave out the same 156 points: 568 - 412 and 480 - 324. A child frame with a
  // fixed height would pass one case and fail the other.
  const Case kCases[] = {{"568-point window", 568, 412}, {"480-point window", 480, 324}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Screen::set(Size(320, c.window), 2);
    // The window is made again after the screen size changes, and Show then builds a new root in
    // it, so that nothing keeps a layout from the earlier size.
    window_ = View::make<Window>();
    window_->makeKeyAndVisible();
    Show();
    for (ViewController* child : {static_cast<ViewController*>(root->remondVC()), static_cast<ViewController*>(root->nlistVC()),
                                  static_cast<ViewController*>(root->digitresGroupVC()), static_cast<ViewController*>(root->annoVC())}) {
      EXPECT_EQ(Rect(0, 44, 320, c.child), child->view()->frame()) << child->className();
    }
    // The root leaves the window before the next round replaces that window.
    window_->setRootViewController(nullptr);
    UITestDriver::settle();
  }
}

TEST_F(LibraryRootTest, AnnouncementsLeaveOneChildAndMoveTheIndicator) {
  Show();
  ASSERT_TRUE(RunUntil([&] { return Shown().size() == 1; }));
  Choose(4);
  // For segment 4 the left edge is 64 * 4 + 6 = 262, and the width of 52 leaves 6 points on either
  // side of the 64.
  EXPECT_EQ(Rect(262, 41, 52, 2), Indicator());
  ASSERT_EQ(1u, Shown().size());
  EXPECT_EQ(root->annoVC(), Shown()[0]);
  EXPECT_TRUE(root->annoVC()->isAppear());
  EXPECT_FALSE(root->remondVC()->isAppear());
  // The textbooks view is asked for directly, since Shown no longer lists it: it has to be hidden
  // as well as taken out.
  EXPECT_TRUE(root->remondVC()->view()->isHidden());
}

TEST_F(LibraryRootTest, TheBookshelfIsPushedAndComingBackSelectsTextbooks) {
  Show();
  Choose(0);
  // Choose waits only for the indicator; this further second covers the push.
  UITestDriver::advance(1);
  auto* shelf = dynamic_cast<KVLocalBookStoreViewController*>(nav_->topViewController());
  ASSERT_NE(nullptr, shelf);
  EXPECT_TRUE(shelf->hidesBottomBarWhenPushed());
  // Segment 0 has no embedded child. It pushes a screen instead, so the root is left with none of
  // the four views.
  EXPECT_TRUE(Shown().empty());
  nav_->popViewController(true);
  UITestDriver::advance(1);
  UITestDriver::settle();
  // Coming back selects segment 1 again, which starts another indicator slide; its frame is read
  // after that slide has ended.
  UITestDriver::advance(KVNuvraMainViewController::kIndicatorSeconds);
  EXPECT_EQ(1, root->segment()->selectedSegmentIndex());
  EXPECT_EQ(70, Indicator().origin.x);
  ASSERT_EQ(1u, Shown().size());
  EXPECT_EQ(root->remondVC(), Shown()[0]);
}

TEST_F(LibraryRootTest, ALateSignOnDoesNotCoverTheChosenSegment) {
  // Holding back the sign-on reply gives the test time to choose another segment before the reply
  // arrives.
  platform_.FailCommand("nuvra/singlelogin", Fault::Delay(400));
  Show();
  Choose(4);
  ASSERT_TRUE(RunUntil([&] { return SignedOn(); }));
  // The request has been seen but its reply may still be on the way. The extra second lets it
  // arrive, so a textbooks view put on top by it would show up in the checks below.
  RunLoop::Main().RunFor(1);
  UITestDriver::settle();
  ASSERT_EQ(1u, Shown().size());
  EXPECT_EQ(root->annoVC(), Shown()[0]);
}

TEST_F(LibraryRootTest, TheShownListFollowsDownloadsAfterADetail) {
  ServeBooks(3);
  platform_.SetReply("nuvra/bookdetail", PageXml(1, 1, 1));
  Show();
  Choose(2);
  KVNuvraNewListViewController* list = root->nlistVC();
  ASSERT_TRUE(WaitRows(*list, 3));
  auto* cell = dynamic_cast<bookItemCell*>(list->innerTableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 0)));
  ASSERT_NE(nullptr, cell);
  // Opens the detail through the cell's callback, without a tap.
  list->cellStartRead(*cell);
  UITestDriver::advance(1);
  UITestDriver::settle();
  ASSERT_NE(nullptr, dynamic_cast<ZezizeBookDetailViewController*>(nav_->topViewController()));
  nav_->popViewController(true);
  UITestDriver::advance(1);
  UITestDriver::settle();
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  // The pushed detail may have become the queue's delegate, so the list must be the delegate again
  // here; otherwise the row below would never hear that its download ended. The cast compares the
  // list through its delegate base.
  EXPECT_EQ(static_cast<downloadManagerDelegate*>(list), queue->delegate());
  cell = dynamic_cast<bookItemCell*>(list->innerTableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 0)));
  ASSERT_NE(nullptr, cell);
  list->cellStartDownload(*cell);
  EXPECT_TRUE(RunUntil([&] {
    // The cell is asked for again on every pass, because a reload may put another cell in the row.
    auto* c = dynamic_cast<bookItemCell*>(list->innerTableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 0)));
    return c && c->getCellStatus() == bookItemCell::kDownloaded;
  }));
}

TEST_F(LibraryRootTest, SearchPushesTheRegisteredScreenWithoutTheBottomBar) {
  struct Case { const char* name; bool registered; size_t depth; };
  const Case kCases[] = {{"nothing registered", false, 1}, {"a search screen", true, 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<ViewController> made;
    // The maker is shared by the whole class, so each round sets it before building its root. The
    // lambda writes to this round's variable by reference, which keeps the pushed screen at hand
    // for the check below.
    KVNuvraMainViewController::setSearchScreenMaker(
        c.registered ? KVNuvraMainViewController::ScreenMaker([&made] { return made = ViewController::make<ViewController>(); })
                     : nullptr);
    Show();
    root->baseSearchButton();
    UITestDriver::advance(1);
    // A depth of 1 is the root alone: with no maker the button does nothing. A depth of 2 is the
    // root and the new screen.
    EXPECT_EQ(c.depth, nav_->viewControllers().size());
    if (made) {
      EXPECT_TRUE(made->hidesBottomBarWhenPushed());
    }
  }
  // Cleared for the tests that follow, since the setting outlives this fixture.
  KVNuvraMainViewController::setSearchScreenMaker(nullptr);
}

TEST_F(LibraryRootTest, TheDrawerOpensFromTheRootOnly) {
  // Show is not used here, because the navigation controller has to be inside the drawer before
  // the window gets it.
  root = ViewController::make<KVNuvraMainViewController>();
  nav_ = std::make_shared<NavigationController>(root);
  auto drawer = std::make_shared<DrawerController>(nav_, ViewController::make<ViewController>());
  window_->setRootViewController(drawer);
  UITestDriver::settle();
  EXPECT_EQ(unsigned(OpenDrawerGestureAll), drawer->openDrawerGestureModeMask());
  EXPECT_EQ(unsigned(CloseDrawerGestureAll), drawer->closeDrawerGestureModeMask());
  root->leftClickAction();
  UITestDriver::advance(1);
  EXPECT_EQ(DrawerSide::Left, drawer->openSide());
  // The same action is called again before the push, with a second for the drawer to move.
  root->leftClickAction();
  UITestDriver::advance(1);
  nav_->pushViewController(ViewController::make<ViewController>(), false);
  UITestDriver::settle();
  // With a screen above the root both masks must be empty, so a drag on that screen cannot move
  // the drawer.
  EXPECT_EQ(unsigned(OpenDrawerGestureNone), drawer->openDrawerGestureModeMask());
  EXPECT_EQ(unsigned(CloseDrawerGestureNone), drawer->closeDrawerGestureModeMask());
}

}  // namespace
}  // namespace qx::test
