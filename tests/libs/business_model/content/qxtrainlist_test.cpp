// Training class lists and search against the loopback server: rows by flag, offline and
// failure answers from the cache, a search apart from the lists, no room password on disk.
#include "libs/business_model/content/qxtrainlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/libs/business_model/content/qxtraintest.h"

namespace {

using traintest::Column;
using traintest::Listeners;

// Drives training class lists and searches through real requests to the loopback server and
// compares three views of each outcome: the listener's calls, the items held in memory, and the
// trainlist rows read by separate SQL. One listener serves all the lists and searches of a test,
// so its calls pile up in order and a test either clears them or counts from their present size.
// The list helper chooses the server's reply variant, attaches the listener, sends and runs the
// loop until the answer is in. Cached answers need an earlier online load of the same flag.
class TrainListTest : public bmtest::ServerTest {
 protected:
  // True means only that the request was accepted and a new call arrived in time; the result code
  // is left to the caller. The count is taken before sending, so an answer given inside GetList
  // would be counted too. The variant is set on each call, so one from an earlier step does not
  // carry over.
  bool Get(QXTrainList& list, const char* flag, const char* variant = "") {
    server.SetVariant("1000", variant);
    list.SetListener(&l);
    size_t before = l.calls.size();
    return list.GetList(flag) && traintest::WaitCalls(l, before + 1);
  }
  // A position that GetItem refuses is skipped, so the vector comes out shorter than expected and
  // the comparison fails.
  static std::vector<std::string> Ids(QXTrainList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetItemCount(); ++i) {
      TTrainItemList t;
      if (list.GetItem(i, t)) out.push_back(t.id);
    }
    return out;
  }
  // Reads the table past the list classes, in _id order, so an expected vector checks both which
  // rows are stored and their sequence.
  static std::vector<std::string> Rows(const char* flag) {
    return Column("SELECT id FROM trainlist WHERE flag = ? ORDER BY _id", {flag});
  }
  Listeners l;
};

