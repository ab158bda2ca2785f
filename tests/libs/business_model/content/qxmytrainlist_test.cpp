// The user's training classes, cached, and one class fetched anew, against the loopback server.
#include "libs/business_model/content/qxmytrainlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/libs/business_model/content/qxtraintest.h"

namespace {

using traintest::Column;
using traintest::Listeners;

class MyTrainTest : public bmtest::ServerTest {
 protected:
  // With sent false the wait is skipped, so a refused request fails at once instead of waiting for
  // a call that will not come.
  bool Done(bool sent, size_t n = 1) { return sent && traintest::WaitCalls(l, n); }
  // Calls pile up over a test, so the wait is for one more than were there before. True says that
  // an update came, whatever its code.
  bool List(QXMyTrainList& list, const char* variant = "") {
    server.SetVariant("2120", variant);
    list.SetListener(&l);
    size_t before = l.calls.size();
    return Done(list.GetMyTrainList(), before + 1);
  }
  static std::vector<std::string> Ids(QXMyTrainList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetItemCount(); ++i) {
      TMyTrainItem t;
      if (list.GetItem(i, t)) out.push_back(t.id + ":" + t.title);
    }
    return out;
  }
  Listeners l;
};

TEST_F(MyTrainTest, AFirstPageReplacesTheCache) {
  QXMyTrainList list;
  ASSERT_TRUE(List(list));
  EXPECT_EQ(l.calls, std::vector<std::string>{"update:0"});
  EXPECT_EQ(server.LastRequest().Param("pageno"), "1");
  EXPECT_EQ(Ids(list), (std::vector<std::string>{"m-1:新任经理培训", "m-2:销售技巧"}));
  TMyTrainItem first;
  ASSERT_TRUE(list.GetItem(0, first));
  EXPECT_EQ(first.tablist, "info,course,exam");
  EXPECT_EQ(first.desc, "三天集中培训");
  EXPECT_EQ(first.roompwd, "Room-Secret-M1");
  EXPECT_EQ(Column("SELECT id FROM mytrainlist ORDER BY _id"), (std::vector<std::string>{"m-1", "m-2"}));
  // The room password is kept in memory, as checked above, but the cached row has it blank.
  EXPECT_EQ(Column("SELECT roompwd FROM mytrainlist WHERE id = 'm-1'"), std::vector<std::string>{""});

  // The shorter reply replaces the cache: m-1 goes and m-2 takes its new title.
  ASSERT_TRUE(List(list, "fewer"));
  EXPECT_EQ(Column("SELECT title FROM mytrainlist ORDER BY _id"), std::vector<std::string>{"销售技巧（更新）"});

  l.calls.clear();
  QXGlobal::TheOne()->SetOffline(1);
  // A new list, so the rows have to come from the cache.
  QXMyTrainList offline;
  ASSERT_TRUE(List(offline));
  EXPECT_EQ(l.calls, std::vector<std::string>{"update:0"});
  EXPECT_EQ(Ids(offline), std::vector<std::string>{"m-2:销售技巧（更新）"});
}

TEST_F(MyTrainTest, OfflineWithNothingCached) {
  QXGlobal::TheOne()->SetOffline(1);
  QXMyTrainList list;
  ASSERT_TRUE(List(list));
  // An empty cache offline still counts as success, update:0 with no items, and no request reaches
  // the server.
  EXPECT_EQ(l.calls, std::vector<std::string>{"update:0"});
  EXPECT_EQ(list.GetItemCount(), 0);
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(MyTrainTest, FailuresKeepTheCache) {
  QXMyTrainList list;
  ASSERT_TRUE(List(list));
  struct Case { const char* name; std::string body; bool drop; std::string expect; int items; };
  // The list differs by case while the table does not: a dropped connection falls back on the two
  // cached rows with update:1, whereas an error reply or one for another command gives update:-1
  // and an empty list.
  const Case kCases[] = {
      {"dropped connection", "", true, "update:1", 2},
      {"server error on page 1", Reply(2120, -1, "pageno='1'"), false, "update:-1", 0},
      {"another command", Reply(2121, 0, "pageno='1'", "<item id='x'/>"), false, "update:-1", 0},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    QXMyTrainList again;
    again.SetListener(&l);
    l.calls.clear();
    if (k.drop) server.FailCommand("2120", qx::test::Fault::Drop());
    else server.SetReply("2120", k.body);
    ASSERT_TRUE(Done(again.GetMyTrainList()));
    EXPECT_EQ(l.calls, std::vector<std::string>{k.expect});
    EXPECT_EQ(again.GetItemCount(), k.items);
    EXPECT_EQ(Column("SELECT id FROM mytrainlist ORDER BY _id"), (std::vector<std::string>{"m-1", "m-2"}));
    server.ClearReplies();
  }
  const std::string dump = traintest::DumpUserDb();
  EXPECT_EQ(dump.find("Room-Secret"), std::string::npos);
}

TEST_F(MyTrainTest, AClassAnew) {
  TMyTrainItem item;
  item.id = "m-1";
  item.tablist = "kept";
  item.SetListener(&l, &l);
  server.SetReply("2121", Reply(2121, 0, "", "<item id='m-1' title='新任经理培训'/>"));
  ASSERT_TRUE(Done(item.RequestInfo()));
  EXPECT_EQ(l.calls, std::vector<std::string>{"update:0"});
  EXPECT_EQ(item.title, "新任经理培训");
  EXPECT_EQ(item.tablist, "kept");  // no "tablist" in the reply

  struct Case { const char* name; std::string body; std::string expect; };
  // -31 and -30 reach the listener as they are, whereas another error, here 3, becomes -1. A reply
  // without an item gives 4 and one for another command gives 7. In none of them may the title
  // change.
  const Case kCases[] = {
      {"time over", Reply(2121, -31), "update:-31"},
      {"not started", Reply(2121, -30), "update:-30"},
      {"other error", Reply(2121, 3), "update:-1"},
      {"no class", Reply(2121, 0), "update:4"},
      {"another command", Reply(2112, 0, "", "<item id='x' title='y'/>"), "update:7"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    l.calls.clear();
    server.SetReply("2121", k.body);
    ASSERT_TRUE(Done(item.RequestInfo()));
    EXPECT_EQ(l.calls, std::vector<std::string>{k.expect});
    EXPECT_EQ(item.title, "新任经理培训");
  }
  // Busy: a second request is refused and sends nothing.
  server.ClearReplies();
  // The count is taken before the first request, so that requests + 1 at the end shows that the
  // refused one did not go out.
  size_t requests = server.RequestCount();
  ASSERT_TRUE(item.RequestInfo());
  EXPECT_FALSE(item.RequestInfo());
  ASSERT_TRUE(server.WaitForRequests(requests + 1, std::chrono::seconds(10)));
  // This has to run before the update is delivered, or WaitCalls would wait for a call that was
  // already cleared.
  l.calls.clear();
  ASSERT_TRUE(traintest::WaitCalls(l, 1));
  EXPECT_EQ(server.RequestCount(), requests + 1);
  // A copy carries the fields but not the request.
  TMyTrainItem copy(item);
  // "info,course" came with the reply just received, in place of "kept".
  EXPECT_EQ(copy.tablist, "info,course");
}

}  // namespace
