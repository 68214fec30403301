// The window module's shared state. Everything here is read and written
// under the kernel's wait lock (qx::kernel::WaitLock), so that message
// queues take part in the same waits as kernel objects; window procedures
// and the display back-end are never called with it held.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/window/window.h"

namespace qx::window {

using Lock = std::unique_lock<std::mutex>;
Lock TakeLock();

struct WindowClass {
  ATOM atom = 0;
  std::u16string name;
  std::u16string alias;  // answered by GetClassName and found too, when set
  UINT style = 0;
  WNDPROC proc = nullptr;
  int classExtra = 0;
  int windowExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  LONG_PTR menuName = 0;  // a resource number, or the address of menuText
  std::u16string menuText;
  std::vector<BYTE> extra;
  int windows = 0;
};

struct Queue;

// A window of another process, known here by a handle of our own.
struct RemoteWindow {
  uint32_t pid = 0;
  uint64_t handle = 0;
};

struct Property {
  std::u16string name;  // folded to upper case; NUL and the number for an atom
  HANDLE data;
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<Queue> queue;  // null for the desktop and remote windows
  DWORD thread = 0;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // the desktop for top-level windows
  HWND owner = nullptr;
  std::vector<HWND> children;  // top of the Z order first
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  RECT rect{};  // in the parent's client coordinates
  // SetWindowRgn's rectangles in window coordinates: outside them the
  // window is not hit. Painting is not clipped to them.
  std::vector<RECT> region;
  bool hasRegion = false;
  std::u16string text;
  HICON smallIcon = nullptr;  // WM_SETICON's, drawn in the caption
  HICON bigIcon = nullptr;
  std::vector<BYTE> extra;
  std::vector<Property> props;
  RECT invalid{};  // the bounding rectangle of `invalidParts`
  bool hasInvalid = false;
  // The rectangles invalidated since the last paint, joined where one holds
  // another or two rows of the same columns touch; past kMaxInvalidParts
  // the one bounding rectangle.
  std::vector<RECT> invalidParts;
  bool erase = false;
  bool internalPaint = false;
  bool messageOnly = false;
  bool destroying = false;
  bool recording = false;
  std::vector<ReceivedMessage> received;
  std::u16string compositionResult;  // the input method's last result string
  bool remote = false;
  RemoteWindow far;
  // The frame (frame.cpp): drawn again on the next paint; the menu bar's
  // height; the window's own scroll bars (SB_HORZ, SB_VERT).
  bool frameDirty = false;
  int menuBar = 0;
  SCROLLINFO scroll[2]{};
};

struct Posted {
  MSG msg;
  UINT source;
  bool byCapture = false;  // a pointer message sent to the window holding capture
  uint64_t typed = 0;      // the typed key it is part of (TypeKeyHere), 0 for none
};

struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;      // answered, abandoned by its sender, or its target's thread ended
  bool answered = false;  // the target's procedure gave the result
  bool wanted = true;     // a sender waits for the result
  bool fromAnotherProcess = false;
  DWORD sender = 0;  // the thread whose wait the answer ends
};

// Set on the thread that hands on a message from another process, so that
// the message carries that origin into its target's queue.
extern thread_local bool t_onBehalfOfAnotherProcess;
// While a thread's procedure handles a sent message: its origin.
extern thread_local int t_servingDepth;
extern thread_local bool t_servingFromAnotherProcess;

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT period;
  uint64_t due;
  TIMERPROC proc;
  bool seen;  // due, and the thread has looked at its queue since
  uint64_t order = 0;  // when it was made: of two due at once, the older first
};

// A timer's place in its queue's list by window and id, so that setting
// and killing one costs the same however many there are.
struct TimerKeyHash {
  size_t operator()(const std::pair<HWND, UINT_PTR>& key) const {
    return std::hash<uintptr_t>()(reinterpret_cast<uintptr_t>(key.first)) * 31 + std::hash<UINT_PTR>()(key.second);
  }
};

