// The annotation store: 10,000 annotations inserted (one transaction each, as the reader makes
// them) and 500 page queries read back into objects, on a fresh book database per run.
// Anchored on SQLite in process running the same statements with the same values, prepared
// once; commits are not flushed to disk on either side, so the work compared is the
// statements' own rather than the disk's. Both sides are checked: every annotation comes
// back from the page queries exactly once.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>
#include <mutex>
#include <string>

#include "NuvraKit/Source/Shared/QXKDataBase.h"
#include "bench/support/ratio.h"
#include "platform/foundation/dataroot.h"
#include "platform/ui/screen.h"

namespace {

// Failures inside the timed loops are only noted here so that the loops carry on; main turns the
// flag into the exit status.
bool g_failed = false;
constexpr int kInserts = 10000;
// With 10,000 inserts each page holds 20 annotations.
constexpr int kPages = 500;

// Both benchmarks call this first, since FreshDb puts its files under the data root. The static
// initialiser makes the folder once per process, whichever benchmark runs first.
void Root() {
  static bool ready = [] {
    char tmpl[] = "/tmp/qxannstorebench.XXXXXX";
    qx::SetDataRoot(mkdtemp(tmpl));
    qx::ui::Device::setName("bench pad");
    return true;
  }();
  (void)ready;
}

sqlite3* FreshDb(const char* name) {
  std::string path = qx::DataRoot() + "/" + name;
  // The side files must go with the database, or a log left from the previous run could be taken
  // up by the new file. A name that does not exist just makes unlink fail, which is ignored.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) unlink((path + suffix).c_str());
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;", nullptr, nullptr,
               nullptr);
  return db;
}

// Pages count from 1: i = 0 gives page 1, 499 gives 500, and 500 gives 1 again.
int PageOf(int i) { return i % kPages + 1; }

// The i-th annotation: highlights, underlines, notes and freehand drawings in turn.
std::unique_ptr<QXKAnnotationObject> Make(int i) {
  static const int kKinds[] = {QXKAnnHighlight, QXKAnnUnderline, QXKAnnNote, QXKAnnPencil};
  // As 500 is a multiple of 4, a page holds one kind only: page 1 gets i = 0, 500, 1000 and so on,
  // all highlights.
  auto a = QXKCreateAnnotationObject(kKinds[i % 4]);
  a->author = "reader";
  a->createdTime = "2024-05-06 07:08:09";
  int page = PageOf(i);
  if (auto* b = dynamic_cast<QXKAnnTextBlockObject*>(a.get())) {
    QXKRefContentObject r;
    // Both ends lie on the same page. An annotation running over to the next page would be found
    // by two page queries and upset the totals in Check.
    r.startPos = QXKRefPosObject(i, page, 0, i, 3);
    r.endPos = QXKRefPosObject(i, page, 0, i, 30);
    b->refObject = r;
  }
  if (auto* n = dynamic_cast<QXKAnnNoteObject*>(a.get())) {
    n->nPageNumber = page;
    n->strContent = "note " + std::to_string(i);
    n->ptPosition = qx::ui::Point(10, 20);
  }
  if (auto* p = dynamic_cast<QXKAnnPencilObject*>(a.get())) {
    p->nPageNumber = page;
    p->arrayPoints = {{1, 2}, {3, 4}, {5, 6}};
  }
  return a;
}

// Every annotation lies on one page, so the page queries together return each id once.
constexpr long long kIdSum = static_cast<long long>(kInserts) * (kInserts + 1) / 2;

void Check(benchmark::State& state, long long rows, long long idSum) {
  state.counters["rows"] = static_cast<double>(rows);
  // Ids in a fresh table are expected to run from 1 to 10,000, a sum of 50,005,000. The count
  // alone would let a row returned twice hide a missing one.
  if (rows != kInserts || idSum != kIdSum) {
    g_failed = true;
    state.SkipWithError("page queries did not return every annotation once");
  }
}

