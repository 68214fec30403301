// The register of open dialogs and the automation calls over it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/core/strings.h"
#include "platform/ui/wait_scale.h"
#include "platform/display/display.h"
#include "platform/ui/treeview.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/internal.h"
#include "platform/ui/listview.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/tabctrl.h"

namespace qx::ui {
namespace {

// Keeps one process-wide register of dialogs and lets test code find them, wait for them, answer
// them and read how they ended. A dialog goes through Register, NoteShown, NoteEnded and
// Unregister; searches find it only between being shown and ending. One mutex guards the register
// and its condition variable wakes the dialog waits, while a separate event counter wakes waits
// that go through the kernel. The control calls work by sending messages to the dialog's controls,
// and the last group feeds pointer and key input by screen position instead.
struct Handler {
  DialogQuery query;
  std::function<void(HWND)> run;
};

// `open` holds a dialog from Register on, `order` only from NoteShown on, so a registered dialog
// that is not yet shown cannot be found. `results` outlives the window and is emptied only by
// ResetAutomation.
struct Registry {
  std::mutex lock;
  std::condition_variable changed;
  std::map<HWND, std::shared_ptr<DialogInfo>> open;
  std::vector<HWND> order;  // shown dialogs, oldest first
  std::vector<Handler> handlers;
  std::vector<EndedDialog> ended;
  std::map<HWND, INT_PTR> results;
  int holds = 0;
};

Registry& R() {
  static auto* registry = new Registry;  // usable during static teardown
  return *registry;
}

// Atomic because DialogEvents and the wait condition read it without taking a lock.
std::atomic<uint64_t> g_events{0};

// An unset field matches anything, so a query with nothing set fits every dialog. `messageBox`
// only narrows: when false it accepts message boxes too. The class is compared with the two dialog
// class names, not with the window, and any other class name matches nothing.
bool Matches(const DialogQuery& query, const DialogInfo& info) {
  if (query.messageBox && !info.messageBox) return false;
  if (query.templateId && query.templateId != info.templateId) return false;
  if (!query.caption.empty() && query.caption != info.caption) return false;
  if (!query.className.empty() && _wcsicmp(query.className.c_str(), u"#32770") != 0 &&
      _wcsicmp(query.className.c_str(), u"Dialog") != 0)
    return false;
  return true;
}

// The caller must hold the register's lock. Walking `order` backwards makes the dialog shown last
// win when several match.
HWND Newest(Registry& r, const DialogQuery& query) {
  for (auto it = r.order.rbegin(); it != r.order.rend(); ++it) {
    auto found = r.open.find(*it);
    if (found != r.open.end() && !found->second->ended && Matches(query, *found->second))
      return *it;
  }
  return nullptr;
}

HWND Control(HWND dialog, int id) { return GetDlgItem(dialog, id); }

bool IsClass(HWND window, const char16_t* name) {
  WCHAR buffer[32] = {};
  return GetClassNameW(window, buffer, 32) > 0 && _wcsicmp(buffer, name) == 0;
}

}  // namespace

// The shared pointer keeps the details alive for the caller even if the dialog is unregistered
// meanwhile.
std::shared_ptr<DialogInfo> Info(HWND dialog) {
  Registry& r = R();
  std::lock_guard<std::mutex> hold(r.lock);
  auto found = r.open.find(dialog);
  return found == r.open.end() ? nullptr : found->second;
}

void Register(const std::shared_ptr<DialogInfo>& info) {
  Registry& r = R();
  std::lock_guard<std::mutex> hold(r.lock);
  r.open[info->window] = info;
}

// The entry in `results` stays, so WaitForDialogEnd can still answer for a window that is gone.
void Unregister(HWND dialog) {
  Registry& r = R();
  {
    std::lock_guard<std::mutex> hold(r.lock);
    r.open.erase(dialog);
    r.order.erase(std::remove(r.order.begin(), r.order.end(), dialog), r.order.end());
  }
  r.changed.notify_all();
}

// Matches compares this kept copy, so a renamed dialog is found by its new caption. A window that
// is not registered is ignored.
void SetCaption(HWND dialog, const std::u16string& caption) {
  Registry& r = R();
  std::lock_guard<std::mutex> hold(r.lock);
  auto found = r.open.find(dialog);
  if (found != r.open.end()) found->second->caption = caption;
}

// The count rises before the waiters are woken, so WaitForDialogEvent finds its condition true
// when it looks again.
void BumpEvents() {
  {
    std::lock_guard<std::mutex> hold(qx::kernel::WaitLock());
    ++g_events;
  }
  qx::kernel::NotifyWaiters();
}

// Hands the dialog at most one handler, the oldest that matches, and takes it out of the register.
// Two handlers with the same query therefore serve two dialogs, one after the other.
void NoteShown(const std::shared_ptr<DialogInfo>& info) {
  Registry& r = R();
  bool run = false;
  {
    std::lock_guard<std::mutex> hold(r.lock);
    info->shown = true;
    r.order.push_back(info->window);
    for (auto it = r.handlers.begin(); it != r.handlers.end();) {
      if (Matches(it->query, *info)) {
        info->handlers.push_back(std::move(it->run));
        it = r.handlers.erase(it);
        run = true;
        break;
      }
      ++it;
    }
  }
  // Posted, so the handler runs later from the dialog's own messages and not under the register's
  // lock. The mutex is not recursive: a handler that called FindDialog while it was held would
  // deadlock.
  if (run) PostMessageW(info->window, WM_QX_RUN_HANDLERS, 0, 0);
  r.changed.notify_all();
  // Called after the register's lock is released, so that lock and the kernel's wait lock are
  // never held together here.
  BumpEvents();
}

// Copies what callers may ask for later, since the dialog's details can go away after this. The
// record and the result appear under one lock, and a reused window handle overwrites the older
// result.
void NoteEnded(const std::shared_ptr<DialogInfo>& info) {
  Registry& r = R();
  {
    std::lock_guard<std::mutex> hold(r.lock);
    r.ended.push_back({info->window, info->templateId, info->caption, info->text, info->messageBox,
                       info->dismissed, info->result});
    r.results[info->window] = info->result;
    r.order.erase(std::remove(r.order.begin(), r.order.end(), info->window), r.order.end());
  }
  r.changed.notify_all();
  BumpEvents();
}

// A test that drives a program of ours in another process asks it, by
// the environment it starts it with, to keep its dialogs open.
static bool HeldByParent() {
  // Read once, at the first call; later changes to the environment have no effect. Only the first
  // character counts, so "1" holds the dialogs and "0" or an empty value does not.
  static const bool held = [] {
    const char* value = std::getenv("QX_HOLD_DIALOGS");
    return value && value[0] == '1';
  }();
  return held;
}

bool Attended(const DialogInfo& info) {
  // A program asked to end with nobody left gives up what it shows.
  if (qx::display::EndingUnattended()) return false;
  // A person answers what the display shows: the text display draws
  // dialogs over its cells as it draws message boxes.
  if (qx::display::ShowsWindows() || qx::display::DrawsBoxes() ||
      (info.messageBox && qx::display::ShowsMessageBoxes()))
    return true;
  // NoteShown fills the dialog's handlers under this lock, so they are read under it too. Handlers
  // still waiting for a dialog are not counted here; HandlerPending looks at those.
  Registry& r = R();
  std::lock_guard<std::mutex> hold(r.lock);
  return HeldByParent() || r.holds > 0 || !info.handlers.empty();
}

bool HandlerPending(const DialogInfo& info) {
  Registry& r = R();
  std::lock_guard<std::mutex> hold(r.lock);
  for (const Handler& handler : r.handlers)
    if (Matches(handler.query, info)) return true;
  return false;
}

HoldDialogs::HoldDialogs() {
  Registry& r = R();
  std::lock_guard<std::mutex> hold(r.lock);
  // A count and not a flag, so holds may overlap: dialogs stay held until the last HoldDialogs
  // object is destroyed.
  ++r.holds;
}

HoldDialogs::~HoldDialogs() {
  Registry& r = R();
  std::lock_guard<std::mutex> hold(r.lock);
  --r.holds;
}

bool DialogsHeld() {
  if (HeldByParent()) return true;
  Registry& r = R();
  std::lock_guard<std::mutex> hold(r.lock);
  return r.holds > 0;
}

HWND FindDialog(const DialogQuery& query) {
  Registry& r = R();
  std::lock_guard<std::mutex> hold(r.lock);
  return Newest(r, query);
}

// Multiplies the real-time waits below, for slow machines. Values outside 1 to 100 fall back to 1
// and are not clamped: 250 gives 1, and so does text that is no number, which atoi reads as 0.
int WaitScale() {
  static const int scale = [] {
    const char* text = std::getenv("QX_WAIT_SCALE");
    const int value = text ? std::atoi(text) : 1;
    return value >= 1 && value <= 100 ? value : 1;
  }();
  return scale;
}

// The condition is tested before sleeping, so a dialog already shown is returned at once. With
// realMs 2000 and a scale of 3 the wait lasts up to 6 seconds, then gives null.
HWND WaitForDialog(const DialogQuery& query, DWORD realMs) {
  Registry& r = R();
  std::unique_lock<std::mutex> hold(r.lock);
  HWND found = nullptr;
  r.changed.wait_for(hold, std::chrono::milliseconds(realMs) * WaitScale(),
                     [&] { return (found = Newest(r, query)) != nullptr; });
  return found;
}

// Takes effect only for dialogs shown after this call, because NoteShown is where handlers are
// matched.
void OnDialog(const DialogQuery& query, std::function<void(HWND)> handler) {
  Registry& r = R();
  std::lock_guard<std::mutex> hold(r.lock);
  r.handlers.push_back({query, std::move(handler)});
}

std::vector<EndedDialog> TakeEndedDialogs() {
  Registry& r = R();
  std::lock_guard<std::mutex> hold(r.lock);
  return std::exchange(r.ended, {});
}

// Also succeeds when the dialog ended before the call. The result is left in the register, so
// asking again gives the same answer; on a timeout `result` is not written.
bool WaitForDialogEnd(HWND dialog, INT_PTR* result, DWORD realMs) {
  Registry& r = R();
  std::unique_lock<std::mutex> hold(r.lock);
  bool ended = r.changed.wait_for(hold, std::chrono::milliseconds(realMs) * WaitScale(),
                                  [&] { return r.results.count(dialog) != 0; });
  if (ended && result) *result = r.results[dialog];
  return ended;
}

// Leaves `open`, `order` and `holds` alone: they follow living dialogs and HoldDialogs objects,
// which will still take themselves out.
void ResetAutomation() {
  Registry& r = R();
  std::lock_guard<std::mutex> hold(r.lock);
  r.handlers.clear();
  r.ended.clear();
  r.results.clear();
}

std::u16string ControlText(HWND dialog, int id) {
  HWND control = Control(dialog, id);
  if (!control) return {};
  int length = GetWindowTextLengthW(control);
  // One unit more than the text, for the terminating null; the resize below cuts it off again.
  // "OK" needs a buffer of 3 and ends with length 2.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  int copied = GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(copied, 0)));
  return text;
}

bool SetControlText(HWND dialog, int id, const std::u16string& text) {
  HWND control = Control(dialog, id);
  return control && SetWindowTextW(control, text.c_str());
}

bool TypeText(HWND dialog, int id, const std::u16string& text) {
  HWND control = Control(dialog, id);
  if (!control || !IsWindowEnabled(control)) return false;
  // One message for each UTF-16 unit, so a character outside the basic plane arrives as two.
  for (WCHAR c : text) SendMessageW(control, WM_CHAR, c, 1);
  return true;
}

bool ControlEnabled(HWND dialog, int id) {
  HWND control = Control(dialog, id);
  return control && IsWindowEnabled(control);
}

bool ControlVisible(HWND dialog, int id) {
  HWND control = Control(dialog, id);
  return control && IsWindowVisible(control);
}

bool ClickButton(HWND dialog, int id) {
  HWND control = Control(dialog, id);
  // Refuses what a person could not click either. BM_CLICK is sent, so the click has been handled
  // by the time this returns.
  if (!control || !IsWindowEnabled(control) || !IsWindowVisible(control)) return false;
  SendMessageW(control, BM_CLICK, 0, 0);
  return true;
}

UINT ButtonCheck(HWND dialog, int id) {
  HWND control = Control(dialog, id);
  return control ? static_cast<UINT>(SendMessageW(control, BM_GETCHECK, 0, 0)) : 0;
}

// An empty list gives 0; -1 means there is no such control or it is of another class.
int ItemCount(HWND dialog, int id) {
  HWND control = Control(dialog, id);
  if (!control) return -1;
  if (IsClass(control, WC_LISTBOX)) return static_cast<int>(SendMessageW(control, LB_GETCOUNT, 0, 0));
  if (IsClass(control, WC_COMBOBOX)) return static_cast<int>(SendMessageW(control, CB_GETCOUNT, 0, 0));
  if (IsClass(control, WC_LISTVIEW)) return static_cast<int>(SendMessageW(control, LVM_GETITEMCOUNT, 0, 0));
  return -1;
}

std::u16string ItemText(HWND dialog, int id, int index, int subItem) {
  HWND control = Control(dialog, id);
  std::u16string text;
  // The control writes straight into `text` through the pointer, so both must be in one process.
  // Index and subitem share one WPARAM, 16 bits each.
  if (control)
    SendMessageW(control, WM_QX_ITEM_TEXT, MAKEWPARAM(index, subItem), reinterpret_cast<LPARAM>(&text));
  return text;
}

int SelectedItem(HWND dialog, int id) {
  HWND control = Control(dialog, id);
  if (!control) return -1;
  if (IsClass(control, WC_LISTBOX)) return static_cast<int>(SendMessageW(control, LB_GETCURSEL, 0, 0));
  if (IsClass(control, WC_COMBOBOX)) return static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0));
  // Starting at -1 makes the search include item 0. With several items selected, the first one is
  // returned.
  if (IsClass(control, WC_LISTVIEW))
    return static_cast<int>(SendMessageW(control, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  return -1;
}

bool ChooseItem(HWND dialog, int id, int index) {
  HWND control = Control(dialog, id);
  return control && IsWindowEnabled(control) &&
         SendMessageW(control, WM_QX_CHOOSE, static_cast<WPARAM>(index), 0) != 0;
}

// The text must match exactly, and the first of several equal items is chosen. A count of -1 skips
// the loop and gives false.
bool ChooseItemByText(HWND dialog, int id, const std::u16string& text) {
  int count = ItemCount(dialog, id);
  for (int i = 0; i < count; ++i)
    if (ItemText(dialog, id, i) == text) return ChooseItem(dialog, id, i);
  return false;
}

bool DoubleClickItem(HWND dialog, int id, int index) {
  HWND control = Control(dialog, id);
  return control && IsWindowEnabled(control) &&
         SendMessageW(control, WM_QX_DOUBLE_CLICK, static_cast<WPARAM>(index), 0) != 0;
}

bool ClickTreeItem(HWND dialog, int id, HTREEITEM item, UINT keys) {
  HWND tree = Control(dialog, id);
  if (!tree || !IsWindowEnabled(tree)) return false;
  RECT rect{};
  std::memcpy(&rect, &item, sizeof item);  // the item goes in where the rectangle comes back
  if (!SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect))) return false;
  // Just inside the left edge, at half height: a rectangle with left 40, top 16 and bottom 32 is
  // clicked at (42, 24).
  const LPARAM point = MAKELPARAM(rect.left + 2, (rect.top + rect.bottom) / 2);
  SendMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON | keys, point);
  SendMessageW(tree, WM_LBUTTONUP, keys, point);
  return true;
}