struct Queue {
  DWORD thread = 0;
  bool alive = true;
  std::deque<Posted> posted;
  std::deque<Posted> input;
  std::deque<std::shared_ptr<SentMessage>> sent;  // from other threads, to be served
  std::vector<std::shared_ptr<SentMessage>> serving;
  std::vector<Timer> timers;  // changed only through the timer functions below
  std::unordered_map<std::pair<HWND, UINT_PTR>, size_t, TimerKeyHash> timerIndex;
  uint64_t timersMade = 0;
  UINT_PTR nextThreadTimer = 1;  // where the search for a free thread timer id starts
  uint64_t timerChanges = 0;
  // While the thread is blocked in a wait for its messages: the time on the
  // platform clock it sleeps until (UINT64_MAX: no time), so that a timer
  // due earlier wakes it and no other timer does. 0 when no timer can
  // end its wait.
  uint64_t timerWake = 0;
  bool quit = false;
  int quitCode = 0;
  DWORD newBits = 0;  // kinds that arrived since the thread last looked
  BYTE keys[256] = {};  // 0x80 down, 0x01 toggled
  // Alt went down and no other key or button since, whoever took them:
  // its release alone opens the menu bar.
  bool altAlone = false;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  HWND activate = nullptr;  // asked by another thread to become active
  DWORD lastTime = 0;
  POINT lastPos{};
  UINT lastSource = MSGSRC_UNKNOWN;
};

struct State {
  std::unordered_map<uintptr_t, std::shared_ptr<Window>> windows;
  uintptr_t nextHandle = 0x10020;
  HWND desktop = nullptr;
  std::vector<std::shared_ptr<WindowClass>> classes;
  ATOM nextAtom = 0xC000;
  std::unordered_map<DWORD, std::weak_ptr<Queue>> queues;
  HWND foreground = nullptr;
  BYTE asyncKeys[256] = {};  // 0x80 down, 0x01 pressed since last asked
  POINT cursor{};
  RECT workArea{};
  bool workAreaSet = false;
  PaintHooks paintHooks{};
  SystemParameterHandler parameterHandler = nullptr;
  // The idle time-outs the power manager is given (seconds), kept only.
  UINT batteryIdleTimeout = 180;
  UINT externalIdleTimeout = 0;
  // Double clicks: the last button down.
  HWND lastDownWindow = nullptr;
  UINT lastDownMessage = 0;
  DWORD lastDownTime = 0;
  POINT lastDownPoint{};
  HWND buttonHolder = nullptr;  // where the last press went: moves off every window go there
  // The threads tracking menus, innermost last: it takes the keys and the
  // pointer outside its own windows, whoever has the focus (TrackMenuInput).
  std::vector<std::weak_ptr<Queue>> menuQueues;
  // Keys typed while no window is in front, for the window that comes next.
  struct KeptKey {
    BYTE key;
    LPARAM lParam;
    bool up, wasDown, alt, ctrl;
    DWORD time;
    uint64_t typed = 0;
  };
  std::vector<KeptKey> keptKeys;
  // Messages posted behind typed input while keys were kept: each after
  // the kept keys typed before it.
  struct KeptPost {
    size_t after;  // how many of keptKeys came before it
    MSG msg;
  };
  std::vector<KeptPost> keptPosts;
  // Typed keys (TypeKeyHere): the last of which a part was taken, and the
  // last withdrawn for a child (WithdrawTypedInput): no part of those
  // between the two is queued any more.
  uint64_t typedTaken = 0;
  uint64_t typedWithdrawn = 0;
};

// Text: a name given as MAKEINTATOM; a name folded for comparing without
// case; a bounded copy out that always terminates (characters copied).
bool IsAtom(LPCWSTR name);
std::u16string Fold(LPCWSTR text);
int CopyOut(const std::u16string& text, LPWSTR buffer, int size);

