// The handler template over a small list handler of our own: paging, request types at the
// validity edge (virtual clock), cache entries per parameter set, offline answers, replies
// that belong elsewhere or carry errors, long parameters.
#include "libs/business_model/qxhandler.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <tinyxml.h>
#include <unistd.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "tests/libs/business_model/bmtest.h"

namespace {

// Drives a handler from its request to the listener's answer, against a scripted server and the
// user's real database. ItemList supplies the table, the reading of one item and the cache read,
// while Listener gathers the result codes the tests wait for. A test sets up the replies, asks,
// waits, and then compares the list, the stored rows and the number of requests the server saw.
// Request type, offline flag, clock and database state decide whether cache or server answers.
// RowList, near the end, is handed its replies directly and writes its rows through PutRow.
struct TItem {
  std::string id;
  std::string title;
};

// A list handler as the content handlers write them: one cache table per category.
class ItemList : public QXHandler<TItem> {
 public:
  // Table name and paging must be set before the base request runs, since it looks for a cached
  // answer in that table. Category "21" uses items_21. This overload hides the base class's
  // Request, which is why that one is brought back below.
  bool Request(const std::string& category) {
    SetTableName(("items_" + category).c_str());
    SetPaging(1);
    return QXHandlerBase::Request(210, QXGlobal::Param("categoryid", category).c_str());
  }
  using QXHandlerBase::Request;
  // Reads through GetItem, as a screen would, so it shows the list in memory and not the table.
  std::vector<std::string> Ids() {
    std::vector<std::string> out;
    for (int i = 0; i < GetItemCount(); ++i) {
      TItem item;
      GetItem(i, item);
      out.push_back(item.id);
    }
    return out;
  }

 protected:
  // May run when the table is already there, and must then leave its rows alone.
  bool DoCreate(sqlite3* db) override {
    return QXDBHelper::Exec(db, "CREATE TABLE IF NOT EXISTS " + QXDBHelper::Quoted(TableName()) +
                                    "(id TEXT, title TEXT)");
  }
  // Without a database the item is only read from the reply. A missing attribute becomes an empty
  // string, because Attribute answers null for it and a std::string cannot be made from null.
  bool DoPutItem(TiXmlElement* e, sqlite3* db, TItem& item) override {
    item.id = e->Attribute("id") ? e->Attribute("id") : "";
    item.title = e->Attribute("title") ? e->Attribute("title") : "";
    if (db) {
      sqlite3_stmt* s = nullptr;
      // SQLite can bind values but not table names, so the name goes into the text, quoted, and
      // the values are bound.
      std::string sql = "INSERT INTO " + QXDBHelper::Quoted(TableName()) + "(id,title) VALUES(?,?)";
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK) {
        BindParam(s, 1, item.id.c_str());
        BindParam(s, 2, item.title.c_str());
        sqlite3_step(s);
      }
      // After a failed prepare the statement is still null, which finalize accepts.
      sqlite3_finalize(s);
    }
    return true;
  }
  // Answers false when there are no rows, so an empty table does not count as a cached answer and
  // the request can go on to the server.
  bool DoGetCacheItems(sqlite3* db) override {
    sqlite3_stmt* s = nullptr;
    std::string sql = "SELECT id, title FROM " + QXDBHelper::Quoted(TableName());
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return false;
    // The lock guards the item list while it is filled, and is held until the method returns.
    QXAutoLock lock(m_lock);
    while (sqlite3_step(s) == SQLITE_ROW) {
      TItem item{reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                 reinterpret_cast<const char*>(sqlite3_column_text(s, 1))};
      m_items.append(item);
    }
    sqlite3_finalize(s);
    // The total is the number of stored rows, as there is no reply here to take it from.
    m_nTotal = m_items.size();
    return m_items.size() > 0;
  }
};

