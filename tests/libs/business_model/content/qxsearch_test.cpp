// Search against the loopback server: keys percent-encoded on the wire and kept as typed, the
// recent-keys file, the results in a table of their own (the category lists keep theirs),
// hot keys by type and the course keys.
#include "libs/business_model/content/qxsearch.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "libs/business_model/content/qxbrowser.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "tests/libs/business_model/bmtest.h"
#include "tests/support/filesizelimit.h"

namespace {

using bmtest::Finish;

class SearchTest : public bmtest::ServerTest {
 protected:
  bool WaitFinish(size_t n) {
    return qx::RunLoop::Main().RunUntil([&] { return finish.results.size() >= n; }, 10);
  }
  static std::vector<std::string> Keys(const QXSearch& s) {
    std::vector<std::string> out;
    for (int i = 0; i < s.GetRecentKeyCount(); ++i) out.push_back(s.GetRecentKeyItem(i));
    return out;
  }
  static std::string KeyFile() { return QXGlobal::TheOne()->GetUserDir().Utf8() + "recentkey.xml"; }
  static int Rows(const std::string& table) {
    sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
    sqlite3_stmt* s = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + table).c_str(), -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
      n = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return n;
  }
  Finish finish;
};

TEST_F(SearchTest, AKeyIsSentEncodedAndTheCategoryListsKeepTheirRows) {
  const std::string page = Reply(210, 0, "totalcount=\"2\" pageno=\"1\"",
                                "<item id=\"l-1\" model=\"0\" flag=\"course\" title=\"listed\"/>"
                                "<item id=\"l-2\" model=\"0\" flag=\"course\" title=\"listed\"/>");
  server.QueueReply("210", page);
  server.QueueReply("210", page);
  QXBrowser list(&finish);
  ASSERT_TRUE(list.Request("course", "21"));
  ASSERT_TRUE(WaitFinish(1));
  const int listed = Rows("browserall_course");
  ASSERT_GT(listed, 0);

  QXSearch s(&finish);
  ASSERT_TRUE(s.Search("course", "a&b c"));
  ASSERT_TRUE(WaitFinish(2));
  EXPECT_EQ(finish.results.back(), RESULT_OK);
  const qx::test::RecordedRequest r = server.LastRequest();
  EXPECT_EQ(r.Command(), "220");
  EXPECT_NE(r.query.find("key=a%26b%20c"), std::string::npos) << r.query;
  EXPECT_EQ(r.Param("key"), "a&b c");
  EXPECT_EQ(r.Param("flag"), "course");
  EXPECT_EQ(r.Param("pageno"), "1");
  EXPECT_EQ(s.GetItemCount(), 2);
  EXPECT_EQ(Rows("search_course"), 2);
  EXPECT_EQ(Rows("browserall_course"), listed);

  // The list still reads its own rows from its table.
  ASSERT_TRUE(list.Request("course", "21"));
  ASSERT_TRUE(WaitFinish(3));
  EXPECT_EQ(Rows("browserall_course"), listed);

  ASSERT_TRUE(s.CategorySearch("course", "k 1&", "title"));
  ASSERT_TRUE(WaitFinish(4));
  EXPECT_EQ(server.LastRequest().Param("categoryid"), "k 1&");
  EXPECT_FALSE(server.LastRequest().HasParam("title"));
  EXPECT_FALSE(s.Search("course", nullptr));
  EXPECT_FALSE(s.CategorySearch("course", nullptr, "t"));
  EXPECT_EQ(Keys(s), std::vector<std::string>{"a&b c"});  // stored as typed
}

TEST_F(SearchTest, AHostileFlagNamesATableOfItsOwn) {
  QXSearch s(&finish);
  const char* flag = "course\"; DROP TABLE courseAll; --";
  ASSERT_TRUE(s.Search(flag, "k"));
  ASSERT_TRUE(WaitFinish(1));
  EXPECT_EQ(finish.results.back(), RESULT_OK);
  EXPECT_EQ(server.LastRequest().Param("flag"), flag);
  EXPECT_EQ(s.GetItemCount(), 2);
  EXPECT_EQ(s.TableName().compare(0, 2, "h_"), 0) << s.TableName();
  EXPECT_EQ(Rows("courseAll"), 2);
}