bool PressKey(HWND dialog, int virtualKey) {
  return IsWindow(dialog) && SendMessageW(dialog, WM_QX_PRESS_KEY, static_cast<WPARAM>(virtualKey), 0) != 0;
}

// Gives 0 both when nothing has the focus and when the dialog itself has it.
int FocusedControl(HWND dialog) {
  HWND focus = reinterpret_cast<HWND>(SendMessageW(dialog, WM_QX_GET_FOCUS, 0, 0));
  return focus && focus != dialog ? GetDlgCtrlID(focus) : 0;
}

HWND CurrentPage(HWND sheet) {
  return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

bool SelectPage(HWND sheet, int index) {
  return SendMessageW(sheet, WM_QX_SELECT_PAGE, static_cast<WPARAM>(index), 0) != 0;
}

std::vector<std::u16string> PageTitles(HWND sheet) {
  std::vector<std::u16string> titles;
  HWND strip = PropSheet_GetTabControl(sheet);
  // Without a tab control the loop does not start and the list stays empty. A title is cut to what
  // fits the 128-unit buffer with its null.
  for (int i = 0; strip && i < TabCtrl_GetItemCount(strip); ++i) {
    WCHAR text[128] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 128;
    TabCtrl_GetItem(strip, i, &item);
    titles.push_back(text);
  }
  return titles;
}

uint64_t DialogEvents() { return g_events.load(); }

// `seen` should come from DialogEvents before the action that is waited for; an event in between
// then ends the wait at once. It is brought up to date on every return, even a timeout, so several
// events can count as one.
DWORD WaitForDialogEvent(uint64_t& seen, DWORD milliseconds, HANDLE handle) {
  DWORD count = handle ? 1 : 0;
  DWORD answer = qx::kernel::WaitForObjects(count, handle ? &handle : nullptr, false, milliseconds,
                                            [&] { return g_events.load() != seen; });
  seen = g_events.load();
  if (answer == WAIT_OBJECT_0 && count == 1) return WAIT_OBJECT_0;
  // The condition answers with the index after the handles, which is 0 without a handle and 1 with
  // one. Both become WAIT_OBJECT_0 + 1, so that value always means a dialog event.
  if (answer == WAIT_OBJECT_0 + count) return WAIT_OBJECT_0 + 1;
  return answer;
}

}  // namespace qx::ui

