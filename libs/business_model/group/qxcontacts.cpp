// The contacts handler. The table name is the handler's mode: the database hooks serve the
// recent contacts, the member cache or nothing, as the last operation chose.
//
// Member lists come in pages of 30 but every caller wants the whole room, so a member request
// walks the pages itself: each page's answer is caught here and only the last one (or the
// first failure) reaches the listener. Page 1 drops the room's old links inside the reply's
// transaction, so a member who left is no longer linked; their row in the member table stays.
#include "libs/business_model/group/qxcontacts.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxlogger.h"

namespace {

// Looks people up on the server and keeps their rows on the device. An operation first picks the
// table and the key, then calls Request; the reply returns through OnSessionCmd, and the Do hooks
// decide by command, table name and m_key which rows to touch. Table and key must therefore be set
// before Request and stay unchanged until the answer. A person has one row in the member table
// however many rooms they are in, and the link table ties them to each room. The recent contacts
// bypass the server and use the database directly.
const char* const kCreateContacts =
    "(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT UNIQUE,name TEXT,icon TEXT,sex TEXT,org TEXT,"
    "dep TEXT,position TEXT,mobile_number TEXT,short_number TEXT,phone_number TEXT,email TEXT,"
    "fax TEXT,jid TEXT)";
// Thirteen columns for thirteen placeholders, in the order in which bindItem lists its texts. _id
// is left out so that SQLite assigns it, and addRecentContact depends on that.
const char* const kColumns =
    "(id,name,icon,sex,org,dep,position,mobile_number,short_number,phone_number,email,fax,jid ) "
    "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)";

void ReadAttrText(const TiXmlElement& e, const char* name, std::string* out) {
  // An absent attribute keeps the old text, while an empty one clears it.
  if (const char* v = e.Attribute(name)) *out = v;
}

// The length of the UTF-8 sequence that starts at s; a stray byte counts as one.
size_t CharLength(const std::string& s, size_t at) {
  unsigned char c = static_cast<unsigned char>(s[at]);
  // The high bits of the first byte give the length: 0xE4 shifted right by 4 is 0xE, so three
  // bytes. A continuation byte such as 0x80 matches no pattern and counts as one.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  // A sequence cut off by the end of the string is taken byte by byte, so the result never reaches
  // past the end and is at least 1, which keeps EncodedKeyword's loop moving.
  if (at + n > s.size()) return 1;
  for (size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(s[at + i]) & 0xC0) != 0x80) return 1;
  return n;
}

// Catches the answer of one page so that only the whole list is reported.
struct PageCatcher : IMUpdateDataListener {
  // Starts as a failure, so a page whose handling reports nothing ends the walk instead of passing
  // for a success.
  int result = RESULT_FAILED;
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int r) override { result = r; }
};

}  // namespace

TContactsItem& TContactsItem::operator=(const TiXmlElement& e) {
  // The order of these two lines matters: the later read overwrites the earlier one when both
  // attributes are present.
  ReadAttrText(e, "uid", &uid);
  ReadAttrText(e, "id", &uid);
  ReadAttrText(e, "name", &name);
  ReadAttrText(e, "icon", &icon);
  ReadAttrText(e, "sex", &sex);
  ReadAttrText(e, "organization", &organization);
  ReadAttrText(e, "department", &department);
  ReadAttrText(e, "position", &position);
  ReadAttrText(e, "mobilenumber", &mobilenumber);
  ReadAttrText(e, "shortnumber", &shortnumber);
  ReadAttrText(e, "phonenumber", &phonenumber);
  ReadAttrText(e, "email", &email);
  ReadAttrText(e, "fax", &fax);
  ReadAttrText(e, "jid", &jid);
  if (const char* v = e.Attribute("ismanager")) {
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(v, &end, 10);
    // The test end != v rejects an empty attribute: strtol would return 0 with end already at the
    // terminator, and an unknown value would become "not a manager".
    if (end != v && *end == '\0' && errno == 0 && n >= INT_MIN && n <= INT_MAX)
      ismanager = static_cast<int>(n);
  }
  return *this;
}