TEST_F(SearchTest, RecentKeysComeFirstAndAreCapped) {
  QXSearch s(&finish);
  EXPECT_NE(qx::test::ReadFile(KeyFile()).find("<recentkey"), std::string::npos);  // made on first use
  s.SaveKey("one");
  s.SaveKey("two");
  s.SaveKey("one");
  EXPECT_EQ(Keys(s), (std::vector<std::string>{"one", "two"}));
  const std::string before = qx::test::ReadFile(KeyFile());
  s.SaveKey("one");  // already the most recent: the file is not touched
  EXPECT_EQ(qx::test::ReadFile(KeyFile()), before);

  QXSearch again(&finish);  // read back from the file
  EXPECT_EQ(Keys(again), (std::vector<std::string>{"one", "two"}));
  for (int i = 0; i < 25; ++i) again.SaveKey(("k" + std::to_string(i)).c_str());
  EXPECT_EQ(again.GetRecentKeyCount(), QXSearch::kMaxRecentKeys);
  EXPECT_STREQ(again.GetRecentKeyItem(0), "k24");
  EXPECT_STREQ(again.GetRecentKeyItem(19), "k5");
  EXPECT_EQ(again.GetRecentKeyItem(-1), nullptr);
  EXPECT_EQ(again.GetRecentKeyItem(20), nullptr);
  QXSearch third(&finish);
  EXPECT_EQ(third.GetRecentKeyCount(), QXSearch::kMaxRecentKeys);

  // An unreadable file leaves the list empty and is not rewritten.
  std::string deep = "<recentkey>";
  for (int i = 0; i < 200000; ++i) deep += "<a>";  // past the stack of a recursive parser
  const struct {
    const char* name;
    std::string text;
  } kUnreadable[] = {{"cut short", "<recentkey><item key='x'"},
                     {"nested too deep", deep},
                     // Readable as it is, but not once it holds a key under that name.
                     {"another root", "<recent\xff.y/>"}};
  for (const auto& c : kUnreadable) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(qx::test::WriteFile(KeyFile(), c.text));
    QXSearch broken(&finish);
    EXPECT_EQ(broken.GetRecentKeyCount(), 0);
    broken.SaveKey("y");
    EXPECT_EQ(broken.GetRecentKeyCount(), 0);
    EXPECT_EQ(qx::test::ReadFile(KeyFile()), c.text);
  }
}

// A disk that fills up while the recent keys are written: the key is not taken and the file
// keeps the keys it had.
TEST_F(SearchTest, AFullDiskKeepsTheRecentKeys) {
  QXSearch s(&finish);
  s.SaveKey("kept");
  const std::string before = qx::test::ReadFile(KeyFile());
  {
    qx::test::FileSizeLimit full(before.size() + 8);
    ASSERT_TRUE(full.Set());
    s.SaveKey(std::string(200, 'k').c_str());
  }
  EXPECT_EQ(Keys(s), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(qx::test::ReadFile(KeyFile()), before);
  QXSearch again(&finish);
  EXPECT_EQ(Keys(again), (std::vector<std::string>{"kept"}));
}

TEST_F(SearchTest, ASavedKeyFileReadsAgainWhateverElseItHeld) {
  // TinyXML keeps "<&#xm ...>" as an unknown node but prints it back as text the reader refuses.
  ASSERT_TRUE(qx::test::WriteFile(KeyFile(), "<recentkey><&#xm key=\"Jav</s>uu\"/><item key=\"old\"/></recentkey>"));
  QXSearch s(&finish);
  EXPECT_EQ(Keys(s), (std::vector<std::string>{"old"}));
  s.SaveKey("new");
  s.SaveKey("\xe4\xb8");  // no UTF-8: not recorded
  QXSearch again(&finish);
  EXPECT_EQ(Keys(again), (std::vector<std::string>{"new", "old"}));
}

TEST_F(SearchTest, HotKeysByType) {
  QXSearchHotKey* h = QXSearchHotKey::GetInstance();
  h->SetListener(&finish);
  struct Case { const char* name; const char* variant; int result; int news; int qa; };
  const Case kCases[] = {
      {"groups", "", RESULT_OK, 2, 1},
      {"no outline", "none", RESULT_EMPTY, 0, 0},
      {"server error", "error", RESULT_FAILED, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server.SetVariant("221", c.variant);
    size_t before = finish.results.size();
    ASSERT_TRUE(h->GetHotKey());
    ASSERT_TRUE(WaitFinish(before + 1));
    EXPECT_EQ(finish.results.back(), c.result);
    EXPECT_EQ(h->GetNewsHotKeyItemCount(), c.news);
    EXPECT_EQ(h->GetQaHotKeyItemCount(), c.qa);
  }
  server.SetVariant("221", "");
  size_t before = finish.results.size();
  ASSERT_TRUE(h->GetHotKey());
  ASSERT_TRUE(WaitFinish(before + 1));
  EXPECT_STREQ(h->GetNewsHotKeyItem(0), "安全");
  EXPECT_STREQ(h->GetNewsHotKeyItem(1), "sales & service");  // the empty item names no key
  EXPECT_EQ(h->GetNewsHotKeyItem(2), nullptr);
  EXPECT_STREQ(h->GetQaHotKeyItem(0), "how");
  EXPECT_EQ(h->GetItemCount("abcdefghijklmno"), 1);
  EXPECT_EQ(h->GetItemCount("abcdefghijklmnopqrst"), 0);
  EXPECT_EQ(h->GetItem("other", 0), nullptr);
  h->SetListener(nullptr);
}

TEST_F(SearchTest, CourseKeys) {
  QXSearchCourse c;
  c.SetListener(&finish);
  c.GetCourseKey();
  ASSERT_TRUE(WaitFinish(1));
  EXPECT_EQ(finish.results.back(), RESULT_OK);
  EXPECT_EQ(server.LastRequest().Param("flag"), "course");
  ASSERT_EQ(c.GetItemCount(), 3);
  QXcourseSeachitem k;
  ASSERT_TRUE(c.GetItem(0, k));
  EXPECT_STREQ(k.title, "管理课程");
  ASSERT_TRUE(c.GetItem(1, k));
  EXPECT_STREQ(k.title, "");
  EXPECT_STREQ(k.id, "k2");
  ASSERT_TRUE(c.GetItem(2, k));
  EXPECT_EQ(std::string(k.title), "a title much longer than the forty byte");
  EXPECT_FALSE(c.GetItem(3, k));
  c.SetListener(nullptr);
}

}  // namespace
