// QXSessionSequence: multipart posts given the same non-empty key go to the server one after
// another; only the head of a key's queue is sent, and its end starts the next.
#pragma once
#include <deque>
#include <map>
#include <string>

#include "libs/tools/qxmutex.h"

class QXSession;

/// Process-wide. Sessions are borrowed: a session leaves its queue when its command ends, is
/// cancelled, or the session is destroyed. Every look-up and change is under the lock; a
/// session is started only after the lock is released.
class QXSessionSequence {
 public:
  static QXSessionSequence* GetInstance();

  /// Appends the session under its SequenceKey() and sends it when it heads the queue. True.
  bool Append(QXSession* session);
  /// Takes the session out of its key's queue; when it was the head, the next one is sent.
  /// False when it was not queued.
  bool Remove(QXSession* session);
  /// Sessions waiting under a key, the head included (tests, diagnostics).
  int QueuedCount(const std::string& key);

 private:
  QXSessionSequence() = default;

  QXMutex m_lock;
  std::map<std::string, std::deque<QXSession*>> m_queues;  // guarded by m_lock
};