// Keeps every result in order of arrival, so a test can also see an answer that came twice. The
// user data must come back as the pointer the fixture set.
struct Listener : IMUpdateDataListener {
  std::vector<int> results;
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void* userData, int result) override {
    EXPECT_EQ(userData, this);
    results.push_back(result);
  }
};

// A reply whose root carries exactly these attributes.
std::string Raw(const std::string& attrs, const std::string& children) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><root " + attrs + ">" + children + "</root>";
}

// Numbers run on from the start value, so a second page made with Items("a", 30, 1) holds just
// a30.
std::string Items(const std::string& prefix, int from, int count) {
  std::string out;
  for (int i = from; i < from + count; ++i)
    out += "<item id=\"" + prefix + std::to_string(i) + "\" title=\"t\"/>";
  return out;
}

class HandlerTest : public bmtest::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // The listener is registered and also passed as user data, which OnUpdateDataFinish compares
    // with its own address.
    h.SetListener(&l);
    h.SetUserData(&l);
  }
  // Here n is the total number of answers since results was last emptied, not the number still to
  // come. False means that they did not arrive in time.
  bool Wait(size_t n) {
    return qx::RunLoop::Main().RunUntil([&] { return l.results.size() >= n; }, 10);
  }
  // Counts the fill-time entries for one table, not the rows stored in it. -1 stands for a failed
  // query.
  int CacheRows(const std::string& table) {
    sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM cacheinfo WHERE tablename = ?", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    return n;
  }
  // One value of the user database as text ("" when there is none).
  std::string Value(const std::string& sql) {
    sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
    sqlite3_stmt* s = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0))
      out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return out;
  }
  ItemList h;
  Listener l;
};

// With 30 items to a page, 31 items leave one for page 2. After that the list is at its end, and a
// further RequestMore is refused without reaching the server.
TEST_F(HandlerTest, TotalOf31GivesTwoPagesThenNoMore) {
  server.QueueReply("210", Reply(210, 0, "totalcount=\"31\" pageno=\"1\"", Items("a", 0, 30)));
  server.QueueReply("210", Reply(210, 0, "totalcount=\"31\" pageno=\"2\"", Items("a", 30, 1)));
  ASSERT_TRUE(h.Request("21"));
  ASSERT_TRUE(Wait(1));
  EXPECT_EQ(l.results[0], 0);
  EXPECT_EQ(h.GetItemCount(), 30);
  EXPECT_FALSE(h.IsEnd());
  EXPECT_EQ(server.LastRequest().target,
            "/learn?sid=S1&no=210&categoryid=21&pageno=1&pagesize=30&ver=216");
  ASSERT_TRUE(h.RequestMore());
  ASSERT_TRUE(Wait(2));
  EXPECT_EQ(server.LastRequest().target,
            "/learn?sid=S1&no=210&categoryid=21&pageno=2&pagesize=30&ver=216");
  EXPECT_EQ(h.GetItemCount(), 31);
  EXPECT_TRUE(h.IsEnd());
  EXPECT_FALSE(h.RequestMore());
  EXPECT_EQ(server.RequestCount(), 2u);
}

TEST_F(HandlerTest, TypeOneAnswersFromCacheUpToTheValidityEdge) {
  // Virtual time has to start before the first reply, so that the stored fill time comes from the
  // same clock that is advanced later.
  UseVirtualTime();
  server.SetReply("210", Reply(210, 0, "totalcount=\"2\"", Items("a", 0, 2)));
  ASSERT_TRUE(h.Request("21"));
  ASSERT_TRUE(Wait(1));
  // Exactly 10,800 seconds old still counts as fresh; the one second added below makes the entry
  // too old.
  qx::Clock::Advance(10800);
  h.SetRequestType(1);
  ASSERT_TRUE(h.Request("21"));
  // There is no wait before this check: a cached answer reaches the listener before Request
  // returns.
  ASSERT_EQ(l.results.size(), 2u) << "answered at once from the cache";
  EXPECT_EQ(l.results[1], 0);
  EXPECT_EQ(h.GetItemCount(), 2);
  EXPECT_EQ(server.RequestCount(), 1u);
  qx::Clock::Advance(1);
  // The type holds for one request only, so it is set again.
  h.SetRequestType(1);
  ASSERT_TRUE(h.Request("21"));
  ASSERT_TRUE(Wait(3));
  EXPECT_EQ(server.RequestCount(), 2u) << "10,801 seconds old: asked again";
}

