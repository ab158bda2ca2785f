// The group manager's API side and the shared-item opener against the loopback server: each
// operation reaches its command, failures go to a block or the error text as the operation
// says, no block runs twice, and the room picture's address comes from its own reply.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXBrowserHandler.h"
#include "iphone/Interaction/QXGroupManager.h"
#include "libs/business_model/account/qxfileupload.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "platform/ui/ui.h"
#include "tests/libs/business_model/bmtest.h"

namespace {

// Keeps a key window up for the length of each test and reads the shown error text through
// Notice(), so a test can tell a failure handed to a block from one put on the screen.
class GroupManagerApiTest : public bmtest::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // The application object is shared by the whole process, so it is reset before the window is
    // made; a reset afterwards would come on top of makeKeyAndVisible().
    qx::ui::Application::shared().reset();
    window = qx::ui::View::make<qx::ui::Window>();
    window->makeKeyAndVisible();
  }
  void TearDown() override {
    // The indicator is dismissed while the window and the application's state still stand; the
    // server fixture goes last.
    tool::DisimissActivityIndicator();
    qx::ui::Application::shared().reset();
    window.reset();
    ServerTest::TearDown();
  }
  // Runs the main loop until the counter, read anew through the reference, reaches `count`, or
  // gives up after ten seconds. A block that ran too often also ends the wait, so a test that
  // cares about the exact number checks it afterwards.
  bool WaitFor(const int& n, int count) {
    return qx::RunLoop::Main().RunUntil([&] { return n >= count; }, 10);
  }
  // No notice and a notice with empty text both read as "", which lets a test blank the old text
  // with ShowAlert("").
  std::string Notice() {
    qx::ui::View* v = tool::currentNotice();
    return v ? v->displayText() : "";
  }
  std::string Picture() {
    std::string path = qx::DataRoot() + "/room.png";
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the path is returned. The hex escape ends at 89 because P is no hex digit.
    std::ofstream(path) << "\x89PNG not really";
    return path;
  }
  std::shared_ptr<qx::ui::Window> window;
};

