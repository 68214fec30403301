/*
 * Exercises a thread's message queue through the Win32 calls: the order in which kinds of message
 * come out, sends between threads, waits, timeouts, refusals, message times and which threads get
 * woken. The test thread usually owns one queue and helper threads own others. Before a test acts
 * on a sleeping thread it calls WaitForBlockedWaiters, so that the step meets a known state and
 * not a race. Window procedures answer with numbers worked out from their input, so a result shows
 * which code produced it. Several globals outlive a test, so the tests that depend on their values
 * set them again first.
 */
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/wake.h"
#include "tests/platform/kernel/waiter.h"
#include "tests/platform/window/window_test.h"

namespace qx::test {
namespace {

constexpr UINT kAsk = WM_USER + 1;
constexpr UINT kPing = WM_USER + 2;

// Answers kAsk with wParam + 1 and tells on which thread it ran.
std::atomic<DWORD> g_answeredOn{0};
LRESULT CALLBACK Answering(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kAsk) {
    // Stored before the answer is returned, so a sender that has its answer can read the thread at
    // once.
    g_answeredOn = GetCurrentThreadId();
    return static_cast<LRESULT>(wParam + 1);
  }
  // DefWindowProc also validates the window on WM_PAINT. Without that the paint would stay pending
  // and a loop that peeks until nothing is left would not end.
  return DefWindowProcW(window, message, wParam, lParam);
}

class QueueTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Register(u"Answering", &Answering);
  }
  // A window with nothing pending: creation, showing and the first paint done.
  HWND Quiet(const char16_t* cls = u"Answering") {
    HWND window = Make(cls);
    window::PumpUntilIdle();
    // Taken after the pump and thrown away, so that the messages read later are those the test
    // itself caused.
    window::TakeReceivedMessages(window);
    return window;
  }
};

// The five kinds are made pending in exactly the reverse of the order expected, so a queue that
// served them by arrival would fail.
TEST_F(QueueTest, SentThenPostedThenInputThenPaintThenTimer) {
  time::UseManualClock(0, 1000);
  HWND window = Quiet();
  // With the clock held by hand, this timer falls due only through the advance of 100 below, and
  // just once.
  SetTimer(window, 5, 100, nullptr);
  time::AdvanceManualClock(100);
  InvalidateRect(window, nullptr, FALSE);
  keybd_event('Q', 0, 0, 0);
  PostMessageW(window, kPing, 0, 0);
  Waiter sender([&] { return static_cast<DWORD>(SendMessageW(window, kAsk, 41, 0)); });
  // The sender has to be asleep in its send before the first peek. Otherwise the message could
  // arrive halfway through the loop and the order would prove nothing.
  ASSERT_TRUE(kernel::WaitForBlockedWaiters(1));

  std::vector<UINT> taken;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    taken.push_back(message.message);
    DispatchMessageW(&message);  // WM_PAINT validates through DefWindowProc
  }
  // kAsk is missing here because a sent message goes straight to the window procedure inside
  // PeekMessageW and is not handed to the loop. The sender still gets 41 + 1 = 42.
  EXPECT_EQ(taken, (std::vector<UINT>{kPing, WM_KEYDOWN, WM_PAINT, WM_TIMER}));
  EXPECT_EQ(sender.Join(), 42u);
  // The sent message was handled before anything was taken.
  EXPECT_EQ(Received(window), (std::vector<UINT>{kAsk, kPing, WM_KEYDOWN, WM_PAINT, WM_TIMER}));
}

TEST_F(QueueTest, PostedMessagesComeInOrderAndFiltersPickAmongThem) {
  HWND window = Quiet();
  for (UINT message : {kPing, static_cast<UINT>(WM_COMMAND), kAsk}) ASSERT_TRUE(PostMessageW(window, message, message, 0));
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0));

  MSG message;
  // WM_COMMAND was posted second, so the filter has to pass over kPing. PM_NOREMOVE leaves it in
  // its place, which is why it is still second in the order checked at the end.
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_COMMAND, WM_COMMAND, PM_NOREMOVE));
  EXPECT_EQ(message.message, static_cast<UINT>(WM_COMMAND));
  ASSERT_TRUE(PeekMessageW(&message, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));  // thread messages only
  EXPECT_EQ(message.message, static_cast<UINT>(WM_APP));
  EXPECT_EQ(message.hwnd, nullptr);
  std::vector<UINT> order;
  while (PeekMessageW(&message, window, 0, 0, PM_REMOVE)) order.push_back(message.message);
  // The order is that of posting, not of message number: WM_COMMAND is lower than kPing, and kAsk
  // is lower than kPing too.
  EXPECT_EQ(order, (std::vector<UINT>{kPing, WM_COMMAND, kAsk}));
}

