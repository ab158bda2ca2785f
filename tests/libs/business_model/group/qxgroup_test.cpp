// Room records and room lists against the loopback server: the 830 forms as posted, values
// that must stay one parameter, the result of every kind of reply, and the "groups" rows.
#include "libs/business_model/group/qxgroup.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <tinyxml.h>

#include <string>
#include <vector>

#include "tests/libs/business_model/bmtest.h"

namespace {

using bmtest::Finish;

// Sends room requests from one prepared record and from room lists, then checks the result code,
// the request or form the server received, and the stored "groups" row. Set-up gives the record
// its listener and the id g1, and results gather in one vector that the helpers count from. The
// row reader and the form reader return marker texts when there is nothing to read, so a failed
// comparison says what was absent. A second listener near the end starts a request from inside a
// report, to show that the record is free again by then.
class GroupTest : public bmtest::ServerTest {
 protected:
  // The base set-up comes first. The id matters because leaving a room or asking for its details
  // is refused on a record without one.
  void SetUp() override {
    ServerTest::SetUp();
    room.SetListener(&finish);
    room.id = "g1";
  }
  bool Wait(size_t n) {
    return qx::RunLoop::Main().RunUntil([&] { return finish.results.size() >= n; }, 10);
  }
  // The result of one request, or 99 when nothing was answered.
  template <typename F>
  int Run(F start) {
    // Noted before the start because an offline answer arrives inside the call itself.
    size_t before = finish.results.size();
    if (!start() || !Wait(before + 1)) return 99;
    return finish.results.back();
  }
  // The marker tells a request without a content part from one whose part is empty. The part is
  // found in a local copy of the request, so its text is returned by value.
  std::string PostedContent() {
    qx::test::RecordedRequest req = server.LastRequest();
    const qx::test::RecordedPart* p = req.FindPart("content");
    return p ? p->content : "<none>";
  }
  static sqlite3* Db() { return QXDBHelper::GetInstance(1)->GetConnection(); }
  // The column name is pasted into the SQL, since names cannot be bound, while the id is bound.
  // The markers separate a missing row, a NULL value and a statement that would not prepare, which
  // a wrong column name would cause too.
  static std::string Stored(const char* id, const char* column) {
    sqlite3_stmt* s = nullptr;
    std::string sql = std::string("SELECT ") + column + " FROM groups WHERE id = ?";
    std::string out = "<no row>";
    if (sqlite3_prepare_v2(Db(), sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return "<no table>";
    sqlite3_bind_text(s, 1, id, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(s, 0);
      out = t ? reinterpret_cast<const char*>(t) : "<null>";
    }
    sqlite3_finalize(s);
    return out;
  }

  // Stands before the record that reports to it, so it is destroyed after it.
  Finish finish;
  TGroupInfoItem room;
};

TEST_F(GroupTest, ManagementFormsArriveAsPrinted) {
  struct Case {
    const char* name;
    bool (*send)(TGroupInfoItem&);
    const char* content;
  };
  // Empty pieces between commas are dropped, so "a,,b," invites a and b, and ",," still posts a
  // group with no items. An empty message leaves out the msg attribute, while an empty name is
  // sent as an empty element. The type number tells the actions apart, such as 1 for inviting, 3
  // for removing and 7 for renaming.
  const Case kCases[] = {
      {"invite with empty pieces", [](TGroupInfoItem& r) { return r.InviteToGroup("a,,b,"); },
       "<group type=\"1\" id=\"g1\">\n    <item>a</item>\n    <item>b</item>\n</group>\n"},
      {"refuse with a message",
       [](TGroupInfoItem& r) { return r.RefuseUserApply("u1,u2", "no & <"); },
       "<group type=\"6\" id=\"g1\">\n    <item msg=\"no &amp; &lt;\">u1</item>\n"
       "    <item msg=\"no &amp; &lt;\">u2</item>\n</group>\n"},
      {"refuse with an empty message",
       [](TGroupInfoItem& r) { return r.RefuseUserApply("u1", ""); },
       "<group type=\"6\" id=\"g1\">\n    <item>u1</item>\n</group>\n"},
      {"only commas", [](TGroupInfoItem& r) { return r.KickGroupOccupant(",,"); },
       "<group type=\"3\" id=\"g1\" />\n"},
      {"rename to nothing", [](TGroupInfoItem& r) { return r.updateGruopInfoWithName(""); },
       "<group type=\"7\" id=\"g1\"></group>\n"},
      {"permission", [](TGroupInfoItem& r) { return r.updateGruopInfoWithPermis("2"); },
       "<group type=\"9\" id=\"g1\">2</group>\n"},
      {"description", [](TGroupInfoItem& r) { return r.updateGruopInfoWithDesc("读书 & co"); },
       "<group type=\"8\" id=\"g1\">读书 &amp; co</group>\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Run([&] { return c.send(room); }), 0);
    EXPECT_EQ(server.LastRequest().Command(), "830");
    // The whole text is compared, so the four-space indent and the closing line break are part of
    // what is checked.
    EXPECT_EQ(PostedContent(), c.content);
  }
}

TEST_F(GroupTest, OutsideValuesStayOneParameter) {
  struct Case {
    const char* name;
    const char* no;
    const char* param;
    const char* value;
  };
  const Case kCases[] = {
      {"verification message", "812", "msg", "a&b=中 文"},
      {"join key", "811", "key", "k=1&v"},
      {"search keyword", "820", "key", "x&sid=y"},
      {"room id", "813", "id", "g1&sid=evil"},
  };
  QXGroup search;
  search.SetListener(&finish);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string no = c.no;
    int r = Run([&] {
      if (no == "812") return room.ApplyEnterGroup(c.value);
      if (no == "811") return room.RequestEnterGroup(c.value);
      if (no == "820") return search.SearchGroup(c.value);
      // This changes the shared record's id, so the room id case stands last in the table.
      room.id = c.value;
      return room.ExitGroup();
    });
    // A search that finds nothing answers 4, which is as good as 0 here because only the request
    // matters.
    EXPECT_TRUE(r == 0 || r == 4) << r;
    qx::test::RecordedRequest req = server.LastRequest();
    EXPECT_EQ(req.Command(), c.no);
    EXPECT_EQ(req.Param(c.param), c.value);
    // Counting is needed because a second sid, as "x&sid=y" would create if split, could hide
    // behind the first when asked for by name.
    int sids = 0;
    for (const auto& p : req.params) sids += p.first == "sid";
    EXPECT_EQ(sids, 1);
  }
}

TEST_F(GroupTest, ResultsOfEveryKindOfReply) {
  struct Case {
    const char* name;
    const char* variant;  // of 801, "" for the plain reply
    std::string body;     // when not empty, served instead
    int status;           // HTTP fault when not 0
    int expect;
  };
  // A dissolved room gives -26, and the two refusals give -14 and -1. A reply with the right
  // number but no errno gives 7, and an HTTP 500 ends as -1 like a plain refusal.
  const Case kCases[] = {
      {"dissolved room", "dissolved", "", 0, -26},
      {"refused under 250", "refused250", "", 0, -14},
      {"refused under 801", "refused", "", 0, -1},
      {"no errno", "", "<?xml version=\"1.0\"?><root no=\"801\"/>", 0, 7},
      {"server error", "", "", 500, -1},
      {"details", "", "", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Clearing comes first in each round, or the body without errno would be served to the cases
    // after it.
    server.ClearReplies();
    server.SetVariant("801", c.variant);
    if (!c.body.empty()) server.SetReply("801", c.body);
    if (c.status) server.FailCommand("801", qx::test::Fault::Status(c.status));
    EXPECT_EQ(Run([&] { return room.RequestDetailInfo(); }), c.expect);
  }
}

TEST_F(GroupTest, DetailsAreStoredAndKeptWhenAReplyHasNoItem) {
  ASSERT_EQ(Run([&] { return room.RequestDetailInfo(); }), 0);
  EXPECT_EQ(room.name, "Reading");
  EXPECT_EQ(room.isOccupant, 2);
  EXPECT_EQ(Stored("g1", "name"), "Reading");
  EXPECT_EQ(Stored("g1", "isoccupant"), "2");
  // The stored icon is a full address made from the server's base address and the file's path.
  EXPECT_EQ(Stored("g1", "icon"), server.BaseUrl() + "/files/group/g1.jpg");

  TGroupInfoItem fresh;
  fresh.SetListener(&finish);
  fresh.id = "g1";
  server.SetVariant("801", "noitem");
  // The record was given nothing but its id, and the reply holds no item. The name, password and
  // user count must therefore have been read from the row stored by the first request.
  ASSERT_EQ(Run([&] { return fresh.RequestDetailInfo(); }), 4);
  EXPECT_EQ(fresh.name, "Reading");
  EXPECT_EQ(fresh.pwd, "p1");
  EXPECT_EQ(fresh.userCount, 3);
}

TEST_F(GroupTest, ServerDecidesRights) {
  // A member's removal and a dissolution by someone not the owner: the server says no.
  server.SetVariant("830", "refused");
  server.SetVariant("814", "refused");
  // The record does not judge the user's rights itself: both requests go out and the refusal comes
  // back as -1.
  EXPECT_EQ(Run([&] { return room.KickGroupOccupant("u3"); }), -1);
  EXPECT_EQ(Run([&] { return room.DisbandGroup(); }), -1);
}

TEST_F(GroupTest, BusyOfflineSilentAndEmpty) {
  // A second request while the first runs is refused and sends nothing.
  server.FailCommand("813", qx::test::Fault::Silence());
  // The server keeps silent for this command, so the short timeout is what ends the request, with
  // result 2.
  QXNetConnMgr::Instance()->SetTimeout(1);
  ASSERT_TRUE(room.ExitGroup());
  // Refused by its return value alone: the result awaited next is that of the first request.
  EXPECT_FALSE(room.DisbandGroup());
  ASSERT_TRUE(Wait(1));
  EXPECT_EQ(finish.results.back(), 2);
  server.ReleaseSilent();

  TGroupInfoItem empty;
  // Without an id nothing can be addressed, so the call returns false.
  EXPECT_FALSE(empty.ExitGroup());
  EXPECT_FALSE(empty.RequestDetailInfo());

  QXGlobal::TheOne()->SetOffline(1);
  size_t before = finish.results.size();
  EXPECT_TRUE(room.ExitGroup());
  // No loop runs in between, so the offline result 8 was delivered before the call returned. The
  // call itself still returns true.
  ASSERT_EQ(finish.results.size(), before + 1);
  EXPECT_EQ(finish.results.back(), 8);

  QXGroup mine;
  mine.SetListener(&finish);
  before = finish.results.size();
  size_t sent = server.RequestCount();
  EXPECT_TRUE(mine.RequestMyGroup());
  ASSERT_EQ(finish.results.size(), before + 1);
  // The list of own rooms gives 1 when offline, where a single record gives 8.
  EXPECT_EQ(finish.results.back(), 1);
  EXPECT_EQ(server.RequestCount(), sent);
  QXGlobal::TheOne()->SetOffline(0);
}

TEST_F(GroupTest, ListsOfRooms) {
  QXGroup mine;
  mine.SetListener(&finish);
  ASSERT_EQ(Run([&] { return mine.RequestMyGroup(); }), 0);
  ASSERT_EQ(mine.GetItemCount(), 2);
  TGroupInfoItem r;
  ASSERT_TRUE(mine.GetItem(1, r));
  EXPECT_EQ(r.id, "g2");
  EXPECT_EQ(r.JoinType, 2);
  // A standing of 0 was really read from the reply, because a record without one holds -2.
  EXPECT_EQ(r.isOccupant, 0);

  QXGroup found;
  found.SetListener(&finish);
  server.SetVariant("820", "empty");
  EXPECT_EQ(Run([&] { return found.SearchGroup("none"); }), 4);
  EXPECT_EQ(found.GetItemCount(), 0);
}

TEST(JoinTypeTest, Texts) {
  EXPECT_STREQ(QXJoinTypeText(0), "不允许加入");
  EXPECT_STREQ(QXJoinTypeText(1), "不需要身份验证");
  EXPECT_STREQ(QXJoinTypeText(2), "需要身份验证");
  // A number outside 0 to 2 yields an empty text, not a null pointer, which EXPECT_STREQ would
  // treat as different.
  EXPECT_STREQ(QXJoinTypeText(3), "");
}

}  // namespace

namespace {

// Sends its next request from inside the report of the first.
struct Chain : IMUpdateDataListener {
  TGroupInfoItem* room = nullptr;
  std::vector<int> results;
  // Keeps whether the request sent from inside the report was accepted.
  bool again = false;
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int r) override {
    results.push_back(r);
    // Only the first report sends again. Without this test the second report would start a third
    // request, and so on.
    if (results.size() == 1) again = room->ExitGroup();
  }
};

TEST_F(GroupTest, NextRequestFromInsideTheReportAndEmptyIds) {
  Chain chain;
  chain.room = &room;
  room.SetListener(&chain);
  ASSERT_TRUE(room.DisbandGroup());
  ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return chain.results.size() >= 2; }, 10));
  EXPECT_TRUE(chain.again);
  // The first 0 answers the dissolution and the second the exit, so the record had stopped being
  // busy before it reported.
  EXPECT_EQ(chain.results, (std::vector<int>{0, 0}));
  EXPECT_EQ(server.LastRequest().Command(), "813");

