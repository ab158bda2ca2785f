// The handler template's non-template work: requests by type, paging, the cache table and
// its "cacheinfo" entry, offline answers and reply processing.
//
// A cache table holds the rows of one parameter set at a time: page 1 (or an unpaged reply)
// empties the table together with every "cacheinfo" entry of that table, and the answer's
// entry is written anew. So a type-1 or offline answer, which needs an entry for exactly its
// own parameters, can never serve the rows of another query.
#include "libs/business_model/qxhandler.h"

#include <sqlite3.h>
#include <strings.h>
#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/clock.h"

namespace {

// TinyXML's QueryIntAttribute without its sscanf: leading spaces and a sign, then at least
// one digit; what follows the digits is ignored, as there. Out of int's range fails.
bool IntAttribute(const TiXmlElement* e, const char* name, int* out) {
  const char* text = e->Attribute(name);
  if (!text) return false;
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  const char* digits = text + (*text == '-' || *text == '+');
  if (*digits < '0' || *digits > '9') return false;
  errno = 0;
  const long v = std::strtol(text, nullptr, 10);
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

TiXmlElement* QXFirstItem(TiXmlElement* root) { return root ? root->FirstChildElement("item") : nullptr; }
TiXmlElement* QXNextItem(TiXmlElement* e) { return e ? e->NextSiblingElement("item") : nullptr; }

QXHandlerBase::QXHandlerBase() = default;

QXHandlerBase::~QXHandlerBase() {
  m_pListener = nullptr;
  m_pSession.reset();
  FinalizeStatements();
}

void QXHandlerBase::FinalizeStatements() {
  // Rows held for a connection that goes would go with its open transaction.
  m_pending.rows = 0;
  m_pending.values.clear();
  m_pending.texts.clear();
  for (TStatement& s : m_stmts) sqlite3_finalize(s.stmt);
  m_stmts.clear();
  if (m_stmtDb) QXDBHelper::RemoveCloseListener(this);
  m_stmtDb = nullptr;
  m_createdVersion = -1;
}

void QXHandlerBase::OnConnectionClosing(sqlite3* db) {
  if (db == m_stmtDb) FinalizeStatements();
}

int QXHandlerBase::SchemaVersion(sqlite3* db) {
  sqlite3_stmt* stmt = Statement(db, "PRAGMA schema_version");
  if (!stmt) return -1;
  int version = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
  sqlite3_reset(stmt);
  return version;
}

sqlite3_stmt* QXHandlerBase::Statement(sqlite3* db, const char* sql) {
  if (!db || !sql) return nullptr;
  if (db != m_stmtDb) {
    FinalizeStatements();
    m_stmtDb = db;
    QXDBHelper::AddCloseListener(this);
  }
  for (size_t i = 0; i < m_stmts.size(); ++i) {
    if (std::strcmp(m_stmts[i].sql.c_str(), sql) != 0) continue;
    // Rows of a page ask for the same statement over and over: keep it in front.
    if (i > 0) std::swap(m_stmts[i], m_stmts[0]);
    sqlite3_stmt* stmt = m_stmts[0].stmt;
    // Callers reset after use; an idle statement needs no second reset.
    if (sqlite3_stmt_busy(stmt)) sqlite3_reset(stmt);
    if (sqlite3_bind_parameter_count(stmt) > 0) sqlite3_clear_bindings(stmt);
    return stmt;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "prepare %s failed.error:%s", sql, sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    return nullptr;
  }
  m_stmts.push_back({sql, stmt});
  return stmt;
}

namespace {

// Whether a failing statement of insert backs out the rows it wrote (or none fail for a
// constraint), so a group that fails may be written again row by row.
bool Groupable(const char* insert) {
  static const char* const kHeads[] = {"INSERT INTO ", "REPLACE INTO ", "INSERT OR REPLACE INTO ",
                                       "INSERT OR IGNORE INTO "};
  for (const char* head : kHeads) {
    if (strncasecmp(insert, head, std::strlen(head)) == 0) return true;
  }
  return false;
}

}  // namespace

void QXHandlerBase::PutRow(sqlite3* db, const char* insert, std::initializer_list<TRowValue> values) {
  if (!db || !insert) return;
  TPendingRows& p = m_pending;
  const bool same = db == p.db && values.size() == p.columns && p.insert == insert;
  if (!same) {
    FlushRows();
    p.db = db;
    p.insert = insert;
    p.columns = values.size();
    p.group.clear();
    // SQLite before 3.32 takes at most 999 values a statement.
    p.groupRows = p.columns > 0 ? static_cast<int>(std::min<size_t>(kRowsPerStep, 999 / p.columns)) : 1;
    if (p.groupRows < 2 || !Groupable(insert)) {
      p.groupRows = 1;
    } else {
      std::string row = ",(?";
      for (size_t c = 1; c < p.columns; ++c) row += ",?";
      row += ")";
      p.group = p.insert;
      for (int r = 1; r < p.groupRows; ++r) p.group += row;
    }
  }
  for (const TRowValue& v : values) {
    if (v.isNumber) {
      p.values.push_back({TPendingRows::kNumber, 0, 0, v.number});
    } else if (v.text) {
      p.values.push_back({TPendingRows::kText, p.texts.size(), v.size, 0});
      p.texts.append(v.text, v.size);
    } else {
      p.values.push_back({TPendingRows::kNull, 0, 0, 0});
    }
  }
  if (++p.rows == p.groupRows) FlushRows();
}

bool QXHandlerBase::FlushRows() {
  if (m_pending.rows == 0) return true;
  // Taken out first: a statement for another connection would let go of what is held.
  TPendingRows p;
  std::swap(p, m_pending);
  int written = 0;
  if (p.rows == p.groupRows && !p.group.empty()) {
    sqlite3_stmt* stmt = Statement(p.db, p.group.c_str());
    if (stmt && sqlite3_bind_parameter_count(stmt) == static_cast<int>(p.columns) * p.groupRows) {
      // A group that fails has backed out its rows; they are written one by one below.
      if (StepRows(stmt, p, 0, p.groupRows)) written = p.groupRows;
    } else {
      p.group.clear();  // not an insert of one row's values: never grouped again
    }
  }
  bool ok = true;
  for (int r = written; r < p.rows; ++r) {
    sqlite3_stmt* stmt = Statement(p.db, p.insert.c_str());
    const bool done = stmt && StepRows(stmt, p, r, 1);
    if (stmt && !done)
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", p.insert.c_str(), sqlite3_errmsg(p.db));
    ok = ok && done;
  }
  // Kept with its capacity for the next rows, unless the connection went meanwhile.
  p.rows = 0;
  p.values.clear();
  p.texts.clear();
  if (p.db == m_stmtDb && m_pending.rows == 0) std::swap(p, m_pending);
  return ok;
}

bool QXHandlerBase::StepRows(sqlite3_stmt* stmt, const TPendingRows& pending, int first, int rows) {
  const size_t from = static_cast<size_t>(first) * pending.columns;
  const size_t count = static_cast<size_t>(rows) * pending.columns;
  for (size_t i = 0; i < count; ++i) {
    const TPendingRows::TValue& v = pending.values[from + i];
    const int index = static_cast<int>(i) + 1;
    if (v.kind == TPendingRows::kText)
      sqlite3_bind_text(stmt, index, pending.texts.data() + v.offset, static_cast<int>(v.size), SQLITE_STATIC);
    else if (v.kind == TPendingRows::kNumber)
      sqlite3_bind_int64(stmt, index, v.number);
    else
      sqlite3_bind_null(stmt, index);
  }
  const bool done = sqlite3_step(stmt) == SQLITE_DONE;
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);  // the texts bound above are about to go
  return done;
}

QXSession* QXHandlerBase::Session() {
  if (!m_pSession) m_pSession.reset(new QXSession(this));
  return m_pSession.get();
}

bool QXHandlerBase::IsRunning() const { return m_pSession && m_pSession->IsRunning(); }

void QXHandlerBase::Cancel() {
  if (m_pSession) m_pSession->Cancel();
}

void QXHandlerBase::SetTableName(const char* name) {
  m_tableName = QXDBHelper::SafeTableName(name ? name : "");
}

sqlite3* QXHandlerBase::CheckTable() {
  QXDBHelper* helper = QXDBHelper::GetInstance(1);
  return helper ? helper->GetConnection() : nullptr;
}

sqlite3* QXHandlerBase::CheckTable(const char* name) {
  (void)name;
  sqlite3* db = CheckTable();
  if (!db || m_checkedInStore) return db;
  // Creating parses its statements every time; any change of the schema (a table dropped,
  // by anyone) moves the version, so an unchanged one means the tables are still there.
  int version = SchemaVersion(db);
  if (version >= 0 && version == m_createdVersion && m_tableName == m_createdTable) return db;
  m_createdVersion = -1;
  m_createdInTransaction = false;
  // Inside a transaction the tables may yet be rolled back: remember only committed ones
  // (OnSessionCmd remembers these once its transaction has committed).
  if (DoCreate(db)) {
    if (sqlite3_get_autocommit(db)) RememberCreated(db);
    else m_createdInTransaction = true;
  }
  return db;
}

void QXHandlerBase::RememberCreated(sqlite3* db) {
  m_createdVersion = SchemaVersion(db);
  m_createdTable = m_tableName;
  m_createdInTransaction = false;
}

sqlite3* QXHandlerBase::CheckRootTable() {
  QXDBHelper* helper = QXDBHelper::GetInstance(0);
  return helper ? helper->GetConnection() : nullptr;
}

bool QXHandlerBase::Request(int no, const char* params) {
  const char* p = params ? params : "";
  if (!IsValidUtf8(p, std::char_traits<char>::length(p))) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "handler %d: parameters are not UTF-8", no);
    return false;
  }
  if (Session()->IsRunning()) return false;
  if (!ChecksInCacheRead()) CheckTable(m_tableName.c_str());
  m_nCommand = no;
  m_nPageNo = 1;
  m_nTotal = 0;
  m_params = p;
  if (!m_bPaging) {
    if (QXGlobal::TheOne()->IsOffline() && !m_tableName.empty()) return DoOffline();
    return CommonRequest(no, m_params.c_str());
  }
  return CurrentRequest(m_params.c_str(), 1, m_nPageSize);
}

