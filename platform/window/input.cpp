// Keyboard and pointer input: the input queue of the foreground thread, key
// state (as the thread takes its messages, and as input comes), and the
// characters TranslateMessage makes of key-downs (a US keyboard layout).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "platform/core/world.h"
#include "platform/devices/sound.h"
#include "platform/registry/registry.h"
#include "platform/time/time.h"
#include "platform/window/activation.h"
#include "platform/window/internal.h"
#include "platform/window/menu_input.h"
#include "platform/window/typed_input.h"
#include "platform/window/us_keyboard.h"

namespace qx::window {
namespace {

constexpr DWORD kDoubleClickMs = 500;

// The keyboard's repeat rate was 0 when NotifyWinUserSystem last read it.
std::atomic<bool> g_repeatOff{false};
constexpr LONG kDoubleClickDistance = 4;

// Left and right keys are reported as the generic key, as the messages do.
BYTE GenericKey(BYTE key) {
  switch (key) {
    case VK_LSHIFT:
    case VK_RSHIFT:
      return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
      return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
      return VK_MENU;
    default:
      return key;
  }
}

bool Down(const BYTE* keys, int key) { return (keys[key] & 0x80) != 0; }

// Keys beside the punctuation that type one character whatever Shift says;
// Shift+Tab types none: Back Tab is a key of its own, which the key-down
// carries (its Shift would be lost in a plain tab character).
constexpr UsPunctuationKey kOtherCharacterKeys[] = {
    {VK_MULTIPLY, u'*', u'*'}, {VK_ADD, u'+', u'+'},    {VK_SUBTRACT, u'-', u'-'},
    {VK_DECIMAL, u'.', u'.'},  {VK_DIVIDE, u'/', u'/'}, {VK_RETURN, u'\r', u'\r'},
    {VK_BACK, 0x08, 0x08},     {VK_TAB, u'\t', 0},       {VK_ESCAPE, 0x1B, 0x1B},
};

// The character of a key-down, 0 for none.
WCHAR CharacterFor(BYTE key, bool shift, bool caps, bool ctrl, bool alt) {
  if (ctrl && alt) return 0;
  if (ctrl) {
    if (key >= 'A' && key <= 'Z') return static_cast<WCHAR>(key - 'A' + 1);
    switch (key) {
      case VK_OEM_4: return 0x1B;
      case VK_OEM_5: return 0x1C;
      case VK_OEM_6: return 0x1D;
      case '6': return shift ? 0x1E : 0;
      case VK_OEM_MINUS: return shift ? 0x1F : 0;
      case VK_RETURN: return 0x0A;
      case VK_BACK: return 0x7F;
      case VK_SPACE: return u' ';
      case VK_CANCEL: return 0x03;
      default: return 0;
    }
  }
  if (key >= 'A' && key <= 'Z') return static_cast<WCHAR>(shift != caps ? key : key - 'A' + 'a');
  if (key >= '0' && key <= '9') return shift ? kUsShiftedDigits[key - '0'] : static_cast<WCHAR>(key);
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) return static_cast<WCHAR>(u'0' + key - VK_NUMPAD0);
  auto find = [key](const auto& table) -> const UsPunctuationKey* {
    for (const UsPunctuationKey& entry : table)
      if (entry.key == key) return &entry;
    return nullptr;
  };
  const UsPunctuationKey* entry = find(kUsPunctuation);
  if (!entry) entry = find(kOtherCharacterKeys);
  return entry ? (shift ? entry->shifted : entry->plain) : 0;
}

// The queue that keyboard input goes to, and the window in it that gets
// the keys: the focus of the foreground thread, else its active window.
// A focused child window of another thread shares the foreground thread's
// input state, as on the device: its keys go to its own thread's queue.
// The queue of the thread tracking the innermost menu, null when none is.
std::shared_ptr<Queue> MenuQueueLocked() {
  for (auto at = S().menuQueues.rbegin(); at != S().menuQueues.rend(); ++at)
    if (auto queue = at->lock(); queue && queue->alive) return queue;
  return nullptr;
}

std::shared_ptr<Queue> KeyTargetLocked(HWND& window, bool* focused = nullptr) {
  if (auto menu = MenuQueueLocked()) {
    window = nullptr;  // taken by the menu's loop, which reads no window
    if (focused) *focused = true;
    return menu;
  }
  auto foreground = Lookup(S().foreground);
  if (!foreground || !foreground->queue || !foreground->queue->alive) return nullptr;
  auto queue = foreground->queue;
  const bool hasFocus = Lookup(queue->focus) != nullptr;
  if (focused) *focused = hasFocus;
  window = hasFocus ? queue->focus : Lookup(queue->active) ? queue->active : foreground->handle;
  if (auto target = Lookup(window); target && target->queue && target->queue != queue && target->queue->alive)
    return target->queue;
  return queue;
}

void PutKeyLocked(Queue& queue, HWND window, bool focused, const State::KeptKey& k) {
  // F10 is the desktop's key for the menu bar, a system key there; on the
  // device it is the terminal's function key.
  const bool system = (k.alt && !k.ctrl) || !focused || (k.key == VK_F10 && qx::platform::InDesktopWorld());
  const UINT message = system ? (k.up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (k.up ? WM_KEYUP : WM_KEYDOWN);
  LPARAM lParam = k.lParam;
  if (system && k.alt && !k.ctrl) lParam |= LPARAM{1} << 29;
  if (k.wasDown) lParam |= LPARAM{1} << 30;
  if (k.up) lParam |= static_cast<LPARAM>(DWORD{1} << 31);
  MSG msg{window, message, k.key, lParam, k.time, S().cursor};
  AddInputLocked(queue, msg, MSGSRC_HARDWARE_KEYBOARD, QS_KEY, k.typed);
}

// A message posted behind typed input joins the input of its window's
// thread; its thread, when not this one, to be woken.
DWORD PutBehindInputLocked(const MSG& msg) {
  auto window = Lookup(msg.hwnd);
  if (!window || !window->queue || !window->queue->alive) return 0;
  AddInputLocked(*window->queue, msg, MSGSRC_SOFTWARE_POST, QS_POSTMESSAGE);
  return window->queue->thread;
}

}  // namespace

// A key typed while no window is in front (a box gone before the window
// it gives back is active, a program's first window not yet shown) is kept
// for the window that comes next, in order: none is dropped.
void GiveKeptKeysLocked() {
  State& s = S();
  if (s.keptKeys.empty() && s.keptPosts.empty()) return;
  HWND window = nullptr;
  bool focused = false;
  auto queue = KeyTargetLocked(window, &focused);
  if (!queue) return;
  const DWORD self = GetCurrentThreadId();
  auto post = s.keptPosts.begin();
  for (size_t k = 0; k <= s.keptKeys.size(); ++k) {
    for (; post != s.keptPosts.end() && post->after == k; ++post)
      if (const DWORD thread = PutBehindInputLocked(post->msg); thread && thread != self) WakeThread(thread);
    if (k < s.keptKeys.size()) PutKeyLocked(*queue, window, focused, s.keptKeys[k]);
  }
  s.keptKeys.clear();
  s.keptPosts.clear();
  if (queue->thread != self) WakeThread(queue->thread);
}

namespace {

// At most as many as a thread's input holds.
void KeepLocked(const State::KeptKey& key) {
  if (S().keptKeys.size() < kInputRoom) S().keptKeys.push_back(key);
}

}  // namespace

void KeepKeyLocked(const MSG& msg, uint64_t typed) {
  const bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
  const LPARAM flags = (LPARAM{1} << 29) | (LPARAM{1} << 30) | static_cast<LPARAM>(DWORD{1} << 31);
  KeepLocked({static_cast<BYTE>(msg.wParam), msg.lParam & ~flags, up, (msg.lParam & (LPARAM{1} << 30)) != 0,
              (msg.lParam & (LPARAM{1} << 29)) != 0, false, msg.time, typed});
}

namespace {

// The typed key (TypeKeyHere) the key messages queued now are part of.
thread_local uint64_t t_typing = 0;

// Of the typed keys withdrawn for a child, and none of them taken.
bool Withdrawn(uint64_t typed, uint64_t taken, uint64_t upTo) { return typed > taken && typed <= upTo; }

void QueueKeyLocked(BYTE key, LPARAM lParam, bool up, bool wasDown) {
  State& s = S();
  // A typed key withdrawn for a child while it was being queued: the
  // child has its bytes. A part of one the program began taking still
  // comes, so that it sees the key let go.
  if (Withdrawn(t_typing, s.typedTaken, s.typedWithdrawn)) return;
  const State::KeptKey typed{key,
                             lParam,
                             up,
                             wasDown,
                             Down(s.asyncKeys, VK_MENU) || (key == VK_MENU && up),
                             Down(s.asyncKeys, VK_CONTROL),
                             static_cast<DWORD>(time::NowMs()),
                             t_typing};
  HWND window = nullptr;
  bool focused = false;
  auto queue = KeyTargetLocked(window, &focused);
  if (!queue) return KeepLocked(typed);
  GiveKeptKeysLocked();
  PutKeyLocked(*queue, window, focused, typed);
}

UINT ButtonKey(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: return VK_LBUTTON;
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK: return VK_RBUTTON;
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK: return VK_MBUTTON;
    default: return 0;
  }
}

bool IsButtonDown(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
}

WPARAM MouseKeysLocked() {
  const BYTE* keys = S().asyncKeys;
  WPARAM flags = 0;
  if (Down(keys, VK_LBUTTON)) flags |= MK_LBUTTON;
  if (Down(keys, VK_RBUTTON)) flags |= MK_RBUTTON;
  if (Down(keys, VK_MBUTTON)) flags |= MK_MBUTTON;
  if (Down(keys, VK_SHIFT)) flags |= MK_SHIFT;
  if (Down(keys, VK_CONTROL)) flags |= MK_CONTROL;
  return flags;
}

}  // namespace



