// The book database next to its anchor, SQLite in process running the same statements
// prepared once: a shelf of 10,000 downloaded books in 20 groups with 5,000 history rows;
// every group's books with a keyword, the per-group counts and the history list; and 1,000
// books added to that shelf. Both sides' answers are checked against the generated data, so
// a fast wrong answer fails.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/ratio.h"
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabaseFile.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "platform/foundation/dataroot.h"

namespace {

// Builds a base file of books, groups, downloads and history once, then measures the shared
// ZezizeBookDatabase against a hand-written SQLite client on copies or reads of that base. The
// query pair runs keyword searches group by group, then the counts and the history list; the
// adding pair inserts new books and repeats one identifier. The expected answers follow from the
// generator's formulas, so the constants, Title and MakeBase must change together. OpenOurs gives
// our side a fresh copy, while Anchor holds the other side's connection and statements.
constexpr int kBooks = 10000;
constexpr int kGroups = 20;  // ids 2..21
constexpr int kHistory = 5000;
constexpr int kAdds = 1000;
const char* kKeyword = "7";

const char* kBooksSql =
    "SELECT FileID,FilePath,FileFormat,GroupID,DateAdded,Title,Author,Publisher,CoverPath,"
    "IDentifier FROM FileInfo  Where FileFormat !='0' and GroupID=? and Title like ?";
// Only downloads whose process equals 1 are counted. MakeBase stores 1.0 for the whole shelf, so a
// group's count equals its number of books.
const char* kCountSql =
    "SELECT count(*) ,GroupID FROM FileInfo as F,FileDownloadInfo as D"
    " where D.IDentifier=F.IDentifier and D.process=1 group by GroupID";
// The left join keeps a history row even if its book is gone; the t2 columns are then NULL, which
// Text turns into empty strings.
const char* kHistorySql =
    "select t1.FileID,t1.LastReadingTime,t2.FilePath,t2.FileFormat,t2.GroupID,t2.DateAdded,"
    "t2.Title,t2.Author,t2.Publisher,t2.CoverPath,t2.IDentifier from FileHistoryInfo as t1"
    " left join FileInfo as t2 on t2.FileID=t1.FileID";
const char* kFindSql = "SELECT FilePath FROM FileInfo WHERE IDentifier = ? Limit 1 Offset 0";
const char* kInsertSql =
    "INSERT INTO FileInfo (FileID, FilePath, FileFormat, GroupID, OrderInGroup, FileSourceID,"
    " DateAdded, Title, Author, Publisher, PublishDate ,TotalPageCount, FileSize, CoverPath,"
    " IDentifier,URL) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
const char* kInsertDownloadSql =
    "INSERT INTO FileDownloadInfo (FileID, Status, Process, URL, NetFlag,IDentifier)"
    " VALUES(?,?,?,?,?,?)";

// 7919 shares no factor with 100000, so the 10,000 titles are distinct. For i = 13 the product
// 102947 wraps to "Book 2947". The prefix has no digit, so a keyword of "7" can match only in the
// number.
std::string Title(int i) { return "Book " + std::to_string(i * 7919 % 100000); }

// Counts the matches by testing each generated title. Both query functions call it inside the
// timed loop, so its cost falls on both sides alike.
int ExpectedKeywordHits() {
  int n = 0;
  for (int i = 0; i < kBooks; ++i) n += Title(i).find(kKeyword) != std::string::npos;
  return n;
}

std::string Dir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/qxbookdbbench.XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return dir;
}

std::string BasePath() { return Dir() + "/base.sqlite"; }

