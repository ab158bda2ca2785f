// My training class detail: the particulars fill field by field from each class element, and
// its "arrangement" children become the activity rows.
#include "libs/business_model/content/qxmytrainhandler.h"

#include <tinyxml.h>

#include "libs/business_model/content/qxtraincommon.h"
#include "libs/business_model/qxglobal.h"

namespace {
enum { kDetailNo = 2121 };
}

QXMyTrainhandler::QXMyTrainhandler() { SetPaging(0); }

QXMyTrainhandler::~QXMyTrainhandler() { Cancel(); }

bool QXMyTrainhandler::GetTrainContent(const char* id) {
  if (!id || !*id || IsRunning() || QXGlobal::TheOne()->IsOffline()) return false;
  SetPaging(0);
  return Request(kDetailNo, QXGlobal::Param("id", id).c_str());
}

bool QXMyTrainhandler::GetTrainContentItem(MyTrainContentItem& out) const {
  out = m_content;
  return true;
}

bool QXMyTrainhandler::DoPutItem(TiXmlElement* e, sqlite3* db, MyTrainActivityItem& row) {
  (void)db;
  (void)row;
  using qxtrain::ReadText;
  MyTrainContentItem& c = m_content;
  qxtrain::ReadClassDetail(e, c);
  ReadText(e, "traintime", c.traintime);
  ReadText(e, "tablist", c.tablist);
  ReadText(e, "flag", c.flag);
  ReadText(e, "title", c.title);
  ReadText(e, "image", c.image);
  for (const TiXmlElement* a = e->FirstChildElement("arrangement"); a; a = a->NextSiblingElement("arrangement")) {
    MyTrainActivityItem r;
    qxtrain::ReadArrangement(a, c.id, r);
    ReadText(a, "courseid", r.courseid);
    ReadText(a, "lecturerid", r.lecturerid);
    m_items.append(r);
  }
  return false;  // the rows are listed above
}

void QXMyTrainhandler::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  m_nLastType = m_nRequestType;
  m_nRequestType = m_nFallbackType;
  int result;
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  // Whose reply it is comes before what it says: another command's error is not ours.
  if (!qxtrain::CheckReply(no, code, root, kDetailNo, nullptr, result)) {
    // result holds the failure
  } else if (!QXFirstItem(root)) {
    result = RESULT_EMPTY;
  } else {
    Clear();
    QXAutoLock lock(m_lock);
    for (TiXmlElement* e = QXFirstItem(root); e; e = QXNextItem(e)) {
      MyTrainActivityItem unused;
      DoPutItem(e, nullptr, unused);
    }
    result = m_items.size() > 0 ? RESULT_OK : RESULT_EMPTY;
  }
  NotifyFinish(result);
}
