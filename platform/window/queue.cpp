// Message queues: posting, sending across threads, taking messages in
// their order (sent, posted, input, quit, paint, timers), waits and timers.
#include <algorithm>

#include "platform/core/world.h"
#include "platform/kernel/process.h"
#include "platform/kernel/wake.h"
#include "platform/time/time.h"
#include "platform/window/internal.h"
#include "platform/window/idle.h"
#include "platform/window/typed_input.h"

namespace qx::window {
namespace {

// A queue that nobody reads must not grow without end.
constexpr size_t kMaxQueued = 10000;

const HWND kThreadOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

struct Filter {
  HWND window = nullptr;
  UINT min = 0;
  UINT max = 0;
  DWORD kinds = QS_ALLINPUT;

  bool InRange(UINT message) const { return (min == 0 && max == 0) || (min <= message && message <= max); }
  bool ForWindow(HWND target) const {
    if (!window) return true;
    if (window == kThreadOnly) return target == nullptr;
    return target == window || IsDescendant(window, target);
  }
  bool Matches(const MSG& message) const { return ForWindow(message.hwnd) && InRange(message.message); }
};

// A message posted behind typed input (PostBehindTypedInput) counts as the
// posted message it is, in its turn.
DWORD InputBit(UINT message, UINT source) {
  if (source == MSGSRC_SOFTWARE_POST) return QS_POSTMESSAGE;
  if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return QS_KEY;
  return message == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON;
}

enum class Kind { kPosted, kInput, kQuit, kPaint, kTimer };

struct Found {
  Kind kind;
  size_t index = 0;  // in the posted or input list, or the timers
  MSG msg{};
  UINT source = MSGSRC_UNKNOWN;
};

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return MSG{hwnd, message, wParam, lParam, static_cast<DWORD>(time::NowMs()), S().cursor};
}

// The window of this queue that waits for WM_PAINT first: parents before
// their children, in Z order.
HWND PaintCandidate(const Queue& queue, const Filter& filter, HWND from) {
  auto window = Lookup(from);
  if (!window) return nullptr;
  if (window->queue.get() == &queue && NeedsPaintLocked(*window) && filter.ForWindow(from)) return from;
  for (HWND child : window->children)
    if (HWND found = PaintCandidate(queue, filter, child)) return found;
  return nullptr;
}

// A pointer message goes to the window that holds capture when it is taken,
// as a key goes to the focus: the presses and releases before it took or
// let go of the capture by then. Routed by the capture of its sending, a
// click behind a release still waiting went to the window the release had
// yet to free, and was lost.
void PointerWindowWhenTaken(const Queue& queue, const Posted& input, MSG& msg) {
  if (msg.message < WM_MOUSEMOVE || msg.message > WM_MBUTTONDBLCLK) return;
  auto to = Lookup(queue.capture);
  if (!to || to->queue.get() != &queue) {
    if (!input.byCapture) return;
    to = Lookup(WindowAtLocked(msg.pt));
    if (!to || to->queue.get() != &queue) return;
  }
  if (to->handle == msg.hwnd) return;
  const POINT origin = ScreenOrigin(*to);
  msg.hwnd = to->handle;
  msg.lParam = MAKELONG(msg.pt.x - origin.x, msg.pt.y - origin.y);
}

bool FindLocked(Queue& queue, const Filter& filter, uint64_t now, Found& out) {
  GiveKeptKeysLocked();
  if (filter.kinds & QS_POSTMESSAGE) {
    for (size_t i = 0; i < queue.posted.size(); ++i) {
      if (!filter.Matches(queue.posted[i].msg)) continue;
      out = Found{Kind::kPosted, i, queue.posted[i].msg, queue.posted[i].source};
      return true;
    }
  }
  bool keptAhead = false;  // a key before this message went to the kept keys
  for (size_t i = 0; i < queue.input.size(); ++i) {
    const Posted& input = queue.input[i];
    MSG msg = input.msg;
    if (input.source == MSGSRC_SOFTWARE_POST && keptAhead) {
      // Posted behind that key: it stays behind it.
      S().keptPosts.push_back({S().keptKeys.size(), msg});
      queue.input.erase(queue.input.begin() + static_cast<ptrdiff_t>(i));
      --i;
      continue;
    }
    // A key goes to the window that has the focus when it is taken, as on
    // the device: keys typed ahead follow the focus the earlier ones moved.
    if (input.source == MSGSRC_HARDWARE_KEYBOARD) {
      // A focus in another thread's child window takes only the keys that
      // were sent to that thread.
      auto focus = Lookup(queue.focus);
      // A child window of this thread under another thread's top-level
      // window keeps its focus with that window's thread: a key typed
      // ahead goes where the keys before it moved that focus too.
      if (!focus || focus->queue.get() != &queue) {
        if (auto top = RootOf(Lookup(msg.hwnd)); top && top->queue && top->queue.get() != &queue)
          if (auto shared = Lookup(top->queue->focus); shared && shared->queue.get() == &queue) focus = shared;
      }
      if (focus && focus->queue.get() == &queue) {
        msg.hwnd = focus->handle;
        // A key typed while no window had the focus (a dialog just closed)
        // was a system key; the focus it reaches types it as a plain one,
        // or the key and its character would both count.
        const bool alt = (msg.lParam & (LPARAM{1} << 29)) != 0;
        if (!alt && !(msg.wParam == VK_F10 && qx::platform::InDesktopWorld())) {
          if (msg.message == WM_SYSKEYDOWN) msg.message = WM_KEYDOWN;
          else if (msg.message == WM_SYSKEYUP) msg.message = WM_KEYUP;
        }
      } else if (!focus && Lookup(queue.active)) {
        msg.hwnd = queue.active;
      } else if (!focus && msg.hwnd && !Lookup(msg.hwnd)) {
        // Typed to a window gone before the key was taken (a box the key
        // before it closed), with no window of this thread to take it: it
        // waits for the window that comes next, as one typed then would.
        KeepKeyLocked(msg, input.typed);
        keptAhead = true;
        queue.input.erase(queue.input.begin() + static_cast<ptrdiff_t>(i));
        --i;
        continue;
      }
    }
    if (input.source == MSGSRC_HARDWARE_MOUSE) PointerWindowWhenTaken(queue, input, msg);
    if (!(filter.kinds & InputBit(msg.message, input.source)) || !filter.Matches(msg)) continue;
    out = Found{Kind::kInput, i, msg, input.source};
    return true;
  }
  if (queue.quit && (filter.kinds & QS_POSTMESSAGE)) {  // whatever the filter
    out = Found{Kind::kQuit, 0, MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0),
                MSGSRC_SOFTWARE_POST};
    return true;
  }
  if ((filter.kinds & QS_PAINT) && filter.InRange(WM_PAINT)) {
    if (HWND window = PaintCandidate(queue, filter, S().desktop)) {
      out = Found{Kind::kPaint, 0, MakeMessage(window, WM_PAINT, 0, 0), MSGSRC_UNKNOWN};
      return true;
    }
  }
  if ((filter.kinds & QS_TIMER) && filter.InRange(WM_TIMER)) {
    const Timer* first = nullptr;
    for (size_t i = 0; i < queue.timers.size(); ++i) {
      const Timer& timer = queue.timers[i];
      if (timer.due > now || !filter.ForWindow(timer.hwnd)) continue;
      if (first && (first->due < timer.due || (first->due == timer.due && first->order < timer.order))) continue;
      first = &timer;
      out.index = i;
    }
    if (first) {
      out.kind = Kind::kTimer;
      out.msg = MakeMessage(first->hwnd, WM_TIMER, first->id, reinterpret_cast<LPARAM>(first->proc));
      out.source = MSGSRC_UNKNOWN;
      return true;
    }
  }
  return false;
}

