// Invitations against the loopback server: recent contacts newest first, members shown with
// disabled boxes once 802 answers (and unpicked if picked before), picks in order into 830
// type 1, picks shared between the recent list and a search, a failed invitation losing
// nothing, and an older search's late answer dropped.
#include "iphone/Interaction/group/QXInviteNewViewController.h"

#include "iphone/Classes/Common/QXButton.h"
#include "iphone/Classes/Common/QXSearchBar.h"
#include "iphone/Interaction/group/QXGroupMembersCell.h"
#include "libs/business_model/group/qxcontacts.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Interaction/group/rooms_testutil.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;

// Builds a 410 answer in the given order. The values go into the XML as they are, so names with
// markup characters such as & would break it.
std::string Directory(const std::vector<std::pair<std::string, std::string>>& people) {
  std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"410\" errno=\"0\">";
  for (const auto& [uid, name] : people)
    body += "<item id=\"" + uid + "\" name=\"" + name + "\" jid=\"" + uid + "@example.com\"/>";
  return body + "</root>";
}

// Fixture for inviting people into room g1. The table shows either recent contacts or search
// results, both held in searchResults, while selectedArray keeps the picks and the strip at the
// bottom shows one slot for each pick.
class InviteTest : public qx::rooms::test::RoomScreenTest {
 protected:
  // Recent contacts, the last one the newest.
  void Remember(const std::vector<std::pair<std::string, std::string>>& people) {
    // Goes through the contacts store that the screen reads from, so this has to run before Open.
    QXContacts contacts;
    for (const auto& [uid, name] : people) {
      TContactsItem c;
      c.uid = uid;
      c.name = name;
      c.jid = uid + "@example.com";
      ASSERT_TRUE(contacts.addRecentContact(c));
    }
  }
  // Opens as the owner, with standing 5.
  void Open() {
    screen = ViewController::make<QXInviteNewViewController>();
    TGroupInfoItem room;
    room.id = "g1";
    room.isOccupant = 5;
    screen->setItem(room);
    screen->setTitle("邀请新成员");
    Show(screen);
  }
  // The request is counted before its answer is handled, so the list itself must be there too.
  // Tests that check who can be picked have to wait for this first.
  bool MembersArrived() {
    return Wait([&] {
      return Count("802") == 1 && screen->occupantsList && !screen->occupantsList->empty();
    });
  }
  QXGroupMembersCell* Row(int r) {
    return dynamic_cast<QXGroupMembersCell*>(screen->tableView->cellForRowAtIndexPath(IndexPath(0, r)));
  }
  // Finds the row by uid, so tests need not know the order of the list; -1 means the person is not
  // shown.
  int RowOf(const std::string& uid) {
    for (size_t i = 0; i < screen->searchResults.size(); ++i)
      if (screen->searchResults[i].uid == uid) return static_cast<int>(i);
    return -1;
  }
  // Works on rows that are shown at present. A failed assertion ends this helper but not the test
  // that called it.
  void TapBox(const std::string& uid) {
    const int r = RowOf(uid);
    ASSERT_GE(r, 0) << uid;
    ASSERT_NE(nullptr, Row(r));
    UITestDriver::tap(Row(r)->markButton.get());
  }
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    for (const QXSearchModel& m : screen->searchResults) out.push_back(m.uid);
    return out;
  }
  // The uids in the order in which they were picked, which is also the order they are sent in.
  std::vector<std::string> Picked() {
    std::vector<std::string> out;
    for (const QXSearchModel& m : screen->selectedArray) out.push_back(m.uid);
    return out;
  }
  int Slots() { return screen->numberOfRowsInSection(*screen->bottomTableView, 0); }
  // Sets the text and calls the delegate method by hand, as a change typed by the user would do.
  void Search(const std::string& text) {
    screen->searchBar->setText(text);
    screen->searchBarTextDidChange(*screen->searchBar, text);
  }
  std::string Content() {
    const qx::test::RecordedRequest last = server.LastRequest();
    const qx::test::RecordedPart* p = last.FindPart("content");
    return p ? p->content : "";
  }
  std::shared_ptr<QXInviteNewViewController> screen;
};

TEST_F(InviteTest, RecentNewestFirstAndMembersCannotBePicked) {
  Remember({{"u9", "Dan"}, {"u4", "Carol"}, {"u2", "王小明"}});
  Open();
  // Checked before the member list arrives: recent contacts show without waiting for the server.
  // u2 was remembered last and so comes first.
  EXPECT_EQ(std::vector<std::string>({"u2", "u4", "u9"}), Shown());
  ASSERT_TRUE(MembersArrived());
  struct Case {
    const char* uid;
    bool enabled;
  };
  // u2 and u4 are members of the room in the server's answer; u9 is not.
  const Case kCases[] = {{"u2", false}, {"u4", false}, {"u9", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.uid);
    QXGroupMembersCell* cell = Row(RowOf(c.uid));
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(c.enabled, cell->markButton->isEnabled());
    // Neither the box nor the row picks a member.
    screen->didSelectRowAtIndexPath(*screen->tableView, IndexPath(0, RowOf(c.uid)));
    // One check serves both kinds: the row tap picks u9, whose box is enabled, and leaves the two
    // members unpicked.
    EXPECT_EQ(c.enabled, screen->existSelectedWithUid(c.uid));
  }
}

