// The local databases: opening (the user's only for a known user, following that user),
// versioning, "cacheinfo" on every open, and the checked identifiers. The steps of the
// migration ladder are in qxdbmigrate.cpp.
#include "libs/business_model/qxdbhelper.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxmutex.h"
#include "platform/foundation/dataroot.h"

namespace {

QXMutex g_mutex;
QXDBHelper* pTHIS = nullptr;
QXDBHelper* pRootTHIS = nullptr;

const char kDbFile[] = "local.db";

std::vector<IMConnectionCloseListener*>& CloseListeners() {
  static auto* listeners = new std::vector<IMConnectionCloseListener*>();
  return *listeners;
}

bool IdentChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

QXDBHelper* QXDBHelper::GetInstance(int type) {
  if (type != 0 && type != 1) return nullptr;
  QXDBHelper** slot = type == 1 ? &pTHIS : &pRootTHIS;
  if (!*slot) {
    QXAutoLock lock(g_mutex);
    if (!*slot) *slot = new QXDBHelper(type);
  }
  return *slot;
}

void QXDBHelper::ResetForTesting() {
  if (pTHIS) pTHIS->CloseConnection();
  if (pRootTHIS) pRootTHIS->CloseConnection();
}

bool QXDBHelper::CurrentPath(std::string* path) const {
  if (m_type == 0) {
    *path = QXGlobal::TheOne()->GetRootDir().Utf8() + kDbFile;
    return true;
  }
  std::string dir;
  if (!QXGlobal::TheOne()->GetKnownUserDir(&dir)) return false;
  *path = dir + kDbFile;
  return true;
}

// Everything the database's path follows from. Building the path makes its folders, a stat
// each, and handlers ask for the connection several times a request: while the key stays the
// same the open connection answers at once.
bool QXDBHelper::PathKey(std::string* key) const {
  *key = qx::DataRootPath();
  if (m_type == 0) return true;
  QXGlobal* global = QXGlobal::TheOne();
  if (!global->IsOffline() && !global->HasSessionID()) return false;
  QXSettings* settings = QXSettings::GetInstance();
  *key += '\0';
  *key += settings->GetCustomer();
  *key += '\0';
  *key += settings->GetUserName();
  return true;
}

sqlite3* QXDBHelper::GetConnection() {
  std::string key;
  const bool known = PathKey(&key);
  if (m_db && known && key == m_key) return m_db;
  std::string path;
  if (!known || !CurrentPath(&path)) {
    // Nobody is signed in: the user database must not fall back on the root folder's file.
    CloseConnection();
    return nullptr;
  }
  if (!m_db || path != m_path) {
    CloseConnection();
    Open(path);
  }
  if (m_db) m_key = key;
  return m_db;
}

void QXDBHelper::Open(const std::string& path) {
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I, " db path :%s   type:%d", path.c_str(), m_type);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "QXDBHelper::GetConnection %s failed:%d", path.c_str(),
          rc);
    sqlite3_close(db);  // SQLite may hand back a half-made handle; never keep it
    return;
  }
  sqlite3_busy_timeout(db, 2000);
  // A cache: write-ahead logging without a sync per commit keeps a page write cheap, and a
  // crash can lose at most the last pages, never corrupt the file.
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  // A file that is not a database fails at its first read; treat it like a failed open.
  if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "QXDBHelper::GetConnection %s failed:%s", path.c_str(),
          sqlite3_errmsg(db));
    sqlite3_close(db);
    return;
  }
  m_db = db;
  m_path = path;
  Migrate();
  if (m_type == 1) CreateCacheTable(m_db);  // on every open: a dropped "cacheinfo" comes back
}

void QXDBHelper::AddCloseListener(IMConnectionCloseListener* listener) {
  std::vector<IMConnectionCloseListener*>& all = CloseListeners();
  if (listener && std::find(all.begin(), all.end(), listener) == all.end()) all.push_back(listener);
}

