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

const char kMyTrainTable[] = "mytrainlist";
// The order is a contract with bindItem and fetchItem: roompwd is tenth here, so it is parameter
// 10 when bound and column 9 when read. A new column must be added at the same place in all three.
const char kMyTrainColumns[] =
    "id,title,image,trainnumber,mode,traintime,desc,roomjid,roomid,roompwd,tablist,organizer,address,state,"
    "object,business,category,remark";
const char kMyTrainSchema[] =
    "_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT UNIQUE,title TEXT,image TEXT,trainnumber TEXT,mode TEXT,"
    "traintime TEXT,desc TEXT,roomjid TEXT,roomid TEXT,roompwd TEXT,tablist TEXT,organizer TEXT,address TEXT,"
    "state TEXT,object TEXT,business TEXT,category TEXT,remark TEXT";
enum { kListNo = 2120, kInfoNo = 2121 };

}  // namespace

// ---- TMyTrainItem

TMyTrainItem::~TMyTrainItem() { Cancel(); }

// Leaves the session, listeners and user data of the target alone, so assigning to a record does
// not disturb its own request.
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
  // The one field whose element name differs from its member and column name.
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

// SQLite counts parameters from 1, hence ++i before use: the first loop fills 1 to 9, the password
// slot is 10 and the second loop fills 11 to 18. SQLITE_TRANSIENT makes SQLite copy each text, so
// the record may change or go before the statement runs.
void TMyTrainItem::bindItem(sqlite3_stmt* s) const {
  const std::string* fields[] = {&id, &title, &image, &trainnumber, &mode, &traintime, &desc, &roomjid, &roomid};
  int i = 0;
  for (const std::string* f : fields) sqlite3_bind_text(s, ++i, f->c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, ++i, "", -1, SQLITE_STATIC);  // the room password stays in memory
  const std::string* rest[] = {&tablist, &organizer, &address, &state, &object, &business, &category, &remark};
  for (const std::string* f : rest) sqlite3_bind_text(s, ++i, f->c_str(), -1, SQLITE_TRANSIENT);
}

// Columns count from 0. For a row written by bindItem, roompwd comes back empty.
void TMyTrainItem::fetchItem(sqlite3_stmt* s) {
  std::string* fields[] = {&id, &title, &image, &trainnumber, &mode, &traintime, &desc, &roomjid, &roomid,
                           &roompwd, &tablist, &organizer, &address, &state, &object, &business, &category, &remark};
  int col = 0;
  for (std::string* f : fields) *f = qxtrain::ColumnText(s, col++);
}

// Does nothing before the first request, when there is no session. The destructor calls it too, so
// that a running request does not report to a destroyed record.
void TMyTrainItem::Cancel() {
  if (m_pSession) m_pSession->Cancel();
}

bool TMyTrainItem::RequestInfo() {
  return !id.empty() && qxtrain::AskById(m_pSession, this, kInfoNo, id);
}

// When CheckReply answers false, result already holds the failure and the fields stay as they
// were. Otherwise the first "item" fills the record; fields it lacks keep their old values.
void TMyTrainItem::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  int result;
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  if (qxtrain::CheckReply(no, code, root, kInfoNo, qxtrain::PassThroughError, result)) {
    TiXmlElement* item = root->FirstChildElement("item");
    if (item) *this = static_cast<const TiXmlElement*>(item);
    result = item ? RESULT_OK : RESULT_EMPTY;
  }
  // The last step, so nothing of the record is used after the listener returns.
  if (IMUpdateDataListener* l = m_pListener) l->OnUpdateDataFinish(m_pUserData, result);
}

// ---- QXMyTrainList

QXMyTrainList::QXMyTrainList() : QXTrainCachedList(kMyTrainTable, kMyTrainColumns, kMyTrainSchema) {}

QXMyTrainList::~QXMyTrainList() { Cancel(); }

bool QXMyTrainList::GetMyTrainList() {
  return !IsRunning() && RequestList(kListNo, "");
}

// False means no rows as well as a failed query, so a caller cannot tell an empty cache from an
// error.
bool QXMyTrainList::DoGetCacheItems(sqlite3* db) {
  if (!db || m_tableName.empty()) return false;
  const std::string table = QXDBHelper::Quoted(m_tableName);
  // Columns are named rather than "*", because _id would otherwise come first and shift each field
  // by one.
  sqlite3_stmt* stmt = Statement(db, ("SELECT " + std::string(kMyTrainColumns) + " FROM " + table + " ORDER BY _id ASC").c_str());
  if (!stmt) return false;
  int rows = 0;
  {
    QXAutoLock lock(m_lock);
    // Clearing and refilling share one lock, so no reader holding m_lock sees the list in between.
    // With an empty cache the list ends up empty.
    m_items.clear();
    // m_roomPwds goes along because the table holds no passwords.
    rows = qxtrain::FetchRows<TMyTrainItem>(stmt, m_roomPwds, m_items);
  }
  sqlite3_reset(stmt);
  // Without rows the earlier total stays.
  if (rows > 0) m_nTotal = rows;
  return rows > 0;
}

void QXMyTrainList::DoClear() {
  // The passwords live outside the table and the list, so they are dropped separately.
  m_roomPwds.clear();
  QXHandlerBase::DoClear();  // the list, every cached class and the table's cache entries
}

// Only the list command counts; replies to 2121 go to the record that asked, through its own
// OnSessionCmd.
bool QXMyTrainList::Commanded(int no) const { return no == kListNo; }