void ApplyKeyLocked(Queue& queue, const MSG& message) {
  BYTE key = static_cast<BYTE>(message.wParam);
  switch (message.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Counted here, where every key passes, and not where the keys are
      // handled: one an accelerator takes never reaches DefWindowProc.
      if (GenericKey(key) != VK_MENU) queue.altAlone = false;
      else if (!Down(queue.keys, key)) queue.altAlone = true;
      if (!Down(queue.keys, key)) queue.keys[key] ^= 0x01;
      queue.keys[key] |= 0x80;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      queue.keys[key] &= static_cast<BYTE>(~0x80);
      break;
    default:
      if (UINT button = ButtonKey(message.message)) {
        bool up = message.message == WM_LBUTTONUP || message.message == WM_RBUTTONUP ||
                  message.message == WM_MBUTTONUP;
        if (!up) queue.altAlone = false;
        if (up)
          queue.keys[button] &= static_cast<BYTE>(~0x80);
        else
          queue.keys[button] |= 0x80;
      }
      break;
  }
}

bool TakeAltAloneHere() {
  const std::shared_ptr<Queue> queue = CurrentQueue();
  Lock hold = TakeLock();
  return std::exchange(queue->altAlone, false);
}

std::shared_ptr<Queue> KeyTargetLocked() {
  HWND window = nullptr;
  return KeyTargetLocked(window);
}

