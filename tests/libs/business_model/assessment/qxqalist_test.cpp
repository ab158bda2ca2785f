// The Q&A list against the loopback server: lists by key and category cached side by side in
// "qalist", paging, cancelling, search, one question by id, following, and an older table.
#include "libs/business_model/assessment/qxqalist.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "tests/libs/business_model/assessment/assesstest.h"
#include "tests/libs/business_model/bmtest.h"

namespace {

using assesstest::Listeners;

// Numbers run from from to from + n - 1, so Items("n", 31, 10) gives n31 to n40 and can follow a
// page of thirty without repeating an id.
std::string Items(const std::string& prefix, int from, int n) {
  std::string s;
  for (int i = from; i < from + n; ++i)
    s += "<item id=\"" + prefix + std::to_string(i) + "\" question=\"q\" pv=\"3\"/>";
  return s;
}

class QAListTest : public bmtest::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // One object receives all three kinds of answer, so its total also rises with the answer to a
    // follow, not just with lists.
    list.SetListener(&l, &l, &l);
  }
  template <typename F>
  int Run(F ask) { return l.Run(ask); }
  std::string Ids() { return assesstest::Ids<TQAItem>(list); }
  // The category column is matched with the list key, such as "all" or "myq". A list for one
  // category is also stored under "all", so its rows are counted there.
  int Rows(const char* key) { return assesstest::CountRows("SELECT COUNT(*) FROM qalist WHERE category = ?", key); }
  // Stands before list so that it outlives it, as list holds pointers to it.
  Listeners l;
  QXQAList list;
};

TEST_F(QAListTest, RequestsAndTheirParameters) {
  struct Case {
    const char* name;
    bool (*ask)(QXQAList&);
    const char* no;
    const char* query;  // the parameters after the command, as sent
    const char* key;    // list key afterwards
  };
  // The cases run in this order on one list object. A search and a request by id do not change the
  // list key, so both still show the "mypv" left by the case before them; in another order their
  // expected keys would differ.
  const Case kCases[] = {
      {"newest", [](QXQAList& q) { return q.GetNew(); }, "910", "&&flag=all&pageno=1&pagesize=30",
       "all"},
      {"category", [](QXQAList& q) { return q.GetAllQAByCategoryId("c&1 2"); }, "910",
       "&&flag=all&categoryid=c%261%202&pageno=1", "all"},
      {"mine", [](QXQAList& q) { return q.GetMyQuestion(); }, "910", "&&flag=myquestion&", "myq"},
      {"answered", [](QXQAList& q) { return q.GetMyAnswer(); }, "910", "&&flag=myanswer&", "mya"},
      {"followed", [](QXQAList& q) { return q.GetMyAttention(); }, "910", "&&flag=mypv&", "mypv"},
      {"search", [](QXQAList& q) { return q.Search("all", "c&1", "中文"); }, "920",
       "&&flag=all&categoryid=c%261&key=%E4%B8%AD%E6%96%87&pageno=1", "mypv"},
      {"by id", [](QXQAList& q) { return q.GetQuestionbyId("Q&1"); }, "912", "&id=Q%261&ver",
       "mypv"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server.SetReply(c.no, Reply(std::stoi(c.no), 0, "", Items("x", 1, 1)));
    EXPECT_EQ(Run([&] { return c.ask(list); }), 0);
    const qx::test::RecordedRequest r = server.LastRequest();
    EXPECT_EQ(r.Command(), c.no);
    // The expected text is joined to the command number, so the parameters must follow it directly
    // and in this order. The query is compared as sent: "c&1 2" has to appear as c%261%202.
    EXPECT_NE(r.query.find(std::string("no=") + c.no + c.query), std::string::npos) << r.query;
    EXPECT_EQ(list.ListKey(), c.key);
  }
  EXPECT_EQ(server.LastRequest().Param("id"), "Q&1");
  EXPECT_FALSE(list.GetByCategory("c1"));
}

TEST_F(QAListTest, AnOwnListCancelsTheRunningOne) {
  server.FailCommand("910", qx::test::Fault::Silence());
  server.SetReply("910", Reply(910, 0, "", Items("m", 1, 2)));
  ASSERT_TRUE(list.GetNew());
  ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(10)));
  EXPECT_FALSE(list.GetNew()) << "busy";
  EXPECT_FALSE(list.Search("all", "", "k"));
  // Unlike the two calls above, this one is not refused while a request runs. It ends that request
  // and sends its own, so the server sees two requests and the listener gets one answer.
  ASSERT_TRUE(list.GetMyQuestion());
  ASSERT_TRUE(l.Wait(1));
  server.ReleaseSilent();
  EXPECT_EQ(server.RequestCount(), 2u);
  EXPECT_EQ(l.lists, std::vector<int>{0});
  EXPECT_EQ(Ids(), "m1,m2");
  EXPECT_EQ(Rows("myq"), 2);
  // The cancelled list must not have stored anything under its key.
  EXPECT_EQ(Rows("all"), 0);
}