// Under the lock.
State& S();
std::shared_ptr<Window> Lookup(HWND window);      // any window; null when unknown
std::shared_ptr<Window> Find(HWND window);        // the same, with ERROR_INVALID_WINDOW_HANDLE
std::shared_ptr<Window> FindLocal(HWND window);   // not remote; ERROR_ACCESS_DENIED for those
HWND NewHandleLocked();
HWND HandleOf(uintptr_t value);
uintptr_t ValueOf(HWND window);
bool IsVisibleLocked(const Window& window);
bool IsTopLevel(const Window& window);
std::shared_ptr<Window> RootOf(std::shared_ptr<Window> window);
// Where the window's client area starts on the screen (ScreenOrigin) and
// where the window itself does; the frame's thickness on each side.
POINT ScreenOrigin(const Window& window);
POINT WindowScreenOrigin(const Window& window);
RECT InsetsLocked(const Window& window);
RECT InsetsFor(DWORD style, DWORD exStyle, bool topLevel, int menuBar);
// Marks a framed window's frame for drawing again (no-op without a frame).
void InvalidateFrameLocked(Window& window);
// The frame's measures (GetSystemMetrics answers the same).
constexpr int kCaptionHeight = 26;
constexpr int kMenuBarHeight = 26;
constexpr int kScrollBarSize = 13;
constexpr int kDialogFrame = 3;
constexpr int kSizingFrame = 4;
// Not under the lock (frame.cpp): draws a frame marked for drawing (true
// when it did); DefWindowProc's parts of the frame.
bool PaintFrameIfDue(HWND window);
void PaintFrameWithHook(HWND window);
LRESULT FrameHitTest(HWND window, POINT screen);
LRESULT FramePress(HWND window, WPARAM hit, POINT screen);
void MoveSizeCommand(HWND window, WPARAM command, LPARAM lParam);
// The menu bar of a framed window from the keyboard; false without one.
bool KeyMenu(HWND window, WCHAR key);
bool IsDescendant(HWND ancestor, HWND window);
std::shared_ptr<Queue> QueueOfThread(DWORD thread);
RECT ScreenRect();
HWND WindowAtLocked(POINT screen);  // the visible, enabled window there
RECT WorkArea();
// After the screen turned from `before`: a work area of its own keeps its
// distance from each edge, and every top-level window is told
// (WM_SETTINGCHANGE, SPI_SETWORKAREA). Called without the lock.
void FollowTurnedScreen(SIZE before);
// Wakes waiters after a change made under the lock (call after unlocking);
// waits for kernel objects alone sleep on.
void Wake();
// The same for a change only `thread`'s waits look at: its queue received
// something, or a message it sent was answered.
void WakeThread(DWORD thread);

std::shared_ptr<WindowClass> FindClass(LPCWSTR name);  // by name or atom
// Registers the system control classes (outside the lock).
void ProvideSystemClasses();
// One slot of extra bytes: `size` 4 or 8 bytes at `index`; the previous
// value comes back, `value` (when given) goes in. False with
// ERROR_INVALID_INDEX outside the bytes.
bool ExtraSlot(std::vector<BYTE>& bytes, int index, size_t size, const LONG_PTR* value,
               LONG_PTR& previous);

// Not under the lock.
// Made on first use. After the thread's queue ended (in its last
// destructors): a queue that is not alive and that nothing can reach.
std::shared_ptr<Queue> CurrentQueue();
LRESULT CallProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Serves messages other threads sent to this thread.
void ServeSent(Queue& queue);
// Waits, serving sent messages meanwhile, until `ready` (under the lock)
// or the time-out on the platform clock; false on time-out.
bool WaitServing(Queue& queue, DWORD milliseconds, const std::function<bool()>& ready);
// Tells the display about a top-level window.
void NotifyDisplay(HWND window);
void NotifyDisplayGone(HWND window);

// Queue internals shared by paint, input and the test control.
bool NeedsPaintLocked(const Window& window);
// The threads whose waits an invalidation may end: the owners of windows
// that had nothing to paint and now have, or whose queue gained QS_PAINT
// since its thread last looked. Growing what a window already has to
// paint ends no wait, so nobody is woken for it.
class PaintNews {
 public:
  void Before(const Window& window);
  void After(const Window& window);
  // Wakes those threads but the caller's own, which is not waiting (call
  // after unlocking).
  void Wake() const;

