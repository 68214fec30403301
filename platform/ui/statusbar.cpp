// The status bar: parts, texts, simple mode, its place at the bottom of
// its parent, painting.
#include "platform/ui/statusbar.h"

#include <algorithm>
#include <vector>

#include "platform/ui/control_base.h"
#include "platform/ui/toolbar.h"

namespace qx::ui {
namespace {

// Keeps a bar of text parts along the bottom of a parent window and answers the messages that
// fill, measure and draw it. StatusBarProc holds one StatusData for each window: messages change
// that state, then ask for a repaint, and Paint later reads it through PartRect and DrawPart.
// Whatever can change the height also goes through Place, which moves the window itself. Simple
// mode is a flag beside the parts, so switching it loses no text.
constexpr size_t kMaxParts = 256;
constexpr size_t kMaxText = 1024;

// right is the part's right edge in client pixels, and a negative one means the end of the bar.
// The left edge is not stored: it is the right edge of the part before.
struct Part {
  int right = -1;
  std::u16string text;
  UINT kind = 0;  // SBT_ bits
};

// parts starts with one element and SB_SETPARTS refuses a count of zero, so parts[0] can be used
// without a test. WM_CREATE and WM_SETTEXT rely on that.
struct StatusData {
  HFONT font = nullptr;
  std::vector<Part> parts{Part{}};
  bool simple = false;
  Part simpleText;
  int minHeight = 0;
};

// The font height plus 6 pixels for edges and spacing, or minHeight when that is larger: a
// 13-pixel font gives 19, and with a minimum of 24 the bar is 24 high.
int Height(HWND window, const StatusData& d) { return std::max(FontHeight(window, d.font) + 6, d.minHeight); }

// The rectangle of part `index` (simple mode: the whole bar).
RECT PartRect(HWND window, const StatusData& d, int index) {
  RECT client;
  GetClientRect(window, &client);
  if (d.simple) return client;
  // With edges 100, 200, -1 in a bar 300 wide, the parts run 0-100, 100-200 and 200-300. A part
  // that follows one with the edge -1 starts at 0, because max lifts the negative value.
  const int left = index == 0 ? 0 : std::max(0, d.parts[static_cast<size_t>(index - 1)].right);
  int right = d.parts[static_cast<size_t>(index)].right;
  if (right < 0 || right > client.right) right = client.right;
  // Edges that run backwards give a part of zero width instead of an inverted rectangle.
  return RECT{left, client.top + 2, std::max(left, right), client.bottom};
}

// Sizes the bar to its parent's client width and its own Height. With CCS_NORESIZE or no parent it
// leaves the window where the program put it.
void Place(HWND window, const StatusData& d) {
  const DWORD style = StyleOf(window);
  HWND parent = GetParent(window);
  if (!parent || (style & CCS_NORESIZE)) return;
  RECT area;
  GetClientRect(parent, &area);
  const int height = Height(window, d);
  // Here the bar keeps its own top-left corner and only takes the new size. GetWindowRect answers
  // in screen coordinates while a child is placed in its parent's, hence the conversion.
  if (style & CCS_NOPARENTALIGN) {
    RECT own;
    GetWindowRect(window, &own);
    POINT at{own.left, own.top};
    ScreenToClient(parent, &at);
    SetWindowPos(window, nullptr, at.x, at.y, area.right - area.left, height, SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  // In a parent 400 high, a bar of 19 has its top at 381.
  SetWindowPos(window, nullptr, 0, area.bottom - height, area.right - area.left, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// rect is a copy, so the shrinking below does not reach the caller. The text is drawn with
// DT_NOPREFIX, which shows an ampersand as it is.
void DrawPart(HDC dc, const Part& part, RECT rect) {
  if (!(part.kind & SBT_NOBORDERS)) DrawEdge(dc, &rect, (part.kind & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
  InflateRect(&rect, -3, -1);
  // Text after one tab is centred, after two right-aligned.
  std::u16string text = part.text;
  UINT align = DT_LEFT;
  // At most two tabs are counted and removed; a third stays in the text. "\t\tLn 5" becomes "Ln
  // 5", aligned right.
  size_t tabs = 0;
  while (tabs < 2 && tabs < text.size() && text[tabs] == u'\t') ++tabs;
  if (tabs) {
    text.erase(0, tabs);
    align = tabs == 1 ? DT_CENTER : DT_RIGHT;
  }
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | align);
}

void Paint(HWND window, const StatusData& d) {
  FacePaint painting(window, d.font);
  if (!painting) return;
  HDC dc = painting.dc;
  const RECT client = painting.client;
  // The simple text takes the place of the parts, and PartRect gives the whole client area for it
  // whatever the index.
  if (d.simple) {
    DrawPart(dc, d.simpleText, PartRect(window, d, 0));
  } else {
    for (size_t i = 0; i < d.parts.size(); ++i) DrawPart(dc, d.parts[i], PartRect(window, d, static_cast<int>(i)));
  }
  if (StyleOf(window) & SBARS_SIZEGRIP) {
    // Three pairs of diagonal lines in the corner.
    HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ old = SelectObject(dc, dark);
    for (int n = 0; n < 3; ++n) {
      // The offsets are 4, 8 and 12 pixels from the corner. Each light line lies one pixel further
      // out than its dark one, which gives the grooves their relief.
      const int offset = 4 + n * 4;
      SelectObject(dc, dark);
      MoveToEx(dc, client.right - 1, client.bottom - offset, nullptr);
      LineTo(dc, client.right - offset, client.bottom - 1);
      SelectObject(dc, light);
      MoveToEx(dc, client.right - 1, client.bottom - offset - 1, nullptr);
      LineTo(dc, client.right - offset - 1, client.bottom - 1);
    }
    // The old pen goes back first, since a pen must not be deleted while it is selected into a
    // device context.
    SelectObject(dc, old);
    DeleteObject(light);
    DeleteObject(dark);
  }
}

}  // namespace

LRESULT StatusBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = DataOf<StatusData>(window);
  switch (message) {
    case WM_CREATE: {
      // d was read before there was any state, so it is set again from Attach before use.
      d = Attach<StatusData>(window);
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      if (create && create->lpszName) d->parts[0].text = BoundedText(create->lpszName, kMaxText);
      Place(window, *d);
      return 0;
    }
    case WM_NCDESTROY: Detach<StatusData>(window); break;
    case WM_SETFONT:
      if (d) d->font = reinterpret_cast<HFONT>(wParam);
      if (d) Place(window, *d);
      return 0;
    case WM_GETFONT: return d ? reinterpret_cast<LRESULT>(d->font) : 0;
    case WM_SETTEXT:
      if (d) {
        d->parts[0].text = BoundedText(reinterpret_cast<const WCHAR*>(lParam), kMaxText);
        InvalidateRect(window, nullptr, TRUE);
      }
      // Goes on to DefWindowProcW, so the window's own text is set along with the first part.
      break;
    case WM_SIZE:
      // The parent passes its own WM_SIZE on: the bar keeps to its bottom.
      if (d) Place(window, *d);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case SB_SETPARTS: {
      const size_t count = static_cast<size_t>(wParam);
      auto* edges = reinterpret_cast<const int*>(lParam);
      if (!d || !edges || count == 0 || count > kMaxParts) return FALSE;
      // Parts that remain keep their text and kind; added ones start empty. The edges are then
      // written for all of them.
      d->parts.resize(count);
      for (size_t i = 0; i < count; ++i) d->parts[i].right = edges[i];
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    }
    case SB_GETPARTS: {
      if (!d) return 0;
      auto* edges = reinterpret_cast<int*>(lParam);
      const size_t room = static_cast<size_t>(wParam);
      // Fills no more than the caller's room but returns the full count: with 4 parts and room for
      // 2, two edges are written and 4 is returned. A null array just asks for the count.
      for (size_t i = 0; edges && i < room && i < d->parts.size(); ++i) edges[i] = d->parts[i].right;
      return static_cast<LRESULT>(d->parts.size());
    }
    case SB_SETTEXTW: {
      if (!d) return FALSE;
      // The low byte of wParam is the part and the next byte its SBT_ bits: 0x0201 is part 1 with
      // SBT_POPOUT. SB_SIMPLEID is tested before the part list, so 255 means the simple text.
      const size_t index = LOBYTE(LOWORD(wParam));
      Part* part = index == SB_SIMPLEID ? &d->simpleText : index < d->parts.size() ? &d->parts[index] : nullptr;
      if (!part) return FALSE;
      part->kind = static_cast<UINT>(wParam) & 0xFF00;
      part->text = BoundedText(reinterpret_cast<const WCHAR*>(lParam), kMaxText);
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    }
    case SB_GETTEXTW:
    case SB_GETTEXTLENGTHW: {
      if (!d) return 0;
      const size_t index = LOBYTE(LOWORD(wParam));
      const Part* part = index == SB_SIMPLEID ? &d->simpleText : index < d->parts.size() ? &d->parts[index] : nullptr;
      if (!part) return 0;
      // The caller's buffer must hold the text: SB_GETTEXTLENGTH first.
      if (message == SB_GETTEXTW && lParam) CopyText(part->text, reinterpret_cast<WCHAR*>(lParam), part->text.size() + 1);
      // The length is in the low word and the SBT_ bits in the high word, for both messages.
      return MAKELONG(static_cast<WORD>(part->text.size()), static_cast<WORD>(part->kind));
    }
    case SB_SIMPLE:
      if (!d) return 0;
      d->simple = wParam != 0;
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case SB_ISSIMPLE: return d && d->simple;
    case SB_SETMINHEIGHT:
      if (d) {
        d->minHeight = std::clamp(static_cast<int>(wParam), 0, 500);
        Place(window, *d);
      }
      return 0;
    case SB_GETBORDERS: {
      auto* borders = reinterpret_cast<int*>(lParam);
      if (!borders) return FALSE;
      borders[0] = 0;
      // The same 2 pixels that PartRect leaves above the parts; change them together.
      borders[1] = 2;
      borders[2] = 2;
      return TRUE;
    }
    case SB_GETRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      const int index = static_cast<int>(wParam);
      // In simple mode the index is not checked, because the whole bar is the answer.
      if (!d || !rect || (!d->simple && (index < 0 || static_cast<size_t>(index) >= d->parts.size()))) return FALSE;
      *rect = PartRect(window, *d, d->simple ? 0 : index);
      return TRUE;
    }
    case WM_PAINT:
      // Without state the default procedure still validates the window; otherwise WM_PAINT would
      // keep coming.
      if (d) Paint(window, *d);
      else DefWindowProcW(window, message, wParam, lParam);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace qx::ui

HWND CreateStatusWindowW(LONG style, LPCWSTR text, HWND parent, UINT id) {
  // Comes first so that the window class is registered when CreateWindowExW looks it up.
  InitCommonControls();
  HINSTANCE instance = parent ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)) : nullptr;
  // The size of 100 x 20 is provisional: WM_CREATE calls Place, which fits the bar to its parent
  // unless the style forbids it. For a child window the menu argument carries its id.
  return CreateWindowExW(0, STATUSCLASSNAMEW, text, static_cast<DWORD>(style) | WS_CHILD, 0, 0, 100, 20, parent,
                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), instance, nullptr);
}