TEST_F(QueueTest, QuitComesAfterPostedMessagesWhateverTheFilter) {
  HWND window = Quiet();
  // The quit is asked for before the post and must still come second: it is held back until no
  // posted message is left.
  PostQuitMessage(7);
  PostMessageW(window, kPing, 0, 0);
  MSG message;
  EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
  EXPECT_EQ(message.message, kPing);
  // Neither the window nor the key range matches WM_QUIT, yet it is delivered, and GetMessageW
  // returns 0 for it.
  EXPECT_EQ(GetMessageW(&message, window, WM_KEYFIRST, WM_KEYLAST), 0);
  EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(message.wParam, 7u);
  // Taking the quit uses it up, so a later loop on this thread would not end at once.
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, BadWindowFilterFailsGetMessage) {
  MSG message;
  // Failure is -1, which counts as true. That is why the loops here test for a result greater than
  // 0 and not just for a nonzero one.
  EXPECT_EQ(GetMessageW(&message, reinterpret_cast<HWND>(0x7777), 0, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(QueueTest, SendToAnotherThreadRunsThereAndWaitsForTheResult) {
  WindowOwner owner(u"Answering", &WindowOwner::Pump);
  EXPECT_EQ(SendMessageW(owner.window(), kAsk, 9, 0), 10);
  // The answer alone would not show where the procedure ran; the recorded thread id does.
  EXPECT_EQ(g_answeredOn.load(), owner.thread());
  PostThreadMessageW(owner.thread(), WM_QUIT, 0, 0);
}

// Each window, asked, asks the other one first: two threads sending to
// each other at once must both get through.
HWND g_peer = nullptr;
LRESULT CALLBACK AskingBack(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Asks back from inside the procedure, so the first sender must serve a sent message while it
  // waits for its own answer. If it did not, both threads would wait for ever.
  if (message == kPing) return SendMessageW(g_peer, kAsk, wParam * 10, 0) + 1;
  return Answering(window, message, wParam, lParam);
}

TEST_F(QueueTest, MutualSendsDoNotDeadlock) {
  Register(u"AskingBack", &AskingBack);
  HWND mine = Quiet(u"Answering");
  // Set before the other window exists, because that window's procedure reads it on its own
  // thread.
  g_peer = mine;
  // Zero stands for no answer yet; the real one is 100 + 1 = 101, so the two cannot be confused.
  std::atomic<LRESULT> theirAnswer{0};
  WindowOwner theirs(u"AskingBack", [&](HWND window) {
    // This thread sends to the main thread while the main thread sends here.
    theirAnswer = SendMessageW(mine, kAsk, 100, 0);
    WindowOwner::Pump(window);
  });
  EXPECT_EQ(SendMessageW(theirs.window(), kPing, 3, 0), 32);  // 3*10 + 1 from here, + 1 there
  // Their send may have been served during ours or may still be waiting, so this thread goes on
  // pumping until the answer shows up.
  ASSERT_TRUE(Eventually([&] {
    window::PumpUntilIdle();
    return theirAnswer.load() != 0;
  }));
  EXPECT_EQ(theirAnswer.load(), 101);
  PostMessageW(theirs.window(), WM_QUIT, 0, 0);
}

TEST_F(QueueTest, SentMessageIsServedWhileTheTargetWaitsInMsgWait) {
  HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // A value the wait does not return, so finding it unchanged means that the wait has not ended.
  std::atomic<DWORD> waitResult{0xDEAD};
  WindowOwner owner(u"Answering", [&](HWND) {
    // Only posted messages end this wait; the sent one is handled inside it.
    waitResult = MsgWaitForMultipleObjectsEx(1, &go, INFINITE, QS_POSTMESSAGE, 0);
  });
  // The mask leaves sent messages out, so the answer 1 + 1 = 2 must come from within the wait,
  // without ending it.
  EXPECT_EQ(SendMessageW(owner.window(), kAsk, 1, 0), 2);
  EXPECT_EQ(waitResult.load(), 0xDEADu);  // still waiting
  SetEvent(go);
  // Joined before the result is read, since the wait ends on the other thread some time after
  // SetEvent.
  owner.Join();
  EXPECT_EQ(waitResult.load(), WAIT_OBJECT_0);
  CloseHandle(go);
}

TEST_F(QueueTest, MsgWaitEndsForNewInputOnlyUnlessAskedForWhatIsThere) {
  HWND window = Quiet();
  // With no handles and a timeout of 0 this only polls. A message is reported as WAIT_OBJECT_0
  // plus the number of handles, which here is WAIT_OBJECT_0 itself.
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  PostMessageW(window, kPing, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_POSTMESSAGE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_KEY, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  MSG message;
  // The key filter matches nothing, but having looked is enough to make the posted message old for
  // the waits that follow.
  EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) == FALSE);
  // Looked at: the posted message is no longer new ...
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_POSTMESSAGE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // ... but it is there.
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_POSTMESSAGE, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0);
  // Asking for everything at once, with no handles, is an error and not a timeout.
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, MWMO_WAITALL), WAIT_FAILED);
}