void TakeLocked(Queue& queue, const Found& found, uint64_t now) {
  switch (found.kind) {
    case Kind::kPosted:
      queue.posted.erase(queue.posted.begin() + static_cast<ptrdiff_t>(found.index));
      break;
    case Kind::kInput: {
      const uint64_t typed = queue.input[found.index].typed;
      queue.input.erase(queue.input.begin() + static_cast<ptrdiff_t>(found.index));
      ApplyKeyLocked(queue, found.msg);
      // A child window of another thread than its top-level window shares
      // that thread's input state: the keys held down count there too, so
      // that a key the child passes on is read with its Shift.
      if (auto top = RootOf(Lookup(found.msg.hwnd)); top && top->queue && top->queue.get() != &queue)
        ApplyKeyLocked(*top->queue, found.msg);
      // And the other way: a key this thread takes for a focused child of
      // another thread (an open menu's loop takes them all) counts there
      // too, or a key let go meanwhile would stay down for the child.
      if (auto focus = Lookup(queue.focus); found.source == MSGSRC_HARDWARE_KEYBOARD && focus && focus->queue &&
                                            focus->queue.get() != &queue)
        ApplyKeyLocked(*focus->queue, found.msg);
      if (queue.input.size() + 1 == kInputRoom) kernel::NotifyWaiters();  // room for a waiting input thread
      NoteInputTakenLocked(typed);
      break;
    }
    case Kind::kQuit:
      queue.quit = false;
      break;
    case Kind::kTimer: {
      Timer& timer = queue.timers[found.index];
      timer.due = now + timer.period;  // however late, one message
      timer.seen = false;
      break;
    }
    case Kind::kPaint:
      break;  // stays until the window is validated
  }
  queue.lastTime = found.msg.time;
  queue.lastPos = found.msg.pt;
  queue.lastSource = found.source;
}

