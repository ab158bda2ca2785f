// The user's training classes. As with the class lists, only a successful first page
// replaces the cache, and room passwords never reach the disk.
#include "libs/business_model/content/qxmytrainlist.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include "libs/business_model/content/qxtraincommon.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxlogger.h"

namespace {

const char kTable[] = "mytrainlist";
const char kColumns[] =
    "id,title,image,trainnumber,mode,traintime,desc,roomjid,roomid,roompwd,tablist,organizer,address,state,"
    "object,business,category,remark";
enum { kListNo = 2120, kInfoNo = 2121 };

}  // namespace

// ---- TMyTrainItem

TMyTrainItem::~TMyTrainItem() { Cancel(); }

TMyTrainItem& TMyTrainItem::operator=(const TMyTrainItem& o) {
  if (this == &o) return *this;
  id = o.id; title = o.title; image = o.image; trainnumber = o.trainnumber; mode = o.mode;
  traintime = o.traintime; desc = o.desc; roomjid = o.roomjid; roomid = o.roomid; roompwd = o.roompwd;
  tablist = o.tablist; organizer = o.organizer; address = o.address; state = o.state; object = o.object;
  business = o.business; category = o.category; remark = o.remark;
  return *this;
}

TMyTrainItem& TMyTrainItem::operator=(const TiXmlElement* e) {
  if (!e) return *this;
  using qxtrain::ReadText;
  ReadText(e, "id", id);
  ReadText(e, "title", title);
  ReadText(e, "image", image);
  ReadText(e, "trainnumber", trainnumber);
  ReadText(e, "mode", mode);
  ReadText(e, "traintime", traintime);
  ReadText(e, "description", desc);
  ReadText(e, "roomjid", roomjid);
  ReadText(e, "roomid", roomid);
  ReadText(e, "roompwd", roompwd);
  ReadText(e, "tablist", tablist);
  ReadText(e, "organizer", organizer);
  ReadText(e, "address", address);
  ReadText(e, "state", state);
  ReadText(e, "object", object);
  ReadText(e, "business", business);
  ReadText(e, "category", category);
  ReadText(e, "remark", remark);
  return *this;
}

void TMyTrainItem::bindItem(sqlite3_stmt* s) const {
  const std::string* fields[] = {&id, &title, &image, &trainnumber, &mode, &traintime, &desc, &roomjid, &roomid};
  int i = 0;
  for (const std::string* f : fields) sqlite3_bind_text(s, ++i, f->c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, ++i, "", -1, SQLITE_STATIC);  // the room password stays in memory
  const std::string* rest[] = {&tablist, &organizer, &address, &state, &object, &business, &category, &remark};
  for (const std::string* f : rest) sqlite3_bind_text(s, ++i, f->c_str(), -1, SQLITE_TRANSIENT);
}

void TMyTrainItem::fetchItem(sqlite3_stmt* s) {
  std::string* fields[] = {&id, &title, &image, &trainnumber, &mode, &traintime, &desc, &roomjid, &roomid,
                           &roompwd, &tablist, &organizer, &address, &state, &object, &business, &category, &remark};
  int col = 0;
  for (std::string* f : fields) *f = qxtrain::ColumnText(s, col++);
}

void TMyTrainItem::Cancel() {
  if (m_pSession) m_pSession->Cancel();
}

bool TMyTrainItem::RequestInfo() {
  return !id.empty() && qxtrain::AskById(m_pSession, this, kInfoNo, id);
}

void TMyTrainItem::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  int result;
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  if (qxtrain::CheckReply(no, code, root, kInfoNo, qxtrain::PassThroughError, result)) {
    TiXmlElement* item = root->FirstChildElement("item");
    if (item) *this = static_cast<const TiXmlElement*>(item);
    result = item ? RESULT_OK : RESULT_EMPTY;
  }
  if (IMUpdateDataListener* l = m_pListener) l->OnUpdateDataFinish(m_pUserData, result);
}

// ---- QXMyTrainList

QXMyTrainList::QXMyTrainList() {
  SetTableName(kTable);
  SetPaging(1);
}

QXMyTrainList::~QXMyTrainList() { Cancel(); }

bool QXMyTrainList::GetMyTrainList() {
  if (IsRunning()) return false;
  if (QXGlobal::TheOne()->IsOffline()) {
    LoadFromDB();
    NotifyFinish(RESULT_OK);
    return true;
  }
  SetPaging(1);
  return Request(kListNo, "");
}