TEST_F(QueueTest, GetMessageWaitsForAPostFromAnotherThread) {
  std::atomic<DWORD> owner{0};
  std::atomic<UINT> got{0};
  HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  WindowThread thread([&] {
    owner = GetCurrentThreadId();
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    // Signalled only after the peek, because a post to a thread that has no queue yet would fail.
    SetEvent(ready);
    if (GetMessageW(&message, nullptr, 0, 0) > 0) got = message.message;
  });
  WaitForSingleObject(ready, INFINITE);
  // The post must find the thread asleep in GetMessageW. This tests the wake-up, not just that a
  // message already there is found.
  ASSERT_TRUE(kernel::WaitForBlockedWaiters(1));
  EXPECT_EQ(got.load(), 0u);
  EXPECT_TRUE(PostThreadMessageW(owner, kPing, 0, 0));
  thread.Join();
  EXPECT_EQ(got.load(), kPing);
  CloseHandle(ready);
}

TEST_F(QueueTest, SendToAThreadThatEndsGivesZero) {
  HANDLE finish = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  WindowOwner owner(u"Answering", [&](HWND) { WaitForSingleObject(finish, INFINITE); });  // never reads its queue
  HWND window = owner.window();
  Waiter sender([&] { return static_cast<DWORD>(SendMessageW(window, kAsk, 5, 0)); });
  // The two are the owner, waiting for the event, and the sender, waiting for its answer. Only
  // then is the message surely pending when the owner ends.
  ASSERT_TRUE(kernel::WaitForBlockedWaiters(2));
  SetEvent(finish);
  owner.Join();
  // An answered kAsk would have given 5 + 1 = 6, so 0 shows that the send was given up when the
  // thread ended.
  EXPECT_EQ(sender.Join(), 0u);
  // Its windows went with it.
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(SendMessageW(window, kAsk, 5, 0), 0);
  CloseHandle(finish);
}