// Kinds that are waiting now.
DWORD StatusLocked(const Queue& queue, uint64_t now) {
  DWORD bits = 0;
  if (!queue.posted.empty() || queue.quit) bits |= QS_POSTMESSAGE;
  for (const Posted& input : queue.input) bits |= InputBit(input.msg.message, input.source);
  if (!queue.sent.empty()) bits |= QS_SENDMESSAGE;
  for (const Timer& timer : queue.timers)
    if (timer.due <= now) bits |= QS_TIMER;
  if (PaintCandidate(queue, Filter{}, S().desktop)) bits |= QS_PAINT;
  return bits;
}

// Kinds that arrived since the thread last looked.
DWORD NewBitsLocked(const Queue& queue, uint64_t now) {
  DWORD bits = queue.newBits;
  for (const Timer& timer : queue.timers)
    if (timer.due <= now && !timer.seen) bits |= QS_TIMER;
  return bits;
}

void LookedLocked(Queue& queue, uint64_t now) {
  queue.newBits = 0;
  for (Timer& timer : queue.timers)
    if (timer.due <= now) timer.seen = true;
}

// How long a wait may last before another timer of the queue falls due.
// Timers due already do not count: the wait has looked at them (and a
// filter may have passed them over).
DWORD UntilNextTimerLocked(const Queue& queue, uint64_t now) {
  uint64_t next = UINT64_MAX;
  for (const Timer& timer : queue.timers)
    if (timer.due > now) next = std::min(next, timer.due);
  if (next == UINT64_MAX) return INFINITE;
  return static_cast<DWORD>(std::min<uint64_t>(next - now, INFINITE - 1));
}

// When a wait of `slice` milliseconds from now ends, for timerWake.
uint64_t SleepEnd(DWORD slice) {
  return slice == INFINITE ? UINT64_MAX : qx::time::NowMs() + slice;
}

// Another thread made a window of this one the foreground window: it
// becomes active here, on its own thread.
void ProcessActivation(Queue& queue) {
  HWND window;
  {
    Lock hold = TakeLock();
    window = queue.activate;
    queue.activate = nullptr;
  }
  if (window) SetActiveWindow(window);
}

bool IsPointerMessage(UINT message) { return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK; }