void CharacterHere(WCHAR character) {
  {
    Lock hold = TakeLock();
    WaitForInputRoomLocked(hold, [] { return KeyTargetLocked(); });
    QueueKeyLocked(VK_PACKET, 1 | (static_cast<LPARAM>(character) << 16), false, false);
    QueueKeyLocked(VK_PACKET, 1 | (static_cast<LPARAM>(character) << 16), true, true);
  }
  Wake();
}

namespace {

std::atomic<void (*)(uint64_t)> g_typedInputTaken{nullptr};

}  // namespace

void TypeKeyHere(BYTE key, DWORD flags, uint64_t typed) {
  t_typing = typed;
  KeyEventHere(key, 0, flags);
  t_typing = 0;
}

void TypeCharacterHere(WCHAR character, uint64_t typed) {
  t_typing = typed;
  CharacterHere(character);
  t_typing = 0;
}

void TypeHere(const std::vector<TypedInput>& input) {
  size_t clicks = 0;
  {
    // One take of the lock and one wake for all: a paste's keys cost the
    // program's thread no wake each.
    Lock hold = TakeLock();
    for (const TypedInput& part : input) {
      WaitForInputRoomLocked(hold, [] { return KeyTargetLocked(); });
      t_typing = part.typed;
      if (part.key == VK_PACKET) {
        const LPARAM lParam = 1 | (static_cast<LPARAM>(part.character) << 16);
        QueueKeyLocked(VK_PACKET, lParam, false, false);
        QueueKeyLocked(VK_PACKET, lParam, true, true);
      } else if (KeyEventLocked(part.key, 0, part.flags)) {
        ++clicks;
      }
    }
    t_typing = 0;
  }
  Wake();
  for (; clicks > 0; --clicks) qx::devices::PlayClick(qx::devices::kKeyClick);
}

