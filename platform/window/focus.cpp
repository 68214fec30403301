// Focus, activation, the foreground window and mouse capture. Focus, the
// active window and capture belong to a thread's queue; the foreground
// window is the process's, and input goes to the thread that owns it.
#include <atomic>

#include "platform/window/desktop_focus.h"
#include "platform/window/internal.h"

namespace qx::window {

namespace {

// One of the calling thread's own windows (focus, active, capture), while
// it exists.
HWND OwnWindow(HWND Queue::*slot) {
  auto queue = CurrentQueue();
  Lock hold = TakeLock();
  HWND window = (*queue).*slot;
  return Lookup(window) ? window : nullptr;
}

// A focus notice asks for no answer: a window of another thread (a shared
// input child) gets it without the caller waiting, since that thread may be
// busy for long (a page laid out).
void TellFocus(HWND window, UINT message, HWND other) {
  SendNotifyMessageW(window, message, reinterpret_cast<WPARAM>(other), 0);
}

}  // namespace

void ActivateWindow(HWND window) { SetForegroundWindow(window); }

void ActivateOther(HWND leaving) {
  HWND next = nullptr;
  std::shared_ptr<Queue> queue;
  {
    Lock hold = TakeLock();
    auto found = Lookup(leaving);
    if (!found || !found->queue) return;
    queue = found->queue;
    auto usable = [&](const std::shared_ptr<Window>& other) {
      return other && other->handle != leaving && other->queue == queue && !other->destroying &&
             IsTopLevel(*other) && IsVisibleLocked(*other) && !(other->style & WS_DISABLED);
    };
    if (auto owner = Lookup(found->owner); usable(owner)) {
      next = owner->handle;
    } else {
      for (HWND handle : Lookup(S().desktop)->children)
        if (usable(Lookup(handle))) {
          next = handle;
          break;
        }
    }
    if (queue->thread != GetCurrentThreadId()) {
      // Another thread's windows: it switches when it next looks at its queue.
      if (queue->active == leaving) queue->active = nullptr;
      if (S().foreground == leaving) S().foreground = next;
      queue->activate = next;
      hold.unlock();
      Wake();
      return;
    }
  }
  SetActiveWindow(next);
}

}  // namespace qx::window

using namespace qx::window;

HWND SetFocus(HWND window) {
  auto queue = CurrentQueue();
  if (window) {
    HWND root;
    bool activate;
    {
      Lock hold = TakeLock();
      auto found = FindLocal(window);
      if (!found) return nullptr;
      auto top = RootOf(found);
      // A child window of another thread than its top-level window shares
      // that window's thread's input state: either thread may focus it, and
      // the focus is kept with the top-level window's thread.
      const bool attached = top && top->queue && found->thread != top->thread &&
                            (found->thread == queue->thread || top->thread == queue->thread);
      if ((found->thread != queue->thread && !attached) || found->handle == S().desktop) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
      if (attached) queue = top->queue;
      root = top->handle;
      activate = queue->active != root && !found->messageOnly && top->thread == GetCurrentThreadId();
    }
    if (activate) SetActiveWindow(root);
  }
  HWND old;
  {
    Lock hold = TakeLock();
    old = queue->focus;
    if (old == window) return old;
    queue->focus = window;
  }
  if (old && IsWindow(old)) TellFocus(old, WM_KILLFOCUS, window);
  if (window) {
    {
      Lock hold = TakeLock();
      if (queue->focus != window) return old;  // moved on while the old one was told
    }
    TellFocus(window, WM_SETFOCUS, old);
  }
  return old;
}

HWND GetFocus() {
  if (HWND own = OwnWindow(&Queue::focus)) return own;
  // A thread whose child window has the focus of the thread it shares its
  // input state with sees that window.
  Lock hold = TakeLock();
  auto foreground = Lookup(S().foreground);
  auto focus = foreground && foreground->queue ? Lookup(foreground->queue->focus) : nullptr;
  return focus && focus->thread == GetCurrentThreadId() ? focus->handle : nullptr;
}

