// QXMutex over a POSIX recursive mutex.
#include "libs/tools/qxmutex.h"

#include <cstdlib>

QXMutex::QXMutex() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // With the default type, a second Lock by the holding thread could deadlock instead of nesting.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  if (pthread_mutex_init(&m_mutex, &attr) != 0) abort();
  // The initialised mutex is unaffected by destroying its attributes.
  pthread_mutexattr_destroy(&attr);
}

QXMutex::~QXMutex() { pthread_mutex_destroy(&m_mutex); }

void QXMutex::Lock() { pthread_mutex_lock(&m_mutex); }

void QXMutex::UnLock() { pthread_mutex_unlock(&m_mutex); }
