// A list page through the handler template (the reply parse, one transaction of bound inserts,
// the "cacheinfo" entry) for 30 and 300 items, the same from an already parsed reply, and a
// type-1 request answered from the fresh cache; anchored on SQLite in process doing the least
// the same work needs: one prepared statement in one transaction for the store (and, as a
// second anchor, the same with the page's fill-time entry, which the handler writes too), one
// prepared select for the answer, on a database opened the way ours are. A third store, written
// by hand, does all the handler's store is held to (the rows, the items kept, the fill-time
// entry) without its framework: the measure of what the framework adds. Every run compares the
// stored rows of both (MD5 of the ordered rows) and the ratios print at the end, each side at
// its fastest of three rounds run back to back with the other.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <tinyxml.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/ratio.h"
#include "bench/support/storebench.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxhandler.h"
#include "libs/tools/qxmd5.h"
#include "libs/tools/qxxmlguard.h"

namespace {

bool g_failed = false;
const char* kColumns[] = {"id", "title", "brief", "image", "pubdate", "vc"};

struct TRow {
  std::string v[6];
};

// An item element's six attributes, a missing one as empty text.
void ReadRow(const TiXmlElement* e, TRow& row) {
  for (int i = 0; i < 6; ++i) {
    const char* a = e->Attribute(kColumns[i]);
    row.v[i] = a ? a : "";
  }
}

class BenchList : public QXHandler<TRow> {
 public:
  BenchList() { SetTableName("bench_list"); SetPaging(1); }
  void Arm(const char* params) { m_nCommand = 210; m_params = params; m_nPageNo = 1; }

 protected:
  bool DoCreate(sqlite3* db) override {
    return QXDBHelper::Exec(db, "CREATE TABLE IF NOT EXISTS bench_list(id TEXT, title TEXT, "
                                "brief TEXT, image TEXT, pubdate TEXT, vc INTEGER)");
  }
  bool DoPutItem(TiXmlElement* e, sqlite3* db, TRow& row) override {
    ReadRow(e, row);
    PutRow(db, "INSERT INTO bench_list VALUES(?,?,?,?,?,?)",
           {row.v[0], row.v[1], row.v[2], row.v[3], row.v[4], atoi(row.v[5].c_str())});
    return true;
  }
  bool DoGetCacheItems(sqlite3* db) override {
    sqlite3_stmt* s = Statement(db, "SELECT * FROM bench_list");
    if (!s) return false;
    QXAutoLock lock(m_lock);
    while (sqlite3_step(s) == SQLITE_ROW) {
      TRow row;
      for (int i = 0; i < 6; ++i) row.v[i] = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
      m_items.append(row);
    }
    sqlite3_reset(s);
    m_nTotal = m_items.size();
    return m_items.size() > 0;
  }
};

using Listener = qx::bench::LastResult;

std::string Value(int i, int col) {
  switch (col) {
    case 0: return "c" + std::to_string(i);
    case 1: return "课程 " + std::to_string(i) + " & more";
    case 2: return "A brief of course " + std::to_string(i) + ", with 'quotes'";
    case 3: return "http://127.0.0.1/img/" + std::to_string(i) + ".png";
    case 4: return "2014-05-" + std::to_string(1 + i % 28);
    default: return std::to_string(i * 7);
  }
}

std::string XmlEscape(const std::string& s) {
  std::string o;
  for (char c : s) o += c == '&' ? "&amp;" : c == '\'' ? "&apos;" : c == '"' ? "&quot;" : std::string(1, c);
  return o;
}

std::string Page(int n) {
  std::string x = qx::bench::ReplyHead(210, n);
  for (int i = 0; i < n; ++i) {
    x += "<item";
    for (int c = 0; c < 6; ++c) x += std::string(" ") + kColumns[c] + "=\"" + XmlEscape(Value(i, c)) + "\"";
    x += "/>";
  }
  return x + "</root>";
}

std::string RowsHash(sqlite3* db) {
  sqlite3_stmt* s = nullptr;
  std::string all;
  sqlite3_prepare_v2(db, "SELECT * FROM bench_list ORDER BY rowid", -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) {
    for (int i = 0; i < 6; ++i) {
      const unsigned char* t = sqlite3_column_text(s, i);
      all += t ? reinterpret_cast<const char*>(t) : "";
      all += '|';
    }
  }
  sqlite3_finalize(s);
  return MD5Hex(all.data(), all.size());
}

std::string Root() { return qx::bench::SessionRoot("/tmp/qxbench.XXXXXX", qx::bench::Session::kSignedIn); }

// The anchor's database, opened as QXDBHelper opens ours (WAL, synchronous NORMAL).
struct AnchorDb {
  sqlite3* db = nullptr;
  AnchorDb() {
    std::string path = Root() + "/anchor.db";
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; CREATE TABLE IF NOT EXISTS "
                         "bench_list(id TEXT, title TEXT, brief TEXT, image TEXT, pubdate TEXT, vc INTEGER)",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      db = nullptr;
    }
  }
  ~AnchorDb() { sqlite3_close(db); }
  AnchorDb(const AnchorDb&) = delete;
  AnchorDb& operator=(const AnchorDb&) = delete;
};

