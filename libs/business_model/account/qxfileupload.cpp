// One job at a time, in order of appending. A result is reported after its job has left the
// queue and before the next job starts, so a listener that appends from inside its call
// cannot overtake jobs already waiting.
#include "libs/business_model/account/qxfileupload.h"

#include <tinyxml.h>

#include "libs/business_model/qxglobal.h"

// Sends queued upload jobs one after another over a single session and hands each result to the
// listener stored with the job. Append queues a copy and calls Start, which posts only when the
// session is idle and no result is being reported; OnSessionCmd then removes the answered job and
// starts the one that moved into its place. m_current holds the position last sent, and m_ids runs
// parallel to m_items, so an entry removed from one must leave the other under the same lock.
// Listeners are called with the lock released.
QXFileUpload* QXFileUpload::m_pTHIS = nullptr;

QXFileUpload* QXFileUpload::GetInstance() {
  if (!m_pTHIS) m_pTHIS = new QXFileUpload();
  return m_pTHIS;
}

QXFileUpload::~QXFileUpload() {
  Cancel();
  // Lets a later GetInstance build a new queue instead of returning the destroyed one.
  if (m_pTHIS == this) m_pTHIS = nullptr;
}

void QXFileUpload::RemoveListener(IMSimpleResultListener* listener) {
  if (m_listener == listener) m_listener = nullptr;
  QXAutoLock lock(m_lock);
  for (int i = 0; i < m_items.size(); ++i)
    if (m_items.at(i).GetListener() == listener) m_items[i].SetListener(nullptr);
}

int QXFileUpload::Append(const QXFileInfo& job, unsigned* id) {
  if (id) *id = 0;
  QXFileInfo queued = job;
  // Listener and user data are replaced as a pair, so user data set on a job without a listener
  // gives way to the queue's own.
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
    // Brings m_ids to the length m_items had before this append, so the new id lands beside its
    // job: for a third job index is 2, and the id goes to position 2.
    m_ids.resize(static_cast<size_t>(index));
    m_ids.push_back(++m_nextId);
    if (id) *id = m_nextId;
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
  // Set before posting, because OnSessionCmd uses m_current to find the job an answer belongs to.
  m_current = index;
  session->CommandPost(static_cast<unsigned int>(job.GetCommand()), job.GetParams().c_str(), job.GetForm(), "");
  return true;
}

void QXFileUpload::Delete(int index) {
  {
    QXAutoLock lock(m_lock);
    if (index < 0 || index >= m_items.size()) return;
    m_items.removeAt(index);
    if (static_cast<size_t>(index) < m_ids.size()) m_ids.erase(m_ids.begin() + index);
  }
  if (index == m_current) {
    if (IsRunning()) Cancel();
    // The following job has moved into the freed position, so the same index now names it.
    Start(index);
  } else if (index < m_current) {
    // Removing an earlier job moves the current one down: deleting 0 while 2 is being sent makes
    // it 1. Otherwise its answer would be credited to the job behind it.
    --m_current;
  }
}

bool QXFileUpload::DeleteWaiting(unsigned id) {
  int index = -1;
  {
    QXAutoLock lock(m_lock);
    for (size_t i = 0; i < m_ids.size() && static_cast<int>(i) < m_items.size(); ++i)
      if (m_ids[i] == id) index = static_cast<int>(i);
  }
  // m_current keeps its value after the queue runs dry, so a matching position alone does not
  // prove that the job is being sent.
  if (index < 0 || (index == m_current && IsRunning())) return false;
  Delete(index);
  return true;
}

int QXFileUpload::ResultOf(unsigned int code, TiXmlDocument* doc) {
  // Every job starts without links: a failed job must not show an earlier one's.
  m_url.clear();
  m_thumbUrl.clear();
  if (code == SESSION_NO_NETWORK) return 1;
  if (code == SESSION_OFFLINE) return 8;
  if (code != 0) return 2;
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  if (!root) return 2;
  int no = 0;
  // Links are looked for only in replies to 803 and 804; for other commands both stay empty.
  bool picture = root->QueryIntAttribute("no", &no) == TIXML_SUCCESS && (no == 803 || no == 804);
  if (picture) {
    if (const TiXmlElement* item = root->FirstChildElement("item")) {
      if (const char* url = item->Attribute("url")) m_url = url;
      if (const char* thumb = item->Attribute("thumb_url")) m_thumbUrl = thumb;
    }
  }
  int err = 0;
  if (root->QueryIntAttribute("errno", &err) != TIXML_SUCCESS) return 2;
  // A picture "stored" without its links would let the caller send nothing (or stale links).
  if (err == 0 && picture && (m_url.empty() || (no == 803 && m_thumbUrl.empty()))) {
    m_url.clear();
    m_thumbUrl.clear();
    return -1;
  }
  if (err != 0) {
    m_url.clear();
    m_thumbUrl.clear();
  }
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
    // Removed only after listener and user data were copied out, since the entry is gone by the
    // time the listener is called.
    m_items.removeAt(index);
    if (static_cast<size_t>(index) < m_ids.size()) m_ids.erase(m_ids.begin() + index);
  }
  if (listener) {
    m_reporting = true;
    listener->OnRequestFinish(userData, result);
    m_reporting = false;
  }
  // With A and B queued and A answered at 0, B is now at 0 and is sent. When nothing is left,
  // Start's range check ends the run.
  Start(index);
}
