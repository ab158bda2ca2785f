// Room records and room lists. Every value that goes into a query is percent-encoded: ids and
// keys come from XMPP notices and peers' shares, and a raw "&" would add parameters of its own.
#include "libs/business_model/group/qxgroup.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxlogger.h"

namespace {

// Keeps a room's record, sends its requests and fetches lists of rooms. RequestDetailInfo first
// fills the record from its stored row, then asks the server; OnSessionCmd passes the reply to
// ResultOf, which merges it in and writes the row back. The other requests go through Send or Post
// and yield only a result code. They share one session, so a record has one request under way at a
// time. The lists parse rooms into memory without writing their rows.
const char kCreateSql[] =
    "CREATE TABLE IF NOT EXISTS groups(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT UNIQUE,"
    "jid TEXT DEFAULT '',name TEXT DEFAULT '',desc TEXT DEFAULT '',pwd TEXT DEFAULT '',"
    "nick TEXT DEFAULT '',uc INTEGER,icon TEXT DEFAULT '',flag INTEGER,roomno TEXT DEFAULT '',"
    "owner TEXT DEFAULT '',ownerid TEXT DEFAULT '',isoccupant INTEGER);";
// SELECT * ties fetchItem to the column order of the create statement above: a column added in the
// middle would shift what it reads.
const char kSelectSql[] = "SELECT * FROM groups WHERE id = ?";
// id is UNIQUE, so storing a room again replaces its row. The columns follow the parameter numbers
// of bindItem.
const char kReplaceSql[] =
    "REPLACE INTO groups(id,jid,name,desc,pwd,nick,uc,icon,flag,roomno,owner,ownerid,isoccupant)"
    " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)";

sqlite3* UserDb() { return QXDBHelper::GetInstance(1)->GetConnection(); }

bool CreateTable(sqlite3* db) {
  if (!db) return false;
  if (sqlite3_exec(db, kCreateSql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", kCreateSql, sqlite3_errmsg(db));
  return false;
}

// A whole decimal number that fits an int; anything else leaves the field alone.
bool ReadInt(const TiXmlElement& e, const char* name, int* out) {
  const char* v = e.Attribute(name);
  // Without this test an empty attribute would parse as 0, since strtol stops at once on the
  // terminator.
  if (!v || !*v) return false;
  errno = 0;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  // "12" passes; "12a" leaves end at the a and is refused, and a value outside int is refused even
  // where long could hold it.
  if (errno != 0 || *end != '\0' || n < INT_MIN || n > INT_MAX) return false;
  *out = static_cast<int>(n);
  // The return value separates "not given" from a given 0. Field readers ignore it, but ResultOf
  // needs it for "errno".
  return true;
}

void ReadText(const TiXmlElement& e, const char* name, std::string* out) {
  if (const char* v = e.Attribute(name)) *out = v;
}

std::string ColumnText(sqlite3_stmt* s, int i) {
  const unsigned char* t = sqlite3_column_text(s, i);
  // A NULL column gives a null pointer, from which a std::string must not be built.
  return t ? reinterpret_cast<const char*>(t) : "";
}

std::string Print(const TiXmlElement& group) {
  TiXmlPrinter printer;
  group.Accept(&printer);
  std::string out = printer.CStr();
  // Only the log line is masked; the caller gets the unaltered XML to send.
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_D, "\nxml:%s", QXLogger::MaskSecrets(out.c_str()).c_str());
  return out;
}

}  // namespace

const char* QXJoinTypeText(int joinType) {
  switch (joinType) {
    case JOIN_NONE: return "不允许加入";
    case JOIN_FREE: return "不需要身份验证";
    case JOIN_APPROVAL: return "需要身份验证";
    // An unknown value gives an empty text and not null, so the result can be used as a string
    // directly.
    default: return "";
  }
}

// A copy inherits listener and user data but starts without a session, so it neither shares nor
// repeats a request of the original. Plain assignment copies neither of the two.
TGroupInfoItem::TGroupInfoItem(const TGroupInfoItem& other)
    : m_pListener(other.m_pListener), m_pUserData(other.m_pUserData) {
  *this = other;
}

TGroupInfoItem::~TGroupInfoItem() {
  // Cleared first, so that nothing during the session's teardown can report from a record that is
  // being destroyed.
  m_pListener = nullptr;
  m_pSession.reset();  // cancels a running request unanswered
}

TGroupInfoItem& TGroupInfoItem::operator=(const TGroupInfoItem& other) {
  // The fields below are the room's data only; the target keeps its own session, listener and user
  // data.
  if (this == &other) return *this;
  id = other.id;
  jid = other.jid;
  name = other.name;
  desc = other.desc;
  pwd = other.pwd;
  nickname = other.nickname;
  userCount = other.userCount;
  icon = other.icon;
  JoinType = other.JoinType;
  roomnumber = other.roomnumber;
  orginator = other.orginator;
  orginatorId = other.orginatorId;
  isOccupant = other.isOccupant;
  return *this;
}

TGroupInfoItem& TGroupInfoItem::operator=(const TiXmlElement& item) {
  ReadText(item, "id", &id);
  ReadText(item, "jid", &jid);
  ReadText(item, "name", &name);
  ReadText(item, "desc", &desc);
  ReadText(item, "pwd", &pwd);
  ReadText(item, "nickname", &nickname);
  // A malformed or missing number is ignored here, and the field keeps the stored or earlier
  // value.
  ReadInt(item, "userCount", &userCount);
  ReadText(item, "icon", &icon);
  ReadInt(item, "JoinType", &JoinType);
  ReadText(item, "roomnumber", &roomnumber);
  ReadText(item, "orginator", &orginator);
  ReadText(item, "orginatorId", &orginatorId);
  ReadInt(item, "isOccupant", &isOccupant);
  return *this;
}

void TGroupInfoItem::bindItem(sqlite3_stmt* s) const {
  const std::string* texts[] = {&id, &jid, &name, &desc, &pwd, &nickname};
  int i = 1;
  // The six texts take parameters 1 to 6. The rest mixes integers and texts, so their numbers are
  // written out, up to 13.
  for (const std::string* t : texts) sqlite3_bind_text(s, i++, t->c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(s, 7, userCount);
  sqlite3_bind_text(s, 8, icon.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(s, 9, JoinType);
  sqlite3_bind_text(s, 10, roomnumber.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 11, orginator.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 12, orginatorId.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(s, 13, isOccupant);
}

void TGroupInfoItem::fetchItem(sqlite3_stmt* s) {
  // Column 0 is _id, which makes column n here the same field as parameter n in bindItem.
  id = ColumnText(s, 1);
  jid = ColumnText(s, 2);
  name = ColumnText(s, 3);
  desc = ColumnText(s, 4);
  pwd = ColumnText(s, 5);
  nickname = ColumnText(s, 6);
  // A NULL integer column reads as 0.
  userCount = sqlite3_column_int(s, 7);
  icon = ColumnText(s, 8);
  JoinType = sqlite3_column_int(s, 9);
  roomnumber = ColumnText(s, 10);
  orginator = ColumnText(s, 11);
  orginatorId = ColumnText(s, 12);
  isOccupant = sqlite3_column_int(s, 13);
}

bool TGroupInfoItem::IsRunning() const { return m_pSession && m_pSession->IsRunning(); }

QXSession* TGroupInfoItem::StartSession() {
  // Created on first use and then kept, so records that only sit in a list cost no session.
  if (!m_pSession) m_pSession = std::make_unique<QXSession>(this);
  // Null means busy, and both Send and Post turn it into false without disturbing the running
  // request.
  return m_pSession->IsRunning() ? nullptr : m_pSession.get();
}

bool TGroupInfoItem::Send(unsigned int no, const std::string& params) {
  QXSession* session = StartSession();
  if (!session) return false;
  session->Command(no, QXString(params.c_str()));
  // True means only that the request was handed over; its outcome comes through OnSessionCmd.
  return true;
}

bool TGroupInfoItem::Post(const std::string& content) {
  QXSession* session = StartSession();
  if (!session) return false;
  QXList<FormData> form;
  form.append(FormData("content", content, FormData::TYPE_TEXT));
  session->CommandPost(830, "", form, "");
  return true;
}

bool TGroupInfoItem::RequestDetailInfo() {
  // Tested before LoadStored, so a refused call does not overwrite fields with stored ones.
  if (id.empty() || IsRunning()) return false;
  // The caller can show the stored values while the request runs, and attributes missing from the
  // reply keep them.
  LoadStored();
  return Send(801, QXGlobal::Param("id", id));
}

bool TGroupInfoItem::RequestEnterGroup(const char* key) {
  std::string params = QXGlobal::Param("id", id);
  // The separator is added outside Param, so only this "&" divides the parameters. An empty key is
  // left out altogether.
  if (key && *key) params += "&" + QXGlobal::Param("key", key);
  return Send(811, params);
}

bool TGroupInfoItem::ApplyEnterGroup(const char* msg) {
  std::string params = QXGlobal::Param("id", id);
  if (msg && *msg) params += "&" + QXGlobal::Param("msg", msg);
  return Send(812, params);
}

// The empty id is tested first, so no request to leave goes out without a room.
bool TGroupInfoItem::ExitGroup() { return !id.empty() && Send(813, QXGlobal::Param("id", id)); }

bool TGroupInfoItem::DisbandGroup() { return !id.empty() && Send(814, QXGlobal::Param("id", id)); }

std::string TGroupInfoItem::GroupManagementForm(int type, const std::string& roomId,
                                                const char* ids, const char* msg) {
  TiXmlElement group("group");
  group.SetAttribute("type", type);
  group.SetAttribute("id", roomId.c_str());
  const std::string all = ids ? ids : "";
  size_t start = 0;
  // The list "12,,34" gives the items 12 and 34: start goes 0, 3, 4, and the empty piece at 3 is
  // skipped. The final start is 7, past the size of 6, and ends the loop. An empty or null list
  // gives a group without items.
  while (start <= all.size()) {
    size_t comma = all.find(',', start);
    // The last id has no comma behind it, so the end of the string serves as one.
    if (comma == std::string::npos) comma = all.size();
    if (comma > start) {
      TiXmlElement item("item");
      if (msg && *msg) item.SetAttribute("msg", msg);
      item.InsertEndChild(TiXmlText(all.substr(start, comma - start).c_str()));
      // TinyXML inserts a copy, so the local item may go out of scope.
      group.InsertEndChild(item);
    }
    start = comma + 1;
  }
  return Print(group);
}

std::string TGroupInfoItem::UpdateGroupInfoForm(int type, const std::string& roomId,
                                                const char* value) {
  TiXmlElement group("group");
  group.SetAttribute("type", type);
  group.SetAttribute("id", roomId.c_str());
  // TinyXML escapes the text when printing, so a "<" in a room name cannot break the form.
  group.InsertEndChild(TiXmlText(value ? value : ""));
  return Print(group);
}

bool TGroupInfoItem::GroupManagement(int type, const char* ids, const char* msg) {
  // Checked before the form is built, because building it also logs it.
  if (id.empty() || IsRunning()) return false;
  return Post(GroupManagementForm(type, id, ids, msg));
}

bool TGroupInfoItem::UpdateGroupInfo(int type, const char* value) {
  if (id.empty() || IsRunning()) return false;
  return Post(UpdateGroupInfoForm(type, id, value));
}

void TGroupInfoItem::LoadStored() {
  sqlite3* db = UserDb();
  if (!db) return;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, kSelectSql, -1, &s, nullptr) != SQLITE_OK) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_prepare_v2 %s failed.error:%s", kSelectSql,
          sqlite3_errmsg(db));
    return;
  }
  // SQLITE_TRANSIENT is needed here: fetchItem assigns to id while the statement still exists, so
  // SQLite must hold its own copy.
  sqlite3_bind_text(s, 1, id.c_str(), -1, SQLITE_TRANSIENT);
  // One step is enough, as the UNIQUE id allows at most one row.
  if (sqlite3_step(s) == SQLITE_ROW) {
    fetchItem(s);
  } else {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_step %s failed.error:%s", kSelectSql,
          sqlite3_errmsg(db));
  }
  sqlite3_finalize(s);
}

