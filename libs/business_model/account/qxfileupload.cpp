// One job at a time, in order of appending. A result is reported after its job has left the
// queue and before the next job starts, so a listener that appends from inside its call
// cannot overtake jobs already waiting.
#include "libs/business_model/account/qxfileupload.h"

#include <tinyxml.h>

#include "libs/business_model/qxglobal.h"

QXFileUpload* QXFileUpload::m_pTHIS = nullptr;

QXFileUpload* QXFileUpload::GetInstance() {
  if (!m_pTHIS) m_pTHIS = new QXFileUpload();
  return m_pTHIS;
}

QXFileUpload::~QXFileUpload() {
  Cancel();
  if (m_pTHIS == this) m_pTHIS = nullptr;
}

void QXFileUpload::RemoveListener(IMSimpleResultListener* listener) {
  if (m_listener == listener) m_listener = nullptr;
  QXAutoLock lock(m_lock);
  for (int i = 0; i < m_items.size(); ++i)
    if (m_items.at(i).GetListener() == listener) m_items[i].SetListener(nullptr);
}

int QXFileUpload::Append(const QXFileInfo& job) {
  QXFileInfo queued = job;
  if (!queued.GetListener()) {
    queued.SetListener(m_listener);
    queued.SetUserData(m_userData);
  }
  if (QXGlobal::TheOne()->IsOffline()) {
    if (IMSimpleResultListener* listener = queued.GetListener()) listener->OnRequestFinish(queued.GetUserData(), 1);
    return -1;
  }
  int index;
  {
    QXAutoLock lock(m_lock);
    m_items.append(queued);
    index = m_items.size() - 1;
  }
  Start(index);
  return index;
}

bool QXFileUpload::Start(int index) {
  if (m_reporting) return false;
  QXFileInfo job;
  {
    QXAutoLock lock(m_lock);
    if (index < 0 || index >= m_items.size()) return false;
    job = m_items.at(index);
  }
  QXSession* session = Session();
  if (session->IsRunning()) return false;
  m_current = index;
  session->CommandPost(static_cast<unsigned int>(job.GetCommand()), job.GetParams().c_str(), job.GetForm(), "");
  return true;
}

void QXFileUpload::Delete(int index) {
  {
    QXAutoLock lock(m_lock);
    if (index < 0 || index >= m_items.size()) return;
    m_items.removeAt(index);
  }
  if (index == m_current) {
    if (IsRunning()) Cancel();
    Start(index);
  } else if (index < m_current) {
    --m_current;
  }
}

int QXFileUpload::ResultOf(unsigned int code, TiXmlDocument* doc) {
  if (code == SESSION_NO_NETWORK) return 1;
  if (code == SESSION_OFFLINE) return 8;
  if (code != 0) return 2;
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  if (!root) return 2;
  int no = 0;
  if (root->QueryIntAttribute("no", &no) == TIXML_SUCCESS && (no == 803 || no == 804)) {
    // A reply without addresses must not hand over an earlier upload's.
    m_url.clear();
    m_thumbUrl.clear();
    if (const TiXmlElement* item = root->FirstChildElement("item")) {
      if (const char* url = item->Attribute("url")) m_url = url;
      if (const char* thumb = item->Attribute("thumb_url")) m_thumbUrl = thumb;
    }
  }
  int err = 0;
  if (root->QueryIntAttribute("errno", &err) != TIXML_SUCCESS) return 2;
  return err;
}

void QXFileUpload::OnSessionCmd(unsigned int, unsigned int code, TiXmlDocument* doc) {
  int result = ResultOf(code, doc);
  int index = m_current;
  IMSimpleResultListener* listener = nullptr;
  void* userData = nullptr;
  {
    QXAutoLock lock(m_lock);
    if (index < 0 || index >= m_items.size()) return;
    listener = m_items.at(index).GetListener();
    userData = m_items.at(index).GetUserData();
    m_items.removeAt(index);
  }
  if (listener) {
    m_reporting = true;
    listener->OnRequestFinish(userData, result);
    m_reporting = false;
  }
  Start(index);
}