// A pointer message taken without capture: the window says what part of it
// is under the pointer (WM_NCHITTEST) and chooses the cursor (WM_SETCURSOR);
// on its frame the message becomes the frame's own (WM_NC...), in screen
// coordinates with the part in wParam.
void ClassifyPointer(MSG& message) {
  const LRESULT hit = SendMessageW(message.hwnd, WM_NCHITTEST, 0, MAKELONG(message.pt.x, message.pt.y));
  SendMessageW(message.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(message.hwnd),
               MAKELONG(static_cast<WORD>(hit), static_cast<WORD>(message.message)));
  if (hit == HTCLIENT || hit <= HTNOWHERE) return;
  message.message = message.message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
  message.wParam = static_cast<WPARAM>(hit);
  message.lParam = MAKELONG(message.pt.x, message.pt.y);
}

bool PeekCore(Queue& queue, MSG& message, const Filter& filter, bool remove) {
  ProcessActivation(queue);
  if (filter.kinds & QS_SENDMESSAGE) ServeSent(queue);
  for (;;) {
    Lock hold = TakeLock();
    uint64_t now = time::NowMs();
    LookedLocked(queue, now);
    Found found;
    if (!FindLocked(queue, filter, now, found)) return false;
    if (found.kind == Kind::kPaint) {
      // The frame is drawn first, and is all there is to draw when the
      // client area is valid.
      auto window = Lookup(found.msg.hwnd);
      if (window && window->frameDirty) {
        hold.unlock();
        PaintFrameIfDue(found.msg.hwnd);
        continue;
      }
    }
    message = found.msg;
    if (!remove) return true;
    TakeLocked(queue, found, now);
    const bool classify = found.kind == Kind::kInput && IsPointerMessage(message.message) && !Lookup(queue.capture);
    hold.unlock();
    if (classify && IsWindow(message.hwnd)) ClassifyPointer(message);
    return true;
  }
}

bool PostLocked(Queue& queue, const MSG& message, UINT source) {
  if (queue.posted.size() >= kMaxQueued) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  queue.posted.push_back(Posted{message, source});
  queue.newBits |= QS_POSTMESSAGE;
  return true;
}

// The window filter of GetMessage/PeekMessage: null, -1 (thread messages
// only) or a window of this process.
bool ValidFilter(HWND window) {
  if (!window || window == kThreadOnly) return true;
  Lock hold = TakeLock();
  return FindLocal(window) != nullptr;
}

// Sends to a window and, when `wait`, waits for the result. `completed` is
// false when the window is gone, its thread has ended or the time-out
// passed.
LRESULT SendCore(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeout, bool wait,
                 bool& completed) {
  completed = false;
  auto self = CurrentQueue();
  auto sent = std::make_shared<SentMessage>(SentMessage{window, message, wParam, lParam});
  sent->wanted = wait;
  sent->fromAnotherProcess = t_onBehalfOfAnotherProcess;
  sent->sender = GetCurrentThreadId();
  DWORD target = 0;
  {
    Lock hold = TakeLock();
    auto found = Find(window);
    if (!found) return 0;
    if (found->remote) {
      RemoteWindow far = found->far;
      hold.unlock();
      if (!wait) return remote::Post(far, message, wParam, lParam);
      return remote::Send(far, message, wParam, lParam, timeout, completed);
    }
    if (!found->queue) {  // the desktop answers nothing
      completed = true;
      return 0;
    }
    if (found->queue != self) {
      if (!found->queue->alive) return 0;
      found->queue->sent.push_back(sent);
      found->queue->newBits |= QS_SENDMESSAGE;
      target = found->queue->thread;
    } else {
      sent = nullptr;
    }
  }
  if (!sent) {
    completed = true;
    const bool outerRemote = t_servingFromAnotherProcess;
    ++t_servingDepth;
    t_servingFromAnotherProcess = false;
    LRESULT result = CallProc(window, message, wParam, lParam);
    t_servingFromAnotherProcess = outerRemote;
    --t_servingDepth;
    return result;
  }
  WakeThread(target);
  if (!wait) {
    completed = true;
    return TRUE;
  }
  if (WaitServing(*self, timeout, [&] { return sent->done; })) {
    Lock hold = TakeLock();
    completed = sent->answered;  // not when the target's thread ended first
    return sent->result;
  }
  Lock hold = TakeLock();
  sent->done = true;  // abandoned: the target skips it
  SetLastError(ERROR_TIMEOUT);
  return 0;
}

