// The shared pieces of the training-class handlers.
#include "libs/business_model/content/qxtraincommon.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsession.h"
#include "libs/tools/qxlogger.h"

namespace qxtrain {

// Sorts replies into result codes and wraps the XML and SQLite calls the training handlers repeat.
// CheckReply separates transfer failures, foreign replies and server errors, in that order, and
// uses TransportResult for the first. The paging helpers share PageCount, so network pages and
// cached lists reckon the last page alike. Transaction brackets a group of statements by its own
// lifetime, while StepWrite handles a single write inside it.
int TransportResult(unsigned int code) {
  if (code == SESSION_NO_NETWORK) return RESULT_NO_NETWORK;
  if (code == SESSION_OFFLINE) return RESULT_OFFLINE;
  return RESULT_TIMEOUT;
}

int PassThroughError(int err) {
  switch (err) {
    case -14: case -26: case -30: case -31: case -32: case -33:
      return err;
    default:
      return RESULT_FAILED;
  }
}

// On true, result is left unset and the caller must assign it; on false it always holds the code
// to report.
bool CheckReply(unsigned int no, unsigned int code, const TiXmlElement* root, int expected,
                int (*mapError)(int), int& result) {
  int err = 0, replyNo = 0;
  if (code != 0) {
    result = TransportResult(code);
  } else if (!root || root->QueryIntAttribute("errno", &err) != TIXML_SUCCESS) {
    result = RESULT_OTHER_COMMAND;
  } else if (root->QueryIntAttribute("no", &replyNo) != TIXML_SUCCESS || replyNo != expected ||
             static_cast<int>(no) != expected) {
    result = RESULT_OTHER_COMMAND;
  } else if (err != 0) {
    // Reached only once the reply is known to answer expected, so mapError never sees another
    // command's error.
    result = mapError ? mapError(err) : RESULT_FAILED;
  } else {
    return true;
  }
  return false;
}

bool AskById(std::unique_ptr<QXSession>& session, IMNotifySession* owner, unsigned int no, const std::string& id) {
  if (!session) session.reset(new QXSession(owner));
  if (session->IsRunning()) return false;
  session->Command(no, QXString(QXGlobal::Param("id", id).c_str()));
  return true;
}

// Rounds up: 45 rows at 20 a page make 3 pages, 40 make 2, and 0 make none. pageSize must not be
// 0.
int PageCount(int total, int pageSize) { return total / pageSize + (total % pageSize ? 1 : 0); }

void ReadPaging(const TiXmlElement* root, int pageSize, int& total, int& pageNo, bool& end) {
  int t = 0, p = 0;
  if (root->QueryIntAttribute("totalcount", &t) == TIXML_SUCCESS && t >= 0) total = t;
  if (root->QueryIntAttribute("pageno", &p) == TIXML_SUCCESS && p >= 1) pageNo = p;
  // With 45 rows at 20 a page, page 2 is not the end and page 3 is. A total of 0 gives 0 pages, so
  // page 1 already ends the list.
  end = pageNo >= PageCount(total, pageSize);
}

void WholeCacheListed(int total, int pageSize, int& pageNo, bool& end) {
  int pages = PageCount(total, pageSize);
  // 45 cached rows at 20 a page give page 3; an empty cache still counts as page 1.
  pageNo = pages > 0 ? pages : 1;
  end = true;  // no next page to ask for
}

// table goes into the SQL as it stands, so the caller passes it already quoted, as DoCreate does.
bool ForgetStoredPasswords(sqlite3* db, const std::string& table) {
  return QXDBHelper::Exec(db, "UPDATE " + table + " SET roompwd = '' WHERE roompwd <> ''");
}

bool StepRow(sqlite3_stmt* stmt) { return sqlite3_step(stmt) == SQLITE_ROW; }

bool StepWrite(sqlite3* db, sqlite3_stmt* stmt, const std::string& sql) {
  bool done = sqlite3_step(stmt) == SQLITE_DONE;
  // The message is read before the reset, while it still describes this step.
  if (!done) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_step %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
  sqlite3_reset(stmt);
  // sqlite3_reset keeps bound values, so they are cleared separately before the statement is used
  // again.
  sqlite3_clear_bindings(stmt);
  return done;
}

void ReadText(const TiXmlElement* e, const char* name, std::string& field) {
  if (const char* v = e ? e->Attribute(name) : nullptr) field = v;
}

int ReadInt(const TiXmlElement* e, const char* name) {
  int v = 0;
  if (!e || e->QueryIntAttribute(name, &v) != TIXML_SUCCESS) return 0;
  return v;
}

std::string ColumnText(sqlite3_stmt* stmt, int col) {
  const unsigned char* t = sqlite3_column_text(stmt, col);
  return t ? reinterpret_cast<const char*>(t) : "";
}

Transaction::Transaction(sqlite3* db) : m_db(db) {
  if (m_db && !QXDBHelper::Exec(m_db, "BEGIN TRANSACTION;")) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "BEGIN TRANSACTION failed.error:%s", sqlite3_errmsg(m_db));
    // Without a transaction of its own the destructor must not commit. SQLite refuses a BEGIN
    // inside an open transaction, for instance, and that outer one stays for its owner to end.
    m_db = nullptr;
  }
}

Transaction::~Transaction() {
  if (!m_db) return;
  if (!QXDBHelper::Exec(m_db, "COMMIT TRANSACTION;")) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "COMMIT TRANSACTION failed.error:%s", sqlite3_errmsg(m_db));
    // A failed COMMIT can leave the transaction open, which would make the next BEGIN on this
    // connection fail.
    QXDBHelper::Exec(m_db, "ROLLBACK TRANSACTION;");
  }
}

}  // namespace qxtrain