bool QXHandlerBase::CurrentRequest(const char* params, int pageNo, int pageSize) {
  (void)params;  // pages always follow the stored parameters
  // Request and RequestMore, its callers, have checked the table just before (a cache read
  // checks in CommonRequest).
  if (QXGlobal::TheOne()->IsOffline()) return DoOffline();
  std::string paged = m_params;
  if (!paged.empty()) paged += "&";
  paged += "pageno=" + std::to_string(pageNo) + "&pagesize=" + std::to_string(pageSize);
  return CommonRequest(m_nCommand, paged.c_str());
}

bool QXHandlerBase::CommonRequest(int no, const char* params) {
  QXSession* session = Session();
  if (session->IsRunning()) return false;
  QXString text(params ? params : "");
  if (m_nRequestType == 0 || m_tableName.empty()) {
    session->Command(no, text);
    return true;
  }
  sqlite3* db = CheckTable();
  bool answered = false;
  // The table check, the fill time and the rows come from one snapshot, read under one
  // lock; it ends before anybody is told.
  const bool read = RunStatement(db, "SAVEPOINT qx_cache_read");
  CheckTable(m_tableName.c_str());
  long cached = GetCacheTime();
  if (cached == 0) {
    // nothing stored for these parameters: ask
  } else if (GetCurrentTime() - cached > m_nCacheValidity || m_nRequestType == 2) {
    if (db && ItemCount() == 0) GetCacheItems(db);
  } else {
    m_nLastType = m_nRequestType;
    m_nRequestType = m_nFallbackType;
    answered = db && GetCacheItems(db);
  }
  if (read) RunStatement(db, "RELEASE qx_cache_read");
  if (db && m_createdInTransaction && sqlite3_get_autocommit(db)) RememberCreated(db);
  if (answered) {
    NotifyFinish(RESULT_OK);
    return true;
  }
  session->Command(no, text);
  return true;
}