TEST_F(QueueTest, SendTimeoutFollowsThePlatformClock) {
  time::UseManualClock(0);
  HANDLE finish = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> answered{0};
  WindowOwner owner(u"Answering", [&](HWND window) {
    WaitForSingleObject(finish, INFINITE);
    // Turned on after the wait and before the pump, so that a kAsk still left in the queue would
    // be recorded and counted.
    window::RecordMessages(window, true);
    window::PumpUntilIdle();
    for (const auto& message : window::TakeReceivedMessages(window)) answered += message.message == kAsk;
  });
  HWND window = owner.window();
  Waiter sender([&] {
    DWORD_PTR result = 99;
    BOOL done = SendMessageTimeoutW(window, kAsk, 1, 0, SMTO_NORMAL, 500, &result);
    // One number carries both outcomes. An answer would give 1000 + 2 = 1002, which cannot be
    // mistaken for ERROR_TIMEOUT, 1460.
    return done ? 1000u + static_cast<DWORD>(result) : GetLastError();
  });
  ASSERT_TRUE(kernel::WaitForBlockedWaiters(2));
  time::AdvanceManualClock(499);
  // The move of the clock may wake the sender to look at its deadline. Waiting until both threads
  // sleep again makes the check at 499 of 500 meaningful.
  ASSERT_TRUE(kernel::WaitForBlockedWaiters(2));
  EXPECT_FALSE(sender.Done());
  time::AdvanceManualClock(1);
  EXPECT_EQ(sender.Join(), static_cast<DWORD>(ERROR_TIMEOUT));
  SetEvent(finish);
  owner.Join();
  EXPECT_EQ(answered.load(), 0);  // given up by its sender, never delivered
  CloseHandle(finish);
}

TEST_F(QueueTest, RefusalsOfPostsAndDispatch) {
  EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0u, kPing, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));

  HWND window = Quiet();
  // The queue starts empty and nothing reads it meanwhile, so exactly 10000 posts fit and the next
  // one is refused.
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(PostMessageW(window, kPing, 0, 0));
  EXPECT_FALSE(PostMessageW(window, kPing, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));

  // A message for a window of another thread is not dispatched here.
  HANDLE finish = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  WindowOwner other(u"Answering", [&](HWND) { WaitForSingleObject(finish, INFINITE); });
  MSG message{other.window(), kAsk, 1, 0, 0, {}};
  // Earlier tests leave a thread id here. Cleared, it shows that the procedure did not run on any
  // thread.
  g_answeredOn = 0;
  EXPECT_EQ(DispatchMessageW(&message), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINDOW_OF_OTHER_THREAD));
  EXPECT_EQ(g_answeredOn.load(), 0u);
  SetEvent(finish);
  other.Join();
  CloseHandle(finish);
}

TEST_F(QueueTest, MessagesCarryTheirPostingTimeAndSource) {
  time::UseManualClock(0, 5000);
  HWND window = Quiet();
  PostMessageW(window, kPing, 0, 0);
  // The clock moves between the post and the read, so a time of 5000 must be that of posting; the
  // key made afterwards carries 5000 + 250 = 5250.
  time::AdvanceManualClock(250);
  keybd_event('Z', 0, 0, 0);
  MSG message;
  ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
  EXPECT_EQ(message.time, 5000u);
  EXPECT_EQ(GetMessageTime(), 5000u);
  // Time and source belong to the message last retrieved, so they are checked before the next
  // GetMessageW.
  EXPECT_EQ(GetMessageSource(), static_cast<UINT>(MSGSRC_SOFTWARE_POST));
  ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
  EXPECT_EQ(message.message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(GetMessageTime(), 5250u);
  // The key was made by keybd_event, yet it counts as coming from the keyboard, unlike the posted
  // message.
  EXPECT_EQ(GetMessageSource(), static_cast<UINT>(MSGSRC_HARDWARE_KEYBOARD));
}

TEST_F(QueueTest, ReplyMessageAnswersEarly) {
  // Static because a window procedure is a plain function and cannot capture a local of the test.
  static HANDLE s_release;
  s_release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  struct Proc {
    static LRESULT CALLBACK Replying(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
      if (message != kAsk) return DefWindowProcW(window, message, wParam, lParam);
      EXPECT_TRUE(InSendMessage());
      // The sender gets 77 here; the 1 returned below comes too late to be its answer.
      ReplyMessage(77);
      WaitForSingleObject(s_release, INFINITE);  // the sender goes on meanwhile
      return 1;
    }
  };
  Register(u"Replying", &Proc::Replying);
  WindowOwner owner(u"Replying", &WindowOwner::Pump);
  // The event is set only after this returns. If the reply waited for the procedure to finish, the
  // send would hang.
  EXPECT_EQ(SendMessageW(owner.window(), kAsk, 0, 0), 77);
  EXPECT_FALSE(InSendMessage());
  SetEvent(s_release);
  PostMessageW(owner.window(), WM_QUIT, 0, 0);
  // The procedure may still be using the event, so its thread has to end before the handle is
  // closed.
  owner.Join();
  CloseHandle(s_release);
}

// Four threads that wait for their messages, the even ones in GetMessage
// and the odd ones in MsgWaitForMultipleObjects, with the wake-ups each
// gets and the messages they all took.
constexpr int kWaiting = 4;
// Slots go together by index: the thread id in one array and its count in the other. They are
// atomic because the observer may run on whichever thread does the waking.
std::atomic<DWORD> g_waitingThreads[kWaiting];
std::atomic<int> g_wakeups[kWaiting];
std::atomic<int> g_taken{0};

void CountWakeupOfWaiting(DWORD thread) {
  for (int i = 0; i < kWaiting; ++i)
    if (g_waitingThreads[i] == thread) ++g_wakeups[i];
}

// Takes kAsk (answering 5) and kPing (answering 6 at once, 5 when done).
LRESULT CALLBACK Taking(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kAsk && message != kPing) return DefWindowProcW(window, message, wParam, lParam);
  // Counted before the reply, so a sender that has its answer also sees the new count.
  ++g_taken;
  // For a sent kPing this answers 6 and the 5 below is dropped, so the two sends in the table can
  // be told apart.
  if (message == kPing) ReplyMessage(6);
  return 5;
}

