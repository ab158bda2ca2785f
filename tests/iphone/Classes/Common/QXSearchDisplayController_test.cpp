// The search display controller: the results table's colours and the "nodata" text when a
// search finds nothing, the grey bar background stretched under the status bar while a
// search is active, the navigation bar's translucency, and its own delegate told of the start
// and (after) the end, with or without a delegate and a navigation controller.
#include "iphone/Classes/Common/QXSearchDisplayController.h"

#include <cstdlib>

#include "iphone/Classes/Common/QXSearchBar.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dataroot.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/label.h"
#include "platform/ui/renderer.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;

// A contact list that answers the bar's text with the names containing it.
class Names : public TableViewDataSource {
 public:
  // The bar is borrowed, so it must outlive this data source. The fixture's Reset releases the
  // names before the bar for this reason.
  explicit Names(PlatformSearchBar* bar) : bar_(bar) {}
  int numberOfRowsInSection(TableView&, int) override { return static_cast<int>(Matches().size()); }
  TableViewCellPtr cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) override {
    TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier("n");
    if (!cell) cell = View::make<TableViewCell>(TableViewCellStyle::Default, "n");
    // The matches are worked out again from the bar's present text, so the row must come from a
    // count made for that same text.
    cell->textLabel()->setText(Matches()[ip.row]);
    return cell;
  }

 private:
  // A plain substring search that keeps the order of the list. "王" gives two names, "zz" none, and
  // an empty text gives all three, since an empty string is found everywhere.
  std::vector<std::string> Matches() const {
    std::vector<std::string> out;
    for (const char* n : {"王芳", "王小明", "李雷"})
      if (std::string(n).find(bar_->text()) != std::string::npos) out.push_back(n);
    return out;
  }
  PlatformSearchBar* bar_;
};

// Writes down each notice together with whether the controller was active at that moment. The
// tests expect plain "begin" and "end", so the first must come before the search becomes active
// and the second after it has stopped being so; a notice at the wrong time would read "begin
// active" or "end active".
class Recorder : public QXSearchDisplayDelegate {
 public:
  void QXSearchDisplayControllerWillBeginSearch(QXSearchDisplayController& c) override {
    events.push_back(std::string("begin") + (c.isActive() ? " active" : ""));
  }
  void QXSearchDisplayControllerWillEndSearch(QXSearchDisplayController& c) override {
    events.push_back(std::string("end") + (c.isActive() ? " active" : ""));
  }
  std::vector<std::string> events;
};

class QXSearchDisplayTest : public qx::ui::test::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    oldBundle_ = qx::BundleDir();
    ASSERT_TRUE(qx::test::WriteFile(bundle_.path() + "/Localizable.strings",
                                    "\"search\" = \"搜索\";\n\"nodata\" = \"暂无数据\";\n"));
    qx::SetBundleDir(bundle_.path());
    qx::Bundle::Main().ClearCache();
  }
  void TearDown() override {
    // The controller and views go first, while the test's strings and the base fixture are still
    // in place.
    Reset();
    qx::SetBundleDir(oldBundle_);
    qx::Bundle::Main().ClearCache();
    UITest::TearDown();
  }
  // The conversation list: the bar at the top of its page, in a navigation controller.
  void Reset() {
    // The order matters: the search controller works on the bar, the page and the data source, and
    // the data source points at the bar. Each is released before what it uses. Resetting pointers
    // that are already empty does nothing, so this also serves as the first step of Build.
    sdc.reset();
    names.reset();
    bar.reset();
    window.reset();
    nav.reset();
    list.reset();
    Application::shared().reset();
  }
  // Starts from nothing each time, so a test can call it in a loop. The page sits in a navigation
  // controller in either case; the flag only decides whether the search controller is told of it.
  void Build(bool withNavigation) {
    Reset();
    window = ShowWindow();
    list = ViewController::make<ViewController>();
    nav = ViewController::make<NavigationController>(list);
    window->setRootViewController(nav);
    // Opaque, as the controller leaves it after a search: the page starts below it.
    nav->navigationBar()->setTranslucent(false);
    bar = View::make<QXSearchBar>(Rect(0, 0, 320, 44));
    list->view()->addSubview(bar);
    // Lets pending layout finish before the search controller is attached to the bar.
    UITestDriver::settle();
    sdc = std::make_unique<QXSearchDisplayController>(bar, list.get());
    names = std::make_unique<Names>(bar.get());
    // The table gets a bare pointer; the fixture keeps the data source alive for as long as the
    // search controller.
    sdc->setSearchResultsDataSource(names.get());
    if (withNavigation) sdc->setNavigationController(nav);
  }
  // Fits the structure used from 7.0 on: the first subview is the content container and its first
  // child is the grey view. On older versions the grey view is one level higher, so the test for
  // those fetches it itself.
  View* Grey() const { return bar->subviews().front()->subviews().front().get(); }

  std::shared_ptr<Window> window;
  std::shared_ptr<ViewController> list;
  std::shared_ptr<NavigationController> nav;
  std::shared_ptr<QXSearchBar> bar;
  std::unique_ptr<Names> names;
  std::unique_ptr<QXSearchDisplayController> sdc;
  qx::test::TempDir bundle_;
  std::string oldBundle_;
};