void TGroupInfoItem::Store() {
  sqlite3* db = UserDb();
  // The table is created on writing, so the first stored room needs no earlier set-up.
  if (!db || !CreateTable(db)) return;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, kReplaceSql, -1, &s, nullptr) != SQLITE_OK) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "prepare %s failed.error:%s", kReplaceSql,
          sqlite3_errmsg(db));
    return;
  }
  // The whole record is written, including fields the reply did not mention, because REPLACE keeps
  // nothing of the old row.
  bindItem(s);
  if (sqlite3_step(s) != SQLITE_DONE)
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_step %s failed.error:%s", kReplaceSql,
          sqlite3_errmsg(db));
  sqlite3_finalize(s);
}

int TGroupInfoItem::ResultOf(unsigned int code, TiXmlDocument* doc, TGroupInfoItem* record) {
  // Transport failures are settled before the document is looked at, so doc may be null for them.
  if (code != SESSION_OK) {
    switch (code) {
      case SESSION_NO_NETWORK: return RESULT_NO_NETWORK;
      case SESSION_TIMEOUT: return RESULT_TIMEOUT;
      case SESSION_OFFLINE: return RESULT_OFFLINE;
      case SESSION_BAD_REPLY: return RESULT_OTHER_COMMAND;  // no usable root or "errno"
      default: return RESULT_FAILED;
    }
  }
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  if (!root) return RESULT_OTHER_COMMAND;
  int no = 0;
  // If "no" is missing it stays 0, so the reply is not taken for room details.
  ReadInt(*root, "no", &no);
  int err = 0;
  // A reply without a readable "errno" is not taken as a success, even if it contains an item.
  if (!ReadInt(*root, "errno", &err)) return RESULT_OTHER_COMMAND;
  if (err != 0) {
    if (err == RESULT_GROUP_DISSOLVED) return err;
    // The refusal counts only in a reply whose "no" is 250; the same error number under another
    // command becomes the general failure.
    if (err == RESULT_GROUP_REFUSED && no == 250) return err;
    return RESULT_FAILED;
  }
  // Only details carry a room; for the other commands a zero "errno" is the whole answer.
  if (no != 801) return RESULT_OK;
  TiXmlElement* item = root->FirstChildElement("item");
  // The record keeps its fields, and the stored row is left as it was.
  if (!item) return RESULT_EMPTY;
  // A null record lets a caller get the result without changing or storing a room.
  if (record) {
    *record = *item;
    record->Store();
  }
  return RESULT_OK;
}