  // Joining does not need an id of its own; the server judges "id=".
  room.SetListener(&finish);
  room.id.clear();
  // A null key leaves the key parameter out altogether, while the empty id is still sent as a
  // parameter with no value.
  ASSERT_EQ(Run([&] { return room.RequestEnterGroup(nullptr); }), 0);
  qx::test::RecordedRequest req = server.LastRequest();
  EXPECT_TRUE(req.HasParam("id"));
  EXPECT_EQ(req.Param("id"), "");
  EXPECT_FALSE(req.HasParam("key"));
}

TEST_F(GroupTest, DetailWithoutIconKeepsTheStoredOne) {
  ASSERT_EQ(Run([&] { return room.RequestDetailInfo(); }), 0);
  const std::string icon = Stored("g1", "icon");
  // The reply names only the id and a new name, so an icon seen afterwards can only be the one
  // stored earlier.
  server.SetReply("801", Reply(801, 0, "", "<item id=\"g1\" name=\"Renamed\"/>"));
  TGroupInfoItem again;
  again.SetListener(&finish);
  again.id = "g1";
  ASSERT_EQ(Run([&] { return again.RequestDetailInfo(); }), 0);
  // The new record takes the icon from the stored row, and saving it again must not blank that
  // column while the name changes.
  EXPECT_EQ(again.icon, icon);
  EXPECT_EQ(Stored("g1", "icon"), icon);
  EXPECT_EQ(Stored("g1", "name"), "Renamed");

  // A record filled from an item without a standing keeps "none known"; bad numbers change
  // nothing either.
  TiXmlElement item("item");
  item.SetAttribute("id", "g9");
  // Digits followed by letters are not read as 12, so the count stays at its starting 0.
  item.SetAttribute("userCount", "12abc");
  TGroupInfoItem bare;
  bare = item;
  EXPECT_EQ(bare.id, "g9");
  // The value -2 means no standing is known, which differs from the 0 and 2 that replies deliver.
  EXPECT_EQ(bare.isOccupant, -2);
  EXPECT_EQ(bare.userCount, 0);
}

}  // namespace
