// The drawer menu: its rows from the "app" category (one list counted and read), offline
// refusals, screens opened above the drawer and laid out below its bar, the survey badge,
// and log-out, also when the tab bar has only two tabs.
#include "iphone/Classes/QXApplicationControl.h"
#include "iphone/Classes/QXTableView.h"

#include <tinyxml.h>

#include "iphone/Classes/QXFavoriteControl.h"
#include "iphone/Classes/QXSettingControl.h"
#include "iphone/Interaction/QXXmppHandler.h"
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/imageview.h"
#include "tests/iphone/Classes/MainFrameTest.h"

namespace {

using namespace qx::ui;

// Wraps the children in a tree whose third top category is "app". That position is why the tests
// use index 2 with setParentid and GetTopItem. The children go in as raw XML, unescaped.
std::string App(const std::string& children) {
  return "<root no=\"200\" errno=\"0\">"
         "<outline id=\"1\" type=\"Recommend\" title=\"首页\"/>"
         "<outline id=\"2\" type=\"course\" title=\"课程\"/>"
         "<outline id=\"6\" type=\"app\" title=\"应用\">" + children + "</outline></root>";
}

// The count goes into itemcount, from which the survey row takes its first badge number.
std::string Child(const char* id, const char* type, const char* title, int count = 0) {
  return std::string("<outline id=\"") + id + "\" type=\"" + type + "\" title=\"" + title +
         "\" itemcount=\"" + std::to_string(count) + "\"/>";
}

// Sends no request: the parsed tree is handed to the category singleton as if a reply with status
// 200 had arrived. A menu reads the tree when its view loads, so call this first.
void LoadTree(const std::string& xml) {
  TiXmlDocument doc;
  doc.Parse(xml.c_str());
  QXCategory::GetInstance()->OnSessionCmd(200, 0, &doc);
}

std::vector<std::string> Keys(const QXApplicationControl& menu) {
  std::vector<std::string> out;
  for (const auto& r : menu.rows()) out.push_back(r.key);
  return out;
}

// Collects the name of each "loginstate" notice from SetUp on, so the log-out test can check the
// whole sequence and not just the last one.
class DrawerMenuTest : public shell_test::MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    qx::NotificationCenter::Default().AddObserver(this, "loginstate", [this](const qx::Notification& n) {
      states_.push_back(n.userInfo.at("name"));
    });
  }
  void TearDown() override {
    // The observer's lambda holds this fixture, so it has to be removed before the fixture goes
    // away, and before the base class tears down and may post further notices.
    qx::NotificationCenter::Default().RemoveObserver(this);
    MainFrameTest::TearDown();
  }
  std::vector<std::string> states_;
};

