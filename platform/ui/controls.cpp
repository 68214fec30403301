// The simple controls: static, button, edit, progress bar, scroll bar;
// the scroll bars of windows; registration of every class of the module.
#include <algorithm>
#include <array>
#include <cwctype>
#include <map>
#include <mutex>

#include "platform/core/strings.h"
#include "platform/core/world.h"
#include "platform/com/global.h"
#include "platform/ui/control_base.h"
#include "platform/ui/richedit.h"
#include "platform/ui/header.h"
#include "platform/ui/listview.h"
#include "platform/ui/treeview.h"
#include "platform/ui/tabctrl.h"
#include "platform/ui/statusbar.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/trackbar.h"
#include "platform/ui/updown.h"
#include "platform/ui/tooltip.h"

namespace qx::ui {

// Window procedures for the static, button, edit, progress bar and scroll bar controls, with the
// painting and clipboard helpers behind them and the registration of the module's window classes.
// WM_CREATE attaches a state struct to the window's first extra slot, later messages look it up
// there, and WM_NCDESTROY deletes it, so a lookup can answer null. Drawing is left to WM_PAINT,
// which a change of state asks for with InvalidateRect. In the edit, typed, pasted and deleted
// text goes through ReplaceSelection and then EditChanged, which tells the parent last.
// EnsureClasses can run repeatedly and is handed to the window layer during static initialisation.
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TreeViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TabControlProc(HWND, UINT, WPARAM, LPARAM);

namespace {

// ---------------------------------------------------------------------------
// Static

struct StaticData {
  // Set by WM_SETFONT and not owned: nothing here deletes it, so the font must outlive the
  // control. Null leaves the DC's own font in place.
  HFONT font = nullptr;
  // A bitmap or an icon; the static's style tells which at paint time. The handle stays the
  // caller's: neither replacing it nor destroying the window deletes it.
  HANDLE image = nullptr;
};

// Statics that show no text: a picture (SS_BITMAP, SS_ICON), a filled
// rectangle or a frame. False for the kinds that show their text.
bool PaintStaticPicture(HWND window, HANDLE image) {
  const DWORD type = StyleOf(window) & SS_TYPEMASK;
  // SS_BLACKRECT to SS_WHITEFRAME are six consecutive values, three filled rectangles and then
  // three frames, and the three etched kinds follow one another too, so range checks pick them
  // out. The return has to come before BeginPaint, because PaintText opens the paint itself for
  // the kinds that show text.
  if (type != SS_BITMAP && type != SS_ICON && (type < SS_BLACKRECT || type > SS_WHITEFRAME) &&
      (type < SS_ETCHEDHORZ || type > SS_ETCHEDFRAME))
    return false;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  // Still true: this static is a picture, and false would send the caller on to paint its caption
  // as text.
  if (!dc) return true;
  RECT client;
  GetClientRect(window, &client);
  if (HBRUSH asked = ControlColours(window, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE)) FillRect(dc, &client, asked);
  // Indexed by the distance from the first style of a range, in the order black, grey, white:
  // SS_WHITEFRAME minus SS_BLACKFRAME is 2 and picks COLOR_WINDOW.
  static const int kColour[] = {COLOR_WINDOWFRAME, COLOR_BTNSHADOW, COLOR_WINDOW};
  if (type == SS_BITMAP || type == SS_ICON) {
    DrawImageCentred(dc, image, type == SS_ICON, client);
  } else if (type >= SS_BLACKRECT && type <= SS_WHITERECT) {
    FillRect(dc, &client, GetSysColorBrush(kColour[type - SS_BLACKRECT]));
  } else if (type >= SS_BLACKFRAME && type <= SS_WHITEFRAME) {
    FrameRect(dc, &client, GetSysColorBrush(kColour[type - SS_BLACKFRAME]));
  } else {
    const UINT sides = type == SS_ETCHEDHORZ ? BF_TOP : type == SS_ETCHEDVERT ? BF_LEFT : BF_RECT;
    DrawEdge(dc, &client, EDGE_ETCHED, sides);
  }
  EndPaint(window, &paint);
  return true;
}

LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: Attach<StaticData>(window); return 0;
    case WM_NCDESTROY: Detach<StaticData>(window); break;
    case WM_SETFONT: if (auto* d = DataOf<StaticData>(window)) d->font = reinterpret_cast<HFONT>(wParam); return 0;
    case WM_GETFONT: { auto* d = DataOf<StaticData>(window); return d ? reinterpret_cast<LRESULT>(d->font) : 0; }
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_ENABLE: InvalidateRect(window, nullptr, TRUE); return 0;  // its text greys or not
    case WM_LBUTTONUP:
      if ((StyleOf(window) & SS_NOTIFY) && IsWindowEnabled(window)) NotifyParent(window, STN_CLICKED);
      return 0;
    // DefWindowProcW stores the text, since StaticData holds none; WM_PAINT reads it back with
    // GetWindowTextW.
    case WM_SETTEXT: {
      LRESULT answer = DefWindowProcW(window, message, wParam, lParam);
      InvalidateRect(window, nullptr, TRUE);
      return answer;
    }
    // Answers the handle shown until now, so that the caller can free it once the static no longer
    // refers to it.
    case STM_SETIMAGE: {
      auto* d = DataOf<StaticData>(window);
      if (!d) return 0;
      HANDLE previous = d->image;
      d->image = reinterpret_cast<HANDLE>(lParam);
      InvalidateRect(window, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETIMAGE: { auto* d = DataOf<StaticData>(window); return d ? reinterpret_cast<LRESULT>(d->image) : 0; }
    case WM_PAINT: {
      auto* d = DataOf<StaticData>(window);
      if (PaintStaticPicture(window, d ? d->image : nullptr)) return 0;
      // The extra character is room for the terminator that GetWindowTextW writes; the resize then
      // cuts the string to what was copied. A text of 5 characters gets a buffer of 6 and ends
      // with size 5.
      std::u16string text(static_cast<size_t>(std::max(GetWindowTextLengthW(window), 0)) + 1, u'\0');
      text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
      DWORD style = StyleOf(window) & SS_TYPEMASK;
      // Left, centred and right texts wrap at the control's width; SS_LEFTNOWORDWRAP keeps to a
      // single line.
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
  // One of BST_UNCHECKED (0), BST_CHECKED (1) and BST_INDETERMINATE (2). Click and BM_SETCHECK
  // keep it in that range, which lets BM_GETSTATE put it in the low bits of its answer.
  UINT check = BST_UNCHECKED;
  // True from a press by mouse or Space until its release, or as BM_SETSTATE sets it. A release
  // counts as a click only while this is set.
  bool pushed = false;
  bool focused = false;
  HANDLE image = nullptr;
  // Taken from the wParam of BM_SETIMAGE, because the handle alone does not tell the painting code
  // which kind it is.
  bool imageIsIcon = false;
};

DWORD ButtonType(HWND window) { return StyleOf(window) & BS_TYPEMASK; }

// The common end of a mouse click, the Space key and BM_CLICK. The new check state is stored
// before BN_CLICKED goes out, so a parent that asks BM_GETCHECK in its handler gets the new value.
// BS_CHECKBOX, BS_3STATE and BS_RADIOBUTTON are not changed here: their parent sets the mark with
// BM_SETCHECK. A disabled button does nothing and sends nothing.
void Click(HWND window) {
  auto* d = DataOf<ButtonData>(window);
  if (!d || !IsWindowEnabled(window)) return;
  switch (ButtonType(window)) {
    // A third state left by BM_SETCHECK goes to checked, since BST_CHECKED alone turns to
    // unchecked.
    case BS_AUTOCHECKBOX: d->check = d->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
    // Goes round unchecked, checked, half: 0, 1, 2, and then (2 + 1) % 3 = 0 again.
    case BS_AUTO3STATE: d->check = (d->check + 1) % 3; break;
    case BS_AUTORADIOBUTTON: {
      // Checks itself and clears the other automatic radio buttons of its group.
      HWND parent = GetParent(window);
      HWND other = window;
      // Walks the group as a ring and stops on coming back to this button, or when no next item is
      // found. The others are cleared by message rather than through their state, so that they
      // repaint themselves.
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
  // SendMessageW returns once the parent has drawn, so the record on the stack and the DC hold for
  // the whole of WM_DRAWITEM. EndPaint has to wait until then.
  if (HWND parent = GetParent(window)) SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
  EndPaint(window, &paint);
}

// The types that PaintCheckButton draws. A type that is neither here nor a push button, group box
// or owner-drawn button is painted as plain text by WM_PAINT.
bool HasCheckMark(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
         type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// A disc of `side` pixels from (left, top), row by row.
void FillDisc(HDC dc, int left, int top, int side, HBRUSH brush) {
  // Distances in half pixels from the centre, so that an odd side's
  // centre is a pixel's middle.
  for (int row = 0; row < side; ++row) {
    // Twice the distance of the row's middle from the disc's centre. With side 11, row 0 gives 1 -
    // 11 = -10 and row 5 gives 0.
    const int dy = 2 * row + 1 - side;
    // The loop widens the row while the next pixel still lies within the circle. Side 11, row 0: 2
    // * 2 + 100 = 104 and 4 * 4 + 100 = 116 are within 121, 6 * 6 + 100 = 136 is not, so half ends
    // at 2.
    int half = 0;
    while ((2 * half + 2) * (2 * half + 2) + dy * dy <= side * side) ++half;
    // An odd side has a middle column of its own: side 11 with half 2 runs from left + 3 to left +
    // 8, five pixels. An even side with half 0 gives an empty span, which is not filled.
    RECT span{left + side / 2 - half, top + row, left + (side + 1) / 2 + half, top + row + 1};
    if (span.right > span.left) FillRect(dc, &span, brush);
  }
}

// A tick in a check box of `side` pixels at `top`: a short stroke down to
// the lower third, a long one up to the far corner, two pixels thick.
void DrawTick(HDC dc, int top, int side, HBRUSH ink) {
  // The numbers for side 11 and top 0: left 2, right 8, low 7, inner 2, and the turn of the tick
  // at 2 + 6 / 3 = 4.
  const int left = 2, right = side - 3, low = top + side - 4, inner = top + 2;
  const int turn = left + (right - left) / 3;
  for (int x = left; x <= right; ++x) {
    // Up to the turn the stroke falls one pixel a column; after it the stroke climbs from low to
    // inner, and the added half of the divisor rounds to the nearest pixel. With side 11 and top
    // 0, x = 2 to 8 gives y = 5, 6, 7, 6, 4, 3, 2. The max keeps the divisor from being zero in a
    // tiny box.
    const int y = x <= turn ? low - (turn - x) : low - ((x - turn) * (low - inner) + (right - turn) / 2) / std::max(1, right - turn);
    RECT dot{x, y - 1, x + 1, y + 1};
    FillRect(dc, &dot, ink);
  }
}

// A check box or radio button: its box at the left (round for a radio
// button), ticked while checked (a third state half filled), and its text
// after it.
void PaintCheckButton(HWND window, HFONT font, const std::u16string& text, UINT check, bool radio) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc) return;
  RECT client;
  GetClientRect(window, &client);
  if (HBRUSH asked = ControlColours(window, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE)) FillRect(dc, &client, asked);
  // Read after ControlColours, when the parent has had its say and a disabled control has been
  // greyed; the text is drawn in it further down.
  const COLORREF textColour = GetTextColor(dc);
  // The box follows the control's height between 5 and 11 pixels. A control 15 high gives 13, held
  // to 11, and the box stands at (15 - 11) / 2 = 2.
  const int side = std::clamp(static_cast<int>(client.bottom - client.top) - 2, 5, 11);
  const int top = (client.bottom - client.top - side) / 2;
  HBRUSH ink = GetSysColorBrush(IsWindowEnabled(window) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
  if (radio) {
    // Discs laid over one another make the ring and the dot, so their order matters: with side 11
    // they are 11, 9 and 5 pixels across.
    FillDisc(dc, 0, top, side, GetSysColorBrush(COLOR_WINDOWFRAME));
    FillDisc(dc, 1, top + 1, side - 2, GetSysColorBrush(COLOR_WINDOW));
    if (check != BST_UNCHECKED) FillDisc(dc, 3, top + 3, side - 6, ink);
  } else {
    // Rectangle fills with the selected brush as it draws the outline, which gives the box its
    // white inside. The old brush goes back before the paint ends.
    HGDIOBJ brush = SelectObject(dc, GetSysColorBrush(COLOR_WINDOW));
    Rectangle(dc, 0, top, side, top + side);
    SelectObject(dc, brush);
  }
  if (check == BST_INDETERMINATE && !radio) {
    // The lower half of the box, kept three pixels from its sides and bottom. With side 11 and top
    // 2 it covers x 3 to 8 and y (4 + 11) / 2 = 7 to 10.
    RECT box{3, (2 * top + side) / 2, side - 3, top + side - 3};
    FillRect(dc, &box, ink);
  } else if (check != BST_UNCHECKED && !radio) {
    DrawTick(dc, top, side, ink);
  }
  HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, textColour);
  client.left = side + 4;
  // DT_CALCRECT draws nothing but sets this copy to the text's extent, which the focus line needs.
  // `client` itself must stay whole for the real drawing.
  RECT drawn = client;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &drawn, DT_VCENTER | DT_SINGLELINE | DT_CALCRECT);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client, DT_VCENTER | DT_SINGLELINE);
  if (GetFocus() == window && text.empty()) {
    // No text to go round (a page's field, its words beside it on the
    // page): the focus line inside the box.
    RECT mark{2, top + 2, side - 2, top + side - 2};
    DrawFocusRect(dc, &mark);
  } else if (GetFocus() == window) {
    // The focus line round the text, where the text stands.
    const int height = drawn.bottom - drawn.top, top = (client.top + client.bottom - height) / 2;
    // One pixel wider than the text on both sides, but held to the client's right edge when the
    // text runs past it.
    RECT mark{drawn.left - 1, top, std::min(drawn.right + 1, client.right), top + height};
    DrawFocusRect(dc, &mark);
  }
  if (previous) SelectObject(dc, previous);
  EndPaint(window, &paint);
}

// A push button is a face of its own wherever it stands (over the terminal
// screen too): raised, sunk while pressed, a dark frame round the default
// button, a dotted line inside while it has the focus, and its picture
// (BM_SETIMAGE) or its text.
void PaintPushButton(HWND window, const ButtonData* d, const std::u16string& text) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc) return;
  RECT face;
  GetClientRect(window, &face);
  // The face keeps the button colour; the parent may still set the text's.
  ControlColours(window, dc, WM_CTLCOLORBTN, COLOR_BTNFACE);
  FillRect(dc, &face, GetSysColorBrush(COLOR_BTNFACE));
  if ((StyleOf(window) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
    // The dark frame takes one pixel, so the face shrinks before the edge is drawn. The content
    // and the focus line are derived from `face` and move in with it.
    FrameRect(dc, &face, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&face, -1, -1);
  }
  const bool pushed = d && d->pushed;
  DrawEdge(dc, &face, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  // The face less the two pixels of its edge. While pressed, the picture or text moves one pixel
  // right and down, so that it seems to sink with the face.
  RECT inside = face;
  InflateRect(&inside, -2, -2);
  if (pushed) OffsetRect(&inside, 1, 1);
  if (d && d->image) {
    DrawImageCentred(dc, d->image, d->imageIsIcon, inside);
  } else {
    HGDIOBJ previous = d && d->font ? SelectObject(dc, d->font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inside, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (previous) SelectObject(dc, previous);
  }
  if (d && d->focused && GetFocus() == window) {
    RECT mark = face;
    InflateRect(&mark, -3, -3);
    DrawFocusRect(dc, &mark);
  }
  EndPaint(window, &paint);
}

// A group box: an etched frame with its title across the top line.
void PaintGroupBox(HWND window, HFONT font, const std::u16string& text) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc) return;
  RECT client;
  GetClientRect(window, &client);
  HBRUSH asked = ControlColours(window, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE);
  HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
  SIZE extent{0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  RECT frame = client;
  frame.top += extent.cy / 2;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  if (!text.empty()) {
    // Wipes the frame's line behind the title, with two pixels to spare at both ends. For a title
    // 40 wide the fill runs from 6 to 50 and the text from 8 to 48. It has to follow DrawEdge, or
    // the line would cross the letters.
    RECT title{client.left + 6, client.top, client.left + 10 + extent.cx, client.top + extent.cy};
    FillRect(dc, &title, asked ? asked : GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    title.left += 2;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &title, DT_SINGLELINE);
  }
  if (previous) SelectObject(dc, previous);
  EndPaint(window, &paint);
}

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null before WM_CREATE has attached the state and again after WM_NCDESTROY, which is why the
  // cases below test it.
  auto* d = DataOf<ButtonData>(window);
  switch (message) {
    case WM_CREATE:
      Attach<ButtonData>(window);
      // A group box frames the controls inside it: the pointer goes to them.
      if (ButtonType(window) == BS_GROUPBOX)
        SetWindowLongW(window, GWL_EXSTYLE, GetWindowLongW(window, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
      return 0;
    case WM_NCDESTROY: Detach<ButtonData>(window); break;
    case WM_SETFONT: if (d) d->font = reinterpret_cast<HFONT>(wParam); return 0;
    case WM_GETFONT: return d ? reinterpret_cast<LRESULT>(d->font) : 0;
    // The dialog manager decides by this answer which button Enter presses, where the default mark
    // goes and how the arrow keys move among radio buttons. A group box answers as a static, since
    // it takes no input.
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
    case WM_SETTEXT: {
      // A new caption ("Cancel" back to "Test Key") shows at once.
      const LRESULT answer = DefWindowProcW(window, message, wParam, lParam);
      InvalidateRect(window, nullptr, TRUE);
      return answer;
    }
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
        // A value above BST_INDETERMINATE counts as checked, which keeps the state within the 0 to
        // 2 that the cycle in Click expects.
        d->check = static_cast<UINT>(wParam) > BST_INDETERMINATE ? BST_CHECKED : static_cast<UINT>(wParam);
        InvalidateRect(window, nullptr, TRUE);
      }
      return 0;
    // The check value and the two flags share one number without overlapping: a checked button
    // with the focus answers 1 | 8 = 9.
    case BM_GETSTATE:
      return d ? d->check | (d->pushed ? BST_PUSHED : 0) | (d->focused ? BST_FOCUS : 0) : 0;
    case BM_SETSTATE: if (d) d->pushed = wParam != 0; return 0;
    case BM_SETSTYLE:
      // Button styles live in the low word and are replaced; the high word, with window styles
      // such as WS_CHILD and WS_VISIBLE, is kept.
      SetWindowLongW(window, GWL_STYLE, static_cast<LONG>((StyleOf(window) & ~0xFFFFu) | (wParam & 0xFFFF)));
      if (lParam) InvalidateRect(window, nullptr, TRUE);
      return 0;
    // The button refers to the image without owning it. The earlier handle goes back to the
    // caller, who can free it.
    case BM_SETIMAGE:
    case STM_SETIMAGE: {  // kept for owner-drawn pictures too
      if (!d) return 0;
      HANDLE previous = d->image;
      d->image = reinterpret_cast<HANDLE>(lParam);
      d->imageIsIcon = wParam == IMAGE_ICON;
      InvalidateRect(window, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(previous);
    }
    case BM_GETIMAGE: return d ? reinterpret_cast<LRESULT>(d->image) : 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (d) d->focused = message == WM_SETFOCUS;
      // When the focus leaves, wParam names the window that gains it, so in both cases
      // MarkDefaultButton is given the window that holds the focus next.
      if (HWND parent = GetParent(window)) MarkDefaultButton(parent, message == WM_SETFOCUS ? window : reinterpret_cast<HWND>(wParam));
      InvalidateRect(window, nullptr, TRUE);
      if (StyleOf(window) & BS_NOTIFY) NotifyParent(window, message == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
      return 0;
    // A second press soon after the first is a press too, as a person
    // clicking a check box twice means it.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (d) d->pushed = true;
      InvalidateRect(window, nullptr, FALSE);
      SetFocus(window);
      return 0;
    case WM_LBUTTONUP:
      if (d && d->pushed) {
        // The pressed state has to end before Click: the parent's BN_CLICKED handler runs inside
        // that call and may open a dialog or destroy the button, after which `d` would be gone.
        // Nothing touches `d` once Click returns.
        d->pushed = false;
        InvalidateRect(window, nullptr, FALSE);
        Click(window);
      }
      return 0;
    // Space presses on the way down and clicks on the way up, as the mouse does. A key-up whose
    // key-down went to another window finds `pushed` false and does nothing.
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
      // Captions are drawn up to 255 characters, the buffer less its terminator.
      WCHAR text[256];
      GetWindowTextW(window, text, 256);
      DWORD type = ButtonType(window);
      if (HasCheckMark(type)) {
        PaintCheckButton(window, d ? d->font : nullptr, text, d ? d->check : BST_UNCHECKED,
                         type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
        return 0;
      }
      if (type == BS_GROUPBOX) {
        PaintGroupBox(window, d ? d->font : nullptr, text);
        return 0;
      }
      if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
        PaintPushButton(window, d, text);
        return 0;
      }
      PaintText(window, d ? d->font : nullptr, text, DT_VCENTER | DT_SINGLELINE, false);
      return 0;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Edit

constexpr size_t kDefaultEditLimit = 0x7FFE;

// Offsets count UTF-16 units of `text`, and both ends of the selection stay within its size. The
// selected part runs from the smaller to the larger end, because a drag or Shift with an arrow can
// take the caret in front of the anchor; equal ends mean that nothing is selected.
struct EditData {
  HFONT font = nullptr;
  // The real text, also while a password character is shown. Changes to it are followed by
  // MirrorText, which updates the window's own copy.
  std::u16string text;
  size_t selStart = 0;  // the anchor
  size_t selEnd = 0;    // the caret
  size_t limit = kDefaultEditLimit;
  // Zero shows the text as it is.
  WCHAR password = 0;
  bool modified = false;
  size_t firstColumn = 0;  // a single line scrolled so that the caret shows
  size_t firstLine = 0;    // the top line of a multi-line edit
  int scrollX = 0;         // pixels a multi-line edit without wrapping is scrolled sideways
  bool selecting = false;  // the mouse is drawing a selection
};

// The lines of an edit's text: offsets where each starts and ends (before
// its CR LF). A single-line edit is one line; a multi-line one without
// ES_AUTOHSCROLL also breaks its lines between words where they would
// pass its right side.
struct EditLine {
  size_t start;
  size_t end;
};

int TextWidth(HDC dc, const std::u16string& text, size_t from, size_t to);
RECT EditInside(HWND window);

// Worked out afresh on every call, so a result holds until the text, font, style or size changes.
// There is at least one line, even for an empty text; LineOfOffset and its callers index the
// result without checking for none. The offsets fit the edit's own text as well when the shown
// text is passed in, since both have the same length.
std::vector<EditLine> LinesOf(HWND window, HFONT font, const std::u16string& text) {
  std::vector<EditLine> lines;
  if (!(StyleOf(window) & ES_MULTILINE)) return {{0, text.size()}};
  // Without a DC nothing is measured and no soft breaks are made. ES_AUTOHSCROLL asks for just
  // that, and a failed GetDC ends the same way.
  HDC dc = (StyleOf(window) & ES_AUTOHSCROLL) ? nullptr : GetDC(window);
  HGDIOBJ previous = dc && font ? SelectObject(dc, font) : nullptr;
  const RECT inside = EditInside(window);
  const int width = std::max<int>(1, inside.right - inside.left);
  auto add = [&](size_t start, size_t end) {
    // Soft breaks after the last blank that keeps a piece within the width.
    while (dc && end > start && TextWidth(dc, text, start, end) > width) {
      // A piece holds at least one character, so the loop moves forward even when the edit is
      // narrower than a single letter.
      size_t cut = start + 1;
      // With one pixel a character and a width of 9, "one two three" sets cut to 4 and then to 8;
      // ten characters no longer fit, so the first piece is 0 to 8 and the rest, 8 to 13, fits
      // whole. The blank stays at the end of the piece before the break.
      for (size_t i = start + 1; i < end && TextWidth(dc, text, start, i) <= width; ++i)
        if (text[i - 1] == u' ') cut = i;
      if (cut == start + 1)  // one long word: as much of it as fits
        while (cut < end && TextWidth(dc, text, start, cut + 1) <= width) ++cut;
      lines.push_back({start, cut});
      start = cut;
    }
    lines.push_back({start, end});
  };
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == u'\n') {
      add(start, i > start && text[i - 1] == u'\r' ? i - 1 : i);
      start = i + 1;
    }
  // The last line has no break behind it. A text that ends with a break gets an empty line here,
  // where the caret can stand.
  add(start, text.size());
  if (previous) SelectObject(dc, previous);
  if (dc) ReleaseDC(window, dc);
  return lines;
}

size_t LineOfOffset(const std::vector<EditLine>& lines, size_t offset) {
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    if (offset < lines[i + 1].start) return i;
  return lines.size() - 1;
}

// What the edit shows: the text, or as many password characters.
std::u16string Shown(const EditData& d) {
  // One password character for every character of the text keeps offsets the same in both, so the
  // selection and the caret need no conversion.
  return d.password ? std::u16string(d.text.size(), d.password) : d.text;
}

int TextWidth(HDC dc, const std::u16string& text, size_t from, size_t to) {
  if (to <= from) return 0;
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, text.c_str() + from, static_cast<int>(to - from), &size);
  return size.cx;
}

// The inside of the edit, within its frame.
RECT EditInside(HWND window) {
  RECT inside;
  GetClientRect(window, &inside);
  InflateRect(&inside, -2, -1);
  return inside;
}

// A DC with the edit's font, for measuring.
struct EditDc {
  // Members are initialised in the order of their declarations below, not of this list: `previous`
  // uses `dc`, so `dc` has to stay declared before it.
  explicit EditDc(HWND w, HFONT font) : window(w), dc(GetDC(w)), previous(dc && font ? SelectObject(dc, font) : nullptr) {}
  ~EditDc() {
    if (previous) SelectObject(dc, previous);
    if (dc) ReleaseDC(window, dc);
  }
  HWND window;
  HDC dc;
  HGDIOBJ previous;
};

int LineHeightOf(HDC dc) {
  TEXTMETRICW metric{};
  GetTextMetricsW(dc, &metric);
  // At least 1, because callers divide by it.
  return std::max<int>(1, metric.tmHeight);
}

// A multi-line edit's vertical bar shows its lines: the range all of them,
// the page those that fit, the position the top line.
void ShowEditLines(HWND window, EditData& d, size_t lines, size_t visible) {
  // With 20 lines and 8 visible the top line is 12 at most. The limit holds for an edit without a
  // bar too, since painting and hit tests start from firstLine.
  d.firstLine = std::min(d.firstLine, lines > visible ? lines - visible : 0);
  if (!(StyleOf(window) & WS_VSCROLL)) return;
  // The range counts lines from 0 and the page is what fits: for 20 lines and 8 visible, 0 to 19
  // with a page of 8, so the thumb stops at 12, the same last top line as above.
  SCROLLINFO bar{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, static_cast<int>(std::max<size_t>(lines, 1) - 1),
                 static_cast<UINT>(visible), static_cast<int>(d.firstLine), 0};
  SetScrollInfo(window, SB_VERT, &bar, TRUE);
}

// WM_VSCROLL: lines, pages and the thumb move the top line; the caret
// stays where it is.
void ScrollEditBy(HWND window, EditData& d, WPARAM request) {
  EditDc measure(window, d.font);
  if (!measure.dc || !(StyleOf(window) & ES_MULTILINE)) return;
  const RECT inside = EditInside(window);
  const size_t lines = LinesOf(window, d.font, Shown(d)).size();
  const size_t visible = std::max<size_t>(1, static_cast<size_t>((inside.bottom - inside.top) / LineHeightOf(measure.dc)));
  const intptr_t last = static_cast<intptr_t>(lines > visible ? lines - visible : 0);
  intptr_t top = static_cast<intptr_t>(d.firstLine);
  switch (LOWORD(request)) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= static_cast<intptr_t>(visible); break;
    case SB_PAGEDOWN: top += static_cast<intptr_t>(visible); break;
    case SB_THUMBTRACK:
    // The bar's range counts lines, so the thumb's place in the high word is already a line
    // number.
    case SB_THUMBPOSITION: top = HIWORD(request); break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = last; break;
    default: return;
  }
  d.firstLine = static_cast<size_t>(std::clamp<intptr_t>(top, 0, last));
  ShowEditLines(window, d, lines, visible);
  InvalidateRect(window, nullptr, TRUE);
}

// Lines that do not wrap run past the right side: the widest one's width.
bool ScrollsSideways(HWND window) {
  // Both styles are needed. A multi-line edit without ES_AUTOHSCROLL wraps and has nothing to the
  // side, and a single line scrolls by firstColumn instead of pixels.
  return (StyleOf(window) & (ES_MULTILINE | ES_AUTOHSCROLL)) == (ES_MULTILINE | ES_AUTOHSCROLL);
}

int WidestLine(HDC dc, const std::u16string& shown, const std::vector<EditLine>& lines) {
  int widest = 0;
  for (const EditLine& line : lines) widest = std::max(widest, TextWidth(dc, shown, line.start, line.end));
  return widest;
}

// A multi-line edit's horizontal bar: the range the widest line (and the
// caret's room after it), the page the inside's width, the position how
// far it is scrolled.
void ShowEditColumns(HWND window, EditData& d, int widest, int width) {
  // The extra pixel is for the caret behind the widest line: 300 pixels of text in an inside of
  // 200 can be scrolled by 101. When the widest line shrinks, an old scrollX is pulled back here.
  d.scrollX = std::clamp(d.scrollX, 0, std::max(0, widest + 1 - width));
  if (!(StyleOf(window) & WS_HSCROLL)) return;
  SCROLLINFO bar{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(widest, 0),
                 static_cast<UINT>(std::max(width, 1)), d.scrollX, 0};
  SetScrollInfo(window, SB_HORZ, &bar, TRUE);
}

// WM_HSCROLL: a character's width, a page and the thumb move the text
// sideways; the caret stays where it is.
void ScrollEditSideways(HWND window, EditData& d, WPARAM request) {
  EditDc measure(window, d.font);
  if (!measure.dc || !ScrollsSideways(window)) return;
  const RECT inside = EditInside(window);
  const int width = std::max<int>(1, inside.right - inside.left);
  const std::u16string shown = Shown(d);
  const int widest = WidestLine(measure.dc, shown, LinesOf(window, d.font, shown));
  // The width of an "x" in the edit's font stands for one character's step, at least one pixel so
  // that the arrows move something.
  const int step = std::max(1, TextWidth(measure.dc, u"x", 0, 1));
  int x = d.scrollX;
  switch (LOWORD(request)) {
    case SB_LINELEFT: x -= step; break;
    case SB_LINERIGHT: x += step; break;
    case SB_PAGELEFT: x -= width; break;
    case SB_PAGERIGHT: x += width; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: x = HIWORD(request); break;
    case SB_LEFT: x = 0; break;
    case SB_RIGHT: x = widest; break;
    default: return;
  }
  // This may lie outside the range for a moment. ShowEditColumns limits it, which also brings the
  // `widest` of SB_RIGHT back to the last useful place.
  d.scrollX = x;
  ShowEditColumns(window, d, widest, width);
  InvalidateRect(window, nullptr, TRUE);
}

// Scrolls so that the caret shows: sideways on a single line, by lines in
// a multi-line edit, and sideways too when its lines do not wrap.
void ScrollToCaret(HWND window, EditData& d) {
  EditDc measure(window, d.font);
  if (!measure.dc) return;
  const RECT inside = EditInside(window);
  const std::u16string shown = Shown(d);
  const auto lines = LinesOf(window, d.font, shown);
  const size_t line = LineOfOffset(lines, d.selEnd);
  if (StyleOf(window) & ES_MULTILINE) {
    const size_t visible = std::max<size_t>(1, static_cast<size_t>((inside.bottom - inside.top) / LineHeightOf(measure.dc)));
    if (line < d.firstLine) d.firstLine = line;
    if (line >= d.firstLine + visible) d.firstLine = line + 1 - visible;
    ShowEditLines(window, d, lines.size(), visible);
    if (ScrollsSideways(window)) {
      const int width = std::max<int>(1, inside.right - inside.left);
      const int caret = TextWidth(measure.dc, shown, lines[line].start, d.selEnd);
      if (caret < d.scrollX) d.scrollX = caret;
      // Puts the caret on the last column of the inside: a width of 200 and a caret at 250 give
      // 51, and 250 - 51 = 199.
      if (caret > d.scrollX + width - 1) d.scrollX = caret - (width - 1);
      ShowEditColumns(window, d, WidestLine(measure.dc, shown, lines), width);
    }
    return;
  }
  // A single line scrolls by whole characters. A caret left of the view becomes the first shown
  // column; for one on the right, columns are dropped from the left until the text up to the caret
  // fits, with one pixel of the width kept for the caret.
  if (d.selEnd < d.firstColumn) d.firstColumn = d.selEnd;
  const int width = std::max<int>(1, inside.right - inside.left - 1);
  while (d.firstColumn < d.selEnd && TextWidth(measure.dc, shown, d.firstColumn, d.selEnd) > width) ++d.firstColumn;
  if (d.firstColumn > shown.size()) d.firstColumn = shown.size();
}

// The offset nearest a client point.
size_t OffsetAt(HWND window, EditData& d, POINT at) {
  EditDc measure(window, d.font);
  // Without a DC nothing can be measured, and the caret stays where it is.
  if (!measure.dc) return d.selEnd;
  const RECT inside = EditInside(window);
  const std::u16string shown = Shown(d);
  const auto lines = LinesOf(window, d.font, shown);
  const bool multi = (StyleOf(window) & ES_MULTILINE) != 0;
  // A point above the inside counts as the first visible line, and one below the text is brought
  // to the last line by the next statement. A drag can supply both.
  size_t line = multi ? d.firstLine + static_cast<size_t>(std::max<LONG>(0, at.y - inside.top) / LineHeightOf(measure.dc)) : 0;
  line = std::min(line, lines.size() - 1);
  const size_t from = multi ? lines[line].start : std::min(d.firstColumn, shown.size());
  // Adding scrollX turns the point's place in the view into a distance from the start of the line.
  // A single line needs none, since it is measured from its first shown column.
  const int x = at.x - inside.left + (multi ? d.scrollX : 0);
  for (size_t i = from; i < lines[line].end; ++i) {
    // The nearer side of a character wins: one that reaches from 10 to 16 is split at 13, so x =
    // 12 lands before it and x = 13 after it.
    const int left = TextWidth(measure.dc, shown, from, i), right = TextWidth(measure.dc, shown, from, i + 1);
    if (x < (left + right) / 2) return i;
  }
  return lines[line].end;
}

// The double click's idea of a word. The Ctrl moves split at blanks and breaks instead, so "a-b"
// is one word to Ctrl+Right while a double click picks out the "a", the "-" or the "b".
bool IsWordCharacter(char16_t c) { return std::iswalnum(c) || c == u'_'; }

// The word moves of Ctrl with the arrows, Backspace and Delete: words are
// runs between blanks, and a line break is a stop of its own.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// One character on from `at`, or back from it: a line's CR LF is one step,
// so that the caret never stands between them.
size_t NextCharacter(const std::u16string& text, size_t at) {
  if (at >= text.size()) return text.size();
  // `compare` clips its count at the end of the text, so the last character needs no test of its
  // own. In "a\r\nb" the step from 1 goes to 3.
  return at + (text.compare(at, 2, u"\r\n") == 0 ? 2 : 1);
}
size_t PreviousCharacter(const std::u16string& text, size_t at) {
  at = std::min(at, text.size());
  if (at == 0) return 0;
  // The mirror of NextCharacter: in "a\r\nb" the step back from 3 goes to 1.
  return at - (at >= 2 && text.compare(at - 2, 2, u"\r\n") == 0 ? 2 : 1);
}

// The start of the next word, or the start of the next line.
size_t NextWordStart(const std::u16string& text, size_t at) {
  at = std::min(at, text.size());
  // On a break the move goes over it to the next line and past the blanks that line starts with.
  // Elsewhere it passes the rest of the word and the blanks behind it: "foo  bar" from 0 goes to 3
  // and then to 5.
  if (at < text.size() && IsBreak(text[at])) {
    at += text.compare(at, 2, u"\r\n") == 0 ? 2 : 1;
  } else {
    while (at < text.size() && !IsBlank(text[at]) && !IsBreak(text[at])) ++at;
  }
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

// The start of the word before the caret (or the one it is in), or the
// end of the line before.
size_t PreviousWordStart(const std::u16string& text, size_t at) {
  at = std::min(at, text.size());
  while (at > 0 && IsBlank(text[at - 1])) --at;
  // The blanks before the caret have been passed. A break in front of them ends the move at the
  // end of the line above: "a\r\n  b" from 5 goes to 3 and then to 1. Otherwise the move goes on
  // to the start of the word: "foo bar  " from 9 goes to 7 and then to 4.
  if (at > 0 && IsBreak(text[at - 1])) return at >= 2 && text.compare(at - 2, 2, u"\r\n") == 0 ? at - 2 : at - 1;
  while (at > 0 && !IsBlank(text[at - 1]) && !IsBreak(text[at - 1])) --at;
  return at;
}

// The edit's own look: its text from the scrolled place, the selection in
// the highlight colours while it has the focus, and the caret.
void PaintEdit(HWND window, EditData& d) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc) return;
  RECT client;
  GetClientRect(window, &client);
  const bool readOnly = (StyleOf(window) & ES_READONLY) || !IsWindowEnabled(window);
  // A read-only or disabled edit is coloured as a static, as on the desktop.
  HBRUSH asked = ControlColours(window, dc, readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, COLOR_WINDOW);
  FillRect(dc, &client, asked ? asked : GetSysColorBrush(readOnly ? COLOR_BTNFACE : COLOR_WINDOW));
  // With the null brush Rectangle draws the frame alone and leaves the background that was just
  // filled.
  HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, client.left, client.top, client.right, client.bottom);
  SelectObject(dc, brush);
  HGDIOBJ previous = d.font ? SelectObject(dc, d.font) : nullptr;
  const RECT inside = EditInside(window);
  const std::u16string shown = Shown(d);
  const auto lines = LinesOf(window, d.font, shown);
  const bool multi = (StyleOf(window) & ES_MULTILINE) != 0;
  const int height = LineHeightOf(dc);
  const bool focused = GetFocus() == window;
  const size_t from = std::min(d.selStart, d.selEnd), to = std::max(d.selStart, d.selEnd);
  const COLORREF textColour = GetTextColor(dc);
  SetBkMode(dc, TRANSPARENT);
  for (size_t i = multi ? d.firstLine : 0; i < lines.size(); ++i) {
    const int y = inside.top + static_cast<int>(i - (multi ? d.firstLine : 0)) * height;
    if (y >= inside.bottom) break;
    // A multi-line edit draws its lines whole and shifts them by scrollX; a single line starts at
    // its first shown column instead.
    const size_t start = multi ? lines[i].start : std::min(d.firstColumn, shown.size()), end = lines[i].end;
    const int left = inside.left - (multi ? d.scrollX : 0);
    // An offset outside this line's shown part is brought to its nearer end, so the x stays on the
    // line.
    auto xOf = [&](size_t offset) { return left + TextWidth(dc, shown, start, std::clamp(offset, start, end)); };
    SetTextColor(dc, textColour);
    // The whole line is drawn in the plain colour first. The selected part is then filled over and
    // drawn again, clipped to its band, so that letters cut by the band's edges show both colours.
    ExtTextOutW(dc, left, y, ETO_CLIPPED, &inside, shown.c_str() + start, static_cast<UINT>(end - start), nullptr);
    // The part of the selection that lies on this line, empty when a is not below b. A selection
    // of 3 to 10 on a line of 6 to 14 gives 6 to 10.
    const size_t a = std::max(from, start), b = std::min(to, end);
    if (focused && a < b) {
      RECT band{std::max<LONG>(xOf(a), inside.left), y, std::min<LONG>(xOf(b), inside.right),
                std::min<LONG>(y + height, inside.bottom)};
      FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      ExtTextOutW(dc, xOf(a), y, ETO_CLIPPED, &band, shown.c_str() + a, static_cast<UINT>(b - a), nullptr);
    }
    // LineOfOffset names a single line, so at a soft break, where one piece ends and the next
    // begins, the caret is drawn once, at the start of the next piece.
    if (focused && LineOfOffset(lines, d.selEnd) == i) {
      // Held one pixel inside the right edge, so that a caret behind a full line still shows.
      const LONG x = std::min<LONG>(xOf(d.selEnd), inside.right - 1);
      RECT caret{x, y, x + 1, std::min<LONG>(y + height, inside.bottom)};
      FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
  }
  if (previous) SelectObject(dc, previous);
  EndPaint(window, &paint);
}

// The caret moved or the selection changed: shown at once.
void EditMoved(HWND window, EditData& d) {
  ScrollToCaret(window, d);
  InvalidateRect(window, nullptr, TRUE);
}

void EditChanged(HWND window, EditData& d);
bool ReplaceSelection(HWND window, EditData& d, std::u16string insert);

// Cut, copy and paste as the edit's keys and messages do them. A password
// is never copied out; a single-line edit takes a pasted text up to its
// first line break.
void EditClipboard(HWND window, EditData& d, UINT message) {
  const size_t from = std::min(d.selStart, d.selEnd), to = std::max(d.selStart, d.selEnd);
  const bool readOnly = (StyleOf(window) & ES_READONLY) != 0;
  // Cutting from a read-only edit copies and deletes nothing, and cutting a password does neither.
  // WM_CLEAR puts nothing on the clipboard, so it may delete from a password edit too.
  if ((message == WM_COPY || message == WM_CUT) && from < to && !d.password)
    PutOnClipboard(window, d.text.substr(from, to - from));
  if ((message == WM_CUT || message == WM_CLEAR) && from < to && !readOnly && (message == WM_CLEAR || !d.password)) {
    if (ReplaceSelection(window, d, u"")) EditChanged(window, d);
  }
  if (message == WM_PASTE && !readOnly) {
    std::u16string text = ClipboardText(window);
    // Without a break find_first_of answers npos, and substr then keeps the whole text.
    if (!(StyleOf(window) & ES_MULTILINE)) text = text.substr(0, text.find_first_of(u"\r\n"));
    if (!text.empty() && ReplaceSelection(window, d, text)) EditChanged(window, d);
  }
  EditMoved(window, d);
}

// Called once `text` has its new value. The mirrored copy, the modified flag and the scrolling are
// brought up to date first and the parent is told last: its handlers run inside these sends and
// may read the text or change it again, so nothing uses `d` after them.
void EditChanged(HWND window, EditData& d) {
  MirrorText(window, d.text);
  d.modified = true;
  ScrollToCaret(window, d);
  InvalidateRect(window, nullptr, TRUE);
  NotifyParent(window, EN_UPDATE);
  NotifyParent(window, EN_CHANGE);
}

// Replaces the selection with `insert`, as much of it as the limit leaves
// room for; false when nothing could go in.
bool ReplaceSelection(HWND window, EditData& d, std::u16string insert) {
  size_t from = std::min(d.selStart, d.selEnd), to = std::max(d.selStart, d.selEnd);
  // What stays when the selection is gone, so selected characters make room for new ones. With a
  // limit of 10 and 8 characters of which 2 are selected, 6 are kept and an insert of 6 is cut to
  // 4.
  size_t kept = d.text.size() - (to - from);
  if (kept + insert.size() > d.limit) {
    insert.resize(d.limit > kept ? d.limit - kept : 0);
    NotifyParent(window, EN_MAXTEXT);
    // With a selection the replacement goes on even when the insert was cut to nothing: the
    // selected text is then deleted.
    if (insert.empty() && from == to) return false;
  }
  d.text.replace(from, to - from, insert);
  d.selStart = d.selEnd = from + insert.size();
  return true;
}

// The messages about lines, which count the lines as the edit shows them
// (a multi-line edit that wraps counts each piece). -1 for an index or a
// line stands for the caret's line.
LRESULT EditLineMessage(HWND window, EditData& d, UINT message, WPARAM wParam, LPARAM lParam) {
  const bool multi = (StyleOf(window) & ES_MULTILINE) != 0;
  const auto lines = LinesOf(window, d.font, Shown(d));
  const size_t caret = std::min(d.selStart, d.selEnd);
  // Going through int brings back the sign: a 32-bit -1 that arrives as a large value in a 64-bit
  // wParam is negative again.
  const auto index = static_cast<intptr_t>(static_cast<int>(wParam));
  switch (message) {
    case EM_LINEFROMCHAR:
      return static_cast<LRESULT>(LineOfOffset(lines, index < 0 ? caret : std::min<size_t>(static_cast<size_t>(index), d.text.size())));
    case EM_LINEINDEX: {
      const size_t line = index < 0 ? LineOfOffset(lines, d.selEnd) : static_cast<size_t>(index);
      return line < lines.size() ? static_cast<LRESULT>(lines[line].start) : -1;
    }
    // wParam is a character's offset here, not a line number. The answer is the length of the line
    // that holds it, without its break; a single-line edit answers the length of its text.
    case EM_LINELENGTH: {
      if (!multi) return static_cast<LRESULT>(d.text.size());
      const size_t offset = index < 0 ? caret : std::min<size_t>(static_cast<size_t>(index), d.text.size());
      const EditLine& line = lines[LineOfOffset(lines, offset)];
      return static_cast<LRESULT>(line.end - line.start);
    }
    // For a single line this is the first shown column, since it has no lines to count.
    case EM_GETFIRSTVISIBLELINE: return static_cast<LRESULT>(multi ? d.firstLine : d.firstColumn);
    case EM_LINESCROLL: {
      if (!multi) return FALSE;
      EditDc measure(window, d.font);
      const RECT inside = EditInside(window);
      const size_t visible = measure.dc ? std::max<size_t>(1, static_cast<size_t>((inside.bottom - inside.top) / LineHeightOf(measure.dc))) : 1;
      const intptr_t last = static_cast<intptr_t>(lines.size() > visible ? lines.size() - visible : 0);
      // lParam counts lines, negative ones upward, and the clamp stops the move at the first and
      // the last top line.
      const intptr_t top = static_cast<intptr_t>(d.firstLine) + static_cast<LONG>(lParam);
      d.firstLine = static_cast<size_t>(std::clamp<intptr_t>(top, 0, last));
      ShowEditLines(window, d, lines.size(), visible);
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    }
    default: return 0;
  }
}

LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = DataOf<EditData>(window);
  switch (message) {
    case WM_CREATE: {
      // Refreshes the pointer, which was looked up before there was any state.
      d = Attach<EditData>(window);
      if (StyleOf(window) & ES_PASSWORD) d->password = u'*';
      auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // The name can be a resource number instead of a pointer to text, and such a value must not
      // be read as a string.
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
      // The old offsets may lie past the end of the new text, so they are reset before
      // ScrollToCaret measures with them.
      d->selStart = d->selEnd = 0;
      // A text set from outside does not count as an edit by the person. This is where the case
      // differs from EditChanged, which sets the flag.
      d->modified = false;
      ScrollToCaret(window, *d);
      InvalidateRect(window, nullptr, TRUE);
      NotifyParent(window, EN_UPDATE);
      NotifyParent(window, EN_CHANGE);
      return TRUE;
    }
    case WM_GETTEXT: return d ? CopyText(d->text, reinterpret_cast<WCHAR*>(lParam), wParam) : 0;
    case WM_GETTEXTLENGTH: return d ? static_cast<LRESULT>(d->text.size()) : 0;
    case WM_GETDLGCODE: return EditDialogCode(window, lParam);
    case EM_LIMITTEXT:
      // Zero asks for the largest limit. A text that is already longer is left as it is; the limit
      // applies to what is set or inserted afterwards.
      if (d) d->limit = wParam ? static_cast<size_t>(wParam) : 0x7FFFFFFE;
      return 0;
    case EM_GETLIMITTEXT: return d ? static_cast<LRESULT>(d->limit) : 0;
    case EM_SETSEL: {
      if (!d) return 0;
      auto start = static_cast<intptr_t>(static_cast<int>(wParam)), end = static_cast<intptr_t>(static_cast<int>(lParam));
      size_t size = d->text.size();
      if (start < 0) {
        // A negative start drops the selection and leaves the caret where it was.
        d->selStart = d->selEnd = d->selEnd;
      } else {
        // The start becomes the anchor and the end the caret, in whichever order they come. Both
        // are held to the text's size, and a negative end means the end of the text, so 0 and -1
        // select everything.
        d->selStart = std::min<size_t>(static_cast<size_t>(start), size);
        d->selEnd = end < 0 ? size : std::min<size_t>(static_cast<size_t>(end), size);
      }
      EditMoved(window, *d);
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
    // The lines as shown: a wrapping edit counts each piece.
    case EM_GETLINECOUNT: return d ? static_cast<LRESULT>(LinesOf(window, d->font, Shown(*d)).size()) : 1;
    // No earlier text is kept, so there is nothing to undo.
    case EM_CANUNDO:
    case EM_UNDO: return 0;
    case EM_EMPTYUNDOBUFFER: return 0;
    case EM_SCROLLCARET:
      if (d) EditMoved(window, *d);
      return 0;
    case WM_VSCROLL:
      if (d) ScrollEditBy(window, *d, wParam);
      return 0;
    case WM_MOUSEWHEEL:
      // Three lines a notch, as lists scroll; the caret stays.
      if (!d || !(StyleOf(window) & ES_MULTILINE)) break;
      // The minus makes a turn forward scroll up: one notch is 120, and -120 / 120 * 3 = -3 lines.
      EditLineMessage(window, *d, EM_LINESCROLL, 0, -static_cast<SHORT>(HIWORD(wParam)) / WHEEL_DELTA * 3);
      return 0;
    case WM_HSCROLL:
      if (d) ScrollEditSideways(window, *d, wParam);
      return 0;
    case EM_LINEFROMCHAR:
    case EM_LINEINDEX:
    case EM_LINELENGTH:
    case EM_GETFIRSTVISIBLELINE:
    case EM_LINESCROLL: return d ? EditLineMessage(window, *d, message, wParam, lParam) : 0;
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
      if (d) EditClipboard(window, *d, message);
      return 0;
    case WM_CHAR: {
      if (!d) return 0;
      WCHAR c = static_cast<WCHAR>(wParam);
      // Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+V.
      if (c == 0x01) {
        d->selStart = 0;
        d->selEnd = d->text.size();
        EditMoved(window, *d);
        return 0;
      }
      if (c == 0x03 || c == 0x18 || c == 0x16) {
        EditClipboard(window, *d, c == 0x03 ? WM_COPY : c == 0x18 ? WM_CUT : WM_PASTE);
        return 0;
      }
      // This test comes after Ctrl+A and the clipboard keys because they work in a read-only edit
      // too; EditClipboard looks at the style itself before it deletes or pastes.
      if (StyleOf(window) & ES_READONLY) return 0;
      // Backspace takes the character before the caret; Ctrl+Backspace
      // (0x7F) the word before it, never a character of its own.
      if (c == u'\b' || c == 0x7F) {
        // Without a selection the anchor is moved back over what is to go, and ReplaceSelection
        // then removes it as if it had been selected. Ctrl+Backspace looks for the word in the
        // shown text, so a password masked with asterisks goes as one run. At the start of the
        // text nothing is selected and nothing happens.
        if (d->selStart == d->selEnd && d->selStart > 0)
          d->selStart =
              c == u'\b' ? PreviousCharacter(d->text, d->selStart) : PreviousWordStart(Shown(*d), d->selStart);
        if (d->selStart != d->selEnd && ReplaceSelection(window, *d, u"")) EditChanged(window, *d);
        return 0;
      }
      if (c == u'\r') {
        // Enter is stored as CR LF, the pair that LinesOf leaves out of a line and the caret moves
        // cross in one step. A single-line edit swallows the key.
        if ((StyleOf(window) & ES_MULTILINE) && ReplaceSelection(window, *d, u"\r\n")) EditChanged(window, *d);
        return 0;
      }
      // The remaining control characters, such as those that other Ctrl+letter keys make, are
      // dropped and do not enter the text.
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
      const bool control = GetKeyState(VK_CONTROL) < 0;
      // Movement starts from the caret's end of the selection, whichever side of the anchor it is
      // on.
      size_t caret = d->selEnd;
      switch (wParam) {
        case VK_INSERT:
          // Ctrl+Insert copies, Shift+Insert pastes.
          if (control && !extend) EditClipboard(window, *d, WM_COPY);
          else if (extend && !control) EditClipboard(window, *d, WM_PASTE);
          return 0;
        case VK_DELETE:
          // Shift+Delete cuts a selection.
          if (extend && !control && d->selStart != d->selEnd) {
            EditClipboard(window, *d, WM_CUT);
            return 0;
          }
          if (StyleOf(window) & ES_READONLY) return 0;
          // Ctrl+Delete takes the rest of the caret's line (at its end, the
          // line break).
          if (d->selStart == d->selEnd && control) {
            const auto lines = LinesOf(window, d->font, Shown(*d));
            // At the line's end this leaves the selection empty, and the next test then takes the
            // break: in "ab\r\ncd" Ctrl+Delete at 0 takes "ab" and at 2 the CR LF.
            d->selEnd = lines[LineOfOffset(lines, d->selEnd)].end;
          }
          if (d->selStart == d->selEnd) d->selEnd = NextCharacter(d->text, d->selEnd);
          if (d->selStart != d->selEnd && ReplaceSelection(window, *d, u"")) EditChanged(window, *d);
          return 0;
        case VK_LEFT:
          caret = control ? PreviousWordStart(Shown(*d), caret) : PreviousCharacter(d->text, caret);
          break;
        case VK_RIGHT:
          caret = control ? NextWordStart(Shown(*d), caret) : NextCharacter(d->text, caret);
          break;
        case VK_HOME:
        case VK_END:
          // Ctrl+Home and Ctrl+End go to the start and the end of the text.
          if (control) {
            caret = wParam == VK_HOME ? 0 : d->text.size();
            break;
          }
          [[fallthrough]];
        case VK_UP:
        case VK_DOWN: {
          // Home and End keep to the caret's line; Up and Down change
          // lines at the same column, as far as the line reaches.
          const auto lines = LinesOf(window, d->font, d->text);
          const size_t line = LineOfOffset(lines, caret);
          if (wParam == VK_HOME) caret = lines[line].start;
          else if (wParam == VK_END) caret = lines[line].end;
          else if ((wParam == VK_UP && line == 0) || (wParam == VK_DOWN && line + 1 >= lines.size())) return 0;
          else {
            const EditLine& to = lines[wParam == VK_UP ? line - 1 : line + 1];
            // The column is counted in characters, not pixels: from the end of "hello", column 5,
            // Down to "hi" stops at its end, column 2.
            caret = std::min(to.start + (caret - lines[line].start), to.end);
          }
          break;
        }
        default: return 0;
      }
      // The caret moves, and the anchor follows it unless Shift is held, so a plain arrow drops
      // the selection and Shift stretches it.
      d->selEnd = caret;
      if (!extend) d->selStart = caret;
      EditMoved(window, *d);
      return 0;
    }
    case WM_SETFOCUS:
      if (d && !(StyleOf(window) & ES_MULTILINE)) {
        // A single-line edit selects everything on getting the focus, so that typing replaces its
        // contents; a multi-line one keeps its selection.
        d->selStart = 0;
        d->selEnd = d->text.size();
      }
      NotifyParent(window, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // A drag ends with the focus and lets the pointer go: held on, it
      // would take every click after it.
      if (d && d->selecting) {
        d->selecting = false;
        if (GetCapture() == window) ReleaseCapture();
      }
      InvalidateRect(window, nullptr, TRUE);  // the selection and caret go
      NotifyParent(window, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN: {
      // The focus comes first: WM_SETFOCUS makes a single-line edit select everything, and the
      // click's own caret must be placed after that or it would be lost.
      SetFocus(window);
      if (!d) return 0;
      // A click places the caret (Shift: extends the selection to it); a
      // drag selects.
      const size_t at = OffsetAt(window, *d, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
      d->selEnd = at;
      if (!(wParam & MK_SHIFT)) d->selStart = at;
      d->selecting = true;
      // The capture keeps the moves and the release coming when the pointer leaves the edit.
      // Coordinates can then be negative, which is why they are cast to short when read.
      SetCapture(window);
      EditMoved(window, *d);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (d && d->selecting) {
        d->selEnd = OffsetAt(window, *d, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        EditMoved(window, *d);
      }
      return 0;
    case WM_LBUTTONUP:
      if (d && d->selecting) {
        d->selecting = false;
        if (GetCapture() == window) ReleaseCapture();
      }
      return 0;
    case WM_LBUTTONDBLCLK: {
      if (!d) return 0;
      // The word under the pointer (a run of letters, digits and "_", or
      // the one other character there).
      size_t at = OffsetAt(window, *d, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
      const std::u16string shown = Shown(*d);
      // A pointer behind the last character counts as being on it. In an empty text start and end
      // both come out as 0.
      if (at >= shown.size() && at > 0) --at;
      size_t start = at, end = std::min(at + 1, shown.size());
      if (at < shown.size() && IsWordCharacter(shown[at])) {
        while (start > 0 && IsWordCharacter(shown[start - 1])) --start;
        while (end < shown.size() && IsWordCharacter(shown[end])) ++end;
      }
      d->selStart = start;
      d->selEnd = end;
      EditMoved(window, *d);
      return 0;
    }
    case WM_SETCURSOR:
      SetCursor(LoadCursorW(nullptr, IDC_IBEAM));
      return TRUE;
    case WM_ENABLE: InvalidateRect(window, nullptr, TRUE); return 0;
    case WM_PAINT:
      // Without state there is nothing to draw, but the update region still has to be validated,
      // or WM_PAINT would be sent again and again.
      if (d) PaintEdit(window, *d);
      else ValidateRect(window, nullptr);
      return 0;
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
  // The ends are sorted first, because std::clamp needs its lower bound not above the upper one
  // and the range messages accept both orders. The lambda reads `d`, so it may be called only
  // after a null check.
  auto clamp = [&](int value) { return std::clamp(value, std::min(d->low, d->high), std::max(d->low, d->high)); };
  switch (message) {
    case WM_CREATE: Attach<ProgressData>(window); return 0;
    case WM_NCDESTROY: Detach<ProgressData>(window); break;
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      if (!d) return 0;
      LRESULT previous = MAKELONG(d->low, d->high);
      // PBM_SETRANGE packs both ends into lParam as unsigned 16-bit words; PBM_SETRANGE32 has a
      // whole parameter for each end.
      if (message == PBM_SETRANGE) {
        d->low = LOWORD(lParam);
        d->high = HIWORD(lParam);
      } else {
        d->low = static_cast<int>(wParam);
        d->high = static_cast<int>(lParam);
      }
      // A position outside the new range is pulled to its nearer end, so that the filled part
      // cannot run beyond the bar.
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
      // In 0 to 100 with position 95 and step 10, next is 105, five past the end, and the bar
      // starts over at 5. A negative step does not wrap but stops at the low end.
      d->position = next > d->high ? d->low + (next - d->high) : clamp(next);  // wraps past the end
      return previous;
    }
    case PBM_GETRANGE:
      if (!d) return 0;
      if (lParam) *reinterpret_cast<PBRANGE*>(lParam) = {d->low, d->high};
      // wParam chooses which end is answered: nonzero the low one, zero the high one. The record
      // behind lParam, when given, gets both.
      return wParam ? d->low : d->high;
    case PBM_GETPOS: return d ? d->position : 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
      // An empty or reversed range leaves the bar unfilled, which also keeps zero out of the
      // division.
      if (d && d->high > d->low) {
        RECT done = client;
        // Multiplied before it is divided, or whole-number division would lose the fraction: a bar
        // 200 wide at 25 of 100 is filled to 200 * 25 / 100 = 50, while 25 / 100 by itself is 0.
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
      // The mask marks the position as the one field that counts; the zeros beside it are fillers,
      // not a new range or page.
      SCROLLINFO change{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, static_cast<int>(wParam), 0};
      qx::window::ApplyScrollInfo(d->info, change);
      if (lParam) InvalidateRect(window, nullptr, TRUE);
      return previous;
    }
    case SBM_GETPOS: return d ? d->info.nPos : 0;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      if (!d) return 0;
      SCROLLINFO change{sizeof(SCROLLINFO), SIF_RANGE, static_cast<int>(wParam), static_cast<int>(lParam), 0, 0, 0};
      qx::window::ApplyScrollInfo(d->info, change);
      if (message == SBM_SETRANGEREDRAW) InvalidateRect(window, nullptr, TRUE);
      return d->info.nPos;
    }
    case SBM_GETRANGE:
      if (d && wParam) *reinterpret_cast<int*>(wParam) = d->info.nMin;
      if (d && lParam) *reinterpret_cast<int*>(lParam) = d->info.nMax;
      return 0;
    case SBM_SETSCROLLINFO:
      if (!d || !lParam) return 0;
      qx::window::ApplyScrollInfo(d->info, *reinterpret_cast<const SCROLLINFO*>(lParam));
      if (wParam) InvalidateRect(window, nullptr, TRUE);
      return d->info.nPos;
    case SBM_GETSCROLLINFO:
      if (!d || !lParam) return FALSE;
      qx::window::ReadScrollInfo(d->info, *reinterpret_cast<SCROLLINFO*>(lParam));
      return TRUE;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_ENABLE: InvalidateRect(window, nullptr, TRUE); return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      if (d) DrawScrollBar(dc, client, (StyleOf(window) & SBS_VERT) != 0, d->info, IsWindowEnabled(window) != FALSE);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Arrows, pages and the thumb, told to the parent as its own bars are.
      RECT bar;
      // The bar's rectangle is in screen coordinates, so the click, which arrives relative to the
      // control, is converted to match before TrackScrollBar gets both.
      GetWindowRect(window, &bar);
      POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      ClientToScreen(window, &at);
      qx::window::TrackScrollBar(GetParent(window), window, bar, (StyleOf(window) & SBS_VERT) != 0, at);
      return 0;
    }
    case WM_KEYDOWN: {
      // -1 stands for a key that does not scroll; 0 cannot, since SB_LINEUP is 0. Such keys go on
      // to DefWindowProcW.
      int request = -1;
      switch (wParam) {
        case VK_UP: case VK_LEFT: request = SB_LINEUP; break;
        case VK_DOWN: case VK_RIGHT: request = SB_LINEDOWN; break;
        case VK_PRIOR: request = SB_PAGEUP; break;
        case VK_NEXT: request = SB_PAGEDOWN; break;
        case VK_HOME: request = SB_TOP; break;
        case VK_END: request = SB_BOTTOM; break;
      }
      if (request < 0) break;
      const UINT notify = (StyleOf(window) & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
      // The key does not move the bar's own position: the request goes to the parent, which can
      // answer with SBM_SETPOS or SBM_SETSCROLLINFO. The control's handle in lParam sets the
      // message apart from one sent by the parent's own bars, and SB_ENDSCROLL closes the request
      // as the end of a mouse scroll would.
      SendMessageW(GetParent(window), notify, MAKEWPARAM(request, 0), reinterpret_cast<LPARAM>(window));
      SendMessageW(GetParent(window), notify, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(window));
      return 0;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Desktop programs keep the dialog class's own name; on the device it is
// "Dialog".
bool g_desktopDialogClass = false;

bool RegisterOne(const char16_t* name, WNDPROC proc, int extra, HBRUSH background, UINT style) {
  WNDCLASSW existing;
  // A class that is already known is left as it is, which is what lets EnsureClasses run any
  // number of times.
  if (GetClassInfoW(nullptr, name, &existing)) return true;
  WNDCLASSW wc{};
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = extra;
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  // A class that appeared between the check and the registration, say from another thread, counts
  // as success too.
  return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

// Clipboard text for the edit: CF_UNICODETEXT, up to its terminator.
std::u16string ClipboardText(HWND window) {
  std::u16string text;
  if (!OpenClipboard(window)) return text;
  if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
    // The block's size bounds the reading, so a text without a terminator is not read past its
    // end. A block can also be larger than its text, and then the terminator stops the loop.
    const SIZE_T size = GlobalSize(block) / sizeof(char16_t);
    if (const auto* at = static_cast<const char16_t*>(GlobalLock(block))) {
      for (size_t i = 0; i < size && at[i]; ++i) text.push_back(at[i]);
      GlobalUnlock(block);
    }
  }
  CloseClipboard();
  return text;
}

void PutOnClipboard(HWND window, const std::u16string& text) {
  // The block is allocated and filled before the clipboard is opened, so a failed allocation
  // leaves the old contents alone. The extra character is the terminator that CF_UNICODETEXT
  // requires.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
  auto* at = block ? static_cast<char16_t*>(GlobalLock(block)) : nullptr;
  if (!at) {
    if (block) GlobalFree(block);
    return;
  }
  std::copy(text.begin(), text.end(), at);
  at[text.size()] = 0;
  GlobalUnlock(block);
  if (!OpenClipboard(window)) {
    GlobalFree(block);
    return;
  }
  EmptyClipboard();
  // Once SetClipboardData succeeds the block belongs to the system and must not be freed here; on
  // failure it is still ours. The same rule makes the failed open above free it.
  if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
  CloseClipboard();
}

// Registers a class once, with no extra bytes. Its windows therefore have no slot for Attach and
// DataOf; a control that keeps its state there has to go through RegisterOne.
void EnsureClass(const char16_t* name, WNDPROC proc, HBRUSH background) {
  WNDCLASSW known;
  if (GetClassInfoW(nullptr, name, &known)) return;
  WNDCLASSW cls{};
  cls.lpfnWndProc = proc;
  cls.lpszClassName = name;
  cls.hbrBackground = background;
  RegisterClassW(&cls);
}

int FontHeight(HWND window, HFONT font) {
  HDC dc = GetDC(window);
  if (!dc) return 1;
  HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICW metric{};
  GetTextMetricsW(dc, &metric);
  if (previous) SelectObject(dc, previous);
  ReleaseDC(window, dc);
  // At least 1, so that the result can be divided by; the same answer is given when no DC is to be
  // had. A null font measures the font the DC comes with.
  return std::max<int>(1, metric.tmHeight);
}

HBRUSH ControlColours(HWND window, HDC dc, UINT message, int background) {
  // The defaults are set before the parent is asked, so its handler can replace them in the DC. A
  // null result means that the parent named no brush, or that there is no parent, and the caller
  // chooses the fill.
  SetTextColor(dc, GetSysColor(IsWindowEnabled(window) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  SetBkColor(dc, GetSysColor(background));
  HWND parent = GetParent(window);
  LRESULT brush = parent ? SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window)) : 0;
  // A disabled control stays grey whatever colour its parent likes.
  if (!IsWindowEnabled(window)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  return reinterpret_cast<HBRUSH>(brush);
}

void DrawImageCentred(HDC dc, HANDLE image, bool icon, const RECT& area) {
  if (!image) return;
  BITMAP size{};
  HBITMAP bitmap = static_cast<HBITMAP>(image);
  ICONINFO parts{};
  if (icon) {
    // GetIconInfo makes new bitmaps that belong to the caller; both are deleted at the end. When
    // it fails there is nothing to delete yet, so returning here leaks nothing.
    if (!GetIconInfo(static_cast<HICON>(image), &parts)) return;
    bitmap = parts.hbmColor;
  }
  if (GetObjectW(bitmap, sizeof size, &size)) {
    // Centred within the area, which need not start at 0: for an area from 10 to 50 and a picture
    // 16 wide, x is (10 + 50 - 16) / 2 = 22. A picture larger than the area starts outside it.
    const int x = (area.left + area.right - size.bmWidth) / 2, y = (area.top + area.bottom - size.bmHeight) / 2;
    if (icon) {
      DrawIconEx(dc, x, y, static_cast<HICON>(image), 0, 0, 0, nullptr, DI_NORMAL);
    } else {
      HDC source = CreateCompatibleDC(dc);
      HGDIOBJ previous = SelectObject(source, bitmap);
      BitBlt(dc, x, y, size.bmWidth, size.bmHeight, source, 0, 0, SRCCOPY);
      // The bitmap has to leave the memory DC before that is deleted; the handle belongs to the
      // caller, who may select it elsewhere.
      SelectObject(source, previous);
      DeleteDC(source);
    }
  }
  if (icon) {
    DeleteObject(parts.hbmColor);
    DeleteObject(parts.hbmMask);
  }
}

FacePaint::FacePaint(HWND window, HFONT font) : window_(window) {
  dc = BeginPaint(window, &paint_);
  if (!dc) return;
  GetClientRect(window, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  previous_ = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
}

FacePaint::~FacePaint() {
  // With a failed BeginPaint there is no paint to end. Otherwise the old font goes back first,
  // since the DC is given up with EndPaint.
  if (!dc) return;
  if (previous_) SelectObject(dc, previous_);
  EndPaint(window_, &paint_);
}

void PaintText(HWND window, HFONT font, const std::u16string& text, UINT format, bool frame, int shift,
               bool face, UINT colourMessage) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc) return;
  RECT client;
  GetClientRect(window, &client);
  // Called even when the face is filled with the button colour, because the parent may still set
  // the text's colour in the DC. Without a face and without a brush from the parent, nothing is
  // filled and the background stays as it was erased.
  HBRUSH asked = ControlColours(window, dc, colourMessage, face ? COLOR_BTNFACE : COLOR_WINDOW);
  if (face) FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  else if (asked) FillRect(dc, &client, asked);
  HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  // The null brush keeps Rectangle from painting over the background, and the text area then
  // shrinks to stay clear of the frame.
  if (frame) {
    HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, client.left, client.top, client.right, client.bottom);
    SelectObject(dc, brush);
    InflateRect(&client, -2, -1);
  }
  // Applied after the frame is drawn, so a sideways scroll moves the text and leaves the frame in
  // place.
  client.left -= shift;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client, format);
  if (previous) SelectObject(dc, previous);
  EndPaint(window, &paint);
}

// Registers every class of the module and sets the name that dialogs answer to. Existing classes
// are skipped, so repeated calls are cheap, but the alias is set anew each time from the current
// flag and world.
void EnsureClasses() {
  // A class background may be a system colour's index plus one in place of a brush handle; the one
  // keeps index 0 from looking like a null brush.
  const HBRUSH face = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
  const HBRUSH white = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
  RegisterOne(u"#32770", DialogWndProc, DLGWINDOWEXTRA, face, CS_DBLCLKS);
  // Dialogs answer "#32770" on the desktop, "Dialog" on the device.
  const bool desktop = g_desktopDialogClass || qx::platform::InDesktopWorld();
  qx::window::SetClassAlias(u"#32770", desktop ? nullptr : u"Dialog");
  // The extra bytes are the slot for the pointer that Attach stores. Without them the control
  // would have nowhere to keep its state.
  RegisterOne(WC_STATIC, StaticProc, sizeof(void*), nullptr, 0);
  RegisterOne(WC_BUTTON, ButtonProc, sizeof(void*), nullptr, CS_DBLCLKS);
  // CS_DBLCLKS is needed for the double click that selects a word: without it a second quick press
  // arrives as another WM_LBUTTONDOWN.
  RegisterOne(WC_EDIT, EditProc, sizeof(void*), white, CS_DBLCLKS);
  RegisterOne(WC_LISTBOX, ListBoxProc, sizeof(void*), white, CS_DBLCLKS);
  RegisterOne(WC_COMBOBOX, ComboBoxProc, sizeof(void*), white, CS_DBLCLKS);
  RegisterOne(WC_LISTVIEW, ListViewProc, sizeof(void*), white, CS_DBLCLKS);
  RegisterOne(WC_TREEVIEW, TreeViewProc, sizeof(void*), white, CS_DBLCLKS);
  RegisterOne(WC_HEADERW, HeaderProc, sizeof(void*), face, CS_DBLCLKS);
  RegisterOne(WC_TABCONTROL, TabControlProc, sizeof(void*), face, 0);
  RegisterOne(TOOLBARCLASSNAMEW, ToolbarProc, sizeof(void*), face, CS_DBLCLKS);
  RegisterOne(TOOLTIPS_CLASSW, TooltipProc, sizeof(void*), nullptr, 0);
  RegisterOne(STATUSCLASSNAMEW, StatusBarProc, sizeof(void*), face, CS_DBLCLKS);
  RegisterOne(UPDOWN_CLASSW, UpDownProc, sizeof(void*), face, CS_DBLCLKS);
  RegisterOne(TRACKBAR_CLASSW, TrackbarProc, sizeof(void*), face, 0);
  RegisterOne(WC_SCROLLBAR, ScrollBarProc, sizeof(void*), face, 0);
  RegisterOne(PROGRESS_CLASS, ProgressProc, sizeof(void*), face, 0);
  EnsureRichEditClass();
}

}  // namespace qx::ui

using namespace qx::ui;

void InitCommonControls() { EnsureClasses(); }

namespace {
// The controls exist as the device's system classes do.
struct SystemClassInstaller {
  // Runs while static objects are initialised, before main. It hands over the address of
  // EnsureClasses and registers nothing itself, so it does not depend on other static objects
  // being ready for a registration.
  SystemClassInstaller() { qx::window::SetSystemClassProvider(&EnsureClasses); }
} g_systemClassInstaller;
}  // namespace

namespace qx::ui {

void UseDesktopDialogClass(bool desktop) {
  // The flag is kept for later runs of EnsureClasses, which would otherwise set the alias back,
  // and the alias is changed at once for classes that are registered already.
  g_desktopDialogClass = desktop;
  qx::window::SetClassAlias(u"#32770", desktop ? nullptr : u"Dialog");
}

}  // namespace qx::ui