void TContactsItem::bindItem(sqlite3_stmt* s) const {
  const std::string* texts[] = {&uid,         &name,         &icon,        &sex,        &organization,
                                &department,  &position,     &mobilenumber, &shortnumber, &phonenumber,
                                &email,       &fax,          &jid};
  int i = 1;
  // SQLITE_TRANSIENT has SQLite copy each text, so the statement does not depend on the record
  // living on.
  for (const std::string* t : texts) sqlite3_bind_text(s, i++, t->c_str(), -1, SQLITE_TRANSIENT);
}

void TContactsItem::fetchItem(sqlite3_stmt* s) {
  std::string* texts[] = {&uid,        &name,     &icon,         &sex,         &organization,
                          &department, &position, &mobilenumber, &shortnumber, &phonenumber,
                          &email,      &fax,      &jid};
  // Queries read with this must be SELECT *, because the columns are taken by position after _id.
  int col = 1;
  for (std::string* t : texts) {
    const unsigned char* v = sqlite3_column_text(s, col++);
    *t = v ? reinterpret_cast<const char*>(v) : "";
  }
  // The table has no such column, so a value left from an earlier use must not appear to belong to
  // this row.
  ismanager = -1;
}

QXContacts::QXContacts(IMUpdateDataListener* listener) {
  SetPaging(1);
  SetListener(listener);
  SetTableName(kRecentTable);
}

// Stops a running request while this class's hooks can still be called.
QXContacts::~QXContacts() { Cancel(); }

std::string QXContacts::EncodedKeyword(const char* keyword) {
  const std::string text = keyword ? keyword : "";
  std::string out;
  for (size_t at = 0; at < text.size();) {
    size_t n = CharLength(text, at);
    std::string escaped = QXGlobal::EncodeString(text.substr(at, n));
    // The limit applies to the encoded size, tested before appending. A three-byte character
    // encodes to nine bytes, so 28 of them make 252 and the 29th would reach 261, over 255: the
    // key ends after 28. Encoding character by character also means that no escape is cut in half.
    if (out.size() + escaped.size() > kMaxKeyBytes) break;
    out += escaped;
    at += n;
  }
  return out;
}

bool QXContacts::StartSearch(const char* keyword, bool paged) {
  // The empty name makes DoCreate refuse and DoPutItem stop after parsing, so search results exist
  // in the item list only.
  SetTableName("");
  m_key = EncodedKeyword(keyword);
  SetPaging(paged ? 1 : 0);
  if (!paged) m_bEnd = true;  // one reply holds everything: no load-more row
  // Already encoded: Param would encode the escapes again.
  return Request(410, ("key=" + m_key).c_str());
}

bool QXContacts::Search(const char* keyword) {
  if (IsRunning()) return false;
  return StartSearch(keyword, true);
}

bool QXContacts::QuickSearch(const char* keyword) {
  // The cancel comes before the keyword test, so clearing the search box also stops the search
  // still running, although the call then answers false.
  Cancel();
  if (!keyword || !*keyword) return false;
  return StartSearch(keyword, false);
}

bool QXContacts::RequestByJid(const char* jid) {
  if (IsRunning() || !jid || !*jid) return false;
  SetTableName("");
  SetPaging(1);
  return Request(401, QXGlobal::Param("jid", jid).c_str());
}

bool QXContacts::RequestOccupantsList(const char* roomId) {
  if (IsRunning() || !roomId || !*roomId) return false;
  const std::string id = roomId;
  // Refused and not shortened: a cut id could name a different room, and the same text is the key
  // of the room's links.
  if (id.size() > kMaxKeyBytes) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "room id of %zu bytes refused", id.size());
    return false;
  }
  SetCacheValidity(0);
  SetTableName(kMemberTable);
  // Kept unencoded, unlike a search keyword, because it is bound as an SQL parameter in the link
  // table. Only the request parameter is encoded.
  m_key = id;
  return Request(kMembers, QXGlobal::Param("id", id).c_str());
}

