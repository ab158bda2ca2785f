// Server list against the loopback centre server: a tap stores the enterprise and its server
// and posts "clickBtn" once; the mark follows the settings' customer on every new screen; a
// refused address changes nothing; failed lists show their code's text.
#include "iphone/Classes/QXServersInfoControl.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "tests/iphone/Classes/QuorbelShellTest.h"

namespace {

using namespace qx::ui;
using shell_test::ShellTest;

class ServersTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    qx::NotificationCenter::Default().AddObserver(this, "clickBtn", [this](const qx::Notification& n) {
      // A notification without a name is recorded as an empty string, so it still counts as
      // posted.
      auto it = n.userInfo.find("name");
      posted_.push_back(it == n.userInfo.end() ? "" : it->second);
    });
  }
  void TearDown() override {
    // The block captures the fixture, so it is removed before the base class tears down and can't
    // be called on a destroyed test.
    qx::NotificationCenter::Default().RemoveObserver(this);
    ShellTest::TearDown();
  }
  /// Pushes a new list screen and waits for its answer.
  QXServersInfoControl* Open(const std::string& serverName = "", bool wait = true) {
    // Launches on the first call only; later calls push another screen in the same running app, as
    // the check of a new screen's mark needs.
    if (!delegate_) Launch();
    auto screen = ViewController::make<QXServersInfoControl>();
    screen->sServerName = serverName;
    Nav()->pushViewController(screen, false);
    QXServersInfoControl* s = screen.get();
    // Waits for the first row. Tests whose list stays empty pass false, as they would otherwise
    // sit through the full five seconds.
    if (wait) UITestDriver::waitUntil([s] { return s->tableView() && s->tableView()->numberOfRowsInSection(0) > 0; }, 5);
    UITestDriver::advance(0.5);
    return s;
  }
  static std::vector<int> Marked(QXServersInfoControl* s) {
    std::vector<int> rows;
    for (int i = 0; i < s->tableView()->numberOfRowsInSection(0); ++i) {
      TableViewCell* c = s->tableView()->cellForRowAtIndexPath(IndexPath::forRow(i, 0));
      // Rows without a cell are skipped, so the result names just the rows whose existing cell has
      // a checkmark.
      if (c && c->accessoryType() == TableViewCellAccessory::Checkmark) rows.push_back(i);
    }
    return rows;
  }
  void TapRow(QXServersInfoControl* s, int row) {
    // Calls the selection handler directly, so the row needn't be on screen or hit by a touch.
    s->didSelectRowAtIndexPath(*s->tableView(), IndexPath::forRow(row, 0));
  }
  std::vector<std::string> posted_;
};

TEST_F(ServersTest, TapStoresTheEnterpriseAndPostsOnce) {
  QXServersInfoControl* s = Open();
  ASSERT_EQ(3, s->tableView()->numberOfRowsInSection(0));
  EXPECT_EQ("Acme", s->tableView()->cellForRowAtIndexPath(IndexPath::forRow(1, 0))->textLabel()->text());
  TapRow(s, 1);
  EXPECT_EQ(std::vector<std::string>{"Acme"}, posted_);
  EXPECT_EQ(std::vector<int>{1}, Marked(s));
  QXSettings* settings = QXSettings::GetInstance();
  // Loads the settings again before reading them, so the checks see what was stored and not just
  // what was set in memory.
  settings->Load();
  EXPECT_STREQ("Acme", settings->GetCustomer());
  EXPECT_STREQ("https://acme.example.test/api", settings->GetServerUrl());
  TapRow(s, 1);
  EXPECT_EQ(1u, posted_.size()) << "the current row again does nothing";
  TapRow(s, 2);
  EXPECT_EQ(std::vector<int>{2}, Marked(s)) << "one mark only";

  // Opened without a server name, so the mark on row 2 can come only from the stored customer.
  QXServersInfoControl* later = Open();
  EXPECT_EQ(std::vector<int>{2}, Marked(later)) << "a new screen marks the current customer";
}

TEST_F(ServersTest, NameGivenMarksWhenNoCustomerIsCurrent) {
  // With the customer emptied, the name given to the screen decides the mark: "North Works" is row
  // 2.
  QXSettings::GetInstance()->SetCustomer("");
  QXServersInfoControl* s = Open("North Works");
  EXPECT_EQ(std::vector<int>{2}, Marked(s));
}

TEST_F(ServersTest, RefusedAddressChangesNothing) {
  Launch();
  QXSettings* settings = QXSettings::GetInstance();
  // Copied into strings before the tap, so the later comparison doesn't read through pointers into
  // settings that may have changed.
  const std::string server = settings->GetServerUrl(), customer = settings->GetCustomer();
  // The two entries differ in their scheme: the tapped row 1 has an ftp address, which must be
  // refused with a notice, no post and no mark.
  server_.SetReply("9", "<root no='9' errno='0'>"
                        "<item id='a' name='Plain' server='https://plain.example.test/api'/>"
                        "<item id='b' name='Files' server='ftp://files.example.test/api'/></root>");
  QXServersInfoControl* s = Open();
  ASSERT_EQ(2, s->tableView()->numberOfRowsInSection(0));
  TapRow(s, 1);
  EXPECT_TRUE(posted_.empty());
  EXPECT_EQ(qx::LocalizedString("invalidserver"), Notice());
  EXPECT_EQ(server, settings->GetServerUrl());
  EXPECT_EQ(customer, settings->GetCustomer());
  EXPECT_TRUE(Marked(s).empty());
}

TEST_F(ServersTest, FailedListShowsItsCodesText) {
  struct Case { const char* name; int code; };
  const Case kCases[] = {{"server error", -1}, {"empty list", 4}};
  Launch();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Without this the error reply of the first case would also answer the second.
    server_.ClearReplies();
    server_.ClearFaults();
    if (c.code == -1) server_.SetReply("9", "<root no='9' errno='-1'/>");
    if (c.code == 4) server_.SetVariant("9", "empty");
    QXServersInfoControl* s = Open("", false);
    ASSERT_TRUE(UITestDriver::waitUntil([] { return !Notice().empty(); }, 5));
    EXPECT_EQ(tool::ErrorText(c.code), Notice());
    EXPECT_EQ(0, s->tableView()->numberOfRowsInSection(0));
    // Gives the notice time to go; one still showing would end the next round's wait at once.
    UITestDriver::advance(1.5);
  }
}

}  // namespace