void BM_StoreInsertAndQuery(benchmark::State& state) {
  Root();
  long long checksum = 0, rows = 0;
  for (auto _ : state) {
    // Making the database, the schema and the objects stays out of the measured time.
    state.PauseTiming();
    sqlite3* db = FreshDb("store.db");
    std::mutex lock;
    auto store = std::make_unique<QXKDataBase>(db, &lock);
    store->insertAnnotationsInfo();
    // The anchor binds the same file id, 1, in its insert and its query.
    store->setNFileID(1);
    std::vector<std::unique_ptr<QXKAnnotationObject>> objects;
    for (int i = 0; i < kInserts; ++i) objects.push_back(Make(i));
    state.ResumeTiming();
    for (auto& a : objects)
      if (!store->insertAnnObject(a.get())) g_failed = true;
    // The totals restart in each run, so Check sees those of the last one.
    checksum = 0;
    rows = 0;
    for (int p = 1; p <= kPages; ++p) {
      auto got = store->getAnnotationsfromPageNumber(p);
      // A page without a result adds nothing, and the shortfall then shows in Check.
      if (!got) continue;
      for (auto& a : got->annObjects()) {
        checksum += a->nID;
        ++rows;
      }
    }
    state.PauseTiming();
    // The store works on a handle it was lent, so it goes first; sqlite3_close refuses while
    // prepared statements are still open.
    store.reset();
    sqlite3_close(db);
    // The timer has to be running when the loop comes round, because the next pass starts by
    // pausing it.
    state.ResumeTiming();
  }
  Check(state, rows, checksum);
}