 private:
  bool due_ = false, told_ = false;
  std::vector<DWORD> threads_;
};
// Adds `rect` (client coordinates; null: all of it) to the window's invalid
// area, and to its children's when `children`; `news` (when given) learns
// whom that may concern.
void InvalidateLocked(Window& window, const RECT* rect, bool erase, bool children, PaintNews* news = nullptr);
void AddInputLocked(Queue& queue, const MSG& message, UINT source, DWORD bit, uint64_t typed = 0);
// The keys kept while no window was in front go to the one there now.
void GiveKeptKeysLocked();
// A key message taken back from a queue, kept with them.
void KeepKeyLocked(const MSG& msg, uint64_t typed);
// No input a person typed is ever dropped. While the input of the thread
// it goes to (`target`, looked up again after every change) holds
// kInputRoom messages, a caller on another thread (a display's input
// thread) waits until that thread has taken some, so that a long paste
// waits in the terminal's or the desktop's own buffers instead of growing
// this one; the thread itself adds at once, and nobody waits for a thread
// that has ended.
constexpr size_t kInputRoom = 10000;
void WaitForInputRoomLocked(Lock& hold, const std::function<std::shared_ptr<Queue>()>& target);
void ForgetWindowLocked(Window& window);  // timers, queued messages, focus
void ClearTimersLocked(Queue& queue);
// Takes a window and everything below it out of the table; top-level ones
// are listed for the display.
void RemoveWindowLocked(Window& window, std::vector<HWND>& topLevelGone);

// Keyboard state follows a key message the thread takes (input.cpp).
void ApplyKeyLocked(Queue& queue, const MSG& message);
// Whether the Alt just let go went down alone; asked once per release.
bool TakeAltAloneHere();
// Keyboard input into this process's own foreground thread (input.cpp).
void KeyEventHere(BYTE key, BYTE scan, DWORD flags);
// The same under the lock, its thread not yet woken; whether it clicks.
bool KeyEventLocked(BYTE key, BYTE scan, DWORD flags);
void CharacterHere(WCHAR character);
bool InputTakenHere(DWORD realMs);
// A thread has taken an input message, part of typed key `typed` (0 for
// none): the display that typed it hears of it.
void NoteInputTakenLocked(uint64_t typed);
// Tells the device which window of this process is in front now.
void PublishForeground();
HWND FindLocalTopLevel(LPCWSTR className, LPCWSTR windowName);

// Focus and activation helpers used on destroy and show.
void ActivateOther(HWND leaving);  // the active window goes away: another one of its thread
void ActivateWindow(HWND window);  // makes a top-level window active and the foreground

// The rendezvous with other processes of the device root (remote.cpp).
namespace remote {
void EnsureListening();
HWND Find(LPCWSTR className, LPCWSTR windowName);
BOOL Post(const RemoteWindow& target, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT Send(const RemoteWindow& target, UINT message, WPARAM wParam, LPARAM lParam,
             DWORD timeout, bool& completed);
void Broadcast(UINT message, WPARAM wParam, LPARAM lParam);
// Exists: 1; visible in `flags` bit 0; the owner thread in `thread`; the
// class name when `className` is given.
bool Query(const RemoteWindow& target, DWORD& flags, DWORD& thread,
           std::u16string* className = nullptr);
// Our handles for the top-level windows of every other process.
std::vector<HWND> TopLevelWindows();
BOOL Show(const RemoteWindow& target, int command);
BOOL Foreground(const RemoteWindow& target);
// The device's foreground: this process took it with `window` (null: it
// let it go), and whether another live process holds it now.
void NoteForeground(HWND window);
bool ForeignForeground(RemoteWindow& holder);
HWND ProxyOf(const RemoteWindow& far);
// Keyboard input for the process that holds the device's foreground.
BOOL ForwardKey(const RemoteWindow& holder, BYTE key, BYTE scan, DWORD flags);
BOOL ForwardCharacter(const RemoteWindow& holder, WCHAR character);
// Waits at most kForwardedWaitMs, within the connection's time-out.
constexpr DWORD kForwardedWaitMs = 3000;
BOOL InputTaken(const RemoteWindow& holder, DWORD realMs);
void Reset();
}  // namespace remote

// Registered messages (regmsg.cpp).
void ForgetRegisteredMessages();

// The part of a window that the WM_ERASEBKGND of a paint under way covers
// (BeginPaint's invalid area): DefWindowProc fills only that, so that the
// controls outside it keep what they drew.
bool ErasingArea(HWND window, RECT& area);

}  // namespace qx::window