void TGroupInfoItem::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  (void)no;
  int result = ResultOf(code, doc, this);
  // Last: the listener may delete this record.
  if (m_pListener) m_pListener->OnUpdateDataFinish(m_pUserData, result);
}

// Ends a running request while the overrides of this class still exist.
QXGroup::~QXGroup() { Cancel(); }

const char* QXGroup::CreateSql() { return kCreateSql; }

bool QXGroup::RequestMyGroup() {
  // Checked before paging and table name are changed, since the running request still depends on
  // them.
  if (IsRunning()) return false;
  SetPaging(0);
  SetTableName("groups");
  return Request(800, "");
}

bool QXGroup::SearchGroup(const char* keyword) {
  if (IsRunning()) return false;
  SetPaging(0);
  // With no table name DoCreate refuses, so rooms merely found by a search get no table of their
  // own.
  SetTableName("");
  return Request(820, QXGlobal::Param("key", keyword ? keyword : "").c_str());
}

bool QXGroup::DoCreate(sqlite3* db) { return !TableName().empty() && CreateTable(db); }

bool QXGroup::DoPutItem(TiXmlElement* e, sqlite3* db, TGroupInfoItem& item) {
  (void)db;
  // Only attributes present in the element are set, and the row is not written: ResultOf stores a
  // room once its details arrive.
  item = *e;
  return true;
}

void QXGroup::DoClear() {
  // Only the list in memory is emptied, so the stored rows remain for LoadStored.
  QXAutoLock lock(m_lock);
  m_items.clear();
}
