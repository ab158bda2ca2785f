// The member list against the loopback server: stored members show at once in role order and
// the answer replaces list and store; editing is the owner's and administrators' only, never
// on one's own row; actions carry the member's uid even when the list changed before the tap;
// administrators mode posts types 2 and 4; a refusal shows the server's text.
#include "iphone/Interaction/group/QXGroupManagementViewController.h"

#include "iphone/Classes/Common/QXSearchBar.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/group/QXGroupMembersCell.h"
#include "libs/business_model/group/qxcontacts.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Interaction/group/rooms_testutil.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;

// Fixture for the member list of room g1. The tests rely on the server's standing 802 answer of
// three members, in role order Alice Wang, 王小明 (u2) and Carol (u4), so row numbers 0 to 2 stand
// for these people.
class MembersTest : public qx::rooms::test::RoomScreenTest {
 protected:
  // The mode is set before Show, because it decides whether the edit button exists and what the
  // row buttons say.
  void Open(int occupant, int mode) {
    screen = ViewController::make<QXGroupManagementViewController>();
    TGroupInfoItem room;
    room.id = "g1";
    room.isOccupant = occupant;
    screen->setItem(room);
    screen->setEditType(mode);
    screen->setTitle(mode == QXGroupManagementViewController::kMembersMode ? "群成员" : "设置管理员");
    Show(screen);
  }
  // Waits for the members to be in the list, not just for the request to be recorded. It holds for
  // the first 802 only: after a reload the count is 2 and this would time out.
  bool Answered() {
    return Wait([&] { return Count("802") == 1 && screen->members.size() == 3; });
  }
  // Gives null when the row has no cell or one of another class, so check it before use where that
  // can happen.
  QXGroupMembersCell* Row(int r) {
    return dynamic_cast<QXGroupMembersCell*>(
        screen->occupantTableView->cellForRowAtIndexPath(IndexPath(0, r)));
  }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const QXSearchModel& m : screen->members) out.push_back(m.name);
    return out;
  }
  // Looks at the latest request, which has to be the 830 still; a later list reload would take its
  // place.
  std::string Content830() {
    const qx::test::RecordedRequest last = server.LastRequest();
    const qx::test::RecordedPart* p = last.FindPart("content");
    return p ? p->content : "";
  }
  std::shared_ptr<QXGroupManagementViewController> screen;
};

TEST_F(MembersTest, StoredListShowsAtOnceAndTheAnswerReplacesIt) {
  TContactsItem old;
  old.uid = "u9";
  old.name = "Gone";
  old.jid = "gone@example.com";
  // Stored for the same room but with a uid the server does not return, so it can tell the stored
  // list from the answer.
  QXCoreDataUtils::saveGroupMembersWithTContactsItem(old, "g1");
  // The 200 ms delay leaves time to see the stored list before the answer replaces it.
  server.FailCommand("802", qx::test::Fault::Delay(200));
  Open(0, QXGroupManagementViewController::kMembersMode);
  // Checked without any wait: the stored members must be in the list as soon as the screen is
  // shown.
  EXPECT_EQ(std::vector<std::string>({"Gone"}), Names());
  ASSERT_TRUE(Answered());
  EXPECT_EQ(std::vector<std::string>({"Alice Wang", "王小明", "Carol"}), Names()) << "role order";
  auto stored = QXCoreDataUtils::fetchManagedObjects(QXMemberItem::Desc().name, "roomID == %@",
                                                     {std::string("g1")});
  ASSERT_TRUE(stored.has_value());
  // Three and not four: the answer drops the stored member it no longer contains, rather than
  // being merged with it.
  EXPECT_EQ(3u, stored->size());
}

TEST_F(MembersTest, EditButtonOnlyForOwnerAndAdministrators) {
  struct Case {
    const char* name;
    int occupant;
    int mode;
    bool button;
  };
  const Case kCases[] = {
      {"owner", 5, 3, true},
      {"administrator", 2, 3, true},
      {"ordinary member", 0, 3, false},
      {"unknown standing", -2, 3, false},
      {"administrators mode", 5, 2, false},
  };
  // Every case opens a new screen and sends another 802, so the expected count grows from 1 to 5
  // and Answered, which wants exactly 1, cannot be used here.
  size_t asked = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Open(c.occupant, c.mode);
    EXPECT_EQ(c.button, screen->commitBtn != nullptr);
    ++asked;
    ASSERT_TRUE(Wait([&] { return Count("802") == asked && screen->members.size() == 3; }));
    // Lets work still pending from the answer finish before the screen is taken away.
    qx::RunLoop::Main().RunFor(0.5);
    window->setRootViewController(nullptr);
  }
}

