// Category tree against the loopback server: the tree in the server's order with its "div"
// rule, one answer per request, failures reported with the tree of the last good answer kept
// in the cache, the offline answer rebuilt from the cache, and hostile trees bounded.
#include "libs/business_model/content/qxcategory.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include <cstdio>

#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/runloop.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/testenv.h"
#include "tools/testserver/testserver.h"

namespace {

// The start value -99 is a result no test expects, so a listener that was never called cannot pass
// for success. Fetch watches the call counter, which lets one listener serve several requests in a
// row.
struct LastFinish : IMUpdateDataListener {
  int calls = 0, result = -99;
  void* userData = nullptr;
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void* u, int r) override { ++calls; result = r; userData = u; }
};

// Runs the category singleton against a local server and a temporary data folder. The singletons
// live as long as the process, so they are reset both before and after each test; otherwise a
// tree, session or open database would leak into the next one.
class CategoryTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    root_ = std::make_unique<qx::test::TempDir>();
    // The data root is moved to the temporary folder before anything is fetched, so the cache and
    // the user's files are created there.
    qx::SetDataRoot(root_->path());
    QXGlobal::TheOne()->ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
    QXDBHelper::ResetForTesting();
    QXCategory::GetInstance()->ResetForTesting();
    ASSERT_TRUE(server_.Start());
    QXSettings* s = QXSettings::GetInstance();
    s->SetServerUrl(server_.Url("/mlearn/api").c_str());
    s->SetCenterServerUrl(server_.Url("/center/api").c_str());
    s->SetCustomer("demo");
    s->SetUserName("demo");
    QXGlobal::TheOne()->SetSessionID(QXString("a1b2c3"));
  }
  // The singletons are reset while the server and the loop still exist, and only then are those
  // two taken down.
  void TearDown() override {
    QXCategory::GetInstance()->ResetForTesting();
    QXDBHelper::ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
    QXGlobal::TheOne()->ResetForTesting();
    server_.Stop();
    LoopTest::TearDown();
  }
  // Turns the asynchronous update into a plain call: it starts the request, runs the main loop
  // until the listener has been called again, and returns the reported result. -100 means that
  // UpdateData refused to start, in which case no listener call is awaited.
  int Fetch(LastFinish& f) {
    QXCategory* c = QXCategory::GetInstance();
    c->SetListener(&f);
    c->SetUserData(this);
    // The counter is read before the request starts. Read afterwards, it could already include a
    // call made from inside UpdateData, and the wait would then run to its limit.
    int before = f.calls;
    if (!c->UpdateData()) return -100;
    EXPECT_TRUE(qx::RunLoop::Main().RunUntil([&] { return f.calls > before; }, 20));
    return f.result;
  }
  std::unique_ptr<qx::test::TempDir> root_;
  qx::test::TestServer server_;
};

