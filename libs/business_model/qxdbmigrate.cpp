// The migration ladder of the local databases. Each step runs in its own savepoint and writes
// its version there, so a failing step leaves the database exactly as it was, at the version
// it started from. Steps touch only the user database; tables a user never had (a handler
// that never ran) are skipped, not failed.
//
//   0 -> 13   new file: "qalist"/"AnswerList" gone, version 13 ("cacheinfo" comes on open)
//   n -> n+1  one step each, below; 8 -> 9 has no statement
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "libs/business_model/qxcontenttables.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"

namespace {

struct StmtCloser {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtCloser>;
struct ValueFree {
  void operator()(sqlite3_value* v) const { sqlite3_value_free(v); }
};
using Value = std::unique_ptr<sqlite3_value, ValueFree>;
using Row = std::vector<Value>;

Stmt Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "db fail! %s (%s)", sql.c_str(), sqlite3_errmsg(db));
    sqlite3_finalize(s);
    return Stmt();
  }
  return Stmt(s);
}

bool StepDone(sqlite3* db, sqlite3_stmt* s) {
  int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE) return true;
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_step %s failed.error:%s", sqlite3_sql(s),
        sqlite3_errmsg(db));
  return false;
}

// Every row of a query, copied column by column, whatever the table's layout.
bool ReadRows(sqlite3* db, const std::string& sql, std::vector<Row>* rows) {
  Stmt s = Prepare(db, sql);
  if (!s) return false;
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    Row row;
    int n = sqlite3_column_count(s.get());
    for (int i = 0; i < n; ++i) row.emplace_back(sqlite3_value_dup(sqlite3_column_value(s.get(), i)));
    rows->push_back(std::move(row));
  }
  return rc == SQLITE_DONE;
}

sqlite3_value* At(const Row& row, int i) {
  return i >= 0 && i < static_cast<int>(row.size()) ? row[i].get() : nullptr;
}

void BindValue(sqlite3_stmt* s, int index, sqlite3_value* v) {
  if (v) sqlite3_bind_value(s, index, v);
  else sqlite3_bind_null(s, index);
}

bool HasId(const Row& row) {
  sqlite3_value* id = At(row, 1);
  return id && sqlite3_value_type(id) != SQLITE_NULL;
}

// Writes positions 1..32 of an old content row into the version-5 "courseAll".
bool PutCourseRow(sqlite3* db, const Row& row) {
  std::string cols, marks;
  for (int i = 0; i < qxcontent::kCourseAllV5Count; ++i) {
    cols += (i ? "," : "") + std::string(qxcontent::kCourseAllV5[i]);
    marks += i ? ",?" : "?";
  }
  Stmt s = Prepare(db, "INSERT OR REPLACE INTO courseAll(" + cols + ") VALUES(" + marks + ")");
  if (!s) return false;
  for (int i = 0; i < qxcontent::kCourseAllV5Count; ++i) BindValue(s.get(), i + 1, At(row, i + 1));
  return StepDone(db, s.get());
}

// Runs a statement with bound values on a table, skipping a table the user never had.
bool OnTable(sqlite3* db, const char* table, const std::string& sql) {
  if (!QXDBHelper::TableExists(db, table)) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I, "no table %s: step skipped", table);
    return true;
  }
  return QXDBHelper::Exec(db, sql);
}

bool AddColumn(sqlite3* db, const char* table, const char* column, const char* type) {
  if (!QXDBHelper::TableExists(db, table) || QXDBHelper::ColumnExists(db, table, column))
    return true;
  return QXDBHelper::Exec(db, std::string("ALTER TABLE ") + QXDBHelper::Quoted(table) +
                                  " ADD COLUMN " + column + " " + type + ";");
}

bool DropTables(sqlite3* db) {
  std::vector<std::string> names;
  {
    Stmt s = Prepare(db,
                     "SELECT name FROM sqlite_master WHERE type='table' AND name <> "
                     "'sqlite_sequence' ORDER BY name;");
    if (!s) return false;
    while (sqlite3_step(s.get()) == SQLITE_ROW)
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
  }
  bool ok = true;
  for (const std::string& name : names) {
    // Names come from the file: quote them as they stand, doubling any quote.
    std::string q = "\"";
    for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    q += "\"";
    ok = QXDBHelper::Exec(db, "DROP TABLE " + q + ";") && ok;
  }
  return ok && !names.empty();
}

