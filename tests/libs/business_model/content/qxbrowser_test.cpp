// The category content lists against the loopback server: categories of one flag side by
// side in one table, pages, banner items, offline answers, items by id, special topics,
// shake and the learning record.
#include "libs/business_model/content/qxbrowser.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "tests/libs/business_model/bmtest.h"

namespace {

using bmtest::Finish;

// Runs the category lists, special topics, shake and the learning record against the loopback
// server, checking both the records handed out and the rows left in the user's database. A test
// queues a reply, makes a request and runs the loop until the shared finish recorder holds enough
// results. Switching to offline then shows which lists are answered from stored rows and which end
// in RESULT_OFFLINE. Item ids are numbered from the given start, so Items("p", 30, 30) gives p30
// to p59 and follows a first page without overlap.
std::string Items(const std::string& prefix, int from, int n) {
  std::string out;
  for (int i = from; i < from + n; ++i)
    out += "<item id=\"" + prefix + std::to_string(i) + "\" title=\"" + prefix + "\" flag=\"course\"/>";
  return out;
}

class BrowserTest : public bmtest::ServerTest {
 protected:
  // Here n is the size the recorder must reach, not the number of new results. A test therefore
  // either clears the results before the next request or waits for a growing number.
  bool Wait(size_t n) {
    return qx::RunLoop::Main().RunUntil([&] { return finish.results.size() >= n; }, 10);
  }
  // The total is what the server claims for the whole list, not the number of items in this page:
  // 60 with 30 items means another page follows.
  std::string Page(int no, int total, int page, const std::string& items) {
    return Reply(no, 0, "totalcount=\"" + std::to_string(total) + "\" pageno=\"" + std::to_string(page) + "\"", items);
  }
  static sqlite3* Db() { return QXDBHelper::GetInstance(1)->GetConnection(); }
  // Gives the first column of the first row, or -1 when the statement cannot be prepared or yields
  // no row. A missing table thus reads as -1 and an empty one as a count of 0.
  static int Rows(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(Db(), sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      n = sqlite3_column_int(s, 0);
    // Finalizing a null statement does nothing, so a failed prepare needs no branch of its own.
    sqlite3_finalize(s);
    return n;
  }
  // Fetches one category's first page; false when nothing was answered.
  bool Fetch(QXBrowser& b, const char* category, const std::string& items, int total = 0) {
    // Taken before the request, so the wait is for one further result and fetches can follow each
    // other without clearing the recorder.
    size_t before = finish.results.size();
    server.QueueReply("210", Page(210, total, 1, items));
    return b.Request("course", category) && Wait(before + 1);
  }
  static std::vector<std::string> Ids(QXBrowser& b) {
    std::vector<std::string> out;
    for (int i = 0; i < b.GetItemCount(); ++i) {
      TClassItem c;
      TCoursewareItem w;
      // Model 0 is read into a class record and other models into a courseware record. Both live
      // for one turn of the loop, so the id is copied out at once. Items that cannot be read are
      // left out, which makes the result shorter than the item count.
      TBrowserItem* p = b.GetItemModel(i) == 0 ? static_cast<TBrowserItem*>(&c) : &w;
      if (b.GetItem(i, p)) out.push_back(p->id);
    }
    return out;
  }
  Finish finish;
};

TEST_F(BrowserTest, TwoPagesOfACategoryGiveSixtyRecords) {
  QXBrowser b(&finish);
  // Both pages are queued beforehand; the first answers Request and the second RequestMore.
  server.QueueReply("210", Page(210, 60, 1, Items("p", 0, 30)));
  server.QueueReply("210", Page(210, 60, 2, Items("p", 30, 30)));
  ASSERT_TRUE(b.Request("course", "12"));
  ASSERT_TRUE(Wait(1));
  EXPECT_FALSE(b.IsEnd());
  ASSERT_TRUE(b.RequestMore());
  ASSERT_TRUE(Wait(2));
  EXPECT_EQ(finish.results, (std::vector<int>{0, 0}));
  // The second page is added to the first, 30 and 30, and the end is reached when the announced 60
  // are there.
  EXPECT_EQ(b.GetItemCount(), 60);
  EXPECT_TRUE(b.IsEnd());
  EXPECT_EQ(Rows("SELECT count(*) FROM browserall_course WHERE categoryid = '12'"), 60);
  EXPECT_EQ(server.LastRequest().Param("flag"), "course");
  EXPECT_EQ(server.LastRequest().Param("categoryid"), "12");
}

TEST_F(BrowserTest, RefreshingOneCategoryKeepsTheOthers) {
  {
    // This browser is gone before the offline part, so the lists checked there come from new
    // objects and not from its memory.
    QXBrowser b(&finish);
    ASSERT_TRUE(Fetch(b, "12", Items("a", 0, 2), 2));
    ASSERT_TRUE(Fetch(b, "13", Items("b", 0, 3), 3));
    ASSERT_TRUE(Fetch(b, "12", Items("c", 0, 1), 1));
    EXPECT_EQ(Ids(b), std::vector<std::string>{"c0"});
  }
  // The second fetch of category 12 replaced its two rows with one, while the three rows of 13
  // stayed.
  EXPECT_EQ(Rows("SELECT count(*) FROM browserall_course WHERE categoryid = '12'"), 1);
  EXPECT_EQ(Rows("SELECT count(*) FROM browserall_course WHERE categoryid = '13'"), 3);

  QXGlobal::TheOne()->SetOffline(1);
  struct Case { const char* name; const char* category; int result; std::vector<std::string> ids; };
  // Offline, a category without stored rows still finishes, with result 1 and an empty list.
  const Case kCases[] = {
      {"other category still answers", "13", 0, {"b0", "b1", "b2"}},
      {"refreshed category", "12", 0, {"c0"}},
      {"never fetched", "14", 1, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    finish.results.clear();
    QXBrowser b(&finish);
    ASSERT_TRUE(b.Request("course", c.category));
    ASSERT_TRUE(Wait(1));
    EXPECT_EQ(finish.results, std::vector<int>{c.result});
    EXPECT_EQ(Ids(b), c.ids);
  }
}

TEST_F(BrowserTest, OfflineFirstPageBringsBackItemsAndBanners) {
  {
    QXBrowser b(&finish);
    server.SetVariant("210", "banner");
    ASSERT_TRUE(b.Request("course", "12"));
    ASSERT_TRUE(Wait(1));
    // Banners are counted and indexed apart from the items: three items and two banners, not five
    // of one kind.
    EXPECT_EQ(b.GetItemCount(), 3);
    EXPECT_EQ(b.GetHeadItemCount(), 2);
  }
  QXGlobal::TheOne()->SetOffline(1);
  finish.results.clear();
  QXBrowser b(&finish);
  ASSERT_TRUE(b.Request("course", "12"));
  ASSERT_TRUE(Wait(1));
  EXPECT_EQ(finish.results, std::vector<int>{0});
  EXPECT_EQ(Ids(b), (std::vector<std::string>{"c-1", "c-2", "w-1"}));
  ASSERT_EQ(b.GetHeadItemCount(), 2);
  EXPECT_EQ(b.GetHeadItemModel(1), 1);
  TCoursewareItem banner;
  TBrowserItem* p = &banner;
  ASSERT_TRUE(b.GetHeadItem(1, p));
  EXPECT_STREQ(banner.id, "ban-2");
  EXPECT_TRUE(banner.isheaditem);
}

TEST_F(BrowserTest, AnItemThatCannotBeStoredIsSkipped) {
  QXBrowser b(&finish);
  ASSERT_TRUE(Fetch(b, "12", Items("a", 0, 1), 1));  // makes the tables
  // The trigger needs courseAll to exist, hence the fetch before it. ABORT undoes only the refused
  // insert and leaves an open transaction usable, so the other items can still be stored.
  ASSERT_EQ(sqlite3_exec(Db(), "CREATE TRIGGER refuse BEFORE INSERT ON courseAll WHEN NEW.id = 'x2' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                         nullptr, nullptr, nullptr), SQLITE_OK);
  finish.results.clear();
  ASSERT_TRUE(Fetch(b, "12", Items("x", 0, 5), 5));
  EXPECT_EQ(finish.results, std::vector<int>{0});
  // Five items less the refused x2 leave four, and the a0 of the earlier fetch has been replaced.
  EXPECT_EQ(Rows("SELECT count(*) FROM browserall_course WHERE categoryid = '12'"), 4);
  // The refused item must not leave a category row behind that points to no course record.
  EXPECT_EQ(Rows("SELECT count(*) FROM browserall_course WHERE id = 'x2'"), 0);
  EXPECT_EQ(Rows("SELECT count(*) FROM courseAll WHERE id IN ('x0','x1','x3','x4')"), 4);
}

TEST_F(BrowserTest, ItemsByIdAreCoursewaresAndNeverStored) {
  // Opening the table first lets the row counts below read 0; without the table they would be -1.
  ASSERT_NE(qxcontent::OpenCourseAll(), nullptr);
  QXBrowser b(&finish);
  EXPECT_FALSE(b.RequestCoursewareById(""));
  EXPECT_FALSE(b.RequestNewsById(nullptr));
  EXPECT_EQ(server.RequestCount(), 0u);
  struct Case { const char* name; bool news; const char* id; int model; };
  const Case kCases[] = {
      {"courseware by id", false, "byid-1", 3},
      {"news by id", true, "news-1", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    finish.results.clear();
    // The ids asked for differ from those in the replies, so the record's id is seen to come from
    // the server. The ampersand checks escaping.
    ASSERT_TRUE(c.news ? b.RequestNewsById("n&1") : b.RequestCoursewareById("w&1"));
    ASSERT_TRUE(Wait(1));
    EXPECT_EQ(finish.results, std::vector<int>{0});
    EXPECT_EQ(server.LastRequest().Param("id"), c.news ? "n&1" : "w&1");
    // The same browser serves both cases, so a count of 1 also shows that the second request
    // replaced the first one's item.
    ASSERT_EQ(b.GetItemCount(), 1);
    EXPECT_EQ(b.GetItemModel(0), c.model);
    TCoursewareItem w;
    TBrowserItem* p = &w;
    ASSERT_TRUE(b.GetItem(0, p));
    EXPECT_STREQ(w.id, c.id);
    EXPECT_EQ(Rows(std::string("SELECT count(*) FROM courseAll WHERE id = '") + c.id + "'"), 0);
  }
  QXGlobal::TheOne()->SetOffline(1);
  finish.results.clear();
  // Being offline does not make the call fail; it returns true and the listener gets the result.
  ASSERT_TRUE(b.RequestCoursewareById("w1"));
  ASSERT_TRUE(Wait(1));
  EXPECT_EQ(finish.results, std::vector<int>{RESULT_OFFLINE});
}

TEST_F(BrowserTest, FlagsAndCategoriesNeverChangeTheStatements) {
  ASSERT_NE(qxcontent::OpenCourseAll(), nullptr);
  QXBrowser b(&finish);
  // The double quote would end a quoted table name and the single quotes in the category would end
  // a string literal, so both values must be kept apart from the statement text.
  const char* flag = "x\"; DROP TABLE courseAll;--";
  server.QueueReply("210", Page(210, 1, 1, Items("h", 0, 1)));
  ASSERT_TRUE(b.Request(flag, "1' OR '1'='1"));
  ASSERT_TRUE(Wait(1));
  EXPECT_EQ(finish.results, std::vector<int>{0});
  EXPECT_EQ(server.LastRequest().Param("flag"), flag);
  EXPECT_EQ(server.LastRequest().Param("categoryid"), "1' OR '1'='1");
  // A dropped table would give -1 here, so finding the one row also proves that courseAll is still
  // there.
  EXPECT_EQ(Rows("SELECT count(*) FROM courseAll WHERE id = 'h0'"), 1);
  EXPECT_EQ(b.GetItemCount(), 1);
}

TEST_F(BrowserTest, PositionCoursesLiveUnderNinetyNine) {
  QXBrowser b(&finish);
  server.QueueReply("214", Page(214, 2, 1, Items("pos", 0, 2)));
  ASSERT_TRUE(b.RequestPisitionCourse());
  ASSERT_TRUE(Wait(1));
  // The caller names no category; the request itself files the courses under 99, in a table of
  // their own.
  EXPECT_EQ(b.CategoryId(), "99");
  EXPECT_EQ(Rows("SELECT count(*) FROM browserall_position WHERE categoryid = '99'"), 2);
}

TEST_F(BrowserTest, SpecialTopicsKeepOneRowPerItemAndClearThem) {
  QXSpecialTopic t(&finish);
  t.GetSpecialTopic("st1");
  ASSERT_TRUE(Wait(1));
  EXPECT_EQ(finish.results, std::vector<int>{0});
  EXPECT_STREQ(t.GetTitle(), "安全生产专题");
  ASSERT_EQ(t.GetItemCount(), 3);
  EXPECT_EQ(t.GetItemModel(0), 0);
  EXPECT_EQ(t.GetItemModel(1), 1);
  EXPECT_EQ(t.GetItemModel(2), 2);
  EXPECT_EQ(Rows("SELECT count(*) FROM browser_specialtopic"), 3);

  QXGlobal::TheOne()->SetOffline(1);
  finish.results.clear();
  // A second object starts without the first one's data, so the title, image and items it shows
  // offline come from storage.
  QXSpecialTopic cached(&finish);
  cached.GetSpecialTopic("st1");
  ASSERT_TRUE(Wait(1));
  EXPECT_EQ(finish.results, std::vector<int>{0});
  EXPECT_STREQ(cached.GetTitle(), "安全生产专题");
  EXPECT_STREQ(cached.GetImage(), "http://img.example/topic.png");
  ASSERT_EQ(cached.GetItemCount(), 3);
  EXPECT_EQ(cached.GetItemModel(1), 1);  // a courseware comes back as one

  cached.Clear();
  // Clear removes the stored rows as well as the list in memory.
  EXPECT_EQ(Rows("SELECT count(*) FROM browser_specialtopic"), 0);
}

TEST_F(BrowserTest, ShakeReplacesItsListAndNeedsTheNetwork) {
  QXShake s(&finish);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(s.Request());
    // The results are not cleared between rounds, so the second round waits for two.
    ASSERT_TRUE(Wait(round + 1));
    // Still one item after the second round: the new answer replaces the list where RequestMore on
    // the other lists would add to it.
    EXPECT_EQ(s.GetItemCount(), 1);
  }
  QXGlobal::TheOne()->SetOffline(1);
  ASSERT_TRUE(s.Request());
  ASSERT_TRUE(Wait(3));
  EXPECT_EQ(finish.results, (std::vector<int>{0, 0, RESULT_OFFLINE}));
}

TEST_F(BrowserTest, TheLearningRecordPagesToItsEnd) {
  QXRecentContent r(&finish);
  const size_t before = server.RequestCount();
  // The 75 records come as pages of 30, 30 and 15, so the end shows only after the third.
  server.QueueReply("231", Page(231, 75, 1, Items("r", 0, 30)));
  server.QueueReply("231", Page(231, 75, 2, Items("r", 30, 30)));
  server.QueueReply("231", Page(231, 75, 3, Items("r", 60, 15)));
  ASSERT_TRUE(r.Update());
  ASSERT_TRUE(Wait(1));
  EXPECT_EQ(r.GetItemCount(), 30);
  EXPECT_FALSE(r.IsEnd());
  EXPECT_EQ(server.LastRequest().Param("pageno"), "1");
  EXPECT_EQ(server.LastRequest().Param("pagesize"), "30");
  for (int page = 2; page <= 3; ++page) {
    ASSERT_TRUE(r.RequestMore());
    ASSERT_TRUE(Wait(static_cast<size_t>(page)));
    EXPECT_EQ(server.LastRequest().Param("pageno"), std::to_string(page));
  }
  EXPECT_EQ(r.GetItemCount(), 75);
  EXPECT_TRUE(r.IsEnd());
  EXPECT_FALSE(r.RequestMore()) << "no page after the last";
  // Three requests in all confirm that the refused fourth call sent nothing.
  EXPECT_EQ(server.RequestCount(), before + 3);
  // A new load starts again from the first page with an empty list.
  server.QueueReply("231", Page(231, 75, 1, Items("r", 0, 30)));
  ASSERT_TRUE(r.Update());
  // Checked before the loop runs again: the old records go as soon as Update is called, not when
  // the reply arrives.
  EXPECT_EQ(r.GetItemCount(), 0);
  ASSERT_TRUE(Wait(4));
  EXPECT_EQ(r.GetItemCount(), 30);
  EXPECT_EQ(finish.results, (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(BrowserTest, TheLearningRecordNeedsTheNetwork) {
  QXRecentContent r(&finish);
  const size_t before = server.RequestCount();
  QXGlobal::TheOne()->SetOffline(1);
  ASSERT_TRUE(r.Update());
  ASSERT_TRUE(Wait(1));
  EXPECT_EQ(finish.results, (std::vector<int>{RESULT_OFFLINE}));
  // With nothing loaded the list still counts as ended, so a caller that pages until the end stops
  // here.
  EXPECT_TRUE(r.IsEnd());
  EXPECT_EQ(server.RequestCount(), before);
}

}  // namespace
