/*
 * Checks window and thread timers, mostly against a clock moved by hand, so that a timer can be
 * tested one unit before it is due and again when it is. The simpler tests set timers, advance the
 * clock and read the WM_TIMER messages off the queue. The others put a message loop on a second
 * thread, wait until it sleeps, and then check that a timer set elsewhere wakes it when it should
 * and leaves it alone when it should not. The held clock starts at tick 1000, which is where the
 * message times checked here come from.
 */
#include <atomic>
#include <set>

#include "platform/kernel/wake.h"
#include "tests/platform/kernel/waiter.h"
#include "tests/platform/window/window_test.h"

namespace qx::test {
namespace {

constexpr UINT kModal = WM_USER + 10;

class TimerTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    time::UseManualClock(0, 1000);
    Register(u"Plain");
    window_ = Make(u"Plain", 0);
    window::PumpUntilIdle();
    window::TakeReceivedMessages(window_);
  }
  // The timer ids of the WM_TIMER messages waiting now.
  std::vector<WPARAM> Due() {
    std::vector<WPARAM> ids;
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) ids.push_back(message.wParam);
    return ids;
  }
  HWND window_ = nullptr;
};

TEST_F(TimerTest, DueOnlyWhenTheClockPassesAndOneMessageHoweverLate) {
  ASSERT_EQ(SetTimer(window_, 7, 100, nullptr), 7u);
  time::AdvanceManualClock(99);
  EXPECT_TRUE(Due().empty());
  time::AdvanceManualClock(1);
  EXPECT_EQ(Due(), (std::vector<WPARAM>{7}));
  EXPECT_TRUE(Due().empty());
  // The clock now stands 1100 after the setting. The missed periods shrink to a single message,
  // and the next one is due at 1200, neither at 1199 nor at once.
  time::AdvanceManualClock(1000);  // ten periods late
  EXPECT_EQ(Due(), (std::vector<WPARAM>{7}));
  time::AdvanceManualClock(99);
  EXPECT_TRUE(Due().empty());
  time::AdvanceManualClock(1);
  EXPECT_EQ(Due(), (std::vector<WPARAM>{7}));
}

// Many timers set and killed in any order: those left fall due oldest
// first among those due at once, each once, and every id is found again
// by a second setting and a kill; thread timers get ids of their own.
TEST_F(TimerTest, ManyTimersKeepTheirOrderAndIdsWhateverIsKilled) {
  // Even ids get a period of 10 and odd ones 20, so at 10 only the even ones are due and at 20
  // both kinds are.
  for (UINT_PTR id = 1; id <= 200; ++id) ASSERT_EQ(SetTimer(window_, id, 10 + (id % 2) * 10, nullptr), id);
  for (UINT_PTR id = 3; id <= 200; id += 3) ASSERT_TRUE(KillTimer(window_, id));
  std::vector<WPARAM> even, all;
  // Builds the expected lists in the order of setting, leaving out the multiples of 3 that were
  // killed.
  for (UINT_PTR id = 1; id <= 200; ++id)
    if (id % 3) {
      all.push_back(id);
      if (id % 2 == 0) even.push_back(id);
    }
  time::AdvanceManualClock(10);
  EXPECT_EQ(Due(), even);
  time::AdvanceManualClock(10);
  EXPECT_EQ(Due(), all) << "at 20 every one is due, the even ones again";
  // A kill succeeds only for a timer that still exists, so it must fail for exactly the multiples
  // of 3.
  for (UINT_PTR id = 1; id <= 200; ++id) EXPECT_EQ(KillTimer(window_, id), id % 3 != 0) << id;
  std::set<UINT_PTR> thread;
  // All hundred are alive together, so an id given out twice would make the insert fail.
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(thread.insert(SetTimer(nullptr, 0, 10, nullptr)).second);
  EXPECT_EQ(thread.count(0), 0u);
  for (UINT_PTR id : thread) EXPECT_TRUE(KillTimer(nullptr, id));
  // Longer than any period used here, so a timer that survived its kill would show up.
  time::AdvanceManualClock(100);
  EXPECT_TRUE(Due().empty());
}

