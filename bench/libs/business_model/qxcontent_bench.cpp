// Content lists: a reply page of 30 and 1,000 items stored through the content handler
// (parse, a savepoint per item, the id row and the "courseAll" record), and page 1 and page
// 100 read back from a 100,000-row "courseAll" joined with the list's id table. Anchored on
// SQLite in process running the same statements with nothing around them: prepared once,
// one transaction, bound values. Every run checks both sides hold or return the same count.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <tinyxml.h>

#include <string>

#include "bench/support/ratio.h"
#include "bench/support/storebench.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/content/qxcontenthandler.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "libs/business_model/qxcontenttables.h"
#include "libs/business_model/qxdbhelper.h"

namespace {

using qx::bench::CountRows;

// Raised by a benchmark whose own check fails and never lowered again, so a single wrong result
// makes main return 1 even if the ratio run itself reports success.
bool g_failed = false;
constexpr int kBigRows = 100000;

// Opens the handler's inherited state to the benchmarks, so a store or a cache read can be driven
// directly, with no request sent first.
class BenchContent : public QXContenthandler {
 public:
  explicit BenchContent(const char* table) { SetTableName(table); SetPaging(1); }
  // Sets by hand the command, parameters and page a reply is to answer; 210 is also the command in
  // Page's reply head and in the StoreReplies call, so change all three together.
  void Arm() { m_nCommand = 210; m_params = "categoryid=21"; m_nPageNo = 1; }
  int Load(int page) {
    DeleteRecords();  // a later page appends
    m_nPageNo = page;
    // No reply is parsed on this path, so the total is supplied by hand.
    m_nTotal = kBigRows;
    DoGetCacheItems(CheckTable(m_tableName.c_str()));
    return GetItemCount();
  }
};

using Listener = qx::bench::LastResult;

// Item 3, for example, has id "c3", model 1 (3 % 3 is 0) and vc 21. AnchorStore builds the same
// values on its own; the checks count rows and do not compare text, so keep the two in step by
// hand.
std::string Item(int i) {
  std::string n = std::to_string(i);
  return "<item id=\"c" + n + "\" model=\"" + (i % 3 ? "0" : "1") + "\" flag=\"course\" title=\"课程 " + n +
         "\" brief=\"A brief of course " + n + "\" image=\"http://127.0.0.1/img/" + n +
         ".png\" type=\"video/mp4\" vc=\"" + std::to_string(i * 7) + "\" pubdate=\"2014-05-06\"/>";
}

std::string Page(int n) {
  std::string x = qx::bench::ReplyHead(210, n);
  for (int i = 0; i < n; ++i) x += Item(i);
  return x + "</root>";
}

// Each benchmark calls this before it touches a list or a database, because the tables are opened
// under this root.
void Root() { qx::bench::SessionRoot("/tmp/qxcontentbench.XXXXXX", qx::bench::Session::kSignedIn); }

// The anchor's database, opened as QXDBHelper opens ours; MakeTables gives it our two tables.
sqlite3* AnchorDb() { return qx::bench::AnchorStore(); }

// UNIQUE on id is what lets REPLACE displace an earlier row, and the growing _id records insertion
// order, which the page query sorts by. IF NOT EXISTS keeps rows already there, which FillBig
// relies on.
void MakeTables(sqlite3* db, const char* table) {
  std::string sql = std::string("CREATE TABLE IF NOT EXISTS ") + table +
                    "(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT UNIQUE)";
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  qxcontent::CreateCourseAll(db, true);
}

// What a stored page needs at least: the list emptied, then per item its id row and record.
bool AnchorStore(sqlite3* db, const char* table, int n) {
  std::string del = std::string("DELETE FROM ") + table;
  std::string ins = std::string("REPLACE INTO ") + table + "(id) VALUES (?)";
  std::string rec = "REPLACE INTO courseAll(id,flag,title,brief,image,type,vc,pubdate,model) VALUES (?,?,?,?,?,?,?,?,?)";
  sqlite3_stmt *a = nullptr, *b = nullptr;
  // One transaction around the whole page means one commit, not one for each statement.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_exec(db, del.c_str(), nullptr, nullptr, nullptr);
  // If the first prepare fails the second is not tried and its pointer stays null, which
  // sqlite3_finalize accepts.
  bool ok = sqlite3_prepare_v2(db, ins.c_str(), -1, &a, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, rec.c_str(), -1, &b, nullptr) == SQLITE_OK;
  for (int i = 0; ok && i < n; ++i) {
    // These strings are bound as SQLITE_STATIC, so SQLite reads them in place; they must live
    // until both steps of this pass are done.
    std::string id = "c" + std::to_string(i), title = "课程 " + std::to_string(i);
    std::string brief = "A brief of course " + std::to_string(i), image = "http://127.0.0.1/img/" + std::to_string(i) + ".png";
    // A statement that has been stepped must be reset before it takes new bindings, or the bind is
    // refused.
    sqlite3_reset(a);
    sqlite3_bind_text(a, 1, id.c_str(), -1, SQLITE_STATIC);
    ok = sqlite3_step(a) == SQLITE_DONE;
    sqlite3_reset(b);
    sqlite3_bind_text(b, 1, id.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(b, 2, "course", -1, SQLITE_STATIC);
    sqlite3_bind_text(b, 3, title.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(b, 4, brief.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(b, 5, image.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(b, 6, "video/mp4", -1, SQLITE_STATIC);
    sqlite3_bind_int(b, 7, i * 7);
    sqlite3_bind_text(b, 8, "2014-05-06", -1, SQLITE_STATIC);
    sqlite3_bind_int(b, 9, i % 3 ? 0 : 1);
    ok = ok && sqlite3_step(b) == SQLITE_DONE;
  }
  sqlite3_finalize(a);
  sqlite3_finalize(b);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  return ok;
}

void BM_ContentStorePage(benchmark::State& state) {
  Root();
  int n = static_cast<int>(state.range(0));
  std::string xml = Page(n);
  BenchContent list("bench_store");
  Listener l;
  list.SetListener(&l);
  qx::bench::StoreReplies(state, list, 210, xml);
  sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
  // The answer code, the items in memory and the rows on disk must all agree; rows left over from
  // a larger page would show in the last count.
  if (l.last != 0 || list.GetItemCount() != n || CountRows(db, "SELECT count(*) FROM bench_store") != n) {
    g_failed = true;
    state.SkipWithError("the page was not stored whole");
  }
}

void BM_SqliteStorePage(benchmark::State& state) {
  Root();
  int n = static_cast<int>(state.range(0));
  sqlite3* db = AnchorDb();
  MakeTables(db, "bench_store");
  bool ok = true;
  // The store stands before && ok so that an earlier failure cannot short-circuit later passes
  // into timing nothing.
  for (auto _ : state) ok = AnchorStore(db, "bench_store", n) && ok;
  if (!ok || CountRows(db, "SELECT count(*) FROM bench_store") != n) {
    g_failed = true;
    state.SkipWithError("anchor store failed");
  }
}

// 100,000 ids and records, once per side.
void FillBig(sqlite3* db) {
  MakeTables(db, "bench_big");
  // A full table is reused by both page sizes of the read; with any other count AnchorStore
  // empties the list and fills it afresh.
  if (CountRows(db, "SELECT count(*) FROM bench_big") == kBigRows) return;
  AnchorStore(db, "bench_big", kBigRows);
}

// The list drives the join, so its order and row count decide the page. For page 100 the offset is
// 2,970, and SQLite steps over that many rows before the first one it returns.
const char kPageSql[] =
    "SELECT main.* FROM bench_big AS sub LEFT JOIN courseAll AS main ON sub.id = main.id "
    "ORDER BY sub._id LIMIT ? OFFSET ?";

void BM_ContentReadPage(benchmark::State& state) {
  Root();
  int page = static_cast<int>(state.range(0));
  BenchContent list("bench_big");
  FillBig(QXDBHelper::GetInstance(1)->GetConnection());
  int got = 0;
  for (auto _ : state) got = list.Load(page);
  TClassItem course;
  TCoursewareItem ware;
  // The item's model decides which concrete type receives it. Both pages start on a multiple of 3
  // (c0 and c2970), so here the model is 1 and the courseware item is used.
  TBrowserItem* out = list.GetItemModel(0) == 0 ? static_cast<TBrowserItem*>(&course) : &ware;
  // The first id proves the right page was read, not just 30 rows: page 100 must begin with
  // "c2970". GetItem comes before the id is looked at, since it fills out.
  if (got != 30 || !list.GetItem(0, out) || std::string(out->id) != "c" + std::to_string((page - 1) * 30)) {
    g_failed = true;
    state.SkipWithError("wrong page");
  }
}

void BM_SqliteReadPage(benchmark::State& state) {
  Root();
  int page = static_cast<int>(state.range(0));
  sqlite3* db = AnchorDb();
  FillBig(db);
  sqlite3_stmt* s = nullptr;
  // Prepared once outside the timed loop, so a pass pays for binding and reading only.
  sqlite3_prepare_v2(db, kPageSql, -1, &s, nullptr);
  int got = 0;
  for (auto _ : state) {
    sqlite3_reset(s);
    sqlite3_bind_int(s, 1, 30);
    sqlite3_bind_int(s, 2, (page - 1) * 30);
    got = qx::bench::ReadRows(s, 35);
  }
  sqlite3_finalize(s);
  if (got != 30) {
    g_failed = true;
    state.SkipWithError("anchor read failed");
  }
}

BENCHMARK(BM_ContentStorePage)->Arg(30)->Arg(1000);
BENCHMARK(BM_SqliteStorePage)->Arg(30)->Arg(1000);
BENCHMARK(BM_ContentReadPage)->Arg(1)->Arg(100);
BENCHMARK(BM_SqliteReadPage)->Arg(1)->Arg(100);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Each name is the function, a slash and its Arg; a changed Arg above must be changed here too
  // for the pair to match.
  bool ok = qx::bench::RunWithRatios({
      {"BM_ContentStorePage/30", "BM_SqliteStorePage/30"},
      {"BM_ContentStorePage/1000", "BM_SqliteStorePage/1000"},
      {"BM_ContentReadPage/1", "BM_SqliteReadPage/1"},
      {"BM_ContentReadPage/100", "BM_SqliteReadPage/100"},
  });
  return ok && !g_failed ? 0 : 1;
}
