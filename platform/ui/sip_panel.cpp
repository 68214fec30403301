// The soft input panel (sip.h). Its state is kept under a lock of its own;
// window calls are made outside it.
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/ui/sip.h"
#include "platform/window/activation.h"
#include "platform/window/window.h"

namespace qx::ui {
namespace {

// Draws a small keyboard in a topmost popup and turns taps on it into injected characters or key
// strokes. One shared state record holds the panel's place, its Shift state and its window handle;
// public calls update it under its lock, release the lock, then move or show the window and post
// the change to other windows. Painting, hit testing and key lookup share one geometry function,
// so they agree on where a key lies. A static object at the end connects the get and set calls to
// the system parameter handler.
constexpr WCHAR kSipClass[] = u"SipWndClass";
constexpr int kRows = 5;
constexpr int kColumns = 10;
constexpr int kKeyHeight = 16;
// Strip left free below the panel. On a 240 x 320 screen the default panel runs from y = 214 to y
// = 294.
constexpr int kMenuBarHeight = 26;
constexpr ImClsid kKeyboardMethod = {{0x42, 0x4B, 0x51, 0x58, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
constexpr ImClsid kClipOnMethod = {{0x42, 0x4B, 0x51, 0x58, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}};

// One key: its label, what it gives, where it lies (columns of a tenth of
// the panel's width) and how many columns it takes.
enum class Kind { Character, Shift, Backspace, Enter, Space };
// A null label means the key shows its own character. A zero character marks a key that injects
// none.
struct SipKey {
  const char16_t* label;
  Kind kind;
  char16_t character;
  int row, column, span;
};

// Built once, on the first call, then shared read-only by painting, tapping and key lookup.
const std::vector<SipKey>& Keys() {
  static const std::vector<SipKey> keys = [] {
    std::vector<SipKey> made;
    const char16_t* rows[] = {u"1234567890", u"qwertyuiop", u"asdfghjkl", u"zxcvbnm"};
    for (int row = 0; row < 4; ++row) {
      // Shift holds column 0 of this row, so z starts at column 1 and m ends at 7, just before
      // Enter at 8.
      const int first = row == 3 ? 1 : 0;
      for (int i = 0; rows[row][i]; ++i)
        made.push_back({nullptr, Kind::Character, rows[row][i], row, first + i, 1});
    }
    made.push_back({u"Bksp", Kind::Backspace, 0, 2, 9, 1});
    made.push_back({u"Shift", Kind::Shift, 0, 3, 0, 1});
    made.push_back({u"Enter", Kind::Enter, 0, 3, 8, 2});
    made.push_back({u"Space", Kind::Space, u' ', 4, 2, 6});
    return made;
  }();
  return keys;
}

struct Panel {
  std::mutex lock;
  bool shown = false;
  // While false, the next Rect_locked call replaces the rectangle with the default one.
  bool placed = false;
  RECT rect{};
  bool shift = false;
  bool clipOnOffered = false;
  bool clipOnCurrent = false;
  HWND window = nullptr;
};

// Takes no lock itself. The mutex is not recursive and Panel_proc locks it too, so a window call
// that can re-enter that procedure must not be made while holding it.
Panel& P() {
  static Panel panel;
  return panel;
}

RECT Default_rect() {
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int bottom = GetSystemMetrics(SM_CYSCREEN) - kMenuBarHeight;
  return {0, bottom - kRows * kKeyHeight, width, bottom};
}

// The caller must hold the lock, since this may rewrite the stored rectangle as well as return it.
RECT Rect_locked(Panel& p) {
  // A turned screen may leave the panel outside it: it goes back to its
  // default place there.
  const RECT& r = p.rect;
  if (!p.placed || r.left < 0 || r.top < 0 || r.right > GetSystemMetrics(SM_CXSCREEN) ||
      r.bottom > GetSystemMetrics(SM_CYSCREEN)) {
    p.rect = Default_rect();
    p.placed = true;
  }
  return p.rect;
}

// Gives client coordinates. Multiplying before dividing makes neighbours share an edge whatever
// the rounding: at width 236, column 1 spans 23 to 47 and column 2 starts at 47.
RECT Key_rect_in(const RECT& panel, const SipKey& key) {
  const int width = panel.right - panel.left;
  const int height = panel.bottom - panel.top;
  return {key.column * width / kColumns, key.row * height / kRows, (key.column + key.span) * width / kColumns,
          (key.row + 1) * height / kRows};
}

// Handles are gathered first and messages posted afterwards, so the caller never waits for a
// receiver to handle one. The panel itself is skipped.
void Tell_windows(WPARAM setting) {
  std::vector<HWND> windows;
  EnumWindows(
      [](HWND window, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  for (HWND window : windows)
    if (window != P().window) PostMessageW(window, WM_SETTINGCHANGE, setting, 0);
}

void Press_key(BYTE key) {
  keybd_event(key, 0, 0, 0);
  keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
}

void Tap(HWND window, POINT point) {
  RECT panel;
  GetClientRect(window, &panel);
  for (const SipKey& key : Keys()) {
    const RECT rect = Key_rect_in(panel, key);
    // PtInRect leaves out the right and bottom edges, so a tap on a shared edge belongs to one key
    // only.
    if (!PtInRect(&rect, point)) continue;
    bool shift;
    {
      std::lock_guard<std::mutex> hold(P().lock);
      shift = P().shift;
      // Shift toggles itself and any other key clears it, so it lasts for one key. The local copy
      // keeps the state from before this tap.
      P().shift = key.kind == Kind::Shift ? !shift : false;
    }
    switch (key.kind) {
      case Kind::Character:
      case Kind::Space: {
        char16_t c = key.character;
        // Only letters change: with Shift on, q gives Q, while digits and the space stay as they
        // are.
        if (shift && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        qx::window::InjectCharacter(c);
        break;
      }
      case Kind::Backspace: Press_key(VK_BACK); break;
      case Kind::Enter: Press_key(VK_RETURN); break;
      case Kind::Shift: break;
    }
    // The Shift state alters the letters drawn on the whole panel, so all of it is repainted, not
    // just the tapped key.
    InvalidateRect(window, nullptr, FALSE);
    return;
  }
}

void Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc) return;
  RECT panel;
  GetClientRect(window, &panel);
  FillRect(dc, &panel, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  bool shift;
  {
    // Shift is copied out so that no drawing happens under the lock.
    std::lock_guard<std::mutex> hold(P().lock);
    shift = P().shift;
  }
  SetBkMode(dc, TRANSPARENT);
  for (const SipKey& key : Keys()) {
    RECT rect = Key_rect_in(panel, key);
    const bool down = key.kind == Kind::Shift && shift;
    // A black key with a white face one pixel smaller on each side leaves a thin border. With
    // Shift on, its face stays black and its text turns white.
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT face = {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    if (!down) FillRect(dc, &face, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc, down ? RGB(255, 255, 255) : RGB(0, 0, 0));
    char16_t single[2] = {key.character, 0};
    if (shift && single[0] >= u'a' && single[0] <= u'z') single[0] = static_cast<char16_t>(single[0] - 32);
    DrawTextW(dc, key.label ? key.label : single, -1, &face, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  EndPaint(window, &paint);
}

void Keep_on_screen(HWND window) {
  RECT now, rect;
  GetWindowRect(window, &now);
  {
    std::lock_guard<std::mutex> hold(P().lock);
    rect = Rect_locked(P());
  }
  // Nothing is moved or announced when the window already lies where the state says.
  if (EqualRect(&now, &rect)) return;
  SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOACTIVATE | SWP_NOZORDER);
  Tell_windows(SPI_SIPMOVE);
}

LRESULT CALLBACK Panel_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTINGCHANGE:
      if (wParam == SPI_SETWORKAREA) Keep_on_screen(window);
      return 0;
    case WM_MOUSEACTIVATE:
      // Taps must not activate the panel, or the focus would leave the window that is to receive
      // the characters.
      return MA_NOACTIVATE;
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second of two quick taps arrives as this message; without
    // this case it would type nothing.
    case WM_LBUTTONDBLCLK:
      // The casts to short keep the sign of the packed coordinates.
      Tap(window, {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
      return 0;
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_ERASEBKGND:
      // Claims the background is erased, as Paint fills the whole client area itself; this avoids
      // flicker.
      return 1;
    case WM_DESTROY: {
      std::lock_guard<std::mutex> hold(P().lock);
      // The handle is cleared only if it is still this window's, so a late destroy cannot wipe out
      // a newer one.
      if (P().window == window) P().window = nullptr;
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// The panel's window, made on the calling thread when there is none.
HWND Window_for(const RECT& rect) {
  {
    std::lock_guard<std::mutex> hold(P().lock);
    if (P().window && IsWindow(P().window)) return P().window;
  }
  WNDCLASSW cls{};
  if (!GetClassInfoW(nullptr, kSipClass, &cls)) {
    cls = {};
    cls.style = CS_DBLCLKS;
    cls.lpfnWndProc = Panel_proc;
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.lpszClassName = kSipClass;
    RegisterClassW(&cls);
  }
  // Created without WS_VISIBLE; SipShowIM places and shows it.
  HWND window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOPMOST, kSipClass, u"SIP", WS_POPUP, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
  std::lock_guard<std::mutex> hold(P().lock);
  P().window = window;
  return window;
}

}  // namespace

DWORD SipStatus() { return SIP_STATUS_AVAILABLE; }

BOOL SipShowIM(DWORD flags) {
  const bool show = (flags & SIPF_ON) != 0;
  RECT rect;
  bool changed;
  HWND window;
  {
    std::lock_guard<std::mutex> hold(P().lock);
    rect = Rect_locked(P());
    // Showing a shown panel still places it again, but only a real change is announced.
    changed = P().shown != show;
    P().shown = show;
    window = P().window;
  }
  if (show) {
    window = Window_for(rect);
    if (!window) {
      std::lock_guard<std::mutex> hold(P().lock);
      // The state was set before the window existed, so a failed creation has to take it back.
      P().shown = false;
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    SetWindowPos(window, HWND_TOPMOST, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
  } else if (window) {
    ShowWindow(window, SW_HIDE);
  }
  if (changed) Tell_windows(SPI_SETSIPINFO);
  return TRUE;
}

BOOL SipGetInfo(SIPINFO* info) {
  if (!info || info->cbSize != sizeof(SIPINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  std::lock_guard<std::mutex> hold(P().lock);
  const RECT rect = Rect_locked(P());
  info->fdwFlags = P().shown ? SIPF_ON : SIPF_OFF;
  info->rcSipRect = rect;
  info->rcVisibleDesktop = work;
  // With a work area ending at 294 and the panel's top at 214, the visible desktop ends at 214. A
  // panel starting at or above the work area's top leaves it whole, as cutting there would leave
  // no height.
  if (P().shown && rect.top < work.bottom && rect.top > work.top) info->rcVisibleDesktop.bottom = rect.top;
  info->dwImDataSize = 0;
  info->pvImData = nullptr;
  return TRUE;
}

// Moves first, then shows or hides, so a panel being shown appears at its new place.
BOOL SipSetInfo(SIPINFO* info) {
  if (!info || info->cbSize != sizeof(SIPINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT wanted = info->rcSipRect;
  bool moved;
  HWND window;
  {
    std::lock_guard<std::mutex> hold(P().lock);
    const RECT now = Rect_locked(P());
    // A rectangle without size, or larger than the screen, only moves the
    // panel.
    const LONG width = wanted.right - wanted.left;
    const LONG height = wanted.bottom - wanted.top;
    // For a 240 x 80 panel, a wanted rectangle of {0, 100, 0, 100} becomes {0, 100, 240, 180}.
    if (width <= 0 || height <= 0 || width > screen.right || height > screen.bottom)
      wanted = {wanted.left, wanted.top, wanted.left + now.right - now.left, wanted.top + now.bottom - now.top};
    moved = !EqualRect(&wanted, &now);
    P().rect = wanted;
    window = P().window;
  }
  if (moved && window)
    SetWindowPos(window, nullptr, wanted.left, wanted.top, wanted.right - wanted.left, wanted.bottom - wanted.top,
                 SWP_NOACTIVATE | SWP_NOZORDER);
  if (moved) Tell_windows(SPI_SIPMOVE);
  bool shown;
  {
    std::lock_guard<std::mutex> hold(P().lock);
    shown = P().shown;
  }
  // SipShowIM takes the lock itself, so it must be released by now. When the flag matches the
  // state, no call is made.
  if (((info->fdwFlags & SIPF_ON) != 0) != shown) return SipShowIM(info->fdwFlags & SIPF_ON);
  return TRUE;
}

BOOL SipGetCurrentIM(ImClsid* method) {
  if (!method) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> hold(P().lock);
  *method = P().clipOnOffered && P().clipOnCurrent ? kClipOnMethod : kKeyboardMethod;
  return TRUE;
}

BOOL SipEnumIM(IMENUMPROC proc) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool clipOn;
  {
    std::lock_guard<std::mutex> hold(P().lock);
    // Copied out so that the callback runs without the lock and may call the functions here.
    clipOn = P().clipOnOffered;
  }
  struct Method {
    const char16_t* name;
    ImClsid clsid;
  } methods[] = {{u"Keyboard", kKeyboardMethod}, {u"Clip-on Keypad", kClipOnMethod}};
  for (int i = 0; i < (clipOn ? 2 : 1); ++i) {
    IMENUMINFO info{};
    for (int c = 0; methods[i].name[c]; ++c) info.szName[c] = methods[i].name[c];
    info.clsid = methods[i].clsid;
    if (!proc(&info)) break;
  }
  return TRUE;
}

HWND SipWindow() {
  std::lock_guard<std::mutex> hold(P().lock);
  return P().window;
}

bool SipKeyRect(int column, int row, RECT* rect) {
  HWND window = SipWindow();
  if (!window || !rect) return false;
  RECT panel;
  GetClientRect(window, &panel);
  for (const SipKey& key : Keys()) {
    // A wide key answers for each column it covers: columns 2 to 7 of row 4 all give the whole
    // Space key.
    if (key.row != row || column < key.column || column >= key.column + key.span) continue;
    *rect = Key_rect_in(panel, key);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    OffsetRect(rect, origin.x, origin.y);
    return true;
  }
  return false;
}

void OfferClipOnKeypadForTest(bool offered, bool current) {
  std::lock_guard<std::mutex> hold(P().lock);
  P().clipOnOffered = offered;
  // The second method can be current only while it is offered.
  P().clipOnCurrent = offered && current;
}

void ResetSipForTest() {
  HWND window;
  {
    std::lock_guard<std::mutex> hold(P().lock);
    window = P().window;
    P().shown = false;
    P().placed = false;
    P().shift = false;
    P().clipOnOffered = false;
    P().clipOnCurrent = false;
    P().window = nullptr;
  }
  // Destroying comes after the lock is released, because WM_DESTROY takes it again.
  if (window && IsWindow(window)) DestroyWindow(window);
}

}  // namespace qx::ui

namespace {
// The panel's state is a system parameter too (SPI_GETSIPINFO,
// SPI_SETSIPINFO), as programs that never load the core library ask it.
BOOL SipParameter(UINT action, UINT, PVOID pvParam, UINT) {
  switch (action) {
    case SPI_GETSIPINFO: return qx::ui::SipGetInfo(static_cast<SIPINFO*>(pvParam));
    case SPI_SETSIPINFO: return qx::ui::SipSetInfo(static_cast<SIPINFO*>(pvParam));
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
}
struct SipParameterInstaller {
  // Runs during static initialisation, so the handler is in place without any explicit call.
  SipParameterInstaller() { qx::window::SetSystemParameterHandler(&SipParameter); }
} g_sipParameterInstaller;
}  // namespace
