// Keyed queues of sessions; see qxsessionsequence.h.
#include "libs/business_model/qxsessionsequence.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "libs/business_model/qxsession.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/runloop.h"

// Append() sends a session only if its key's queue was empty, and Remove() of a head sends the
// successor, so a chain stalls unless finished sessions are taken out. QxSessionMid keeps no
// queue: it brings a result to the main thread and holds the caller until process() has run.
QXSessionSequence* QXSessionSequence::GetInstance() {
  static QXSessionSequence* m_pTHIS = new QXSessionSequence();
  return m_pTHIS;
}

bool QXSessionSequence::Append(QXSession* session) {
  if (!session) return false;
  bool head;
  {
    QXAutoLock lock(m_lock);
    std::deque<QXSession*>& queue = m_queues[session->SequenceKey()];
    queue.push_back(session);
    head = queue.size() == 1;
  }
  if (head) session->Command();
  return true;
}

// The key must be the one used in Append(), or the session is not found and its pointer stays
// queued. With A, B, C queued, removing B sends nothing; removing A sends B.
bool QXSessionSequence::Remove(QXSession* session) {
  if (!session) return false;
  QXSession* next = nullptr;
  {
    QXAutoLock lock(m_lock);
    auto it = m_queues.find(session->SequenceKey());
    if (it == m_queues.end()) return false;
    std::deque<QXSession*>& queue = it->second;
    auto pos = std::find(queue.begin(), queue.end(), session);
    if (pos == queue.end()) return false;
    bool wasHead = pos == queue.begin();
    queue.erase(pos);
    // Erasing the entry ends the life of `queue`, so nothing may use that reference afterwards.
    if (queue.empty()) m_queues.erase(it);
    else if (wasHead) next = queue.front();
  }
  if (next) next->Command();
  return true;
}

int QXSessionSequence::QueuedCount(const std::string& key) {
  QXAutoLock lock(m_lock);
  auto it = m_queues.find(key);
  return it == m_queues.end() ? 0 : static_cast<int>(it->second.size());
}

void QxSessionMid::run() {
  qx::RunLoop& loop = qx::RunLoop::Main();
  // Posting and then waiting here would block the very loop that has to run the task.
  if (loop.IsMainThread()) {
    process();
    return;
  }
  std::mutex lock;
  std::condition_variable ran;
  bool done = false;
  loop.Post([&] {
    process();
    std::lock_guard<std::mutex> hold(lock);  // notified under the lock: the waiter's locals
    done = true;                              // live until it has seen `done`
    ran.notify_one();
  });
  std::unique_lock<std::mutex> hold(lock);
  // The predicate covers a notification sent before the wait begins, as well as spurious wake-ups.
  ran.wait(hold, [&] { return done; });
}

void QxSessionMid::process() {
  if (m_pNotify) {
    m_pNotify->OnSessionCmd(nCmdID, nCode, pDoc);
    return;
  }
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "nCmdID: %d, nCode:%d, pDoc:%p", static_cast<int>(nCmdID),
        static_cast<int>(nCode), static_cast<void*>(pDoc));
}
