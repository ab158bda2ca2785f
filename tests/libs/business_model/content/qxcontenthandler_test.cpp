// The content-list handler fed real "item" replies by the loopback server: records by
// "model", banner items, one row per id, a failing row that spoils nothing else, and the
// offline answer from the joined cache.
#include "libs/business_model/content/qxcontenthandler.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "tests/libs/business_model/bmtest.h"

namespace {

// Ties a category to its own cache table, so that category 21 is stored in content_21, the table
// the row counts below read.
class ContentList : public QXContenthandler {
 public:
  bool Request(const std::string& category) {
    SetTableName(("content_" + category).c_str());
    SetPaging(1);
    // The qualified name is needed: this class's one-argument Request hides the base overloads, so
    // an unqualified call with two arguments would not compile.
    return QXHandlerBase::Request(210, QXGlobal::Param("categoryid", category).c_str());
  }
};

using bmtest::Finish;

// A null model leaves the attribute out, which is a different input from model "0". Item("w1",
// "2") gives an item with id w1, model 2 and title "t w1". Values are pasted in unescaped, so ids
// must not hold quotes or markup characters.
std::string Item(const std::string& id, const char* model = nullptr) {
  std::string m = model ? std::string(" model=\"") + model + "\"" : "";
  return "<item id=\"" + id + "\"" + m + " title=\"t " + id + "\"/>";
}

class ContentHandlerTest : public bmtest::ServerTest {
 protected:
  // n is the total number of results so far, not the number still to come, because finish collects
  // them across requests until a test clears it.
  bool Wait(size_t n) {
    return qx::RunLoop::Main().RunUntil([&] { return finish.results.size() >= n; }, 10);
  }
  // Queues the reply before the request goes out, so the server has it ready when asked. True
  // means that an answer arrived, not that it was good: a reply without main items still returns
  // true and leaves 4 in finish.
  bool Ask(ContentList& list, const std::string& items, const std::string& category = "21") {
    server.QueueReply("210", Reply(210, 0, "totalcount=\"40\" pageno=\"1\"", items));
    list.SetListener(&finish);
    // Counted before the request, so that results of earlier requests do not satisfy the wait.
    size_t before = finish.results.size();
    return list.Request(category) && Wait(before + 1);
  }
  static sqlite3* Db() { return QXDBHelper::GetInstance(1)->GetConnection(); }
  // Gives -1 for a statement that fails to prepare or yields no row, so broken SQL or a missing
  // table cannot pass for a count of 0.
  static int Rows(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(Db(), sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      n = sqlite3_column_int(s, 0);
    // Finalizing a null statement is a harmless no-op in SQLite, so a failed prepare needs no
    // branch of its own.
    sqlite3_finalize(s);
    return n;
  }
  Finish finish;
};

TEST_F(ContentHandlerTest, ItemsBecomeRecordsOfTheirModel) {
  struct Case {
    const char* name;
    std::string items;
    int result;
    std::vector<int> models;  // main list
    std::vector<int> headModels;
  };
  // The result follows the main list alone: a reply with one banner item and no other gives 4,
  // just as an empty reply does, though the banner is still kept in the head list.
  const Case kCases[] = {
      {"no model is a course", Item("c1"), 0, {0}, {}},
      {"model 2 is a courseware", Item("c1", "0") + Item("w1", "2"), 0, {0, 2}, {}},
      {"banner items apart", "<largeimage>" + Item("b1", "1") + Item("b2") + "</largeimage>" + Item("c1"),
       0, {0}, {1, 0}},
      {"banner only is empty", "<largeimage>" + Item("b1") + "</largeimage>", 4, {}, {0}},
      {"no items", "", 4, {}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    finish.results.clear();
    ContentList list;
    ASSERT_TRUE(Ask(list, c.items));
    EXPECT_EQ(finish.results, std::vector<int>{c.result});
    std::vector<int> models, heads;
    for (int i = 0; i < list.GetItemCount(); ++i) models.push_back(list.GetItemModel(i));
    for (int i = 0; i < list.GetHeadItemCount(); ++i) heads.push_back(list.GetHeadItemModel(i));
    EXPECT_EQ(models, c.models);
    EXPECT_EQ(heads, c.headModels);
    // Both ends are probed: one before the first item and one past the last. For an empty list the
    // second probe is index 0.
    EXPECT_EQ(list.GetItemModel(-1), -1);
    EXPECT_EQ(list.GetItemModel(list.GetItemCount()), -1);
  }
}

TEST_F(ContentHandlerTest, CopiesComeOutOfBothLists) {
  ContentList list;
  ASSERT_TRUE(Ask(list, "<largeimage>" + Item("b1") + "</largeimage>" + Item("w1", "2")));
  // The caller owns the record and hands it over through a base pointer. The checks then read the
  // derived object itself, which shows that it was filled in place.
  TCoursewareItem ware;
  TBrowserItem* out = &ware;
  ASSERT_TRUE(list.GetItem(0, out));
  EXPECT_STREQ(ware.title, "t w1");
  EXPECT_EQ(ware.model, 2);
  TClassItem banner;
  out = &banner;
  ASSERT_TRUE(list.GetHeadItem(0, out));
  EXPECT_STREQ(banner.id, "b1");
  EXPECT_TRUE(banner.isheaditem);
  TClassItem untouched;
  out = &untouched;
  // One banner makes index 1 the first one out of range. The call must fail without touching the
  // target, whose id stays empty.
  EXPECT_FALSE(list.GetHeadItem(1, out));
  EXPECT_STREQ(untouched.id, "");
  TBrowserItem* none = nullptr;
  EXPECT_FALSE(list.GetItem(0, none));
}

TEST_F(ContentHandlerTest, OneRowPerIdAndAFailingRowSpoilsNothingElse) {
  ContentList list;
  // The list keeps what the server sent, duplicates included, while the category table and the
  // shared table hold one row per id: two items, one row in each.
  ASSERT_TRUE(Ask(list, Item("a") + Item("a")));
  EXPECT_EQ(list.GetItemCount(), 2);
  EXPECT_EQ(Rows("SELECT count(*) FROM content_21"), 1);
  EXPECT_EQ(Rows("SELECT count(*) FROM courseAll WHERE id='a'"), 1);

  // The trigger refuses x3 in the shared table only. Its row in content_21 must then be missing as
  // well, or the category would point to a record that does not exist.
  ASSERT_TRUE(sqlite3_exec(Db(), "CREATE TRIGGER refuse BEFORE INSERT ON courseAll WHEN NEW.id = 'x3' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                           nullptr, nullptr, nullptr) == SQLITE_OK);
  finish.results.clear();
  ASSERT_TRUE(Ask(list, Item("x1") + Item("x2") + Item("x3") + Item("x4")));
  EXPECT_EQ(finish.results, std::vector<int>{0});
  EXPECT_EQ(list.GetItemCount(), 4);
  // The three rows are x1, x2 and x4. Row a of the first reply must be gone too, otherwise the
  // count would be 4.
  EXPECT_EQ(Rows("SELECT count(*) FROM content_21"), 3);
  EXPECT_EQ(Rows("SELECT count(*) FROM content_21 WHERE id='x3'"), 0);
  EXPECT_EQ(Rows("SELECT count(*) FROM courseAll WHERE id IN ('x1','x2','x4')"), 3);
}

TEST_F(ContentHandlerTest, OfflineFirstPageAnswersFromTheJoinedCache) {
  {
    ContentList list;
    ASSERT_TRUE(Ask(list, "<largeimage>" + Item("b1") + "</largeimage>" + Item("c1") + Item("c2") + Item("gone")));
  }
  // A record whose shared row is gone is left out of the list.
  ASSERT_EQ(sqlite3_exec(Db(), "DELETE FROM courseAll WHERE id='gone'", nullptr, nullptr, nullptr), SQLITE_OK);
  // The list that fetched the items is already destroyed, so what the lists below show can come
  // only from the database. Four items were stored and one lost its shared row, which leaves 3.
  QXGlobal::TheOne()->SetOffline(1);
  struct Case { const char* name; const char* category; int result; int count; };
  const Case kCases[] = {
      {"cached category", "21", 0, 3},  // the banner item comes back as an ordinary item
      {"nothing cached", "22", 1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    finish.results.clear();
    ContentList list;
    list.SetListener(&finish);
    ASSERT_TRUE(list.Request(c.category));
    ASSERT_TRUE(Wait(1));
    EXPECT_EQ(finish.results, std::vector<int>{c.result});
    EXPECT_EQ(list.GetItemCount(), c.count);
    EXPECT_EQ(list.GetHeadItemCount(), 0);
  }
  // The one request is the online fetch at the top; neither offline case reached the server.
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(ContentHandlerTest, RefreshAndUpdateMeetListAndTable) {
  ContentList list;
  ASSERT_TRUE(Ask(list, Item("c1")));
  TClassItem mine;
  // Just the id is filled in: Refresh finds the record by it and supplies the title.
  std::strcpy(mine.id, "c1");
  TBrowserItem* p = &mine;
  ASSERT_TRUE(list.Refresh(p));
  EXPECT_STREQ(mine.title, "t c1");
  std::strcpy(mine.title, "renamed");
  ASSERT_TRUE(list.Update(p));
  TClassItem back;
  TBrowserItem* q = &back;
  ASSERT_TRUE(list.GetItem(0, q));
  EXPECT_STREQ(back.title, "renamed");
  TClassItem stored;
  // Reads the shared table directly, since the check above would also pass if Update had changed
  // nothing but the list in memory.
  ASSERT_TRUE(qxcontent::ReadRecord(qxcontent::OpenCourseAll(), "c1", stored));
  EXPECT_STREQ(stored.title, "renamed");
}

}  // namespace
