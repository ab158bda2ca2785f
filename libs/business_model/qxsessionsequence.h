// QXSessionSequence: multipart posts given the same non-empty key go to the server one after
// another; only the head of a key's queue is sent, and its end starts the next. QxSessionMid
// carries one session reply to its owner on the main thread.
#pragma once
#include <deque>
#include <map>
#include <string>

#include "libs/tools/qxmutex.h"

class IMNotifySession;
class QXSession;
class TiXmlDocument;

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

/// One reply on its way to a session's owner: every command's end reaches the owner through
/// one of these. The document stays its session's; the owner is borrowed.
class QxSessionMid {
 public:
  QxSessionMid(unsigned int cmdId, unsigned int code, TiXmlDocument* doc, IMNotifySession* notify)
      : nCmdID(cmdId), nCode(code), pDoc(doc), m_pNotify(notify) {}

  /// Performs process on the main thread and returns once it has run: at once on the main
  /// thread; from any other thread it waits for the running main loop to get to it.
  void run();
  /// Delivers OnSessionCmd(nCmdID, nCode, pDoc) to the owner; without one, logs the three
  /// values as an error line, so a reply nobody takes is still seen.
  void process();

  unsigned int nCmdID;
  unsigned int nCode;
  TiXmlDocument* pDoc;
  IMNotifySession* m_pNotify;
};