TEST_F(TimerTest, PeekingWithoutRemovingLeavesTheTimerDue) {
  SetTimer(window_, 1, 50, nullptr);
  time::AdvanceManualClock(50);
  MSG message;
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(message.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(message.hwnd, window_);
  // The clock started at 1000 and moved by 50.
  EXPECT_EQ(message.time, 1050u);
  EXPECT_EQ(Due(), (std::vector<WPARAM>{1}));
}

TEST_F(TimerTest, SettingAgainRestartsAndKillingStops) {
  SetTimer(window_, 3, 100, nullptr);
  time::AdvanceManualClock(60);
  SetTimer(window_, 3, 100, nullptr);
  // Now 120 after the first setting but only 60 after the second. Nothing may be due until 40 more
  // complete the new period of 100.
  time::AdvanceManualClock(60);
  EXPECT_TRUE(Due().empty());
  time::AdvanceManualClock(40);
  EXPECT_EQ(Due(), (std::vector<WPARAM>{3}));
  EXPECT_TRUE(KillTimer(window_, 3));
  time::AdvanceManualClock(500);
  EXPECT_TRUE(Due().empty());
  EXPECT_FALSE(KillTimer(window_, 3));
  // A window's timers end with it.
  SetTimer(window_, 4, 10, nullptr);
  // Timer 4 is not killed by hand: destroying the window must be enough to end it.
  DestroyWindow(window_);
  time::AdvanceManualClock(10);
  EXPECT_TRUE(Due().empty());
}

std::atomic<int> g_ticks{0};
void CALLBACK Tick(HWND, UINT message, UINT_PTR, DWORD) {
  if (message == WM_TIMER) ++g_ticks;
}
// Adds 100 so that a single wrong call stands out from the ticks: 2 would become 102.
void CALLBACK Forged(HWND, UINT, UINT_PTR, DWORD) { g_ticks += 100; }

TEST_F(TimerTest, TimerProcedureRunsThroughDispatchAndOnlyItsOwn) {
  g_ticks = 0;
  // Without a window the id passed in does not count; the one returned is new and is needed for
  // the kill.
  UINT_PTR first = SetTimer(nullptr, 0, 10, &Tick);
  UINT_PTR second = SetTimer(nullptr, 0, 10, &Tick);
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  time::AdvanceManualClock(10);
  window::PumpUntilIdle();
  EXPECT_EQ(g_ticks.load(), 2);
  EXPECT_TRUE(Received(window_).empty());  // not through the window

  // The id is that of a live timer but the procedure is not the one it was set with, so
  // dispatching must not call it.
  MSG forged{nullptr, WM_TIMER, first, reinterpret_cast<LPARAM>(&Forged), 0, {}};
  DispatchMessageW(&forged);
  // The reverse case: a procedure that real timers use, but with an id that was not given out for
  // it.
  MSG unknown{nullptr, WM_TIMER, 999, reinterpret_cast<LPARAM>(&Tick), 0, {}};
  DispatchMessageW(&unknown);
  EXPECT_EQ(g_ticks.load(), 2);
  KillTimer(nullptr, first);
  KillTimer(nullptr, second);
}

// A window procedure that runs a modal loop of its own until its timer
// has fired three times, as a message box or a dialog does.
int g_modalTicks = 0;
LRESULT CALLBACK Modal(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kModal) {
    SetTimer(window, 9, 100, nullptr);
    MSG inner;
    while (g_modalTicks < 3 && GetMessageW(&inner, nullptr, 0, 0) > 0) DispatchMessageW(&inner);
    // Kills the timer before leaving, since a periodic one would go on sending messages to the
    // caller's loop.
    KillTimer(window, 9);
    return g_modalTicks;
  }
  if (message == WM_TIMER && wParam == 9) {
    // Reached through the inner DispatchMessageW while the kModal call is still running; its loop
    // tests this count before each further wait.
    ++g_modalTicks;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(TimerTest, NestedLoopGetsTimersAsTheClockMoves) {
  g_modalTicks = 0;
  Register(u"Modal", &Modal);
  HWND window = Make(u"Modal", 0);
  window::PumpUntilIdle();
  // Another thread moves the clock whenever the loop waits.
  Waiter mover([] {
    DWORD moves = 0;
    // Moves the clock only once the modal loop is asleep, one period at a time. Three moves of 100
    // give three separate ticks; a single jump of 300 would give just one message.
    for (; moves < 3 && kernel::WaitForBlockedWaiters(1); ++moves) time::AdvanceManualClock(100);
    return moves;
  });
  PostMessageW(window, kModal, 0, 0);
  MSG message;
  ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
  // The outer dispatch returns only after the nested loop has ended, and its result is the tick
  // count.
  EXPECT_EQ(DispatchMessageW(&message), 3);
  EXPECT_EQ(mover.Join(), 3u);
}

TEST_F(TimerTest, GetMessageWakesForATimerSetFromAnotherThread) {
  std::atomic<UINT> got{0};
  // Starts as the fixture's own window, so a different value tells that the other thread has made
  // its window.
  std::atomic<HWND> window{window_};
  Waiter thread([&] {
    HWND own = CreateWindowExW(0, u"Plain", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    window = own;
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    if (GetMessageW(&message, nullptr, 0, 0) > 0) got = message.message;
    return 0u;
  });
  ASSERT_TRUE(Eventually([&] { return window.load() != window_; }));
  ASSERT_TRUE(kernel::WaitForBlockedWaiters(1));
  SetTimer(window.load(), 2, 30, nullptr);  // the timer belongs to the window's thread
  // Setting the timer may wake the owner to work out a new deadline. The clock must not move
  // before it sleeps again.
  ASSERT_TRUE(kernel::WaitForBlockedWaiters(1));
  time::AdvanceManualClock(30);
  thread.Join();
  EXPECT_EQ(got.load(), static_cast<UINT>(WM_TIMER));
  EXPECT_TRUE(Due().empty());  // nothing for the thread that set it
}

TEST_F(TimerTest, KillingATimerThatIsDueTakesBackItsMessage) {
  SetTimer(window_, 5, 100, nullptr);
  SetTimer(window_, 6, 100, nullptr);
  time::AdvanceManualClock(100);
  MSG message;
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));  // seen, not taken
  // Both are due at the same moment, and the one set first comes first.
  EXPECT_EQ(message.wParam, 5u);
  ASSERT_TRUE(KillTimer(window_, 5));
  EXPECT_EQ(Due(), (std::vector<WPARAM>{6}));
  ASSERT_TRUE(KillTimer(window_, 6));
  // The high word tells which kinds of message are in the queue now. With both timers killed, no
  // timer may be left among them.
  EXPECT_EQ(HIWORD(GetQueueStatus(QS_TIMER)), 0u);
  time::AdvanceManualClock(1000);
  EXPECT_TRUE(Due().empty());
}

// A window of the calling thread with a timer of an hour (id 1), its
// queue emptied, for a thread that then sleeps in a message wait.
HWND WindowWithAnHourLongTimer() {
  HWND window = CreateWindowExW(0, u"Plain", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  // One hour in milliseconds, far enough off that the thread's next wait is a long one.
  SetTimer(window, 1, 3600000, nullptr);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  return window;
}

// Wake-ups of one thread, counted by the wait machinery.
std::atomic<DWORD> g_watched{0};
std::atomic<int> g_wakeups{0};
void CountWakeup(DWORD thread) {
  // Wake-ups of other threads are ignored, among them those of the test thread.
  if (thread == g_watched) ++g_wakeups;
}

TEST_F(TimerTest, TimersSetAndKilledElsewhereWakeNoThreadTheyCannotHurry) {
  enum Target { kOwnThread, kOwnWindow, kLaterOnTheWaitersWindow };
  struct Case {
    const char* name;
    Target target;
  };
  for (const Case& c : {Case{"thread timers of the setting thread", kOwnThread},
                        Case{"timers of the setting thread's window", kOwnWindow},
                        Case{"a timer on the waiter's window due after the waiter's own", kLaterOnTheWaitersWindow}}) {
    SCOPED_TRACE(c.name);
    std::atomic<HWND> waiterWindow{nullptr};
    std::atomic<UINT> got{0xFFFF};
    Waiter thread([&] {
      HWND own = WindowWithAnHourLongTimer();
      MSG message;
      // Stored before the window is published, because the test goes on as soon as it sees the
      // window and then relies on this id.
      g_watched = GetCurrentThreadId();
      waiterWindow = own;
      // GetMessageW returns 0 for a quit, which is turned into WM_QUIT here, so a timer that ended
      // the wait would be recorded differently.
      got = GetMessageW(&message, nullptr, 0, 0) > 0 ? message.message : WM_QUIT;
      DestroyWindow(own);
      return 0u;
    });
    ASSERT_TRUE(Eventually([&] { return waiterWindow.load() != nullptr; }));
    ASSERT_TRUE(kernel::WaitForBlockedWaiters(1));
    // Cleared only once the waiter is asleep, so its own start does not count.
    g_wakeups = 0;
    kernel::SetWakeObserver(&CountWakeup);
    // Repeated many times so that a wake-up that happens only now and then would show too.
    for (int i = 0; i < 10000; ++i) {
      switch (c.target) {
        case kOwnThread: {
          UINT_PTR id = SetTimer(nullptr, 0, 10, nullptr);
          KillTimer(nullptr, id);
          break;
        }
        case kOwnWindow:
          SetTimer(window_, 3, 10, nullptr);
          KillTimer(window_, 3);
          break;
        case kLaterOnTheWaitersWindow:
          // Due an hour after the waiter's own timer, so the waiter's earliest deadline does not
          // change and it has no reason to wake.
          SetTimer(waiterWindow, 2, 7200000, nullptr);  // two hours
          KillTimer(waiterWindow, 2);
          break;
      }
    }
    kernel::SetWakeObserver(nullptr);
    EXPECT_EQ(g_wakeups.load(), 0);
    PostThreadMessageW(g_watched, WM_QUIT, 0, 0);
    thread.Join();
    EXPECT_EQ(got.load(), static_cast<UINT>(WM_QUIT));
  }
}

// With the real clock: a thread asleep until its hour-long timer takes a
// shorter one that another thread sets meanwhile, first.
TEST_F(TimerTest, AShorterTimerSetWhileTheOwnerSleepsOnALongerOneComesFirst) {
  // The sleeping thread has to end its wait by the passing of time itself, with nobody moving a
  // clock for it.
  time::UseRealClock();
  for (bool messageWait : {false, true}) {
    SCOPED_TRACE(messageWait ? "MsgWaitForMultipleObjects" : "GetMessage");
    std::atomic<HWND> waiterWindow{nullptr};
    std::atomic<DWORD> owner{0};
    MSG got{};
    Waiter thread([&] {
      HWND own = WindowWithAnHourLongTimer();
      owner = GetCurrentThreadId();
      waiterWindow = own;
      if (messageWait) {
        // Posted messages are in the mask so that the quit posted on failure can end this wait as
        // well.
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_TIMER | QS_POSTMESSAGE) == WAIT_OBJECT_0)
          PeekMessageW(&got, nullptr, 0, 0, PM_REMOVE);
      } else {
        GetMessageW(&got, nullptr, 0, 0);
      }
      DestroyWindow(own);
      return 0u;
    });
    ASSERT_TRUE(Eventually([&] { return waiterWindow.load() != nullptr; }));
    ASSERT_TRUE(kernel::WaitForBlockedWaiters(1));
    SetTimer(waiterWindow, 2, 20, nullptr);
    const bool woke = Eventually([&] { return thread.Done(); });
    // Frees a thread that missed the shorter timer. Otherwise the join would last until the hour
    // is over and the failure would not be reported.
    if (!woke) PostThreadMessageW(owner, WM_QUIT, 0, 0);
    thread.Join();
    ASSERT_TRUE(woke) << "the owner slept on past the shorter timer";
    // The message is a plain variable written by the other thread, so it is read only after the
    // join.
    EXPECT_EQ(got.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(got.hwnd, waiterWindow.load());
    EXPECT_EQ(got.wParam, 2u);
  }
}

TEST_F(TimerTest, LoopThatFiltersTimersOutWaitsQuietlyWhileOneIsDue) {
  std::atomic<DWORD> owner{0};
  std::atomic<UINT> got{0};
  Waiter thread([&] {
    SetTimer(nullptr, 0, 10, nullptr);
    owner = GetCurrentThreadId();
    MSG message;
    // WM_TIMER lies outside this filter, so the due timer must neither be returned nor keep the
    // wait from sleeping.
    if (GetMessageW(&message, nullptr, WM_USER, WM_USER) > 0) got = message.message;
    return 0u;
  });
  ASSERT_TRUE(kernel::WaitForBlockedWaiters(1));
  time::AdvanceManualClock(10);
  // Blocked again, not looking at the due timer over and over.
  ASSERT_TRUE(kernel::WaitForBlockedWaiters(1, 2000));
  EXPECT_EQ(got.load(), 0u);
  // The message the filter does let through must still wake the thread, although the timer has
  // been due all along.
  PostThreadMessageW(owner, WM_USER, 0, 0);
  thread.Join();
  EXPECT_EQ(got.load(), static_cast<UINT>(WM_USER));
}

}  // namespace
}  // namespace qx::test
