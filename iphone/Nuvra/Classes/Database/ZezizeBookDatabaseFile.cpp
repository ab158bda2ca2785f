// link() is the step that gives a finished file its name: unlike rename() it refuses to
// replace whatever appeared at the target meanwhile, so a user's database is never lost. The
// one rename() replaces a file of the first schema only once it is kept under ".old" as well.
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabaseFile.h"
#include "platform/foundation/text.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "platform/foundation/clock.h"

namespace {

bool Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Gives the finished file at `temp` the name `target` and drops the temporary name.
bool LinkIntoPlace(const std::string& temp, const std::string& target, bool made) {
  bool ok = made && link(temp.c_str(), target.c_str()) == 0;
  unlink(temp.c_str());
  return ok;
}

bool HasTable(sqlite3* db, const char* name) {
  sqlite3_stmt* s = nullptr;
  bool found = false;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?", -1, &s,
                         nullptr) == SQLITE_OK) {
    sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
    found = sqlite3_step(s) == SQLITE_ROW;
  }
  sqlite3_finalize(s);
  return found;
}

}  // namespace

bool ZezizeBookDatabaseFile::copyTemplate(const std::string& source, const std::string& target) {
  if (target.empty() || PLOV_CommonStuff::isPathExist(target)) return false;
  std::string temp = target + ".copy";
  unlink(temp.c_str());
  std::ifstream in(source, std::ios::binary);
  bool made = false;
  if (in) {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    out.close();
    made = !in.bad() && out.good();
  }
  return LinkIntoPlace(temp, target, made);
}

bool ZezizeBookDatabaseFile::createFromScript(const std::string& scriptPath,
                                              const std::string& target) {
  if (target.empty() || PLOV_CommonStuff::isPathExist(target)) return false;
  std::ifstream in(scriptPath, std::ios::binary);
  if (!in) return false;
  std::stringstream script;
  script << in.rdbuf();
  std::string temp = target + ".new";
  unlink(temp.c_str());
  unlink((temp + "-journal").c_str());
  sqlite3* db = nullptr;
  bool made = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr) == SQLITE_OK &&
              Exec(db, "BEGIN") && Exec(db, script.str().c_str()) && Exec(db, "COMMIT");
  sqlite3_close(db);
  return LinkIntoPlace(temp, target, made);
}

// The first schema keyed everything by the book's download address; the current one by
// FileID. Every address the old file knows (a book, a download, a reading history) becomes
// one book, so no download or history is left without the book it belongs to.
namespace {

// The columns a table of the attached old file has; empty when it has no such table.
std::set<std::string> OldColumns(sqlite3* db, const char* table) {
  std::set<std::string> out;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, (std::string("PRAGMA old.table_info(") + table + ")").c_str(), -1, &s,
                         nullptr) == SQLITE_OK)
    while (sqlite3_step(s) == SQLITE_ROW)
      if (const unsigned char* name = sqlite3_column_text(s, 1))
        out.insert(reinterpret_cast<const char*>(name));
  sqlite3_finalize(s);
  return out;
}

// Copies the old file's rows into the new file's tables. Statements name only the first
// schema's own tables and columns, and a column the old file lacks reads as NULL.
class FirstSchemaCopy {
 public:
  FirstSchemaCopy(sqlite3* db, std::string now) : db_(db), now_(std::move(now)) {
    for (const char* t : {"book", "download", "category", "history", "crop"})
      columns_[t] = OldColumns(db, t);
  }

