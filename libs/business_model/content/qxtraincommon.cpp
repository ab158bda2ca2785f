// The shared pieces of the training-class handlers.
#include "libs/business_model/content/qxtraincommon.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxsession.h"
#include "libs/tools/qxlogger.h"

namespace qxtrain {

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
    m_db = nullptr;
  }
}

Transaction::~Transaction() {
  if (!m_db) return;
  if (!QXDBHelper::Exec(m_db, "COMMIT TRANSACTION;")) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "COMMIT TRANSACTION failed.error:%s", sqlite3_errmsg(m_db));
    QXDBHelper::Exec(m_db, "ROLLBACK TRANSACTION;");
  }
}

}  // namespace qxtrain