TEST_F(QAListTest, PagesAppendAndAFirstPageReplacesOnlyItsList) {
  // Queued replies are used up in order, one per request. The first holds 30 of 40 questions, so
  // more are to come; the second brings n31 to n40 and completes the total.
  server.QueueReply("910", Reply(910, 0, "totalcount=\"40\" pageno=\"1\"", Items("n", 1, 30)));
  server.QueueReply("910", Reply(910, 0, "totalcount=\"40\" pageno=\"2\"", Items("n", 31, 10)));
  ASSERT_EQ(Run([&] { return list.GetNew(); }), 0);
  EXPECT_FALSE(list.IsEnd());
  ASSERT_EQ(Run([&] { return list.RequestMore(); }), 0);
  EXPECT_EQ(server.LastRequest().Param("pageno"), "2");
  EXPECT_EQ(list.GetItemCount(), 40);
  EXPECT_TRUE(list.IsEnd());
  EXPECT_EQ(Rows("all"), 40);

  server.SetReply("910", Reply(910, 0, "", Items("c", 1, 2)));
  ASSERT_EQ(Run([&] { return list.GetAllQAByCategoryId("cat"); }), 0);
  // 40 newest questions and 2 of the category, all under the key "all".
  EXPECT_EQ(Rows("all"), 42) << "the newest questions stay cached beside the category's";
  server.SetReply("910", Reply(910, 0, "", Items("n", 100, 1)));
  ASSERT_EQ(Run([&] { return list.GetNew(); }), 0);
  // The new first page replaces the 40 newest questions by one and leaves the 2 of the category,
  // which makes 3.
  EXPECT_EQ(Rows("all"), 3);

  // Offline each list answers with its own rows.
  QXGlobal::TheOne()->SetOffline(1);
  ASSERT_EQ(Run([&] { return list.GetNew(); }), 0);
  EXPECT_EQ(Ids(), "n100");
  ASSERT_EQ(Run([&] { return list.GetAllQAByCategoryId("cat"); }), 0);
  EXPECT_EQ(Ids(), "c1,c2");
  EXPECT_EQ(Run([&] { return list.GetAllQAByCategoryId("other"); }), 1);
  EXPECT_EQ(Run([&] { return list.Search("all", "", "k"); }), 1) << "searches are not cached";
  // n100 is in the cache, yet a request by id is not answered from there: offline it gives 8,
  // whereas a list without rows gives 1.
  EXPECT_EQ(Run([&] { return list.GetQuestionbyId("n100"); }), 8);
}

TEST_F(QAListTest, RecordsReadFromTheReply) {
  server.SetReply("910", Reply(910, 0, "",
                               "<item id=\"a\" questioner_username=\"bob\" isresolved=\"257\" "
                               "categoryid=\"k\" categorytitle=\"K\" vc=\"x\" answercount=\"4\">"
                               "<pic url=\"u\" thumburl=\"t\"/></item>"
                               "<item id=\"b\" questioner_username=\"bob\" "
                               "questioner_fullname=\"Bob B\"><pic thumburl=\"t2\"/></item>"));
  ASSERT_EQ(Run([&] { return list.GetNew(); }), 0);
  TQAItem a, b;
  ASSERT_TRUE(list.GetItem(0, a));
  ASSERT_TRUE(list.GetItem(1, b));
  // Without a full name the user name takes its place; b has both and keeps its full name.
  EXPECT_EQ(a.questioner_fullname, "bob");
  // 257 is held as 1, and the vc text "x", which is no number, as 0.
  EXPECT_EQ(a.isresolved, 1);
  EXPECT_EQ(a.vc, 0);
  EXPECT_EQ(a.answercount, 4);
  EXPECT_EQ(a.pic_url, "u");
  EXPECT_EQ(a.categorytitle, "K");
  EXPECT_EQ(b.questioner_fullname, "Bob B");
  // The two picture addresses are read independently: b has no url, which leaves pic_url empty,
  // but its thumburl is still taken.
  EXPECT_EQ(b.pic_url, "");
  EXPECT_EQ(b.thumburl, "t2");
  // The cached copy reads back the same.
  QXGlobal::TheOne()->SetOffline(1);
  ASSERT_EQ(Run([&] { return list.GetNew(); }), 0);
  TQAItem cached;
  ASSERT_TRUE(list.GetItem(0, cached));
  // The name filled in from the user name is in the cached row too, and so is the 1 for
  // isresolved.
  EXPECT_EQ(cached.questioner_fullname, "bob");
  EXPECT_EQ(cached.isresolved, 1);
  EXPECT_EQ(cached.thumburl, "t");
  EXPECT_EQ(cached.categoryid, "k");
}