namespace qx::ui {

void ClickAt(POINT screen, bool right) {
  qx::window::InjectPointer(right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, screen);
  qx::window::InjectPointer(right ? WM_RBUTTONUP : WM_LBUTTONUP, screen);
}

void DoubleClickAt(POINT screen) {
  ClickAt(screen);
  ClickAt(screen);  // at once: well within the double-click time
}

void DragFrom(POINT from, POINT to) {
  qx::window::InjectPointer(WM_LBUTTONDOWN, from);
  // A stop halfway gives the target a real movement to follow: from (10, 10) to (50, 30) it passes
  // (30, 20).
  qx::window::InjectPointer(WM_MOUSEMOVE, POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
  qx::window::InjectPointer(WM_MOUSEMOVE, to);
  qx::window::InjectPointer(WM_LBUTTONUP, to);
}

void WheelAt(POINT screen, int notches) {
  // The wheel event carries no position, so the pointer has to be moved there first. Negative
  // notches turn the other way; the cast keeps their bits, -2 being sent as -240.
  qx::window::InjectPointer(WM_MOUSEMOVE, screen);
  mouse_event(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(notches * WHEEL_DELTA), 0);
}

void TypeKeyWith(const std::vector<BYTE>& held, BYTE key) {
  for (BYTE k : held) keybd_event(k, 0, 0, 0);
  keybd_event(key, 0, 0, 0);
  keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
  // Released in reverse order, so the key held first is let go last, as with Ctrl+Shift and a
  // letter.
  for (auto k = held.rbegin(); k != held.rend(); ++k) keybd_event(*k, 0, KEYEVENTF_KEYUP, 0);
}

// In screen coordinates, ready for ClickAt. When the dialog has no such control, the centre of the
// dialog itself is given.
POINT CentreOf(HWND dialog, int id) {
  RECT rect{};
  HWND control = GetDlgItem(dialog, id);
  GetWindowRect(control ? control : dialog, &rect);
  return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

}  // namespace qx::ui