Timer* FindTimerLocked(Queue& queue, HWND window, UINT_PTR id) {
  auto found = queue.timerIndex.find({window, id});
  return found == queue.timerIndex.end() ? nullptr : &queue.timers[found->second];
}

Timer* AddTimerLocked(Queue& queue, HWND window, UINT_PTR id, UINT period, TIMERPROC proc) {
  queue.timerIndex[{window, id}] = queue.timers.size();
  queue.timers.push_back(Timer{window, id, period, 0, proc, false, queue.timersMade++});
  return &queue.timers.back();
}

// The last timer takes the place of the one that goes.
void EraseTimerLocked(Queue& queue, Timer* timer) {
  const size_t index = static_cast<size_t>(timer - queue.timers.data());
  queue.timerIndex.erase({timer->hwnd, timer->id});
  if (index + 1 != queue.timers.size()) {
    queue.timers[index] = queue.timers.back();
    queue.timerIndex[{queue.timers[index].hwnd, queue.timers[index].id}] = index;
  }
  queue.timers.pop_back();
}

}  // namespace

bool NeedsPaintLocked(const Window& window) {
  return (window.hasInvalid || window.internalPaint || window.frameDirty) && IsVisibleLocked(window);
}

void AddInputLocked(Queue& queue, const MSG& message, UINT source, DWORD bit, uint64_t typed) {
  // Never dropped: how far it grows is held back by WaitForInputRoomLocked.
  queue.input.push_back(Posted{message, source, false, typed});
  queue.newBits |= bit;
}

void WaitForInputRoomLocked(Lock& hold, const std::function<std::shared_ptr<Queue>()>& target) {
  const DWORD self = GetCurrentThreadId();
  auto room = [&] {
    const std::shared_ptr<Queue> queue = target();
    return !queue || !queue->alive || queue->thread == self || queue->input.size() < kInputRoom;
  };
  if (room()) return;
  hold.unlock();
  kernel::WaitUntil(INFINITE, room);
  hold.lock();
}

void ClearTimersLocked(Queue& queue) {
  queue.timers.clear();
  queue.timerIndex.clear();
  ++queue.timerChanges;
}

void ForgetWindowLocked(Window& window) {
  State& s = S();
  HWND handle = window.handle;
  if (s.foreground == handle) s.foreground = nullptr;
  if (s.lastDownWindow == handle) s.lastDownWindow = nullptr;
  if (!window.queue) return;
  Queue& queue = *window.queue;
  auto forWindow = [handle](const Posted& posted) { return posted.msg.hwnd == handle; };
  queue.posted.erase(std::remove_if(queue.posted.begin(), queue.posted.end(), forWindow), queue.posted.end());
  // Keys typed ahead stay: they go to the focus of when they are taken, so
  // those typed while a dialog closes reach the window it gives back.
  auto pointerForWindow = [handle](const Posted& posted) {
    return posted.msg.hwnd == handle && posted.source != MSGSRC_HARDWARE_KEYBOARD;
  };
  queue.input.erase(std::remove_if(queue.input.begin(), queue.input.end(), pointerForWindow), queue.input.end());
  for (size_t i = queue.timers.size(); i-- > 0;)
    if (queue.timers[i].hwnd == handle) EraseTimerLocked(queue, &queue.timers[i]);
  ++queue.timerChanges;
  for (HWND* slot : {&queue.focus, &queue.active, &queue.capture, &queue.activate})
    if (*slot == handle) *slot = nullptr;
}

}  // namespace qx::window

