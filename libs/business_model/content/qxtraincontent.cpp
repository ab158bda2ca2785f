// Training class detail, sign-up and lecturers. A reply counts only for the command that
// was sent: a reply naming another one is refused (7) instead of passing for success.
#include "libs/business_model/content/qxtraincontent.h"

#include <tinyxml.h>

#include "libs/business_model/content/qxtraincommon.h"
#include "libs/business_model/qxglobal.h"

namespace {

// Fetches a class's content, signs the user up and looks up lecturers, reporting each outcome as a
// result code. The handler's two requests go through Ask, which records the kind; OnSessionCmd has
// CheckReply judge the reply, lets DoPutItem fill m_content and m_items, and uses the recorded
// kind to pick the listener. TrainLecturerItem follows the same pattern on a session of its own,
// but copies the reply straight into its own fields.
enum { kContentNo = 1010, kSignUpNo = 1030, kLecturerNo = 2123 };

// CheckReply calls this for a non-zero "errno". For 42 it therefore returns false with RESULT_OK
// in result, and the sign-up listener still hears success.
int SignUpError(int err) {
  switch (err) {
    case 41: return qxtrain::RESULT_NO_ONLINE_SIGNUP;
    case 42: return RESULT_OK;  // signed up already counts as signed up
    case 43: return qxtrain::RESULT_WAITING_LIST;
    default: return RESULT_FAILED;
  }
}

}  // namespace

// ---- QXTrainContenthandler

QXTrainContenthandler::QXTrainContenthandler() { SetPaging(0); }

QXTrainContenthandler::~QXTrainContenthandler() {
  // Cleared before Cancel, so that OnSessionCmd, should it run during the cancel, finds no sign-up
  // listener to call.
  m_pSimple = nullptr;
  Cancel();
}

bool QXTrainContenthandler::Ask(Kind kind, int no, const std::string& params) {
  // Must come before m_kind changes: the pending reply uses m_kind to choose its listener, and a
  // second call would send that answer to the wrong one.
  if (IsRunning()) return false;
  m_kind = kind;
  if (QXGlobal::TheOne()->IsOffline()) return false;
  SetPaging(0);
  return Request(no, params.c_str());
}

bool QXTrainContenthandler::GetTrainContent(const char* id) {
  if (!id || !*id) return false;
  return Ask(kContent, kContentNo, QXGlobal::Param("id", id));
}

bool QXTrainContenthandler::SignUpTrain(const char* id, const char* latitude, const char* longitude) {
  if (!id || !*id) return false;
  return Ask(kSignUp, kSignUpNo,
             QXGlobal::Param("id", id) + "&" + QXGlobal::Param("latitude", latitude ? latitude : "") + "&" +
                 QXGlobal::Param("longitude", longitude ? longitude : ""));
}

bool QXTrainContenthandler::GetTrainContentItem(TTrainContentItem& out) const {
  // A copy of whatever the content holds now; it returns true even before a reply has filled
  // anything.
  out = m_content;
  return true;
}

bool QXTrainContenthandler::DoPutItem(TiXmlElement* e, sqlite3* db, TTrainArrangement& row) {
  (void)db;
  (void)row;
  using qxtrain::ReadText;
  TTrainContentItem& c = m_content;
  // Comes before the arrangement loop because each row takes its classid from c.id. If a reply has
  // several items, later attributes overwrite earlier ones while the rows add up.
  qxtrain::ReadClassDetail(e, c);
  ReadText(e, "traindate", c.traindate);
  for (const TiXmlElement* a = e->FirstChildElement("arrangement"); a; a = a->NextSiblingElement("arrangement")) {
    TTrainArrangement r;
    qxtrain::ReadArrangement(a, c.id, r);
    ReadText(a, "id", r.id);
    m_items.append(r);
  }
  return false;  // the rows are listed above; the element itself is no row
}

void QXTrainContenthandler::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  m_nLastType = m_nRequestType;
  m_nRequestType = m_nFallbackType;
  int result;
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  // The mapping applies to sign-up alone: an "errno" of 42 is success there, but RESULT_FAILED for
  // a content request.
  if (!qxtrain::CheckReply(no, code, root, m_nCommand, m_nCommand == kSignUpNo ? SignUpError : nullptr, result)) {
    // result holds the failure
  } else if (m_nCommand == kSignUpNo) {
    // Nothing is read from a sign-up reply, so the content and rows fetched earlier stay.
    result = RESULT_OK;
  } else if (!QXFirstItem(root)) {
    result = RESULT_EMPTY;
  } else {
    // Reached only when the reply has an item, so failed and empty replies do not clear the rows
    // already listed.
    Clear();
    QXAutoLock lock(m_lock);
    for (TiXmlElement* e = QXFirstItem(root); e; e = QXNextItem(e)) {
      TTrainArrangement unused;
      // The return value is ignored on purpose: DoPutItem appends the rows itself and uses neither
      // db nor the row passed in.
      DoPutItem(e, nullptr, unused);
    }
    result = m_items.size() > 0 ? RESULT_OK : RESULT_EMPTY;
  }
  // The lock above is released by now, so the listener is called without this method holding it.
  if (m_kind == kSignUp) {
    IMSimpleResultListener* simple = m_pSimple;
    if (simple) simple->OnRequestFinish(m_pUserData, result);
  } else {
    NotifyFinish(result);
  }
}

// ---- TrainLecturerItem

TrainLecturerItem::~TrainLecturerItem() { Cancel(); }

// The session, listener and user data of the target stay as they are, so a request it has running
// still reports to its own listener. The session is a unique_ptr and could not be copied anyway.
TrainLecturerItem& TrainLecturerItem::operator=(const TrainLecturerItem& o) {
  if (this == &o) return *this;
  id = o.id;
  name = o.name;
  icon = o.icon;
  category = o.category;
  corporation = o.corporation;
  rank = o.rank;
  description = o.description;
  return *this;
}

TrainLecturerItem& TrainLecturerItem::operator=(const TiXmlElement* e) {
  if (!e) return *this;
  using qxtrain::ReadText;
  ReadText(e, "id", id);
  ReadText(e, "name", name);
  ReadText(e, "icon", icon);
  ReadText(e, "category", category);
  ReadText(e, "corporation", corporation);
  ReadText(e, "rank", rank);
  ReadText(e, "description", description);
  return *this;
}

void TrainLecturerItem::Cancel() {
  // The session exists only after a first RequestInfo.
  if (m_pSession) m_pSession->Cancel();
}

bool TrainLecturerItem::RequestInfo(const char* lecturer) {
  return lecturer && *lecturer && qxtrain::AskById(m_pSession, this, kLecturerNo, lecturer);
}

void TrainLecturerItem::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  int result;
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  if (qxtrain::CheckReply(no, code, root, kLecturerNo, nullptr, result)) {
    TiXmlElement* item = root->FirstChildElement("item");
    // Goes through the virtual operator=, so a derived record's override reads the element.
    // Attributes missing from the item keep their earlier values.
    if (item) *this = static_cast<const TiXmlElement*>(item);
    result = item ? RESULT_OK : RESULT_EMPTY;
  }
  if (IMUpdateDataListener* l = m_pListener) l->OnUpdateDataFinish(m_pUserData, result);
}