void QXDBHelper::RemoveCloseListener(IMConnectionCloseListener* listener) {
  std::vector<IMConnectionCloseListener*>& all = CloseListeners();
  all.erase(std::remove(all.begin(), all.end(), listener), all.end());
}

void QXDBHelper::CloseConnection() {
  if (!m_db) return;
  // Listeners remove themselves as they let go: tell a copy, skipping any already gone.
  const std::vector<IMConnectionCloseListener*> told = CloseListeners();
  for (IMConnectionCloseListener* listener : told) {
    const std::vector<IMConnectionCloseListener*>& now = CloseListeners();
    if (std::find(now.begin(), now.end(), listener) != now.end())
      listener->OnConnectionClosing(m_db);
  }
  sqlite3_close_v2(m_db);
  m_db = nullptr;
  m_path.clear();
  m_key.clear();
}

void QXDBHelper::Migrate() {
  int version = GetVersion(m_db);
  if (version >= kVersion) return;  // current, or newer than this client: leave it alone
  while (version < kVersion) {
    if (!Upgrade(m_db, version)) {
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "db stays at version %d", version);
      return;
    }
    version = version == 0 ? kVersion : version + 1;
  }
}

bool QXDBHelper::CreateCacheTable(sqlite3* db) {
  if (!db) return false;
  // Without a rowid the key is the table: every page stored writes one tree, not a table and
  // its key index (databases made before keep their form; both read and write alike).
  return Exec(db,
              "CREATE TABLE IF NOT EXISTS cacheinfo(tablename TEXT, cache TEXT, time TEXT, "
              "PRIMARY KEY (tablename, cache) ) WITHOUT ROWID");
}

int QXDBHelper::GetVersion(sqlite3* db) {
  if (!db) return 0;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA user_version;", -1, &stmt, nullptr) != SQLITE_OK) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "Failed to prepare statement: %s", sqlite3_errmsg(db));
    return 0;
  }
  int version = 0;
  if (sqlite3_step(stmt) == SQLITE_ROW) version = sqlite3_column_int(stmt, 0);
  sqlite3_finalize(stmt);
  return version;
}

bool QXDBHelper::ClearCacheTable() {
  sqlite3* db = GetConnection();
  if (!db) return false;
  if (!Exec(db, "DELETE FROM cacheinfo;")) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "Table update failed, err: %s", sqlite3_errmsg(db));
    return false;
  }
  return true;
}

std::string QXDBHelper::SafeTableName(const std::string& name) {
  bool plain = name.compare(0, 2, "h_") != 0;
  for (unsigned char c : name) plain = plain && IdentChar(c);
  if (plain) return name;
  static const char kHex[] = "0123456789abcdef";
  std::string out = "h_";
  for (unsigned char c : name) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string QXDBHelper::Quoted(const std::string& name) {
  return "\"" + SafeTableName(name) + "\"";
}

bool QXDBHelper::TableExists(sqlite3* db, const std::string& name) {
  if (!db) return false;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name = ?", -1,
                         &stmt, nullptr) != SQLITE_OK)
    return false;
  std::string safe = SafeTableName(name);
  sqlite3_bind_text(stmt, 1, safe.c_str(), -1, SQLITE_TRANSIENT);
  bool found = sqlite3_step(stmt) == SQLITE_ROW;
  sqlite3_finalize(stmt);
  return found;
}

bool QXDBHelper::ColumnExists(sqlite3* db, const std::string& table, const char* column) {
  if (!db) return false;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?", -1, &stmt,
                         nullptr) != SQLITE_OK)
    return false;
  std::string safe = SafeTableName(table);
  sqlite3_bind_text(stmt, 1, safe.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt, 2, column, -1, SQLITE_TRANSIENT);
  bool found = sqlite3_step(stmt) == SQLITE_ROW;
  sqlite3_finalize(stmt);
  return found;
}

bool QXDBHelper::Exec(sqlite3* db, const std::string& sql) {
  if (!db) return false;
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK) return true;
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", sql.c_str(),
        err ? err : "?");
  sqlite3_free(err);
  return false;
}