// Step to 5: favourites and downloads are read out whole, every table is dropped, and they
// are written back into the version-5 layouts: content rows into "courseAll", ids into
// "favorites", course and courseware download records into the download tables.
bool CarryOver(sqlite3* db) {
  std::vector<Row> favs, classes, wares;
  if (QXDBHelper::TableExists(db, "favorites") &&
      !ReadRows(db, "SELECT * FROM favorites ORDER BY _id ASC", &favs))
    return false;
  if (QXDBHelper::TableExists(db, "download_class") &&
      !ReadRows(db, "SELECT * FROM download_class ORDER BY _id ASC", &classes))
    return false;
  if (QXDBHelper::TableExists(db, "download_courseware") &&
      !ReadRows(db, "SELECT * FROM download_courseware ORDER BY _id ASC", &wares))
    return false;
  DropTables(db);
  if (!qxcontent::CreateCourseAll(db, false) || !qxcontent::CreateDownloadTables(db)) return false;
  // Old download rows: the content columns, then the status at position 33.
  const int kStatus = 33;
  for (const Row& row : classes) {
    if (!HasId(row)) continue;
    Stmt s = Prepare(db, "REPLACE INTO download_class(id,status) VALUES (?,?)");
    if (!s || !PutCourseRow(db, row)) return false;
    BindValue(s.get(), 1, At(row, 1));
    BindValue(s.get(), 2, At(row, kStatus));
    if (!StepDone(db, s.get())) return false;
  }
  for (const Row& row : wares) {
    if (!HasId(row)) continue;
    Stmt s = Prepare(db,
                     "REPLACE INTO download_courseware(id,checkstatus,setid) VALUES (?,?,?)");
    if (!s || !PutCourseRow(db, row)) return false;
    BindValue(s.get(), 1, At(row, 1));
    BindValue(s.get(), 2, At(row, kStatus));
    BindValue(s.get(), 3, At(row, qxcontent::kSetIdColumn));
    if (!StepDone(db, s.get())) return false;
  }
  if (!favs.empty()) {
    if (!qxcontent::CreateFavorites(db)) return false;
    for (const Row& row : favs) {
      if (!HasId(row)) continue;
      Stmt s = Prepare(db, "REPLACE INTO favorites(id) VALUES (?)");
      if (!s || !PutCourseRow(db, row)) return false;
      BindValue(s.get(), 1, At(row, 1));
      if (!StepDone(db, s.get())) return false;
    }
  }
  return true;
}

// Step 5 to 6: "download_courseware" rebuilt with id, check status and set id.
bool RebuildCourseware(sqlite3* db) {
  if (!QXDBHelper::Exec(db, "DROP TABLE IF EXISTS myinfo;")) return false;
  if (!QXDBHelper::TableExists(db, "download_courseware")) return true;
  std::vector<Row> rows;
  if (!ReadRows(db, "SELECT * FROM download_courseware ORDER BY _id ASC", &rows)) return false;
  if (!QXDBHelper::Exec(db, "DROP TABLE IF EXISTS download_courseware;") ||
      !QXDBHelper::Exec(db,
                        "CREATE TABLE IF NOT EXISTS download_courseware(_id INTEGER PRIMARY KEY "
                        "AUTOINCREMENT, id TEXT UNIQUE, checkstatus INTEGER, setid TEXT)"))
    return false;
  for (const Row& row : rows) {
    if (!HasId(row)) continue;
    Stmt s = Prepare(db, "REPLACE INTO download_courseware(id,checkstatus,setid) VALUES (?,?,?) ;");
    if (!s) return false;
    BindValue(s.get(), 1, At(row, 1));
    BindValue(s.get(), 2, At(row, 2));
    BindValue(s.get(), 3, At(row, 3));
    if (!StepDone(db, s.get())) return false;
  }
  return true;
}

// The package address of a courseware: the learning server's folder and the package page.
std::string PackageUrl(const std::string& server, const std::string& id) {
  std::string base = server.substr(0, 99);
  size_t slash = base.size() > 1 ? base.find_last_of('/') : std::string::npos;
  if (slash != std::string::npos && slash >= 1) base = base.substr(0, slash + 1);
  return base + "ContentHandler/GetCoursePackage?id=" + QXGlobal::EncodeString(id);
}