TEST_F(MembersTest, OwnerEditingShowsRemoveButNeverOnOwnRow) {
  QXSettings::GetInstance()->SetXMPPJid("alice@example.com");  // the owner's row is ours
  Open(5, QXGroupManagementViewController::kMembersMode);
  ASSERT_TRUE(Answered());
  screen->commitButtonPressed();
  UITestDriver::settle();
  ASSERT_NE(nullptr, Row(0));
  EXPECT_EQ("群主", Row(0)->accessoryLabel->text());
  EXPECT_FALSE(Row(0)->accessoryLabel->isHidden());
  // The owner's own row keeps its role label where the others get a button.
  EXPECT_TRUE(Row(0)->optionButton->isHidden());
  // Row 1 is an administrator and row 2 an ordinary member; the owner may remove both.
  for (int r : {1, 2}) {
    SCOPED_TRACE(r);
    EXPECT_FALSE(Row(r)->optionButton->isHidden());
    EXPECT_EQ("移除", Row(r)->optionButton->currentTitle());
  }
  // One's own row opens nothing.
  screen->didSelectRowAtIndexPath(*screen->occupantTableView, IndexPath(0, 0));
  UITestDriver::settle();
  EXPECT_EQ(screen.get(), Top());
}

TEST_F(MembersTest, RemoveCarriesTheUidOfTheDrawnRow) {
  Open(5, QXGroupManagementViewController::kMembersMode);
  ASSERT_TRUE(Answered());
  screen->commitButtonPressed();
  UITestDriver::settle();
  // Taken from the drawn cell before the list changes, so the tap goes to the button as it was
  // drawn for Carol.
  QXButton* carol = Row(2)->optionButton.get();
  // The list changes between drawing and tap (a filter whose redraw has not come yet):
  // row 2 no longer exists and row 0 is someone else.
  screen->members = QXCoreDataUtils::filterContacts(screen->originalMembers, "王");
  // Just 王小明 matches the filter. Looking up the member by row 2 at the tap would now run past the
  // end of the list.
  ASSERT_EQ(1u, screen->members.size());
  UITestDriver::tap(carol);
  ASSERT_TRUE(Wait([&] { return Notice() == "移除成功！"; }));
  EXPECT_EQ("830", server.LastRequest().Command());
  EXPECT_NE(std::string::npos, Content830().find("type=\"3\"")) << Content830();
  EXPECT_NE(std::string::npos, Content830().find("u4")) << Content830();
  // u2 is the member now at index 0; it must not be the one removed.
  EXPECT_EQ(std::string::npos, Content830().find("u2")) << Content830();
  // The list reloads 0.3 s after the success; let that answer come before the screen goes.
  ASSERT_TRUE(Wait([&] { return Count("802") == 2; }));
  qx::RunLoop::Main().RunFor(1);
}

TEST_F(MembersTest, ServerRefusalShowsItsText) {
  Open(2, QXGroupManagementViewController::kMembersMode);
  ASSERT_TRUE(Answered());
  server.SetVariant("830", "refused");
  // Calls the handler with the uid directly, so neither edit mode nor a drawn button is needed.
  screen->optionTapped("u4");
  ASSERT_TRUE(Wait([&] { return !Notice().empty(); }));
  EXPECT_NE("移除成功！", Notice());
  EXPECT_EQ(tool::ErrorText(-1), Notice());
}

TEST_F(MembersTest, AdministratorsModePostsSetAndUnset) {
  Open(5, QXGroupManagementViewController::kAdminsMode);
  ASSERT_TRUE(Answered());
  UITestDriver::settle();
  // The titles show the present roles: 王小明 is an administrator already and can be unset, Carol can
  // be set.
  EXPECT_EQ("取消管理员", Row(1)->optionButton->currentTitle());
  EXPECT_EQ("设为管理员", Row(2)->optionButton->currentTitle());
  struct Case {
    const char* name;
    const char* uid;
    const char* type;
    const char* notice;
  };
  const Case kCases[] = {
      {"make administrator", "u4", "type=\"2\"", "设置管理员成功！"},
      {"unmake administrator", "u2", "type=\"4\"", "取消管理员成功！"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Without this the previous case's notice would still be there while the new request is under
    // way.
    tool::ShowAlert("");
    screen->optionTapped(c.uid);
    ASSERT_TRUE(Wait([&] { return Notice() == c.notice; }));
    // Type 2 sets an administrator and type 4 unsets one, and the uid must be that of the tapped
    // member.
    EXPECT_NE(std::string::npos, Content830().find(c.type)) << Content830();
    EXPECT_NE(std::string::npos, Content830().find(c.uid)) << Content830();
  }
}

TEST_F(MembersTest, GoldenOfTheOwnersEditing) {
  Open(5, QXGroupManagementViewController::kMembersMode);
  ASSERT_TRUE(Answered());
  screen->commitButtonPressed();
  // The redraw into edit mode has to be finished before the picture is taken.
  UITestDriver::settle();
  ImagePtr img = RenderScreen(2);
  ASSERT_TRUE(img);
  qx::ui::test::ExpectMatchesGolden(*img, "rooms_members_editing.png");
}
}  // namespace