  bool Run(std::string* report) {
    int groups = 0, books = 0, downloads = 0, history = 0;
    bool ok = Exec("CREATE TEMP TABLE groupmap (old INTEGER PRIMARY KEY, new INTEGER NOT NULL)", nullptr);
    if (ok && Has("category", "id")) {
      // One by one in id order: the map needs each group's new id.
      sqlite3_stmt* read = nullptr;
      sqlite3_stmt* add = nullptr;
      sqlite3_stmt* map = nullptr;
      ok = Prepare("SELECT c.id, " + C("c", "category", "name") + ", " + C("c", "category", "password") + ", " +
                       C("c", "category", "sortOrder") + " FROM old.category c ORDER BY c.id",
                   &read) &&
           Prepare("INSERT INTO FileGroupInfo (GroupName, GroupOrderType, GroupOrder, GroupPassword)"
                   " VALUES (coalesce(?1, ''), '0', coalesce(?2, 2), coalesce(?3, ''))",
                   &add) &&
           Prepare("INSERT OR REPLACE INTO groupmap (old, new) VALUES (?1, ?2)", &map);
      int rc = SQLITE_DONE;
      while (ok && (rc = sqlite3_step(read)) == SQLITE_ROW) {
        sqlite3_bind_value(add, 1, sqlite3_column_value(read, 1));
        sqlite3_bind_value(add, 2, sqlite3_column_value(read, 3));
        sqlite3_bind_value(add, 3, sqlite3_column_value(read, 2));
        ok = sqlite3_step(add) == SQLITE_DONE;
        sqlite3_reset(add);
        sqlite3_bind_value(map, 1, sqlite3_column_value(read, 0));
        sqlite3_bind_int64(map, 2, sqlite3_last_insert_rowid(db_));
        ok = ok && sqlite3_step(map) == SQLITE_DONE;
        sqlite3_reset(map);
        if (ok) ++groups;
      }
      ok = ok && rc == SQLITE_DONE;
      sqlite3_finalize(read);
      sqlite3_finalize(add);
      sqlite3_finalize(map);
    }
    const std::string date = "CASE WHEN typeof(%1) = 'integer' AND %1 > 0"
                             " THEN strftime('%Y-%m-%d %H:%M:%S +0000', %1, 'unixepoch') ELSE ?1 END";
    const char* head =
        "INSERT INTO FileInfo (FilePath, FileFormat, GroupID, OrderInGroup, FileSourceID, DateAdded,"
        " Title, Author, Publisher, PublishDate, TotalPageCount, FileSize, CoverPath, IDentifier, URL) ";
    if (ok && !columns_["book"].empty()) {
      ok = Exec(std::string(head) + "SELECT coalesce(nullif(" + C("b", "book", "filePath") + ", ''), '0'), coalesce(nullif(" +
                    C("b", "book", "fileFormat") + ", ''), '0'), coalesce((SELECT new FROM groupmap WHERE old = " +
                    C("b", "book", "categoryId") + "), 2), 1, 1, " + Date(date, C("b", "book", "addTime")) + ", " +
                    C("b", "book", "title") + ", " + C("b", "book", "author") + ", '', '0', 0, coalesce(" +
                    C("b", "book", "fileSize") + ", 0), '', " + C("b", "book", "bookId") + ", " +
                    C("b", "book", "fileURL") + " FROM old.book b ORDER BY b.rowid",
                &books);
    }
    // Addresses with a download or a history but no book of their own.
    std::string others;
    for (const char* t : {"download", "history"})
      if (Has(t, "fileURL")) others += std::string(others.empty() ? "" : " UNION ") + "SELECT fileURL AS url FROM old." + t;
    if (ok && !others.empty()) {
      int added = 0;
      ok = Exec(std::string(head) + "SELECT '0', '0', 2, 1, 1, ?1, NULL, NULL, '', '0', 0, 0, '', NULL, u.url FROM (" +
                    others + ") u WHERE u.url IS NOT NULL AND u.url NOT IN"
                    " (SELECT URL FROM main.FileInfo WHERE URL IS NOT NULL) ORDER BY u.url",
                &added);
      books += added;
    }
    if (ok && !columns_["download"].empty()) {
      ok = Exec("INSERT INTO FileDownloadInfo (FileID, Status, Process, URL, NetFlag, IDentifier) SELECT f.FileID, " +
                    C("d", "download", "status") + ", " + C("d", "download", "progress") + ", " +
                    C("d", "download", "fileURL") + ", 1, f.IDentifier FROM old.download d LEFT JOIN main.FileInfo f"
                    " ON f.URL = " + C("d", "download", "fileURL") + " ORDER BY d.rowid",
                &downloads);
    }
    if (ok && !columns_["history"].empty()) {
      // The old position text has no counterpart: the book reopens at its start.
      ok = Exec("INSERT INTO FileHistoryInfo (FileID, LastReadingTime) SELECT f.FileID, " +
                    Date(date, C("h", "history", "readTime")) + " FROM old.history h LEFT JOIN main.FileInfo f ON f.URL = " +
                    C("h", "history", "fileURL") + " ORDER BY h.rowid",
                &history);
    }
    ok = ok && Exec("DROP TABLE temp.groupmap", nullptr);
    if (!ok) {
      *report = std::string("copying failed: ") + sqlite3_errmsg(db_);
      return false;
    }
    *report = std::to_string(books) + " books, " + std::to_string(groups) + " groups, " +
              std::to_string(history) + " reading history rows, " + std::to_string(downloads) + " downloads";
    if (CountRows("crop") > 0) *report += "; page crops stay in the old file";
    return true;
  }

 private:
  bool Has(const char* table, const char* column) { return columns_[table].count(column) > 0; }
  std::string C(const char* alias, const char* table, const char* column) {
    return Has(table, column) ? std::string(alias) + "." + column : std::string("NULL");
  }
  static std::string Date(std::string pattern, const std::string& column) {
    for (size_t at; (at = pattern.find("%1")) != std::string::npos;) pattern.replace(at, 2, column);
    return pattern;
  }
  bool Prepare(const std::string& sql, sqlite3_stmt** out) {
    return sqlite3_prepare_v2(db_, sql.c_str(), -1, out, nullptr) == SQLITE_OK;
  }
  bool Exec(const std::string& sql, int* changed) {
    sqlite3_stmt* s = nullptr;
    bool ok = Prepare(sql, &s);
    if (ok && sqlite3_bind_parameter_count(s) > 0)
      sqlite3_bind_text(s, 1, now_.c_str(), -1, SQLITE_TRANSIENT);
    ok = ok && sqlite3_step(s) == SQLITE_DONE;
    sqlite3_finalize(s);
    if (ok && changed) *changed = sqlite3_changes(db_);
    return ok;
  }
  int CountRows(const char* table) {
    if (columns_[table].empty()) return 0;
    sqlite3_stmt* s = nullptr;
    int n = 0;
    if (Prepare(std::string("SELECT count(*) FROM old.") + table, &s) && sqlite3_step(s) == SQLITE_ROW)
      n = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return n;
  }