// Statements and made tables are kept between requests; whatever happened to the database
// meanwhile, the next reply is stored and a type-1 request answers from it.
TEST_F(HandlerTest, RepliesAreStoredWhateverHappenedToTheDatabaseMeanwhile) {
  struct Row {
    const char* name;
    std::function<void()> change;
  };
  const Row rows[] = {
      {"nothing", [] {}},
      {"table dropped on the same connection",
       [] { QXDBHelper::Exec(QXDBHelper::GetInstance(1)->GetConnection(), "DROP TABLE items_21"); }},
      {"table dropped through another connection", [] {
         sqlite3* other = nullptr;
         // A second connection changes the file without the handler's own connection taking part,
         // so what the handler remembers about its table is out of date.
         ASSERT_EQ(sqlite3_open(QXDBHelper::GetInstance(1)->Path().c_str(), &other), SQLITE_OK);
         EXPECT_EQ(sqlite3_exec(other, "DROP TABLE items_21", nullptr, nullptr, nullptr), SQLITE_OK);
         sqlite3_close(other);
       }},
      {"connection closed", [] { QXDBHelper::ResetForTesting(); }},
  };
  server.SetReply("210", Reply(210, 0, "totalcount=\"2\"", Items("a", 0, 2)));
  // Counts answers over all rows, since results is not emptied. Each row adds three: two from the
  // server and one from the cache.
  size_t n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(h.Request("21"));
    ASSERT_TRUE(Wait(++n));
    row.change();
    ASSERT_TRUE(h.Request("21"));
    ASSERT_TRUE(Wait(++n));
    EXPECT_EQ(l.results.back(), 0);
    // Two rows and not four: a new first page replaces the rows of the one before.
    EXPECT_EQ(Value("SELECT count(*) FROM items_21"), "2");
    EXPECT_EQ(CacheRows("items_21"), 1);
    h.SetRequestType(1);
    ASSERT_TRUE(h.Request("21"));
    ASSERT_EQ(l.results.size(), ++n) << "answered at once from the cache";
    EXPECT_EQ(l.results.back(), 0);
    EXPECT_EQ(h.Ids(), (std::vector<std::string>{"a0", "a1"}));
  }
  // The third request of each row is answered from the cache, so the four rows make eight requests
  // to the server.
  EXPECT_EQ(server.RequestCount(), 2 * std::size(rows));
}

// The descriptors this process holds on the database file or its -wal and -shm companions.
int OpenDescriptors(const std::string& path) {
  int n = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  while (dirent* e = readdir(dir)) {
    char target[4096];
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    // readlink adds no terminating zero, so the text is built from the length it returns. Entries
    // that are not links, such as "." and "..", fail here and are skipped.
    const ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
    if (len <= 0) continue;
    const std::string t(target, static_cast<size_t>(len));
    if (t == path || t == path + "-wal" || t == path + "-shm") ++n;
  }
  closedir(dir);
  return n;
}