void QXContacts::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  // Searches and JID look-ups need no page walk and report straight from the template.
  if (m_nCommand != kMembers) {
    QXHandler<TContactsItem>::OnSessionCmd(no, code, doc);
    return;
  }
  PageCatcher page;
  IMUpdateDataListener* listener = m_pListener;
  // While the catcher stands in, the template's report for this page lands in page.result and the
  // real listener hears nothing.
  m_pListener = &page;
  // Must be read before the template handles the reply, since the comparison below needs the page
  // that was asked for.
  const int asked = m_nPageNo;
  QXHandler<TContactsItem>::OnSessionCmd(no, code, doc);
  // A reply that answers another page than the one asked for, or claims pages without end,
  // would have us asking for ever: what arrived so far is the answer.
  const bool more = page.result == RESULT_OK && !IsEnd() && m_nPageNo == asked &&
                    m_nPageNo < kMaxMemberPages;
  // Offline by now, RequestMore answers at once from the cache: that answer is the report.
  const bool waiting = more && RequestMore() && IsRunning();
  // The catcher lives on this stack frame, so the pointer must be put back on every path, also
  // when another page is under way. NotifyFinish would otherwise report to the catcher too.
  m_pListener = listener;
  // With the next page on its way the listener stays uninformed; the reply to that page comes
  // through here again. If RequestMore refused, page.result is still the success of the last page.
  if (!waiting) NotifyFinish(page.result);
}

void QXContacts::ClearList() {
  QXAutoLock lock(m_lock);
  m_items.clear();
}

bool QXContacts::Exec(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = Statement(db, sql.c_str());
  bool done = stmt && sqlite3_step(stmt) == SQLITE_DONE;
  if (stmt && !done)
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
  // Reset and not finalized, here and after the other uses of Statement; resetting also ends the
  // statement's hold on the database.
  if (stmt) sqlite3_reset(stmt);
  return done;
}

bool QXContacts::DoCreate(sqlite3* db) {
  if (TableName().empty() || !db) return false;
  const std::string table = QXDBHelper::Quoted(TableName());
  if (!Exec(db, "CREATE TABLE IF NOT EXISTS " + table + kCreateContacts)) return false;
  // Only the member table needs the link table beside it.
  if (TableName() != kMemberTable) return true;
  return Exec(db, std::string("CREATE TABLE IF NOT EXISTS ") + kLinkTable + "(id TEXT, mid TEXT)");
}

bool QXContacts::DoPutItem(TiXmlElement* e, sqlite3* db, TContactsItem& item) {
  if (!e) return false;
  item = *e;
  // The item is filled by now, so it reaches the list even when nothing is stored. The recent
  // contacts are also skipped: their rows come from addRecentContact alone.
  if (!db || TableName().empty() || TableName() == kRecentTable) return true;
  const std::string sql = "REPLACE INTO " + QXDBHelper::Quoted(TableName()) + kColumns;
  sqlite3_stmt* stmt = Statement(db, sql.c_str());
  if (!stmt) return false;
  item.bindItem(stmt);
  bool done = sqlite3_step(stmt) == SQLITE_DONE;
  if (!done) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
  sqlite3_reset(stmt);
  // A reset keeps the bound values, so they are cleared separately.
  sqlite3_clear_bindings(stmt);
  // The link is written only after the person's row succeeded, so a failed row leaves no new link
  // to a missing person.
  if (!done || m_nCommand != kMembers) return done;
  const std::string link = std::string("INSERT INTO ") + kLinkTable + "(id, mid) VALUES(?,?) ";
  stmt = Statement(db, link.c_str());
  if (!stmt) return false;
  BindParam(stmt, 1, m_key.c_str());
  BindParam(stmt, 2, item.uid.c_str());
  done = sqlite3_step(stmt) == SQLITE_DONE;
  if (!done) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", link.c_str(), sqlite3_errmsg(db));
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return done;
}

std::string QXContacts::Select(sqlite3* db, bool count) const {
  (void)db;
  // With a member request the text contains one placeholder for the room id, and the caller must
  // bind it under the same condition. Sharing this text keeps the count and the rows on the same
  // filter.
  std::string sql = std::string(count ? "SELECT COUNT(*) FROM " : "SELECT * FROM ") +
                    QXDBHelper::Quoted(TableName());
  if (m_nCommand == kMembers && TableName() == kMemberTable)
    sql += std::string(" WHERE id IN (SELECT mid FROM ") + kLinkTable + " WHERE id=?)";
  return sql;
}

