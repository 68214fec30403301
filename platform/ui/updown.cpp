// The up-down control: range and position, the parent's consent to each
// step, the buddy window, the arrows held down, painting.
#include "platform/ui/updown.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/control_base.h"

namespace qx::ui {
namespace {

// Keeps a number for each control window and moves it by mouse, keys or timer. The state is a
// SpinData attached to the window at WM_CREATE and detached at WM_NCDESTROY; UpDownProc fetches it
// for every message and hands it to the helpers. Mouse presses, timer ticks and arrow keys all end
// in Step, which reads the buddy, asks the parent, clamps or wraps, writes the buddy and reports
// the move. With UDS_ARROWKEYS the buddy's window procedure is replaced by BuddyProc, and
// ForgetBuddy must put the old one back before the state goes away.
constexpr UINT_PTR kRepeatTimer = 1;
// Window properties on the buddy: the procedure BuddyProc replaced, and the control that receives
// its steps. The first also marks the buddy as subclassed, which is what ForgetBuddy tests.
constexpr const char16_t* kBuddyProc = u"QxUpDownBuddyProc";
constexpr const char16_t* kBuddyOwner = u"QxUpDownOwner";

struct SpinData {
  int lower = 0, upper = 100;  // as the program set them (either way round)
  int position = 0;
  // Not owned, and it may be destroyed at any time, so users check it with IsWindow first.
  HWND buddy = nullptr;
  int base = 10;
  // Step sizes by time held. It starts with one entry and UDM_SETACCEL refuses an empty list, so
  // it is never empty.
  std::vector<UDACCEL> accel{{0, 1}};
  int held = 0;  // +1 the upper arrow held down, -1 the lower, 0 none
  // Timer ticks since the press; Step turns them into seconds to choose the increment.
  int repeats = 0;
};

DWORD Style(HWND window) { return StyleOf(window); }
// The range may be given upside down, so comparisons go through Low and High; `std::clamp`
// requires its low bound not to exceed its high one.
int Low(const SpinData& d) { return std::min(d.lower, d.upper); }
int High(const SpinData& d) { return std::max(d.lower, d.upper); }
int Clamp(const SpinData& d, int value) { return std::clamp(value, Low(d), High(d)); }

// Builds the text the buddy shows. Decimal digits are taken from the right and inserted at the
// front, with a comma before every fourth, seventh and so on: 1234 gives 4, 34, 234, then ",234"
// and "1,234". Base 16 gives 0x and capital digits, so 255 becomes 0xFF.
std::u16string Digits(HWND window, const SpinData& d, int value) {
  if (d.base == 16) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", static_cast<unsigned>(value));
    return std::u16string(buffer, buffer + std::strlen(buffer));
  }
  std::u16string digits;
  const bool negative = value < 0;
  // Widened before negating, because the lowest int has no positive counterpart in an int.
  long long magnitude = negative ? -static_cast<long long>(value) : value;
  int count = 0;
  // Runs at least once, so zero gives "0" and not an empty text.
  do {
    if (count && count % 3 == 0 && !(Style(window) & UDS_NOTHOUSANDS)) digits.insert(digits.begin(), u',');
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
    magnitude /= 10;
    ++count;
  } while (magnitude);
  if (negative) digits.insert(digits.begin(), u'-');
  return digits;
}

void ShowInBuddy(HWND window, const SpinData& d) {
  if (!(Style(window) & UDS_SETBUDDYINT) || !IsWindow(d.buddy)) return;
  SetWindowTextW(d.buddy, Digits(window, d, d.position).c_str());
}

// The buddy's number, when it holds one; the position follows it.
bool ReadBuddy(HWND window, SpinData& d) {
  if (!(Style(window) & UDS_SETBUDDYINT) || !IsWindow(d.buddy)) return true;
  WCHAR text[64] = {};
  GetWindowTextW(d.buddy, text, 64);
  long long value = 0;
  bool any = false, negative = false;
  size_t i = 0;
  while (text[i] == u' ') ++i;
  if (text[i] == u'-') negative = true, ++i;
  // The prefix is optional in base 16: both "0x1F" and "1F" read as 31.
  const bool hex = d.base == 16 && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X');
  if (hex) i += 2;
  // Commas are skipped in base 10, so "1,234" from Digits reads back as 1234. A space after the
  // number ends it, so "12 mm" is 12, while "12mm" is refused.
  for (; text[i]; ++i) {
    const char16_t c = text[i];
    int digit = -1;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (d.base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (d.base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    else if (c == u',' && d.base == 10) continue;
    else if (c == u' ') break;
    else return false;
    value = value * d.base + digit;
    // Checked after every digit, so a long run of digits stops here before it could overflow the
    // long long.
    if (value > 0x7FFFFFFFLL) return false;
    any = true;
  }
  // Catches text with no digit at all: empty, a lone minus sign or a bare "0x".
  if (!any) return false;
  d.position = Clamp(d, static_cast<int>(negative ? -value : value));
  return true;
}

// One step as a person makes it: asked, then told.
void Step(HWND window, SpinData& d, int direction) {
  // Typed text counts as the starting point. The result is ignored: if the text is unreadable, the
  // step starts from the last good position.
  ReadBuddy(window, d);
  // The upper arrow moves toward the upper end the program set.
  const int towardUpper = d.upper >= d.lower ? 1 : -1;
  // Ticks are kSpinRepeat milliseconds apart, so 20 of them make 20 * 100 / 1000 = 2 seconds; the
  // longer first delay is not counted as such.
  UINT seconds = static_cast<UINT>(d.repeats) * kSpinRepeat / 1000;
  int increment = 1;
  // The last entry whose time has come wins, so entries should be in ascending order of `nSec`.
  // With {0, 1} and {2, 5} the step is 1 at first and 5 from the twentieth tick. An `nInc` of 0
  // counts as 1.
  for (const UDACCEL& a : d.accel)
    if (seconds >= a.nSec) increment = static_cast<int>(std::max<UINT>(a.nInc, 1));
  const int delta = direction * towardUpper * increment;
  NMUPDOWN nm{};
  nm.iPos = d.position;
  nm.iDelta = delta;
  if (NotifyParent(window, nm.hdr, UDN_DELTAPOS)) return;
  // Takes `iDelta` from the structure again, so a parent that changed it in the notification
  // decides the size of the step. The sum is made in long long because both parts may be near the
  // limits of an int.
  long long next = static_cast<long long>(d.position) + nm.iDelta;
  if (next > High(d) || next < Low(d)) {
    // Wrapping lands on the opposite end and drops the excess: in 0 to 100, 98 plus 5 gives 0, not
    // 2.
    if (Style(window) & UDS_WRAP) next = next > High(d) ? Low(d) : High(d);
    else next = std::clamp<long long>(next, Low(d), High(d));
  }
  // At an end without wrapping nothing moved, so no scroll message follows, although the parent
  // was already asked.
  if (next == d.position) return;
  d.position = static_cast<int>(next);
  ShowInBuddy(window, d);
  HWND parent = GetParent(window);
  if (parent)
    SendMessageW(parent, (Style(window) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, d.position & 0xFFFF),
                 reinterpret_cast<LPARAM>(window));
}

void EndSteps(HWND window, SpinData& d) {
  if (!d.held) return;
  // Cleared before the capture is released: the release can bring WM_CAPTURECHANGED, which calls
  // this function again, and the test above then stops a second SB_ENDSCROLL.
  d.held = 0;
  d.repeats = 0;
  KillTimer(window, kRepeatTimer);
  if (GetCapture() == window) ReleaseCapture();
  InvalidateRect(window, nullptr, TRUE);
  HWND parent = GetParent(window);
  if (parent)
    SendMessageW(parent, (Style(window) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, d.position & 0xFFFF),
                 reinterpret_cast<LPARAM>(window));
}

// Which arrow a point is on: +1 the upper (or right), -1 the lower.
int ArrowAt(HWND window, POINT at) {
  RECT client;
  GetClientRect(window, &client);
  if (Style(window) & UDS_HORZ) return at.x >= (client.left + client.right) / 2 ? 1 : -1;
  return at.y < (client.top + client.bottom) / 2 ? 1 : -1;
}

// The buddy's arrow keys step the control.
LRESULT CALLBACK BuddyProc(HWND buddy, UINT message, WPARAM wParam, LPARAM lParam) {
  // Read before anything else, since WM_NCDESTROY removes the properties below and the old
  // procedure must still get that message.
  auto previous = reinterpret_cast<WNDPROC>(GetPropW(buddy, kBuddyProc));
  HWND spin = static_cast<HWND>(GetPropW(buddy, kBuddyOwner));
  if (message == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN) && IsWindow(spin)) {
    if (auto* d = DataOf<SpinData>(spin)) {
      Step(spin, *d, wParam == VK_UP ? 1 : -1);
      // The key stops here, so an edit control does not also move its caret.
      return 0;
    }
  }
  // Adds to the buddy's own answer, so that dialog navigation leaves the arrow keys to it.
  if (message == WM_GETDLGCODE && previous)
    return CallWindowProcW(previous, buddy, message, wParam, lParam) | DLGC_WANTARROWS;
  if (message == WM_NCDESTROY) {
    RemovePropW(buddy, kBuddyProc);
    RemovePropW(buddy, kBuddyOwner);
    SetWindowLongPtrW(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
  }
  return previous ? CallWindowProcW(previous, buddy, message, wParam, lParam) : DefWindowProcW(buddy, message, wParam, lParam);
}

// Undoes SetBuddy's subclassing. A buddy without the property only has its handle dropped; its
// size is not restored.
void ForgetBuddy(SpinData& d) {
  if (IsWindow(d.buddy) && GetPropW(d.buddy, kBuddyProc)) {
    SetWindowLongPtrW(d.buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GetPropW(d.buddy, kBuddyProc)));
    RemovePropW(d.buddy, kBuddyProc);
    RemovePropW(d.buddy, kBuddyOwner);
  }
  d.buddy = nullptr;
}

// Beside the buddy, which gives up the room the arrows take.
HWND SetBuddy(HWND window, SpinData& d, HWND buddy) {
  HWND previous = d.buddy;
  ForgetBuddy(d);
  // The old buddy is already released here, so passing null simply detaches it.
  if (!IsWindow(buddy)) return previous;
  d.buddy = buddy;
  const DWORD style = Style(window);
  if (style & UDS_ARROWKEYS) {
    // Both properties go in before the procedure is swapped, because BuddyProc looks them up on
    // every message it gets.
    SetPropW(buddy, kBuddyOwner, window);
    SetPropW(buddy, kBuddyProc, reinterpret_cast<HANDLE>(GetWindowLongPtrW(buddy, GWLP_WNDPROC)));
    SetWindowLongPtrW(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BuddyProc));
  }
  if (style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) {
    HWND parent = GetParent(buddy);
    RECT rect, own;
    GetWindowRect(buddy, &rect);
    GetWindowRect(window, &own);
    POINT topLeft{rect.left, rect.top};
    if (parent) ScreenToClient(parent, &topLeft);
    const int width = own.right - own.left, height = rect.bottom - rect.top, buddyWidth = rect.right - rect.left;
    // Leaves the buddy at least one pixel when it has two or more, and assumes 16 for a control
    // created without a width. A buddy 80 wide at x 10 with arrows of 16 and UDS_ALIGNRIGHT
    // shrinks to 64 and the arrows go to x 74; with UDS_ALIGNLEFT the arrows take x 10 and the
    // buddy moves to 26.
    const int arrows = std::min(width > 0 ? width : 16, std::max(buddyWidth - 1, 1));
    if (style & UDS_ALIGNRIGHT) {
      SetWindowPos(buddy, nullptr, topLeft.x, topLeft.y, buddyWidth - arrows, height, SWP_NOZORDER | SWP_NOACTIVATE);
      SetWindowPos(window, nullptr, topLeft.x + buddyWidth - arrows, topLeft.y, arrows, height, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
      SetWindowPos(buddy, nullptr, topLeft.x + arrows, topLeft.y, buddyWidth - arrows, height, SWP_NOZORDER | SWP_NOACTIVATE);
      SetWindowPos(window, nullptr, topLeft.x, topLeft.y, arrows, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  ShowInBuddy(window, d);
  return previous;
}

// Draws a button and a pixel triangle, shifted by one pixel while pressed. Row n is 2n + 1 pixels
// wide, starting at the tip: a box 16 by 11 gives size 3 and rows of 1, 3 and 5. A positive
// direction points up, or right when horizontal, where the offset is subtracted from cx.
void DrawArrow(HDC dc, RECT box, bool pressed, int direction, bool horizontal, bool enabled) {
  FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &box, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  const int cx = (box.left + box.right) / 2 + (pressed ? 1 : 0), cy = (box.top + box.bottom) / 2 + (pressed ? 1 : 0);
  const int size = std::max(1, std::min<int>((box.right - box.left) / 4, (box.bottom - box.top) / 3));
  const COLORREF colour = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  for (int n = 0; n < size; ++n)
    for (int k = -n; k <= n; ++k) {
      const int along = direction > 0 ? -size / 2 + n : size / 2 - n;
      if (horizontal) SetPixel(dc, cx - along, cy + k, colour);
      else SetPixel(dc, cx + k, cy + along, colour);
    }
}

void Paint(HWND window, const SpinData& d) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc) return;
  RECT client;
  GetClientRect(window, &client);
  const bool horizontal = (Style(window) & UDS_HORZ) != 0;
  const bool enabled = IsWindowEnabled(window) != FALSE;
  RECT first = client, second = client;
  // The order differs by layout: the left half is the lower arrow, but the top half is the upper
  // one.
  if (horizontal) {
    first.right = second.left = (client.left + client.right) / 2;
    DrawArrow(dc, first, d.held < 0, -1, true, enabled);
    DrawArrow(dc, second, d.held > 0, 1, true, enabled);
  } else {
    first.bottom = second.top = (client.top + client.bottom) / 2;
    DrawArrow(dc, first, d.held > 0, 1, false, enabled);
    DrawArrow(dc, second, d.held < 0, -1, false, enabled);
  }
  EndPaint(window, &paint);
}

}  // namespace

// `d` is null while no state is attached, so each case that uses it checks first and gives a
// neutral answer.
LRESULT UpDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = DataOf<SpinData>(window);
  switch (message) {
    case WM_CREATE:
      d = Attach<SpinData>(window);
      if (Style(window) & UDS_AUTOBUDDY) SetBuddy(window, *d, GetWindow(window, GW_HWNDPREV));
      return 0;
    case WM_DESTROY:
      // Done here and not at WM_NCDESTROY, while the state still exists: a buddy that outlives the
      // control must get its own procedure back.
      if (d) ForgetBuddy(*d);
      break;
    case WM_NCDESTROY: Detach<SpinData>(window); break;
    case UDM_SETRANGE:
      if (!d) return 0;
      // The upper end is in the low word. Both are sign-extended from 16 bits, so 0xFFFF means -1;
      // the 32-bit message below takes lower first.
      d->upper = static_cast<short>(LOWORD(lParam));
      d->lower = static_cast<short>(HIWORD(lParam));
      d->position = Clamp(*d, d->position);
      return 0;
    case UDM_SETRANGE32:
      if (!d) return 0;
      d->lower = static_cast<int>(wParam);
      d->upper = static_cast<int>(lParam);
      d->position = Clamp(*d, d->position);
      return 0;
    case UDM_GETRANGE: return d ? MAKELONG(static_cast<WORD>(d->upper), static_cast<WORD>(d->lower)) : 0;
    case UDM_GETRANGE32:
      if (d && wParam) *reinterpret_cast<int*>(wParam) = d->lower;
      if (d && lParam) *reinterpret_cast<int*>(lParam) = d->upper;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      if (!d) return 0;
      const int previous = d->position;
      const int asked = message == UDM_SETPOS ? static_cast<short>(LOWORD(lParam)) : static_cast<int>(lParam);
      d->position = Clamp(*d, asked);
      ShowInBuddy(window, *d);
      InvalidateRect(window, nullptr, TRUE);
      return previous;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: {
      if (!d) return 0;
      // Reading the buddy first lets a query see what the user typed. On failure the last position
      // is still returned, with the error flag set: in `*lParam` for the 32-bit form, in the high
      // word for the other.
      const bool ok = ReadBuddy(window, *d);
      if (message == UDM_GETPOS32) {
        if (lParam) *reinterpret_cast<BOOL*>(lParam) = ok ? FALSE : TRUE;
        return d->position;
      }
      return MAKELONG(static_cast<WORD>(d->position), ok ? 0 : 1);
    }
    case UDM_SETBUDDY: return d ? reinterpret_cast<LRESULT>(SetBuddy(window, *d, reinterpret_cast<HWND>(wParam))) : 0;
    case UDM_GETBUDDY: return d ? reinterpret_cast<LRESULT>(d->buddy) : 0;
    case UDM_SETBASE: {
      if (!d || (wParam != 10 && wParam != 16)) return 0;
      const int previous = d->base;
      d->base = static_cast<int>(wParam);
      ShowInBuddy(window, *d);
      return previous;
    }
    case UDM_GETBASE: return d ? d->base : 10;
    case UDM_SETACCEL: {
      auto* accel = reinterpret_cast<const UDACCEL*>(lParam);
      if (!d || !accel || wParam == 0 || wParam > 64) return FALSE;
      d->accel.assign(accel, accel + wParam);
      return TRUE;
    }
    case UDM_GETACCEL: {
      auto* accel = reinterpret_cast<UDACCEL*>(lParam);
      if (!d) return 0;
      // Copies no more than the caller has room for but returns the full count, so a null pointer
      // can be used to ask for the size.
      for (size_t i = 0; accel && i < static_cast<size_t>(wParam) && i < d->accel.size(); ++i) accel[i] = d->accel[i];
      return static_cast<LRESULT>(d->accel.size());
    }
    case WM_LBUTTONDOWN:
    // A quick second press arrives as a double click and has to step as well.
    case WM_LBUTTONDBLCLK: {
      if (!d || !IsWindowEnabled(window)) return 0;
      const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      d->held = ArrowAt(window, at);
      d->repeats = 0;
      SetCapture(window);
      if (IsWindow(d->buddy)) SetFocus(d->buddy);
      InvalidateRect(window, nullptr, TRUE);
      // The first step is immediate, with `repeats` at 0; the timer then waits the longer first
      // delay before repeating.
      Step(window, *d, d->held);
      SetTimer(window, kRepeatTimer, kSpinFirstRepeat, nullptr);
      return 0;
    }
    case WM_TIMER:
      if (wParam != kRepeatTimer) break;
      // A tick may still arrive after the arrow was let go; it stops the timer without stepping.
      if (!d || !d->held) {
        KillTimer(window, kRepeatTimer);
        return 0;
      }
      ++d->repeats;
      Step(window, *d, d->held);
      // Setting the same timer id again replaces the first delay with the shorter repeat interval.
      SetTimer(window, kRepeatTimer, kSpinRepeat, nullptr);
      return 0;
    case WM_LBUTTONUP:
      if (d) EndSteps(window, *d);
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture to another window ends the hold just as releasing the button does;
      // otherwise the arrow would go on repeating.
      if (d && reinterpret_cast<HWND>(lParam) != window) EndSteps(window, *d);
      return 0;
    case WM_KEYDOWN:
      if (d && (Style(window) & UDS_ARROWKEYS) && (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_LEFT || wParam == VK_RIGHT)) {
        Step(window, *d, wParam == VK_UP || wParam == VK_RIGHT ? 1 : -1);
        return 0;
      }
      break;
    case WM_ENABLE: InvalidateRect(window, nullptr, TRUE); return 0;
    case WM_PAINT:
      if (d) Paint(window, *d);
      else DefWindowProcW(window, message, wParam, lParam);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace qx::ui

HWND CreateUpDownControl(DWORD style, int x, int y, int width, int height, HWND parent, int id, HINSTANCE instance,
                         HWND buddy, int upper, int lower, int position) {
  InitCommonControls();
  HWND spin = CreateWindowExW(0, UPDOWN_CLASSW, nullptr, style, x, y, width, height, parent,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), instance, nullptr);
  if (!spin) return nullptr;
  // The range goes first: under the default 0 to 100 a position of 500 would be cut to 100. The
  // position goes last, so the buddy ends up showing it.
  SendMessageW(spin, UDM_SETRANGE32, static_cast<WPARAM>(lower), upper);
  if (buddy) SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
  SendMessageW(spin, UDM_SETPOS32, 0, position);
  return spin;
}
