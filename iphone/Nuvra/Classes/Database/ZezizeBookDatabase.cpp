// The schema is a script run by SQLite itself when an empty database is made, so no opaque
// database file has to travel with the program.
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"

#include <sqlite3.h>
#include <unistd.h>

#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"

namespace {

const char kSchema[] =
    "PRAGMA user_version = 1;"
    "CREATE TABLE book (fileURL TEXT PRIMARY KEY, bookId TEXT, title TEXT, author TEXT,"
    " filePath TEXT, fileFormat TEXT, fileSize INTEGER DEFAULT 0, categoryId INTEGER DEFAULT 0,"
    " addTime INTEGER DEFAULT 0);"
    "CREATE TABLE download (fileURL TEXT PRIMARY KEY, status INTEGER DEFAULT 0,"
    " progress REAL DEFAULT 0);"
    "CREATE TABLE category (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,"
    " password TEXT, sortOrder INTEGER DEFAULT 0);"
    "CREATE TABLE history (fileURL TEXT PRIMARY KEY, position TEXT, readTime INTEGER DEFAULT 0);"
    "CREATE TABLE crop (fileURL TEXT, page INTEGER, x REAL, y REAL, w REAL, h REAL,"
    " PRIMARY KEY (fileURL, page));";

ZezizeBookDatabase* g_shared = nullptr;

bool Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

std::string ZezizeBookDatabase::userDataFolder() {
  return PLOV_CommonStuff::getAppDocumentPath() + "/userdata";
}

std::string ZezizeBookDatabase::databasePath() { return userDataFolder() + "/" + kFileName; }

bool ZezizeBookDatabase::createEmptyDatabase(const std::string& path) {
  if (path.empty() || PLOV_CommonStuff::isPathExist(path)) return false;
  std::string temp = path + ".new";
  unlink(temp.c_str());
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) == SQLITE_OK &&
            Exec(db, "BEGIN") && Exec(db, kSchema) && Exec(db, "COMMIT");
  sqlite3_close(db);
  // link() refuses to replace a file that appeared meanwhile.
  ok = ok && link(temp.c_str(), path.c_str()) == 0;
  unlink(temp.c_str());
  return ok;
}

ZezizeBookDatabase* ZezizeBookDatabase::shareZezizeBookDatabase() {
  if (!g_shared) {
    g_shared = new ZezizeBookDatabase();
    g_shared->open(databasePath());
  }
  return g_shared;
}

void ZezizeBookDatabase::closeShared() {
  delete g_shared;
  g_shared = nullptr;
}

ZezizeBookDatabase::~ZezizeBookDatabase() {
  if (db_) sqlite3_close(db_);
}

bool ZezizeBookDatabase::open(const std::string& path) {
  if (!PLOV_CommonStuff::isPathExist(path)) return false;
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  return true;
}

bool ZezizeBookDatabase::updateDownLoadInfo(const std::string& fileURL, float progress) {
  std::lock_guard<std::mutex> g(lock_);
  if (!db_ || fileURL.empty()) return false;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, "REPLACE INTO download(fileURL,status,progress) VALUES (?,?,?)",
                         -1, &s, nullptr) != SQLITE_OK)
    return false;
  sqlite3_bind_text(s, 1, fileURL.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(s, 2, progress >= 1 ? 2 : 1);
  sqlite3_bind_double(s, 3, progress);
  bool ok = sqlite3_step(s) == SQLITE_DONE;
  sqlite3_finalize(s);
  return ok;
}

bool ZezizeBookDatabase::updateBookBaseInfo(const std::string& fileURL, const std::string& filePath,
                                            const std::string& fileFormat, int fileSize) {
  std::lock_guard<std::mutex> g(lock_);
  if (!db_ || fileURL.empty()) return false;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_,
                         "INSERT INTO book(fileURL,filePath,fileFormat,fileSize) VALUES (?,?,?,?)"
                         " ON CONFLICT(fileURL) DO UPDATE SET filePath=excluded.filePath,"
                         " fileFormat=excluded.fileFormat, fileSize=excluded.fileSize",
                         -1, &s, nullptr) != SQLITE_OK)
    return false;
  sqlite3_bind_text(s, 1, fileURL.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 2, filePath.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 3, fileFormat.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(s, 4, fileSize);
  bool ok = sqlite3_step(s) == SQLITE_DONE;
  sqlite3_finalize(s);
  return ok;
}

bool ZezizeBookDatabase::downloadInfo(const std::string& fileURL, int* status, float* progress) {
  std::lock_guard<std::mutex> g(lock_);
  if (!db_) return false;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT status, progress FROM download WHERE fileURL=?", -1, &s,
                         nullptr) != SQLITE_OK)
    return false;
  sqlite3_bind_text(s, 1, fileURL.c_str(), -1, SQLITE_TRANSIENT);
  bool found = sqlite3_step(s) == SQLITE_ROW;
  if (found) {
    if (status) *status = sqlite3_column_int(s, 0);
    if (progress) *progress = static_cast<float>(sqlite3_column_double(s, 1));
  }
  sqlite3_finalize(s);
  return found;
}
