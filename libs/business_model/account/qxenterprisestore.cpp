// Table names are constants passed through QXDBHelper::Quoted like every other identifier;
// values are always bound.
#include "libs/business_model/account/qxenterprisestore.h"

#include <sqlite3.h>
#include <strings.h>

#include <cstring>

#include "libs/business_model/qxdbhelper.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxstring.h"

namespace QXEnterpriseStore {
namespace {

// Copies one text column into a fixed field at once, because SQLite keeps the returned pointer
// valid only until the statement steps on or is finalized. A NULL column becomes an empty string.
// width is the full size of the field and must be at least 1, since 0 - 1 would wrap round to a
// huge limit.
void CopyColumn(sqlite3_stmt* st, int col, char* dst, unsigned long width) {
  const unsigned char* text = sqlite3_column_text(st, col);
  utf8ncpy(dst, text ? reinterpret_cast<const char*>(text) : "", width - 1);
}

// Null (logged) when the statement cannot be prepared.
sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) return st;
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
  // Finalizing a null statement does nothing, so this needs no check. It follows the log line so
  // that sqlite3_errmsg still describes the failed prepare.
  sqlite3_finalize(st);
  return nullptr;
}

// Runs one statement with two or three text values. A null c means the statement has only two
// placeholders, as for adverts, whereas a null a or b would be stored as SQL NULL.
// SQLITE_TRANSIENT makes SQLite take its own copy of each text.
bool Write(sqlite3* db, const std::string& sql, const char* a, const char* b, const char* c) {
  sqlite3_stmt* st = Prepare(db, sql);
  if (!st) return false;
  sqlite3_bind_text(st, 1, a, -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, b, -1, SQLITE_TRANSIENT);
  if (c) sqlite3_bind_text(st, 3, c, -1, SQLITE_TRANSIENT);
  // REPLACE returns no rows, so a single step must end in SQLITE_DONE; any other code is a
  // failure.
  bool done = sqlite3_step(st) == SQLITE_DONE;
  if (!done)
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
  sqlite3_finalize(st);
  return done;
}

}  // namespace

bool CreateTables(sqlite3* db, bool withAdverts) {
  if (!db) return false;
  // UNIQUE on id is what lets REPLACE find the earlier row, and AUTOINCREMENT gives each new row a
  // higher _id, which the loaders sort by.
  if (!QXDBHelper::Exec(db, "CREATE TABLE IF NOT EXISTS " + QXDBHelper::Quoted(kEnterpriseTable) +
                                "(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT UNIQUE,title TEXT,slogan TEXT)"))
    return false;
  if (!withAdverts) return true;
  return QXDBHelper::Exec(db, "CREATE TABLE IF NOT EXISTS " + QXDBHelper::Quoted(kAdvertTable) +
                                  "(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT UNIQUE,imageurl TEXT)");
}

// REPLACE deletes the row with the same id and inserts a fresh one. With A at _id 1 and B at 2,
// saving A again stores it at 3, so loading gives B, then A.
bool SaveEnterprise(sqlite3* db, const QXEnterpriseInfo& info) {
  if (!db) return false;
  return Write(db, "REPLACE INTO " + QXDBHelper::Quoted(kEnterpriseTable) + "(id,title,slogan) VALUES (?,?,?)",
               info.id, info.title, info.slogan);
}

bool SaveAdvert(sqlite3* db, const char* enterpriseId, const TADImages& image) {
  // A null id is refused because SQLite lets a UNIQUE column hold many NULLs: such rows would pile
  // up instead of replacing each other.
  if (!db || !enterpriseId) return false;
  return Write(db, "REPLACE INTO " + QXDBHelper::Quoted(kAdvertTable) + "(id,imageurl) values (?,?)",
               enterpriseId, image.url, nullptr);
}

bool LoadEnterprises(sqlite3* db, std::vector<QXEnterpriseInfo>* out) {
  out->clear();
  if (!db) return false;
  std::string sql = "SELECT id,title,slogan from " + QXDBHelper::Quoted(kEnterpriseTable) + " order by _id ASC";
  sqlite3_stmt* st = Prepare(db, sql);
  if (!st) return false;
  while (sqlite3_step(st) == SQLITE_ROW) {
    QXEnterpriseInfo info;
    std::memset(&info, 0, sizeof info);
    CopyColumn(st, 0, info.id, sizeof info.id);
    CopyColumn(st, 1, info.title, sizeof info.title);
    CopyColumn(st, 2, info.slogan, sizeof info.slogan);
    out->push_back(info);
  }
  sqlite3_finalize(st);
  return true;
}

bool LoadAdverts(sqlite3* db, std::vector<QXAdvertRow>* out) {
  out->clear();
  if (!db) return false;
  std::string sql = "SELECT id,imageurl from " + QXDBHelper::Quoted(kAdvertTable) + " order by _id ASC";
  sqlite3_stmt* st = Prepare(db, sql);
  if (!st) return false;
  while (sqlite3_step(st) == SQLITE_ROW) {
    QXAdvertRow row;
    // Only the image is zeroed: enterpriseId is a std::string, and overwriting its bytes would
    // corrupt it.
    std::memset(&row.image, 0, sizeof row.image);
    const unsigned char* id = sqlite3_column_text(st, 0);
    row.enterpriseId = id ? reinterpret_cast<const char*>(id) : "";
    CopyColumn(st, 1, row.image.url, sizeof row.image.url);
    out->push_back(row);
  }
  sqlite3_finalize(st);
  return true;
}

// With rows a, b, c and current enterprise "B", pick is 1 and the order becomes b, a, c. With no
// match pick stays 2, giving c, a, b.
void PutCurrentFirst(std::vector<QXAdvertRow>* rows, const char* currentEnterprise) {
  if (rows->size() < 2) return;
  size_t pick = rows->size() - 1;
  if (currentEnterprise && *currentEnterprise) {
    for (size_t i = 0; i < rows->size(); ++i) {
      if (strcasecmp((*rows)[i].enterpriseId.c_str(), currentEnterprise) == 0) {
        pick = i;
        break;
      }
    }
  }
  // A copy, not a reference, because the erase below shifts the elements.
  QXAdvertRow first = (*rows)[pick];
  rows->erase(rows->begin() + static_cast<long>(pick));
  rows->insert(rows->begin(), first);
}

}  // namespace QXEnterpriseStore
