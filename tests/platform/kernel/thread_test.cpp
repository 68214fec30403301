/*
 * Exercises the threads, critical sections and interlocked operations of a Windows-style API on a
 * pthread host, checking exit codes, last-error values and handle states. Small thread routines at
 * namespace scope report through their exit code or through the pointer given to CreateThread, and
 * a test waits on the thread handle before it reads a plain variable written that way. Error
 * checks clear the last error first, so a code left by an earlier call cannot pass for the new
 * one.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <set>

#include "tests/platform/kernel/waiter.h"
#include "tests/support/device_test.h"

namespace {

using qx::test::Waiter;

using ThreadTest = qx::test::DeviceTest;

DWORD ExitNested(DWORD code) { ExitThread(code); }

DWORD WINAPI Returns7(LPVOID) { return 7; }
// Had the call returned, the exit code would be 9 + 1 = 10; seeing 9 proves that ExitThread ended
// the thread from a nested frame.
DWORD WINAPI Exits9(LPVOID) { return ExitNested(9) + 1; }
DWORD WINAPI TerminatesItself(LPVOID) {
  TerminateThread(GetCurrentThread(), 77);
  return 1;
}

TEST_F(ThreadTest, ExitCodeIsWhatTheThreadEndedWith) {
  struct Case {
    const char* how;
    LPTHREAD_START_ROUTINE start;
    DWORD code;
  } const cases[] = {{"return", &Returns7, 7}, {"ExitThread", &Exits9, 9}, {"TerminateThread on itself", &TerminatesItself, 77}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    HANDLE thread = CreateThread(nullptr, 0, c.start, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
    CloseHandle(thread);
  }
}

DWORD WINAPI WaitForEvent(LPVOID event) {
  WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
  return 3;
}

TEST_F(ThreadTest, StillActiveWhileRunning) {
  // Manual-reset and unset, so the thread cannot end before SetEvent below, whether or not it has
  // reached its wait when the checks run.
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, &WaitForEvent, event, 0, nullptr);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  SetEvent(event);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 3u);

  EXPECT_TRUE(GetExitCodeThread(GetCurrentThread(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  SetLastError(0);
  EXPECT_FALSE(GetExitCodeThread(event, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(thread);
  CloseHandle(event);
}

DWORD WINAPI MarkRan(LPVOID ran) {
  static_cast<std::atomic<bool>*>(ran)->store(true);
  return 0;
}

TEST_F(ThreadTest, SuspendedThreadRunsAfterResume) {
  std::atomic<bool> ran{false};
  HANDLE thread = CreateThread(nullptr, 0, &MarkRan, &ran, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));  // parked before its routine
  // Only meaningful after the parking check: without it, false could just mean that the host had
  // not yet scheduled the thread.
  EXPECT_FALSE(ran);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  // The result is the suspend count before the call: 1 for the suspended thread, 0 below once it
  // has ended, and 0xFFFFFFFF for a failure.
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(ran);
  EXPECT_EQ(ResumeThread(thread), 0u);
  EXPECT_EQ(ResumeThread(nullptr), 0xFFFFFFFFu);
  CloseHandle(thread);
}

DWORD WINAPI ReportId(LPVOID id) {
  *static_cast<DWORD*>(id) = GetCurrentThreadId();
  return 0;
}

TEST_F(ThreadTest, ThreadIdsAreNonZeroStableAndDistinct) {
  const DWORD main = GetCurrentThreadId();
  EXPECT_NE(main, 0u);
  EXPECT_EQ(GetCurrentThreadId(), main);

  DWORD announced = 0, seen = 0;
  HANDLE thread = CreateThread(nullptr, 0, &ReportId, &seen, 0, &announced);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(seen, announced);
  EXPECT_NE(seen, 0u);
  EXPECT_NE(seen, main);

  // Threads the platform did not start, alive at the same time.
  HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // A Waiter's thread captures its address, so each one lives on the heap and stays put when the
  // vector grows.
  std::vector<std::unique_ptr<Waiter>> live;
  for (int i = 0; i < 4; ++i) {
    live.push_back(std::make_unique<Waiter>([release] {
      DWORD id = GetCurrentThreadId();
      WaitForSingleObject(release, INFINITE);
      return GetCurrentThreadId() == id ? id : 0;
    }));
  }
  // All four must be alive together, since an ended thread's id could be given out again and make
  // a repeat that is no error.
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(4));
  SetEvent(release);
  std::set<DWORD> ids{main};
  for (auto& waiter : live) {
    DWORD id = waiter->Join();
    EXPECT_NE(id, 0u);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 5u);
  CloseHandle(release);
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
}

DWORD WINAPI ReportStackSize(LPVOID size) {
  pthread_attr_t attributes;
  // Asks the host for the running thread's real attributes, so the answer is the stack it got and
  // not the size requested. The attribute object may own memory and has to be destroyed.
  pthread_getattr_np(pthread_self(), &attributes);
  size_t bytes = 0;
  pthread_attr_getstacksize(&attributes, &bytes);
  pthread_attr_destroy(&attributes);
  *static_cast<size_t*>(size) = bytes;
  return 0;
}

// Waits for the thread before returning, because the thread writes to a local of this function. If
// creation fails the size stays 0, which the bounds in the caller reject.
size_t StackSizeOfThread(SIZE_T requested, DWORD flags) {
  size_t size = 0;
  HANDLE thread = CreateThread(nullptr, requested, &ReportStackSize, &size, flags, nullptr);
  EXPECT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return size;
}

TEST_F(ThreadTest, StackSizeIsReserved) {
  const size_t host = StackSizeOfThread(0, 0);  // the host's default
  const size_t minimum = static_cast<size_t>(sysconf(_SC_THREAD_STACK_MIN));
  struct Case {
    SIZE_T requested;
    DWORD flags;
    size_t atLeast;
  } const cases[] = {
      {0x40000, STACK_SIZE_PARAM_IS_A_RESERVATION, 0x40000},
      {0x100000, 0, 0x100000},
      {1, 0, minimum},  // raised to what the host needs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    size_t size = StackSizeOfThread(c.requested, c.flags);
    EXPECT_GE(size, c.atLeast);
    // Staying below the host default shows that the request was used and not ignored. It needs a
    // default above the largest request, 0x100000 bytes or 1 MiB.
    EXPECT_LT(size, host);
  }
}

TEST_F(ThreadTest, PrioritiesAreKeptAndReported) {
  HANDLE thread = CreateThread(nullptr, 0, &Returns7, nullptr, CREATE_SUSPENDED, nullptr);
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
  EXPECT_EQ(CeGetThreadPriority(thread), 251);
  for (int level = THREAD_PRIORITY_TIME_CRITICAL; level <= THREAD_PRIORITY_IDLE; ++level) {
    EXPECT_TRUE(SetThreadPriority(thread, level)) << level;
    EXPECT_EQ(GetThreadPriority(thread), level);
    // The eight levels 0 to 7 sit at the end of the 256 CE priorities: level 0 reads as 248,
    // normal (3) as 251 and idle (7) as 255.
    EXPECT_EQ(CeGetThreadPriority(thread), 248 + level);
  }
  struct Bad {
    bool ce;
    // The ranges are 0 to 7 for the plain call and 0 to 255 for the CE one. 15 is time-critical on
    // desktop Windows but no level here.
    int priority;
  } const bad[] = {{false, -1}, {false, 8}, {false, 15}, {true, -1}, {true, 256}};
  for (const Bad& b : bad) {
    SetLastError(0);
    EXPECT_FALSE(b.ce ? CeSetThreadPriority(thread, b.priority) : SetThreadPriority(thread, b.priority))
        << b.priority;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_TRUE(CeSetThreadPriority(thread, 100));  // a real-time level reads as the most urgent
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_TIME_CRITICAL);
  EXPECT_EQ(CeGetThreadPriority(thread), 100);

  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_ABOVE_NORMAL);
  // Puts the test thread back to normal so that later tests in this process do not inherit the
  // raised priority.
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));

  EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);
  EXPECT_FALSE(SetThreadPriority(nullptr, THREAD_PRIORITY_NORMAL));
  ResumeThread(thread);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

// Handles shared by a test and its HoldUntilReleased thread. The struct lives on the test's stack
// and closes them when it goes, so the thread must have finished with them by then.
struct Hostage {
  HANDLE mutex = CreateMutex(nullptr, FALSE, nullptr);
  HANDLE started = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  ~Hostage() {
    CloseHandle(mutex);
    CloseHandle(started);
    CloseHandle(release);
  }
};

// Takes a mutex it never releases, so its real end shows as abandonment.
DWORD WINAPI HoldUntilReleased(LPVOID data) {
  auto* hostage = static_cast<Hostage*>(data);
  WaitForSingleObject(hostage->mutex, INFINITE);
  SetEvent(hostage->started);
  WaitForSingleObject(hostage->release, INFINITE);
  return 5;
}

TEST_F(ThreadTest, TerminateSignalsAtOnceAndIgnoresTheLaterEnd) {
  Hostage hostage;
  HANDLE thread = CreateThread(nullptr, 0, &HoldUntilReleased, &hostage, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(hostage.started, INFINITE), WAIT_OBJECT_0);

  EXPECT_TRUE(TerminateThread(thread, 42));
  // A zero time-out shows that the handle is signalled at once, while the routine is still blocked
  // on the release event.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);

  SetEvent(hostage.release);  // the thread runs on to its own end
  // Blocks until the thread has really ended, since the routine never releases the mutex. Its
  // return value 5 must not replace the 42 recorded earlier.
  EXPECT_EQ(WaitForSingleObject(hostage.mutex, INFINITE), WAIT_ABANDONED);
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  ReleaseMutex(hostage.mutex);

  EXPECT_TRUE(TerminateThread(thread, 1));  // already ended: nothing changes
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  CloseHandle(thread);

  // A suspended thread that is terminated never starts.
  std::atomic<bool> ran{false};
  thread = CreateThread(nullptr, 0, &MarkRan, &ran, CREATE_SUSPENDED, nullptr);
  EXPECT_TRUE(TerminateThread(thread, 8));
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 8u);
  CloseHandle(thread);
  EXPECT_FALSE(TerminateThread(thread, 0));
}

TEST_F(ThreadTest, CreateThreadRefusesAMissingRoutine) {
  SetLastError(0);
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CriticalSection, ReentersForItsOwnerAndExcludesOthers) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EnterCriticalSection(&section);
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  auto tryElsewhere = [&] {
    // Runs on another thread, because the owner could always enter again. It gives 1 when the
    // section was free and leaves it at once, so the probe changes nothing.
    return Waiter([&] {
             if (!TryEnterCriticalSection(&section)) return 0u;
             LeaveCriticalSection(&section);
             return 1u;
           }).Join();
  };
  Waiter([&] {
    LeaveCriticalSection(&section);  // not the owner: ignored
    return 0u;
  }).Join();
  // Two enters and one successful try make three levels; others stay shut out at 3, 2 and 1, and
  // get in only after the third leave.
  for (int held = 3; held > 0; --held) {
    EXPECT_EQ(tryElsewhere(), 0u) << held;
    LeaveCriticalSection(&section);
  }
  EXPECT_EQ(tryElsewhere(), 1u);
  DeleteCriticalSection(&section);
  EXPECT_EQ(section.impl, nullptr);
}

TEST(CriticalSection, SerialisesThreads) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  long counter = 0;  // deliberately not atomic
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        EnterCriticalSection(&section);
        EnterCriticalSection(&section);
        // A read and a separate write: two threads inside together could lose an increment, so 4
        // threads of 20000 turns must give exactly 80000.
        long seen = counter;
        counter = seen + 1;
        LeaveCriticalSection(&section);
        LeaveCriticalSection(&section);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 80000);
  DeleteCriticalSection(&section);
}

TEST(CriticalSection, ZeroedSectionWorksWithoutInitialisation) {
  // A section of all zeros has a null impl, and the first enter fills it in without
  // InitializeCriticalSection.
  CRITICAL_SECTION section{};
  EnterCriticalSection(&section);
  LeaveCriticalSection(&section);
  EXPECT_NE(section.impl, nullptr);
  DeleteCriticalSection(&section);
}

TEST(Interlocked, ReturnValues) {
  LONG value = 5;
  // Increment and decrement answer the new value; the exchange calls below answer the old one, so
  // adding -4 to 9 returns 9 and leaves 5.
  EXPECT_EQ(InterlockedIncrement(&value), 6);
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchange(&value, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&value, -4), 9);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 4), 5);  // no match: unchanged
  EXPECT_EQ(value, 5);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 5), 5);
  EXPECT_EQ(value, 1);
  LONG wrap = 0x7FFFFFFF;
  EXPECT_EQ(InterlockedIncrement(&wrap), static_cast<LONG>(0x80000000u));

  int a = 0, b = 0;
  PVOID pointer = &a;
  EXPECT_EQ(InterlockedExchangePointer(&pointer, &b), &a);
  EXPECT_EQ(InterlockedCompareExchangePointer(&pointer, &a, &a), &b);  // no match
  EXPECT_EQ(pointer, &b);
  EXPECT_EQ(InterlockedCompareExchangePointer(&pointer, &a, &b), &b);
  EXPECT_EQ(pointer, &a);
}

TEST(Interlocked, CountsFromManyThreads) {
  LONG value = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) InterlockedIncrement(&value);
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(value, 40000);
}

}  // namespace

namespace {

// The test control fails exactly the next `count` creations, then threads
// start again.
TEST_F(ThreadTest, CreationFailsAsOftenAsTheTestAsks) {
  qx::kernel::FailThreadCreationForTest(2);
  for (int i = 0; i < 2; ++i) {
    SetLastError(0);
    EXPECT_EQ(CreateThread(nullptr, 0, &Returns7, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  }
  // The two failures are used up, so this creation goes through and no later test is affected.
  HANDLE thread = CreateThread(nullptr, 0, &Returns7, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
}

}  // namespace