// What the store runs for the same work, written directly against SQLite.
void BM_SqliteInsertAndQuery(benchmark::State& state) {
  Root();
  const std::string author = qx::ui::Device::name();
  long long checksum = 0, rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3* db = FreshDb("anchor.db");
    {
      // The inner block ends this object before the timed work; the tables it made stay in the
      // database.
      std::mutex lock;
      QXKDataBase schema(db, &lock);  // the same table and indexes
      schema.insertAnnotationsInfo();
    }
    std::vector<std::unique_ptr<QXKAnnotationObject>> objects;
    for (int i = 0; i < kInserts; ++i) objects.push_back(Make(i));
    state.ResumeTiming();
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO FileAnnotationsInfo (FileID,CreateTime,Author,LastModTime,"
                       "Type,PosOrder,Color,Width,Style,StartObjID,StartPageNum,"
                       "StartObjElemIndex,StartParaIndex,StartElemIndex,EndObjID,EndPageNum,"
                       "EndObjElemIndex,EndParaIndex,EndElemIndex,Points,PageNum,CenterX,"
                       "CenterY,PositionX,PositionY,ParaIndex,ElemIndex,Content,Unsaved) "
                       "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &insert, nullptr);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT * FROM FileAnnotationsInfo WHERE FileID = ? AND ((StartPageNum = ? "
                       "OR EndPageNum = ? OR PageNum = ?) AND (Type != 3)) "
                       "ORDER BY CreateTime DESC, AnnID DESC",
                       -1, &query, nullptr);
    if (!insert || !query) g_failed = true;
    char buf[128];
    for (auto& a : objects) {
      sqlite3_reset(insert);
      // A reset keeps the old bindings. Without this, the note at i = 2 (page 3) would inherit
      // start page 2 from the underline before it and match page 2's query too.
      sqlite3_clear_bindings(insert);
      sqlite3_bind_int(insert, 1, 1);
      sqlite3_bind_text(insert, 2, "2024-05-06T07:08:09", -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, a->author.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 5, a->nType);
      sqlite3_bind_int(insert, 6, 0);
      sqlite3_bind_int(insert, 29, 1);
      // Columns a branch leaves unbound are NULL and equal no page, so text blocks are found by
      // their start and end pages, notes and drawings by PageNum.
      if (auto* b = dynamic_cast<QXKAnnTextBlockObject*>(a.get())) {
        std::snprintf(buf, sizeof buf, "%d %d %d", 255, 0, 0);
        sqlite3_bind_text(insert, 7, buf, -1, SQLITE_TRANSIENT);
        if (auto* l = dynamic_cast<QXKAnnLineObject*>(a.get())) {
          sqlite3_bind_double(insert, 8, l->width());
          sqlite3_bind_int(insert, 9, l->style);
        }
        // Make fills both positions for every text block, which these unchecked dereferences rely
        // on.
        const QXKRefPosObject& s = *b->refObject->startPos;
        const QXKRefPosObject& e = *b->refObject->endPos;
        // The start takes parameters 10 to 14 and the end 15 to 19, so the binds must keep the
        // order of the column list.
        int col = 10;
        for (const QXKRefPosObject* p : {&s, &e}) {
          sqlite3_bind_int64(insert, col++, p->nRefID);
          sqlite3_bind_int64(insert, col++, p->nPageNumber);
          sqlite3_bind_int64(insert, col++, p->nObjectElemIndex);
          sqlite3_bind_int64(insert, col++, p->nParaIndex);
          sqlite3_bind_int64(insert, col++, p->nParaElemIndex);
        }
      } else if (auto* n = dynamic_cast<QXKAnnNoteObject*>(a.get())) {
        sqlite3_bind_text(insert, 4, "2024-05-06T07:08:09", -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 21, n->nPageNumber);
        sqlite3_bind_double(insert, 24, n->ptPosition.x);
        sqlite3_bind_double(insert, 25, n->ptPosition.y);
        sqlite3_bind_int(insert, 26, 0);
        sqlite3_bind_int(insert, 27, 0);
        sqlite3_bind_text(insert, 28, n->strContent.c_str(), -1, SQLITE_TRANSIENT);
      } else if (auto* p = dynamic_cast<QXKAnnPencilObject*>(a.get())) {
        std::snprintf(buf, sizeof buf, "%d %d %d", 255, 0, 0);
        // SQLITE_TRANSIENT has SQLite copy the text at once, as the points below are formatted in
        // the same buffer before the insert runs.
        sqlite3_bind_text(insert, 7, buf, -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 8, p->width());
        std::string points;
        for (size_t k = 0; k < p->arrayPoints.size(); ++k) {
          // Each point after the first brings its own leading space: the three points from Make
          // become "1.00 2.00 3.00 4.00 5.00 6.00".
          std::snprintf(buf, sizeof buf, k ? " %0.2f %0.2f" : "%0.2f %0.2f", p->arrayPoints[k].x,
                        p->arrayPoints[k].y);
          points += buf;
        }
        sqlite3_bind_text(insert, 20, points.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 21, p->nPageNumber);
      }
      // No transaction is opened around the loop, so each step commits its own row.
      if (sqlite3_step(insert) != SQLITE_DONE) g_failed = true;
      a->nID = static_cast<uint32_t>(sqlite3_last_insert_rowid(db));
    }
    checksum = 0;
    rows = 0;
    for (int p = 1; p <= kPages; ++p) {
      // SQLite rejects new bindings on a statement that has been stepped and not reset.
      sqlite3_reset(query);
      sqlite3_bind_int(query, 1, 1);
      for (int k = 2; k <= 4; ++k) sqlite3_bind_int(query, k, p);
      // An error ends this loop just as the last row does, and shows up as missing rows in Check.
      while (sqlite3_step(query) == SQLITE_ROW) {
        // Read what an annotation object holds.
        for (int c : {2, 3, 7, 20, 28}) benchmark::DoNotOptimize(sqlite3_column_text(query, c));
        for (int c : {8, 24, 25}) benchmark::DoNotOptimize(sqlite3_column_double(query, c));
        // Result columns count from 0, unlike the bind positions, which count from 1.
        checksum += sqlite3_column_int64(query, 0);
        ++rows;
      }
    }
    // Both statements must be finalized before the close below can succeed.
    sqlite3_finalize(insert);
    sqlite3_finalize(query);
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
  Check(state, rows, checksum);
}

}  // namespace

// The fixed iteration count becomes part of the reported name, so the names given to RunWithRatios
// in main must change with it.
BENCHMARK(BM_StoreInsertAndQuery)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteInsertAndQuery)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bool ok = qx::bench::RunWithRatios(
      {{"BM_StoreInsertAndQuery/iterations:3", "BM_SqliteInsertAndQuery/iterations:3"}});
  // A failed insert fails the whole run even when the ratio is accepted.
  return ok && !g_failed ? 0 : 1;
}