TEST_F(GroupManagerApiTest, EachOperationReachesItsCommand) {
  using M = QXGroupManager;
  // `run` is a plain function pointer, so the lambdas in the table can capture nothing and get the
  // counter as an argument. `no` is the command number as text, the form Command() is compared in.
  struct Case {
    const char* name;
    void (*run)(int& calls);
    const char* no;
  };
  // Eight of the rows expect 830, so for them the number shows that the request went out but not
  // which change it asked for.
  const Case kCases[] = {
      {"exit", [](int& n) { M::manager()->doExitGroup("g1", [&n] { ++n; }); }, "813"},
      {"dissolve", [](int& n) { M::manager()->doDisblanGroup("g1", [&n] { ++n; }); }, "814"},
      {"invite", [](int& n) { M::manager()->doInviteToGroup("g1", "a,b", [&n] { ++n; }); }, "830"},
      {"apply", [](int& n) { M::manager()->doApplyEnterGroup("g1", "hi", [&n] { ++n; }); }, "812"},
      {"refuse", [](int& n) { M::manager()->doRefuseUserApply("g1", "a", [&n] { ++n; }); }, "830"},
      {"kick", [](int& n) { M::manager()->doKickGroupOccupant("g1", "a", [&n] { ++n; }); }, "830"},
      {"admin", [](int& n) { M::manager()->doSetGroupAdmin("g1", "a", [&n] { ++n; }); }, "830"},
      {"unadmin",
       [](int& n) { M::manager()->doRemoveGroupAdmin("g1", "a", [&n] { ++n; }); },
       "830"},
      {"rename",
       [](int& n) { M::manager()->doUpdateNameWithroomID("g1", "N", [&n] { ++n; }); },
       "830"},
      {"describe",
       [](int& n) { M::manager()->doUpdateDescWithroomID("g1", "D", [&n] { ++n; }); },
       "830"},
      {"enter",
       [](int& n) { M::manager()->doRequestEnterGroup("g1", "k", [&n] { ++n; }, [](int) {}); },
       "811"},
      {"accept",
       [](int& n) { M::manager()->doAcceptUserApply("g1", "a", [&n] { ++n; }, [](int) {}); },
       "830"},
      {"details", [](int& n) {
         // The counter goes up only if the parsed reply holds what is expected; a wrong name adds
         // 0 and the wait below runs out. The search and room list rows count the same way, with
         // one and two items.
         M::manager()->doDetailyGroup(
             "g1", [&n](TGroupInfoItem& r) { n += r.name == "Reading"; }, [](int) {});
       }, "801"},
      {"search", [](int& n) {
         M::manager()->doSearchGroup(
             "c", [&n](QXGroup& g) { n += g.GetItemCount() == 1; }, [](int) {});
       }, "820"},
      {"mine", [](int& n) {
         M::manager()->doRequestMyGroup(
             [&n](QXGroup& g) { n += g.GetItemCount() == 2; }, [](int) {});
       }, "800"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    c.run(calls);
    ASSERT_TRUE(WaitFor(calls, 1));
    EXPECT_EQ(server.LastRequest().Command(), c.no);
    // A block that ran twice would show only after the first wait has ended, so the loop runs a
    // little longer before the count is checked. `calls` is still in scope then, which the blocks'
    // reference to it needs.
    qx::RunLoop::Main().RunFor(0.05);
    EXPECT_EQ(calls, 1);
  }
}

TEST_F(GroupManagerApiTest, PermissionPostsItsNumberAndStaysOnTheRecord) {
  auto m = QXGroupManager::manager();
  int calls = 0;
  m->doUpdateFlagWithroomID("g1", 2, [&] { ++calls; });
  ASSERT_TRUE(WaitFor(calls, 1));
  qx::test::RecordedRequest req = server.LastRequest();
  const qx::test::RecordedPart* p = req.FindPart("content");
  ASSERT_NE(p, nullptr);
  // The 2 passed in is the text of the group element, and the same 2 is then read back as JoinType
  // from the manager that sent it.
  EXPECT_EQ(p->content, "<group type=\"9\" id=\"g1\">2</group>\n");
  EXPECT_EQ(m->record().JoinType, 2);
}

TEST_F(GroupManagerApiTest, FailuresGoWhereEachOperationSays) {
  // My rooms: the block only.
  server.FailCommand("800", qx::test::Fault::Status(500));
  int failures = 0;
  int code = 0;
  // The success block fails the test, so only the failure block can end the wait. A 500 from the
  // server reaches it as -1.
  QXGroupManager::manager()->doRequestMyGroup([](QXGroup&) { ADD_FAILURE(); },
                                              [&](int c) { ++failures; code = c; });
  ASSERT_TRUE(WaitFor(failures, 1));
  EXPECT_EQ(code, -1);
  EXPECT_EQ(Notice(), "");

  // Leaving: the text.
  server.SetVariant("813", "");
  server.SetReply("813", Reply(813, -3));
  QXGroupManager::manager()->doExitGroup("g1", [] { ADD_FAILURE(); });
  // Leaving takes no failure block, so the text on the screen is the only sign to wait for. The
  // reply is built with -3, while the text expected is that of -1.
  ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return !Notice().empty(); }, 10));
  EXPECT_EQ(Notice(), tool::ErrorText(-1));

  // Rights are the server's: a member's removal and dissolution refused show the text.
  struct Refusal {
    const char* name;
    const char* no;
    void (*run)();
  };
  const Refusal kRefusals[] = {
      {"remove a member", "830",
       [] { QXGroupManager::manager()->doKickGroupOccupant("g1", "u3", [] { ADD_FAILURE(); }); }},
      {"dissolve", "814",
       [] { QXGroupManager::manager()->doDisblanGroup("g1", [] { ADD_FAILURE(); }); }},
  };
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.name);
    // The text of the step before would end the wait below at once, and since each refusal shows
    // the same text, the comparison would pass on the old one.
    tool::ShowAlert("");
    server.SetVariant(r.no, "refused");
    r.run();
    ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return !Notice().empty(); }, 10));
    EXPECT_EQ(Notice(), tool::ErrorText(-1));
    EXPECT_EQ(server.LastRequest().Command(), r.no);
  }

  // Dissolved room on joining: the block sees -26.
  server.SetVariant("811", "dissolved");
  // Still 1 from the first step; without the reset the wait would be over before the reply. `code`
  // still holds -1, so -26 can only come from this join.
  failures = 0;
  QXGroupManager::manager()->doRequestEnterGroup("g1", nullptr, [] { ADD_FAILURE(); },
                                                 [&](int c) { ++failures; code = c; });
  ASSERT_TRUE(WaitFor(failures, 1));
  EXPECT_EQ(code, -26);
}

