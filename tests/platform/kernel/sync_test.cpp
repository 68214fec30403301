/*
 * Checks events, mutexes and semaphores through the wait calls: initial states, who is released by
 * a signal, ownership and abandonment, counts, and how names are shared. Polls with a timeout of 0
 * read an object's state, and may consume it, while blocking waits run on Waiter threads. Before
 * signaling such threads a test calls WaitForBlockedWaiters, so that the signal meets threads that
 * really wait. Handles are closed at the end of each test or loop pass, which also frees the
 * names.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/platform/kernel/waiter.h"
#include "tests/support/device_test.h"

namespace {

using qx::test::Eventually;
using qx::test::Waiter;

using SyncTest = qx::test::DeviceTest;

// Each thread's result is its wait result, read later with Join. The unique_ptr lets the vector
// grow without moving a Waiter whose thread is already running.
std::vector<std::unique_ptr<Waiter>> StartWaiters(int count, HANDLE handle) {
  std::vector<std::unique_ptr<Waiter>> waiters;
  for (int i = 0; i < count; ++i)
    waiters.push_back(std::make_unique<Waiter>([handle] { return WaitForSingleObject(handle, INFINITE); }));
  return waiters;
}

// A snapshot only: a waiter just released may not be counted yet, so callers poll it with
// Eventually.
int CountDone(const std::vector<std::unique_ptr<Waiter>>& waiters) {
  int done = 0;
  for (const auto& waiter : waiters) done += waiter->Done();
  return done;
}

TEST_F(SyncTest, EventInitialStatesAndResetKinds) {
  struct Case {
    BOOL manualReset, initialState;
    // Results of two polls in a row. They differ only for an auto-reset event that starts
    // signaled: the first poll uses the signal up.
    DWORD first, second;
  } const cases[] = {
      {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},
      {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "manual " << c.manualReset << " initial " << c.initialState);
    HANDLE event = CreateEvent(nullptr, c.manualReset, c.initialState, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(WaitForSingleObject(event, 0), c.first);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.second);
    EXPECT_TRUE(SetEvent(event));
    // A set undone before anybody waits leaves nothing behind, for either kind of event.
    EXPECT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
  }
}

TEST_F(SyncTest, SetAndPulseReleaseWaitersByResetKind) {
  struct Case {
    const char* what;
    BOOL (*signal)(HANDLE);
    BOOL manualReset;
    int waiters, releasedEachTime;
    DWORD stateAfter;  // a look at the event once every waiter is through
  } const cases[] = {
      {"set auto", &SetEvent, FALSE, 3, 1, WAIT_TIMEOUT},
      {"set manual", &SetEvent, TRUE, 3, 3, WAIT_OBJECT_0},
      {"pulse auto", &PulseEvent, FALSE, 2, 1, WAIT_TIMEOUT},
      {"pulse manual", &PulseEvent, TRUE, 3, 3, WAIT_TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HANDLE event = CreateEvent(nullptr, c.manualReset, FALSE, nullptr);
    auto waiters = StartWaiters(c.waiters, event);
    // A pulse reaches only threads already waiting; one that came later would block for good and
    // hang the Join below.
    ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(c.waiters));
    // Counts the waiters expected to be through after each signal: "set auto" runs with 1, 2 and
    // 3, while "set manual" starts at 3 and runs once.
    for (int released = c.releasedEachTime; released <= c.waiters; released += c.releasedEachTime) {
      ASSERT_TRUE(c.signal(event));
      ASSERT_TRUE(Eventually([&] { return CountDone(waiters) == released; }));
      // Eventually may see the right count while one waiter too many is still on its way out. Once
      // the rest are known to be blocked, the count is final and is checked again.
      ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(c.waiters - released));
      EXPECT_EQ(CountDone(waiters), released);
    }
    for (auto& waiter : waiters) EXPECT_EQ(waiter->Join(), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.stateAfter);
    CloseHandle(event);
  }
}

TEST_F(SyncTest, PulseWithNobodyWaitingOnlyResets) {
  for (BOOL manualReset : {FALSE, TRUE}) {
    // Starts signaled, so the first pulse has a state to clear; the second pulse starts from an
    // unsignaled event.
    HANDLE event = CreateEvent(nullptr, manualReset, TRUE, nullptr);
    EXPECT_TRUE(PulseEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << manualReset;
    EXPECT_TRUE(PulseEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << manualReset;
    CloseHandle(event);
  }
}

TEST_F(SyncTest, NamedEventsAreSharedWithinTheProcess) {
  HANDLE first = CreateEvent(nullptr, TRUE, FALSE, u"Quorvane Test Event");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // Asks for auto-reset and signaled, the opposite of the existing event, and gets neither. The
  // timeout below shows the old state, and the two successes after SetEvent show the manual reset.
  HANDLE second = CreateEvent(nullptr, FALSE, TRUE, u"Quorvane Test Event");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(first, second);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);  // the first one's state and kind
  SetEvent(first);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);

  HANDLE otherCase = CreateEvent(nullptr, TRUE, FALSE, u"quorvane test event");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));  // names keep their case
  CloseHandle(otherCase);

  SetLastError(0);
  // Events, mutexes and semaphores share one set of names, so a name held by one kind cannot be
  // opened as another.
  EXPECT_EQ(CreateMutex(nullptr, FALSE, u"Quorvane Test Event"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(CreateSemaphore(nullptr, 1, 1, u"Quorvane Test Event"), nullptr);

  CloseHandle(first);
  CloseHandle(second);
  // Two handles kept the object alive, so the name is free only after both are closed.
  HANDLE again = CreateEvent(nullptr, TRUE, FALSE, u"Quorvane Test Event");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));  // the name died with its object
  CloseHandle(again);
}

TEST_F(SyncTest, NamesLongerThanMaxPathAreRefused) {
  // The limit counts units without the terminating NUL: MAX_PATH of them are accepted, one more is
  // refused.
  std::u16string name(MAX_PATH, u'n');
  HANDLE longest = CreateEvent(nullptr, TRUE, FALSE, name.c_str());
  EXPECT_NE(longest, nullptr);
  name += u'n';
  SetLastError(0);
  EXPECT_EQ(CreateEvent(nullptr, TRUE, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  CloseHandle(longest);
}

TEST_F(SyncTest, MutexIsRecursiveForItsOwner) {
  // Created owned, which counts as one hold; the two waits below raise it to three, hence the
  // three releases in the loop.
  HANDLE mutex = CreateMutex(nullptr, TRUE, nullptr);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  auto tryFromOtherThread = [&] {
    // The poll needs a thread of its own, since the owner's waits succeed at once. It releases
    // what it gets, because a thread that ended owning the mutex would leave it abandoned.
    return Waiter([&] {
             DWORD result = WaitForSingleObject(mutex, 0);
             if (result == WAIT_OBJECT_0) ReleaseMutex(mutex);
             return result;
           }).Join();
  };
  for (int held = 3; held > 0; --held) {
    EXPECT_EQ(tryFromOtherThread(), WAIT_TIMEOUT) << held;
    EXPECT_TRUE(ReleaseMutex(mutex));
  }
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_EQ(tryFromOtherThread(), WAIT_OBJECT_0);
  CloseHandle(mutex);
}

TEST_F(SyncTest, OnlyTheOwnerReleasesAMutex) {
  HANDLE mutex = CreateMutex(nullptr, TRUE, nullptr);
  DWORD error = 0;
  BOOL released = TRUE;
  std::thread([&] {
    SetLastError(0);
    released = ReleaseMutex(mutex);
    // The last error belongs to the thread that made the call, so it is copied out before the
    // thread ends.
    error = GetLastError();
  }).join();
  EXPECT_FALSE(released);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

// An owner that takes the mutex, says so, and ends when told.
struct Owner {
  // Borrowed: the destructor closes the two events but not the mutex. It stands first so that
  // Owner{mutex} sets it and leaves the events to their initializers.
  HANDLE mutex;
  HANDLE taken = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  ~Owner() {
    CloseHandle(taken);
    CloseHandle(go);
  }
  void TakeAndWait() {
    // Does not block and ignores the result, so the mutex must be free when the owner starts.
    WaitForSingleObject(mutex, 0);
    SetEvent(taken);
    WaitForSingleObject(go, INFINITE);
  }
};

// Ends by returning, with the mutex still held; OwnAndExit ends through ExitThread instead, so
// both ways out are covered.
DWORD WINAPI OwnAndReturn(LPVOID owner) {
  static_cast<Owner*>(owner)->TakeAndWait();
  return 0;
}

DWORD WINAPI OwnAndExit(LPVOID owner) {
  static_cast<Owner*>(owner)->TakeAndWait();
  ExitThread(1);
}

TEST_F(SyncTest, MutexOfAnEndedOwnerIsAbandonedToTheNextWaiter) {
  struct Case {
    const char* how;
    LPTHREAD_START_ROUTINE start;  // null: a thread the platform did not start
  } const cases[] = {{"returns", &OwnAndReturn}, {"exits", &OwnAndExit}, {"foreign", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    HANDLE mutex = CreateMutex(nullptr, FALSE, nullptr);
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    // The thread works on this local object, so each pass waits for the thread or joins it before
    // the object goes out of scope.
    Owner owner{mutex};
    HANDLE thread = nullptr;
    std::thread foreign;
    if (c.start)
      thread = CreateThread(nullptr, 0, c.start, &owner, 0, nullptr);
    else
      foreign = std::thread([&] { owner.TakeAndWait(); });
    ASSERT_EQ(WaitForSingleObject(owner.taken, INFINITE), WAIT_OBJECT_0);

    HANDLE handles[] = {event, mutex};
    Waiter blocked([&] { return WaitForMultipleObjects(2, handles, FALSE, INFINITE); });
    // Two blocked waits are expected: the owner's on `go` and the Waiter's on both handles.
    ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(2));
    EXPECT_FALSE(blocked.Done());
    SetEvent(owner.go);
    // The blocked waiter gets it, told by its index.
    EXPECT_EQ(blocked.Join(), WAIT_ABANDONED_0 + 1);
    if (thread) {
      EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
      CloseHandle(thread);
    } else {
      foreign.join();
    }
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);  // the waiter ended owning it too
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // told once only
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(event);
    CloseHandle(mutex);
  }
}

TEST_F(SyncTest, SemaphoreCountsUpToItsMaximum) {
  struct Bad {
    // A negative start, a start above the maximum, and a maximum of zero or less.
    LONG initial, maximum;
  } const bad[] = {{-1, 3}, {4, 3}, {0, 0}, {0, -1}};
  for (const Bad& b : bad) {
    SetLastError(0);
    EXPECT_EQ(CreateSemaphore(nullptr, b.initial, b.maximum, nullptr), nullptr) << b.initial << "/" << b.maximum;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }

  HANDLE semaphore = CreateSemaphore(nullptr, 1, 3, nullptr);
  LONG previous = -1;
  // The count goes from 1 to 1 + 2 = 3, the maximum, and `previous` receives the count before the
  // release. The refused releases that follow change nothing: exactly three waits succeed and the
  // fourth times out.
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
  EXPECT_EQ(previous, 1);
  SetLastError(0);
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 0, nullptr));
  EXPECT_FALSE(ReleaseSemaphore(semaphore, -1, nullptr));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);

  // A release of two lets exactly two of three waiters through.
  auto waiters = StartWaiters(3, semaphore);
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(3));
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
  EXPECT_EQ(previous, 0);
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
  // The two units went to the released waiters, so a poll finds none left over.
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, nullptr));
  for (auto& waiter : waiters) EXPECT_EQ(waiter->Join(), WAIT_OBJECT_0);
  CloseHandle(semaphore);
}

TEST_F(SyncTest, NamedSemaphoreKeepsItsFirstCounts) {
  HANDLE first = CreateSemaphore(nullptr, 0, 1, u"Quorvane Test Semaphore");
  // The counts of 5 are ignored because the semaphore exists with 0 of 1. One release through the
  // first handle fills it, and another through the second handle is refused.
  HANDLE second = CreateSemaphore(nullptr, 5, 5, u"Quorvane Test Semaphore");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseSemaphore(first, 1, nullptr));
  EXPECT_FALSE(ReleaseSemaphore(second, 1, nullptr));
  CloseHandle(first);
  CloseHandle(second);
}

}  // namespace
