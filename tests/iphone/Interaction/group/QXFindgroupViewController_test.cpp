// Room search against the loopback server: each text change sends its own encoded search, an
// answer for a text no longer typed is dropped, an empty text clears at once and sends
// nothing, a failure shows the overlay and the code's text, a tap opens the room's details.
#include "iphone/Interaction/group/QXFindgroupViewController.h"

#include "iphone/Classes/Common/QXSearchBar.h"
#include "iphone/Interaction/group/QXGroupMembersCell.h"
#include "iphone/Interaction/group/QXGroupinfoViewController.h"
#include "tests/iphone/Interaction/group/rooms_testutil.h"

namespace {

using namespace qx::ui;

std::string Rooms(const std::string& items) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"820\" errno=\"0\">" + items + "</root>";
}

class FindgroupTest : public qx::rooms::test::RoomScreenTest {
 protected:
  void Open() {
    screen = ViewController::make<QXFindgroupViewController>();
    Show(screen);
    UITestDriver::tap(screen->theSearchBar->searchField());
  }
  std::string RowName(int row) {
    auto* cell = dynamic_cast<QXGroupMembersCell*>(
        screen->theTableView->cellForRowAtIndexPath(IndexPath(0, row)));
    return cell ? cell->titlelabel->text() : "";
  }
  int Rows() { return screen->theTableView->numberOfRowsInSection(0); }
  std::shared_ptr<QXFindgroupViewController> screen;
};

TEST_F(FindgroupTest, OnlyTheCurrentTextsAnswerIsShown) {
  // Queued replies go out in the order of answering: the second search is answered first.
  server.QueueReply("820", Rooms("<item id=\"3\" name=\"房间 B\" jid=\"3@c\"/>"));
  server.QueueReply("820", Rooms("<item id=\"1\" name=\"房屋\" jid=\"1@c\"/>"
                                 "<item id=\"2\" name=\"房子\" jid=\"2@c\"/>"));
  server.FailCommand("820", qx::test::Fault::Delay(300));  // the first answer comes last
  Open();
  ASSERT_NE(nullptr, screen->theSearchBar->cancelButton());
  EXPECT_EQ("取消", screen->theSearchBar->cancelButton()->titleForState(StateNormal)) << "the app's language, not English";
  ASSERT_TRUE(UITestDriver::type("房"));
  ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(5)));
  ASSERT_TRUE(UITestDriver::type("间"));
  ASSERT_TRUE(Wait([&] { return Rows() == 1; }));
  qx::RunLoop::Main().RunFor(2);  // the late answer for "房" has arrived by now
  ASSERT_EQ(1, Rows());
  EXPECT_EQ("房间 B", RowName(0));
  EXPECT_TRUE(screen->bgview->isHidden());

  std::vector<std::string> keys, raw;
  for (const auto& r : server.Requests())
    if (r.Command() == "820") {
      keys.push_back(r.Param("key"));
      raw.push_back(r.query);
    }
  EXPECT_EQ(std::vector<std::string>({"房", "房间"}), keys);
  for (const std::string& q : raw) {
    EXPECT_NE(std::string::npos, q.find("%E6%88%BF")) << q;
  }

  // Deleting the text empties the list at once and asks nothing.
  ASSERT_TRUE(UITestDriver::backspace(1));  // back to "房": searched again
  ASSERT_TRUE(Wait([&] { return Count("820") == 3 && tool::smallIndicator() == nullptr; }));
  const size_t sent = Count("820");
  ASSERT_TRUE(UITestDriver::backspace(1));
  EXPECT_EQ(0, Rows());
  EXPECT_FALSE(screen->bgview->isHidden());
  qx::RunLoop::Main().RunFor(1);
  EXPECT_EQ(sent, Count("820"));
}

TEST_F(FindgroupTest, NothingFoundAndFailuresShowTheOverlay) {
  struct Case {
    const char* name;
    bool fail;
    bool notice;
  };
  const Case kCases[] = {
      {"nothing found", false, false},
      {"server error", true, true},
  };
  Open();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    tool::ShowAlert("");
    server.SetReply("820", Rooms(""));
    if (c.fail) server.FailCommand("820", qx::test::Fault::Status(500));
    const size_t before = Count("820");
    ASSERT_TRUE(UITestDriver::type("x"));
    ASSERT_TRUE(Wait([&] { return Count("820") > before && tool::smallIndicator() == nullptr; }));
    EXPECT_EQ(0, Rows());
    EXPECT_FALSE(screen->bgview->isHidden());
    EXPECT_EQ(c.notice, !Notice().empty()) << Notice();
    if (c.fail) {
      EXPECT_EQ(tool::ErrorText(-1), Notice());
    }
  }
}

TEST_F(FindgroupTest, TapOpensTheDetailsOfThatRoom) {
  server.SetReply("820", Rooms("<item id=\"g1\" name=\"Reading\" jid=\"g1@conference.example\" "
                               "pwd=\"p1\"/>"));
  Open();
  ASSERT_TRUE(UITestDriver::type("r"));
  ASSERT_TRUE(Wait([&] { return Rows() == 1; }));
  EXPECT_EQ(QXFindgroupViewController::kRowHeight,
            screen->theTableView->cellForRowAtIndexPath(IndexPath(0, 0))->frame().height());
  screen->didSelectRowAtIndexPath(*screen->theTableView, IndexPath(0, 0));
  UITestDriver::settle();
  auto* detail = dynamic_cast<QXGroupinfoViewController*>(Top());
  ASSERT_NE(nullptr, detail);
  EXPECT_EQ("群信息", detail->title());
  EXPECT_EQ("g1", detail->m_TGroupInfoItem.id);
  EXPECT_EQ("p1", detail->m_TGroupInfoItem.pwd);
}

}  // namespace