void TakeUntilQuit(HWND, bool messageWait) {
  MSG message;
  auto take = [&] {
    // Without a window there is no procedure for DispatchMessageW to call, so Taking would not
    // count this one.
    if (!message.hwnd && message.message == kAsk) ++g_taken;  // a thread message
    DispatchMessageW(&message);
  };
  if (!messageWait) {
    while (GetMessageW(&message, nullptr, 0, 0) > 0) take();
    return;
  }
  for (;;) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
    // Emptied fully before the next wait: that wait ends for new messages only, so one that was
    // seen and left behind could lie there unnoticed.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // PeekMessageW hands out WM_QUIT like any other message and gives no special result for it,
      // so the loop has to look for it.
      if (message.message == WM_QUIT) return;
      take();
    }
  }
}

TEST_F(QueueTest, PostsSendsAndRepliesWakeOnlyTheThreadTheyAreFor) {
  Register(u"Taking", &Taking);
  std::vector<std::unique_ptr<WindowOwner>> waiting;
  for (int i = 0; i < kWaiting; ++i) {
    // An even index gives 0 and so GetMessageW, an odd one 1 and so the message wait. Threads 2
    // and 3 are not addressed at all and must sleep through the whole test.
    waiting.push_back(std::make_unique<WindowOwner>(u"Taking", [i](HWND window) { TakeUntilQuit(window, i % 2); }));
    g_waitingThreads[i] = waiting.back()->thread();
  }
  struct Call {
    const char* name;
    LRESULT (*make)(HWND window, DWORD thread);
    LRESULT answer;
  };
  const Call calls[] = {
      {"PostMessage", [](HWND window, DWORD) -> LRESULT { return PostMessageW(window, kAsk, 0, 0); }, TRUE},
      {"PostThreadMessage", [](HWND, DWORD thread) -> LRESULT { return PostThreadMessageW(thread, kAsk, 0, 0); },
       TRUE},
      {"SendMessage", [](HWND window, DWORD) { return SendMessageW(window, kAsk, 0, 0); }, 5},
      {"ReplyMessage", [](HWND window, DWORD) { return SendMessageW(window, kPing, 0, 0); }, 6},
  };
  for (const Call& call : calls) {
    for (int addressed : {0, 1}) {
      SCOPED_TRACE(std::string(call.name) + (addressed ? " to MsgWaitForMultipleObjects" : " to GetMessage"));
      // The thread addressed last time may still be on its way back to sleep. Its late steps must
      // not fall into the next count.
      ASSERT_TRUE(kernel::WaitForBlockedWaiters(kWaiting));
      for (auto& count : g_wakeups) count = 0;
      const int taken = g_taken;
      kernel::SetWakeObserver(&CountWakeupOfWaiting);
      EXPECT_EQ(call.make(waiting[addressed]->window(), waiting[addressed]->thread()), call.answer);
      // The posts return before their message is taken. The observer stays on until then, so that
      // a wake-up of the wrong thread on the way is seen as well.
      ASSERT_TRUE(Eventually([&] { return g_taken > taken; }));
      kernel::SetWakeObserver(nullptr);
      for (int i = 0; i < kWaiting; ++i) {
        // The addressed thread may wake more than once for one message; for the others a single
        // wake-up is already a failure.
        if (i == addressed)
          EXPECT_GE(g_wakeups[i].load(), 1);
        else
          EXPECT_EQ(g_wakeups[i].load(), 0) << "thread " << i << " woke for nothing";
      }
    }
  }
  for (auto& owner : waiting) PostThreadMessageW(owner->thread(), WM_QUIT, 0, 0);
}

