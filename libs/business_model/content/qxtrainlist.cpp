// Training class lists and search. Each list's cached classes are the rows of its flag in
// "trainlist"; a list's successful first page replaces only those rows, so a failed request
// (transfer or server error) never costs the cache, and the search keeps its results in a
// table of its own. Room passwords are never written: a room cannot be joined offline, so
// only the last reply's passwords are kept, in memory.
#include "libs/business_model/content/qxtrainlist.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include "libs/business_model/content/qxtraincommon.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxlogger.h"

namespace {

// Provides the table side of the class lists: it maps a class between XML, memory and a row, and
// selects or deletes the rows a list owns. GetList records m_flag, and DoClear and DoGetCacheItems
// bind it later, so the flag must hold still while a request runs. The base class calls DoClear
// before storing a first page and DoGetCacheItems when it falls back on the cache. QXTrainSearch
// runs the same code on its own table, where the table name switches the flag filter off.
const char kListTable[] = "trainlist";
const char kSearchTable[] = "trainsearch";
// bindItem and fetchItem follow this order by position, so all three change together. "flag" is
// the twelfth name: parameter 12 when writing, column 11 when reading.
const char kColumns[] =
    "id,title,image,traindate,address,state,desc,organizer,object,business,category,flag,roomjid,roomid,roompwd";
// The UNIQUE id is what lets REPLACE INTO find a stored class. The old row is deleted and the new
// one gets a higher _id, so it sorts last when read back by _id.
const char kSchema[] =
    "_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT UNIQUE,title TEXT, image TEXT, traindate TEXT, address TEXT, "
    "state TEXT, desc TEXT, organizer TEXT, object TEXT, business TEXT, category TEXT, flag TEXT, roomjid TEXT, "
    "roomid TEXT, roompwd TEXT";

}  // namespace

// ---- TTrainItemList

TTrainItemList& TTrainItemList::operator=(const TiXmlElement* e) {
  if (!e) return *this;
  using qxtrain::ReadText;
  ReadText(e, "id", id);
  ReadText(e, "flag", flag);
  ReadText(e, "title", title);
  ReadText(e, "image", image);
  ReadText(e, "traindate", traindate);
  ReadText(e, "address", address);
  ReadText(e, "state", state);
  // The description is a child element, not an attribute. An empty one yields null text and blanks
  // desc; a missing one leaves desc alone.
  if (const TiXmlElement* d = e->FirstChildElement("description")) desc = d->GetText() ? d->GetText() : "";
  ReadText(e, "organizer", organizer);
  ReadText(e, "object", object);
  ReadText(e, "roomjid", roomjid);
  ReadText(e, "roomid", roomid);
  ReadText(e, "roompwd", roompwd);
  ReadText(e, "business", business);
  ReadText(e, "category", category);
  return *this;
}

void TTrainItemList::bindItem(sqlite3_stmt* s) const {
  const std::string* fields[] = {&id, &title, &image, &traindate, &address, &state, &desc, &organizer,
                                 &object, &business, &category, &flag, &roomjid, &roomid};
  int i = 0;
  // Parameters count from 1, hence the increment before use. SQLITE_TRANSIENT makes SQLite copy
  // the text, so the statement does not depend on the item's lifetime.
  for (const std::string* f : fields) sqlite3_bind_text(s, ++i, f->c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, ++i, "", -1, SQLITE_STATIC);  // the room password stays in memory
}

void TTrainItemList::fetchItem(sqlite3_stmt* s) {
  std::string* fields[] = {&id, &title, &image, &traindate, &address, &state, &desc, &organizer,
                           &object, &business, &category, &flag, &roomjid, &roomid, &roompwd};
  int col = 0;
  // Columns count from 0, unlike parameters. The stored password is blank, and FetchRows puts the
  // remembered one in afterwards.
  for (std::string* f : fields) *f = qxtrain::ColumnText(s, col++);
}

// ---- QXTrainList

QXTrainList::QXTrainList() : QXTrainList(kListTable) {}

QXTrainList::QXTrainList(const char* table) : QXTrainCachedList(table, kColumns, kSchema) {}

// Cancelling here rather than in a base destructor keeps this class's overrides in place should a
// reply be handled during Cancel.
QXTrainList::~QXTrainList() { Cancel(); }

bool QXTrainList::GetList(const char* flag) {
  // The running check protects m_flag: a reply still under way would otherwise clear and refill
  // the cache under the new flag.
  if (IsRunning() || !flag || !*flag) return false;
  m_flag = flag;
  return RequestList(1000, QXGlobal::Param("flag", m_flag));
}