// A switch of user closes the previous user's database for good: statements a handler kept
// on it do not hold it open, and the handler goes on with the new user's.
TEST_F(HandlerTest, AUserSwitchClosesThePreviousUsersDatabase) {
  struct Row {
    const char* name;
    std::function<void()> change;
  };
  const Row rows[] = {
      {"closed at log-in", [] { QXDBHelper::GetInstance(1)->CloseConnection(); }},
      {"another user's database opened", [] {
         QXSettings::GetInstance()->SetUserName("bob");
         EXPECT_NE(QXDBHelper::GetInstance(1)->GetConnection(), nullptr);
       }},
  };
  server.SetReply("210", Reply(210, 0, "totalcount=\"2\"", Items("a", 0, 2)));
  size_t n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Goes back to the first user, since the second row ends as bob.
    QXSettings::GetInstance()->SetUserName("alice");
    ASSERT_TRUE(h.Request("21"));
    ASSERT_TRUE(Wait(++n));
    const std::string previous = QXDBHelper::GetInstance(1)->Path();
    ASSERT_FALSE(previous.empty());
    // Shows that the count does find the open file; without this a zero further down would prove
    // nothing.
    ASSERT_GT(OpenDescriptors(previous), 0);
    row.change();
    // SQLite keeps a file open while a connection still has unfinalized statements, so zero means
    // that the handler's kept statements were released as well.
    EXPECT_EQ(OpenDescriptors(previous), 0) << previous << " still open";
    ASSERT_TRUE(h.Request("21"));
    ASSERT_TRUE(Wait(++n));
    EXPECT_EQ(l.results.back(), 0);
    EXPECT_EQ(Value("SELECT count(*) FROM items_21"), "2");
  }
}

// A cache read checks the tables itself: one dropped since its fill time is made again and
// the request goes to the server instead of failing on the missing table.
TEST_F(HandlerTest, ACacheReadMakesADroppedTableAgainAndAsks) {
  server.SetReply("210", Reply(210, 0, "totalcount=\"2\"", Items("a", 0, 2)));
  ASSERT_TRUE(h.Request("21"));
  ASSERT_TRUE(Wait(1));
  // Only the table goes. Its entry in "cacheinfo" stays, so by fill time alone the cache still
  // looks fresh.
  QXDBHelper::Exec(QXDBHelper::GetInstance(1)->GetConnection(), "DROP TABLE items_21");
  h.SetRequestType(1);
  ASSERT_TRUE(h.Request("21"));
  EXPECT_EQ(l.results.size(), 1u) << "no rows to answer with";
  EXPECT_EQ(Value("SELECT count(*) FROM items_21"), "0") << "the table is back";
  ASSERT_TRUE(Wait(2));
  EXPECT_EQ(l.results.back(), 0);
  EXPECT_EQ(server.RequestCount(), 2u);
  EXPECT_EQ(Value("SELECT count(*) FROM items_21"), "2");
  h.SetRequestType(1);
  ASSERT_TRUE(h.Request("21"));
  ASSERT_EQ(l.results.size(), 3u) << "answered at once from the new rows";
  EXPECT_EQ(h.Ids(), (std::vector<std::string>{"a0", "a1"}));
  EXPECT_EQ(server.RequestCount(), 2u);
}

TEST_F(HandlerTest, AnotherQueryNeverAnswersFromThisCache) {
  // Two parameter sets share one table: page 1 of one drops the other's entry with its rows.
  server.QueueReply("210", Reply(210, 0, "totalcount=\"1\"", Items("a", 0, 1)));
  server.QueueReply("210", Reply(210, 0, "totalcount=\"1\"", Items("b", 0, 1)));
  server.QueueReply("210", Reply(210, 0, "totalcount=\"1\"", Items("a", 0, 1)));
  h.SetTableName("shared");
  h.SetPaging(1);
  ASSERT_TRUE(h.Request(210, "q=a"));
  ASSERT_TRUE(Wait(1));
  ASSERT_TRUE(h.Request(210, "q=b"));
  ASSERT_TRUE(Wait(2));
  // One entry is left for the table, that of q=b. The type-1 request for q=a finds none of its own
  // and has to ask.
  EXPECT_EQ(CacheRows("shared"), 1);
  h.SetRequestType(1);
  ASSERT_TRUE(h.Request(210, "q=a"));
  ASSERT_TRUE(Wait(3));
  EXPECT_EQ(server.RequestCount(), 3u) << "asked the server, not b's rows";
  EXPECT_EQ(h.Ids(), std::vector<std::string>{"a0"});
}

