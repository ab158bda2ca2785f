// The exam list handler: one exam by id, its row in "examlist", offline answers from there.
#include "libs/business_model/assessment/qxexamlist.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include <string>

#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxlogger.h"

namespace {

void Text(const TiXmlElement* e, const char* name, std::string& field) {
  if (const char* v = e->Attribute(name)) field = v;
}

void Int(const TiXmlElement* e, const char* name, int32_t& field) {
  int v = 0;
  if (e->QueryIntAttribute(name, &v) == TIXML_SUCCESS) field = v;
}

int8_t Flag(const TiXmlElement* e, const char* name) {
  int v = 0;
  e->QueryIntAttribute(name, &v);
  return static_cast<int8_t>(v);
}

const char* Column(sqlite3_stmt* s, int i) {
  const unsigned char* t = sqlite3_column_text(s, i);
  return t ? reinterpret_cast<const char*>(t) : "";
}

const char kColumns[] =
    "id,title,iscomplete,requirecount,uncompletecount,testscores,ranking,desc,category,"
    "viewanswer,usercompletecount,pubdate,questioncount,duration,remaintime,nindex,passmark,"
    "fullmark,rankurl,completetime";

}  // namespace

TExamListItem& TExamListItem::operator=(const TiXmlElement* e) {
  if (!e) return *this;
  Text(e, "id", id);
  Text(e, "title", title);
  iscomplete = Flag(e, "iscomplete");
  Int(e, "requirecount", requirecount);
  Int(e, "uncompletecount", uncompletecount);
  Int(e, "testscores", testscores);
  Int(e, "ranking", ranking);
  Text(e, "desc", desc);
  Text(e, "category", category);
  viewanswer = Flag(e, "viewanswer");
  Int(e, "usercompletecount", usercompletecount);
  Text(e, "pubdate", pubdate);
  Int(e, "questioncount", questioncount);
  Int(e, "duration", duration);
  remaintime = duration * 60;
  nindex = 0;
  Int(e, "passmark", passmark);
  Int(e, "fullmark", fullmark);
  Text(e, "rankurl", rankurl);
  Text(e, "completetime", completetime);
  return *this;
}

QXExamList::QXExamList() { SetPaging(0); }

bool QXExamList::GetExamById(const char* id) {
  if (IsRunning() || !id || !*id) return false;
  SetTableName(kTable);
  SetPaging(0);
  return Request(712, QXGlobal::Param("id", id).c_str());
}

bool QXExamList::DoCreate(sqlite3* db) {
  if (!db || m_tableName.empty()) return false;
  const std::string sql = "CREATE TABLE IF NOT EXISTS " + QXDBHelper::Quoted(m_tableName) +
                          "(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT UNIQUE,title TEXT,"
                          "iscomplete INTEGER,requirecount INTEGER,uncompletecount INTEGER,"
                          "testscores INTEGER,ranking INTEGER,desc TEXT,category TEXT,"
                          "viewanswer INTEGER,usercompletecount INTEGER,pubdate TEXT,"
                          "questioncount INTEGER,duration INTEGER,remaintime INTEGER,"
                          "nindex INTEGER,passmark INTEGER,fullmark INTEGER,rankurl TEXT,"
                          "completetime TEXT)";
  return QXDBHelper::Exec(db, sql);
}

bool QXExamList::DoPutItem(TiXmlElement* e, sqlite3* db, TExamListItem& item) {
  item = e;
  if (m_tableName.empty() || !db) return true;
  return WriteRow(db, item);
}

bool QXExamList::WriteRow(sqlite3* db, const TExamListItem& item) {
  const std::string sql = "REPLACE INTO " + QXDBHelper::Quoted(m_tableName) + "(" + kColumns +
                          ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
  sqlite3_stmt* s = Statement(db, sql.c_str());
  if (!s) return false;
  int i = 1;
  BindParam(s, i++, item.id.c_str());
  BindParam(s, i++, item.title.c_str());
  BindParam(s, i++, item.iscomplete);
  BindParam(s, i++, item.requirecount);
  BindParam(s, i++, item.uncompletecount);
  BindParam(s, i++, item.testscores);
  BindParam(s, i++, item.ranking);
  BindParam(s, i++, item.desc.c_str());
  BindParam(s, i++, item.category.c_str());
  BindParam(s, i++, item.viewanswer);
  BindParam(s, i++, item.usercompletecount);
  BindParam(s, i++, item.pubdate.c_str());
  BindParam(s, i++, item.questioncount);
  BindParam(s, i++, item.duration);
  BindParam(s, i++, item.remaintime);
  BindParam(s, i++, item.nindex);
  BindParam(s, i++, item.passmark);
  BindParam(s, i++, item.fullmark);
  BindParam(s, i++, item.rankurl.c_str());
  BindParam(s, i++, item.completetime.c_str());
  const bool ok = sqlite3_step(s) == SQLITE_DONE;
  if (!ok) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);  // the bound texts belong to item
  return ok;
}

bool QXExamList::DoGetCacheItems(sqlite3* db) {
  if (!db || m_tableName.empty()) return false;
  const std::string sql =
      std::string("SELECT ") + kColumns + " FROM " + QXDBHelper::Quoted(m_tableName) + " ORDER BY _id ASC";
  sqlite3_stmt* s = Statement(db, sql.c_str());
  if (!s) return false;
  QXAutoLock lock(m_lock);
  m_items.clear();
  while (sqlite3_step(s) == SQLITE_ROW) {
    TExamListItem r;
    int i = 0;
    r.id = Column(s, i++);
    r.title = Column(s, i++);
    r.iscomplete = static_cast<int8_t>(sqlite3_column_int(s, i++));
    r.requirecount = sqlite3_column_int(s, i++);
    r.uncompletecount = sqlite3_column_int(s, i++);
    r.testscores = sqlite3_column_int(s, i++);
    r.ranking = sqlite3_column_int(s, i++);
    r.desc = Column(s, i++);
    r.category = Column(s, i++);
    r.viewanswer = static_cast<int8_t>(sqlite3_column_int(s, i++));
    r.usercompletecount = sqlite3_column_int(s, i++);
    r.pubdate = Column(s, i++);
    r.questioncount = sqlite3_column_int(s, i++);
    r.duration = sqlite3_column_int(s, i++);
    r.remaintime = sqlite3_column_int(s, i++);
    r.nindex = sqlite3_column_int(s, i++);
    r.passmark = sqlite3_column_int(s, i++);
    r.fullmark = sqlite3_column_int(s, i++);
    r.rankurl = Column(s, i++);
    r.completetime = Column(s, i++);
    m_items.append(r);
  }
  sqlite3_reset(s);
  m_nTotal = m_items.size();
  return m_items.size() > 0;
}