bool QXHandlerBase::ChecksInCacheRead() const {
  return m_tableName.empty() || (m_nRequestType != 0 && !QXGlobal::TheOne()->IsOffline());
}

bool QXHandlerBase::RunStatement(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = Statement(db, sql);
  if (!stmt) return false;
  const bool done = sqlite3_step(stmt) == SQLITE_DONE;
  if (!done) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", sql, sqlite3_errmsg(db));
  sqlite3_reset(stmt);
  return done;
}

bool QXHandlerBase::RequestMore() {
  if (Session()->IsRunning()) return false;
  if (!ChecksInCacheRead()) CheckTable(m_tableName.c_str());
  if (!m_bPaging || m_nPageSize >= m_nTotal) return false;
  int pages = m_nTotal / m_nPageSize + (m_nTotal % m_nPageSize ? 1 : 0);
  if (m_nPageNo >= pages) return false;
  ++m_nPageNo;
  if (m_nLastType != m_nRequestType) m_nRequestType = m_nLastType;
  return CurrentRequest(m_params.c_str(), m_nPageNo, m_nPageSize);
}

bool QXHandlerBase::DoOffline() {
  sqlite3* db = CheckTable();
  if (!db) {
    NotifyFinish(RESULT_OFFLINE);
    return true;
  }
  // Only rows filled for exactly these parameters answer.
  bool found = GetCacheTime() != 0 && GetCacheItems(db);
  NotifyFinish(found ? RESULT_OK : RESULT_NO_NETWORK);
  return true;
}