TEST_F(CategoryTest, TreeInServerOrder) {
  LastFinish f;
  ASSERT_EQ(0, Fetch(f));
  EXPECT_EQ(1, f.calls);
  EXPECT_EQ(this, f.userData);
  QXCategory* c = QXCategory::GetInstance();
  ASSERT_EQ(6, c->TopItemCount());
  const char* types[] = {"Recommend", "course", "news", "interaction", "mycenter", "app"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(types[i], c->GetTopItem(i)->m_type);
  // Valid positions are 0 to 5 here; both the position just past the end and a negative one give
  // null.
  EXPECT_EQ(nullptr, c->GetTopItem(6));
  EXPECT_EQ(nullptr, c->GetTopItem(-1));
  // The type is found without regard to case: "APP" finds "app", the last of the six.
  EXPECT_EQ(5, c->FindTopIndex("APP"));
  QXCategoryItem* course = c->GetTopItem(1);
  EXPECT_EQ(4, course->ChildItemCount());
  EXPECT_EQ(3, course->FrontChildItemCount()) << "up to and including the first div";
  EXPECT_EQ("课程", course->m_title);
  QXCategoryItem* app = c->GetTopItem(5);
  EXPECT_EQ(4, app->FrontChildItemCount()) << "no div: all";
  // Position 9 is past the four children and must be tolerated. Removing position 0 then moves the
  // following child, "favorites", to the front.
  app->RemoveChildItem(9);
  app->RemoveChildItem(0);
  EXPECT_EQ("favorites", app->GetChildItem(0)->m_type);
  ASSERT_NE(std::string::npos, server_.LastRequest().target.find("no=200"));
}

TEST_F(CategoryTest, FailuresAndTheOfflineAnswerFromTheCache) {
  LastFinish f;
  // This good answer fills the cache that the offline case below reads.
  ASSERT_EQ(0, Fetch(f));
  struct Case { const char* name; const char* variant; bool offline; bool ok; };
  // The order matters: the server error comes between the good answer and the offline request, so
  // the offline case also shows that a failed answer did not spoil the cache.
  const Case kCases[] = {
      {"server error", "error", false, false},
      {"offline from the cache", "", true, true},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    server_.SetVariant("200", k.variant);
    QXGlobal::TheOne()->SetOffline(k.offline ? 1 : 0);
    int r = Fetch(f);
    if (k.ok) {
      EXPECT_EQ(0, r);
      QXCategory* c = QXCategory::GetInstance();
      ASSERT_EQ(6, c->TopItemCount());
      EXPECT_EQ(4, c->GetTopItem(1)->ChildItemCount());
      EXPECT_EQ("外语", c->GetTopItem(1)->GetChildItem(3)->m_title);
    } else {
      EXPECT_NE(0, r);
    }
  }
}

TEST_F(CategoryTest, EveryRequestReachesTheServerAndTheReplyNoIsNotChecked) {
  LastFinish f;
  ASSERT_EQ(0, Fetch(f));
  const size_t before = server_.RequestCount();
  // Asking again straight away must add exactly one request at the server, so a caller who wants
  // fewer requests has to hold back itself.
  ASSERT_EQ(0, Fetch(f));
  EXPECT_EQ(before + 1, server_.RequestCount()) << "a fresh tree is never answered from the cache";

  struct Case { const char* name; const char* root; int result; };
  // The reply's "no" may differ from the 200 that was asked for, but it must be present, and so
  // must errno. A reply without either one is refused with result 2.
  const Case kCases[] = {
      {"another no", "<root no=\"999\" errno=\"0\">", 0},
      {"no no: the session refuses it", "<root errno=\"0\">", 2},
      {"no errno: the session refuses it", "<root no=\"200\">", 2},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    server_.SetReply("200", std::string(k.root) +
                                "<outline id=\"7\" type=\"course\" title=\"T\"/></root>");
    EXPECT_EQ(k.result, Fetch(f));
    // An accepted reply replaces the tree with its single outline; a refused one leaves the six
    // categories of the last good answer.
    EXPECT_EQ(k.result == 0 ? 1 : 6, QXCategory::GetInstance()->TopItemCount());
    server_.ClearReplies();
    // Brings the six categories back before the next case. Without this, the first case would
    // leave one category, and the second would find 1 where it expects 6.
    ASSERT_EQ(0, Fetch(f));
  }
  server_.FailCommand("200", qx::test::Fault::Drop());
  // A dropped connection gives the same result 2 as a reply the session refuses, and it keeps the
  // tree as well.
  EXPECT_EQ(2, Fetch(f)) << "a broken transfer";
  EXPECT_EQ(6, QXCategory::GetInstance()->TopItemCount());
}

TEST_F(CategoryTest, HostileTreesAreBounded) {
  // Fifty outlines, each inside the one before, so there is a single top category however much of
  // the depth is kept.
  std::string deep = "<root no=\"200\" errno=\"0\">";
  for (int i = 0; i < 50; ++i) deep += "<outline id=\"" + std::to_string(i) + "\" type=\"course\">";
  for (int i = 0; i < 50; ++i) deep += "</outline>";
  deep += "</root>";
  std::string wide = "<root no=\"200\" errno=\"0\">";
  // 3,000 siblings are more than kMaxCategories; the surplus is dropped and the answer still
  // counts as good.
  for (int i = 0; i < 3000; ++i) wide += "<outline id=\"x\" type=\"news\"/>";
  wide += "</root>";
  // Seven characters of three bytes each are 21 bytes. The expected type keeps five of them, 15
  // bytes, and ends on a whole character.
  std::string longType =
      "<root no=\"200\" errno=\"0\"><outline id=\"1\" type=\"一二三四五六七\"/></root>";
  struct Case { const char* name; std::string body; int top; const char* firstType; };
  const Case kCases[] = {
      {"deep nesting", deep, 1, "course"},
      {"too many", wide, QXCategory::kMaxCategories, "news"},
      {"type cut on a character", longType, 1, "一二三四五"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    server_.SetReply("200", k.body);
    LastFinish f;
    ASSERT_EQ(0, Fetch(f));
    QXCategory* c = QXCategory::GetInstance();
    EXPECT_EQ(k.top, c->TopItemCount());
    ASSERT_NE(nullptr, c->GetTopItem(0));
    EXPECT_EQ(k.firstType, c->GetTopItem(0)->m_type);
  }
  // Depth stops at kMaxDepth levels.
  server_.SetReply("200", deep);
  LastFinish f;
  ASSERT_EQ(0, Fetch(f));
  int depth = 0;
  // Each outline has at most one child, so following the first child visits every level. The top
  // category counts as level 1, and the deepest node kept must have no children.
  for (QXCategoryItem* it = QXCategory::GetInstance()->GetTopItem(0); it; it = it->GetChildItem(0)) ++depth;
  EXPECT_EQ(QXCategory::kMaxDepth, depth);
}

// Adds direct access to the user's folder and the cache database, so tests can plant files and
// rows that no server reply would produce.
class CategoryTreeTest : public CategoryTest {
 protected:
  QXCategory* Tree() { return QXCategory::GetInstance(); }
  // The name is appended as it is, so the folder has to come back with its closing separator.
  // Tests fetch once before using this, because that fetch creates the folder.
  std::string UserFile(const char* name) {
    std::string dir;
    EXPECT_TRUE(QXGlobal::TheOne()->GetKnownUserDir(&dir));
    return dir + name;
  }
  static bool Exec(const char* sql) {
    return sqlite3_exec(QXDBHelper::GetInstance(1)->GetConnection(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }
};

TEST_F(CategoryTreeTest, ThreeLevelsWithTheirCounts) {
  server_.SetVariant("200", "levels");
  LastFinish f;
  ASSERT_EQ(0, Fetch(f));
  QXCategory* c = Tree();
  ASSERT_EQ(3, c->TopItemCount());
  QXCategoryItem* course = c->GetTopItem(1);
  struct Case { const char* name; const char* id; int itemcount; };
  // A count given by the server is used as it stands. Without one, a subscribable category gets 30
  // and a plain one 0.
  const Case kCases[] = {
      {"given", "211", 7},
      {"subscribable without count", "21", 30},
      {"plain without count", "212", 0},
      {"top given", "2", 5},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    // GetCategoryItem looks below a top category, so "2", which is itself one, is taken from its
    // position instead.
    QXCategoryItem* it = std::string(k.id) == "2" ? course : c->GetCategoryItem("2", k.id);
    ASSERT_NE(nullptr, it);
    EXPECT_EQ(k.itemcount, it->m_itemCount);
  }
  // The divider is matched by exact case, unlike the lookup by type, where "APP" finds "app". A
  // "DIV" therefore counts as an ordinary child and does not end the front part.
  EXPECT_EQ(3, course->FrontChildItemCount()) << "the div is third";
  EXPECT_EQ(3, c->GetTopItem(2)->FrontChildItemCount()) << "DIV is not div";
  EXPECT_EQ(0, course->GetPositionCourseItem());
  EXPECT_EQ(-1, c->GetTopItem(2)->GetPositionCourseItem());
  // "211" is found through top category "2" although it hangs under "21": the search goes below
  // the direct children, and m_topId names the direct parent, not the top of the branch.
  EXPECT_EQ("21", c->GetCategoryItem("2", "211")->m_topId);
  EXPECT_EQ(nullptr, c->GetCategoryItem("21", "211")) << "found from top categories only";
  EXPECT_EQ(nullptr, c->GetCategoryItem(nullptr, "211"));
}

TEST_F(CategoryTreeTest, AColumnTakenOutStaysOutAndFailuresKeepTheTree) {
  server_.SetVariant("200", "levels");
  LastFinish f;
  ASSERT_EQ(0, Fetch(f));
  QXCategoryItem* course = Tree()->GetTopItem(1);
  ASSERT_EQ(5, course->GetSubscribeItemCount());
  // Setting 1 takes the column out: the subscribed count falls from 5 to 4. The next fetch builds
  // the tree from a reply that knows nothing of this, so the choice has to be carried over.
  course->GetCategoryItem("21")->SetSubscribe(1);
  ASSERT_EQ(0, Fetch(f));
  // The node is looked up again after the fetch, since a pointer into the earlier tree must not be
  // used once a new one has arrived.
  course = Tree()->GetTopItem(1);
  EXPECT_EQ(1, course->GetCategoryItem("21")->m_subscribe);
  EXPECT_EQ(4, course->GetSubscribeItemCount());
  // The children start with "9", "21", "23". With "21" out, "23" moves from position 2 to position
  // 1 of the subscribed list.
  EXPECT_STREQ("23", course->GetSubscribeChildItem(1));

  struct Case { const char* name; std::string body; };
  // A reply with errno 0 but no outlines is treated like a failure. Otherwise an empty answer
  // would wipe a tree of three top categories.
  const Case kCases[] = {
      {"errno -1", "<root no=\"200\" errno=\"-1\"/>"},
      {"empty root", "<root no=\"200\" errno=\"0\"></root>"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    server_.SetReply("200", k.body);
    EXPECT_EQ(-1, Fetch(f));
    ASSERT_EQ(3, Tree()->TopItemCount());
    EXPECT_EQ("课程", Tree()->GetTopItem(1)->m_title);
  }
}

TEST_F(CategoryTreeTest, TheOverrideFileHidesNodes) {
  server_.SetVariant("200", "levels");
  LastFinish f;
  ASSERT_EQ(0, Fetch(f));  // makes the user folder and an empty override file
  std::string path = UserFile("subscription.xml");
  {
    TiXmlDocument made;
    ASSERT_TRUE(made.LoadFile(path.c_str()));
    ASSERT_NE(nullptr, made.RootElement());
    EXPECT_EQ(std::string("subscription"), made.RootElement()->Value());
  }
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, out);
  // One entry for each rule: hidden by "0", hidden because the attribute is absent, ignored
  // because the category is not subscribable, and ignored because topid "21" is not a top
  // category.
  std::fputs("<?xml version=\"1.0\" encoding=\"utf-8\" ?><subscription>"
             "<outline topid=\"2\" id=\"21\" subscription=\"0\"/>"
             "<outline topid=\"2\" id=\"07\"/>"
             "<outline topid=\"5\" id=\"53\" subscription=\"0\"/>"
             "<outline topid=\"21\" id=\"211\" subscription=\"0\"/>"
             "</subscription>", out);
  std::fclose(out);
  // The file is applied while an answer is being processed, so the edited entries show only after
  // another fetch.
  ASSERT_EQ(0, Fetch(f));
  QXCategoryItem* course = Tree()->GetTopItem(1);
  EXPECT_EQ(0, course->GetCategoryItem("21")->GetSubscription());
  EXPECT_EQ(0, course->GetCategoryItem("07")->GetSubscription()) << "no attribute hides too";
  EXPECT_EQ(1, Tree()->GetTopItem(2)->GetCategoryItem("53")->GetSubscription()) << "not subscribable";
  EXPECT_EQ(1, course->GetCategoryItem("211")->GetSubscription()) << "topid must be a top category";
  // Five children less the hidden "21" and "07" leave three. ChildItemCount and GetChildItem skip
  // hidden nodes, so position 3 is already past the end.
  EXPECT_EQ(3, course->ChildItemCount());
  EXPECT_EQ("9", course->GetChildItem(0)->m_id);
  EXPECT_EQ("23", course->GetChildItem(1)->m_id);
  EXPECT_EQ(nullptr, course->GetChildItem(3));
  // The front part is still counted over the full list, "9", "21" and the divider "23", hidden
  // node included.
  EXPECT_EQ(3, course->FrontChildItemCount());
  EXPECT_EQ("21", course->GetAllChildItem(1)->m_id);
  course->RemoveChildItem(1);  // by position in the full list, as FrontChildItemCount counts
  EXPECT_EQ("23", course->GetAllChildItem(1)->m_id);
}

// A disk too full for the empty override file: no cut file is left, which would be "there but
// unreadable" for good; with room again the next pass makes it whole.
TEST_F(CategoryTreeTest, TheOverrideFileIsNotLeftCutByAFullDisk) {
  server_.SetVariant("200", "levels");
  LastFinish f;
  ASSERT_EQ(0, Fetch(f));
  const std::string path = UserFile("subscription.xml");
  // The first fetch has already written the file; it is deleted so that the next pass has to
  // create it while space is short.
  ASSERT_EQ(0, std::remove(path.c_str()));
  {
    // The limit holds only inside this block. It must be gone before the later fetch, which is
    // expected to write the file whole.
    qx::test::FileSizeLimit full(20);
    ASSERT_TRUE(full.Set());
    Fetch(f);  // the tree's own rows may meet the full disk too: only the file counts here
  }
  // Opening for reading only tests whether the file exists; a null handle is the wanted outcome.
  FILE* cut = std::fopen(path.c_str(), "rb");
  EXPECT_EQ(nullptr, cut);
  if (cut) std::fclose(cut);
  ASSERT_EQ(0, Fetch(f));
  TiXmlDocument made;
  ASSERT_TRUE(made.LoadFile(path.c_str()));
  ASSERT_NE(nullptr, made.RootElement());
  EXPECT_EQ(std::string("subscription"), made.RootElement()->Value());
}

TEST_F(CategoryTreeTest, AnOverrideFileNestedTooDeepHidesNothingAndStays) {
  server_.SetVariant("200", "levels");
  LastFinish f;
  ASSERT_EQ(0, Fetch(f));
  std::string deep = "<subscription>";
  for (int i = 0; i < 200000; ++i) deep += "<a>";  // past the stack of a recursive parser
  const std::string path = UserFile("subscription.xml");
  ASSERT_TRUE(qx::test::WriteFile(path, deep));
  ASSERT_EQ(0, Fetch(f));
  // 1 is the value of a node that no override touches, so the unreadable file had no effect at
  // all.
  EXPECT_EQ(1, Tree()->GetTopItem(1)->GetCategoryItem("21")->GetSubscription());
  // The file must be unchanged byte for byte. A missing override file is replaced by an empty one,
  // but an unreadable one belongs to the user and is not overwritten.
  EXPECT_EQ(qx::test::ReadFile(path), deep);
}

TEST_F(CategoryTreeTest, OfflineRebuildSkipsRowsThatCannotFormATree) {
  server_.SetVariant("200", "levels");
  LastFinish f;
  ASSERT_EQ(0, Fetch(f));
  // Rows no reply could give: a node that is its own parent, a two-node cycle, a second
  // order row for an id, and one under a parent that is not there.
  ASSERT_TRUE(Exec("INSERT INTO category(id,topid,type,title) VALUES ('s','s','course','self'),"
                   "('a','b','course','a'),('b','a','course','b'),('o','nowhere','course','o')"));
  // These order rows come on top of those the fetch stored, so "21" and "2" now appear twice, and
  // the planted nodes are really considered in the rebuild.
  ASSERT_TRUE(Exec("INSERT INTO category_latest(categoryid) VALUES ('s'),('a'),('b'),('21'),('o'),('2')"));
  QXGlobal::TheOne()->SetOffline(1);
  ASSERT_EQ(0, Fetch(f));
  QXCategory* c = Tree();
  // The node with the absent parent is dropped and not promoted: there are still three top
  // categories.
  ASSERT_EQ(3, c->TopItemCount());
  QXCategoryItem* course = c->GetTopItem(1);
  // Ids are compared as text. Compared as numbers, "07" and "7" would become one, and the count
  // would be 4 instead of 5.
  EXPECT_EQ(5, course->AllChildItemCount()) << "21 once; \"07\" and \"7\" apart";
  EXPECT_EQ("零七", course->GetCategoryItem("07")->m_title);
  EXPECT_EQ("七", course->GetCategoryItem("7")->m_title);
  EXPECT_EQ(2, course->GetCategoryItem("21")->AllChildItemCount());
  // Neither the self-parented node nor the cycle can be reached from a top category, so following
  // parents has to end without looping.
  EXPECT_EQ(nullptr, c->GetCategoryItem("2", "s"));
  EXPECT_EQ(nullptr, c->GetCategoryItem("2", "a"));
}

TEST_F(CategoryTreeTest, AnOlderCacheLayoutIsReplaced) {
  QXDBHelper::GetInstance(1);
  // The table has the same name but lacks the topid and subscribe columns. It is created before
  // the first fetch, so the category code meets it as if it came from an earlier run.
  ASSERT_TRUE(Exec("CREATE TABLE category (ord INTEGER PRIMARY KEY, parent INTEGER, id TEXT, type TEXT,"
                   " title TEXT, image TEXT, enablesubscription INTEGER, itemcount INTEGER)"));
  ASSERT_TRUE(Exec("INSERT INTO category VALUES (0,-1,'1','course','old','',0,0)"));
  LastFinish f;
  ASSERT_EQ(0, Fetch(f));
  EXPECT_EQ(6, Tree()->TopItemCount());
  // SQLite can prepare this SELECT only if both columns exist, so its success proves the new
  // layout even if no row is looked at.
  EXPECT_TRUE(Exec("SELECT subscribe, topid FROM category"));
}

TEST_F(CategoryTreeTest, AVeryDeepReplyRunsClean) {
  std::string deep = "<root no=\"200\" errno=\"0\">";
  for (int i = 0; i < 10000; ++i) deep += "<outline id=\"d" + std::to_string(i) + "\">";
  for (int i = 0; i < 10000; ++i) deep += "</outline>";
  deep += "</root>";
  server_.SetReply("200", deep);
  LastFinish f;
  int r = Fetch(f);
  // Either success or an error is acceptable for such a reply; the request only has to start and
  // be answered.
  EXPECT_NE(-100, r);
  int depth = 0;
  // The full child list is walked so that hidden nodes count too. If no tree came about, the depth
  // is 0 and the bound still holds.
  for (QXCategoryItem* it = Tree()->GetTopItem(0); it; it = it->GetAllChildItem(0)) ++depth;
  EXPECT_LE(depth, QXCategory::kMaxDepth);
}

}  // namespace