// The shelf, made once from the template and filled by SQLite directly.
bool MakeBase() {
  // The static remembers success or failure, so the benchmarks share one base file and do not
  // refill it.
  static bool made = [] {
    std::string script = std::string(QX_SOURCE_DIR) + "/iphone/Resources/BookDatabase_v1_0.sql";
    if (!ZezizeBookDatabaseFile::createFromScript(script, BasePath())) return false;
    sqlite3* db = nullptr;
    sqlite3_open(BasePath().c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // Adds ids 3 to 21. Group 2, which the books below also use, is not inserted by this loop.
    for (int g = 3; g < 2 + kGroups; ++g) {
      std::string sql = "INSERT INTO FileGroupInfo VALUES (" + std::to_string(g) + ", 'g', '0', 2, '')";
      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_stmt* book = nullptr;
    sqlite3_stmt* down = nullptr;
    sqlite3_stmt* hist = nullptr;
    sqlite3_prepare_v2(db, kInsertSql, -1, &book, nullptr);
    sqlite3_prepare_v2(db, kInsertDownloadSql, -1, &down, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO FileHistoryInfo (FileID, LastReadingTime) VALUES(?,?)", -1,
                       &hist, nullptr);
    for (int i = 0; i < kBooks; ++i) {
      std::string id = "id" + std::to_string(i), url = "http://h/" + id + ".epub";
      std::string name = id + ".epub", title = Title(i);
      // A null FileID leaves the choice of id to SQLite. The download and history rows below count
      // on ids running from 1, so that book i has id i + 1.
      sqlite3_bind_null(book, 1);
      sqlite3_bind_text(book, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(book, 3, "epub", -1, SQLITE_STATIC);
      // Spreads the books evenly: book 0 goes to group 2, book 19 to group 21 and book 20 back to
      // group 2, which makes 500 in each group.
      sqlite3_bind_int(book, 4, 2 + i % kGroups);
      sqlite3_bind_int(book, 5, 1);
      sqlite3_bind_int(book, 6, 1);
      sqlite3_bind_text(book, 7, "2026-12-14 00:00:00 +0000", -1, SQLITE_STATIC);
      sqlite3_bind_text(book, 8, title.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(book, 9, "Author", -1, SQLITE_STATIC);
      sqlite3_bind_text(book, 10, "Publisher", -1, SQLITE_STATIC);
      sqlite3_bind_text(book, 11, "0", -1, SQLITE_STATIC);
      sqlite3_bind_int(book, 12, 0);
      sqlite3_bind_int(book, 13, 1000 + i);
      sqlite3_bind_text(book, 14, "http://h/c.jpg", -1, SQLITE_STATIC);
      sqlite3_bind_text(book, 15, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(book, 16, url.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(book);
      sqlite3_reset(book);
      sqlite3_bind_int(down, 1, i + 1);
      sqlite3_bind_int(down, 2, 2);
      // This has to be 1, or the book drops out of the per-group counts.
      sqlite3_bind_double(down, 3, 1.0);
      sqlite3_bind_text(down, 4, url.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(down, 5, 1);
      sqlite3_bind_text(down, 6, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(down);
      sqlite3_reset(down);
      if (i < kHistory) {
        // Picks the odd ids 1, 3, 5 and so on. The last history row, i = 4999, points to id 9999,
        // which is the book made with i = 9998.
        sqlite3_bind_int(hist, 1, i * 2 + 1);
        sqlite3_bind_text(hist, 2, "2026-12-14 01:00:00 +0000", -1, SQLITE_STATIC);
        sqlite3_step(hist);
        sqlite3_reset(hist);
      }
    }
    sqlite3_finalize(book);
    sqlite3_finalize(down);
    sqlite3_finalize(hist);
    bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
  }();
  return made;
}

// A fresh copy of the shelf at the database's own path.
bool FreshCopy() {
  // The old copy is removed so that books added by an earlier iteration do not carry over. A
  // missing file makes unlink fail harmlessly, so its result is ignored.
  std::string target = ZezizeBookDatabase::databasePath();
  unlink(target.c_str());
  return ZezizeBookDatabaseFile::copyTemplate(BasePath(), target);
}

// Prepares the shared database on an untouched shelf. The data root is set before the paths are
// asked for, the folder exists before the copy, and the shared instance is closed before its file
// is replaced, because an open connection would go on using the old one. The caller gets a pointer
// it must not delete and ends its use with closeShared; null means that a step failed.
ZezizeBookDatabase* OpenOurs() {
  qx::SetDataRoot(Dir() + "/root");
  PLOV_CommonStuff::createDir(ZezizeBookDatabase::userDataFolder());
  ZezizeBookDatabase::closeShared();
  if (!MakeBase() || !FreshCopy()) return nullptr;
  ZezizeBookDatabase* db = ZezizeBookDatabase::shareZezizeBookDatabase();
  return db->isOpen() ? db : nullptr;
}

// ---- queries

const char* OursQueries(ZezizeBookDatabase* db) {
  // Runs the three kinds of query and returns null when all the answers are right, otherwise a
  // literal that the benchmark reports as its error.
  int hits = 0;
  for (int g = 2; g < 2 + kGroups; ++g) {
    std::vector<BookDbDictionary> books = db->getBooksFromGroup(g, std::string(kKeyword));
    for (const BookDbDictionary& b : books)
      if (ZezizeBookDatabase::stringValue(b, "title").find(kKeyword) == std::string::npos)
        return "a title without the keyword";
    hits += static_cast<int>(books.size());
  }
  if (hits != ExpectedKeywordHits()) return "wrong keyword hits";
  std::map<int, int> counts = db->getBooksInGroupCount();
  // The size is tested first, because counts[2] would insert an entry if group 2 were absent. The
  // expected count is 10000 / 20 = 500.
  if (counts.size() != kGroups || counts[2] != kBooks / kGroups) return "wrong counts";
  std::vector<BookDbDictionary> history = db->getHistoryList();
  if (history.size() != kHistory) return "wrong history";
  // kHistory * 2 - 2 is 9998, the generator index of the book whose id, 9999, was stored in the
  // last history row.
  if (ZezizeBookDatabase::stringValue(history.back(), "title") != Title(kHistory * 2 - 2))
    return "wrong history book";
  return nullptr;
}

// Holds one result row as owned strings, so that the anchor also pays for copying text out of
// SQLite. lastReadingTime is filled only for the history list.
struct Row {
  int fileID, groupID;
  std::string filePath, fileFormat, dateAdded, title, author, publisher, coverPath, identifier,
      lastReadingTime;
};

std::string Text(sqlite3_stmt* s, int col) {
  // SQLite returns a null pointer for a NULL column, from which a std::string must not be built.
  const unsigned char* p = sqlite3_column_text(s, col);
  return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
}

// offset is the column of FilePath: 1 for kBooksSql, 2 for kHistorySql, where LastReadingTime
// comes before it. FileID is column 0 in both, and the remaining columns follow FilePath in the
// same order. With offset 2, the group is column 4 and the title column 6. A change to either
// select list must keep this layout.
Row ReadRow(sqlite3_stmt* s, int offset) {
  return {sqlite3_column_int(s, 0), sqlite3_column_int(s, offset + 2), Text(s, offset),
          Text(s, offset + 1), Text(s, offset + 3), Text(s, offset + 4), Text(s, offset + 5),
          Text(s, offset + 6), Text(s, offset + 7), Text(s, offset + 8), std::string()};
}

// Owns one connection and the six statements prepared on it, and releases them in its destructor.
// A copy would release the same handles twice, so it is handed on by reference or held in a
// unique_ptr.
struct Anchor {
  sqlite3* db = nullptr;
  sqlite3_stmt *books = nullptr, *count = nullptr, *history = nullptr;
  sqlite3_stmt *find = nullptr, *insert = nullptr, *download = nullptr;
  // The flags leave out SQLITE_OPEN_CREATE, so a missing file is an error and not a new empty
  // database. The chain stops at the first failure and leaves the later statements null.
  bool Open(const std::string& path) {
    return sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db, kBooksSql, -1, &books, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db, kCountSql, -1, &count, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db, kHistorySql, -1, &history, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db, kFindSql, -1, &find, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db, kInsertSql, -1, &insert, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db, kInsertDownloadSql, -1, &download, nullptr) == SQLITE_OK;
  }
  ~Anchor() {
    // Statements go before the connection, since sqlite3_close refuses to close while some are
    // still open. Finalizing a null statement does nothing, so a partly failed Open is cleaned up
    // as well.
    for (sqlite3_stmt* s : {books, count, history, find, insert, download}) sqlite3_finalize(s);
    sqlite3_close(db);
  }
};

const char* AnchorQueries(Anchor& a) {
  int hits = 0;
  std::string like = std::string("%") + kKeyword + "%";
  for (int g = 2; g < 2 + kGroups; ++g) {
    std::vector<Row> rows;
    sqlite3_bind_int(a.books, 1, g);
    // The pattern becomes "%7%", and SQLite copies it. Binding works here only because the
    // statement was reset after the previous group.
    sqlite3_bind_text(a.books, 2, like.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(a.books) == SQLITE_ROW) rows.push_back(ReadRow(a.books, 1));
    sqlite3_reset(a.books);
    for (const Row& r : rows)
      if (r.title.find(kKeyword) == std::string::npos) return "a title without the keyword";
    hits += static_cast<int>(rows.size());
  }
  if (hits != ExpectedKeywordHits()) return "wrong keyword hits";
  std::map<int, int> counts;
  // Column 0 is the count and column 1 the group, so the group becomes the key.
  while (sqlite3_step(a.count) == SQLITE_ROW)
    counts[sqlite3_column_int(a.count, 1)] = sqlite3_column_int(a.count, 0);
  sqlite3_reset(a.count);
  if (counts.size() != kGroups || counts[2] != kBooks / kGroups) return "wrong counts";
  std::vector<Row> history;
  while (sqlite3_step(a.history) == SQLITE_ROW) {
    // A NULL FileID also reads as 0, so such rows are passed over too.
    if (sqlite3_column_int(a.history, 0) == 0) continue;
    history.push_back(ReadRow(a.history, 2));
    // ReadRow leaves this field empty, because the time sits in column 1, before the offset.
    history.back().lastReadingTime = Text(a.history, 1);
  }
  sqlite3_reset(a.history);
  if (history.size() != kHistory) return "wrong history";
  if (history.back().title != Title(kHistory * 2 - 2)) return "wrong history book";
  return nullptr;
}

void BM_BookDatabaseQueries(benchmark::State& state) {
  ZezizeBookDatabase* db = OpenOurs();
  if (!db) return state.SkipWithError("no database");
  // The database is opened once ahead of the loop, as the queries leave the rows unchanged. The
  // answers are checked in the timed part on both sides.
  for (auto _ : state)
    if (const char* e = OursQueries(db)) return state.SkipWithError(e);
  ZezizeBookDatabase::closeShared();
}

void BM_SqliteQueriesAnchor(benchmark::State& state) {
  if (!MakeBase()) return state.SkipWithError("no database");
  Anchor a;
  // Reads the base file directly: these statements only select, so no private copy is needed.
  if (!a.Open(BasePath())) return state.SkipWithError("prepare failed");
  for (auto _ : state)
    if (const char* e = AnchorQueries(a)) return state.SkipWithError(e);
}

// ---- adding books

std::string AddedId(int k) { return "new" + std::to_string(k); }

void BM_BookDatabaseAdd(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // Adding changes the file, so each iteration starts from a new copy, made while the clock is
    // stopped.
    ZezizeBookDatabase* db = OpenOurs();
    if (!db) return state.SkipWithError("no database");
    state.ResumeTiming();
    // The last argument joins the book's and the cover's address with "|". The check below looks
    // the download up by the book's part alone, so it passes only if that part was stored
    // separately.
    for (int k = 0; k < kAdds; ++k)
      db->addToFileInfo(AddedId(k), "T", "A", "P", "http://h/c.jpg",
                        "http://h/" + AddedId(k) + ".epub|http://h/c.jpg");
    // Repeats an identifier that is already present, with another address. It must add no row, or
    // the total below would be 11,001 instead of 11,000.
    db->addToFileInfo(AddedId(0), "T", "A", "P", "", "http://h/again.epub");
    state.PauseTiming();
    int status = 0;
    // Looks up the last added book, which must have status 1, and expects group 0 to return the
    // books of the whole shelf.
    if (!db->downloadInfo("http://h/" + AddedId(kAdds - 1) + ".epub", &status, nullptr) ||
        status != 1 || db->getBooksFromGroup(0).size() != kBooks + kAdds)
      return state.SkipWithError("wrong rows after adding");
    ZezizeBookDatabase::closeShared();
    state.ResumeTiming();
  }
}

void BM_SqliteAddAnchor(benchmark::State& state) {
  std::string path = Dir() + "/anchor.sqlite";
  for (auto _ : state) {
    state.PauseTiming();
    unlink(path.c_str());
    if (!MakeBase() || !ZezizeBookDatabaseFile::copyTemplate(BasePath(), path))
      return state.SkipWithError("no database");
    // Held by pointer so that a.reset() can close the file while timing is paused and before the
    // next iteration unlinks it.
    auto a = std::make_unique<Anchor>();
    if (!a->Open(path)) return state.SkipWithError("prepare failed");
    state.ResumeTiming();
    // Runs kAdds + 1 passes. The last one, k = 1000, takes the identifier "new0" again with a
    // different address, finds it present and inserts nothing, which mirrors the extra call on our
    // side.
    for (int k = 0; k <= kAdds; ++k) {
      std::string id = AddedId(k < kAdds ? k : 0);
      std::string url = k < kAdds ? "http://h/" + id + ".epub" : "http://h/again.epub";
      sqlite3_bind_text(a->find, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      // A book counts as present only if a row was found and its path is not NULL. The statement
      // is reset before the result is used, so it is ready for the next pass even after continue.
      bool present = sqlite3_step(a->find) == SQLITE_ROW &&
                     sqlite3_column_type(a->find, 0) != SQLITE_NULL;
      sqlite3_reset(a->find);
      if (present) continue;
      const std::string now = "2026-12-14 02:00:00 +0000";
      sqlite3_stmt* s = a->insert;
      sqlite3_bind_null(s, 1);
      sqlite3_bind_text(s, 2, "0", -1, SQLITE_STATIC);
      sqlite3_bind_text(s, 3, "0", -1, SQLITE_STATIC);
      sqlite3_bind_int(s, 4, 2);
      sqlite3_bind_int(s, 5, 1);
      sqlite3_bind_int(s, 6, 1);
      sqlite3_bind_text(s, 7, now.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 8, "T", -1, SQLITE_STATIC);
      sqlite3_bind_text(s, 9, "A", -1, SQLITE_STATIC);
      sqlite3_bind_text(s, 10, "P", -1, SQLITE_STATIC);
      sqlite3_bind_text(s, 11, "0", -1, SQLITE_STATIC);
      sqlite3_bind_int(s, 12, 0);
      sqlite3_bind_int(s, 13, 0);
      sqlite3_bind_text(s, 14, "http://h/c.jpg", -1, SQLITE_STATIC);
      sqlite3_bind_text(s, 15, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 16, url.c_str(), -1, SQLITE_TRANSIENT);
      bool ok = sqlite3_step(s) == SQLITE_DONE;
      sqlite3_reset(s);
      if (!ok) return state.SkipWithError("insert failed");
      // Must be read right after the book's insert, because the download insert that follows would
      // replace the value.
      sqlite3_int64 fileId = sqlite3_last_insert_rowid(a->db);
      s = a->download;
      sqlite3_bind_int64(s, 1, fileId);
      // Status 1 and process 0.0 describe a download that has not completed, unlike the shelf's
      // rows with 2 and 1.0. Our side's check expects the same status 1.
      sqlite3_bind_int(s, 2, 1);
      sqlite3_bind_double(s, 3, 0.0);
      sqlite3_bind_text(s, 4, url.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(s, 5, 1);
      sqlite3_bind_text(s, 6, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    state.PauseTiming();
    sqlite3_stmt* c = nullptr;
    sqlite3_prepare_v2(a->db, "SELECT count(*) FROM FileInfo", -1, &c, nullptr);
    bool right = sqlite3_step(c) == SQLITE_ROW && sqlite3_column_int(c, 0) == kBooks + kAdds;
    // This extra statement is not one of Anchor's own, so it has to be finalized before a.reset()
    // closes the connection.
    sqlite3_finalize(c);
    a.reset();
    if (!right) return state.SkipWithError("wrong rows after adding");
    state.ResumeTiming();
  }
}

BENCHMARK(BM_BookDatabaseQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteQueriesAnchor)->Unit(benchmark::kMillisecond);
// The count is fixed for the adding pair, whose iterations each copy the whole shelf first; the
// query pair leaves the count to the library.
BENCHMARK(BM_BookDatabaseAdd)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteAddAnchor)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // A run with fixed iterations is reported under its name and the iteration count.
  const bool ok = qx::bench::RunWithRatios(
      {{"BM_BookDatabaseQueries", "BM_SqliteQueriesAnchor"},
       {"BM_BookDatabaseAdd/iterations:3", "BM_SqliteAddAnchor/iterations:3"}});
  std::string cmd = "rm -rf '" + Dir() + "'";
  if (std::system(cmd.c_str()) != 0) return 1;
  return ok ? 0 : 1;
}
