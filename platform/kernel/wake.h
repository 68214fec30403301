// Waking one thread: for changes that only that thread's waits look at
// (what its message queue received, the answer to a message it sent), so
// that the other waiting threads sleep on.
#pragma once

#include "platform/kernel/kernel.h"

namespace qx::kernel {

// Like NotifyWaiters(), for the waits of `thread` alone.
void NotifyThread(DWORD thread);

// Like NotifyWaiters(), for every wait but those for kernel objects alone
// (WaitForSingleObject, WaitForMultipleObjects): for changes of another
// module's state (windows, queues), which no kernel object's signal
// depends on.
void NotifyStateWaiters();

// Test control: called with the thread's id each time a notification
// wakes a thread blocked in a wait (not for time-outs); null stops it.
using WakeObserver = void (*)(DWORD thread);
void SetWakeObserver(WakeObserver observer);

}  // namespace qx::kernel