// Waits for kAsk alone, which a paint never ends, until a kAsk of wParam 1.
void WaitForAskOnly(HWND) {
  MSG message;
  // Nothing is dispatched, so an invalidated window is not painted here and its paint stays
  // pending from one change to the next.
  while (GetMessageW(&message, nullptr, kAsk, kAsk) > 0 && message.wParam != 1) {
  }
}

TEST_F(QueueTest, WindowChangesWakeOnlyTheThreadsTheyGiveSomethingNew) {
  WindowOwner painted(u"Answering", &WaitForAskOnly);
  WindowOwner other(u"Answering", &WaitForAskOnly);
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> objectsThread{0};
  Waiter objects([&] {
    objectsThread = GetCurrentThreadId();
    return WaitForSingleObject(event, INFINITE);
  });
  // All three are asleep: two in filtered GetMessageW calls and one on an event that has nothing
  // to do with windows.
  ASSERT_TRUE(kernel::WaitForBlockedWaiters(3));
  g_waitingThreads[0] = painted.thread();
  g_waitingThreads[1] = other.thread();
  g_waitingThreads[2] = objectsThread.load();
  // Clears the id left by the test before, so that the unused slot matches none of these threads.
  g_waitingThreads[3] = 0;
  const RECT corner{0, 0, 2, 2};
  SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, 5, 0};
  struct Change {
    const char* name;
    std::function<void()> make;
    int paintedWakes;  // -1: any
    int otherWakes;
  } const changes[] = {
      {"a first invalidation", [&] { InvalidateRect(painted.window(), nullptr, FALSE); }, 1, 0},
      {"more of what is to paint", [&] { InvalidateRect(painted.window(), &corner, TRUE); }, 0, 0},
      {"the whole window again", [&] { InvalidateRect(painted.window(), nullptr, FALSE); }, 0, 0},
      {"a scroll position without a bar", [&] { SetScrollInfo(painted.window(), SB_VERT, &info, TRUE); }, 0, 0},
      {"another thread's window moved",
       [&] { SetWindowPos(other.window(), nullptr, 3, 3, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); }, -1,
       -1},
  };
  // The order of the table matters: the first entry makes a paint pending, and the next two must
  // wake nobody because it already is.
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    ASSERT_TRUE(kernel::WaitForBlockedWaiters(3));
    for (auto& count : g_wakeups) count = 0;
    kernel::SetWakeObserver(&CountWakeupOfWaiting);
    change.make();
    kernel::SetWakeObserver(nullptr);
    if (change.paintedWakes >= 0) {
      EXPECT_EQ(g_wakeups[0].load(), change.paintedWakes);
    }
    if (change.otherWakes >= 0) {
      EXPECT_EQ(g_wakeups[1].load(), change.otherWakes);
    }
    // Checked for each change, even where the window threads may wake freely.
    EXPECT_EQ(g_wakeups[2].load(), 0) << "a wait for an event woke for a window";
  }
  // The invalidation was seen: the window has its paint waiting.
  EXPECT_TRUE(GetUpdateRect(painted.window(), nullptr, FALSE));
  SetEvent(event);
  EXPECT_EQ(objects.Join(), WAIT_OBJECT_0);
  CloseHandle(event);
  // wParam 1 is what ends WaitForAskOnly; without these posts both threads would go on waiting.
  for (const WindowOwner* owner : {&painted, &other}) PostMessageW(owner->window(), kAsk, 1, 0);
}

