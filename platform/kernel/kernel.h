// Threads, synchronisation objects and waits.
#pragma once

#include <functional>
#include <mutex>

#include "platform/core/handle.h"
#include "platform/core/wintypes.h"

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
#define WINAPI

#define STILL_ACTIVE 259u
#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u
#define WAIT_OBJECT_0 0u
#define WAIT_ABANDONED 0x80u
#define WAIT_ABANDONED_0 0x80u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64
// The device's eight thread levels: 0 is the most urgent, 3 the normal one.
// CeSetThreadPriority works on the full 0-255 scale, where these eight are
// 248-255.
#define THREAD_PRIORITY_TIME_CRITICAL 0
#define THREAD_PRIORITY_HIGHEST 1
#define THREAD_PRIORITY_ABOVE_NORMAL 2
#define THREAD_PRIORITY_NORMAL 3
#define THREAD_PRIORITY_BELOW_NORMAL 4
#define THREAD_PRIORITY_LOWEST 5
#define THREAD_PRIORITY_ABOVE_IDLE 6
#define THREAD_PRIORITY_IDLE 7
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

#ifndef ERROR_FILENAME_EXCED_RANGE
#define ERROR_FILENAME_EXCED_RANGE 206L
#endif
#ifndef ERROR_TOO_MANY_POSTS
#define ERROR_TOO_MANY_POSTS 298L
#endif

HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD threadId);
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// Threads cannot be killed safely inside a process on Linux. This marks the
// thread terminated: its handle is signalled and reports the exit code at
// once, and the thread itself is left to finish (it is detached; its
// later result is ignored). See platform/kernel/README.md.
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
[[noreturn]] void ExitThread(DWORD exitCode);
// Non-zero, unique among live threads, stable for a thread's life; threads
// the platform did not start (the main thread) get one on first use.
DWORD GetCurrentThreadId();
HANDLE GetCurrentThread();  // pseudo handle, valid only in the calling thread
// Priorities are kept and reported; the host's scheduling is not changed.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);  // THREAD_PRIORITY_ERROR_RETURN on a bad handle
BOOL CeSetThreadPriority(HANDLE thread, int priority);
int CeGetThreadPriority(HANDLE thread);
DWORD GetCurrentProcessId();

// Named events and semaphores are shared within the process: the same
// name gives the same object and ERROR_ALREADY_EXISTS. Events, mutexes and
// semaphores share one name space; a name taken by another kind fails with
// ERROR_INVALID_HANDLE. Names are at most MAX_PATH characters.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState,
                    LPCWSTR name);
#define CreateEvent CreateEventW
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL PulseEvent(HANDLE event);

// A mutex whose owner thread (or process) ends without releasing it is
// abandoned: the wait that takes it next answers WAIT_ABANDONED_0 + index.
// A named mutex is one object for every process of the same device root:
// creating one that exists anywhere reports ERROR_ALREADY_EXISTS, and
// ownership excludes threads of other processes too.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCWSTR name);
#define CreateMutex CreateMutexW
BOOL ReleaseMutex(HANDLE mutex);

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES security, LONG initial, LONG maximum, LPCWSTR name);
#define CreateSemaphore CreateSemaphoreW
BOOL ReleaseSemaphore(HANDLE semaphore, LONG release, LPLONG previous);

// File mappings backed by memory (INVALID_HANDLE_VALUE as the file; a real
// file is refused with ERROR_NOT_SUPPORTED). A named mapping is one block
// for every process of the same device root: creating one that exists
// anywhere reports ERROR_ALREADY_EXISTS and keeps its size and contents;
// it lasts while any process holds a handle or a view of it. Views start at
// multiples of 65536 bytes and stay inside the mapping.
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define FILE_MAP_COPY 0x0001
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define FILE_MAP_ALL_ACCESS 0x000F001F
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCWSTR name);
#define CreateFileMapping CreateFileMappingW
// ERROR_FILE_NOT_FOUND when no process of the device root has the name.
HANDLE OpenFileMappingW(DWORD access, BOOL inherit, LPCWSTR name);
#define OpenFileMapping OpenFileMappingW
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID address);

// Time-outs run on the platform clock (see platform/time/time.h); 0 polls.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// Re-entrant critical sections. The record holds a pointer to the real
// lock, made by InitializeCriticalSection and freed by
// DeleteCriticalSection.
struct CRITICAL_SECTION {
  void* impl;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);

LONG InterlockedIncrement(LONG volatile* value);
LONG InterlockedDecrement(LONG volatile* value);
LONG InterlockedExchange(LONG volatile* target, LONG value);
LONG InterlockedExchangeAdd(LONG volatile* target, LONG value);
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);
PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value);
PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand);

namespace qx::kernel {

// The wait machinery, shared with modules that add waitable things (the
// window module's message queues): one process-wide lock, and a condition
// per blocked thread. Anything that may make a waiter ready calls
// NotifyWaiters() after changing state under WaitLock(), or NotifyThread()
// (wake.h) when only one thread's waits look at what changed.
std::mutex& WaitLock();
void NotifyWaiters();

// Waits until `ready()` (evaluated under WaitLock) is true or the time-out
// on the platform clock passes; true when ready. INFINITE never times out.
// The manual test clock moves time-outs only when advanced.
bool WaitUntil(DWORD milliseconds, const std::function<bool()>& ready);

// For waitables whose state changes where no notification comes from (a
// lock held by another process): called while `ready()` is evaluated, it
// asks the wait to look again within a few milliseconds of real time.
void PollSoon();

// WaitForMultipleObjects that also ends when `extra` (evaluated under
// WaitLock after the objects) becomes true, answering WAIT_OBJECT_0 +
// count; for waits that watch something besides objects (a message queue).
// `count` may be 0 when `extra` is given.
DWORD WaitForObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds,
                     const std::function<bool()>& extra);

// Test control: waits, for at most `realMs` of real time, until at least
// `count` threads are blocked in a wait and have looked at every change made
// before this call (with the manual clock: a wait that is still blocked
// after AdvanceManualClock has not timed out). False when that did not
// happen in time; the time follows the automation's wait scale.
bool WaitForBlockedWaiters(size_t count, DWORD realMs = 10000);
// The same for one thread (its id): it is blocked in a wait and has looked
// at every change made before this call, so a time-out it reckons from the
// manual clock was reckoned before the clock moves on.
bool WaitForBlockedThread(DWORD thread, DWORD realMs = 10000);

// Test control: the next `count` calls of CreateThread fail as when the
// system has no room for a thread (ERROR_NOT_ENOUGH_MEMORY), so that the
// paths taken when a worker cannot start can be tried. 0 ends it.
void FailThreadCreationForTest(int count);

}  // namespace qx::kernel