std::vector<TRow> Rows(int n) {
  std::vector<TRow> rows(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 6; ++c) rows[static_cast<size_t>(i)].v[c] = Value(i, c);
  }
  return rows;
}

// The fill-time entry a cached page needs beside its rows, written as the handler writes it:
// the table's entries go, this query's comes in. Both statements prepared once.
struct FillTime {
  sqlite3_stmt* clear = nullptr;
  sqlite3_stmt* put = nullptr;
  explicit FillTime(sqlite3* db) {
    if (sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS cacheinfo(tablename TEXT, cache TEXT, time TEXT, "
                         "PRIMARY KEY (tablename, cache)) WITHOUT ROWID", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "DELETE FROM cacheinfo WHERE tablename = 'bench_list'", -1, &clear, nullptr) !=
            SQLITE_OK ||
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO cacheinfo VALUES('bench_list', 'categoryid=21', ?)", -1,
                           &put, nullptr) != SQLITE_OK) {
      sqlite3_finalize(clear);
      sqlite3_finalize(put);
      clear = put = nullptr;
    }
  }
  ~FillTime() {
    sqlite3_finalize(clear);
    sqlite3_finalize(put);
  }
  FillTime(const FillTime&) = delete;
  FillTime& operator=(const FillTime&) = delete;
  bool Write() {
    const std::string now = std::to_string(time(nullptr));
    sqlite3_reset(clear);
    sqlite3_reset(put);
    sqlite3_bind_text(put, 1, now.c_str(), -1, SQLITE_TRANSIENT);
    return sqlite3_step(clear) == SQLITE_DONE && sqlite3_step(put) == SQLITE_DONE;
  }
};

// One row through the prepared insert; the row's texts must outlive the step.
bool InsertRow(sqlite3_stmt* insert, const TRow& r) {
  sqlite3_reset(insert);
  for (int i = 0; i < 5; ++i) sqlite3_bind_text(insert, i + 1, r.v[i].c_str(), -1, SQLITE_STATIC);
  sqlite3_bind_int(insert, 6, atoi(r.v[5].c_str()));
  return sqlite3_step(insert) == SQLITE_DONE;
}