bool QXHandlerBase::GetCacheItems(sqlite3* db) {
  ClearItems();
  if (!DoGetCacheItems(db)) return false;
  int pages = m_nTotal / m_nPageSize + (m_nTotal % m_nPageSize ? 1 : 0);
  m_bEnd = pages <= m_nPageNo;
  return true;
}

long QXHandlerBase::GetCurrentTime() { return static_cast<long>(qx::Clock::WallSeconds()); }

long QXHandlerBase::GetCacheTime() {
  if (m_tableName.empty()) return 0;
  sqlite3* db = CheckTable();
  if (!db) return 0;
  sqlite3_stmt* stmt = Statement(db, "SELECT time FROM cacheinfo WHERE tablename = ? AND cache = ?");
  if (!stmt) return 0;
  BindParam(stmt, 1, m_tableName.c_str());
  BindParam(stmt, 2, m_params.c_str());
  long time = 0;
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    if (text) time = std::strtol(reinterpret_cast<const char*>(text), nullptr, 10);
  }
  sqlite3_reset(stmt);
  return time;
}

bool QXHandlerBase::UpdateCacheTime() { return UpdateCacheTime(GetCurrentTime()); }

bool QXHandlerBase::UpdateCacheTime(long time) {
  if (m_tableName.empty()) return false;
  return UpdateCacheTime(CheckTable(), time);
}

bool QXHandlerBase::UpdateCacheTime(sqlite3* db, long time) {
  if (m_tableName.empty() || !db) return false;
  const char* sql = "INSERT OR REPLACE INTO cacheinfo(tablename,cache,time) VALUES(?,?,?)";
  sqlite3_stmt* stmt = Statement(db, sql);
  bool ok = false;
  if (stmt) {
    std::string t = std::to_string(time);
    BindParam(stmt, 1, m_tableName.c_str());
    BindParam(stmt, 2, m_params.c_str());
    BindParam(stmt, 3, t.c_str());
    ok = sqlite3_step(stmt) == SQLITE_DONE;
  }
  if (!ok) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed error = %s", sql, sqlite3_errmsg(db));
  if (stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);  // the text bound above dies here
  }
  return ok;
}

void QXHandlerBase::BindParam(sqlite3_stmt* stmt, int index, const char* text) {
  if (text) sqlite3_bind_text(stmt, index, text, -1, SQLITE_STATIC);
  else sqlite3_bind_null(stmt, index);
}

void QXHandlerBase::BindParam(sqlite3_stmt* stmt, int index, int value) {
  sqlite3_bind_int(stmt, index, value);
}