TEST_F(InviteTest, MemberPickedBeforeTheListCameIsUnpicked) {
  Remember({{"u9", "Dan"}, {"u4", "Carol"}});
  // Holds the member list back for 300 ms, so that both taps come before anyone is known to be a
  // member.
  server.FailCommand("802", qx::test::Fault::Delay(300));
  Open();
  TapBox("u4");
  TapBox("u9");
  ASSERT_EQ(std::vector<std::string>({"u4", "u9"}), Picked());
  ASSERT_TRUE(MembersArrived());
  EXPECT_EQ(std::vector<std::string>({"u9"}), Picked()) << "a member is never invited";
  // The strip follows the picks: it had two slots and loses the one for u4.
  EXPECT_EQ(1, Slots());
  QXGroupMembersCell* carol = Row(RowOf("u4"));
  EXPECT_FALSE(carol->markButton->isEnabled());
  EXPECT_FALSE(carol->markButton->isSelected());
  // One pick is left, so there is still somebody to invite.
  EXPECT_TRUE(screen->commitBtn->isEnabled());
}

TEST_F(InviteTest, CommitSendsPicksInOrderThenEmptiesTheStrip) {
  Remember({{"u7", "Eve"}, {"u8", "Finn"}, {"u9", "Dan"}});
  Open();
  ASSERT_TRUE(MembersArrived());
  EXPECT_FALSE(screen->commitBtn->isEnabled());
  // Picked as u8 and then u7, so sending them sorted by uid would fail the order check below.
  TapBox("u8");
  TapBox("u7");
  EXPECT_TRUE(screen->commitBtn->isEnabled());
  EXPECT_EQ(2, Slots());
  UITestDriver::tap(screen->commitBtn.get());
  // The picks are emptied when the answer has been handled, later than the request is counted, so
  // the wait needs both.
  ASSERT_TRUE(Wait([&] { return Count("830") == 1 && screen->selectedArray.empty(); }));
  const std::string content = Content();
  EXPECT_NE(std::string::npos, content.find("type=\"1\"")) << content;
  const size_t u8 = content.find("u8"), u7 = content.find("u7");
  ASSERT_NE(std::string::npos, u8) << content;
  ASSERT_NE(std::string::npos, u7) << content;
  EXPECT_LT(u8, u7) << "pick order";
  // u9 was shown but not picked, so it must not be sent.
  EXPECT_EQ(std::string::npos, content.find("u9")) << content;
  EXPECT_FALSE(Notice().empty()) << "the sent notice";
  EXPECT_EQ(0, Slots());
  EXPECT_FALSE(screen->commitBtn->isEnabled());
  // Emptying the picks must also clear the boxes that are drawn already.
  EXPECT_FALSE(Row(RowOf("u8"))->markButton->isSelected());
  EXPECT_EQ(screen.get(), Top()) << "the screen stays";
}

TEST_F(InviteTest, TappingAPictureInTheStripUnpicks) {
  Remember({{"u7", "Eve"}, {"u8", "Finn"}});
  Open();
  ASSERT_TRUE(MembersArrived());
  TapBox("u8");
  TapBox("u7");
  UITestDriver::advance(1);  // the strip's scroll to its end
  TableViewCell* slot = screen->bottomTableView->cellForRowAtIndexPath(IndexPath(0, 0));
  ASSERT_NE(nullptr, slot);
  QXButton* head = nullptr;
  // The picture is a QXButton among the slot's subviews.
  for (const ViewPtr& v : slot->contentView()->subviews())
    if (auto* b = dynamic_cast<QXButton*>(v.get())) head = b;
  ASSERT_NE(nullptr, head);
  ASSERT_NE(nullptr, UITestDriver::tap(head));  // the slot is redrawn: head is gone after
  // Slot 0 belongs to the first pick, u8. Removing it moves u7 up and leaves the commit button
  // enabled.
  EXPECT_EQ(std::vector<std::string>({"u7"}), Picked()) << "the first slot was Finn";
  EXPECT_FALSE(Row(RowOf("u8"))->markButton->isSelected());
  EXPECT_TRUE(screen->commitBtn->isEnabled());
}