void TypeAtForeground(const std::vector<TypedInput>& input) {
  RemoteWindow holder;
  if (!remote::ForeignForeground(holder)) return TypeHere(input);
  for (const TypedInput& part : input) {
    if (part.key == VK_PACKET) InjectCharacter(part.character);
    else keybd_event(part.key, 0, part.flags, 0);
  }
}

uint64_t TypedTaken() {
  Lock hold = TakeLock();
  return S().typedTaken;
}

uint64_t WithdrawTypedInput(uint64_t upTo) {
  Lock hold = TakeLock();
  State& s = S();
  const uint64_t taken = s.typedTaken;
  s.typedWithdrawn = std::max(s.typedWithdrawn, upTo);
  for (auto& [thread, weak] : s.queues)
    if (auto queue = weak.lock())
      std::erase_if(queue->input, [&](const Posted& input) { return Withdrawn(input.typed, taken, upTo); });
  // A kept post stays after the kept keys that were typed before it.
  for (size_t k = s.keptKeys.size(); k-- > 0;) {
    if (!Withdrawn(s.keptKeys[k].typed, taken, upTo)) continue;
    s.keptKeys.erase(s.keptKeys.begin() + static_cast<ptrdiff_t>(k));
    for (State::KeptPost& post : s.keptPosts)
      if (post.after > k) --post.after;
  }
  return taken;
}

void SetTypedInputTaken(void (*taken)(uint64_t)) { g_typedInputTaken = taken; }

void NoteInputTakenLocked(uint64_t typed) {
  if (typed == 0) return;
  State& s = S();
  s.typedTaken = std::max(s.typedTaken, typed);
  if (auto taken = g_typedInputTaken.load(std::memory_order_relaxed)) taken(s.typedTaken);
}

bool InputTakenHere(DWORD realMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  const DWORD self = GetCurrentThreadId();
  bool taken = false;
  // Nothing is told when a queue's input shrinks: look again every few ms.
  kernel::WaitUntil(INFINITE, [&] {
    const std::shared_ptr<Queue> queue = KeyTargetLocked();
    taken = !queue || !queue->alive || queue->input.empty();
    if (taken || queue->thread == self || std::chrono::steady_clock::now() >= deadline) return true;
    kernel::PollSoon();
    return false;
  });
  return taken;
}

// A pointer message for the window under the pointer (or the one holding
// capture, the window in front, the last pressed), which `activate` names
// when a press should bring its top-level window forward.
static void PointerToWindowLocked(UINT message, POINT screen, std::shared_ptr<Window> target, HWND& activate,
                                  bool byCapture) {
  State& s = S();
  // Off every window (a window dragged past the screen's edge, a button
  // released outside): the window in front hears of it, so that a press
  // it follows always ends.
  if (!target && message != WM_MOUSEMOVE) target = Lookup(s.foreground);
  if (!target && s.buttonHolder) target = Lookup(s.buttonHolder);
  if (!target || !target->queue || !target->queue->alive) return;
  if (IsButtonDown(message)) s.buttonHolder = target->handle;
  POINT origin = ScreenOrigin(*target);
  DWORD now = static_cast<DWORD>(time::NowMs());
  if (IsButtonDown(message)) {
    bool twice = target->cls && (target->cls->style & CS_DBLCLKS) && s.lastDownWindow == target->handle &&
                 s.lastDownMessage == message && now - s.lastDownTime <= kDoubleClickMs &&
                 std::abs(screen.x - s.lastDownPoint.x) <= kDoubleClickDistance &&
                 std::abs(screen.y - s.lastDownPoint.y) <= kDoubleClickDistance;
    s.lastDownWindow = twice ? nullptr : target->handle;
    s.lastDownMessage = message;
    s.lastDownTime = now;
    s.lastDownPoint = screen;
    if (twice) message += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
    auto root = RootOf(target);
    if (root && root->handle != s.foreground && !(root->exStyle & WS_EX_NOACTIVATE)) activate = root->handle;
  }
  MSG msg{target->handle, message, MouseKeysLocked(),
          MAKELONG(screen.x - origin.x, screen.y - origin.y), now, screen};
  AddInputLocked(*target->queue, msg, MSGSRC_HARDWARE_MOUSE,
                 message == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON);
  target->queue->input.back().byCapture = byCapture;
}