using namespace qx::window;

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!window) return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
  if (window == HWND_BROADCAST) {
    std::vector<HWND> targets;
    {
      Lock hold = TakeLock();
      targets = Lookup(S().desktop)->children;
    }
    for (HWND target : targets) PostMessageW(target, message, wParam, lParam);
    remote::Broadcast(message, wParam, lParam);
    return TRUE;
  }
  RemoteWindow far;
  {
    Lock hold = TakeLock();
    auto found = Find(window);
    if (!found) return FALSE;
    if (!found->remote) {
      if (!found->queue || !found->queue->alive) {
        SetLastError(found->queue ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED);
        return FALSE;
      }
      const UINT source = t_onBehalfOfAnotherProcess ? MSGSRC_OTHER_PROCESS : MSGSRC_SOFTWARE_POST;
      if (!PostLocked(*found->queue, MakeMessage(window, message, wParam, lParam), source))
        return FALSE;
      const DWORD target = found->queue->thread;
      hold.unlock();
      WakeThread(target);
      return TRUE;
    }
    far = found->far;
  }
  return remote::Post(far, message, wParam, lParam);
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  if (threadId == GetCurrentThreadId()) CurrentQueue();
  {
    Lock hold = TakeLock();
    auto queue = QueueOfThread(threadId);
    if (!queue) {
      SetLastError(ERROR_INVALID_THREAD_ID);
      return FALSE;
    }
    if (!PostLocked(*queue, MakeMessage(nullptr, message, wParam, lParam), MSGSRC_SOFTWARE_POST)) return FALSE;
  }
  WakeThread(threadId);
  return TRUE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  bool completed;
  return SendCore(window, message, wParam, lParam, INFINITE, true, completed);
}

LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT,
                            UINT timeout, DWORD_PTR* result) {
  bool completed;
  LRESULT answer = SendCore(window, message, wParam, lParam, timeout, true, completed);
  if (result) *result = completed ? static_cast<DWORD_PTR>(answer) : 0;
  return completed ? TRUE : FALSE;
}

BOOL SendNotifyMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  bool completed;
  SendCore(window, message, wParam, lParam, INFINITE, false, completed);
  return completed ? TRUE : FALSE;
}

BOOL ReplyMessage(LRESULT result) {
  auto queue = CurrentQueue();
  DWORD sender;
  {
    Lock hold = TakeLock();
    if (queue->serving.empty() || queue->serving.back()->done) return FALSE;
    SentMessage& sent = *queue->serving.back();
    sent.result = result;
    sent.done = sent.answered = true;
    sender = sent.sender;
  }
  WakeThread(sender);
  return TRUE;
}

BOOL InSendMessage() {
  auto queue = CurrentQueue();
  Lock hold = TakeLock();
  return queue->serving.empty() ? FALSE : TRUE;
}

void PostQuitMessage(int exitCode) {
  auto queue = CurrentQueue();
  {
    Lock hold = TakeLock();
    queue->quit = true;
    queue->quitCode = exitCode;
    queue->newBits |= QS_POSTMESSAGE;
  }
  Wake();
}

BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!message || !ValidFilter(window)) {
    if (!message) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Filter filter{window, filterMin, filterMax, removeFlags >> 16 ? (removeFlags >> 16) : QS_ALLINPUT};
  return PeekCore(*CurrentQueue(), *message, filter, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

namespace {

thread_local qx::window::IdleHandler t_idleHandler;
thread_local LONG t_idlePass = 0;
thread_local bool t_inIdleHandler = false;

// True when the handler asks for another pass (the queue is looked at
// again first: the handler may have posted something).
bool RunIdleHandler() {
  if (!t_idleHandler || t_inIdleHandler) return false;
  t_inIdleHandler = true;
  qx::window::IdleHandler handler = t_idleHandler;
  bool more = handler(t_idlePass++);
  t_inIdleHandler = false;
  return more;
}

}  // namespace

qx::window::IdleHandler qx::window::SetIdleHandler(IdleHandler handler) {
  IdleHandler previous = std::move(t_idleHandler);
  t_idleHandler = std::move(handler);
  t_idlePass = 0;
  return previous;
}

BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
  if (!message) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!ValidFilter(window)) return -1;
  Filter filter{window, filterMin, filterMax, QS_ALLINPUT};
  auto queue = CurrentQueue();
  if (!queue->alive) {  // the thread's queue has ended: nothing can come
    SetLastError(ERROR_INVALID_THREAD_ID);
    return -1;
  }
  for (;;) {
    if (PeekCore(*queue, *message, filter, true)) {
      t_idlePass = 0;
      return message->message == WM_QUIT ? 0 : 1;
    }
    // Nothing to take: the program now waits for input (a parent waiting
    // for its start learns it once).
    qx::kernel::AnnounceInputIdle();
    if (RunIdleHandler()) continue;
    uint64_t changes;
    DWORD slice;
    {
      Lock hold = TakeLock();
      changes = queue->timerChanges;
      slice = UntilNextTimerLocked(*queue, qx::time::NowMs());
    }
    const uint64_t wakeAt = SleepEnd(slice);
    WaitServing(*queue, slice, [&] {
      Found found;
      const bool ready = queue->activate || queue->timerChanges != changes ||
                         FindLocked(*queue, filter, qx::time::NowMs(), found);
      queue->timerWake = ready ? 0 : wakeAt;
      return ready;
    });
  }
}