TEST_F(HandlerTest, TypeTwoShowsTheCacheAndAsksAsWell) {
  server.QueueReply("210", Reply(210, 0, "totalcount=\"1\"", Items("old", 0, 1)));
  server.QueueReply("210", Reply(210, 0, "totalcount=\"1\"", Items("new", 0, 1)));
  ASSERT_TRUE(h.Request("21"));
  ASSERT_TRUE(Wait(1));
  { ItemList fresh; fresh.SetListener(&l); fresh.SetUserData(&l);
    // A new list starts empty, so the old item it shows before any wait can only have come from
    // the table.
    fresh.SetRequestType(2);
    ASSERT_TRUE(fresh.Request("21"));
    EXPECT_EQ(fresh.Ids(), std::vector<std::string>{"old0"}) << "shown at once";
    // Counts the answer h got plus the one from the server. Showing the cached rows brings no
    // answer of its own; the listener hears only once the reply is in.
    ASSERT_TRUE(Wait(2));
    EXPECT_EQ(fresh.Ids(), std::vector<std::string>{"new0"});
  }
  EXPECT_EQ(server.RequestCount(), 2u);
}

TEST_F(HandlerTest, OfflineAnswers) {
  server.SetReply("210", Reply(210, 0, "totalcount=\"1\"", Items("a", 0, 1)));
  ASSERT_TRUE(h.Request("21"));
  ASSERT_TRUE(Wait(1));
  // With the session cleared and offline set, the user is still known by name, so the database
  // filled above can be opened.
  QXGlobal::TheOne()->SetSessionID(QXString(""));
  QXGlobal::TheOne()->SetOffline(1);
  struct Case { const char* name; std::string category; int expect; };
  const Case kCases[] = {{"cached", "21", 0}, {"nothing cached", "22", 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    l.results.clear();
    ItemList offline;
    offline.SetListener(&l);
    offline.SetUserData(&l);
    ASSERT_TRUE(offline.Request(c.category));
    // Offline answers arrive before Request returns, so nothing is waited for. An empty cache
    // gives 1, while having no table or no database gives 8.
    ASSERT_EQ(l.results.size(), 1u);
    EXPECT_EQ(l.results[0], c.expect);
  }
  // Without a table, an unpaged request goes to the session, which answers 719: 8.
  l.results.clear();
  ItemList plain;
  plain.SetListener(&l);
  plain.SetUserData(&l);
  ASSERT_TRUE(plain.Request(210, "x=1"));
  EXPECT_EQ(l.results, std::vector<int>{8});
  // Offline without a known user there is no database: 8.
  l.results.clear();
  QXSettings::GetInstance()->SetUserName("");
  ItemList nouser;
  nouser.SetListener(&l);
  nouser.SetUserData(&l);
  ASSERT_TRUE(nouser.Request("21"));
  EXPECT_EQ(l.results, std::vector<int>{8});
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(HandlerTest, RepliesThatChangeNothing) {
  UseVirtualTime();
  server.QueueReply("210", Reply(210, 0, "totalcount=\"2\"", Items("a", 0, 2)));
  ASSERT_TRUE(h.Request("21"));
  ASSERT_TRUE(Wait(1));
  // The fill time is kept to show later that a rejected reply did not renew it.
  const std::string filled = Value("SELECT time FROM cacheinfo WHERE tablename='items_21'");
  ASSERT_FALSE(filled.empty());
  struct Case { const char* name; std::string body; int expect; };
  // Each bad reply carries an item x0 where it has a body, so storing it by mistake would show.
  // 4294967296 is 2 to the power of 32, which cut down to 32 bits is 0 and would look like
  // success. The number " 211" is read as 211 despite the space, so it counts as another command.
  const Case kCases[] = {
      {"another command", Reply(211, 0, "totalcount=\"1\"", Items("x", 0, 1)), 7},
      {"server error", Reply(210, -1, "", Items("x", 0, 1)), -1},
      {"error number not a number", Raw("no=\"210\" errno=\"x0\"", Items("x", 0, 1)), -1},
      {"error number past int (wraps to 0)", Raw("no=\"210\" errno=\"4294967296\"", Items("x", 0, 1)), -1},
      {"another command after a space", Raw("no=\" 211\" errno=\"0\"", Items("x", 0, 1)), 7},
      {"HTTP 404", "", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    l.results.clear();
    // Moves the clock on, so that a renewed fill time would differ from the one kept.
    qx::Clock::Advance(60);
    // An empty body marks the case in which the server answers with a status instead of a reply.
    if (c.body.empty()) server.FailNext(qx::test::Fault::Status(404));
    else server.QueueReply("210", c.body);
    ASSERT_TRUE(h.Request("21"));
    ASSERT_TRUE(Wait(1));
    EXPECT_EQ(l.results[0], c.expect);
    EXPECT_EQ(h.Ids(), (std::vector<std::string>{"a0", "a1"}));
    EXPECT_EQ(Value("SELECT group_concat(id) FROM items_21"), "a0,a1");
    EXPECT_EQ(CacheRows("items_21"), 1);
    EXPECT_EQ(Value("SELECT time FROM cacheinfo WHERE tablename='items_21'"), filled);
  }
}

TEST_F(HandlerTest, EmptyReplyEmptiesListAndTable) {
  server.QueueReply("210", Reply(210, 0, "totalcount=\"2\"", Items("a", 0, 2)));
  server.QueueReply("210", Reply(210, 0, "totalcount=\"0\""));
  ASSERT_TRUE(h.Request("21"));
  ASSERT_TRUE(Wait(1));
  ASSERT_TRUE(h.Request("21"));
  ASSERT_TRUE(Wait(2));
  // An empty but valid reply has a result of its own, 4. Unlike the rejected replies above, it
  // does replace the list and the rows.
  EXPECT_EQ(l.results[1], 4);
  EXPECT_EQ(h.GetItemCount(), 0);
  EXPECT_TRUE(h.IsEnd());
  EXPECT_EQ(CacheRows("items_21"), 1) << "the fill time is renewed";
  // A position outside the list must leave the caller's item unchanged.
  TItem untouched{"keep", "me"};
  EXPECT_FALSE(h.GetItem(-1, untouched));
  EXPECT_FALSE(h.GetItem(0, untouched));
  EXPECT_EQ(untouched.id, "keep");
}

TEST_F(HandlerTest, LongParametersAreSentWholeAndTableNamesChecked) {
  server.SetReply("210", Reply(210, 0, "totalcount=\"1\"", Items("a", 0, 1)));
  std::string category(3000, 'c');
  // The quote and the semicolon would end a statement if the category went into the SQL text as it
  // is, and the category is part of the table name.
  category += "'; DROP TABLE cacheinfo; --";
  ASSERT_TRUE(h.Request(category));
  ASSERT_TRUE(Wait(1));
  EXPECT_EQ(l.results[0], 0);
  EXPECT_EQ(server.LastRequest().Param("categoryid"), category);
  // The category has upper-case letters, which this set leaves out, so the check passes only if
  // the name was encoded and not just filtered.
  EXPECT_EQ(h.TableName().find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string::npos);
  EXPECT_TRUE(QXDBHelper::TableExists(QXDBHelper::GetInstance(1)->GetConnection(), "cacheinfo"));
  EXPECT_EQ(CacheRows(h.TableName()), 1);
}

// A screen that drops its list, or asks again, from inside the answer.
struct Reentrant : IMUpdateDataListener {
  enum Action { kDrop, kAskAgain };
  Action action = kDrop;
  std::function<bool(ItemList&)> ask;
  std::unique_ptr<ItemList> list;
  std::vector<int> results;
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int result) override {
    // Recorded first, because the next step may destroy the list that is making this call.
    results.push_back(result);
    if (action == kDrop) {
      // Destroys the handler while its own method is still running, so after this answer the
      // handler must not touch its members.
      list.reset();
    } else if (results.size() == 1) {
      // Asks again only after the first answer. Cached and offline answers come from inside the
      // request, so asking each time would recurse without end.
      EXPECT_TRUE(ask(*list));
    }
  }
};

TEST_F(HandlerTest, EachRequestIsAnsweredOnceWhenTheListenerDropsOrAsksAgain) {
  server.SetReply("210", Reply(210, 0, "totalcount=\"2\"", Items("a", 0, 2)));
  ASSERT_TRUE(h.Request("21"));  // fills the cache the cache and offline rows answer from
  ASSERT_TRUE(Wait(1));
  auto category = [](ItemList& list) { return list.Request("21"); };
  // Sets no table name, so offline there is no cache to look in and the session itself answers.
  auto tableless = [](ItemList& list) { return list.Request(210, "x=1"); };
  struct Case {
    const char* name;
    std::function<bool(ItemList&)> ask;
    int type;
    bool offline;
    std::string fault;  // "" none, "error" errno -1, else an HTTP status
    // The results of the first request and of the one made from inside its answer. A fault is set
    // for one request only, so the second gets the normal reply.
    int first, second;
  };
  const Case kCases[] = {
      {"reply with items", category, 0, false, "", 0, 0},
      {"server error", category, 0, false, "error", -1, 0},
      {"HTTP status", category, 0, false, "500", -1, 0},
      {"fresh cache, answered at once", category, 1, false, "", 0, 0},
      {"offline cache, answered at once", category, 0, true, "", 0, 0},
      {"offline session, answered at once", tableless, 0, true, "", 8, 8},
  };
  for (Reentrant::Action action : {Reentrant::kDrop, Reentrant::kAskAgain}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (action == Reentrant::kDrop ? ", dropped" : ", asked again"));
      // The server's count starts at zero for each case, which leaves out the request that filled
      // the cache.
      server.ClearRequests();
      if (c.fault == "error") server.QueueReply("210", Reply(210, -1));
      else if (!c.fault.empty()) server.FailNext(qx::test::Fault::Status(std::stoi(c.fault)));
      QXGlobal::TheOne()->SetOffline(c.offline ? 1 : 0);
      Reentrant r;
      r.action = action;
      r.ask = c.ask;
      r.list = std::make_unique<ItemList>();
      r.list->SetListener(&r);
      r.list->SetRequestType(c.type);
      ASSERT_TRUE(c.ask(*r.list));
      const size_t answers = action == Reentrant::kDrop ? 1 : 2;
      ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return r.results.size() >= answers; }, 10));
      // Keeps the loop running a little longer, so that a surplus answer would turn up in the
      // comparison below.
      qx::RunLoop::Main().RunFor(0.05);
      if (action == Reentrant::kDrop) {
        EXPECT_EQ(r.results, std::vector<int>{c.first});
        EXPECT_FALSE(r.list);
      } else {
        EXPECT_EQ(r.results, (std::vector<int>{c.first, c.second}));
        EXPECT_FALSE(r.list->IsRunning());
        if (c.second == 0) {
          EXPECT_EQ(r.list->Ids(), (std::vector<std::string>{"a0", "a1"}));
        }
      }
      // Type 1 holds for one request only: asked again, the list goes to the server.
      size_t sent = !c.offline && c.type == 0 ? 1 : 0;
      // An online type-0 case sends one request, or two when asked again. The fresh cache sends
      // none, or one when asked again, and offline cases send none.
      if (action == Reentrant::kAskAgain && !c.offline) ++sent;
      EXPECT_EQ(server.RequestCount(), sent);
    }
  }
}

}  // namespace

