/*
 * Checks waits on kernel objects: time-outs, rejected arguments, waiting for any or all of several
 * objects, and waits that also end on a condition of the caller's. Calls that must block run in a
 * Waiter while the test thread moves the clock or signals, once WaitForBlockedWaiters has shown
 * the waiters asleep. Conditions given to WaitForObjects read state guarded by WaitLock, and a
 * change to that state needs a notification before a sleeper will look again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "platform/kernel/wake.h"
#include "tests/platform/kernel/waiter.h"
#include "tests/support/device_test.h"

namespace {

using qx::test::Waiter;

// Every test runs on the manual clock: a time-out passes only when advanced.
class WaitTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    qx::time::UseManualClock(0, 0);
    // Manual-reset, so once set it stays signalled and a successful wait does not use it up.
    event_ = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event_, nullptr);
  }
  void TearDown() override {
    CloseHandle(event_);
    DeviceTest::TearDown();
  }
  HANDLE event_ = nullptr;
};

TEST_F(WaitTest, TimeOutPassesWhenTheClockIsAdvancedAndNotBefore) {
  struct Case {
    DWORD timeout;
    uint64_t shortOf;  // first advance, still short of the time-out (0: none)
  } const cases[] = {{30000, 29999}, {86400000, 86399999}, {30000, 0}, {86400000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.timeout << " after " << c.shortOf);
    Waiter waiter([&] { return WaitForSingleObject(event_, c.timeout); });
    // The wait has to start before the clock moves; otherwise its deadline would be counted from
    // the later time and the advance would fall short.
    ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
    if (c.shortOf) {
      qx::time::AdvanceManualClock(c.shortOf);
      // An advance of 29999 leaves 1 ms of 30000, so the waiter must be asleep again; the second
      // advance supplies the rest.
      ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
      EXPECT_FALSE(waiter.Done());
    }
    qx::time::AdvanceManualClock(c.timeout - c.shortOf);
    EXPECT_EQ(waiter.Join(), WAIT_TIMEOUT);
  }
}

TEST_F(WaitTest, InfiniteNeverTimesOut) {
  Waiter waiter([&] { return WaitForSingleObject(event_, INFINITE); });
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
  // 2^40 ms, some 34 years, lies far past 0xFFFFFFFF, so INFINITE taken as an ordinary time-out
  // would have expired.
  qx::time::AdvanceManualClock(1ull << 40);
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
  EXPECT_FALSE(waiter.Done());
  SetEvent(event_);
  EXPECT_EQ(waiter.Join(), WAIT_OBJECT_0);
}

TEST_F(WaitTest, ZeroTimeOutOnlyLooks) {
  EXPECT_EQ(WaitForSingleObject(event_, 0), WAIT_TIMEOUT);
  SetEvent(event_);
  EXPECT_EQ(WaitForSingleObject(event_, 0), WAIT_OBJECT_0);
}

TEST_F(WaitTest, BadHandlesFail) {
  HANDLE closed = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  CloseHandle(closed);
  const HANDLE bad[] = {nullptr, reinterpret_cast<HANDLE>(0x12345678), closed, INVALID_HANDLE_VALUE,
                        GetCurrentProcess()};
  for (HANDLE handle : bad) {
    SCOPED_TRACE(handle);
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // One bad handle fails the whole wait; the good, unset event alone would give WAIT_TIMEOUT.
    HANDLE mixed[] = {event_, handle};
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}

TEST_F(WaitTest, BadCountsFail) {
  HANDLE many[MAXIMUM_WAIT_OBJECTS + 1];
  // One event in every slot: repeats are allowed when waiting for any object, as the full-size
  // wait at the end shows, but not for all.
  for (HANDLE& handle : many) handle = event_;
  struct Case {
    DWORD count;
    BOOL waitAll;
  } const cases[] = {
      {0, FALSE},
      {MAXIMUM_WAIT_OBJECTS + 1, FALSE},
      {2, TRUE},  // the same object twice cannot be taken at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(c.count, many, c.waitAll, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  SetEvent(event_);
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many, FALSE, 0), WAIT_OBJECT_0);
}

TEST_F(WaitTest, WaitAnyAnswersTheLowestReadyIndex) {
  HANDLE second = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  HANDLE third = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  HANDLE handles[] = {event_, second, third};
  EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
  CloseHandle(second);
  CloseHandle(third);
}

TEST_F(WaitTest, WaitAllTakesEverythingAtOnceOrNothing) {
  HANDLE semaphore = CreateSemaphore(nullptr, 1, 1, nullptr);
  HANDLE mutex = CreateMutex(nullptr, FALSE, nullptr);
  HANDLE handles[] = {semaphore, mutex, event_};

  EXPECT_EQ(WaitForMultipleObjects(3, handles, TRUE, 0), WAIT_TIMEOUT);
  // Nothing was taken: the semaphore is still full, the mutex still free.
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, nullptr));
  EXPECT_EQ(Waiter([&] {
              DWORD result = WaitForSingleObject(mutex, 0);
              ReleaseMutex(mutex);
              return result;
            }).Join(),
            WAIT_OBJECT_0);

  Waiter waiter([&] { return WaitForMultipleObjects(3, handles, TRUE, INFINITE); });
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
  SetEvent(event_);
  EXPECT_EQ(waiter.Join(), WAIT_OBJECT_0);
  // Everything was taken: the semaphore is empty, and the waiter left owning
  // the mutex.
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  // The waiter's thread ended while it owned the mutex, hence abandonment; the wait still gives
  // this thread ownership, so it must release.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex));

  // With every object ready, an abandoned mutex is reported by its index.
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, nullptr));
  // Takes the mutex and ends without releasing it, to leave it abandoned once more at index 1 of
  // the handles.
  Waiter([&] { return WaitForSingleObject(mutex, 0); }).Join();
  EXPECT_EQ(WaitForMultipleObjects(3, handles, TRUE, 0), WAIT_ABANDONED_0 + 1);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(semaphore);
  CloseHandle(mutex);
}

TEST_F(WaitTest, ExtraConditionEndsAWait) {
  bool flag = false;  // guarded by the wait lock
  auto extra = [&] { return flag; };
  // The condition answers with the index after the last object: 1 here with one event, 0 below
  // with none.
  Waiter waiter([&] { return qx::kernel::WaitForObjects(1, &event_, false, INFINITE, extra); });
  Waiter bare([&] { return qx::kernel::WaitForObjects(0, nullptr, false, INFINITE, extra); });
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(2));
  {
    // Changing the flag under the lock keeps the change from slipping between a waiter's test and
    // its sleep, where the notification would be missed.
    std::lock_guard<std::mutex> hold(qx::kernel::WaitLock());
    flag = true;
  }
  qx::kernel::NotifyWaiters();
  EXPECT_EQ(waiter.Join(), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(bare.Join(), WAIT_OBJECT_0);
}

// Globals, because CountWakeup gets only a thread id and has no other way to reach the test's
// data.
std::atomic<DWORD> g_objectsThread{0}, g_extraThread{0};
std::atomic<int> g_objectsWoken{0}, g_extraWoken{0};

void CountWakeup(DWORD thread) {
  if (thread == g_objectsThread) ++g_objectsWoken;
  if (thread == g_extraThread) ++g_extraWoken;
}

// Another module's change (a window's) can end a wait that looks at more
// than objects, never one for objects alone: those sleep on.
TEST_F(WaitTest, StateChangesWakeOnlyWaitsThatLookBeyondObjects) {
  bool flag = false;  // guarded by the wait lock
  Waiter objects([&] {
    g_objectsThread = GetCurrentThreadId();
    return WaitForSingleObject(event_, INFINITE);
  });
  Waiter extra([&] {
    g_extraThread = GetCurrentThreadId();
    return qx::kernel::WaitForObjects(0, nullptr, false, INFINITE, [&] { return flag; });
  });
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(2));
  g_objectsWoken = g_extraWoken = 0;
  qx::kernel::SetWakeObserver(&CountWakeup);
  // The flag is still false, so the extra wait wakes once, finds nothing and sleeps on, while the
  // wait for objects must not wake at all.
  qx::kernel::NotifyStateWaiters();
  qx::kernel::SetWakeObserver(nullptr);
  EXPECT_EQ(g_objectsWoken, 0);
  EXPECT_EQ(g_extraWoken, 1);
  {
    std::lock_guard<std::mutex> hold(qx::kernel::WaitLock());
    flag = true;
  }
  qx::kernel::NotifyStateWaiters();
  EXPECT_EQ(extra.Join(), WAIT_OBJECT_0);
  EXPECT_FALSE(objects.Done());
  SetEvent(event_);
  EXPECT_EQ(objects.Join(), WAIT_OBJECT_0);
}

}  // namespace