HWND SetActiveWindow(HWND window) {
  auto queue = CurrentQueue();
  HWND old, lostFocus = nullptr;
  {
    Lock hold = TakeLock();
    State& s = S();
    if (window) {
      auto found = FindLocal(window);
      if (!found) return nullptr;
      auto root = RootOf(found);
      if (!root || root->thread != queue->thread || root->handle == s.desktop || root->messageOnly) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
      window = root->handle;
    }
    old = queue->active;
    if (window) s.foreground = window;
    if (old == window) {
      hold.unlock();
      if (window) PublishForeground();
      return old;
    }
    queue->active = window;
    if (!window && s.foreground == old) s.foreground = nullptr;
    if (queue->focus && (!window || (queue->focus != window && !IsDescendant(window, queue->focus)))) {
      lostFocus = queue->focus;
      queue->focus = nullptr;
    }
  }
  if (old && IsWindow(old)) {
    SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageW(old, WM_ACTIVATE, MAKELONG(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(window));
  }
  if (lostFocus && IsWindow(lostFocus)) TellFocus(lostFocus, WM_KILLFOCUS, nullptr);
  if (window) {
    SendMessageW(window, WM_NCACTIVATE, TRUE, 0);
    SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  }
  PublishForeground();
  return old;
}

HWND GetActiveWindow() { return OwnWindow(&Queue::active); }

namespace {
std::atomic<bool> g_desktopProgramInFront{false};
}  // namespace

void qx::window::SetDesktopProgramInFront(bool inFront) { g_desktopProgramInFront = inFront; }
bool qx::window::DesktopProgramInFront() { return g_desktopProgramInFront; }
// No window of the device has this handle: every call on it fails as on a
// window that is gone, and it belongs to no process of the device.
HWND qx::window::DesktopProgramWindow() { return reinterpret_cast<HWND>(uintptr_t{0x7FFFDE5C}); }

BOOL SetForegroundWindow(HWND window) {
  HWND root;
  bool sameThread = false;
  RemoteWindow far;
  {
    Lock hold = TakeLock();
    auto found = Find(window);
    if (!found) return FALSE;
    g_desktopProgramInFront = false;
    if (found->remote) {
      far = found->far;
      root = nullptr;
    } else {
      auto top = RootOf(found);
      if (!top || top->handle == S().desktop || top->messageOnly || !top->queue || !top->queue->alive) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
      }
      root = top->handle;
      sameThread = top->thread == GetCurrentThreadId();
      if (!sameThread) {
        S().foreground = root;
        top->queue->activate = root;
      }
    }
  }
  if (!root) return remote::Foreground(far);
  if (sameThread) {
    SetActiveWindow(root);
  } else {
    PublishForeground();
    Wake();
  }
  return TRUE;
}

void qx::window::PublishForeground() {
  HWND front;
  {
    Lock hold = TakeLock();
    front = Lookup(S().foreground) ? S().foreground : nullptr;
  }
  remote::NoteForeground(front);
}

HWND GetForegroundWindow() {
  if (g_desktopProgramInFront) return qx::window::DesktopProgramWindow();
  RemoteWindow holder;
  if (remote::ForeignForeground(holder)) return remote::ProxyOf(holder);
  Lock hold = TakeLock();
  return Lookup(S().foreground) ? S().foreground : nullptr;
}

HWND SetCapture(HWND window) {
  auto queue = CurrentQueue();
  HWND old;
  {
    Lock hold = TakeLock();
    auto found = FindLocal(window);
    if (!found) return nullptr;
    if (found->thread != queue->thread) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    old = queue->capture;
    queue->capture = window;
  }
  if (old && old != window && IsWindow(old))
    SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  return old;
}

BOOL ReleaseCapture() {
  auto queue = CurrentQueue();
  HWND old;
  {
    Lock hold = TakeLock();
    old = queue->capture;
    queue->capture = nullptr;
  }
  if (old && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return OwnWindow(&Queue::capture); }