// Step 6 to 7: new download columns, statuses reset, web coursewares need no unpacking.
bool DownloadColumns(sqlite3* db) {
  if (!AddColumn(db, "courseAll", "downloadurl", "TEXT") ||
      !AddColumn(db, "download_courseware", "decompressed", "INTEGER") ||
      !AddColumn(db, "download_courseware", "entryfilepath", "TEXT") ||
      !AddColumn(db, "download_courseware", "localfilepath", "TEXT") ||
      !OnTable(db, "download_class", "UPDATE download_class SET status=0;") ||
      !OnTable(db, "download_courseware", "UPDATE download_courseware SET checkstatus=1;") ||
      !OnTable(db, "download_courseware", "UPDATE download_courseware SET decompressed=1;"))
    return false;
  if (!QXDBHelper::TableExists(db, "courseAll")) return true;
  std::vector<Row> rows;
  if (!ReadRows(db, "SELECT id, type FROM courseAll WHERE model = 1", &rows)) return false;
  bool wares = QXDBHelper::TableExists(db, "download_courseware");
  std::string server = QXSettings::GetInstance()->GetServerUrl();
  for (const Row& row : rows) {
    sqlite3_value* id = At(row, 0);
    if (!id || sqlite3_value_type(id) == SQLITE_NULL) continue;
    const unsigned char* type = sqlite3_value_text(At(row, 1));
    bool web = type && std::string(reinterpret_cast<const char*>(type)) == "text/html";
    if (wares) {
      Stmt s = Prepare(db, "UPDATE download_courseware SET decompressed=? WHERE id=?; ");
      if (!s) return false;
      sqlite3_bind_int(s.get(), 1, web ? 0 : 1);
      BindValue(s.get(), 2, id);
      if (!StepDone(db, s.get())) return false;
    }
    if (!server.empty()) {
      Stmt s = Prepare(db, "UPDATE courseAll SET downloadurl=? WHERE id=?;");
      if (!s) return false;
      std::string url = PackageUrl(server, reinterpret_cast<const char*>(sqlite3_value_text(id)));
      sqlite3_bind_text(s.get(), 1, url.c_str(), -1, SQLITE_TRANSIENT);
      BindValue(s.get(), 2, id);
      if (!StepDone(db, s.get())) return false;
    }
  }
  return true;
}

// Step 7 to 8: local paths become bare file names (the download folder is found anew).
bool FileNames(sqlite3* db) {
  if (!AddColumn(db, "courseAll", "markpicurl", "TEXT")) return false;
  if (!QXDBHelper::TableExists(db, "download_courseware")) return true;
  std::vector<Row> rows;
  if (!ReadRows(db, "SELECT id, localfilepath FROM download_courseware ", &rows)) return false;
  for (const Row& row : rows) {
    const unsigned char* text = sqlite3_value_text(At(row, 1));
    if (!text) continue;
    std::string path(reinterpret_cast<const char*>(text));
    size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) continue;
    Stmt s = Prepare(db, "UPDATE download_courseware SET localfilepath=? WHERE id=?; ");
    if (!s) return false;
    std::string name = path.substr(cut + 1);
    sqlite3_bind_text(s.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
    BindValue(s.get(), 2, At(row, 0));
    if (!StepDone(db, s.get())) return false;
  }
  return true;
}

bool RunStep(sqlite3* db, int type, int target) {
  if (type != 1) return true;  // the root database only records its version
  switch (target) {
    case 0:  // a new file
    case 2:
    case 3:
      return QXDBHelper::Exec(db, "DROP TABLE IF EXISTS qalist; DROP TABLE IF EXISTS AnswerList;");
    case 4: DropTables(db); return true;
    case 5: return CarryOver(db);
    case 6: return RebuildCourseware(db);
    case 7: return DownloadColumns(db);
    case 8: return FileNames(db);
    case 9: return true;
    case 10:
      return AddColumn(db, "qalist", "categorytitle", "TEXT") &&
             AddColumn(db, "qalist", "categoryid", "TEXT");
    case 11: return AddColumn(db, "category", "subscribe", "INTEGER DEFAULT 0");
    case 12: return QXDBHelper::Exec(db, "DROP TABLE IF EXISTS contacts_recent;");
    case 13:
      return AddColumn(db, "trainlist", "roomjid", "TEXT") &&
             AddColumn(db, "trainlist", "roomid", "TEXT") &&
             AddColumn(db, "trainlist", "roompwd", "TEXT");
    default: return true;
  }
}

}  // namespace

bool QXDBHelper::Upgrade(sqlite3* db, int oldVersion) {
  if (!db || oldVersion < 0 || oldVersion >= kVersion) return false;
  bool fresh = oldVersion == 0;
  int target = fresh ? kVersion : oldVersion + 1;
  if (!Exec(db, "SAVEPOINT qx_migrate;")) return false;
  bool ok = RunStep(db, m_type, fresh ? 0 : target) &&
            Exec(db, "PRAGMA user_version = " + std::to_string(target) + ";");
  if (ok && Exec(db, "RELEASE qx_migrate;")) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I, "db version %d -> %d", oldVersion, target);
    return true;
  }
  Exec(db, "ROLLBACK TO qx_migrate;");
  Exec(db, "RELEASE qx_migrate;");
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "db migration %d -> %d failed; kept %d", oldVersion,
        target, oldVersion);
  return false;
}

bool QXDBHelper::DeleteAllTables(sqlite3* db) {
  if (!db || !Exec(db, "SAVEPOINT qx_drop;")) return false;
  bool dropped = DropTables(db);
  Exec(db, "RELEASE qx_drop;");
  return dropped;
}