TEST_F(GroupManagerApiTest, CreateFailureCallsTheBlockThenShowsTheText) {
  server.SetReply("810", Reply(810, -3));
  int failures = 0;
  // Starts as something other than "", so the check below also proves that the block wrote it. The
  // block takes the notice as it stands at that moment, which shows that the text comes after it.
  std::string noticeAtBlock = "unset";
  QXGroupManager::manager()->doCreateGroupWithName(
      "room", "desc", 1, [](TGroupInfoItem&) { ADD_FAILURE(); },
      [&](int) { ++failures; noticeAtBlock = Notice(); });
  ASSERT_TRUE(WaitFor(failures, 1));
  EXPECT_EQ(noticeAtBlock, "");
  // There is no further wait here: the text has to be up by the time the wait for the block
  // returns.
  EXPECT_FALSE(Notice().empty());
  EXPECT_EQ(server.LastRequest().Command(), "810");
}

TEST_F(GroupManagerApiTest, PictureAddressComesFromItsOwnReply) {
  std::string url;
  int done = 0;
  // Both blocks count, so a failure ends the wait early and then shows as an empty address.
  QXGroupManager::manager()->doUploadGroupHeaderWithRoomid(
      "g1", Picture(), [&](const std::string& u) { url = u; ++done; }, [&](int) { ++done; });
  ASSERT_TRUE(WaitFor(done, 1));
  EXPECT_EQ(url, server.BaseUrl() + "/files/group/g1.jpg");

  // A reply without an address fails, and shows nothing.
  server.SetReply("804", Reply(804, 0, "", "<item/>"));
  int code = 0;
  done = 0;
  QXGroupManager::manager()->doUploadGroupHeaderWithRoomid(
      "g1", Picture(), [&](const std::string&) { ADD_FAILURE(); },
      [&](int c) { code = c; ++done; });
  ASSERT_TRUE(WaitFor(done, 1));
  EXPECT_EQ(code, -1);
  EXPECT_EQ(Notice(), "");
}

TEST_F(GroupManagerApiTest, SharedItemsById) {
  int done = 0;
  std::string id;
  QXBrowserHandler::handler()->doRequestNewsById(
      "42",
      [&](QXBrowserHandler& h) {
        TClassItem c;
        TCoursewareItem w;
        // The model is asked first because GetItem fills an object of the matching type: 0 takes
        // the class item, anything else the courseware item. The cast gives both branches a common
        // type, without which the conditional would not compile.
        TBrowserItem* item = h.browser().GetItemModel(0) == 0 ? static_cast<TBrowserItem*>(&c) : &w;
        if (h.browser().GetItem(0, item)) id = item->id;
        ++done;
      },
      [&](int) { ++done; });
  ASSERT_TRUE(WaitFor(done, 1));
  EXPECT_EQ(id, "news-1");
  qx::test::RecordedRequest req = server.LastRequest();
  EXPECT_EQ(req.Command(), "218");
  EXPECT_EQ(req.Param("id"), "42");

  // An empty id sends nothing and runs neither block, so `done` keeps the 1 it got from the
  // request above.
  size_t sent = server.RequestCount();
  QXBrowserHandler::handler()->doRequestNewsById("", [&](QXBrowserHandler&) { ++done; },
                                                 [&](int) { ++done; });
  QXBrowserHandler::handler()->doRequestCoursewareById("", [&](QXBrowserHandler&) { ++done; },
                                                       [&](int) { ++done; });
  qx::RunLoop::Main().RunFor(0.05);
  EXPECT_EQ(server.RequestCount(), sent);
  EXPECT_EQ(done, 1);
}

}  // namespace