bool QXTrainList::DoGetCacheItems(sqlite3* db) {
  if (!db || m_tableName.empty()) return false;
  // The search table holds one result set, so it is read and cleared whole; "trainlist" is shared
  // by several flags and needs the filter.
  const bool search = m_tableName == kSearchTable;
  const std::string table = QXDBHelper::Quoted(m_tableName);
  const std::string where = search ? "" : " WHERE flag = ?";
  {
    QXAutoLock lock(m_lock);
    m_items.clear();
  }
  sqlite3_stmt* stmt = Statement(db, ("SELECT " + std::string(kColumns) + " FROM " + table + where + " ORDER BY _id ASC").c_str());
  if (!stmt) return false;
  if (!search) sqlite3_bind_text(stmt, 1, m_flag.c_str(), -1, SQLITE_TRANSIENT);
  int rows = 0;
  {
    QXAutoLock lock(m_lock);
    // FetchRows does not lock, so m_lock is held around it.
    rows = qxtrain::FetchRows<TTrainItemList>(stmt, m_roomPwds, m_items);
  }
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (rows > 0) {
    if (sqlite3_stmt* count = Statement(db, ("SELECT COUNT(*) FROM " + table + where).c_str())) {
      if (!search) sqlite3_bind_text(count, 1, m_flag.c_str(), -1, SQLITE_TRANSIENT);
      // The total becomes the number of stored rows under the same filter, in place of the
      // server's count; LoadFromDB works out the page number from it.
      if (sqlite3_step(count) == SQLITE_ROW) m_nTotal = sqlite3_column_int(count, 0);
      sqlite3_reset(count);
      sqlite3_clear_bindings(count);
    }
  }
  return rows > 0;
}

// OnSessionCmd calls this inside its transaction, so the deletion and the new page's rows are
// committed together.
void QXTrainList::DoClear() {
  {
    QXAutoLock lock(m_lock);
    m_items.clear();
  }
  // The passwords go with the list they belong to; DoPutItem collects them again from the new
  // reply.
  m_roomPwds.clear();
  if (m_tableName.empty()) return;
  sqlite3* db = CheckTable(m_tableName.c_str());
  if (!db) return;
  const bool search = m_tableName == kSearchTable;
  const std::string sql = "DELETE FROM " + QXDBHelper::Quoted(m_tableName) + (search ? "" : " WHERE flag = ?");
  if (sqlite3_stmt* stmt = Statement(db, sql.c_str())) {
    if (!search) sqlite3_bind_text(stmt, 1, m_flag.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) != SQLITE_DONE)
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
  // Drops just the entry for this table and the current m_params. OnSessionCmd calls
  // UpdateCacheTime after this, so the order of the two matters.
  if (sqlite3_stmt* stmt = Statement(db, "DELETE FROM cacheinfo WHERE tablename = ? AND cache = ?")) {
    sqlite3_bind_text(stmt, 1, m_tableName.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, m_params.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
}

bool QXTrainList::DoRemoveTrainItem(const TTrainItemList& item) {
  sqlite3* db = m_tableName.empty() ? nullptr : CheckTable(m_tableName.c_str());
  if (!db) return false;
  const std::string sql = "DELETE FROM " + QXDBHelper::Quoted(m_tableName) + " WHERE id = ? ";
  sqlite3_stmt* stmt = Statement(db, sql.c_str());
  if (!stmt) return false;
  sqlite3_bind_text(stmt, 1, item.id.c_str(), -1, SQLITE_TRANSIENT);
  // Deleting an id that is not stored also ends in SQLITE_DONE, so true means no such row is left,
  // not that one was there.
  bool done = sqlite3_step(stmt) == SQLITE_DONE;
  if (!done) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.", sql.c_str());
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return done;
}

bool QXTrainList::RemoveSignUpSuccessTrain(int index) {
  TTrainItemList item;
  if (!GetItem(index, item)) return false;
  // The row goes first: if that fails, the list is unchanged and nobody is notified.
  if (!DoRemoveTrainItem(item)) return false;
  {
    QXAutoLock lock(m_lock);
    m_items.removeAt(index);
  }
  NotifyFinish(qxtrain::RESULT_REMOVED);
  return true;
}

// ---- QXTrainSearch

QXTrainSearch::QXTrainSearch(IMUpdateDataListener* listener) : QXTrainList(kSearchTable) { SetListener(listener); }

bool QXTrainSearch::SearchTrain(const char* key) {
  // Unlike GetList, a search is refused offline instead of being answered from the cache. Only a
  // null key is rejected; an empty one is sent.
  if (IsRunning() || QXGlobal::TheOne()->IsOffline() || !key) return false;
  SetPaging(1);
  return Request(1020, QXGlobal::Param("key", key).c_str());
}