bool QXMyTrainList::LoadFromDB() {
  {
    QXAutoLock lock(m_lock);
    m_items.clear();
  }
  sqlite3* db = CheckTable(m_tableName.c_str());
  if (!db) return false;
  bool found;
  {
    qxtrain::Transaction t(db);
    found = DoGetCacheItems(db);
  }
  qxtrain::WholeCacheListed(m_nTotal, m_nPageSize, m_nPageNo, m_bEnd);
  return found;
}

bool QXMyTrainList::DoCreate(sqlite3* db) {
  if (!db || m_tableName.empty()) return false;
  const std::string table = QXDBHelper::Quoted(m_tableName);
  return QXDBHelper::Exec(db, "CREATE TABLE IF NOT EXISTS " + table +
                                  "(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT UNIQUE,title TEXT,image TEXT,"
                                  "trainnumber TEXT,mode TEXT,traintime TEXT,desc TEXT,roomjid TEXT,roomid TEXT,"
                                  "roompwd TEXT,tablist TEXT,organizer TEXT,address TEXT,state TEXT,object TEXT,"
                                  "business TEXT,category TEXT,remark TEXT)") &&
         qxtrain::ForgetStoredPasswords(db, table);
}

bool QXMyTrainList::DoPutItem(TiXmlElement* element, sqlite3* db, TMyTrainItem& item) {
  (void)db;
  item = static_cast<const TiXmlElement*>(element);
  if (!item.roompwd.empty()) m_roomPwds[item.id] = item.roompwd;
  return m_tableName.empty() || DoUpdate(item);
}

bool QXMyTrainList::DoUpdate(const TMyTrainItem& item) {
  if (m_tableName.empty()) return false;
  sqlite3* db = CheckTable();
  if (!db) return false;
  const std::string sql = "REPLACE INTO " + QXDBHelper::Quoted(m_tableName) + "(" + kColumns +
                          ")  values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
  sqlite3_stmt* stmt = Statement(db, sql.c_str());
  if (!stmt) return false;
  item.bindItem(stmt);
  return qxtrain::StepWrite(db, stmt, sql);
}

bool QXMyTrainList::DoGetCacheItems(sqlite3* db) {
  if (!db || m_tableName.empty()) return false;
  const std::string table = QXDBHelper::Quoted(m_tableName);
  sqlite3_stmt* stmt = Statement(db, ("SELECT " + std::string(kColumns) + " FROM " + table + " ORDER BY _id ASC").c_str());
  if (!stmt) return false;
  int rows = 0;
  {
    QXAutoLock lock(m_lock);
    m_items.clear();
    rows = qxtrain::FetchRows<TMyTrainItem>(stmt, m_roomPwds, m_items);
  }
  sqlite3_reset(stmt);
  if (rows > 0) m_nTotal = rows;
  return rows > 0;
}

void QXMyTrainList::DoClear() {
  m_roomPwds.clear();
  QXHandlerBase::DoClear();  // the list, every cached class and the table's cache entries
}

void QXMyTrainList::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  m_nLastType = m_nRequestType;
  m_nRequestType = m_nFallbackType;
  int result = RESULT_FAILED;
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  int err = 0, replyNo = 0;
  if (code != 0) {
    LoadFromDB();
    result = RESULT_NO_NETWORK;
  } else if (root && root->QueryIntAttribute("errno", &err) == TIXML_SUCCESS && err == 0 &&
             root->QueryIntAttribute("no", &replyNo) == TIXML_SUCCESS && replyNo == kListNo &&
             no == kListNo && m_nCommand == kListNo) {
    qxtrain::ReadPaging(root, m_nPageSize, m_nTotal, m_nPageNo, m_bEnd);
    sqlite3* db = CheckTable(m_tableName.c_str());
    int count;
    {
      qxtrain::Transaction t(db);
      if (m_nPageNo == 1) DoClear();
      UpdateCacheTime();
      QXAutoLock lock(m_lock);
      for (TiXmlElement* e = QXFirstItem(root); e; e = QXNextItem(e)) {
        TMyTrainItem item;
        if (DoPutItem(e, db, item)) m_items.append(item);
      }
      count = m_items.size();
    }
    result = count > 0 ? RESULT_OK : RESULT_EMPTY;
  }
  NotifyFinish(result);
}
