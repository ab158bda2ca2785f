// Opening a shelf category of 10,000 books with Chinese and Latin titles: the book
// database's query and the pinyin name order, next to SQLite in process selecting the same
// rows ordered by title. Both answers are checked: every row present, ours in
// non-decreasing initial order, the anchor's in title order.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/ratio.h"
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabaseFile.h"
#include "iphone/Nuvra/Classes/LocalBookStore/KVLocalBookStoreViewController.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "iphone/Nuvra/Classes/Utility/POAPinyin.h"
#include "platform/foundation/dataroot.h"

namespace {

// Fills the shared book database with one group of mixed Chinese and Latin titles, then times
// loading and name-sorting that group against a single ordered SELECT. Open does the filling once
// and sets the data root, so both benchmarks call it before they touch the file. The shared
// instance stays open for the whole run while the anchor reads the same file through a connection
// of its own. main closes the shared instance before deleting the directory.
constexpr int kBooks = 10000;
const char* const kWords[] = {"中文", "北京", "数学", "历史", "小说", "科学", "abc", "Zed", "语文", "地理",
                              "音乐", "物理", "化学", "生物", "美术", "英语"};

std::string Title(int i) {
  // For i = 1 the word index is 7919 % 16 = 15 and the number 31, giving "英语 31". The pair repeats
  // after 2000 books, so each title occurs five times and both order checks have to accept equal
  // neighbours.
  return std::string(kWords[(i * 7919) % 16]) + " " + std::to_string(i * 31 % 1000);
}

std::string Dir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/qxshelfbench.XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return dir;
}

ZezizeBookDatabase* Open() {
  // The static makes the filling a one-time step and keeps a null result too, so after a failure
  // both benchmarks skip.
  static ZezizeBookDatabase* db = []() -> ZezizeBookDatabase* {
    qx::SetDataRoot(Dir() + "/root");
    // The folder must exist before createFromScript writes the database file into it.
    PLOV_CommonStuff::createDir(ZezizeBookDatabase::userDataFolder());
    const std::string path = ZezizeBookDatabase::databasePath();
    std::string script = std::string(QX_SOURCE_DIR) + "/iphone/Resources/BookDatabase_v1_0.sql";
    if (!ZezizeBookDatabaseFile::createFromScript(script, path)) return nullptr;
    sqlite3* s = nullptr;
    sqlite3_open(path.c_str(), &s);
    // A single transaction saves a commit for each row.
    sqlite3_exec(s, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(s,
                       "INSERT INTO FileInfo (FilePath, FileFormat, GroupID, Title, IDentifier)"
                       " VALUES (?, 'epub', 2, ?, ?)",
                       -1, &st, nullptr);
    for (int i = 0; i < kBooks; ++i) {
      std::string name = "b" + std::to_string(i) + ".epub", title = Title(i), id = "M" + std::to_string(i);
      sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, title.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr);
    // The filling connection is closed before the shared instance opens the file, so the instance
    // starts with the rows committed and no other connection in the way.
    sqlite3_close(s);
    ZezizeBookDatabase* opened = ZezizeBookDatabase::shareZezizeBookDatabase();
    return opened->isOpen() ? opened : nullptr;
  }();
  return db;
}

// The order is checked once, outside the timing: checking costs as much as sorting.
const char* CheckPinyinOrder(const std::vector<BookDbDictionary>& rows) {
  if (rows.size() != size_t(kBooks)) return "wrong row count";
  unsigned char last = 0;
  for (const BookDbDictionary& r : rows) {
    std::string initial = POAPinyin::Convert(ZezizeBookDatabase::stringValue(r, "title"));
    // Only the first byte of the converted title is compared, so order within one initial is not
    // examined. The unsigned type keeps bytes above 127 from turning negative, and an empty
    // conversion counts as 0, which is accepted only ahead of other initials.
    unsigned char c = initial.empty() ? 0 : static_cast<unsigned char>(initial[0]);
    if (c < last) return "out of pinyin order";
    last = c;
  }
  return nullptr;
}

void BM_ShelfOpenCategory(benchmark::State& state) {
  ZezizeBookDatabase* db = Open();
  if (!db) return state.SkipWithError("no database");
  // An untimed trial run of the same two calls as in the loop. Inside the loop only the row count
  // is checked.
  std::vector<BookDbDictionary> first = db->getBooksFromGroup(2);
  KVLocalBookStoreViewController::sortbyName(first, false);
  if (const char* error = CheckPinyinOrder(first)) return state.SkipWithError(error);
  for (auto _ : state) {
    // The rows are fetched anew in each iteration, so the sort starts from the query's order and
    // not from an already sorted list.
    std::vector<BookDbDictionary> rows = db->getBooksFromGroup(2);
    KVLocalBookStoreViewController::sortbyName(rows, false);
    if (rows.size() != size_t(kBooks)) {
      state.SkipWithError("wrong row count");
      break;
    }
    // Keeps the compiler from dropping work whose result is otherwise barely used.
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_ShelfOpenCategory)->Unit(benchmark::kMillisecond);

struct Row {
  int fileID;
  std::string filePath, fileFormat, title, author, publisher, identifier;
};

std::string Text(sqlite3_stmt* s, int col) {
  const unsigned char* t = sqlite3_column_text(s, col);
  // A NULL column becomes an empty string, since a std::string must not be built from a null
  // pointer.
  return t ? reinterpret_cast<const char*>(t) : "";
}

void BM_SqliteOrderedByTitleAnchor(benchmark::State& state) {
  // Open is called for its effect: it creates the file and sets the data root on which
  // databasePath depends.
  if (!Open()) return state.SkipWithError("no database");
  sqlite3* s = nullptr;
  sqlite3_open(ZezizeBookDatabase::databasePath().c_str(), &s);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(s,
                     "SELECT FileID,FilePath,FileFormat,Title,Author,Publisher,IDentifier FROM FileInfo"
                     " WHERE FileFormat != '0' AND GroupID = ? ORDER BY Title",
                     -1, &st, nullptr);
  for (auto _ : state) {
    std::vector<Row> rows;
    sqlite3_bind_int(st, 1, 2);
    while (sqlite3_step(st) == SQLITE_ROW) {
      rows.push_back({sqlite3_column_int(st, 0), Text(st, 1), Text(st, 2), Text(st, 3), Text(st, 4),
                      Text(st, 5), Text(st, 6)});
    }
    // Makes the statement ready to be bound and run again in the next iteration.
    sqlite3_reset(st);
    if (rows.size() != size_t(kBooks)) {
      state.SkipWithError("wrong row count");
      break;
    }
    for (size_t i = 1; i < rows.size(); ++i) {
      // std::string compares unsigned bytes, as SQLite's default collation does, so this is byte
      // order and not pinyin order. Equal titles pass.
      if (rows[i - 1].title > rows[i].title) {
        state.SkipWithError("out of title order");
        break;
      }
    }
    benchmark::DoNotOptimize(rows);
  }
  sqlite3_finalize(st);
  sqlite3_close(s);
}
BENCHMARK(BM_SqliteOrderedByTitleAnchor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool ok = qx::bench::RunWithRatios({{"BM_ShelfOpenCategory", "BM_SqliteOrderedByTitleAnchor"}});
  // Closes the shared connection first, so the database is no longer open when its directory is
  // removed.
  ZezizeBookDatabase::closeShared();
  std::string cmd = "rm -rf '" + Dir() + "'";
  if (std::system(cmd.c_str()) != 0) return 1;
  return ok ? 0 : 1;
}