// A list writing its rows through PutRow: the items' id (unique), title and number.
class RowList : public QXHandler<TItem> {
 public:
  RowList() { SetTableName("rows"); }
  // Stores reply as the answer to a request of the first page.
  int Store(const std::string& reply) {
    // Command and page number are what a request would have left behind. The reply must match the
    // command to be accepted, and page 1 makes it replace the stored rows.
    m_nCommand = 210;
    m_nPageNo = 1;
    TiXmlDocument doc;
    doc.Parse(reply.c_str(), nullptr, TIXML_ENCODING_UTF8);
    OnSessionCmd(210, 0, &doc);
    return GetItemCount();
  }

 protected:
  bool DoCreate(sqlite3* db) override {
    // The unique id is what makes a repeated item fail on insert.
    return QXDBHelper::Exec(db, "CREATE TABLE IF NOT EXISTS rows(id TEXT UNIQUE, title TEXT, n INTEGER)");
  }
  bool DoPutItem(TiXmlElement* e, sqlite3* db, TItem& item) override {
    item.id = e->Attribute("id");
    int n = 0;
    e->QueryIntAttribute("n", &n);
    // A missing title is passed on as null and stored as NULL, unlike in ItemList, which turns it
    // into an empty string.
    PutRow(db, "INSERT INTO rows VALUES(?,?,?)", {item.id.c_str(), e->Attribute("title"), n});
    // The item is kept in the list whether or not its row could be stored.
    return true;
  }
};

