// QXMutex: the business layer's recursive lock (handlers, the logger, the database and queue
// singletons), and QXAutoLock, which holds one for a scope.
#pragma once
#include <pthread.h>

/// A recursive lock: the thread holding it may Lock again; every Lock needs its UnLock.
/// Never call out (a listener, a log sink) while holding one.
class QXMutex {
 public:
  QXMutex();
  ~QXMutex();
  QXMutex(const QXMutex&) = delete;
  QXMutex& operator=(const QXMutex&) = delete;
  void Lock();
  void UnLock();

 private:
  pthread_mutex_t m_mutex;
};

/// Takes the lock for the life of the object.
class QXAutoLock {
 public:
  explicit QXAutoLock(QXMutex& m) : m_m(m) { m_m.Lock(); }
  ~QXAutoLock() { m_m.UnLock(); }
  QXAutoLock(const QXAutoLock&) = delete;
  QXAutoLock& operator=(const QXAutoLock&) = delete;

 private:
  QXMutex& m_m;
};
