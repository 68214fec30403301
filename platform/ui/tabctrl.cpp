// The tab control: items, selection with the parent's consent, one
// scrolled row or wrapped rows, stylus and arrow keys, painting.
#include "platform/ui/tabctrl.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/control_base.h"

namespace qx::ui {
namespace {

// Runs a tab control whose geometry is never stored: Arrange works out the rectangles afresh from
// the items, font, style and window size whenever painting, hit testing or a message needs them.
// TabControlProc changes the TabData of its window, then invalidates either the strip of tabs or
// the whole window. Clicks, keys and TCM_SETCURFOCUS pass through Choose, which asks the parent
// before changing the selection and tells it afterwards. Changes that can alter the strip's height
// must also renew the window region through KeepPointerToStrip, or clicks and drawing are cut at
// the old height.
constexpr int kPadX = 6;        // text to tab edge
constexpr int kMinTabWidth = 24;
constexpr int kArrowWidth = 16;  // each of the two scroll arrows

struct TabItem {
  std::u16string text;
  int image = -1;
  LPARAM param = 0;
  DWORD state = 0;
};

// current and focus are item indexes, or -1 for none, and have to be moved along when items are
// inserted or deleted. The font handle is only borrowed: nothing here deletes it.
struct TabData {
  HFONT font = nullptr;
  std::vector<TabItem> items;
  int current = -1;
  int focus = -1;
  int first = 0;  // first tab shown in one scrolled row
  // Zero means not set. The height counts whenever it is above zero, the width only with
  // TCS_FIXEDWIDTH.
  int fixedWidth = 0, fixedHeight = 0;
  bool hasFocus = false;
};

DWORD Style(HWND window) { return StyleOf(window); }
bool Multiline(HWND window) { return (Style(window) & TCS_MULTILINE) != 0; }
bool Bottom(HWND window) { return (Style(window) & TCS_BOTTOM) != 0; }

// The floor of 8 pixels keeps a row usable when the font reports a tiny height.
int TextHeight(HWND window, const TabData& d) { return std::max<int>(FontHeight(window, d.font), 8); }

int RowHeight(HWND window, const TabData& d) {
  return d.fixedHeight > 0 ? d.fixedHeight : TextHeight(window, d) + 6;
}

// The text extent plus padding on both sides, but at least kMinTabWidth: a 40-pixel text gives 52,
// a 5-pixel one gives 24 rather than 17.
int TabWidth(HWND window, const TabData& d, const TabItem& item) {
  if (d.fixedWidth > 0 && (Style(window) & TCS_FIXEDWIDTH)) return d.fixedWidth;
  HDC dc = GetDC(window);
  // The text must be measured in the font that Paint uses, or labels would not fit their tabs. The
  // previous font is put back before the context is released.
  HGDIOBJ previous = d.font ? SelectObject(dc, d.font) : nullptr;
  SIZE size{};
  GetTextExtentPoint32W(dc, item.text.c_str(), static_cast<int>(item.text.size()), &size);
  if (previous) SelectObject(dc, previous);
  ReleaseDC(window, dc);
  return std::max<int>(kMinTabWidth, size.cx + 2 * kPadX);
}

// A snapshot in client coordinates, with one entry in tabs for each item in the same order, so
// that an item index can be used on both.
struct Layout {
  std::vector<RECT> tabs;  // empty rectangle: not shown (scrolled away)
  int rows = 1;
  bool arrows = false;
  RECT left{}, right{};
  int stripHeight = 0;
};

// Measures all tabs, lays them out from the top left, and at the end moves the result down if the
// strip belongs at the bottom. It measures text on each call, so callers that need several values
// keep the Layout.
Layout Arrange(HWND window, const TabData& d) {
  Layout layout;
  RECT client;
  GetClientRect(window, &client);
  const int width = client.right - client.left, rowHeight = RowHeight(window, d);
  std::vector<int> widths;
  int total = 0;
  for (const TabItem& item : d.items) {
    widths.push_back(TabWidth(window, d, item));
    total += widths.back();
  }
  layout.tabs.assign(d.items.size(), RECT{0, 0, 0, 0});
  if (Multiline(window)) {
    int x = 0, row = 0;
    for (size_t i = 0; i < d.items.size(); ++i) {
      // With widths 60, 60, 60 in a control 130 wide, the third tab would end at 180 and so opens
      // row 1 at x 0. The test for x > 0 leaves a tab wider than the control alone on its row
      // instead of adding an empty row before it.
      if (x > 0 && x + widths[i] > width) {
        x = 0;
        ++row;
      }
      layout.tabs[i] = RECT{x, row * rowHeight, x + widths[i], (row + 1) * rowHeight};
      x += widths[i];
    }
    layout.rows = row + 1;
  } else {
    layout.arrows = total > width;
    // The arrows take their room from the tabs: three tabs of 80 in a width of 200 need 240, so
    // the arrows appear, 168 pixels remain and two tabs are shown.
    const int room = layout.arrows ? width - 2 * kArrowWidth : width;
    int x = 0;
    for (size_t i = static_cast<size_t>(std::max(d.first, 0)); i < d.items.size(); ++i) {
      // The first tab is placed even when it is too wide, so scrolling never ends up at an empty
      // row. Such a tab can reach under the arrows.
      if (x + widths[i] > room && x > 0) break;
      layout.tabs[i] = RECT{x, 0, x + widths[i], rowHeight};
      x += widths[i];
    }
    if (layout.arrows) {
      layout.left = RECT{width - 2 * kArrowWidth, 0, width - kArrowWidth, rowHeight};
      layout.right = RECT{width - kArrowWidth, 0, width, rowHeight};
    }
  }
  layout.stripHeight = layout.rows * rowHeight;
  if (Bottom(window)) {
    // In a control 200 high with a strip of 20, everything moves down by 180. Hidden tabs are left
    // out so that their rectangles stay all zero.
    const int shift = (client.bottom - client.top) - layout.stripHeight;
    for (RECT& rect : layout.tabs)
      if (rect.right > rect.left) OffsetRect(&rect, 0, shift);
    OffsetRect(&layout.left, 0, shift);
    OffsetRect(&layout.right, 0, shift);
  }
  return layout;
}

bool Shown(const RECT& rect) { return rect.right > rect.left; }

// What changes only the tabs (scrolling, selection, focus) repaints only
// their row: siblings lying over the display area, a sheet's pages, stay
// as they are drawn.
void InvalidateStrip(HWND window, const TabData& d) {
  RECT strip;
  GetClientRect(window, &strip);
  const int height = Arrange(window, d).stripHeight;
  if (Bottom(window)) strip.top = std::max(strip.top, strip.bottom - height);
  else strip.bottom = std::min<LONG>(strip.bottom, height);
  InvalidateRect(window, &strip, TRUE);
}

// The control takes the pointer on its row of tabs only: what lies over
// its display area (a sheet's pages, whatever size the program gives the
// control) takes its own clicks.
void KeepPointerToStrip(HWND window, const TabData& d) {
  RECT strip;
  GetClientRect(window, &strip);
  // The 2 extra pixels match the margin that TCM_ADJUSTRECT puts between the strip and the display
  // area.
  const int height = Arrange(window, d).stripHeight + 2;
  if (Bottom(window)) strip.top = std::max<LONG>(strip.top, strip.bottom - height);
  else strip.bottom = std::min<LONG>(strip.bottom, height);
  // The system owns the region once it is set, so it is not deleted here. FALSE means no redraw;
  // callers invalidate what they need.
  SetWindowRgn(window, CreateRectRgnIndirect(&strip), FALSE);
}

// Tabs come, go or change: wrapped rows may grow or shrink, and the
// display area with them.
void InvalidateItems(HWND window, const TabData& d) {
  // The region comes first, since an added or removed row changes its height.
  KeepPointerToStrip(window, d);
  if (Multiline(window)) InvalidateRect(window, nullptr, TRUE);
  else InvalidateStrip(window, d);
}

// Scrolls one row so that tab `index` is shown.
void EnsureShown(HWND window, TabData& d, int index) {
  // Wrapped rows show all tabs, so there is nothing to scroll. This test also lets TCM_SETCURSEL
  // pass -1.
  if (Multiline(window) || index < 0 || index >= static_cast<int>(d.items.size())) return;
  // A tab to the left becomes the first one shown. One to the right is reached by scrolling a tab
  // at a time until it fits: with four tabs of 80 and room for 168, asking for tab 3 from 0 stops
  // at first = 2.
  if (index < d.first) d.first = index;
  while (d.first < index && !Shown(Arrange(window, d).tabs[static_cast<size_t>(index)])) ++d.first;
}

LRESULT Notify(HWND window, UINT code) {
  NMHDR header{};
  return NotifyParent(window, header, code);
}

// A person's choice: the parent may refuse it.
void Choose(HWND window, TabData& d, int index) {
  if (index < 0 || index >= static_cast<int>(d.items.size())) return;
  // Choosing the selected tab again sends the parent nothing.
  if (index == d.current) return;
  if (Notify(window, TCN_SELCHANGING)) return;
  // The state changes before TCN_SELCHANGE goes out, so a parent that asks for the selection in
  // its handler gets the new tab.
  d.current = d.focus = index;
  EnsureShown(window, d, index);
  InvalidateStrip(window, d);
  Notify(window, TCN_SELCHANGE);
}

// Fills only the fields named in mask and leaves the others as the caller had them. A zero or
// negative cchTextMax is passed on as no room at all.
bool ReadItem(const TabData& d, int index, TCITEMW& item) {
  if (index < 0 || index >= static_cast<int>(d.items.size())) return false;
  const TabItem& tab = d.items[static_cast<size_t>(index)];
  if (item.mask & TCIF_TEXT) CopyText(tab.text, item.pszText, item.cchTextMax > 0 ? static_cast<size_t>(item.cchTextMax) : 0);
  if (item.mask & TCIF_IMAGE) item.iImage = tab.image;
  if (item.mask & TCIF_PARAM) item.lParam = tab.param;
  if (item.mask & TCIF_STATE) item.dwState = tab.state & item.dwStateMask;
  return true;
}

// The counterpart of ReadItem, used for both inserting and changing. The text is copied up to its
// terminator, so the caller's buffer is not needed afterwards; a null pointer leaves the old text.
void WriteItem(TabItem& tab, const TCITEMW& item) {
  if ((item.mask & TCIF_TEXT) && item.pszText) tab.text = item.pszText;
  if (item.mask & TCIF_IMAGE) tab.image = item.iImage;
  if (item.mask & TCIF_PARAM) tab.param = item.lParam;
  // Only bits in dwStateMask change: state 1 with mask 2 and new value 2 becomes 3.
  if (item.mask & TCIF_STATE) tab.state = (tab.state & ~item.dwStateMask) | (item.dwState & item.dwStateMask);
}

// Returns the index of the tab under the point or -1. Tabs scrolled away are skipped, and flags
// may be null.
int HitTest(HWND window, const TabData& d, POINT point, UINT* flags) {
  const Layout layout = Arrange(window, d);
  for (size_t i = 0; i < layout.tabs.size(); ++i)
    if (Shown(layout.tabs[i]) && PtInRect(&layout.tabs[i], point)) {
      if (flags) *flags = TCHT_ONITEMLABEL;
      return static_cast<int>(i);
    }
  if (flags) *flags = TCHT_NOWHERE;
  return -1;
}

void Paint(HWND window, const TabData& d) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc) return;
  IntersectClipRect(dc, paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right, paint.rcPaint.bottom);
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  const Layout layout = Arrange(window, d);
  HGDIOBJ previousFont = d.font ? SelectObject(dc, d.font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  // The line under the row that the pages hang from.
  const int line = Bottom(window) ? client.bottom - layout.stripHeight : layout.stripHeight - 1;
  // For a strip of 20 at the top the line is at y 19, its last row of pixels. The tabs are drawn
  // afterwards, so the selected one covers the line and looks joined to its page.
  MoveToEx(dc, client.left, line, nullptr);
  LineTo(dc, client.right, line);
  for (size_t i = 0; i < layout.tabs.size(); ++i) {
    RECT rect = layout.tabs[i];
    if (!Shown(rect)) continue;
    const bool selected = static_cast<int>(i) == d.current;
    // The other tabs lose a pixel at top and bottom, which makes the selected one stand out.
    if (!selected) InflateRect(&rect, 0, -1);
    FillRect(dc, &rect, GetSysColorBrush(selected ? COLOR_WINDOW : COLOR_BTNFACE));
    DrawEdge(dc, &rect, selected ? EDGE_RAISED : BDR_RAISEDOUTER, BF_RECT);
    SetTextColor(dc, GetSysColor(IsWindowEnabled(window) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    const std::u16string& text = d.items[i].text;
    // Without DT_NOPREFIX, an ampersand in a label underlines the next letter instead of being
    // shown.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (selected && d.hasFocus) {
      RECT focus = rect;
      InflateRect(&focus, -3, -3);
      DrawFocusRect(dc, &focus);
    }
  }
  // Drawn after the tabs, so that the arrows stay visible over a first tab too wide for its room.
  if (layout.arrows) {
    for (const auto& [rect, text] : {std::pair{layout.left, u"<"}, std::pair{layout.right, u">"}}) {
      RECT box = rect;
      FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
      DrawEdge(dc, &box, EDGE_RAISED, BF_RECT);
      DrawTextW(dc, text, 1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
  }
  if (previousFont) SelectObject(dc, previousFont);
  EndPaint(window, &paint);
}

}  // namespace

// d can be null for messages that arrive before WM_CREATE has attached the state, so the handlers
// test it before use.
LRESULT TabControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = DataOf<TabData>(window);
  switch (message) {
    case WM_CREATE:
      // Uses the pointer from Attach, because d was read before the state existed.
      if (auto* made = Attach<TabData>(window)) KeepPointerToStrip(window, *made);
      return 0;
    case WM_NCDESTROY: Detach<TabData>(window); break;
    case WM_SETFONT:
      if (d) d->font = reinterpret_cast<HFONT>(wParam);
      if (d) KeepPointerToStrip(window, *d);
      return 0;
    case WM_GETFONT: return d ? reinterpret_cast<LRESULT>(d->font) : 0;
    // Without this answer a dialog would use the arrow keys to move between its controls, and
    // WM_KEYDOWN would not see them.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case TCM_GETITEMCOUNT: return d ? static_cast<LRESULT>(d->items.size()) : 0;
    case TCM_INSERTITEMW: {
      auto* item = reinterpret_cast<const TCITEMW*>(lParam);
      if (!d || !item) return -1;
      // An index past the end appends and a negative one inserts at the front.
      const int index = std::clamp(static_cast<int>(wParam), 0, static_cast<int>(d->items.size()));
      TabItem tab;
      WriteItem(tab, *item);
      d->items.insert(d->items.begin() + index, tab);
      // Keeps the same tab selected: with tab 2 current, an insert at 1 makes it 3. A current of
      // -1 stays, so adding the first tab selects nothing.
      if (d->current >= index) ++d->current;
      if (d->focus >= index) ++d->focus;
      InvalidateItems(window, *d);
      return index;
    }
    case TCM_DELETEITEM: {
      const int index = static_cast<int>(wParam);
      if (!d || index < 0 || index >= static_cast<int>(d->items.size())) return FALSE;
      d->items.erase(d->items.begin() + index);
      // Deleting the selected tab leaves none selected and sends no notification; a selection
      // further right moves down by one.
      if (d->current == index) d->current = -1;
      else if (d->current > index) --d->current;
      if (d->focus == index) d->focus = -1;
      else if (d->focus > index) --d->focus;
      // With five tabs scrolled to 4, deleting one brings first back to 3. The inner max keeps the
      // upper bound at 0 when no tabs are left.
      d->first = std::clamp(d->first, 0, std::max(0, static_cast<int>(d->items.size()) - 1));
      InvalidateItems(window, *d);
      return TRUE;
    }
    case TCM_DELETEALLITEMS:
      if (!d) return FALSE;
      d->items.clear();
      d->current = d->focus = -1;
      d->first = 0;
      InvalidateItems(window, *d);
      return TRUE;
    case TCM_GETITEMW: {
      auto* item = reinterpret_cast<TCITEMW*>(lParam);
      return d && item && ReadItem(*d, static_cast<int>(wParam), *item);
    }
    case TCM_SETITEMW: {
      auto* item = reinterpret_cast<const TCITEMW*>(lParam);
      const int index = static_cast<int>(wParam);
      if (!d || !item || index < 0 || index >= static_cast<int>(d->items.size())) return FALSE;
      WriteItem(d->items[static_cast<size_t>(index)], *item);
      InvalidateItems(window, *d);
      return TRUE;
    }
    case TCM_GETCURSEL: return d ? d->current : -1;
    case TCM_SETCURSEL: {
      const int index = static_cast<int>(wParam);
      // -1 is accepted and clears the selection. A refused index also returns -1, the same answer
      // as when nothing was selected before.
      if (!d || index < -1 || index >= static_cast<int>(d->items.size())) return -1;
      const int previous = d->current;
      d->current = d->focus = index;
      EnsureShown(window, *d, index);
      InvalidateStrip(window, *d);
      return previous;
    }
    case TCM_GETCURFOCUS: return d ? (d->focus >= 0 ? d->focus : d->current) : -1;
    case TCM_SETCURFOCUS:
      // Goes through Choose, so unlike TCM_SETCURSEL this can be refused by the parent and sends
      // both notifications.
      if (d) Choose(window, *d, static_cast<int>(wParam));
      return 0;
    case TCM_DESELECTALL: return 0;
    case TCM_GETROWCOUNT: return d ? Arrange(window, *d).rows : 0;
    case TCM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      const int index = static_cast<int>(wParam);
      // A tab that is scrolled away still succeeds, with an empty rectangle.
      if (!d || !rect || index < 0 || index >= static_cast<int>(d->items.size())) return FALSE;
      *rect = Arrange(window, *d).tabs[static_cast<size_t>(index)];
      return TRUE;
    }
    case TCM_HITTEST: {
      auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
      return d && info ? HitTest(window, *d, info->pt, &info->flags) : -1;
    }
    case TCM_SETITEMSIZE: {
      if (!d) return 0;
      // The old size goes back packed, width in the low word and height in the high word, as it
      // comes in through lParam.
      const LRESULT previous = MAKELONG(d->fixedWidth, d->fixedHeight);
      d->fixedWidth = LOWORD(lParam);
      d->fixedHeight = HIWORD(lParam);
      KeepPointerToStrip(window, *d);
      InvalidateRect(window, nullptr, TRUE);
      return previous;
    }
    case TCM_SETMINTABWIDTH:
    case TCM_SETPADDING:
    case TCM_SETITEMEXTRA:
    case TCM_REMOVEIMAGE:
    case TCM_GETIMAGELIST:
    case TCM_SETIMAGELIST: return 0;
    case TCM_ADJUSTRECT: {
      // The display area under the tabs from the window's rectangle, or
      // the window's rectangle that gives a display area.
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (!d || !rect) return 0;
      // With a strip of 20 at the top, a window rectangle starting at 0 gives a display area
      // starting at 22; a non-zero wParam turns 22 back into 0. Only the edge on the tabs' side
      // moves.
      const int strip = Arrange(window, *d).stripHeight + 2;
      if (Bottom(window)) rect->bottom += wParam ? strip : -strip;
      else rect->top += wParam ? -strip : strip;
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (!d) return 0;
      // The casts to short keep the sign of coordinates left of or above the client area.
      const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      const Layout layout = Arrange(window, *d);
      // The arrows are tested before the tabs, because a tab wider than its room lies under them.
      if (layout.arrows && PtInRect(&layout.left, point)) {
        d->first = std::max(0, d->first - 1);
        InvalidateStrip(window, *d);
        return 0;
      }
      if (layout.arrows && PtInRect(&layout.right, point)) {
        // Scrolling right stops as soon as the last tab is in view. The test for no items protects
        // back().
        const bool lastShown = d->items.empty() || Shown(layout.tabs.back());
        if (!lastShown) ++d->first;
        InvalidateStrip(window, *d);
        return 0;
      }
      const int index = HitTest(window, *d, point, nullptr);
      if (index >= 0 && !(Style(window) & TCS_FOCUSNEVER)) SetFocus(window);
      if (index >= 0) Choose(window, *d, index);
      return 0;
    }
    case WM_KEYDOWN: {
      if (!d) return 0;
      NMTCKEYDOWN key{};
      key.wVKey = static_cast<WORD>(wParam);
      key.flags = static_cast<UINT>(lParam);
      NotifyParent(window, key.hdr, TCN_KEYDOWN);
      // Counted after the notification, so tabs the parent added or removed in its handler are
      // taken into account.
      const int count = static_cast<int>(d->items.size());
      // At either end the clamped index equals the current one and Choose does nothing. With no
      // tabs it gets 0 or -1, and both fail its range check.
      if (wParam == VK_LEFT || wParam == VK_UP) Choose(window, *d, std::max(0, d->current - 1));
      else if (wParam == VK_RIGHT || wParam == VK_DOWN) Choose(window, *d, std::min(count - 1, d->current + 1));
      else if (wParam == VK_HOME) Choose(window, *d, 0);
      else if (wParam == VK_END) Choose(window, *d, count - 1);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (!d) return 0;
      // Only the focus rectangle on the selected tab depends on this, so repainting the strip is
      // enough.
      d->hasFocus = message == WM_SETFOCUS;
      InvalidateStrip(window, *d);
      return 0;
    case WM_SIZE:
      // The width decides how tabs wrap and the height where a bottom strip lies, so the region is
      // worked out again.
      if (d) KeepPointerToStrip(window, *d);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_PAINT:
      if (d) Paint(window, *d);
      else DefWindowProcW(window, message, wParam, lParam);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace qx::ui