void InjectPointer(UINT message, POINT screen) {
  HWND activate = nullptr;
  {
    Lock hold = TakeLock();
    WaitForInputRoomLocked(hold, [&] {
      if (auto menu = MenuQueueLocked()) return menu;
      auto foreground = Lookup(S().foreground);
      auto target = foreground && foreground->queue ? Lookup(foreground->queue->capture) : nullptr;
      if (!target) target = Lookup(WindowAtLocked(screen));
      return target ? target->queue : nullptr;
    });
    State& s = S();
    s.cursor = screen;
    if (UINT button = ButtonKey(message)) {
      if (IsButtonDown(message)) s.asyncKeys[button] |= 0x81;
      else s.asyncKeys[button] &= static_cast<BYTE>(~0x80);
    }
    std::shared_ptr<Window> target;
    if (auto foreground = Lookup(s.foreground); foreground && foreground->queue)
      target = Lookup(foreground->queue->capture);
    const bool byCapture = target != nullptr;
    if (!target) target = Lookup(WindowAtLocked(screen));
    // Elsewhere than on its own windows, the pointer is the open menu's.
    if (auto menu = MenuQueueLocked(); menu && (!target || target->queue != menu)) {
      MSG msg{nullptr, message, MouseKeysLocked(), MAKELONG(screen.x, screen.y), static_cast<DWORD>(time::NowMs()),
              screen};
      AddInputLocked(*menu, msg, MSGSRC_HARDWARE_MOUSE, message == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON);
    } else {
      PointerToWindowLocked(message, screen, target, activate, byCapture);
    }
  }
  Wake();
  if (IsButtonDown(message)) qx::devices::PlayClick(qx::devices::kScreenClick);
  if (activate) SetForegroundWindow(activate);
}

void TrackMenuInput(bool on) {
  auto queue = CurrentQueue();
  Lock hold = TakeLock();
  auto& menus = S().menuQueues;
  if (on) {
    menus.push_back(queue);
    return;
  }
  for (auto at = menus.rbegin(); at != menus.rend(); ++at)
    if (at->lock() == queue) {
      menus.erase(std::next(at).base());
      break;
    }
  std::erase_if(menus, [](const std::weak_ptr<Queue>& menu) { return menu.expired(); });
}

bool TracksMenuInput() {
  auto queue = CurrentQueue();
  Lock hold = TakeLock();
  for (const std::weak_ptr<Queue>& menu : S().menuQueues)
    if (menu.lock() == queue) return true;
  return false;
}

bool WaitForInputTaken(DWORD realMs) {
  RemoteWindow holder;
  if (!remote::ForeignForeground(holder)) return InputTakenHere(realMs);
  // Asked in slices of what is left, each answered within the connection's
  // time-out (the far end bounds a slice).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (remote::InputTaken(holder, static_cast<DWORD>(std::max<std::chrono::milliseconds::rep>(0, left.count()))))
      return true;
    if (left.count() <= 0) return false;
  }
}

BOOL PostBehindTypedInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD thread = 0;
  {
    Lock hold = TakeLock();
    auto found = Find(window);
    if (!found) return FALSE;
    if (found->remote) {
      hold.unlock();
      return PostMessageW(window, message, wParam, lParam);
    }
    if (!found->queue || !found->queue->alive) {
      SetLastError(found->queue ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED);
      return FALSE;
    }
    WaitForInputRoomLocked(hold, [window] {
      auto target = Lookup(window);
      return target ? target->queue : nullptr;
    });
    const MSG msg{window, message, wParam, lParam, static_cast<DWORD>(time::NowMs()), S().cursor};
    State& s = S();
    // Keys still kept for the next window in front were typed before it.
    if (!s.keptKeys.empty()) {
      s.keptPosts.push_back({s.keptKeys.size(), msg});
      return TRUE;
    }
    thread = PutBehindInputLocked(msg);
    if (!thread) return FALSE;
  }
  WakeThread(thread);
  return TRUE;
}