bool QXContacts::DoGetCacheItems(sqlite3* db) {
  if (TableName().empty() || !db) return false;
  const bool members = m_nCommand == kMembers && TableName() == kMemberTable;
  std::string sql = Select(db, false);
  // A member request holds the whole room, so its cached answer does too.
  if (m_bPaging && !members)
    sql += " LIMIT " + std::to_string(m_nPageSize) + " OFFSET " +
           std::to_string((m_nPageNo - 1) * m_nPageSize);
  sqlite3_stmt* stmt = Statement(db, sql.c_str());
  if (!stmt) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "db fail; %s", sqlite3_errmsg(db));
    return false;
  }
  if (members) BindParam(stmt, 1, m_key.c_str());
  int rows = 0;
  {
    QXAutoLock lock(m_lock);
    // Page 1 or an unpaged read replaces the list; a later page is appended. With 30 rows a page,
    // page 3 starts at offset 60.
    if (!m_bPaging || m_nPageNo == 1) m_items.clear();
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      TContactsItem item;
      item.fetchItem(stmt);
      m_items.append(item);
      ++rows;
    }
  }
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  // No rows leaves the total as it was, and the count query is spared.
  if (rows > 0) {
    const std::string countSql = Select(db, true);
    if (sqlite3_stmt* c = Statement(db, countSql.c_str())) {
      if (members) BindParam(c, 1, m_key.c_str());
      if (sqlite3_step(c) == SQLITE_ROW) m_nTotal = sqlite3_column_int(c, 0);
      sqlite3_reset(c);
      sqlite3_clear_bindings(c);
    }
    // Rounds up: 61 members at 30 a page give (61 + 29) / 30 = 3, so the whole room counts as
    // loaded and no further page is due.
    if (members) m_nPageNo = (m_nTotal + m_nPageSize - 1) / m_nPageSize;  // every page is here
  }
  // The template tells the listener after this; telling it here too would answer twice.
  return true;
}

void QXContacts::DoClear() {
  // The per-room clearing applies to member requests alone; it must not be used for another table,
  // where m_key may be a search keyword.
  if (TableName().empty() || m_nCommand != kMembers || TableName() != kMemberTable) {
    QXHandler<TContactsItem>::DoClear();
    return;
  }
  // The list is emptied before the database is looked for, so it ends up empty even without one.
  ClearList();
  sqlite3* db = CheckTable(TableName().c_str());
  if (!db) return;
  const std::string sql = std::string("DELETE FROM ") + kLinkTable + " WHERE id=?";
  sqlite3_stmt* stmt = Statement(db, sql.c_str());
  if (!stmt) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "db fail; %s", sqlite3_errmsg(db));
    return;
  }
  // Only this room's links go. The people keep their rows because other rooms may link to them.
  BindParam(stmt, 1, m_key.c_str());
  if (sqlite3_step(stmt) != SQLITE_DONE)
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
}

bool QXContacts::getRecentContacts() {
  SetTableName(kRecentTable);
  Cancel();
  // Emptied before the database check, so a call that returns false leaves no people from the
  // previous operation.
  ClearList();
  sqlite3* db = CheckTable(TableName().c_str());
  if (!db) return false;
  bool ok = false;
  // _id grows with every insertion, so descending order puts the latest stored person first.
  const std::string sql = std::string("SELECT * FROM ") + kRecentTable + " ORDER BY _id DESC";
  if (sqlite3_stmt* stmt = Statement(db, sql.c_str())) {
    int rows = 0;
    {
      QXAutoLock lock(m_lock);
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        TContactsItem item;
        item.fetchItem(stmt);
        m_items.append(item);
        ++rows;
      }
    }
    sqlite3_reset(stmt);
    m_nTotal = rows;
    // The query has no limit, so there is nothing more to load and the total is simply the rows
    // read.
    m_bEnd = true;
    ok = true;
  } else {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "db fail; %s", sqlite3_errmsg(db));
  }
  // Sent after the lock is released, and also when the query could not be prepared; only the
  // return value tells that case.
  NotifyFinish(RESULT_OK);
  return ok;
}

bool QXContacts::addRecentContact(const TContactsItem& item) {
  SetTableName(kRecentTable);
  sqlite3* db = CheckTable(TableName().c_str());
  if (!db) return false;
  // REPLACE deletes the person's old row and inserts one with a new _id. With rows 1, 2 and 3,
  // storing the person of row 1 again gives them 4, which moves them to the top of
  // getRecentContacts.
  const std::string sql = std::string("REPLACE INTO ") + kRecentTable + kColumns;
  sqlite3_stmt* stmt = Statement(db, sql.c_str());
  if (!stmt) return false;
  item.bindItem(stmt);
  bool done = sqlite3_step(stmt) == SQLITE_DONE;
  if (!done) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return done;
}