TEST_F(QAListTest, FollowingFlipsTheHeldQuestionAndLeavesPagingAlone) {
  server.SetReply("910", Reply(910, 0, "totalcount=\"40\" pageno=\"1\"", Items("n", 1, 30)));
  ASSERT_EQ(Run([&] { return list.GetNew(); }), 0);
  server.SetReply("933", Reply(933, 0, "pv=\"12\""));
  ASSERT_TRUE(list.AttentionQuestion("n2"));
  EXPECT_FALSE(list.AttentionQuestion("n3")) << "one follow at a time";
  // The second answer is the follow; the first was the list. The refused follow of n3 adds none.
  ASSERT_TRUE(l.Wait(2));
  // A rating is a pair of the new pv and the result code.
  EXPECT_EQ(l.ratings, (std::vector<std::pair<int, int>>{{12, 0}}));
  EXPECT_EQ(server.LastRequest().Param("questionid"), "n2");
  // Numbering starts at n1, so n2 is at index 1. Its pv was 3 in the list and is now the 12 of the
  // reply.
  TQAItem q;
  ASSERT_TRUE(list.GetItem(1, q));
  EXPECT_EQ(q.attention, 1);
  EXPECT_EQ(q.pv, 12);

  server.SetReply("933", Reply(933, -3, "pv=\"99\""));
  ASSERT_TRUE(list.AttentionQuestion("n2"));
  ASSERT_TRUE(l.Wait(3));
  // Any detail of the refused reply is dropped: the code -3 is reported as -1, and the pv of 99 as
  // 0. The held question keeps its state.
  EXPECT_EQ(l.ratings.back(), std::make_pair(0, -1));
  ASSERT_TRUE(list.GetItem(1, q));
  EXPECT_EQ(q.attention, 1);

  server.SetReply("910", Reply(910, 0, "totalcount=\"40\" pageno=\"2\"", Items("n", 31, 10)));
  ASSERT_EQ(Run([&] { return list.RequestMore(); }), 0) << "load-more goes on after a follow";
  EXPECT_EQ(list.GetItemCount(), 40);

  QXGlobal::TheOne()->SetOffline(1);
  ASSERT_TRUE(list.AttentionQuestion("n2"));
  EXPECT_EQ(l.ratings.back(), std::make_pair(0, 8)) << "answered before returning";
}

TEST_F(QAListTest, AnOlderTableIsRemade) {
  sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
  ASSERT_NE(db, nullptr);
  // This table has no category column, which the cache needs to tell its lists apart. The list
  // object already exists at this point, so the old layout has to be noticed when a request uses
  // the table, not when the object is made.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE qalist(_id INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT, "
                         "title TEXT, categorytitle TEXT, categoryid TEXT);"
                         "INSERT INTO qalist(id, title) VALUES ('q1', 'How?');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  server.SetReply("910", Reply(910, 0, "", Items("n", 1, 3)));
  ASSERT_EQ(Run([&] { return list.GetNew(); }), 0);
  EXPECT_EQ(Rows("all"), 3);
  QXGlobal::TheOne()->SetOffline(1);
  ASSERT_EQ(Run([&] { return list.GetNew(); }), 0);
  // The old row q1 does not come back with the new ones.
  EXPECT_EQ(Ids(), "n1,n2,n3");
}

}  // namespace