// Runs its task in the thread's last destructors: made before the thread's
// queue, it is destroyed after the queue's holder.
struct AtThreadEnd {
  std::function<void()> task;
  ~AtThreadEnd() {
    // A thread that set no task has an empty function, and calling that would throw out of a
    // destructor.
    if (task) task();
  }
};
thread_local AtThreadEnd t_atThreadEnd;

TEST_F(QueueTest, CallsAfterTheThreadsQueueEndedFailAsWithoutAQueue) {
  struct Outcome {
    const char* call;
    bool failed;
    DWORD error;
  };
  std::vector<Outcome> outcomes;
  // Manual reset and signalled from the start, so an endless wait on it returns at once if waits
  // for objects still work.
  HANDLE signalled = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  DWORD thread = 0;
  std::thread([&] {
    thread = GetCurrentThreadId();
    // Touched before Make creates the queue. Thread locals are destroyed in reverse order of
    // construction, so the task runs once the queue has gone.
    t_atThreadEnd.task = [&] {
      // The call under test is made as the argument, so it has finished by the time GetLastError
      // is read inside.
      auto note = [&](const char* call, bool failed) { outcomes.push_back({call, failed, GetLastError()}); };
      MSG message;
      // PeekMessageW is expected to fail without setting an error, which shows only if the error
      // is 0 beforehand.
      SetLastError(0);
      note("PeekMessage", !PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
      note("PostThreadMessage", !PostThreadMessageW(GetCurrentThreadId(), kPing, 0, 0));
      note("SetTimer", SetTimer(nullptr, 0, 10, nullptr) == 0);
      note("CreateWindowEx", !CreateWindowExW(0, u"Answering", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                              nullptr));
      // Waits for objects still work, as in a thread without a queue.
      SetLastError(0);
      note("MsgWaitForMultipleObjects on an event",
           MsgWaitForMultipleObjects(1, &signalled, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0);
      // Waits for messages alone would never end on a queue nothing can
      // reach: tried only once the calls above found it ended, so that the
      // fault fails this test rather than hanging it.
      if (!outcomes[2].failed || !outcomes[3].failed) return;
      note("GetMessage", GetMessageW(&message, nullptr, 0, 0) == -1);
      note("MsgWaitForMultipleObjects", MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT) ==
                                            WAIT_FAILED);
    };
    HWND window = Make(u"Answering");  // makes the queue, left with a message in it
    PostMessageW(window, kPing, 0, 0);
  }).join();
  // Matched to the outcomes by position, so the entries must stay in the order of the calls above.
  const std::vector<Outcome> expected = {{"PeekMessage", true, 0},
                                         {"PostThreadMessage", true, ERROR_INVALID_THREAD_ID},
                                         {"SetTimer", true, ERROR_INVALID_THREAD_ID},
                                         {"CreateWindowEx", true, ERROR_INVALID_THREAD_ID},
                                         {"MsgWaitForMultipleObjects on an event", false, 0},
                                         {"GetMessage", true, ERROR_INVALID_THREAD_ID},
                                         {"MsgWaitForMultipleObjects", true, ERROR_INVALID_THREAD_ID}};
  for (size_t i = 0; i < expected.size(); ++i) {
    // The task can stop early, which leaves fewer outcomes than expected. This stops the test
    // before it reads past the end.
    ASSERT_LT(i, outcomes.size()) << expected[i].call << " not tried";
    SCOPED_TRACE(expected[i].call);
    EXPECT_EQ(outcomes[i].failed, expected[i].failed);
    EXPECT_EQ(outcomes[i].error, expected[i].error);
  }
  // No queue was made for the thread that has gone.
  EXPECT_FALSE(PostThreadMessageW(thread, kPing, 0, 0));
  CloseHandle(signalled);
}

}  // namespace
}  // namespace qx::test