TEST_F(InviteTest, FailedInviteKeepsThePicks) {
  Remember({{"u7", "Eve"}, {"u8", "Finn"}});
  server.SetVariant("830", "refused");
  Open();
  ASSERT_TRUE(MembersArrived());
  TapBox("u7");
  // Calls the handler directly; what matters here is the handling of the refusal.
  screen->commitBtnPressed();
  ASSERT_TRUE(Wait([&] { return !Notice().empty(); }));
  EXPECT_EQ(tool::ErrorText(-1), Notice());
  // Picks are given up on success alone, so the user can send the same invitation again.
  EXPECT_EQ(std::vector<std::string>({"u7"}), Picked());
  EXPECT_EQ(1, Slots());
  EXPECT_TRUE(screen->commitBtn->isEnabled());
}

TEST_F(InviteTest, PicksAreSharedBetweenRecentAndSearch) {
  Remember({{"u3b", "Bob Li"}, {"u7", "Eve"}});
  // Deliberately not in the order expected on screen: Jo, Anne and Bob Li have 2, 4 and 6
  // characters, and the list is sorted by that length.
  server.SetReply("410", Directory({{"u3b", "Bob Li"}, {"u6", "Jo"}, {"u5", "Anne"}}));
  Open();
  ASSERT_TRUE(MembersArrived());
  TapBox("u3b");
  Search("b");
  // The recent list has two entries, so a size of three shows that the search answer has replaced
  // it.
  ASSERT_TRUE(Wait([&] { return Shown().size() == 3; }));
  EXPECT_EQ(std::vector<std::string>({"u6", "u5", "u3b"}), Shown()) << "shorter names first";
  EXPECT_EQ(0, screen->heightForHeaderInSection(*screen->tableView, 0)) << "no header while searching";
  QXGroupMembersCell* bob = Row(RowOf("u3b"));
  ASSERT_NE(nullptr, bob);
  // The pick was made in the recent list and is recognised here by its uid, although the row comes
  // from another answer.
  EXPECT_TRUE(bob->markButton->isSelected());
  UITestDriver::tap(bob->markButton.get());
  // Unpicking in the search results takes the person out of the shared picks and the strip, not
  // just out of this list.
  EXPECT_TRUE(Picked().empty());
  EXPECT_EQ(0, Slots());
  // Clearing the text brings the recent list back, with its header.
  Search("");
  EXPECT_EQ(std::vector<std::string>({"u7", "u3b"}), Shown());
  EXPECT_EQ(25, screen->heightForHeaderInSection(*screen->tableView, 0));
}

TEST_F(InviteTest, AnOlderSearchAnswerNeverWins) {
  Open();
  ASSERT_TRUE(MembersArrived());
  qx::test::Fault late = qx::test::Fault::Body(Directory({{"u10", "Anna"}}));
  late.delay_ms = 300;
  // The slow answer takes the first 410 and the plain reply the second, so the older search is
  // answered last.
  server.FailCommand("410", late);
  server.SetReply("410", Directory({{"u11", "Abby"}}));
  Search("a");
  // Typing on before the first request reaches the server may cancel it unsent.
  ASSERT_TRUE(Wait([&] { return Count("410") == 1; }));
  // The second search starts while the first answer is still held back.
  Search("ab");
  ASSERT_TRUE(Wait([&] { return Count("410") == 2 && Shown() == std::vector<std::string>{"u11"}; }));
  qx::RunLoop::Main().RunFor(1);  // the late answer comes and goes
  // Still u11: an answer to a search that is no longer the current one must not replace the newer
  // results.
  EXPECT_EQ(std::vector<std::string>({"u11"}), Shown());
}

TEST_F(InviteTest, KeyboardCarriesTheBottomBar) {
  Open();
  // The resting position is measured rather than fixed, so the check holds for any screen height.
  const double rest = screen->bottomView->frame().origin.y;
  UITestDriver::tap(screen->searchBar->searchField());
  UITestDriver::advance(0.5);
  // The bar moves up by exactly the keyboard's height, so it sits right on top of it; the time
  // advanced before lets the movement finish.
  EXPECT_EQ(rest - KeyboardFrame().height(), screen->bottomView->frame().origin.y);
  screen->searchBar->resignFirstResponder();
  UITestDriver::advance(0.5);
  // Closing the keyboard brings the bar back to where it started.
  EXPECT_EQ(rest, screen->bottomView->frame().origin.y);
}

TEST_F(InviteTest, GoldenWithTwoPicks) {
  Remember({{"u7", "Eve"}, {"u8", "Finn"}, {"u9", "Dan"}});
  Open();
  ASSERT_TRUE(MembersArrived());
  TapBox("u8");
  TapBox("u9");
  // Lets the strip finish its scrolling before the picture is taken.
  UITestDriver::settle();
  ImagePtr img = RenderScreen(2);
  ASSERT_TRUE(img);
  qx::ui::test::ExpectMatchesGolden(*img, "rooms_invite_two_picks.png");
}

}  // namespace
