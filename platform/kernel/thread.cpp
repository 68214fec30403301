// Threads: start, suspension, exit codes, ids and priorities.
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "platform/kernel/objects.h"
#include "platform/kernel/work_stop.h"

namespace qx::kernel {
namespace {

// What the platform keeps for each thread that has used it. Only the thread
// itself touches the record, except that its end runs under WaitLock.
struct ThreadRecord {
  std::shared_ptr<ThreadObject> object;
  // Each mutex once, however deep its ownership; the references keep them alive until release or
  // the thread's end.
  std::vector<std::shared_ptr<MutexObject>> owned;
  DWORD exitCode = 0;
};

// Trivially destructible, so it stays readable while other thread-local
// objects are destroyed; the record itself goes with the key below.
thread_local ThreadRecord* t_record = nullptr;

const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-3));

DWORD NewThreadId() {
  static std::atomic<DWORD> next{1};
  DWORD id;
  // 0 is skipped when the counter wraps, since an owner_ of 0 means a mutex nobody owns.
  do id = next.fetch_add(1); while (id == 0);
  return id;
}

// Abandons what the thread still owns and signals its handle; the first end
// counts (TerminateThread may have ended it already).
void EndThread(ThreadRecord& record) {
  std::vector<std::shared_ptr<MutexObject>> owned;  // dropped after the lock
  ChangeState([&] {
    // The swap empties the record's list, so a second call for the same thread (End in
    // RunThread(), then ForgetRecord()) does not abandon the same mutexes again.
    owned.swap(record.owned);
    for (auto& mutex : owned) mutex->Abandon();
    if (!record.object->ended) {
      record.object->ended = true;
      record.object->exitCode = record.exitCode;
    }
  });
}

void ForgetRecord(void* data) {
  auto* record = static_cast<ThreadRecord*>(data);
  EndThread(*record);
  // Cleared before the delete: a destructor that runs later in this thread and asks for its record
  // then gets a new one from CurrentRecord() instead of a freed one.
  t_record = nullptr;
  delete record;
}

pthread_key_t RecordKey() {
  static const pthread_key_t key = [] {
    pthread_key_t made;
    pthread_key_create(&made, &ForgetRecord);
    return made;
  }();
  return key;
}

ThreadRecord& AdoptRecord(std::shared_ptr<ThreadObject> object) {
  t_record = new ThreadRecord{std::move(object), {}, 0};
  pthread_setspecific(RecordKey(), t_record);
  return *t_record;
}

// A thread not started by CreateThread(), such as the main one, gets its object and id here on
// first use.
ThreadRecord& CurrentRecord() {
  if (!t_record) AdoptRecord(std::make_shared<ThreadObject>(NewThreadId()));
  return *t_record;
}

void* RunThread(void* data) {
  std::shared_ptr<ThreadObject> self = std::move(*static_cast<std::shared_ptr<ThreadObject>*>(data));
  delete static_cast<std::shared_ptr<ThreadObject>*>(data);
  // Must come before the wait: WaitUntilLocked() asks for the current thread's id, and without a
  // record CurrentRecord() would make a second object with another id.
  ThreadRecord& record = AdoptRecord(self);
  bool run = false;
  WaitUntil(INFINITE, [&] {
    // Read under the same lock as the condition, so a thread terminated while suspended does not
    // call start. Its end then comes through ForgetRecord(), which keeps the exit code
    // TerminateThread() set.
    run = !self->terminated;
    return self->suspendCount == 0 || self->terminated;
  });
  if (!run) return nullptr;
  // Ends the thread also when ExitThread unwinds through here.
  struct End {
    ThreadRecord& record;
    ~End() { EndThread(record); }
  } end{record};
  record.exitCode = self->start(self->parameter);
  return nullptr;
}

// Stack sizes are reservations: at least what the host needs, whole pages.
size_t StackReservation(SIZE_T requested) {
  long minimum = sysconf(_SC_THREAD_STACK_MIN);
  size_t size = std::max<size_t>(requested, minimum > 0 ? static_cast<size_t>(minimum) : 16384);
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages: with 4096-byte pages, 16385 becomes 20480 and 16384 stays.
  return (size + page - 1) / page * page;
}

std::shared_ptr<ThreadObject> ResolveThread(HANDLE handle) {
  if (handle == kCurrentThread) return CurrentRecord().object;
  return LookupHandleAs<ThreadObject>(handle);
}

}  // namespace

std::shared_ptr<ThreadObject> CurrentThreadObject() { return CurrentRecord().object; }

void NoteOwned(std::shared_ptr<MutexObject> mutex) { CurrentRecord().owned.push_back(std::move(mutex)); }

// Moves the reference out before erasing the entry, so the caller decides when to let go of it.
// Searches the calling thread's list alone and returns null when the mutex is not in it.
std::shared_ptr<MutexObject> NoteReleased(const MutexObject* mutex) {
  auto& owned = CurrentRecord().owned;
  for (auto it = owned.begin(); it != owned.end(); ++it) {
    if (it->get() != mutex) continue;
    std::shared_ptr<MutexObject> held = std::move(*it);
    owned.erase(it);
    return held;
  }
  return nullptr;
}

