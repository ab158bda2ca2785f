// Events, plain mutexes and threads of the engine over POSIX threads, as opaque handles.
#pragma once
#include "engine/base/DKResult.h"

typedef void* DK_EVENT;
typedef void* DK_LOCK;
typedef unsigned long DK_THREAD;
typedef void* (*DK_THREAD_FUNC)(void*);

/// An event that stays set until DKResetEvent; both arguments are ignored.
DK_EVENT DKCreateEvent(bool manualReset, bool initialState);
/// Waits until set, without clearing; the timeout is ignored. DKR_EVENT_DONE, or
/// DKR_EVENT_FAILED for null or an error.
long DKWaitEvent(DK_EVENT event, long timeout);
/// Sets the flag and wakes one waiter; DKR_EVENT_DONE, or DKR_EVENT_REFUSED for null.
long DKSetEvent(DK_EVENT event);
long DKResetEvent(DK_EVENT event);
void DKDestroyEvent(DK_EVENT event);

DK_LOCK DKCreateLock();
void DKLock(DK_LOCK lock);
void DKUnlock(DK_LOCK lock);
void DKDestroyLock(DK_LOCK lock);

/// Starts function(argument); stackSize and threadId are unused. Handle, or 0.
DK_THREAD DKCreateThread(DK_THREAD_FUNC function, void* argument, unsigned long stackSize,
                         unsigned long* threadId);
/// Waits for the thread and returns its function's result; 0 for a null handle or a failure.
void* DKFinalizeThread(DK_THREAD thread);

/// The processors this thread may run on now (its affinity, which a caller or the user may
/// narrow at any time); 1 when that cannot be told.
int DKUsableProcessors();
