// The older store's title-ordered search over 10,000 books next to its anchor: SQLite in
// process running the same SELECT, prepared once, and sorting the rows with ICU's "zh"
// collator. Both answers are checked (every book found, titles in collation order), so a
// fast wrong answer fails.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/ratio.h"
#include "iphone/Nuvra/Classes/Database/BookDatabase.h"
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabaseFile.h"
#include "platform/foundation/dataroot.h"

namespace {

// Fills a temporary SQLite file with generated books once, then times a search that matches all of
// them, through BookDatabase and through plain SQLite followed by a collator sort. Both benchmarks
// call MakeBase first and read the same file, so they can run in either order or alone. With
// timing paused, both pass their titles to InOrder, which demands the full row count and collation
// order. main compares the two times and removes the directory.
constexpr int kBooks = 10000;
const char* kKey = "books/";
// The one parameter ?1 feeds all four LIKE tests. With the key "books/" the FilePath test alone
// matches each generated row, such as "books/42.pdf", so the result is the whole table.
const char* kSearchSql =
    "SELECT FilePath, OrderInGroup, FileSourceID, Title, Author, TotalPageCount, CoverPath, "
    "IDentifier, GroupID FROM FileInfo WHERE (FilePath LIKE '%' || ?1 || '%' ESCAPE '\\') "
    "OR (Title LIKE '%' || ?1 || '%' ESCAPE '\\') OR (Author LIKE '%' || ?1 || '%' ESCAPE "
    "'\\') OR (Publisher LIKE '%' || ?1 || '%' ESCAPE '\\') ORDER BY Title ";

std::string Title(int i) {
  static const char* const kHan[] = {"中", "国", "阿", "北", "京", "长", "城", "安", "徒", "生",
                                     "重", "庆", "书", "海", "山", "水", "风", "月", "春", "秋"};
  std::string t;
  // Takes four base-20 digits of n, lowest first, as indexes into kHan. For i = 1, n is 7932 and
  // the digits are 12, 16, 19, 0, giving "书风秋中" and then "1". The digits differ for all kBooks
  // values of i, so no two titles are equal, and i * 7919 stays within int.
  for (int k = 0, n = i * 7919 + 13; k < 4; ++k, n /= 20) t += kHan[n % 20];
  return t + std::to_string(i % 97);
}

std::string Dir() {
  // The static runs mkdtemp on the first call only, so later callers get the same directory,
  // including main when it deletes it.
  static std::string dir = [] {
    char tmpl[] = "/tmp/qxoldstorebench.XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return dir;
}

std::string DbPath() {
  return Dir() + "/books.sqlite";
}

bool MakeBase() {
  // The static keeps the outcome, failure included, so the file is filled at most once per
  // process.
  static bool made = [] {
    qx::SetDataRoot(Dir());
    std::string script = std::string(QX_SOURCE_DIR) + "/iphone/Resources/BookDatabase_v1_0.sql";
    if (!ZezizeBookDatabaseFile::createFromScript(script, DbPath())) return false;
    sqlite3* db = nullptr;
    sqlite3_open(DbPath().c_str(), &db);
    // One transaction around the inserts avoids a separate commit to disk for each of the 10,000
    // rows.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO FileInfo (FilePath, GroupID, OrderInGroup, FileSourceID, "
                       "Title, Author, Publisher, CoverPath) VALUES (?, 2, ?, 0, ?, '作者', "
                       "'出版社', 'covers/c.jpg')",
                       -1, &st, nullptr);
    for (int i = 0; i < kBooks; ++i) {
      std::string path = "books/" + std::to_string(i) + ".pdf", title = Title(i);
      // path and title die at the end of each pass, so SQLite is told to take its own copy.
      sqlite3_bind_text(st, 1, path.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 2, i);
      sqlite3_bind_text(st, 3, title.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
  }();
  return made;
}

icu::Collator* Zh() {
  static std::unique_ptr<icu::Collator> zh = [] {
    UErrorCode s = U_ZERO_ERROR;
    return std::unique_ptr<icu::Collator>(icu::Collator::createInstance(icu::Locale("zh"), s));
  }();
  return zh.get();
}

bool InOrder(const std::vector<std::string>& titles) {
  // The count comes first, because a short list could still be perfectly ordered.
  if (titles.size() != static_cast<size_t>(kBooks)) return false;
  for (size_t i = 1; i < titles.size(); ++i) {
    // The status starts fresh for each comparison, since ICU calls do nothing when handed an
    // earlier failure. Equal neighbours pass; only a greater predecessor fails.
    UErrorCode s = U_ZERO_ERROR;
    if (Zh()->compareUTF8(titles[i - 1], titles[i], s) == UCOL_GREATER) return false;
  }
  return true;
}

void BM_OldStoreSearchByTitle(benchmark::State& state) {
  if (!MakeBase()) return state.SkipWithError("no database");
  BookDatabase store(DbPath());
  for (auto _ : state) {
    BookDatabase::Books books = store.searchBooksByKey(std::string(kKey), 1, 2);
    // Collecting and checking the titles is not timed. The vectors are destroyed after timing
    // resumes, so freeing them is counted, as it is in the anchor.
    state.PauseTiming();
    std::vector<std::string> titles;
    for (const auto& b : books) titles.push_back(b->title().value_or(""));
    if (!InOrder(titles)) return state.SkipWithError("wrong search result");
    state.ResumeTiming();
  }
}

struct Row {
  std::string path, title, author, cover;
  int order, source, group;
};

void BM_SqliteSearchAnchor(benchmark::State& state) {
  if (!MakeBase()) return state.SkipWithError("no database");
  sqlite3* db = nullptr;
  sqlite3_open(DbPath().c_str(), &db);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, kSearchSql, -1, &st, nullptr) != SQLITE_OK)
    return state.SkipWithError("prepare failed");
  auto text = [](sqlite3_stmt* s, int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
  };
  for (auto _ : state) {
    std::vector<Row> rows;
    // SQLITE_STATIC is enough because kKey points to a literal that outlives the statement.
    sqlite3_bind_text(st, 1, kKey, -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW)
      rows.push_back({text(st, 0), text(st, 3), text(st, 4), text(st, 6), sqlite3_column_int(st, 1),
                      sqlite3_column_int(st, 2), sqlite3_column_int(st, 8)});
    // Without the reset, the bind in the next iteration would be refused on a statement that is
    // still in use.
    sqlite3_reset(st);
    // The sort ranks titles by the same collator InOrder uses; being stable, it keeps SQLite's
    // order where the collator sees a tie.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
      UErrorCode s = U_ZERO_ERROR;
      return Zh()->compareUTF8(a.title, b.title, s) == UCOL_LESS;
    });
    state.PauseTiming();
    std::vector<std::string> titles;
    for (const Row& r : rows) titles.push_back(r.title);
    if (!InOrder(titles)) return state.SkipWithError("wrong search result");
    state.ResumeTiming();
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// No fixed iteration count is set, so the reported names stay plain and match the pair given in
// main.
BENCHMARK(BM_OldStoreSearchByTitle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteSearchAnchor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool ok = qx::bench::RunWithRatios({{"BM_OldStoreSearchByTitle", "BM_SqliteSearchAnchor"}});
  std::string cmd = "rm -rf '" + Dir() + "'";
  if (std::system(cmd.c_str()) != 0) return 1;
  return ok ? 0 : 1;
}