std::shared_ptr<KernelObject> ResolveHandle(HANDLE handle) {
  if (handle == kCurrentThread) return CurrentRecord().object;
  return LookupHandle(handle);
}

}  // namespace qx::kernel

using namespace qx::kernel;

namespace {
std::atomic<int> g_failingThreads{0};
}  // namespace

namespace {
struct WorkStop {
  qx::kernel::WorkStopCheck check = nullptr;
  const void* data = nullptr;
};
thread_local WorkStop t_workStop;
}  // namespace

// Replaces the calling thread's check; data is kept as a bare pointer and must stay valid until
// another call replaces it.
void qx::kernel::SetThreadWorkStop(WorkStopCheck check, const void* data) { t_workStop = {check, data}; }

bool qx::kernel::ThreadWorkStopAsked() { return t_workStop.check && t_workStop.check(t_workStop.data); }

void qx::kernel::FailThreadCreationForTest(int count) { g_failingThreads = count > 0 ? count : 0; }

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  for (int left = g_failingThreads.load(); left > 0;) {
    // A failed exchange reloads left, so concurrent callers each use up one count: after a count
    // of 2, two calls fail and the third goes on.
    if (g_failingThreads.compare_exchange_weak(left, left - 1)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  auto object = std::make_shared<ThreadObject>(NewThreadId());
  object->start = start;
  object->parameter = parameter;
  object->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  int failed = stackSize ? pthread_attr_setstacksize(&attributes, StackReservation(stackSize)) : 0;
  // RunThread() moves the object out and deletes this holder; when no thread starts, it is deleted
  // below.
  auto* handOver = new std::shared_ptr<ThreadObject>(object);
  pthread_t thread;
  if (!failed) failed = pthread_create(&thread, &attributes, &RunThread, handOver);
  pthread_attr_destroy(&attributes);
  if (failed) {
    delete handOver;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) *threadId = object->Id();
  return qx::NewHandle(object);
}

DWORD ResumeThread(HANDLE thread) {
  auto object = ResolveThread(thread);
  if (!object) return 0xFFFFFFFFu;
  // A thread made with CREATE_SUSPENDED has a count of 1: the first call returns 1 and lets
  // RunThread() go on, a further one returns 0 and changes nothing.
  return ChangeState([&] {
    DWORD previous = object->suspendCount;
    if (previous > 0) --object->suspendCount;
    return previous;
  });
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) { return ReportExitCode(ResolveThread(thread), exitCode); }

BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
  auto object = ResolveThread(thread);
  if (!object) return FALSE;
  // ExitThread() does not return, so the marking below is for other threads.
  if (object == CurrentRecord().object) ExitThread(exitCode);
  ChangeState([&] {
    if (object->ended) return;
    object->ended = true;
    object->terminated = true;
    object->exitCode = exitCode;
  });
  return TRUE;
}

void ExitThread(DWORD exitCode) {
  // Kept in the record until EndThread() publishes it; pthread_exit() then unwinds through End, or
  // leaves it to ForgetRecord() in a thread CreateThread() did not start.
  CurrentRecord().exitCode = exitCode;
  pthread_exit(nullptr);
}

DWORD GetCurrentThreadId() { return CurrentRecord().object->Id(); }

HANDLE GetCurrentThread() { return kCurrentThread; }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

// The eight levels are the top of the 0-255 scale.
static constexpr int kLevelBase = 248;

BOOL CeSetThreadPriority(HANDLE thread, int priority) {
  auto object = ResolveThread(thread);
  if (!object) return FALSE;
  if (priority < 0 || priority > 255) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> hold(WaitLock());
  object->cePriority = priority;
  return TRUE;
}

int CeGetThreadPriority(HANDLE thread) {
  auto object = ResolveThread(thread);
  if (!object) return THREAD_PRIORITY_ERROR_RETURN;
  std::lock_guard<std::mutex> hold(WaitLock());
  return object->cePriority;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  if (priority < THREAD_PRIORITY_TIME_CRITICAL || priority > THREAD_PRIORITY_IDLE) {
    // Resolved just to choose the error: with a bad handle, the last error is left to the lookup.
    if (ResolveThread(thread)) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Level 3 is stored as 251, which GetThreadPriority() turns back into 3.
  return CeSetThreadPriority(thread, kLevelBase + priority);
}

int GetThreadPriority(HANDLE thread) {
  int priority = CeGetThreadPriority(thread);
  // Tested first, as the arithmetic below would treat the error value as a priority.
  if (priority == THREAD_PRIORITY_ERROR_RETURN) return priority;
  // Above the eight levels (a real-time priority) reads as the most urgent.
  return priority < kLevelBase ? THREAD_PRIORITY_TIME_CRITICAL : priority - kLevelBase;
}