int QXHandlerBase::ResultHandle(unsigned int code) {
  switch (code) {
    case 0: return RESULT_OK;
    case SESSION_NO_NETWORK: return RESULT_NO_NETWORK;
    case SESSION_TIMEOUT: return RESULT_TIMEOUT;
    case SESSION_OFFLINE: return RESULT_OFFLINE;
    default: return RESULT_FAILED;
  }
}

void QXHandlerBase::DoClear() {
  ClearItems();
  if (m_tableName.empty()) return;
  sqlite3* db = CheckTable(m_tableName.c_str());
  if (!db) return;
  const std::string rows = "DELETE FROM " + QXDBHelper::Quoted(m_tableName);
  if (sqlite3_stmt* stmt = Statement(db, rows.c_str())) {
    if (sqlite3_step(stmt) != SQLITE_DONE)
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", rows.c_str(), sqlite3_errmsg(db));
    sqlite3_reset(stmt);
  }
  if (sqlite3_stmt* stmt = Statement(db, "DELETE FROM cacheinfo WHERE tablename = ?")) {
    BindParam(stmt, 1, m_tableName.c_str());
    if (sqlite3_step(stmt) != SQLITE_DONE)
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec cacheinfo delete failed.error:%s", sqlite3_errmsg(db));
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
}

void QXHandlerBase::NotifyFinish(int result) {
  IMUpdateDataListener* listener = m_pListener;
  void* userData = m_pUserData;
  if (listener) listener->OnUpdateDataFinish(userData, result);
}

void QXHandlerBase::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  m_nLastType = m_nRequestType;
  if (m_nRequestType != m_nFallbackType) m_nRequestType = m_nFallbackType;
  int result;
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  if (code != 0 || !root) {
    result = code != 0 ? ResultHandle(code) : RESULT_FAILED;
  } else {
    int err = -1, replyNo = -1;
    if (!IntAttribute(root, "errno", &err)) err = -1;
    if (!IntAttribute(root, "no", &replyNo)) replyNo = -1;
    if (replyNo != m_nCommand || static_cast<int>(no) != m_nCommand) {
      result = RESULT_OTHER_COMMAND;
    } else if (err != 0) {
      result = RESULT_FAILED;
    } else {
      if (m_bPaging) {
        int total = 0, page = 0;
        if (IntAttribute(root, "totalcount", &total) && total >= 0)
          m_nTotal = total;
        if (IntAttribute(root, "pageno", &page) && page >= 1)
          m_nPageNo = page;
        int pages = m_nTotal / m_nPageSize + (m_nTotal % m_nPageSize ? 1 : 0);
        m_bEnd = pages <= m_nPageNo;
      }
      // One transaction per answered page: clearing, the fill time and the rows land
      // together or not at all. The table check runs inside it, so its schema read shares
      // the transaction's locks instead of taking and dropping its own.
      sqlite3* db = m_tableName.empty() ? nullptr : CheckTable();
      if (db && !RunStatement(db, "BEGIN TRANSACTION")) {
        QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "BEGIN TRANSACTION failed.error:%s", sqlite3_errmsg(db));
        db = nullptr;
      }
      if (!m_tableName.empty()) CheckTable(m_tableName.c_str());
      // Nothing between here and the commit changes the schema: later checks of this
      // transaction (DoClear's) need not read it again.
      m_checkedInStore = db != nullptr;
      if (!m_bPaging || m_nPageNo == 1) DoClear();
      if (db) UpdateCacheTime(db, GetCurrentTime());
      else UpdateCacheTime();
      int count = root->FirstChild() ? PutItems(root, db) : 0;
      FlushRows();  // logged
      m_checkedInStore = false;
      if (db && !RunStatement(db, "COMMIT TRANSACTION")) {
        QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "COMMIT TRANSACTION failed.error:%s", sqlite3_errmsg(db));
        QXDBHelper::Exec(db, "ROLLBACK TRANSACTION;");
        m_createdInTransaction = false;
      } else if (db && m_createdInTransaction) {
        RememberCreated(db);
      }
      result = count > 0 ? RESULT_OK : RESULT_EMPTY;
    }
  }
  NotifyFinish(result);
}
