// Room details against the loopback server: a dissolved room's alert pops the screen, other
// failures offer a refresh that works, and the action row joins (811), applies (812, the text
// encoded) or refuses by the room's permission; a failed join shows its text.
#include "iphone/Interaction/group/QXGroupinfoViewController.h"

#include "iphone/Classes/Common/QXAlertView.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Interaction/group/rooms_testutil.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;

// Builds a successful 801 answer for room g1 in which just the join permission varies. The user's
// standing stays at -2, not a member, even when a test asks again after joining.
std::string Detail(int joinType) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"801\" errno=\"0\">"
         "<item id=\"g1\" jid=\"g1@conference.example\" name=\"Reading\" desc=\"Books\" pwd=\"p1\" "
         "userCount=\"3\" JoinType=\"" + std::to_string(joinType) +
         "\" roomnumber=\"1001\" orginator=\"Bob\" isOccupant=\"-2\"/></root>";
}

// Fixture for the details of a room found by search. The tests set the 801 answer first and open
// the screen after, because opening sends the request.
class GroupinfoTest : public qx::rooms::test::RoomScreenTest {
 protected:
  // Hands over id, jid and name alone, through getItem, which despite its name passes the room in.
  // Whatever else the screen shows has to come from the 801 answer.
  void Open() {
    screen = ViewController::make<QXGroupinfoViewController>();
    TGroupInfoItem found;
    found.id = "g1";
    found.jid = "g1@conference.example";
    found.name = "Reading";
    screen->getItem(&found);
    screen->setTitle("群信息");
    Show(screen);
  }
  bool Loaded() { return Wait([&] { return screen->loaded; }); }
  // The action row is section 1, row 0, and its text is the first Label among the cell's subviews.
  // A missing cell or label gives an empty string.
  std::string ActionText() {
    TableViewCell* cell = screen->tableView->cellForRowAtIndexPath(IndexPath(1, 0));
    if (!cell) return "";
    for (const ViewPtr& v : cell->contentView()->subviews())
      if (auto* l = dynamic_cast<Label*>(v.get())) return l->text();
    return "";
  }
  void TapAction() { screen->didSelectRowAtIndexPath(*screen->tableView, IndexPath(1, 0)); }
  // Finds the alert by its class name and gives null when none is showing, so it can also serve as
  // a wait condition.
  QXAlertView* Alert() { return dynamic_cast<QXAlertView*>(UITestDriver::find("QXAlertView")); }
  // Looks in the local store by room JID, the sign that the user counts as having joined.
  bool Stored() {
    return QXCoreDataUtils::existManagedObject(QXGroupItem::Desc().name, "roomJID == %@",
                                               {std::string("g1@conference.example")});
  }
  std::shared_ptr<QXGroupinfoViewController> screen;
};

TEST_F(GroupinfoTest, DissolvedRoomAlertPopsTheScreen) {
  server.SetVariant("801", "dissolved");
  Open();
  ASSERT_TRUE(Wait([&] { return Alert() != nullptr; }));
  EXPECT_NE(nullptr, UITestDriver::findText("该群组已解散"));
  // The screen goes when the alert is confirmed, not as soon as the failure arrives.
  UITestDriver::tap(Alert()->confirmButton());
  UITestDriver::settle();
  EXPECT_EQ(root.get(), Top());
}

TEST_F(GroupinfoTest, OtherFailureOffersARefreshThatWorks) {
  server.SetReply("801", Detail(1));
  // The fault takes the first 801 and the reply set above answers the next, so the refresh gets
  // through.
  server.FailCommand("801", qx::test::Fault::Status(500));
  Open();
  ASSERT_TRUE(Wait([&] { return screen->refreshButton != nullptr; }));
  EXPECT_FALSE(screen->loaded);
  // Until the details are loaded the table takes no taps, so the action row cannot be used with an
  // unknown permission.
  EXPECT_FALSE(screen->tableView->isUserInteractionEnabled());
  UITestDriver::tap(screen->refreshButton.get());
  ASSERT_TRUE(Loaded());
  EXPECT_TRUE(screen->tableView->isUserInteractionEnabled());
  EXPECT_EQ(nullptr, screen->refreshButton);
  // The room number was not among the values handed over in Open, so it proves that the second
  // answer was used.
  EXPECT_EQ("1001", screen->m_TGroupInfoItem.roomnumber);
  EXPECT_EQ("加入该群", ActionText());
}

