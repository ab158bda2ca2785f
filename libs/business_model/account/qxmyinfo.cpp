// The profile row is replaced inside one savepoint, so a failed write keeps the previous
// profile for offline use; every ending of command 600 is answered.
#include "libs/business_model/account/qxmyinfo.h"

#include <tinyxml.h>

#include "libs/tools/qxlogger.h"

// Holds one user profile in memory and mirrors it in a database row. A request sets the table name
// and sends the command; its reply is merged into a copy of the profile, written to the table,
// then published in memory before the listener is told. The push alias and tags take a separate
// path through the root database, where the stored pair is read before the new one replaces it.
QXMyInfo* QXMyInfo::m_pTHIS = nullptr;

QXMyInfo* QXMyInfo::GetInstance() {
  if (!m_pTHIS) m_pTHIS = new QXMyInfo();
  return m_pTHIS;
}

QXMyInfo::QXMyInfo() = default;

QXMyInfo::~QXMyInfo() {
  if (m_pTHIS == this) m_pTHIS = nullptr;
}

void QXMyInfo::SetListener(IMUpdateDataListener* update, IMSimpleResultListener* simple) {
  QXHandlerBase::SetListener(update);
  m_simpleListener = simple;
}

bool QXMyInfo::UpdateData() {
  if (IsRunning()) return false;
  SetPaging(0);
  SetTableName(QXProfileStore::kProfileTable);
  return Request(kCommand, "");
}

bool QXMyInfo::DoCreate(sqlite3* db) { return QXProfileStore::CreateProfileTable(db); }

// Loads straight into the live profile; without a row it answers false and the values in memory
// stay.
bool QXMyInfo::DoGetCacheItems(sqlite3* db) {
  QXAutoLock lock(m_lock);
  return QXProfileStore::LoadProfile(db, &m_profile);
}

// The argument is ignored: what gets written is the whole profile in memory, so change m_profile
// before calling.
bool QXMyInfo::DoUpdate(const TDummyItem&) {
  sqlite3* db = CheckTable(QXProfileStore::kProfileTable);
  if (!db) return false;
  QXAutoLock lock(m_lock);
  return QXProfileStore::UpdateProfile(db, m_profile);
}

bool QXMyInfo::SetWrongQa(int count) {
  if (count < 0) return false;
  m_profile.wrongQa = count;
  // A count may be set before UpdateData has named the table.
  if (m_tableName.empty()) SetTableName(QXProfileStore::kProfileTable);
  DoUpdate(TDummyItem());
  return true;
}

void QXMyInfo::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  if (m_nLastType != m_nRequestType) m_nLastType = m_nRequestType;
  m_nRequestType = m_nFallbackType;
  int result;
  if (code != 0) {
    result = ResultHandle(code);
  } else {
    // Stays the result when the root, its first child or a zero "errno" is missing.
    result = RESULT_EMPTY;
    TiXmlElement* root = doc ? doc->RootElement() : nullptr;
    // Starts as the session's number, so a reply without "no" passes the test, while no="601" is
    // refused.
    int replyNo = static_cast<int>(no);
    if (root) root->QueryIntAttribute("no", &replyNo);
    if (static_cast<int>(no) != kCommand || replyNo != kCommand) {
      NotifyFinish(RESULT_OTHER_COMMAND);
      return;
    }
    int err = -1;
    TiXmlElement* item = root ? root->FirstChildElement() : nullptr;
    if (root && root->QueryIntAttribute("errno", &err) == TIXML_SUCCESS && err == 0 && item) {
      // Starting from the current profile keeps the old value of each field the item doesn't
      // carry.
      QXProfile fresh = m_profile;
      QXProfileStore::ReadItem(item, &fresh);
      sqlite3* db = CheckTable(QXProfileStore::kProfileTable);
      if (!QXProfileStore::ReplaceProfile(db, fresh))
        QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "myinfo: profile row kept as before");
      else
        UpdateCacheTime();
      // The lock ends with this block, before NotifyFinish, so a listener may call SetWrongQa,
      // which takes it again.
      QXAutoLock lock(m_lock);
      m_profile = fresh;
      result = RESULT_OK;
    }
  }
  NotifyFinish(result);
}

bool QXMyInfo::UpdatePushInfo(const char* tags, const char* uid) {
  sqlite3* db = CheckRootTable();
  if (!db) return false;
  if (!QXProfileStore::CreatePushTable(db)) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "CreateTagsAlias failed");
  {
    QXAutoLock lock(m_lock);
    std::string prevUid, prevTags;
    // Must run before ReplacePush deletes the row. With "a" stored and "b" passed, the previous
    // alias becomes "a" and CompareAlias is false; a second call with "b" makes it true.
    if (QXProfileStore::LoadPush(db, &prevUid, &prevTags)) {
      m_prevUid = prevUid;
      m_prevTags = prevTags;
    }
    m_uid = uid ? uid : "";
    m_tags = tags ? tags : "";
  }
  return QXProfileStore::ReplacePush(db, m_uid, m_tags);
}