// Rows land as one statement each would write them: all, in order, NULL for a missing
// title; a row that fails is the only one missing, whatever group it was gathered in.
TEST_F(HandlerTest, PutRowsLandAsWrittenOneByOne) {
  struct Case {
    const char* name;
    int items;
    int duplicateOf;  // the item whose id the last item repeats; -1 none
  };
  // Rows are gathered in groups of 30. With 60 items the last repeats r33, which lies in its own
  // group (30 to 59); with 45 the last belongs to the rest (30 to 44) and repeats r2 from the
  // first group.
  const Case kCases[] = {
      {"one", 1, -1},          {"less than a group", 29, -1}, {"a group", 30, -1},
      {"a group and one", 31, -1}, {"groups and a rest", 65, -1}, {"a failing row in a group", 60, 33},
      {"a failing row in the rest", 45, 2},
  };
  // One list serves all cases. Each starts its ids at r0 again, so this works only because a first
  // page removes the rows of the case before.
  RowList rows;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string items, want;
    for (int i = 0; i < c.items; ++i) {
      const bool dup = c.duplicateOf >= 0 && i == c.items - 1;
      const std::string id = "r" + std::to_string(dup ? c.duplicateOf : i);
      // Every fourth item, starting with the first, has no title.
      const std::string title = i % 4 ? " title=\"t" + std::to_string(i) + "\"" : "";
      items += "<item id=\"" + id + "\"" + title + " n=\"" + std::to_string(i * 3) + "\"/>";
      // Item 1 gives "r1|t1|integer3;" and item 0 gives "r0|NULL|integer0;". The repeated item is
      // left out, as its row must be the only one missing.
      if (!dup) want += id + "|" + (i % 4 ? "t" + std::to_string(i) : "NULL") + "|integer" + std::to_string(i * 3) + ";";
    }
    // The list still counts the repeated item: 60 items are reported where 59 rows are stored.
    EXPECT_EQ(rows.Store(Reply(210, 0, "totalcount=\"" + std::to_string(c.items) + "\"", items)), c.items);
    // Ordering by rowid shows the rows in the order they were inserted. typeof makes visible that
    // the number was stored as an integer, and the added semicolon matches the one that ends the
    // expected text.
    EXPECT_EQ(Value("SELECT group_concat(id || '|' || ifnull(title, 'NULL') || '|' || typeof(n) || n, ';') || ';' "
                    "FROM (SELECT * FROM rows ORDER BY rowid)"),
              want);
  }
}
