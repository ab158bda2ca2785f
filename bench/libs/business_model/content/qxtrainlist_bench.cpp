// Training class lists: a reply page of 30 and 1,000 classes stored through QXTrainList
// (parse, the flag's rows replaced, one REPLACE per class in one transaction), and the
// cached classes of one flag read back from a 10,000-row "trainlist" holding ten flags.
// Anchored on SQLite in process running the same statements with nothing around them.
// Every run checks both sides hold or return the same count.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <tinyxml.h>

#include <string>

#include "bench/support/ratio.h"
#include "bench/support/storebench.h"
#include "libs/business_model/content/qxtrainlist.h"
#include "libs/business_model/qxdbhelper.h"

namespace {

using qx::bench::CountRows;

bool g_failed = false;
constexpr int kBigRows = 10000;
constexpr int kFlags = 10;
// Fifteen columns in the order AnchorStore binds them, positions 1 to 15, and BM_SqliteReadFlag
// reads the same number back. A change here has to be made in both places.
const char kColumns[] =
    "id,title,image,traindate,address,state,desc,organizer,object,business,category,flag,roomjid,roomid,roompwd";

// Opens up the inherited state the benchmarks need. Arm() sets the list up as if page 1 of its
// flag had just been requested with command 1000, the number the replies carry; Load() reads the
// cached rows without any reply.
class BenchList : public QXTrainList {
 public:
  explicit BenchList(const char* flag) { m_flag = flag; }
  void Arm() { m_nCommand = 1000; m_params = "flag=" + m_flag; m_nPageNo = 1; }
  int Load() {
    LoadFromDB();
    return GetItemCount();
  }
};

using Listener = qx::bench::LastResult;

// Every class carries a room password, "pw0", "pw1" and so on, so that BM_TrainStorePage can check
// that none of them reaches the table.
std::string Page(int n, const char* flag) {
  std::string x = qx::bench::ReplyHead(1000, n);
  for (int i = 0; i < n; ++i) {
    std::string k = std::to_string(i);
    x += "<item id=\"t" + k + "\" flag=\"" + flag + "\" title=\"培训 " + k + "\" image=\"http://127.0.0.1/t/" + k +
         ".png\" traindate=\"2026-12-20\" address=\"上海\" state=\"1\" organizer=\"人力资源部\" roomid=\"r" + k +
         "\" roompwd=\"pw" + k + "\"><description>第 " + k + " 期</description></item>";
  }
  return x + "</root>";
}

void Root() { qx::bench::SessionRoot("/tmp/qxtrainbench.XXXXXX", qx::bench::Session::kSignedIn); }

// Opened and given its table on first use, then shared by both anchors. The unique id is what
// makes REPLACE displace an older row with the same id.
sqlite3* AnchorDb() {
  static sqlite3* db = [] {
    sqlite3* d = qx::bench::AnchorStore();
    sqlite3_exec(d,
                 "CREATE TABLE IF NOT EXISTS trainlist(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT UNIQUE,title "
                 "TEXT, image TEXT, traindate TEXT, address TEXT, state TEXT, desc TEXT, organizer TEXT, object TEXT, "
                 "business TEXT, category TEXT, flag TEXT, roomjid TEXT, roomid TEXT, roompwd TEXT)",
                 nullptr, nullptr, nullptr);
    return d;
  }();
  return db;
}

// What a stored page needs at least: the flag's rows emptied, then one row per class.
bool AnchorStore(sqlite3* db, int n, const char* flag, int first) {
  sqlite3_stmt *del = nullptr, *ins = nullptr;
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  // Should the first prepare fail, the second isn't tried and ins stays null, which finalizing
  // accepts.
  bool ok = sqlite3_prepare_v2(db, "DELETE FROM trainlist WHERE flag = ?", -1, &del, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db,
                               (std::string("REPLACE INTO trainlist(") + kColumns +
                                ") values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)").c_str(),
                               -1, &ins, nullptr) == SQLITE_OK;
  if (ok) {
    // SQLITE_STATIC makes no copy, so flag has to live until the statements are finalized.
    // FillBig's temporary string does, as it lasts until this call returns.
    sqlite3_bind_text(del, 1, flag, -1, SQLITE_STATIC);
    ok = sqlite3_step(del) == SQLITE_DONE;
  }
  for (int i = first; ok && i < first + n; ++i) {
    std::string k = std::to_string(i), id = "t" + k, title = "培训 " + k, image = "http://127.0.0.1/t/" + k + ".png",
                desc = "第 " + k + " 期", room = "r" + k;
    const std::string* texts[] = {&id, &title, &image};
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
    // comes before the binds.
    sqlite3_reset(ins);
    int c = 0;
    for (const std::string* t : texts) sqlite3_bind_text(ins, ++c, t->c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 4, "2026-12-20", -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 5, "上海", -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 6, "1", -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 7, desc.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 8, "人力资源部", -1, SQLITE_STATIC);
    // Object, business and category are absent from the replies and are stored empty, like roomjid
    // at 13. Position 15, the password, is empty too, which matches what the other side is checked
    // for.
    for (int p = 9; p <= 11; ++p) sqlite3_bind_text(ins, p, "", -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 12, flag, -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 13, "", -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 14, room.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 15, "", -1, SQLITE_STATIC);
    ok = sqlite3_step(ins) == SQLITE_DONE;
  }
  sqlite3_finalize(del);
  sqlite3_finalize(ins);
  // Also runs after a failure, so no transaction stays open to make the next BEGIN fail; the
  // caller learns of it from the result.
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  return ok;
}

void BM_TrainStorePage(benchmark::State& state) {
  Root();
  int n = static_cast<int>(state.range(0));
  std::string xml = Page(n, "store");
  BenchList list("store");
  Listener l;
  list.SetListener(&l);
  qx::bench::StoreReplies(state, list, 1000, xml);
  sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
  // Needs a last result of 0, all n classes in memory, and n rows whose password column is empty.
  if (l.last != 0 || list.GetItemCount() != n ||
      CountRows(db, "SELECT count(*) FROM trainlist WHERE flag = 'store' AND roompwd = ''") != n) {
    g_failed = true;
    state.SkipWithError("the page was not stored whole");
  }
}

void BM_SqliteStorePage(benchmark::State& state) {
  Root();
  int n = static_cast<int>(state.range(0));
  sqlite3* db = AnchorDb();
  bool ok = true;
  // The call stands before "&& ok", so every pass does the full work even after one has failed,
  // and a single failure is still remembered.
  for (auto _ : state) ok = AnchorStore(db, n, "store", 0) && ok;
  if (!ok || CountRows(db, "SELECT count(*) FROM trainlist WHERE flag = 'store'") != n) {
    g_failed = true;
    state.SkipWithError("anchor store failed");
  }
}

// Ten flags of 1,000 classes each, once per side; ids apart from the stored pages'.
void FillBig(sqlite3* db) {
  // Only the exact total skips the fill. After a partial one it can simply run again, because
  // AnchorStore empties each flag before writing it.
  if (CountRows(db, "SELECT count(*) FROM trainlist WHERE flag LIKE 'big%'") == kBigRows) return;
  const int per = kBigRows / kFlags;
  // Each flag gets its own block of ids: big3 holds t103000 to t103999. Overlapping blocks would
  // make REPLACE take rows away from another flag.
  for (int f = 0; f < kFlags; ++f)
    AnchorStore(db, per, ("big" + std::to_string(f)).c_str(), 100000 + f * per);
}

void BM_TrainReadFlag(benchmark::State& state) {
  Root();
  BenchList list("big3");
  list.Load();  // makes the table
  FillBig(QXDBHelper::GetInstance(1)->GetConnection());
  int got = 0;
  // Every Load() has to replace the list's items, because the check expects 1,000 after any number
  // of passes.
  for (auto _ : state) got = list.Load();
  TTrainItemList first;
  // The first id, 100000 + 3 * 1000, shows that the right flag was read and in the order it was
  // stored.
  if (got != kBigRows / kFlags || !list.GetItem(0, first) || first.id != "t103000") {
    g_failed = true;
    state.SkipWithError("wrong classes");
  }
}

void BM_SqliteReadFlag(benchmark::State& state) {
  Root();
  sqlite3* db = AnchorDb();
  FillBig(db);
  sqlite3_stmt* s = nullptr;
  // Sorting by _id returns classes in the order they were inserted.
  sqlite3_prepare_v2(db, (std::string("SELECT ") + kColumns + " FROM trainlist WHERE flag = ? ORDER BY _id ASC").c_str(),
                     -1, &s, nullptr);
  int got = 0;
  for (auto _ : state) {
    sqlite3_reset(s);
    sqlite3_bind_text(s, 1, "big3", -1, SQLITE_STATIC);
    got = qx::bench::ReadRows(s, 15);
  }
  sqlite3_finalize(s);
  if (got != kBigRows / kFlags) {
    g_failed = true;
    state.SkipWithError("anchor read failed");
  }
}

BENCHMARK(BM_TrainStorePage)->Arg(30)->Arg(1000);
BENCHMARK(BM_SqliteStorePage)->Arg(30)->Arg(1000);
BENCHMARK(BM_TrainReadFlag);
BENCHMARK(BM_SqliteReadFlag);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The names join the function and its argument, so a size changed in the registrations above has
  // to be changed here as well.
  bool ok = qx::bench::RunWithRatios({
      {"BM_TrainStorePage/30", "BM_SqliteStorePage/30"},
      {"BM_TrainStorePage/1000", "BM_SqliteStorePage/1000"},
      {"BM_TrainReadFlag", "BM_SqliteReadFlag"},
  });
  return ok && !g_failed ? 0 : 1;
}
