// The window table, per-thread queues and their lifetime, calling window
// procedures, and waiting while serving messages sent from other threads.
#include "platform/core/strings.h"
#include "platform/display/display.h"
#include "platform/kernel/wake.h"
#include "platform/time/time.h"
#include "platform/window/internal.h"

namespace qx::window {
namespace {

constexpr uintptr_t kDesktopHandle = 0x10010;

// Seeds the table with the desktop window under its fixed handle. Walks up the parent chain end
// there, and its WS_VISIBLE bit lets IsVisibleLocked answer true for the windows below it.
State* MakeState() {
  auto* state = new State;
  auto desktop = std::make_shared<Window>();
  desktop->handle = HandleOf(kDesktopHandle);
  desktop->proc = &DefWindowProcW;
  desktop->style = WS_VISIBLE | WS_CLIPCHILDREN;
  state->windows[kDesktopHandle] = desktop;
  state->desktop = desktop->handle;
  return state;
}

// Removes a window and everything below it from the table.
void UnlinkLocked(Window& window, std::vector<HWND>& topLevelGone) {
  State& s = S();
  // A copy, because each recursive call erases its own handle from this window's list of children.
  std::vector<HWND> children = window.children;
  for (HWND child : children)
    if (auto found = Lookup(child)) UnlinkLocked(*found, topLevelGone);
  if (auto parent = Lookup(window.parent)) {
    auto& list = parent->children;
    for (auto it = list.begin(); it != list.end(); ++it)
      if (*it == window.handle) {
        list.erase(it);
        break;
      }
  }
  // Collected for the caller, who tells the display after releasing the lock.
  if (IsTopLevel(window) && !window.messageOnly) topLevelGone.push_back(window.handle);
  // Owned windows outlive their owner here; they just lose the link to it.
  for (auto& [value, other] : s.windows)
    if (other->owner == window.handle) other->owner = nullptr;
  ForgetWindowLocked(window);
  if (window.cls) --window.cls->windows;
  // Comes last, since it may drop the final reference to the window.
  s.windows.erase(ValueOf(window.handle));
}

// A thread that ends takes its windows with it; senders waiting on it get 0.
void ThreadEnded(const std::shared_ptr<Queue>& queue) {
  std::vector<HWND> gone;
  {
    Lock hold = TakeLock();
    State& s = S();
    queue->alive = false;
    for (auto& message : queue->sent) message->done = true;
    queue->sent.clear();
    // Gathered first, because unlinking erases from the table being walked; the shared pointers
    // also keep the windows alive meanwhile.
    std::vector<std::shared_ptr<Window>> owned;
    for (auto& [value, window] : s.windows)
      if (window->queue == queue) owned.push_back(window);
    // A child may already have gone with a parent earlier in the list, so the table is checked
    // again before each unlink.
    for (auto& window : owned)
      if (s.windows.count(ValueOf(window->handle))) UnlinkLocked(*window, gone);
    s.queues.erase(queue->thread);
  }
  Wake();
  for (HWND window : gone) NotifyDisplayGone(window);
}

// Set once the thread's queue has ended. Trivially destructible, so still
// readable in the thread's last destructors, after t_holder's.
thread_local bool t_queueEnded = false;

struct QueueHolder {
  std::shared_ptr<Queue> queue;
  ~QueueHolder() {
    if (queue) ThreadEnded(queue);
    t_queueEnded = true;
  }
};
thread_local QueueHolder t_holder;

}  // namespace

// The window tables are guarded by the kernel's wait lock, not by a mutex of their own.
Lock TakeLock() { return Lock(kernel::WaitLock()); }

// Win32 lets a 16-bit atom stand in for a name pointer, so this must be asked before the name is
// read as text.
bool IsAtom(LPCWSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

std::u16string Fold(LPCWSTR text) {
  std::u16string folded;
  for (; text && *text; ++text) folded += towupper(*text);
  return folded;
}

// The size includes the terminator: "Start" into a buffer of 4 gives "Sta" and returns 3.
int CopyOut(const std::u16string& text, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  lstrcpynW(buffer, text.c_str(), size);
  return lstrlenW(buffer);
}

State& S() {
  static State* state = MakeState();  // outlives threads that end after exit begins
  return *state;
}

void Wake() { kernel::NotifyStateWaiters(); }

void WakeThread(DWORD thread) { kernel::NotifyThread(thread); }

HWND NewHandleLocked() {
  // Never reused: a stale handle cannot come to name a new window.
  HWND handle = HandleOf(S().nextHandle);
  S().nextHandle += 2;
  return handle;
}

HWND HandleOf(uintptr_t value) { return reinterpret_cast<HWND>(value); }
uintptr_t ValueOf(HWND window) { return reinterpret_cast<uintptr_t>(window); }

std::shared_ptr<Window> Lookup(HWND window) {
  auto& windows = S().windows;
  auto it = windows.find(ValueOf(window));
  return it == windows.end() ? nullptr : it->second;
}

std::shared_ptr<Window> Find(HWND window) {
  auto found = Lookup(window);
  if (!found) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return found;
}

// Like Find, but refuses a window marked remote with ERROR_ACCESS_DENIED instead of reporting a
// bad handle.
std::shared_ptr<Window> FindLocal(HWND window) {
  auto found = Find(window);
  if (found && found->remote) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return found;
}

bool IsTopLevel(const Window& window) { return window.parent == S().desktop && window.parent; }

// Needs the visible bit on the window and on each ancestor up to the desktop: a visible button in
// a hidden dialog is not visible. A broken parent chain counts as hidden.
bool IsVisibleLocked(const Window& window) {
  if (window.messageOnly) return false;
  const Window* at = &window;
  for (;;) {
    if (!(at->style & WS_VISIBLE)) return false;
    if (at->handle == S().desktop) return true;
    auto parent = Lookup(at->parent);
    if (!parent) return false;
    at = parent.get();  // the table keeps it alive while the lock is held
  }
}

std::shared_ptr<Window> RootOf(std::shared_ptr<Window> window) {
  while (window && !IsTopLevel(*window) && window->parent) window = Lookup(window->parent);
  return window;
}

// Screen position of the client area, summing position and insets up the chain. A top-level window
// at (10, 20) with insets 1 and 18 gives (11, 38); a child at (5, 5) in it without insets gives
// (16, 43).
POINT ScreenOrigin(const Window& window) {
  POINT origin{0, 0};
  const Window* at = &window;
  while (at && at->handle != S().desktop) {
    const RECT insets = InsetsLocked(*at);
    origin.x += at->rect.left + insets.left;
    origin.y += at->rect.top + insets.top;
    auto parent = Lookup(at->parent);
    at = parent.get();
  }
  return origin;
}

POINT WindowScreenOrigin(const Window& window) {
  POINT origin = ScreenOrigin(window);
  const RECT insets = InsetsLocked(window);
  // Takes the window's own insets off again, so (11, 38) with insets 1 and 18 becomes (10, 20),
  // the outer corner.
  return POINT{origin.x - insets.left, origin.y - insets.top};
}

// A window is not its own descendant, while the desktop counts as an ancestor of top-level
// windows.
bool IsDescendant(HWND ancestor, HWND window) {
  auto at = Lookup(window);
  while (at && at->parent && at->handle != S().desktop) {
    if (at->parent == ancestor) return true;
    at = Lookup(at->parent);
  }
  return false;
}

std::shared_ptr<Queue> QueueOfThread(DWORD thread) {
  auto& queues = S().queues;
  auto it = queues.find(thread);
  if (it == queues.end()) return nullptr;
  // The table holds weak references, so a queue that is gone, or marked as ended, answers null.
  auto queue = it->second.lock();
  return queue && queue->alive ? queue : nullptr;
}

RECT ScreenRect() {
  SIZE size = display::Current().ScreenSize();
  return RECT{0, 0, size.cx, size.cy};
}

RECT WorkArea() { return S().workAreaSet ? S().workArea : ScreenRect(); }

std::shared_ptr<Queue> CurrentQueue() {
  if (t_queueEnded) {
    // The holder is gone and no new queue would ever be torn down: an ended
    // queue of the caller's own, which nothing can reach.
    auto ended = std::make_shared<Queue>();
    ended->thread = GetCurrentThreadId();
    ended->alive = false;
    return ended;
  }
  if (!t_holder.queue) {
    auto queue = std::make_shared<Queue>();
    queue->thread = GetCurrentThreadId();
    Lock hold = TakeLock();
    S().queues[queue->thread] = queue;
    // The holder owns the queue; its destructor at thread exit is what runs ThreadEnded.
    t_holder.queue = queue;
  }
  return t_holder.queue;
}

LRESULT CallProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  {
    Lock hold = TakeLock();
    auto found = FindLocal(window);
    if (!found || !found->proc) return 0;
    // Copied so that the procedure runs without the lock, as it may well send messages or create
    // and destroy windows.
    proc = found->proc;
    if (found->recording) found->received.push_back(ReceivedMessage{message, wParam, lParam});
  }
  return proc(window, message, wParam, lParam);
}

// Answers sent messages until none is left, including those that arrive while a procedure runs.
void ServeSent(Queue& queue) {
  for (;;) {
    std::shared_ptr<SentMessage> message;
    bool ours = false;
    {
      Lock hold = TakeLock();
      if (queue.sent.empty()) return;
      message = queue.sent.front();
      queue.sent.pop_front();
      if (message->done) continue;  // its sender gave up waiting
      auto target = Lookup(message->hwnd);
      // The target may have been destroyed since the send; its message is then answered with 0.
      ours = target && target->queue.get() == &queue;
      // Used as a stack: a procedure that serves messages itself pushes and pops its own entries
      // above this one, so pop_back below removes the right message.
      queue.serving.push_back(message);
    }
    // Saved for nesting: once an inner message is done, the outer one must see its own origin
    // again.
    const bool outerRemote = t_servingFromAnotherProcess;
    ++t_servingDepth;
    t_servingFromAnotherProcess = message->fromAnotherProcess;
    LRESULT result = ours ? CallProc(message->hwnd, message->message, message->wParam, message->lParam) : 0;
    t_servingFromAnotherProcess = outerRemote;
    --t_servingDepth;
    bool answer;
    {
      Lock hold = TakeLock();
      queue.serving.pop_back();
      answer = !message->done;  // else answered early, or given up by its sender
      if (answer) {
        message->result = result;
        message->done = message->answered = true;
      }
    }
    if (answer && message->wanted) WakeThread(message->sender);
  }
}

// Waits for the condition while still answering sent messages, so two threads sending to each
// other do not block for good. Returns false on timeout.
bool WaitServing(Queue& queue, DWORD milliseconds, const std::function<bool()>& ready) {
  const uint64_t start = time::NowMs();
  for (;;) {
    ServeSent(queue);
    DWORD remaining = milliseconds;
    if (milliseconds != INFINITE) {
      uint64_t elapsed = time::NowMs() - start;
      // Time spent serving counts against the limit: with 500 ms allowed and 200 gone, 300 remain;
      // after 600 it is 0, not a wrapped value.
      remaining = elapsed >= milliseconds ? 0 : static_cast<DWORD>(milliseconds - elapsed);
    }
    bool sentWaiting = false;
    bool woke = kernel::WaitUntil(remaining, [&] {
      sentWaiting = false;
      // The condition is tested first, so it wins over a waiting message. If just a message ended
      // the wait, the loop serves it and waits again.
      if (ready()) return true;
      sentWaiting = !queue.sent.empty();
      return sentWaiting;
    });
    if (!woke) return false;
    if (!sentWaiting) return true;
  }
}

void NotifyDisplay(HWND window) {
  RECT rect;
  bool visible;
  {
    Lock hold = TakeLock();
    auto found = Lookup(window);
    if (!found || !IsTopLevel(*found) || found->messageOnly || found->remote) return;
    rect = found->rect;
    visible = IsVisibleLocked(*found);
  }
  // Called with copied values after the lock is released.
  display::Current().WindowChanged(window, rect, visible);
}

void NotifyDisplayGone(HWND window) { display::Current().WindowDestroyed(window); }

void RemoveWindowLocked(Window& window, std::vector<HWND>& topLevelGone) {
  UnlinkLocked(window, topLevelGone);
}

}  // namespace qx::window

namespace qx::window {

thread_local bool t_onBehalfOfAnotherProcess = false;
thread_local int t_servingDepth = 0;
thread_local bool t_servingFromAnotherProcess = false;

bool MessageCameFromAnotherProcess() {
  // While a sent message is being served, its own origin counts; otherwise that of the message
  // last taken from the queue.
  if (t_servingDepth > 0) return t_servingFromAnotherProcess;
  return GetMessageSource() == MSGSRC_OTHER_PROCESS;
}

}  // namespace qx::window