// Replaces the table's rows in one transaction with one prepared insert, and with fill set
// writes the page's fill-time entry in the same transaction.
bool AnchorStore(sqlite3* db, sqlite3_stmt* insert, const std::vector<TRow>& rows, FillTime* fill = nullptr) {
  if (sqlite3_exec(db, "BEGIN; DELETE FROM bench_list;", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  bool ok = !fill || fill->Write();
  for (const TRow& r : rows) ok = ok && InsertRow(insert, r);
  return sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
}

// Hand-written code doing all a store of the handler is held to, with none of its framework:
// every item element read into a row that is kept (the previous page's rows go), the row's
// insert bound from the kept copy, and the fill-time entry, all in one transaction.
bool PlainStore(sqlite3* db, sqlite3_stmt* insert, TiXmlElement* root, FillTime& fill, std::vector<TRow>& kept) {
  if (sqlite3_exec(db, "BEGIN; DELETE FROM bench_list;", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  kept.clear();
  bool ok = fill.Write();
  for (TiXmlElement* e = root->FirstChildElement("item"); e; e = e->NextSiblingElement("item")) {
    ReadRow(e, kept.emplace_back());
    ok = ok && InsertRow(insert, kept.back());
  }
  sqlite3_reset(insert);
  return sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
}

bool PrepareInsert(sqlite3* db, sqlite3_stmt** insert) {
  return db && sqlite3_prepare_v2(db, "INSERT INTO bench_list VALUES(?,?,?,?,?,?)", -1, insert, nullptr) == SQLITE_OK;
}

// The anchor's table holding the rows of a page of n items; false when SQLite fails.
bool FillAnchor(sqlite3* db, int n) {
  sqlite3_stmt* insert = nullptr;
  const bool ok = PrepareInsert(db, &insert) && AnchorStore(db, insert, Rows(n));
  sqlite3_finalize(insert);
  return ok;
}

// A list answering to l and the reply page of n items it is handed.
struct PageRun {
  explicit PageRun(int items) : n(items), xml(Page(items)) { list.SetListener(&l); }
  std::string root = Root();  // first: the list opens its tables under it
  int n;
  std::string xml;
  BenchList list;
  Listener l;
};

// After a store run: the list answered 0 with n items, and its rows hash as SQLite's own
// store of the same page does.
void CheckStored(benchmark::State& state, BenchList& list, const Listener& l, int n) {
  sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
  std::string ours = RowsHash(db);
  AnchorDb anchor;
  const bool same = FillAnchor(anchor.db, n) && ours == RowsHash(anchor.db);
  if (l.last != 0 || list.GetItemCount() != n || !same) {
    g_failed = true;
    state.SkipWithError("stored rows differ from SQLite's own");
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_HandlerStorePage(benchmark::State& state) {
  PageRun run(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TiXmlDocument doc;
    if (!qx::ParseXml(&doc, run.xml.c_str())) {
      g_failed = true;
      return state.SkipWithError("the page does not parse");
    }
    run.list.Arm("categoryid=21");
    run.list.OnSessionCmd(210, 0, &doc);
  }
  CheckStored(state, run.list, run.l, run.n);
}

// The handler's own share of a store: the reply arrives parsed, as it does from the session.
void BM_HandlerStoreParsedPage(benchmark::State& state) {
  PageRun run(static_cast<int>(state.range(0)));
  TiXmlDocument doc;
  doc.Parse(run.xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
  for (auto _ : state) {
    run.list.Arm("categoryid=21");
    run.list.OnSessionCmd(210, 0, &doc);
  }
  CheckStored(state, run.list, run.l, run.n);
}

void SqliteStore(benchmark::State& state, bool withFillTime) {
  Root();
  const int n = static_cast<int>(state.range(0));
  const std::vector<TRow> rows = Rows(n);
  AnchorDb anchor;
  sqlite3_stmt* insert = nullptr;
  std::unique_ptr<FillTime> fill;
  if (withFillTime && anchor.db) fill = std::make_unique<FillTime>(anchor.db);
  if (!PrepareInsert(anchor.db, &insert) || (fill && !fill->put)) {
    g_failed = true;
    sqlite3_finalize(insert);
    return state.SkipWithError("SQLite cannot open the anchor's table");
  }
  for (auto _ : state) {
    if (!AnchorStore(anchor.db, insert, rows, fill.get())) {
      g_failed = true;
      state.SkipWithError("SQLite failed to store the page");
      break;
    }
  }
  sqlite3_finalize(insert);
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_SqliteStorePage(benchmark::State& state) { SqliteStore(state, false); }
// The same with the fill-time entry: the least SQLite work that leaves a page a later
// request can be answered from, as the handler's store does.
void BM_SqliteStorePageWithFillTime(benchmark::State& state) { SqliteStore(state, true); }

// The handler's whole share of a store written out by hand: the measure of what the
// framework itself adds to the rows, the kept items and the fill-time entry.
void BM_PlainStorePage(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string xml = Page(n);
  TiXmlDocument doc;
  doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
  AnchorDb anchor;
  sqlite3_stmt* insert = nullptr;
  std::unique_ptr<FillTime> fill;
  if (anchor.db) fill = std::make_unique<FillTime>(anchor.db);
  if (!doc.RootElement() || !PrepareInsert(anchor.db, &insert) || !fill->put) {
    g_failed = true;
    sqlite3_finalize(insert);
    return state.SkipWithError("SQLite cannot open the anchor's table");
  }
  std::vector<TRow> kept;
  for (auto _ : state) {
    if (!PlainStore(anchor.db, insert, doc.RootElement(), *fill, kept)) {
      g_failed = true;
      state.SkipWithError("SQLite failed to store the page");
      break;
    }
  }
  sqlite3_finalize(insert);
  std::string expected;
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 6; ++c) expected += Value(i, c) + '|';
  }
  if (static_cast<int>(kept.size()) != n || RowsHash(anchor.db) != MD5Hex(expected.data(), expected.size())) {
    g_failed = true;
    state.SkipWithError("the hand-written store's rows differ from the page's");
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_HandlerCachedAnswer(benchmark::State& state) {
  PageRun run(static_cast<int>(state.range(0)));
  const int n = run.n;
  BenchList& list = run.list;
  TiXmlDocument doc;
  doc.Parse(run.xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
  list.Arm("categoryid=21");
  list.OnSessionCmd(210, 0, &doc);
  for (auto _ : state) {
    list.SetRequestType(1);
    run.l.last = -99;
    list.Request(210, "categoryid=21");
    if (run.l.last != 0 || list.GetItemCount() != n) {
      g_failed = true;
      state.SkipWithError("not answered from the cache");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_SqliteSelect(benchmark::State& state) {
  Root();
  const int n = static_cast<int>(state.range(0));
  AnchorDb anchor;
  sqlite3_stmt* select = nullptr;
  const bool ok = FillAnchor(anchor.db, n) &&
                  sqlite3_prepare_v2(anchor.db, "SELECT * FROM bench_list", -1, &select, nullptr) == SQLITE_OK;
  if (!ok) {
    g_failed = true;
    sqlite3_finalize(select);
    return state.SkipWithError("SQLite cannot fill the anchor's table");
  }
  for (auto _ : state) {
    std::vector<TRow> rows;
    sqlite3_reset(select);
    while (sqlite3_step(select) == SQLITE_ROW) {
      TRow row;
      for (int i = 0; i < 6; ++i) row.v[i] = reinterpret_cast<const char*>(sqlite3_column_text(select, i));
      rows.push_back(std::move(row));
    }
    if (static_cast<int>(rows.size()) != n) {
      g_failed = true;
      state.SkipWithError("SQLite's select gave another row count");
      break;
    }
  }
  sqlite3_finalize(select);
  state.SetItemsProcessed(state.iterations() * n);
}

// The reply parse alone, ours against TinyXML's own, both building and freeing the same tree.
void ParsePage(benchmark::State& state, bool ours) {
  const std::string xml = Page(static_cast<int>(state.range(0)));
  std::string printed;
  for (auto _ : state) {
    TiXmlDocument doc;
    if (ours) qx::ParseXml(&doc, xml.c_str());
    else doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (printed.empty()) {
      TiXmlPrinter printer;
      doc.Accept(&printer);
      printed = printer.Str();
    }
  }
  TiXmlDocument check;
  check.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
  TiXmlPrinter printer;
  check.Accept(&printer);
  if (check.Error() || printed != printer.Str()) {
    g_failed = true;
    state.SkipWithError("the parsed tree differs from TinyXML's");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}

void BM_ParseXmlPage(benchmark::State& state) { ParsePage(state, true); }
void BM_TinyXmlParsePage(benchmark::State& state) { ParsePage(state, false); }

BENCHMARK(BM_HandlerStorePage)->Arg(30)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandlerStoreParsedPage)->Arg(30)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteStorePage)->Arg(30)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteStorePageWithFillTime)->Arg(30)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainStorePage)->Arg(30)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandlerCachedAnswer)->Arg(30)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteSelect)->Arg(30)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseXmlPage)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TinyXmlParsePage)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool ok = qx::bench::RunWithRatios({
      {"BM_HandlerStorePage/30", "BM_SqliteStorePage/30"},
      {"BM_HandlerStorePage/300", "BM_SqliteStorePage/300"},
      {"BM_HandlerStoreParsedPage/30", "BM_SqliteStorePage/30"},
      {"BM_HandlerStoreParsedPage/300", "BM_SqliteStorePage/300"},
      {"BM_HandlerStoreParsedPage/30", "BM_SqliteStorePageWithFillTime/30"},
      {"BM_HandlerStoreParsedPage/300", "BM_SqliteStorePageWithFillTime/300"},
      {"BM_HandlerStoreParsedPage/30", "BM_PlainStorePage/30"},
      {"BM_HandlerStoreParsedPage/300", "BM_PlainStorePage/300"},
      {"BM_PlainStorePage/30", "BM_SqliteStorePage/30"},
      {"BM_PlainStorePage/300", "BM_SqliteStorePage/300"},
      {"BM_HandlerCachedAnswer/30", "BM_SqliteSelect/30"},
      {"BM_HandlerCachedAnswer/300", "BM_SqliteSelect/300"},
      {"BM_ParseXmlPage/300", "BM_TinyXmlParsePage/300"},
  }, 3);
  benchmark::Shutdown();
  std::system(("rm -rf " + Root()).c_str());
  return g_failed || !ok ? 1 : 0;
}