void InjectCharacter(WCHAR character) {
  RemoteWindow holder;
  if (remote::ForeignForeground(holder) && remote::ForwardCharacter(holder, character)) return;
  CharacterHere(character);
}

// A key event into the queue of the thread that takes keys; whether it
// clicks.
bool KeyEventLocked(BYTE key, BYTE scan, DWORD flags) {
  BYTE generic = GenericKey(key);
  bool up = (flags & KEYEVENTF_KEYUP) != 0;
  BYTE* keys = S().asyncKeys;
  bool wasDown = Down(keys, generic);
  // A key held down repeats only while the keyboard's repeat rate is not 0.
  if (!up && wasDown && g_repeatOff.load()) return false;
  for (BYTE k : {key, generic}) {
    if (up) keys[k] &= static_cast<BYTE>(~0x80);
    else keys[k] |= 0x81;
  }
  LPARAM lParam = 1 | (static_cast<LPARAM>(scan) << 16);
  if (flags & KEYEVENTF_EXTENDEDKEY) lParam |= LPARAM{1} << 24;
  QueueKeyLocked(generic, lParam, up, wasDown);
  return !up && !wasDown && !(flags & KEYEVENTF_SILENT);
}

void KeyEventHere(BYTE key, BYTE scan, DWORD flags) {
  bool click = false;
  {
    Lock hold = TakeLock();
    WaitForInputRoomLocked(hold, [] { return KeyTargetLocked(); });
    click = KeyEventLocked(key, scan, flags);
  }
  Wake();
  if (click) qx::devices::PlayClick(qx::devices::kKeyClick);
}

}  // namespace qx::window

using namespace qx::window;

void qx::window::NotifyWinUserSystem(DWORD what) {
  if (what != NWUS_KEYBD_REPEAT_CHANGED) return;
  HKEY key = nullptr;
  DWORD rate = 1;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Keybd", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegQueryValueExW(key, u"RepeatRate", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof value)
      rate = value;
    RegCloseKey(key);
  }
  g_repeatOff = rate == 0;
}

// Keys go where the device's foreground is, in this process or another.
void keybd_event(BYTE key, BYTE scan, DWORD flags, ULONG_PTR) {
  RemoteWindow holder;
  if (remote::ForeignForeground(holder) && remote::ForwardKey(holder, key, scan, flags)) return;
  KeyEventHere(key, scan, flags);
}

UINT GetDoubleClickTime() { return kDoubleClickMs; }

void mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, ULONG_PTR) {
  POINT at;
  {
    Lock hold = TakeLock();
    at = S().cursor;
    if (flags & MOUSEEVENTF_MOVE) {
      if (flags & MOUSEEVENTF_ABSOLUTE) {
        RECT screen = ScreenRect();
        at.x = static_cast<LONG>((int64_t{dx & 0xFFFF} * screen.right) / 65536);
        at.y = static_cast<LONG>((int64_t{dy & 0xFFFF} * screen.bottom) / 65536);
      } else {
        at.x += static_cast<LONG>(dx);
        at.y += static_cast<LONG>(dy);
      }
    }
  }
  static const struct {
    DWORD flag;
    UINT message;
  } kEvents[] = {
      {MOUSEEVENTF_MOVE, WM_MOUSEMOVE},         {MOUSEEVENTF_LEFTDOWN, WM_LBUTTONDOWN},
      {MOUSEEVENTF_LEFTUP, WM_LBUTTONUP},       {MOUSEEVENTF_RIGHTDOWN, WM_RBUTTONDOWN},
      {MOUSEEVENTF_RIGHTUP, WM_RBUTTONUP},      {MOUSEEVENTF_MIDDLEDOWN, WM_MBUTTONDOWN},
      {MOUSEEVENTF_MIDDLEUP, WM_MBUTTONUP},
  };
  for (const auto& event : kEvents)
    if (flags & event.flag) InjectPointer(event.message, at);
  if (flags & MOUSEEVENTF_WHEEL) {
    {
      Lock hold = TakeLock();
      WaitForInputRoomLocked(hold, [] { return KeyTargetLocked(); });
      HWND window = nullptr;
      auto queue = KeyTargetLocked(window);
      if (!queue) return;
      // The wheel scrolls what the pointer is over within the window that
      // has the keys (a description beside the list being typed into);
      // elsewhere it stays with the keys.
      if (auto focus = Lookup(window)) {
        auto under = Lookup(WindowAtLocked(at));
        if (under && under->queue == queue && RootOf(under) == RootOf(focus)) window = under->handle;
      }
      WPARAM wParam = MAKELONG(MouseKeysLocked(), static_cast<WORD>(data));
      MSG msg{window, WM_MOUSEWHEEL, wParam, MAKELONG(at.x, at.y), static_cast<DWORD>(qx::time::NowMs()), at};
      AddInputLocked(*queue, msg, MSGSRC_HARDWARE_MOUSE, QS_MOUSEBUTTON);
    }
    Wake();
  }
}