  sqlite3* db_;
  std::string now_;
  std::map<std::string, std::set<std::string>> columns_;
};

bool IsFirstSchema(const std::string& path) {
  sqlite3* db = nullptr;
  bool first = false;
  if (PLOV_CommonStuff::isPathExist(path) &&
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    first = HasTable(db, "book") && !HasTable(db, "FileInfo");
  sqlite3_close(db);
  return first;
}

// A file in write-ahead mode keeps its last changes in path + "-wal", which would stay beside the
// new file once that takes the name and be read as its own: the log goes into the file first.
bool FoldLog(const std::string& path) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  auto mode = [&] {
    sqlite3_stmt* s = nullptr;
    std::string m;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW &&
        sqlite3_column_text(s, 0))
      m = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return m;
  };
  // Leaving the mode checkpoints the log and removes it; it fails while another connection reads.
  if (ok && mode() == "wal") ok = Exec(db, "PRAGMA journal_mode=DELETE") && mode() != "wal";
  sqlite3_close(db);
  return ok && !PLOV_CommonStuff::isPathExist(path + "-wal");
}

std::string FileNowText() {
  time_t t = static_cast<time_t>(qx::Clock::WallSeconds());
  struct tm tm {};
  gmtime_r(&t, &tm);
  char buf[40];
  strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
  return buf;
}

bool SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

}  // namespace

ZezizeBookDatabaseFile::Migration ZezizeBookDatabaseFile::migrateFirstSchema(
    const std::string& path, const std::function<bool(const std::string&)>& makeCurrent,
    std::string* report) {
  std::string scratch;
  if (!report) report = &scratch;
  report->clear();
  if (!IsFirstSchema(path)) return Migration::kNone;
  const std::string old = path + ".old";
  struct stat atPath {}, atOld {};
  // A ".old" that is this very file is a run cut short after its link: it goes on.
  const bool linked = stat(old.c_str(), &atOld) == 0 && stat(path.c_str(), &atPath) == 0 &&
                      atOld.st_dev == atPath.st_dev && atOld.st_ino == atPath.st_ino;
  if (!linked && PLOV_CommonStuff::isPathExist(old)) {
    *report = old + " stands already";
    return Migration::kFailed;
  }
  if (!FoldLog(path)) {
    *report = "the old file's write-ahead log could not be taken into it";
    return Migration::kFailed;
  }
  const std::string temp = path + ".migrating";
  for (const std::string& leftover : {temp, temp + "-journal"}) unlink(leftover.c_str());
  if (!makeCurrent(temp)) {
    *report = "no database of the current schema could be made";
    unlink(temp.c_str());
    return Migration::kFailed;
  }
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_stmt* attach = nullptr;
    ok = sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS old", -1, &attach, nullptr) == SQLITE_OK;
    if (ok) {
      const std::string uri = "file:" + qx::SqliteUriPath(path) + "?mode=ro";
      sqlite3_bind_text(attach, 1, uri.c_str(), -1, SQLITE_TRANSIENT);
      ok = sqlite3_step(attach) == SQLITE_DONE;
    }
    sqlite3_finalize(attach);
    if (!ok) *report = std::string("the old file cannot be read: ") + sqlite3_errmsg(db);
  } else {
    *report = "the new file cannot be opened";
  }
  if (ok) {
    ok = Exec(db, "BEGIN");
    FirstSchemaCopy copy(db, FileNowText());
    ok = ok && copy.Run(report);
    ok = ok && Exec(db, "COMMIT");
    if (!ok) {
      if (report->empty()) *report = std::string("copying failed: ") + sqlite3_errmsg(db);
      Exec(db, "ROLLBACK");
    }
  }
  sqlite3_close(db);
  // The old file keeps its name ".old" before the new one replaces it, so a crash between the
  // two steps leaves the old file at `path` and the run starts again.
  ok = ok && (linked || link(path.c_str(), old.c_str()) == 0);
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    *report = "the new file could not take the name";
    ok = false;
  }
  if (!ok) {
    if (report->empty()) *report = "the old file could not be kept as " + old;
    unlink(temp.c_str());
    unlink((temp + "-journal").c_str());
    return Migration::kFailed;
  }
  SyncFolderOf(path);
  return Migration::kMigrated;
}