LRESULT DispatchMessageW(const MSG* message) {
  if (!message) return 0;
  if (message->message == WM_TIMER && message->lParam) {
    // Only a live timer's own procedure is called, never a forged pointer.
    TIMERPROC proc = nullptr;
    {
      auto queue = CurrentQueue();
      Lock hold = TakeLock();
      Timer* timer = FindTimerLocked(*queue, message->hwnd, message->wParam);
      if (timer && reinterpret_cast<LPARAM>(timer->proc) == message->lParam) proc = timer->proc;
    }
    if (proc) proc(message->hwnd, WM_TIMER, message->wParam, GetTickCount());
    return 0;
  }
  if (!message->hwnd) return 0;
  {
    Lock hold = TakeLock();
    auto found = FindLocal(message->hwnd);
    if (!found) return 0;
    if (found->thread != GetCurrentThreadId()) {
      SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
      return 0;
    }
  }
  return CallProc(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL WaitMessage() {
  return MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, 0) == WAIT_FAILED ? FALSE : TRUE;
}

DWORD GetQueueStatus(UINT flags) {
  auto queue = CurrentQueue();
  Lock hold = TakeLock();
  uint64_t now = qx::time::NowMs();
  DWORD status = StatusLocked(*queue, now) & flags;
  DWORD arrived = NewBitsLocked(*queue, now) & flags;
  LookedLocked(*queue, now);
  return MAKELONG(arrived, status);
}

bool qx::window::KeysWaitingHere() {
  auto queue = CurrentQueue();
  Lock hold = TakeLock();
  for (const Posted& input : queue->input)
    if (InputBit(input.msg.message, input.source) == QS_KEY) return true;
  return false;
}

DWORD GetMessageTime() {
  auto queue = CurrentQueue();
  Lock hold = TakeLock();
  return queue->lastTime;
}

DWORD GetMessagePos() {
  auto queue = CurrentQueue();
  Lock hold = TakeLock();
  return static_cast<DWORD>(MAKELONG(queue->lastPos.x, queue->lastPos.y));
}

UINT GetMessageSource() {
  auto queue = CurrentQueue();
  Lock hold = TakeLock();
  return queue->lastSource;
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds,
                                  DWORD wakeMask, DWORD flags) {
  if ((flags & ~static_cast<DWORD>(MWMO_ALERTABLE | MWMO_INPUTAVAILABLE)) || count > MAXIMUM_WAIT_OBJECTS ||
      (count > 0 && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  auto queue = CurrentQueue();
  if (!queue->alive) {  // the thread's queue has ended: its objects alone
    if (count > 0) return qx::kernel::WaitForObjects(count, handles, false, milliseconds, nullptr);
    SetLastError(ERROR_INVALID_THREAD_ID);
    return WAIT_FAILED;
  }
  ProcessActivation(*queue);
  const bool available = (flags & MWMO_INPUTAVAILABLE) != 0;
  const uint64_t start = qx::time::NowMs();
  bool served = false;
  for (;;) {
    {
      Lock hold = TakeLock();
      served = served || !queue->sent.empty();
    }
    ServeSent(*queue);
    uint64_t changes;
    DWORD slice, remaining = milliseconds;
    bool empty;
    {
      Lock hold = TakeLock();
      uint64_t now = qx::time::NowMs();
      empty = queue->sent.empty() && !(StatusLocked(*queue, now) & wakeMask);
      if (milliseconds != INFINITE)
        remaining = now - start >= milliseconds ? 0 : static_cast<DWORD>(milliseconds - (now - start));
      changes = queue->timerChanges;
      slice = (wakeMask & QS_TIMER) ? std::min(remaining, UntilNextTimerLocked(*queue, now)) : remaining;
    }
    bool again = false;  // sent messages to serve, or the timers changed
    if (empty && slice > 0) qx::kernel::AnnounceInputIdle();  // waits for input, as GetMessage does
    const uint64_t wakeAt = (wakeMask & QS_TIMER) ? SleepEnd(slice) : 0;
    DWORD result = qx::kernel::WaitForObjects(count, handles, false, slice, [&] {
      uint64_t now = qx::time::NowMs();
      again = false;
      queue->timerWake = 0;
      if ((served && (wakeMask & QS_SENDMESSAGE)) || (NewBitsLocked(*queue, now) & wakeMask) ||
          (available && (StatusLocked(*queue, now) & wakeMask)))
        return true;
      if (!queue->sent.empty() || queue->timerChanges != changes) {
        again = true;
        return true;
      }
      queue->timerWake = wakeAt;
      return false;
    });
    if (wakeAt && result != WAIT_OBJECT_0 + count && result != WAIT_TIMEOUT) {
      Lock hold = TakeLock();
      queue->timerWake = 0;  // an object ended the wait before its time
    }
    if (result == WAIT_OBJECT_0 + count && again) continue;
    if (result == WAIT_TIMEOUT && slice < remaining) continue;  // a timer fell due: look again
    return result;
  }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                DWORD milliseconds, DWORD wakeMask) {
  if (waitAll) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, 0);
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  std::shared_ptr<Queue> queue = window ? nullptr : CurrentQueue();
  bool wake = false;
  {
    Lock hold = TakeLock();
    if (window) {
      auto found = FindLocal(window);
      if (!found) return 0;
      if (!found->queue || !found->queue->alive) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
      }
      queue = found->queue;
    } else if (!queue->alive) {
      SetLastError(ERROR_INVALID_THREAD_ID);
      return 0;
    }
    UINT period = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    Timer* timer = FindTimerLocked(*queue, window, id);
    if (!timer && !window) {
      // A thread timer gets an id of its own unless it names one it has:
      // the next free one after the last given, so that finding it does
      // not walk the ids in use.
      id = queue->nextThreadTimer;
      while (!id || FindTimerLocked(*queue, nullptr, id)) ++id;
      queue->nextThreadTimer = id + 1;
    }
    if (!timer) timer = AddTimerLocked(*queue, window, id, period, proc);
    timer->period = period;
    timer->proc = proc;
    timer->due = qx::time::NowMs() + period;
    timer->seen = false;
    ++queue->timerChanges;
    // Only the owner's wait can end sooner, and only for a timer due before
    // it would wake anyway.
    wake = timer->due < queue->timerWake && queue->thread != GetCurrentThreadId();
  }
  if (wake) qx::kernel::NotifyThread(queue->thread);
  return id ? id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  std::shared_ptr<Queue> queue = window ? nullptr : CurrentQueue();
  {
    Lock hold = TakeLock();
    if (window) {
      auto found = FindLocal(window);
      if (!found) return FALSE;
      queue = found->queue;
    }
    Timer* timer = queue ? FindTimerLocked(*queue, window, id) : nullptr;
    if (!timer) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    EraseTimerLocked(*queue, timer);
    ++queue->timerChanges;
  }
  // Wakes nobody: no wait ends because a timer is gone, and one that wakes
  // for it finds nothing due.
  return TRUE;
}