TEST_F(GroupinfoTest, JoinWithoutVerificationStoresTheRoom) {
  server.SetReply("801", Detail(1));
  Open();
  ASSERT_TRUE(Loaded());
  TapAction();
  ASSERT_TRUE(Wait([&] { return Notice() == "加群成功"; }));
  EXPECT_EQ(1u, Count("811"));
  EXPECT_TRUE(Stored());
  // After joining, the screen asks for the details again.
  ASSERT_TRUE(Wait([&] { return Count("801") == 2; }));
  // The second answer still gives the standing as -2, so the new text follows from the stored room
  // and not from the server's reply.
  ASSERT_TRUE(Wait([&] { return ActionText() == "发消息"; }));
}

TEST_F(GroupinfoTest, FailedJoinShowsItsText) {
  server.SetReply("801", Detail(1));
  server.SetVariant("811", "dissolved");
  Open();
  ASSERT_TRUE(Loaded());
  TapAction();
  ASSERT_TRUE(Wait([&] { return !Notice().empty(); }));
  // This variant of 811 answers with error -26, and its text is shown instead of a general one.
  EXPECT_EQ(tool::ErrorText(-26), Notice());
  EXPECT_FALSE(Stored());
  EXPECT_EQ("加入该群", ActionText());
}

TEST_F(GroupinfoTest, ApplicationSendsTheEncodedText) {
  server.SetReply("801", Detail(2));
  Open();
  ASSERT_TRUE(Loaded());
  TapAction();
  QXAlertView* alert = Alert();
  ASSERT_NE(nullptr, alert);
  ASSERT_NE(nullptr, alert->textfield());
  // Holds what a query cannot carry raw: Chinese characters, a blank, and an ampersand that would
  // end the parameter early.
  alert->textfield()->setText("我是 Alice&co");
  UITestDriver::tap(alert->confirmButton());
  ASSERT_TRUE(Wait([&] { return Notice() == "发送成功"; }));
  ASSERT_EQ(1u, Count("812"));
  // Searches all requests, so the check does not depend on the 812 being the last one.
  for (const auto& r : server.Requests())
    if (r.Command() == "812") {
      EXPECT_EQ(std::string::npos, r.query.find(' ')) << r.query;
      EXPECT_EQ(std::string::npos, r.query.find("&co")) << r.query;
    }
  // An application is not yet a membership, so the room must not be stored.
  EXPECT_FALSE(Stored());
}

TEST_F(GroupinfoTest, ClosedRoomAndCancelSendNothing) {
  struct Case {
    const char* name;
    int joinType;
    const char* expectText;
  };
  const Case kCases[] = {
      {"permission 0 refuses", 0, "此群没有开放入群权限！"},
      {"verification cancelled", 2, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server.SetReply("801", Detail(c.joinType));
    Open();
    ASSERT_TRUE(Loaded());
    TapAction();
    QXAlertView* alert = Alert();
    ASSERT_NE(nullptr, alert);
    if (c.expectText) {
      EXPECT_NE(nullptr, UITestDriver::findText(c.expectText));
    }
    // An alert with a single button has no cancel button, and then confirming is what closes it.
    UITestDriver::tap(alert->cancelButton() ? alert->cancelButton() : alert->confirmButton());
    // Gives a request sent by mistake the time to reach the server; checking at once could miss
    // it.
    qx::RunLoop::Main().RunFor(1);
    EXPECT_EQ(0u, Count("811") + Count("812"));
    // Clears any alert still open, which Alert could otherwise find in the next case.
    ModalChoiceView::dismissAll();
    window->setRootViewController(nullptr);
  }
}

TEST_F(GroupinfoTest, StoredRoomOpensItsChatWithoutAsking) {
  auto* g = Ctx()->Insert<QXGroupItem>();
  g->setRoomJID("g1@conference.example");
  g->setRoomID("g1");
  g->setRoomName("Reading");
  std::string error;
  ASSERT_TRUE(Ctx()->Save(&error)) << error;
  // Permission 0 would refuse a stranger. The stored room must win over it, so the row offers the
  // chat and the tap opens it.
  server.SetReply("801", Detail(0));
  Open();
  ASSERT_TRUE(Loaded());
  EXPECT_EQ("发消息", ActionText());
  TapAction();
  UITestDriver::settle();
  EXPECT_STREQ("QXChatViewController", Top()->className());
  EXPECT_EQ(0u, Count("811") + Count("812"));
}

TEST_F(GroupinfoTest, GoldenOfTheDetails) {
  server.SetReply("801", Detail(1));
  Open();
  ASSERT_TRUE(Loaded());
  UITestDriver::settle();
  ImagePtr img = RenderScreen(2);
  ASSERT_TRUE(img);
  qx::ui::test::ExpectMatchesGolden(*img, "rooms_detail.png");
}
}  // namespace