TEST_F(TrainListTest, AListIsStoredByFlagAndAnsweredOffline) {
  QXTrainList list;
  ASSERT_TRUE(Get(list, "train_apply"));
  EXPECT_EQ(l.calls, std::vector<std::string>{"update:0"});
  EXPECT_EQ(server.LastRequest().Param("flag"), "train_apply");
  EXPECT_EQ(server.LastRequest().Param("pageno"), "1");
  EXPECT_EQ(Ids(list), (std::vector<std::string>{"t-1", "t-2"}));
  TTrainItemList t;
  ASSERT_TRUE(list.GetItem(0, t));
  EXPECT_EQ(t.desc, "三天集中培训");
  EXPECT_EQ(t.roompwd, "Room-Secret-1");  // in memory: the room can be joined
  EXPECT_EQ(t.organizer, "人力资源部");
  EXPECT_EQ(Rows("train_apply"), (std::vector<std::string>{"t-1", "t-2"}));
  EXPECT_EQ(Column("SELECT roompwd FROM trainlist WHERE id = 't-1'"), std::vector<std::string>{""});
  EXPECT_TRUE(list.IsEnd());

  QXGlobal::TheOne()->SetOffline(1);
  struct Case { const char* name; const char* flag; std::vector<std::string> ids; };
  const Case kCases[] = {
      {"the cached flag", "train_apply", {"t-1", "t-2"}},
      {"a flag never fetched", "train_over", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXTrainList offline;
    l.calls.clear();
    // An unchanged request count is the proof that the answer came from the device.
    size_t requests = server.RequestCount();
    ASSERT_TRUE(Get(offline, c.flag));
    // Offline, a flag with no rows still reports 0 with an empty list. The code 1 belongs to a
    // failed connection.
    EXPECT_EQ(l.calls, std::vector<std::string>{"update:0"});
    EXPECT_EQ(Ids(offline), c.ids);
    EXPECT_EQ(server.RequestCount(), requests);
    EXPECT_FALSE(offline.RequestMore());
  }
  // A new object, so the title and room id can only come from the stored row, not from the list
  // loaded online.
  QXTrainList offline;
  ASSERT_TRUE(Get(offline, "train_apply"));
  ASSERT_TRUE(offline.GetItem(1, t));
  EXPECT_EQ(t.title, "销售技巧");
  EXPECT_EQ(t.roomid, "room-2");
  EXPECT_EQ(t.roompwd, "");  // never written, so not known offline
}

TEST_F(TrainListTest, FailuresKeepTheCache) {
  QXTrainList list;
  ASSERT_TRUE(Get(list, "train_apply"));
  struct Case { const char* name; const char* variant; bool cut; std::string expect; size_t items; };
  const Case kCases[] = {
      {"cut connection", "", true, "update:1", 2},
      {"server error", "error", false, "update:-1", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXTrainList again;
    l.calls.clear();
    if (c.cut) server.FailCommand("1000", qx::test::Fault::Drop());
    ASSERT_TRUE(Get(again, "train_apply", c.variant));
    // The two failures differ. A dropped connection reports 1 and shows the two cached rows, while
    // an error reply reports -1 and leaves the new list empty. Neither touches the stored rows.
    EXPECT_EQ(l.calls, std::vector<std::string>{c.expect});
    EXPECT_EQ(static_cast<size_t>(again.GetItemCount()), c.cut ? c.items : 0u);
    EXPECT_EQ(Rows("train_apply"), (std::vector<std::string>{"t-1", "t-2"}));
  }
  // No network at all: the same answer from the cache.
  {
    qx::Reachability::SetStatusForTesting(qx::NetworkStatus::kNone);
    QXTrainList again;
    l.calls.clear();
    size_t requests = server.RequestCount();
    ASSERT_TRUE(Get(again, "train_apply"));
    EXPECT_EQ(l.calls, std::vector<std::string>{"update:1"});
    EXPECT_EQ(again.GetItemCount(), 2);
    EXPECT_EQ(server.RequestCount(), requests);
    // The status is static state. It has to go back to a working network before the next request,
    // which is meant to reach the server and be dropped there.
    qx::Reachability::SetStatusForTesting(qx::NetworkStatus::kWiFi);
  }
  // A flag never cached: the failure still answers, with nothing to show.
  l.calls.clear();
  QXTrainList other;
  server.FailCommand("1000", qx::test::Fault::Drop());
  ASSERT_TRUE(Get(other, "train_noapply"));
  EXPECT_EQ(l.calls, std::vector<std::string>{"update:1"});
  EXPECT_EQ(other.GetItemCount(), 0);
}

TEST_F(TrainListTest, RepliesItRefusesAndEmptyPages) {
  struct Case { const char* name; std::string body; std::string expect; };
  // A reply numbered 1020 to request 1000 gives -1 even though its errno is 0 and its item carries
  // the right flag. A well-formed first page with a total of 0 gives 4.
  const Case kCases[] = {
      {"another command", Reply(1020, 0, "totalcount='1' pageno='1'", "<item id='x' flag='train_apply'/>"), "update:-1"},
      {"empty first page", Reply(1000, 0, "totalcount='0' pageno='1'"), "update:4"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXTrainList list;
    ASSERT_TRUE(Get(list, "train_apply"));
    l.calls.clear();
    server.SetReply("1000", c.body);
    // The same list object asks a second time. Its calls were just cleared, so one call is the
    // whole number to wait for.
    ASSERT_TRUE(list.GetList("train_apply") && traintest::WaitCalls(l, 1));
    EXPECT_EQ(l.calls, std::vector<std::string>{c.expect});
    // Without this the next case's first load would be served the body set here.
    server.ClearReplies();
  }
}

TEST_F(TrainListTest, ListsKeepTheirOwnRowsAndPages) {
  QXTrainList apply, over;
  ASSERT_TRUE(Get(apply, "train_apply"));
  ASSERT_TRUE(Get(over, "train_over", "other"));
  EXPECT_EQ(Rows("train_apply"), (std::vector<std::string>{"t-1", "t-2"}));
  EXPECT_EQ(Rows("train_over"), std::vector<std::string>{"t-9"});

  QXTrainList paged;
  ASSERT_TRUE(Get(paged, "train_apply", "paged"));
  EXPECT_FALSE(paged.IsEnd());
  // The first page replaced the flag's rows only.
  EXPECT_EQ(Rows("train_apply"), std::vector<std::string>{"t-1"});
  EXPECT_EQ(Rows("train_over"), std::vector<std::string>{"t-9"});
  // The total of 31 makes page 2 the last one. The list then holds only t-1 and t-31, so the end
  // is not judged by comparing the items held with the total.
  server.SetReply("1000", Reply(1000, 0, "totalcount='31' pageno='2'", "<item id='t-31' flag='train_apply'/>"));
  size_t before = l.calls.size();
  ASSERT_TRUE(paged.RequestMore() && traintest::WaitCalls(l, before + 1));
  EXPECT_EQ(server.LastRequest().Param("pageno"), "2");
  EXPECT_EQ(Ids(paged), (std::vector<std::string>{"t-1", "t-31"}));
  EXPECT_TRUE(paged.IsEnd());
  EXPECT_FALSE(paged.RequestMore());
  // A later page adds to the flag's rows, whereas page 1 replaced them: t-1 is still there beside
  // t-31.
  EXPECT_EQ(Rows("train_apply"), (std::vector<std::string>{"t-1", "t-31"}));
}

TEST_F(TrainListTest, ASearchLeavesTheListsAlone) {
  QXTrainList list;
  ASSERT_TRUE(Get(list, "train_apply"));
  QXTrainSearch search(&l);
  l.calls.clear();
  // The space, ampersand, equals sign and percent sign would split or change the query if sent
  // raw. The server must see one key value and no flag parameter.
  const std::string key = "经理 &flag=x%";
  ASSERT_TRUE(search.SearchTrain(key.c_str()) && traintest::WaitCalls(l, 1));
  EXPECT_EQ(l.calls, std::vector<std::string>{"update:0"});
  EXPECT_EQ(server.LastRequest().Param("key"), key);
  EXPECT_FALSE(server.LastRequest().HasParam("flag"));
  EXPECT_EQ(search.GetItemCount(), 1);
  EXPECT_EQ(Rows("train_apply"), (std::vector<std::string>{"t-1", "t-2"}));
  // Checking a title as well as the ids catches a search that rewrites a stored class without
  // adding a row.
  EXPECT_EQ(Column("SELECT title FROM trainlist WHERE id = 't-1'"), std::vector<std::string>{"新任经理培训"});

  QXGlobal::TheOne()->SetOffline(1);
  size_t requests = server.RequestCount();
  // Unlike a list, a search has no offline answer: it returns false at once and sends nothing.
  EXPECT_FALSE(search.SearchTrain("x"));
  EXPECT_EQ(server.RequestCount(), requests);
}

TEST_F(TrainListTest, RemovingASignedUpClass) {
  QXTrainList list;
  ASSERT_TRUE(Get(list, "train_apply"));
  l.calls.clear();
  // With two items the valid positions are 0 and 1, so -1 and 2 are the nearest wrong ones on each
  // side. A refusal must not notify the listener.
  EXPECT_FALSE(list.RemoveSignUpSuccessTrain(-1));
  EXPECT_FALSE(list.RemoveSignUpSuccessTrain(2));
  EXPECT_TRUE(l.calls.empty());
  ASSERT_TRUE(list.RemoveSignUpSuccessTrain(0));
  // The report is 3, not the 0 of a load, and it is there without running the loop. The class
  // leaves both memory and the table.
  EXPECT_EQ(l.calls, std::vector<std::string>{"update:3"});
  EXPECT_EQ(Ids(list), std::vector<std::string>{"t-2"});
  EXPECT_EQ(Rows("train_apply"), std::vector<std::string>{"t-2"});
}

TEST_F(TrainListTest, NoRoomPasswordReachesTheDisk) {
  {
    // Two lists and a search run first so that there is something to find on disk. The block ends
    // their lives before the database helper is reset.
    QXTrainList list, over;
    ASSERT_TRUE(Get(list, "train_apply"));
    ASSERT_TRUE(Get(over, "train_over", "other"));
    QXTrainSearch search(&l);
    size_t before = l.calls.size();
    ASSERT_TRUE(search.SearchTrain("a") && traintest::WaitCalls(l, before + 1));
  }
  const std::string dump = traintest::DumpUserDb();
  // Guards the checks below: an empty dump would contain no secret either and would pass for
  // nothing.
  EXPECT_NE(dump.find("train_over"), std::string::npos);
  // The path is asked for before the helper is reset, because the files are read afterwards.
  const std::string path = QXDBHelper::GetInstance(1)->Path();
  QXDBHelper::ResetForTesting();
  // Raw bytes can hold text that no SELECT returns, such as remains of deleted rows. SQLite may
  // also keep pages in the side files, and a missing one simply adds nothing.
  const std::string bytes = traintest::FileBytes(path) + traintest::FileBytes(path + "-wal") +
                            traintest::FileBytes(path + "-journal");
  for (const char* secret : {"Room-Secret-1", "Room-Secret-2", "Room-Secret-9"}) {
    SCOPED_TRACE(secret);
    EXPECT_EQ(dump.find(secret), std::string::npos);
    EXPECT_EQ(bytes.find(secret), std::string::npos);
  }
}

}  // namespace
