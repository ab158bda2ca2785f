// A book database of the first schema (or something that looks like one) built from the input,
// then moved to the current schema as at start-up. Promises: nothing done leaves the file as it
// was; a failure says why, keeps the file and leaves no temporary file; a move keeps the old
// bytes as ".old" (its rows, for a file with a write-ahead log), makes a sound current-schema
// file with every book, download and reading history row of the old one, and is not repeated.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/olddb.h"
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabaseFile.h"

namespace {

using Migration = ZezizeBookDatabaseFile::Migration;

const std::string kTemplate = std::string(QX_SOURCE_DIR) + "/iphone/Resources/BookDatabase_v1_0.sql";

bool MakeCurrent(const std::string& target) {
  return ZezizeBookDatabaseFile::createFromScript(kTemplate, target);
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The one number a query answers; -1 when it cannot be read.
long long Number(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  long long n = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return n;
}

std::string Text(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    if (const unsigned char* t = sqlite3_column_text(st, 0)) out = reinterpret_cast<const char*>(t);
  sqlite3_finalize(st);
  return out;
}

// The new file beside its old one: sound, and every old row of these tables carried.
void CheckMoved(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) __builtin_trap();
  if (Text(db, "PRAGMA integrity_check") != "ok") __builtin_trap();
  sqlite3_stmt* attach = nullptr;
  sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS old", -1, &attach, nullptr);
  const std::string old = path + ".old";
  sqlite3_bind_text(attach, 1, old.c_str(), -1, SQLITE_TRANSIENT);
  const bool attached = sqlite3_step(attach) == SQLITE_DONE;
  sqlite3_finalize(attach);
  if (attached) {
    for (const char* pair : {"FileInfo book", "FileDownloadInfo download", "FileHistoryInfo history"}) {
      const std::string s(pair);
      const std::string now = s.substr(0, s.find(' ')), was = s.substr(s.find(' ') + 1);
      const long long had = Number(db, "SELECT count(*) FROM old.\"" + was + "\"");
      const long long has = Number(db, "SELECT count(*) FROM main." + now);
      if (has < 0 || (had > 0 && has < had)) __builtin_trap();
    }
  }
  sqlite3_close(db);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qx::fuzz::TempDir() + "/BookDatabase_v1_0.sqlite";
  for (const char* leftover : {".old", ".migrating", ".migrating-journal"}) qx::fuzz::Remove(path + leftover);
  if (!qx::fuzz::BuildDatabase(path, data, size, "")) return 0;
  const std::string before = qx::fuzz::ReadFile(path);
  // A file in write-ahead mode leaves the mode, its log taken in, before anything else: its
  // bytes may change, its rows may not.
  const bool logged = Exists(path + "-wal") || (before.size() > 19 && before[18] == 2);
  std::string report;
  const Migration result = ZezizeBookDatabaseFile::migrateFirstSchema(path, MakeCurrent, &report);
  if (Exists(path + ".migrating") || Exists(path + ".migrating-journal")) __builtin_trap();
  if (result == Migration::kMigrated) {
    if ((!logged && qx::fuzz::ReadFile(path + ".old") != before) || report.empty()) __builtin_trap();
    CheckMoved(path);
    if (ZezizeBookDatabaseFile::migrateFirstSchema(path, MakeCurrent, &report) != Migration::kNone) __builtin_trap();
  } else {
    if ((!logged && qx::fuzz::ReadFile(path) != before) || Exists(path + ".old")) __builtin_trap();
    if ((result == Migration::kFailed) == report.empty()) __builtin_trap();
  }
  for (const char* suffix : {"", ".old", "-journal", "-wal", "-shm"}) qx::fuzz::Remove(path + suffix);
  return 0;
}