TEST_F(QXSearchDisplayTest, StartAndEndRestyleWithOrWithoutDelegateAndNavigation) {
  struct Case { const char* name; bool delegate; bool navigation; };
  const Case kCases[] = {
      {"delegate and navigation controller", true, true},
      {"no delegate", false, true},
      {"no navigation controller", true, false},
      {"neither", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Build(c.navigation);
    Recorder rec;
    if (c.delegate) sdc->setQxDelegate(&rec);
    // A value other than the 0 expected during the search, so that the change can be seen.
    Application::shared().setStatusBarStyle(1);
    nav->navigationBar()->setTranslucent(false);
    // Fetched once and kept: the later checks on this pointer show that the same view is stretched
    // and shrunk, not replaced.
    View* grey = Grey();
    ASSERT_EQ(Rect(0, 0, 320, 44), grey->frame());

    UITestDriver::tap(bar->searchField());
    ASSERT_TRUE(sdc->isActive());
    EXPECT_TRUE(bar->searchField()->isFirstResponder());
    EXPECT_NE(nullptr, bar->cancelButton());
    // Grown upwards by the 20 points of the status bar: the top moves from 0 to -20 and the height
    // from 44 to 64, so the lower edge stays at 44.
    EXPECT_EQ(Rect(0, -20, 320, 64), grey->frame()) << "under the status bar too";
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_EQ(kStatusBarHeight, bar->convertRectTo(bar->bounds(), nullptr).y())
        << "the bar stands below the status bar";
    EXPECT_EQ(0, Application::shared().statusBarStyle());
    // The navigation bar is hidden in all four cases, but made translucent only when the search
    // controller was given the navigation controller.
    EXPECT_EQ(c.navigation, nav->navigationBar()->isTranslucent());
    const std::vector<std::string> kBegin = {"begin"};
    EXPECT_EQ(c.delegate ? kBegin : std::vector<std::string>(), rec.events);

    // Without a target, nothing outside the bar is touched at the end either.
    if (!c.navigation) nav->navigationBar()->setTranslucent(true);
    // Leaves some text behind, so that the empty text expected after cancelling proves that ending
    // the search clears it.
    UITestDriver::type("王");
    ASSERT_NE(nullptr, bar->cancelButton());
    UITestDriver::tap(bar->cancelButton());
    EXPECT_FALSE(sdc->isActive());
    EXPECT_EQ(Rect(0, 0, 320, 44), grey->frame());
    // With navigation the bar was made translucent at the start and must be opaque again, so false
    // is expected. Without it the test itself set true just before, and that must survive the end.
    EXPECT_EQ(!c.navigation, nav->navigationBar()->isTranslucent());
    const std::vector<std::string> kBoth = {"begin", "end"};
    EXPECT_EQ(c.delegate ? kBoth : std::vector<std::string>(), rec.events)
        << "the end notice comes once the search has ended";
    EXPECT_EQ("", bar->text());
    EXPECT_FALSE(bar->searchField()->isFirstResponder());
    EXPECT_EQ(nullptr, bar->cancelButton());
    // The table still belongs to the controller after the search; it has merely been taken out of
    // the view tree.
    EXPECT_EQ(nullptr, sdc->searchResultsTableView()->superview());
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_EQ(Rect(0, 0, 320, 44), bar->frame()) << "back in its place on the page";
    // The recorder dies at the end of this round, while the search controller lives on until the
    // next Build.
    sdc->setQxDelegate(nullptr);
  }
}

TEST_F(QXSearchDisplayTest, ASearchThatFindsNothingSaysNodata) {
  Build(true);
  // The table exists before a search starts, so its look and the message can be checked without
  // one.
  TableView* results = sdc->searchResultsTableView();
  EXPECT_EQ(QXSearchDisplayController::ResultsBackground(), results->backgroundColor());
  EXPECT_EQ(TableViewSeparatorStyle::None, results->separatorStyle());
  EXPECT_EQ("暂无数据", sdc->noResultsMessage());

  UITestDriver::tap(bar->searchField());
  EXPECT_EQ(nullptr, results->superview()) << "no table before there is text";
  EXPECT_EQ(nullptr, sdc->noResultsLabel());

  // None of the three names contains "zz", so the table appears with no rows and the message
  // shows.
  UITestDriver::type("zz");
  ASSERT_NE(nullptr, results->superview());
  EXPECT_TRUE(UITestDriver::isVisible(results));
  View* said = UITestDriver::findText("暂无数据");
  ASSERT_NE(nullptr, said);
  EXPECT_TRUE(UITestDriver::isVisible(said));
  EXPECT_EQ(said, sdc->noResultsLabel());
  // The table sits under the bar, in the results colour.
  Rect r = results->convertRectTo(results->bounds(), nullptr);
  Rect b = bar->convertRectTo(bar->bounds(), nullptr);
  EXPECT_GE(r.y(), b.maxY());
  ImagePtr screen = RenderScreen(1);
  ImagePtr img2 = RenderScreen(2);
  qx::ui::test::ExpectMatchesGolden(*img2, "widgets2_search_nodata.png");
  // Ten points above the table's lower edge, away from the message. This image has scale 1, so the
  // table's position in points serves as a pixel row.
  Color p = screen->pixelAt(10, static_cast<int>(r.maxY()) - 10);
  EXPECT_NEAR(236 / 255.0, p.r(), 0.02);
  EXPECT_NEAR(238 / 255.0, p.b(), 0.02);

  UITestDriver::backspace(2);
  EXPECT_EQ(nullptr, sdc->noResultsLabel()) << "empty text: no table, no message";
  EXPECT_EQ(nullptr, UITestDriver::findText("暂无数据"));

  // Two of the three names contain this character. The "x" typed below makes the text "王x", which
  // none contains, so the message has to come back.
  UITestDriver::type("王");
  EXPECT_EQ(2, results->numberOfRowsInSection(0));
  EXPECT_EQ(nullptr, sdc->noResultsLabel());
  EXPECT_NE(nullptr, UITestDriver::findText("王小明"));
  UITestDriver::type("x");
  EXPECT_NE(nullptr, sdc->noResultsLabel()) << "narrowed to nothing";
}

TEST_F(QXSearchDisplayTest, ResultsTheOwnerReloadsLaterUpdateTheMessage) {
  // Answering false keeps the table from reloading by itself when the text changes, as an owner
  // would whose results arrive later.
  struct Later : PlatformSearchDisplayDelegate {
    bool shouldReloadTableForSearchString(PlatformSearchDisplayController&, const std::string&) override {
      return false;
    }
  };
  Build(true);
  UITestDriver::tap(bar->searchField());
  UITestDriver::type("李");
  // Nothing loaded yet under the platform rule; the owner loads when results arrive.
  sdc->searchResultsTableView()->reloadData();
  UITestDriver::settle();
  EXPECT_EQ(nullptr, sdc->noResultsLabel());
  Later later;
  // Takes the place of the search controller, which acts as its own platform delegate and is put
  // back at the end.
  sdc->setDelegate(&later);
  UITestDriver::type("x");
  // The table keeps the count from its last load, the one name containing "李", although the data
  // source would by now answer 0 for "李x".
  EXPECT_EQ(1, sdc->searchResultsTableView()->numberOfRowsInSection(0)) << "not reloaded";
  sdc->searchResultsTableView()->reloadData();
  // The message is checked after pending work has run, not directly after the reload.
  UITestDriver::settle();
  EXPECT_NE(nullptr, sdc->noResultsLabel());
  // Must come before the local delegate goes out of scope, as the search controller outlives it.
  sdc->setDelegate(sdc.get());
}

TEST_F(QXSearchDisplayTest, ATapOnTheDimmedPageEndsTheSearch) {
  Build(true);
  Recorder rec;
  sdc->setQxDelegate(&rec);
  UITestDriver::tap(bar->searchField());
  EXPECT_TRUE(nav->isNavigationBarHidden()) << "the bar takes the navigation bar's place";
  View* dim = UITestDriver::find("SearchDimmingView");
  ASSERT_NE(nullptr, dim);
  UITestDriver::tapAt(dim, Point(160, 300));
  EXPECT_FALSE(sdc->isActive());
  EXPECT_FALSE(nav->isNavigationBarHidden());
  EXPECT_EQ(nullptr, UITestDriver::find("SearchDimmingView"));
  EXPECT_EQ((std::vector<std::string>{"begin", "end"}), rec.events);
  EXPECT_EQ(Rect(0, 0, 320, 44), Grey()->frame());
  sdc->setQxDelegate(nullptr);
}

TEST_F(QXSearchDisplayTest, OlderSystemsLeaveTheBarAndStatusBarAlone) {
  // Set before Build, because the bar's structure depends on the version in force when it is made.
  Device::setSystemVersion("6.1");
  Build(true);
  Recorder rec;
  sdc->setQxDelegate(&rec);
  Application::shared().setStatusBarStyle(1);
  nav->navigationBar()->setTranslucent(false);
  // Here the grey view is a direct child of the bar, so Grey(), which goes one level deeper, does
  // not apply.
  View* grey = bar->subviews().front().get();
  UITestDriver::tap(bar->searchField());
  EXPECT_EQ(Rect(-1, 0, 322, 44), grey->frame());
  EXPECT_EQ(1, Application::shared().statusBarStyle());
  // Unlike the stretched grey and the status bar style, the navigation bar's translucency does
  // change on these versions too.
  EXPECT_TRUE(nav->navigationBar()->isTranslucent());
  UITestDriver::tap(bar->cancelButton());
  EXPECT_EQ(Rect(-1, 0, 322, 44), grey->frame());
  EXPECT_FALSE(nav->navigationBar()->isTranslucent());
  EXPECT_EQ((std::vector<std::string>{"begin", "end"}), rec.events);
  sdc->setQxDelegate(nullptr);
}

TEST_F(QXSearchDisplayTest, TheNavigationControllerIsNotKeptAlive) {
  Build(true);
  // Watches the navigation controller without owning it. Once the window and the fixture have let
  // go and the page's view is out of the tree, it must be gone, which it could not be if the
  // search controller held it.
  std::weak_ptr<NavigationController> weak = nav;
  window->setRootViewController(nullptr);
  nav.reset();
  list->view()->removeFromSuperview();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(nullptr, sdc->navigationController());
  // A search must still start and end with the navigation controller gone: the grey view is
  // stretched and put back as usual.
  sdc->setActive(true);
  EXPECT_EQ(Rect(0, -20, 320, 64), Grey()->frame());
  sdc->setActive(false);
  EXPECT_EQ(Rect(0, 0, 320, 44), Grey()->frame());
}

TEST_F(QXSearchDisplayTest, AControllerGoneMidSearchLeavesTheBarAtRest) {
  Build(true);
  UITestDriver::tap(bar->searchField());
  UITestDriver::type("zz");
  ASSERT_TRUE(sdc->isActive());
  // Destroyed in the middle of a search, the controller has to undo its changes itself, since the
  // bar and the page live on. The bar's delegate must be cleared, or the typing below would call a
  // destroyed object.
  sdc.reset();
  EXPECT_EQ(nullptr, bar->delegate());
  EXPECT_EQ(nullptr, bar->cancelButton());
  EXPECT_EQ(Rect(0, 0, 320, 44), bar->frame());
  EXPECT_EQ(nullptr, UITestDriver::find("SearchResultsTableView"));
  EXPECT_EQ(nullptr, UITestDriver::find("SearchDimmingView"));
  UITestDriver::type("x");  // the field still has the keyboard; nobody is called
  // Unlike a cancelled search, this end neither empties the field nor takes its focus: "zz" stays
  // and the typed "x" is added.
  EXPECT_EQ("zzx", bar->text());
}

}  // namespace
