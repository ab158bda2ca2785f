// The management menu against the loopback server: rows by role, the permission sheet posts
// 830 type 9 and only then changes the row and tells the room information screen; cancel and
// a refusal change nothing.
#include "iphone/Interaction/group/QXGroupManagementMenuViewController.h"

#include "iphone/Interaction/group/QXGroupManagementViewController.h"
#include "iphone/Interaction/group/QXInviteNewViewController.h"
#include "platform/foundation/notificationcenter.h"
#include "tests/platform/ui/uitest.h"
#include "tests/iphone/Interaction/group/rooms_testutil.h"

namespace {

using namespace qx::ui;

// Fixture that shows the menu for room g1 and counts kRoomChanged notifications in changed, the
// sign that a permission change was announced to other screens.
class MenuTest : public qx::rooms::test::RoomScreenTest {
 protected:
  void SetUp() override {
    RoomScreenTest::SetUp();
    // Registered with this as the key, so TearDown can take it away again; the handler writes to
    // the fixture and must not outlive it.
    qx::NotificationCenter::Default().AddObserver(
        this, QXGroupManagementMenuViewController::kRoomChanged,
        [this](const qx::Notification&) { ++changed; });
  }
  void TearDown() override {
    qx::NotificationCenter::Default().RemoveObserver(this);
    RoomScreenTest::TearDown();
  }
  // A joinType of 2 reads as 需要身份验证 in the permission row, the starting state that the permission
  // cases check first.
  void Open(int occupant, int joinType = 2) {
    screen = ViewController::make<QXGroupManagementMenuViewController>();
    TGroupInfoItem room;
    room.id = "g1";
    room.isOccupant = occupant;
    room.JoinType = joinType;
    screen->setItem(room);
    screen->setTitle("群管理");
    Show(screen);
  }
  // A row without a cell gives an empty string, so a missing row fails the comparison instead of
  // dereferencing null.
  std::string Detail(int row) {
    TableViewCell* cell = screen->table->cellForRowAtIndexPath(IndexPath(0, row));
    return cell ? cell->detailTextLabel()->text() : "";
  }
  // Reads the content part of the latest request whatever its command, so call it before another
  // request can follow the 830.
  std::string Content() {
    const qx::test::RecordedRequest last = server.LastRequest();
    const qx::test::RecordedPart* p = last.FindPart("content");
    return p ? p->content : "";
  }
  std::shared_ptr<QXGroupManagementMenuViewController> screen;
  int changed = 0;
};

TEST_F(MenuTest, RowsFollowTheRole) {
  struct Case {
    const char* name;
    int occupant;
    std::vector<std::string> rows;
  };
  // The owner has three rows and an administrator two, so 身份验证 is row 2 for the one and row 1 for
  // the other; a tap by row number has to take the role into account.
  const Case kCases[] = {
      {"owner", 5, {"邀请新成员", "设置管理员", "身份验证"}},
      {"administrator", 2, {"邀请新成员", "身份验证"}},
      {"member", 0, {}},
      {"unknown standing", -2, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Open(c.occupant);
    EXPECT_EQ(c.rows, screen->rowTitles());
    EXPECT_EQ(static_cast<int>(c.rows.size()), screen->numberOfRowsInSection(*screen->table, 0));
    // Takes this case's screen out of the window before the next case opens its own.
    window->setRootViewController(nullptr);
  }
}

TEST_F(MenuTest, RowsOpenTheirScreens) {
  Open(5);
  screen->didSelectRowAtIndexPath(*screen->table, IndexPath(0, 0));
  UITestDriver::settle();
  auto* invite = dynamic_cast<QXInviteNewViewController*>(Top());
  ASSERT_NE(nullptr, invite);
  EXPECT_EQ("g1", invite->m_pGroupInfoItem.id);
  nav->popViewController(false);
  UITestDriver::settle();
  screen->didSelectRowAtIndexPath(*screen->table, IndexPath(0, 1));
  UITestDriver::settle();
  auto* admins = dynamic_cast<QXGroupManagementViewController*>(Top());
  ASSERT_NE(nullptr, admins);
  EXPECT_EQ(QXGroupManagementViewController::kAdminsMode, admins->editType);
  // The administrators screen asks for its members by itself; the request and then its answer are
  // let through before the test ends.
  ASSERT_TRUE(Wait([&] { return Count("802") >= 1; }));
  qx::RunLoop::Main().RunFor(1);
}

TEST_F(MenuTest, PermissionIsTheServersToChange) {
  struct Case {
    const char* name;
    int occupant;
    int row;
    const char* variant;  // "" succeeds
    int choice;           // button index; 3 is cancel
    const char* detail;
    int requests;
  };
  const Case kCases[] = {
      {"owner allows all", 5, 2, "", 1, "不需要身份验证", 1},
      {"administrator closes", 2, 1, "", 0, "不允许加入", 1},
      {"cancel sends nothing", 5, 2, "", 3, "需要身份验证", 0},
      {"refused keeps the row", 2, 1, "refused", 1, "需要身份验证", 1},
  };
  // The server's count runs on through the cases, so the expected total does too: 1, 2, 2, 3.
  size_t sent = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    changed = 0;
    // Clears the last notice; one left from an earlier case would end the wait below at once.
    tool::ShowAlert("");
    server.SetVariant("830", c.variant);
    Open(c.occupant, 2);
    EXPECT_EQ("需要身份验证", Detail(c.row));
    screen->didSelectRowAtIndexPath(*screen->table, IndexPath(0, c.row));
    ASSERT_NE(nullptr, screen->sheet);
    ASSERT_EQ(3, screen->sheet->cancelButtonIndex());
    // The button index is also the value posted: choice 1 must appear as >1< in the content.
    screen->sheet->clickButtonAtIndex(c.choice);
    sent += c.requests;
    if (c.requests) {
      // Either outcome ends the wait: the notification on success, the notice on a refusal.
      ASSERT_TRUE(Wait([&] { return changed == 1 || !Notice().empty(); }));
    }
    EXPECT_EQ(sent, Count("830"));
    const bool ok = c.requests && std::string(c.variant).empty();
    EXPECT_EQ(ok ? 1 : 0, changed);
    EXPECT_EQ(c.detail, Detail(c.row));
    if (c.requests) {
      EXPECT_NE(std::string::npos, Content().find("type=\"9\"")) << Content();
      EXPECT_NE(std::string::npos, Content().find(">" + std::to_string(c.choice) + "<")) << Content();
    }
    if (!ok && c.requests) {
      EXPECT_EQ(tool::ErrorText(-1), Notice());
    }
    window->setRootViewController(nullptr);
  }
}

}  // namespace
