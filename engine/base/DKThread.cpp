// Events (mutex + condition + flag), mutexes and threads over pthreads.
#include "engine/base/DKThread.h"

#include <pthread.h>
#include <sched.h>

#include <new>

namespace {
// The flag is read and written only under the mutex, so a set that falls between a waiter's check
// and its sleep is not lost.
struct Event {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
  bool set = false;
};
}  // namespace

DK_EVENT DKCreateEvent(bool, bool) { return new (std::nothrow) Event; }

long DKWaitEvent(DK_EVENT event, long) {
  auto* e = static_cast<Event*>(event);
  if (!e) return DKR_EVENT_FAILED;
  if (pthread_mutex_lock(&e->mutex) != 0) return DKR_EVENT_FAILED;
  long rc = DKR_EVENT_DONE;
  // A condition wait may return with nothing set, so the flag is tested again after each wake. If
  // the event is already set, the loop is skipped and the call returns at once.
  while (!e->set) {
    if (pthread_cond_wait(&e->cond, &e->mutex) != 0) {
      rc = DKR_EVENT_FAILED;
      break;
    }
  }
  pthread_mutex_unlock(&e->mutex);
  return rc;
}

long DKSetEvent(DK_EVENT event) {
  auto* e = static_cast<Event*>(event);
  if (!e) return DKR_EVENT_REFUSED;
  pthread_mutex_lock(&e->mutex);
  e->set = true;
  // The event stays set until reset, so every waiter goes, not just one.
  pthread_cond_broadcast(&e->cond);
  pthread_mutex_unlock(&e->mutex);
  return DKR_EVENT_DONE;
}

long DKResetEvent(DK_EVENT event) {
  auto* e = static_cast<Event*>(event);
  if (!e) return DKR_EVENT_REFUSED;
  pthread_mutex_lock(&e->mutex);
  e->set = false;
  pthread_mutex_unlock(&e->mutex);
  return DKR_EVENT_DONE;
}

// No thread may be waiting on the event or still using it: the condition, the mutex and the memory
// all go here.
void DKDestroyEvent(DK_EVENT event) {
  auto* e = static_cast<Event*>(event);
  if (!e) return;
  pthread_cond_destroy(&e->cond);
  pthread_mutex_destroy(&e->mutex);
  delete e;
}

DK_LOCK DKCreateLock() {
  auto* m = new (std::nothrow) pthread_mutex_t;
  // Without memory the initialisation is skipped and the null is returned as it is, so null covers
  // both failures.
  if (m && pthread_mutex_init(m, nullptr) != 0) {
    delete m;
    return nullptr;
  }
  return m;
}
void DKLock(DK_LOCK lock) {
  if (lock) pthread_mutex_lock(static_cast<pthread_mutex_t*>(lock));
}
void DKUnlock(DK_LOCK lock) {
  if (lock) pthread_mutex_unlock(static_cast<pthread_mutex_t*>(lock));
}
void DKDestroyLock(DK_LOCK lock) {
  if (!lock) return;
  pthread_mutex_destroy(static_cast<pthread_mutex_t*>(lock));
  delete static_cast<pthread_mutex_t*>(lock);
}

DK_THREAD DKCreateThread(DK_THREAD_FUNC function, void* argument, unsigned long,
                         unsigned long*) {
  pthread_t t;
  // The handle 0 stands for failure, which is also what DKFinalizeThread tests before it joins.
  if (!function || pthread_create(&t, nullptr, function, argument) != 0) return 0;
  return static_cast<DK_THREAD>(t);
}

void* DKFinalizeThread(DK_THREAD thread) {
  if (!thread) return nullptr;
  void* result = nullptr;
  // Joining gives up the thread's resources, so a handle may be finalized only once. A thread
  // function that returns null looks the same as a failed join.
  if (pthread_join(static_cast<pthread_t>(thread), &result) != 0) return nullptr;
  return result;
}

int DKUsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Process id 0 asks for the calling thread's own mask.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}
