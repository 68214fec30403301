// The simple controls: static, button, edit, progress bar, scroll bar;
// the scroll bars of windows; registration of every class of the module.
#include <algorithm>
#include <array>
#include <cwctype>
#include <map>
#include <mutex>

#include "platform/core/strings.h"
#include "platform/core/world.h"
#include "platform/ui/control_base.h"
#include "platform/ui/listview.h"
#include "platform/ui/treeview.h"
#include "platform/ui/tabctrl.h"

namespace qx::ui {

LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TreeViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TabControlProc(HWND, UINT, WPARAM, LPARAM);

namespace {

// ---------------------------------------------------------------------------
// Static

struct StaticData {
  HFONT font = nullptr;
  HANDLE image = nullptr;
};

LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: Attach<StaticData>(window); return 0;
    case WM_NCDESTROY: Detach<StaticData>(window); break;
    case WM_SETFONT: if (auto* d = DataOf<StaticData>(window)) d->font = reinterpret_cast<HFONT>(wParam); return 0;
    case WM_GETFONT: { auto* d = DataOf<StaticData>(window); return d ? reinterpret_cast<LRESULT>(d->font) : 0; }
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_ENABLE: InvalidateRect(window, nullptr, TRUE); return 0;  // its text greys or not
    case WM_SETTEXT: {
      LRESULT answer = DefWindowProcW(window, message, wParam, lParam);
      InvalidateRect(window, nullptr, TRUE);
      return answer;
    }
    case STM_SETIMAGE: {
      auto* d = DataOf<StaticData>(window);
      if (!d) return 0;
      HANDLE previous = d->image;
      d->image = reinterpret_cast<HANDLE>(lParam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETIMAGE: { auto* d = DataOf<StaticData>(window); return d ? reinterpret_cast<LRESULT>(d->image) : 0; }
    case WM_PAINT: {
      auto* d = DataOf<StaticData>(window);
      std::u16string text(static_cast<size_t>(std::max(GetWindowTextLengthW(window), 0)) + 1, u'\0');
      text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
      DWORD style = StyleOf(window) & SS_TYPEMASK;
      UINT format = style == SS_CENTER ? DT_CENTER | DT_WORDBREAK
                    : style == SS_RIGHT ? DT_RIGHT | DT_WORDBREAK
                    : style == SS_LEFTNOWORDWRAP ? DT_SINGLELINE : DT_WORDBREAK;
      if (StyleOf(window) & SS_NOPREFIX) format |= DT_NOPREFIX;
      if (StyleOf(window) & SS_EDITCONTROL) format |= DT_EDITCONTROL;
      PaintText(window, d ? d->font : nullptr, text, format, false);
      return 0;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Button

struct ButtonData {
  HFONT font = nullptr;
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  bool focused = false;
  HANDLE image = nullptr;
};

DWORD ButtonType(HWND window) { return StyleOf(window) & BS_TYPEMASK; }

void Click(HWND window) {
  auto* d = DataOf<ButtonData>(window);
  if (!d || !IsWindowEnabled(window)) return;
  switch (ButtonType(window)) {
    case BS_AUTOCHECKBOX: d->check = d->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
    case BS_AUTO3STATE: d->check = (d->check + 1) % 3; break;
    case BS_AUTORADIOBUTTON: {
      // Checks itself and clears the other automatic radio buttons of its group.
      HWND parent = GetParent(window);
      HWND other = window;
      do {
        if (other != window && ButtonType(other) == BS_AUTORADIOBUTTON)
          SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
        other = GetNextDlgGroupItem(parent, other, FALSE);
      } while (other && other != window);
      d->check = BST_CHECKED;
      break;
    }
    default: break;
  }
  InvalidateRect(window, nullptr, TRUE);
  NotifyParent(window, BN_CLICKED);
}

// An owner-drawn button: its parent draws the whole face (pressed while
// the mouse holds it).
void PaintOwnerDrawn(HWND window, bool pressed) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc) return;
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_BUTTON;
  item.CtlID = static_cast<UINT>(GetDlgCtrlID(window));
  item.itemAction = ODA_DRAWENTIRE;
  item.itemState = (pressed ? ODS_SELECTED : 0) | (IsWindowEnabled(window) ? 0 : ODS_DISABLED) |
                   (GetFocus() == window ? ODS_FOCUS : 0);
  item.hwndItem = window;
  item.hDC = dc;
  GetClientRect(window, &item.rcItem);
  if (HWND parent = GetParent(window)) SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
  EndPaint(window, &paint);
}

bool HasCheckMark(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
         type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// A check box or radio button: its box at the left, filled while checked
// (a third state half filled), and its text after it.
void PaintCheckButton(HWND window, HFONT font, const std::u16string& text, UINT check) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc) return;
  RECT client;
  GetClientRect(window, &client);
  const int side = std::clamp(static_cast<int>(client.bottom - client.top) - 2, 5, 11);
  const int top = (client.bottom - client.top - side) / 2;
  HGDIOBJ brush = SelectObject(dc, GetSysColorBrush(COLOR_WINDOW));
  Rectangle(dc, 0, top, side, top + side);
  SelectObject(dc, brush);
  if (check != BST_UNCHECKED) {
    RECT mark{3, top + 3, side - 3, top + side - 3};
    if (check == BST_INDETERMINATE) mark.top = (mark.top + mark.bottom) / 2;
    FillRect(dc, &mark, GetSysColorBrush(IsWindowEnabled(window) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  }
  HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(IsWindowEnabled(window) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  client.left = side + 4;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client, DT_VCENTER | DT_SINGLELINE);
  if (previous) SelectObject(dc, previous);
  EndPaint(window, &paint);
}

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = DataOf<ButtonData>(window);
  switch (message) {
    case WM_CREATE: Attach<ButtonData>(window); return 0;
    case WM_NCDESTROY: Detach<ButtonData>(window); break;
    case WM_SETFONT: if (d) d->font = reinterpret_cast<HFONT>(wParam); return 0;
    case WM_GETFONT: return d ? reinterpret_cast<LRESULT>(d->font) : 0;
    case WM_GETDLGCODE:
      switch (ButtonType(window)) {
        case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
      }
    case BM_CLICK: Click(window); return 0;
    case WM_ERASEBKGND: {
      // A check box's state mark changes its text: the old one goes first.
      const DWORD type = ButtonType(window);
      if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_GROUPBOX || !wParam) break;
      RECT area;
      GetClientRect(window, &area);
      FillRect(reinterpret_cast<HDC>(wParam), &area, GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    // Enabled and disabled buttons are drawn differently.
    case WM_ENABLE: InvalidateRect(window, nullptr, TRUE); return 0;
    case BM_GETCHECK: return d ? d->check : 0;
    case BM_SETCHECK:
      if (d && ButtonType(window) != BS_PUSHBUTTON && ButtonType(window) != BS_DEFPUSHBUTTON) {
        d->check = static_cast<UINT>(wParam) > BST_INDETERMINATE ? BST_CHECKED : static_cast<UINT>(wParam);
        InvalidateRect(window, nullptr, TRUE);
      }
      return 0;
    case BM_GETSTATE:
      return d ? d->check | (d->pushed ? BST_PUSHED : 0) | (d->focused ? BST_FOCUS : 0) : 0;
    case BM_SETSTATE: if (d) d->pushed = wParam != 0; return 0;
    case BM_SETSTYLE:
      SetWindowLongW(window, GWL_STYLE, static_cast<LONG>((StyleOf(window) & ~0xFFFFu) | (wParam & 0xFFFF)));
      return 0;
    case STM_SETIMAGE: {  // BM_SETIMAGE shares the idea; kept for owner-drawn pictures
      if (!d) return 0;
      HANDLE previous = d->image;
      d->image = reinterpret_cast<HANDLE>(lParam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_SETFOCUS: if (d) d->focused = true; if (StyleOf(window) & BS_NOTIFY) NotifyParent(window, BN_SETFOCUS); return 0;
    case WM_KILLFOCUS: if (d) d->focused = false; if (StyleOf(window) & BS_NOTIFY) NotifyParent(window, BN_KILLFOCUS); return 0;
    case WM_LBUTTONDOWN:
      if (d) d->pushed = true;
      if (ButtonType(window) == BS_OWNERDRAW) InvalidateRect(window, nullptr, FALSE);
      SetFocus(window);
      return 0;
    case WM_LBUTTONUP:
      if (d && d->pushed) {
        d->pushed = false;
        if (ButtonType(window) == BS_OWNERDRAW) InvalidateRect(window, nullptr, FALSE);
        Click(window);
      }
      return 0;
    case WM_KEYDOWN: if (wParam == VK_SPACE && d) d->pushed = true; return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE && d && d->pushed) {
        d->pushed = false;
        Click(window);
      }
      return 0;
    case WM_PAINT: {
      if (ButtonType(window) == BS_OWNERDRAW) {
        PaintOwnerDrawn(window, d && d->pushed);
        return 0;
      }
      WCHAR text[256];
      GetWindowTextW(window, text, 256);
      DWORD type = ButtonType(window);
      if (HasCheckMark(type)) {
        PaintCheckButton(window, d ? d->font : nullptr, text, d ? d->check : BST_UNCHECKED);
        return 0;
      }
      bool push = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
      // A push button is a face of its own wherever it stands (over the
      // terminal screen too), not only on a dialog of the same colour.
      PaintText(window, d ? d->font : nullptr, text, push ? DT_CENTER | DT_VCENTER | DT_SINGLELINE : DT_VCENTER | DT_SINGLELINE, push,
                0, push);
      return 0;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Edit

constexpr size_t kDefaultEditLimit = 0x7FFE;

struct EditData {
  HFONT font = nullptr;
  std::u16string text;
  size_t selStart = 0;
  size_t selEnd = 0;
  size_t limit = kDefaultEditLimit;
  WCHAR password = 0;
  bool modified = false;
};

void EditChanged(HWND window, EditData& d) {
  MirrorText(window, d.text);
  d.modified = true;
  InvalidateRect(window, nullptr, TRUE);
  NotifyParent(window, EN_UPDATE);
  NotifyParent(window, EN_CHANGE);
}

// Replaces the selection with `insert`, as much of it as the limit leaves
// room for; false when nothing could go in.
bool ReplaceSelection(HWND window, EditData& d, std::u16string insert) {
  size_t from = std::min(d.selStart, d.selEnd), to = std::max(d.selStart, d.selEnd);
  size_t kept = d.text.size() - (to - from);
  if (kept + insert.size() > d.limit) {
    insert.resize(d.limit > kept ? d.limit - kept : 0);
    NotifyParent(window, EN_MAXTEXT);
    if (insert.empty() && from == to) return false;
  }
  d.text.replace(from, to - from, insert);
  d.selStart = d.selEnd = from + insert.size();
  return true;
}

LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = DataOf<EditData>(window);
  switch (message) {
    case WM_CREATE: {
      d = Attach<EditData>(window);
      if (StyleOf(window) & ES_PASSWORD) d->password = u'*';
      auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName))
        d->text = std::u16string(create->lpszName).substr(0, d->limit);
      MirrorText(window, d->text);
      return 0;
    }
    case WM_NCDESTROY: Detach<EditData>(window); break;
    case WM_SETFONT: if (d) d->font = reinterpret_cast<HFONT>(wParam); return 0;
    case WM_GETFONT: return d ? reinterpret_cast<LRESULT>(d->font) : 0;
    case WM_SETTEXT: {
      if (!d) return FALSE;
      auto* text = reinterpret_cast<LPCWSTR>(lParam);
      // A text longer than the limit is cut to it.
      d->text = std::u16string(text ? text : u"").substr(0, d->limit);
      MirrorText(window, d->text);
      d->selStart = d->selEnd = 0;
      d->modified = false;
      InvalidateRect(window, nullptr, TRUE);
      NotifyParent(window, EN_UPDATE);
      NotifyParent(window, EN_CHANGE);
      return TRUE;
    }
    case WM_GETTEXT: return d ? CopyText(d->text, reinterpret_cast<WCHAR*>(lParam), wParam) : 0;
    case WM_GETTEXTLENGTH: return d ? static_cast<LRESULT>(d->text.size()) : 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      auto* msg = reinterpret_cast<const MSG*>(lParam);
      if ((StyleOf(window) & ES_MULTILINE) && (StyleOf(window) & ES_WANTRETURN) && msg &&
          msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
        code |= DLGC_WANTALLKEYS;
      return code;
    }
    case EM_LIMITTEXT:
      if (d) d->limit = wParam ? static_cast<size_t>(wParam) : 0x7FFFFFFE;
      return 0;
    case EM_GETLIMITTEXT: return d ? static_cast<LRESULT>(d->limit) : 0;
    case EM_SETSEL: {
      if (!d) return 0;
      auto start = static_cast<intptr_t>(static_cast<int>(wParam)), end = static_cast<intptr_t>(static_cast<int>(lParam));
      size_t size = d->text.size();
      if (start < 0) {
        d->selStart = d->selEnd = d->selEnd;
      } else {
        d->selStart = std::min<size_t>(static_cast<size_t>(start), size);
        d->selEnd = end < 0 ? size : std::min<size_t>(static_cast<size_t>(end), size);
      }
      return 0;
    }
    case EM_GETSEL: {
      if (!d) return 0;
      DWORD from = static_cast<DWORD>(std::min(d->selStart, d->selEnd)), to = static_cast<DWORD>(std::max(d->selStart, d->selEnd));
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = from;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = to;
      return MAKELONG(from, to);
    }
    case EM_REPLACESEL:
      if (d && ReplaceSelection(window, *d, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"")) EditChanged(window, *d);
      return 0;
    case EM_SETPASSWORDCHAR: if (d) d->password = static_cast<WCHAR>(wParam); InvalidateRect(window, nullptr, TRUE); return 0;
    case EM_GETPASSWORDCHAR: return d ? d->password : 0;
    case EM_SETREADONLY:
      SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(wParam ? StyleOf(window) | ES_READONLY : StyleOf(window) & ~ES_READONLY));
      return TRUE;
    case EM_GETMODIFY: return d && d->modified;
    case EM_SETMODIFY: if (d) d->modified = wParam != 0; return 0;
    case EM_GETLINECOUNT: return d ? 1 + std::count(d->text.begin(), d->text.end(), u'\n') : 1;
    case EM_CANUNDO:
    case EM_UNDO: return 0;
    case EM_EMPTYUNDOBUFFER:
    case EM_SCROLLCARET: return 0;
    case EM_LINELENGTH: return d ? static_cast<LRESULT>(d->text.size()) : 0;
    case WM_CHAR: {
      if (!d || (StyleOf(window) & ES_READONLY)) return 0;
      WCHAR c = static_cast<WCHAR>(wParam);
      if (c == u'\b') {
        if (d->selStart == d->selEnd && d->selStart > 0) d->selStart = d->selStart - 1;
        if (d->selStart != d->selEnd && ReplaceSelection(window, *d, u"")) EditChanged(window, *d);
        return 0;
      }
      if (c == u'\r') {
        if ((StyleOf(window) & ES_MULTILINE) && ReplaceSelection(window, *d, u"\r\n")) EditChanged(window, *d);
        return 0;
      }
      if (c < 0x20) return 0;
      if ((StyleOf(window) & ES_NUMBER) && (c < u'0' || c > u'9')) return 0;
      if (StyleOf(window) & ES_UPPERCASE) c = static_cast<WCHAR>(std::towupper(c));
      if (StyleOf(window) & ES_LOWERCASE) c = static_cast<WCHAR>(std::towlower(c));
      if (ReplaceSelection(window, *d, std::u16string(1, c))) EditChanged(window, *d);
      return 0;
    }
    case WM_KEYDOWN: {
      if (!d) return 0;
      bool extend = GetKeyState(VK_SHIFT) < 0;
      size_t caret = d->selEnd;
      switch (wParam) {
        case VK_DELETE:
          if (StyleOf(window) & ES_READONLY) return 0;
          if (d->selStart == d->selEnd && d->selEnd < d->text.size()) d->selEnd = d->selEnd + 1;
          if (d->selStart != d->selEnd && ReplaceSelection(window, *d, u"")) EditChanged(window, *d);
          return 0;
        case VK_LEFT: caret = caret > 0 ? caret - 1 : 0; break;
        case VK_RIGHT: caret = std::min(caret + 1, d->text.size()); break;
        case VK_HOME: caret = 0; break;
        case VK_END: caret = d->text.size(); break;
        default: return 0;
      }
      d->selEnd = caret;
      if (!extend) d->selStart = caret;
      return 0;
    }
    case WM_SETFOCUS:
      if (d && !(StyleOf(window) & ES_MULTILINE)) {
        d->selStart = 0;
        d->selEnd = d->text.size();
      }
      NotifyParent(window, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS: NotifyParent(window, EN_KILLFOCUS); return 0;
    case WM_LBUTTONDOWN: SetFocus(window); return 0;
    case WM_PAINT: {
      std::u16string shown = d ? d->text : u"";
      if (d && d->password) shown.assign(shown.size(), d->password);
      PaintText(window, d ? d->font : nullptr, shown, DT_NOPREFIX | ((StyleOf(window) & ES_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE), true);
      return 0;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Progress bar

struct ProgressData {
  int low = 0;
  int high = 100;
  int position = 0;
  int step = 10;
};

LRESULT ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = DataOf<ProgressData>(window);
  auto clamp = [&](int value) { return std::clamp(value, std::min(d->low, d->high), std::max(d->low, d->high)); };
  switch (message) {
    case WM_CREATE: Attach<ProgressData>(window); return 0;
    case WM_NCDESTROY: Detach<ProgressData>(window); break;
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      if (!d) return 0;
      LRESULT previous = MAKELONG(d->low, d->high);
      if (message == PBM_SETRANGE) {
        d->low = LOWORD(lParam);
        d->high = HIWORD(lParam);
      } else {
        d->low = static_cast<int>(wParam);
        d->high = static_cast<int>(lParam);
      }
      d->position = clamp(d->position);
      return previous;
    }
    case PBM_SETPOS: {
      if (!d) return 0;
      int previous = d->position;
      d->position = clamp(static_cast<int>(wParam));
      InvalidateRect(window, nullptr, FALSE);
      return previous;
    }
    case PBM_DELTAPOS: {
      if (!d) return 0;
      int previous = d->position;
      d->position = clamp(d->position + static_cast<int>(wParam));
      return previous;
    }
    case PBM_SETSTEP: {
      if (!d) return 0;
      int previous = d->step;
      d->step = static_cast<int>(wParam);
      return previous;
    }
    case PBM_STEPIT: {
      if (!d) return 0;
      int previous = d->position;
      int next = d->position + d->step;
      d->position = next > d->high ? d->low + (next - d->high) : clamp(next);  // wraps past the end
      return previous;
    }
    case PBM_GETRANGE:
      if (!d) return 0;
      if (lParam) *reinterpret_cast<PBRANGE*>(lParam) = {d->low, d->high};
      return wParam ? d->low : d->high;
    case PBM_GETPOS: return d ? d->position : 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
      if (d && d->high > d->low) {
        RECT done = client;
        done.right = client.left + (client.right - client.left) * (d->position - d->low) / (d->high - d->low);
        FillRect(dc, &done, GetSysColorBrush(COLOR_HIGHLIGHT));
      }
      EndPaint(window, &paint);
      return 0;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Scroll bars

void ApplyScrollInfo(SCROLLINFO& state, const SCROLLINFO& info) {
  if (info.fMask & SIF_RANGE) {
    state.nMin = info.nMin;
    state.nMax = info.nMax;
  }
  if (info.fMask & SIF_PAGE) state.nPage = info.nPage;
  if (info.fMask & SIF_POS) state.nPos = info.nPos;
  int top = state.nMax - std::max<int>(static_cast<int>(state.nPage) - 1, 0);
  state.nPos = std::clamp(state.nPos, state.nMin, std::max(state.nMin, top));
}

void ReadScrollInfo(const SCROLLINFO& state, SCROLLINFO& info) {
  if (info.fMask & SIF_RANGE) {
    info.nMin = state.nMin;
    info.nMax = state.nMax;
  }
  if (info.fMask & SIF_PAGE) info.nPage = state.nPage;
  if (info.fMask & SIF_POS) info.nPos = state.nPos;
  if (info.fMask & SIF_TRACKPOS) info.nTrackPos = state.nPos;
}

struct ScrollData {
  SCROLLINFO info{sizeof(SCROLLINFO), 0, 0, 0, 0, 0, 0};
};

LRESULT ScrollBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = DataOf<ScrollData>(window);
  switch (message) {
    case WM_CREATE: Attach<ScrollData>(window); return 0;
    case WM_NCDESTROY: Detach<ScrollData>(window); break;
    case SBM_SETPOS: {
      if (!d) return 0;
      int previous = d->info.nPos;
      SCROLLINFO change{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, static_cast<int>(wParam), 0};
      ApplyScrollInfo(d->info, change);
      return previous;
    }
    case SBM_GETPOS: return d ? d->info.nPos : 0;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      if (!d) return 0;
      SCROLLINFO change{sizeof(SCROLLINFO), SIF_RANGE, static_cast<int>(wParam), static_cast<int>(lParam), 0, 0, 0};
      ApplyScrollInfo(d->info, change);
      return d->info.nPos;
    }
    case SBM_GETRANGE:
      if (d && wParam) *reinterpret_cast<int*>(wParam) = d->info.nMin;
      if (d && lParam) *reinterpret_cast<int*>(lParam) = d->info.nMax;
      return 0;
    case SBM_SETSCROLLINFO:
      if (!d || !lParam) return 0;
      ApplyScrollInfo(d->info, *reinterpret_cast<const SCROLLINFO*>(lParam));
      return d->info.nPos;
    case SBM_GETSCROLLINFO:
      if (!d || !lParam) return FALSE;
      ReadScrollInfo(d->info, *reinterpret_cast<SCROLLINFO*>(lParam));
      return TRUE;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

struct WindowBars {
  std::mutex lock;
  std::map<HWND, std::array<SCROLLINFO, 2>> bars;
};

WindowBars& Bars() {
  static auto* bars = new WindowBars;
  return *bars;
}

// Desktop programs keep the dialog class's own name; on the device it is
// "Dialog".
bool g_desktopDialogClass = false;

bool RegisterOne(const char16_t* name, WNDPROC proc, int extra, HBRUSH background, UINT style) {
  WNDCLASSW existing;
  if (GetClassInfoW(nullptr, name, &existing)) return true;
  WNDCLASSW wc{};
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = extra;
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

void PaintText(HWND window, HFONT font, const std::u16string& text, UINT format, bool frame, int shift,
               bool face) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc) return;
  RECT client;
  GetClientRect(window, &client);
  if (face) FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(IsWindowEnabled(window) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  if (frame) {
    HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, client.left, client.top, client.right, client.bottom);
    SelectObject(dc, brush);
    InflateRect(&client, -2, -1);
  }
  client.left -= shift;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client, format);
  if (previous) SelectObject(dc, previous);
  EndPaint(window, &paint);
}

void EnsureClasses() {
  const HBRUSH face = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
  const HBRUSH white = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
  RegisterOne(u"#32770", DialogWndProc, DLGWINDOWEXTRA, face, CS_DBLCLKS);
  // Dialogs answer "#32770" on the desktop, "Dialog" on the device.
  const bool desktop = g_desktopDialogClass || qx::platform::InDesktopWorld();
  qx::window::SetClassAlias(u"#32770", desktop ? nullptr : u"Dialog");
  RegisterOne(WC_STATIC, StaticProc, sizeof(void*), nullptr, 0);
  RegisterOne(WC_BUTTON, ButtonProc, sizeof(void*), nullptr, CS_DBLCLKS);
  RegisterOne(WC_EDIT, EditProc, sizeof(void*), white, CS_DBLCLKS);
  RegisterOne(WC_LISTBOX, ListBoxProc, sizeof(void*), white, CS_DBLCLKS);
  RegisterOne(WC_COMBOBOX, ComboBoxProc, sizeof(void*), white, CS_DBLCLKS);
  RegisterOne(WC_LISTVIEW, ListViewProc, sizeof(void*), white, CS_DBLCLKS);
  RegisterOne(WC_TREEVIEW, TreeViewProc, sizeof(void*), white, CS_DBLCLKS);
  RegisterOne(WC_TABCONTROL, TabControlProc, sizeof(void*), face, 0);
  RegisterOne(WC_SCROLLBAR, ScrollBarProc, sizeof(void*), face, 0);
  RegisterOne(PROGRESS_CLASS, ProgressProc, sizeof(void*), face, 0);
}

void ForgetScrollBars(HWND window) {
  WindowBars& bars = Bars();
  std::lock_guard<std::mutex> hold(bars.lock);
  bars.bars.erase(window);
}

}  // namespace qx::ui

using namespace qx::ui;

void InitCommonControls() { EnsureClasses(); }

namespace {
// The controls exist as the device's system classes do.
struct SystemClassInstaller {
  SystemClassInstaller() { qx::window::SetSystemClassProvider(&EnsureClasses); }
} g_systemClassInstaller;
}  // namespace

namespace qx::ui {

void UseDesktopDialogClass(bool desktop) {
  g_desktopDialogClass = desktop;
  qx::window::SetClassAlias(u"#32770", desktop ? nullptr : u"Dialog");
}

}  // namespace qx::ui

int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (!info || !IsWindow(window)) return 0;
  if (bar == SB_CTL) return static_cast<int>(SendMessageW(window, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
  if (bar != SB_HORZ && bar != SB_VERT) return 0;
  WindowBars& bars = Bars();
  std::lock_guard<std::mutex> hold(bars.lock);
  SCROLLINFO& state = bars.bars[window][static_cast<size_t>(bar)];
  ApplyScrollInfo(state, *info);
  return state.nPos;
}

BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info) {
  if (!info || !IsWindow(window)) return FALSE;
  if (bar == SB_CTL) return SendMessageW(window, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)) ? TRUE : FALSE;
  if (bar != SB_HORZ && bar != SB_VERT) return FALSE;
  WindowBars& bars = Bars();
  std::lock_guard<std::mutex> hold(bars.lock);
  SCROLLINFO state{};
  auto found = bars.bars.find(window);
  if (found != bars.bars.end()) state = found->second[static_cast<size_t>(bar)];
  ReadScrollInfo(state, *info);
  return TRUE;
}

int SetScrollPos(HWND window, int bar, int position, BOOL redraw) {
  SCROLLINFO previous{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  GetScrollInfo(window, bar, &previous);
  SCROLLINFO change{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, position, 0};
  SetScrollInfo(window, bar, &change, redraw);
  return previous.nPos;
}

int GetScrollPos(HWND window, int bar) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(window, bar, &info) ? info.nPos : 0;
}

BOOL SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw) {
  SCROLLINFO change{sizeof(SCROLLINFO), SIF_RANGE, minimum, maximum, 0, 0, 0};
  SetScrollInfo(window, bar, &change, redraw);
  return TRUE;
}