SHORT GetKeyState(int key) {
  if (key < 0 || key > 255) return 0;
  auto queue = CurrentQueue();
  Lock hold = TakeLock();
  BYTE state = queue->keys[key];
  return static_cast<SHORT>(((state & 0x80) ? 0x8000 : 0) | (state & 0x01));
}

SHORT GetAsyncKeyState(int key) {
  if (key < 0 || key > 255) return 0;
  Lock hold = TakeLock();
  BYTE& state = S().asyncKeys[key];
  SHORT answer = static_cast<SHORT>(((state & 0x80) ? 0x8000 : 0) | (state & 0x01));
  state &= static_cast<BYTE>(~0x01);
  return answer;
}

BOOL TranslateMessage(const MSG* message) {
  if (!message) return FALSE;
  UINT kind = message->message;
  if (kind != WM_KEYDOWN && kind != WM_KEYUP && kind != WM_SYSKEYDOWN && kind != WM_SYSKEYUP) return FALSE;
  if (kind == WM_KEYUP || kind == WM_SYSKEYUP) return TRUE;
  BYTE key = static_cast<BYTE>(message->wParam);
  auto queue = CurrentQueue();
  {
    Lock hold = TakeLock();
    WCHAR character;
    if (key == VK_PACKET) {
      character = HIWORD(message->lParam);
    } else {
      const BYTE* keys = queue->keys;
      bool alt = Down(keys, VK_MENU) || (kind == WM_SYSKEYDOWN && (message->lParam & (LPARAM{1} << 29)));
      character = CharacterFor(key, Down(keys, VK_SHIFT), keys[VK_CAPITAL] & 0x01, Down(keys, VK_CONTROL), alt);
    }
    if (!character) return TRUE;
    // Read next, before anything posted earlier.
    MSG translated{message->hwnd, kind == WM_SYSKEYDOWN ? static_cast<UINT>(WM_SYSCHAR) : WM_CHAR, character,
                   message->lParam, message->time, message->pt};
    queue->posted.push_front(Posted{translated, queue->lastSource});
    queue->newBits |= QS_POSTMESSAGE;
  }
  // Into the calling thread's own queue: nobody else waits for it, and
  // waking every waiting thread for each key cost a paste a thread switch
  // a key.
  return TRUE;
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Lock hold = TakeLock();
  *point = S().cursor;
  return TRUE;
}

namespace {
std::atomic<ULONG_PTR> g_cursorId{32512};
}  // namespace

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  const ULONG_PTR id = reinterpret_cast<ULONG_PTR>(name);
  static const ULONG_PTR kSystem[] = {32512, 32513, 32514, 32642, 32643, 32644, 32645, 32646, 32649};
  if (instance || std::find(std::begin(kSystem), std::end(kSystem), id) == std::end(kSystem)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return reinterpret_cast<HCURSOR>(id);
}

HCURSOR SetCursor(HCURSOR cursor) {
  return reinterpret_cast<HCURSOR>(g_cursorId.exchange(reinterpret_cast<ULONG_PTR>(cursor)));
}

HCURSOR GetCursor() { return reinterpret_cast<HCURSOR>(g_cursorId.load()); }

int qx::window::CurrentCursorId() { return static_cast<int>(g_cursorId.load()); }

BOOL SetCursorPos(int x, int y) {
  Lock hold = TakeLock();
  RECT screen = ScreenRect();
  S().cursor = POINT{std::clamp<LONG>(x, 0, std::max<LONG>(screen.right - 1, 0)),
                     std::clamp<LONG>(y, 0, std::max<LONG>(screen.bottom - 1, 0))};
  return TRUE;
}