TEST_F(DrawerMenuTest, RowsUpToTheFirstDividerPlusLogOut) {
  struct Case { const char* name; std::string children; int hide; std::vector<std::string> keys; };
  // Rows run up to and including the first "div"; what follows it is dropped and "logout" is
  // appended. So down, div, setting gives down, div, logout, and with no children "logout" stands
  // alone.
  const std::vector<Case> kCases = {
      {"down, div, setting", Child("61", "down", "下载") + Child("62", "div", "") + Child("63", "setting", "设置"),
       -1, {"down", "div", "logout"}},
      {"no children", "", -1, {"logout"}},
      {"hidden child before the divider",
       Child("61", "down", "下载") + Child("62", "favorites", "收藏") + Child("63", "div", "") + Child("64", "setting", "设置"),
       0, {"favorites", "div", "logout"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LoadTree(App(c.children));
    QXCategoryItem* app = QXCategory::GetInstance()->GetTopItem(2);
    ASSERT_NE(nullptr, app);
    // The index counts hidden children too. A subscription of 0 takes "down" out of the rows, and
    // it has to be set before the view loads, since the rows are built then.
    if (c.hide >= 0) app->GetAllChildItem(c.hide)->m_subscription = 0;
    auto menu = ViewController::make<QXApplicationControl>();
    menu->setParentid(2);
    menu->view();
    EXPECT_EQ(c.keys, Keys(*menu));
    auto* table = menu->tableView();
    ASSERT_EQ(static_cast<int>(c.keys.size()), menu->numberOfRowsInSection(*table, 0));
    for (int i = 0; i < static_cast<int>(c.keys.size()); ++i) {
      auto cell = menu->cellForRowAtIndexPath(*table, IndexPath(0, i));
      ASSERT_NE(nullptr, cell);
      EXPECT_FALSE(menu->rows()[static_cast<size_t>(i)].key.empty()) << "row " << i << " is empty";
    }
  }
}

// Every row carries the same mark at its right, log-out included: it must not look like the
// red dot of a notice, which only the badges may.
TEST_F(DrawerMenuTest, TheRowMarkIsNoRedDot) {
  LoadTree(App(Child("61", "down", "下载")));
  auto menu = ViewController::make<QXApplicationControl>();
  menu->setParentid(2);
  menu->view();
  auto cell = menu->cellForRowAtIndexPath(*menu->tableView(), IndexPath(0, 0));
  auto* mark = dynamic_cast<ImageView*>(cell->viewWithTag(22));
  ASSERT_NE(nullptr, mark);
  ASSERT_NE(nullptr, mark->image());
  const Image& img = *mark->image();
  int red = 0, ink = 0;
  for (int y = 0; y < img.pixelHeight(); ++y)
    for (int x = 0; x < img.pixelWidth(); ++x) {
      const Color c = img.pixelAt(x, y);
      // Pixels less than half opaque are skipped, so soft edges do not count as drawn.
      if (c.a() < 0.5) continue;
      ++ink;
      // Adds 1 for a pixel with strong red and little green and blue.
      red += c.r() > 0.6 && c.g() < 0.35 && c.b() < 0.35;
    }
  // Without this check an empty picture would pass as having no red.
  EXPECT_GT(ink, 0);
  EXPECT_EQ(0, red) << "of " << ink << " drawn pixels";
}

TEST_F(DrawerMenuTest, SurveyBadgeFollowsTheNotices) {
  LoadTree(App(Child("61", "survey", "调研", 3)));
  auto menu = ViewController::make<QXApplicationControl>();
  menu->setParentid(2);
  menu->view();
  // Fetches the row again for each reading, so it sees what a fresh cell shows. A missing badge
  // and a hidden one both read as "hidden".
  auto badge = [&] {
    auto cell = menu->cellForRowAtIndexPath(*menu->tableView(), IndexPath(0, 0));
    View* b = cell->viewWithTag(QXApplicationControl::kSurveyBadgeTag);
    return b && !b->isHidden() ? b->displayText() : std::string("hidden");
  };
  EXPECT_EQ("3", badge());
  // The badge starts at 3 and each notice takes one off: 2, 1, then hidden at 0. The fourth notice
  // checks that the count stops at 0 instead of going negative.
  const char* expect[] = {"2", "1", "hidden", "hidden"};
  for (const char* e : expect) {
    qx::NotificationCenter::Default().Post("surveycountchange");
    EXPECT_EQ(e, badge());
  }
  EXPECT_EQ(0, menu->surveyCount());
}

TEST_F(DrawerMenuTest, OfflineRefusalsAndScreensAboveTheDrawer) {
  ASSERT_TRUE(SignIn());
  QXApplicationControl* menu = Menu();
  ASSERT_NE(nullptr, menu);
  QXGlobal::TheOne()->SetOffline(1);
  size_t depth = Nav()->viewControllers().size();
  menu->actOnKey("contacts", "通讯录");
  UITestDriver::advance(1);
  EXPECT_EQ(depth, Nav()->viewControllers().size()) << "refused offline";
  menu->actOnKey("FAVORITES", "收藏");
  UITestDriver::advance(1);
  EXPECT_NE(nullptr, TopAs<QXFavoriteControl>()) << "opens offline, keys without case";
  EXPECT_EQ("收藏", Top()->title());
}

TEST_F(DrawerMenuTest, ScreensAboveTheDrawerStartBelowTheBar) {
  const char* const kKeys[] = {"train", "favorites", "exam", "setting"};
  ASSERT_TRUE(SignIn());
  QXApplicationControl* menu = Menu();
  ASSERT_NE(nullptr, menu);
  for (const char* key : kKeys) {
    SCOPED_TRACE(key);
    menu->actOnKey(key, key);
    UITestDriver::advance(1);
    ViewController* top = Top();
    ASSERT_NE(nullptr, top);
    // If the key pushed nothing, the position below would be measured on the drawer and say
    // nothing about the new screen.
    ASSERT_NE(Drawer(), top) << "the screen was pushed";
    ASSERT_FALSE(Nav()->isNavigationBarHidden());
    NavigationBar* bar = Nav()->navigationBar();
    // Converting to nullptr gives window coordinates. The bar and the screen's view have different
    // parents, so their positions can be compared only there.
    const double barBottom = bar->convertRectTo(bar->bounds(), nullptr).maxY();
    EXPECT_EQ(barBottom, top->view()->convertRectTo(top->view()->bounds(), nullptr).y());
    // Returns to the drawer, so the next key starts from the same stack.
    Nav()->popViewController(false);
    UITestDriver::advance(1);
  }
}

TEST_F(DrawerMenuTest, CompanionRowLosesItsBadgeAndOpensTheAppOrItsPage) {
  LoadTree(App(Child("61", "coursejqtools", "JQ")));
  // Puts the companion row back to its unused state, in which the badge shows. The same call at
  // the end keeps this test's use from reaching later ones.
  tool::revertJQ();
  auto menu = ViewController::make<QXApplicationControl>();
  menu->setParentid(2);
  menu->view();
  auto badge = [&] {
    auto cell = menu->cellForRowAtIndexPath(*menu->tableView(), IndexPath(0, 0));
    View* b = cell->viewWithTag(QXApplicationControl::kNewBadgeTag);
    return b && !b->isHidden();
  };
  EXPECT_TRUE(badge());
  Application& app = Application::shared();
  menu->actOnKey("coursejqtools", "JQ");
  EXPECT_FALSE(badge()) << "gone after the first use";
  ASSERT_EQ(1u, app.openedURLs().size());
  EXPECT_EQ(QXApplicationControl::CompanionInstallPage(), app.openedURLs().back()) << "not installed";
  app.allowURLScheme(QXApplicationControl::CompanionScheme().substr(0, QXApplicationControl::CompanionScheme().find(':')));
  menu->actOnKey("coursejqtools", "JQ");
  EXPECT_EQ(QXApplicationControl::CompanionScheme(), app.openedURLs().back()) << "installed";
  tool::revertJQ();
}

// However many rows share the menu's height, each row's chevron sits on its title's line.
TEST_F(DrawerMenuTest, ChevronsSitOnTheirTitlesLine) {
  // No "div" is among the keys, so no row is cut off. The longest case uses 8 children, which is
  // the length of this list.
  const char* const kKeys[] = {"down", "favorites", "exam", "setting", "train_apply", "train_signin",
                               "train", "learnfile"};
  for (int rows : {2, 5, 8}) {
    SCOPED_TRACE(rows);
    std::string children;
    for (int i = 0; i < rows; ++i) children += Child(std::to_string(61 + i).c_str(), kKeys[i], kKeys[i]);
    LoadTree(App(children));
    auto menu = ViewController::make<QXApplicationControl>();
    menu->setParentid(2);
    // A fixed height makes the share per row depend on the row count alone; with log-out added the
    // cases have 3, 6 and 9 rows.
    menu->view()->setFrame(Rect(0, 0, 320, 568));
    menu->tableView()->reloadData();
    menu->tableView()->layoutIfNeeded();
    for (int r = 0; r < menu->tableView()->numberOfRowsInSection(0); ++r) {
      // forRow takes the row first, unlike the IndexPath constructor, which takes the section
      // first. The table returns its displayed cell, so the rows all have to fit on screen.
      TableViewCell* cell = menu->tableView()->cellForRowAtIndexPath(IndexPath::forRow(r, 0));
      ASSERT_NE(nullptr, cell);
      cell->layoutIfNeeded();
      View* chevron = cell->viewWithTag(22);
      ASSERT_NE(nullptr, chevron);
      const double chevronMiddle = chevron->frame().y() + chevron->frame().height() / 2;
      const double titleMiddle = cell->textLabel()->frame().y() + cell->textLabel()->frame().height() / 2;
      EXPECT_NEAR(chevronMiddle, titleMiddle, 1) << "row " << r;
    }
  }
}

TEST_F(DrawerMenuTest, LogOutWithTwoTabsDetachesTheHomeTabsList) {
  // The reply with the category tree has to be in place before the sign-in asks for it.
  server_.SetReply("200", App(Child("61", "setting", "设置")));
  ASSERT_TRUE(SignIn());
  ASSERT_EQ(2u, Main()->viewControllers().size());
  QXGetRecommendControl* home = Home();
  ASSERT_NE(nullptr, home);
  // Loading the view creates the interact list, which is then attached to the stream as a delegate
  // by hand.
  home->view();
  ASSERT_NE(nullptr, home->interactController);
  XMPPStream& stream = delegate_->xmppHandler()->xmppStream();
  home->interactController->setXmppStream(&stream);
  ASSERT_TRUE(stream.hasDelegate(home->interactController.get()));
  // This reference keeps the list alive after log-out replaces the screens, so its stream pointer
  // can still be examined.
  std::shared_ptr<QXInteractViewController> list = home->interactController;
  qx::UserDefaults& d = qx::UserDefaults::Standard();
  // A push left waiting belongs to the user who logs out, so the three marks must be gone before
  // the log-in screen takes over.
  d.SetString("OpenPush", "1");
  d.SetString("PushID", "x");
  d.SetString("PushType", "exam");
  Menu()->actOnKey("logout", "退出");
  EXPECT_FALSE(stream.hasDelegate(list.get()));
  EXPECT_EQ(nullptr, list->xmppStream());
  for (const char* key : {"OpenPush", "PushID", "PushType"}) EXPECT_FALSE(d.Has(key)) << key;
  QXXmppHandler::State xmpp = delegate_->xmppHandler()->state();
  // Closing the stream may still be under way at this moment, so both states are accepted.
  EXPECT_TRUE(xmpp == QXXmppHandler::kDisconnecting || xmpp == QXXmppHandler::kDisconnected);
  EXPECT_NE(nullptr, Login());
  // The list has been filling since SetUp, so this also shows that signing in posted no such
  // notice and log-out posted exactly one.
  EXPECT_EQ((std::vector<std::string>{"2"}), states_);
}

}  // namespace
