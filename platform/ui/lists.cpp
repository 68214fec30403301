// List boxes and combo boxes, over one list of items.
#include <cwctype>
#include <vector>

#include "platform/core/strings.h"
#include "platform/display/display.h"
#include "platform/time/time.h"
#include "platform/ui/control_base.h"

namespace qx::ui {

intptr_t TypeAhead::Next(char16_t c, intptr_t current, size_t count,
                         const std::function<std::u16string(size_t)>& textAt) {
  const DWORD now = GetTickCount();
  if (now - typedAt_ > kPause) typed_.clear();
  typedAt_ = now;
  typed_.push_back(c);
  if (count == 0) return -1;
  const bool repeated = std::all_of(typed_.begin(), typed_.end(), [&](char16_t t) { return t == typed_[0]; });
  const std::u16string prefix = repeated ? typed_.substr(0, 1) : typed_;
  // A new or repeated letter looks past the current item; a longer prefix
  // may still be the current one's.
  const size_t first = current < 0 ? 0 : static_cast<size_t>(current) + (repeated ? 1 : 0);
  for (size_t n = 0; n < count; ++n) {
    const size_t at = (first + n) % count;
    const std::u16string text = textAt(at);
    if (text.size() >= prefix.size() &&
        CompareStringW(0, NORM_IGNORECASE, text.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                       static_cast<int>(prefix.size())) == CSTR_EQUAL)
      return static_cast<intptr_t>(at);
  }
  return -1;
}

namespace {

struct Item {
  std::u16string text;
  LPARAM data = 0;
  bool selected = false;
};

// Items in order; sorted lists insert by the one sort order of names
// (CompareString without case), after the equal ones.
struct ItemList {
  std::vector<Item> items;

  bool Valid(intptr_t index) const { return index >= 0 && static_cast<size_t>(index) < items.size(); }

  LRESULT Insert(intptr_t index, std::u16string text, bool sorted) {
    size_t at;
    if (sorted) {
      at = 0;
      while (at < items.size() &&
             CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, items[at].text.c_str(), -1,
                            text.c_str(), -1) != CSTR_GREATER_THAN)
        ++at;
    } else if (index < 0 || static_cast<size_t>(index) > items.size()) {
      if (index >= 0) return -1;
      at = items.size();
    } else {
      at = static_cast<size_t>(index);
    }
    items.insert(items.begin() + static_cast<ptrdiff_t>(at), Item{std::move(text), 0, false});
    return static_cast<LRESULT>(at);
  }

  // The messages both list kinds share, with the selection `current`
  // kept on its item; -1 (LB_ERR, CB_ERR) for a bad index.
  LRESULT Add(intptr_t index, LPARAM text, bool sorted, intptr_t& current) {
    LRESULT at = Insert(index, text ? reinterpret_cast<LPCWSTR>(text) : u"", sorted);
    if (at >= 0 && current >= at) ++current;
    return at;
  }
  LRESULT Erase(intptr_t index, intptr_t& current) {
    if (!Valid(index)) return -1;
    items.erase(items.begin() + index);
    if (current == index) current = -1;
    else if (current > index) --current;
    return static_cast<LRESULT>(items.size());
  }
  LRESULT TextOf(intptr_t index, LPARAM buffer) const {
    return Valid(index) ? CopyText(items[static_cast<size_t>(index)].text, reinterpret_cast<WCHAR*>(buffer), SIZE_MAX) : -1;
  }
  LRESULT LengthOf(intptr_t index) const {
    return Valid(index) ? static_cast<LRESULT>(items[static_cast<size_t>(index)].text.size()) : -1;
  }
  LRESULT DataOf(intptr_t index) const { return Valid(index) ? items[static_cast<size_t>(index)].data : -1; }
  LRESULT SetData(intptr_t index, LPARAM data) {
    if (!Valid(index)) return -1;
    items[static_cast<size_t>(index)].data = data;
    return 0;
  }
  // The automation's read of an item's text.
  LRESULT TextFor(WPARAM wParam, LPARAM out) const {
    if (!Valid(static_cast<intptr_t>(LOWORD(wParam))) || !out) return 0;
    *reinterpret_cast<std::u16string*>(out) = items[LOWORD(wParam)].text;
    return 1;
  }

  // From after `start` (-1: from the first), wrapping; prefix or exact,
  // without case.
  LRESULT Find(intptr_t start, const WCHAR* text, bool exact) const {
    if (!text) return -1;
    size_t length = wcslen(text), n = items.size();
    for (size_t step = 1; step <= n; ++step) {
      size_t i = static_cast<size_t>((start < 0 || static_cast<size_t>(start) >= n ? -1 : start) + static_cast<intptr_t>(step)) % n;
      const std::u16string& t = items[i].text;
      if (exact ? _wcsicmp(t.c_str(), text) == 0 : _wcsnicmp(t.c_str(), text, length) == 0)
        return static_cast<LRESULT>(i);
    }
    return -1;
  }
};

LPCWSTR TextArg(LPARAM lParam) { return lParam ? reinterpret_cast<LPCWSTR>(lParam) : u""; }

// ---------------------------------------------------------------------------
// List box

struct ListBoxData {
  HFONT font = nullptr;
  ItemList list;
  intptr_t current = -1;  // selection of single-selection lists
  intptr_t caret = -1;
  intptr_t anchor = -1;  // where a Shift range starts (extended selection)
  intptr_t top = 0;
  int extent = 0;  // how wide the lines are, in pixels (LB_SETHORIZONTALEXTENT)
  int left = 0;    // pixels scrolled to the left
  TypeAhead typing;
};

bool MultiSelect(HWND window) { return (StyleOf(window) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

TEXTMETRICW FontMetric(HWND window, HFONT font) {
  HDC dc = GetDC(window);
  if (font) SelectObject(dc, font);
  TEXTMETRICW metric{};
  GetTextMetricsW(dc, &metric);
  ReleaseDC(window, dc);
  return metric;
}

int LineHeight(const TEXTMETRICW& metric) { return std::max<int>(1, metric.tmHeight); }
int ItemHeight(HWND window, HFONT font) { return LineHeight(FontMetric(window, font)); }

// Sideways scrolling: a list whose lines are wider than it scrolls as far
// as their extent, by a character, a page or to a place; the scroll bar's
// state follows.
int AverageCharWidth(HWND window, HFONT font) { return std::max<int>(1, FontMetric(window, font).tmAveCharWidth); }

int ClientWidth(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  return std::max<int>(0, client.right - client.left);
}

void ScrollSideways(HWND window, ListBoxData& d, int left) {
  d.left = std::clamp(left, 0, std::max(0, d.extent - ClientWidth(window)));
  SCROLLINFO bar{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, d.extent - 1),
                 static_cast<UINT>(ClientWidth(window)), d.left, 0};
  SetScrollInfo(window, SB_HORZ, &bar, TRUE);
  InvalidateRect(window, nullptr, TRUE);
}

bool CanScrollSideways(HWND window, const ListBoxData& d) { return d.extent > ClientWidth(window); }

int SidewaysTarget(HWND window, const ListBoxData& d, WORD code, WORD position) {
  const int step = AverageCharWidth(window, d.font);
  switch (code) {
    case SB_LINELEFT: return d.left - step;
    case SB_LINERIGHT: return d.left + step;
    case SB_PAGELEFT: return d.left - ClientWidth(window);
    case SB_PAGERIGHT: return d.left + ClientWidth(window);
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return position;
    case SB_LEFT: return 0;
    case SB_RIGHT: return d.extent;
    default: return d.left;
  }
}

void NotifyList(HWND window, int code) {
  if (StyleOf(window) & LBS_NOTIFY) NotifyParent(window, code);
}

// The whole lines the list has room for (at least one).
intptr_t VisibleLines(HWND window, HFONT font) {
  RECT client;
  GetClientRect(window, &client);
  return std::max<intptr_t>(1, (client.bottom - client.top) / ItemHeight(window, font));
}

// Scrolls the least that brings the item into view.
void ShowItem(HWND window, ListBoxData& d, intptr_t index) {
  if (!d.list.Valid(index)) return;
  const intptr_t lines = VisibleLines(window, d.font);
  if (index < d.top) d.top = index;
  else if (index >= d.top + lines) d.top = index - lines + 1;
}

// Selects one item as a person does, telling the parent.
void ChooseListItem(HWND window, ListBoxData& d, intptr_t index) {
  if (!d.list.Valid(index)) return;
  if (MultiSelect(window)) {
    for (Item& item : d.list.items) item.selected = false;
    d.list.items[static_cast<size_t>(index)].selected = true;
  }
  d.current = d.caret = index;
  ShowItem(window, d, index);
  InvalidateRect(window, nullptr, TRUE);
  NotifyList(window, LBN_SELCHANGE);
}

void Toggle(Item& item) { item.selected = !item.selected; }

// A click or key of a person on a list of several selections: Ctrl toggles
// an item of an extended list (and every click one of a multiple list),
// Shift selects the range from the anchor; otherwise as ChooseListItem.
void PickListItem(HWND window, ListBoxData& d, intptr_t index, bool shift, bool control, bool byKey) {
  if (!d.list.Valid(index)) return;
  const DWORD style = StyleOf(window);
  if (style & LBS_EXTENDEDSEL) {
    if (shift && d.list.Valid(d.anchor)) {
      if (!control)
        for (Item& item : d.list.items) item.selected = false;
      for (intptr_t i = std::min(d.anchor, index); i <= std::max(d.anchor, index); ++i)
        d.list.items[static_cast<size_t>(i)].selected = true;
    } else if (control) {
      if (!byKey) Toggle(d.list.items[static_cast<size_t>(index)]);
      d.anchor = index;
    } else {
      ChooseListItem(window, d, index);
      d.anchor = index;
      return;
    }
  } else if (style & LBS_MULTIPLESEL) {
    if (!byKey) Toggle(d.list.items[static_cast<size_t>(index)]);
  } else {
    ChooseListItem(window, d, index);
    return;
  }
  d.current = d.caret = index;
  ShowItem(window, d, index);
  InvalidateRect(window, nullptr, TRUE);
  NotifyList(window, LBN_SELCHANGE);
}

// The vertical bar of a list with WS_VSCROLL shows its lines: all items,
// a page of those that fit, the top one.
void ShowListLines(HWND window, const ListBoxData& d) {
  if (!(StyleOf(window) & WS_VSCROLL)) return;
  const intptr_t count = static_cast<intptr_t>(d.list.items.size());
  SCROLLINFO bar{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, static_cast<int>(std::max<intptr_t>(count, 1) - 1),
                 static_cast<UINT>(VisibleLines(window, d.font)), static_cast<int>(d.top), 0};
  SetScrollInfo(window, SB_VERT, &bar, TRUE);
}

// WM_VSCROLL: lines, pages and the thumb move the top line.
void ScrollListBy(HWND window, ListBoxData& d, WPARAM request) {
  const intptr_t count = static_cast<intptr_t>(d.list.items.size()), lines = VisibleLines(window, d.font);
  const intptr_t last = std::max<intptr_t>(0, count - lines);
  intptr_t top = d.top;
  switch (LOWORD(request)) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= lines; break;
    case SB_PAGEDOWN: top += lines; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: top = HIWORD(request); break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = last; break;
    default: return;
  }
  top = std::clamp<intptr_t>(top, 0, last);
  if (top == d.top) return;
  d.top = top;
  InvalidateRect(window, nullptr, TRUE);
}

// The lines from the top one down, where the hit test finds them, the
// selected ones in the highlight colours; then the frame.
void PaintList(HWND window, const ListBoxData& d) {
  ShowListLines(window, d);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc) return;
  RECT client;
  GetClientRect(window, &client);
  HGDIOBJ previous = d.font ? SelectObject(dc, d.font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  const TEXTMETRICW metric = FontMetric(window, d.font);
  const int height = LineHeight(metric);
  const bool multi = MultiSelect(window);
  const COLORREF text = GetSysColor(IsWindowEnabled(window) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
  // The focus line round the line the keys move from (the first one when
  // none is chosen yet, even in an empty list), drawn under that line's
  // text so that its lowest pixels (an underscore) stay whole.
  const intptr_t caret = GetFocus() == window ? std::max<intptr_t>(0, multi ? d.caret : d.current) : -1;
  const auto focusMark = [&](intptr_t index) {
    const int top = static_cast<int>(index - d.top) * height;
    RECT mark{client.left + 1, top, client.right - 1, top + height};
    if (top >= 0 && top < client.bottom) DrawFocusRect(dc, &mark);
  };
  // A line's text stands one pixel up into the font's leading, so that a
  // glyph reaching past the font's descent (an underscore) stays on its
  // line and in its highlight.
  const int raise = metric.tmInternalLeading > 0 ? 1 : 0;
  bool marked = false;
  for (intptr_t i = std::max<intptr_t>(0, d.top); d.list.Valid(i); ++i) {
    const int top = static_cast<int>(i - d.top) * height;
    if (top >= client.bottom) break;
    const Item& item = d.list.items[static_cast<size_t>(i)];
    const bool selected = multi ? item.selected : i == d.current;
    RECT line{client.left + 1, top, client.right - 1, top + height};
    if (selected) FillRect(dc, &line, GetSysColorBrush(COLOR_HIGHLIGHT));
    if (i == caret) {
      focusMark(i);
      marked = true;
    }
    SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
    line.left += 1 - d.left;
    line.top -= raise;
    DrawTextW(dc, item.text.c_str(), static_cast<int>(item.text.size()), &line, DT_SINGLELINE | DT_NOPREFIX);
  }
  if (caret >= 0 && !marked) focusMark(caret);
  HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, client.left, client.top, client.right, client.bottom);
  SelectObject(dc, brush);
  if (previous) SelectObject(dc, previous);
  EndPaint(window, &paint);
}

}  // namespace

LRESULT ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = DataOf<ListBoxData>(window);
  if (!d && message != WM_CREATE) return DefWindowProcW(window, message, wParam, lParam);
  const auto index = static_cast<intptr_t>(static_cast<int>(wParam));
  switch (message) {
    case WM_CREATE: Attach<ListBoxData>(window); return 0;
    case WM_NCDESTROY: Detach<ListBoxData>(window); return DefWindowProcW(window, message, wParam, lParam);
    case WM_SETFONT: d->font = reinterpret_cast<HFONT>(wParam); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(d->font);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
      InvalidateRect(window, nullptr, TRUE);
      return d->list.Add(message == LB_ADDSTRING ? -1 : index, lParam,
                         message == LB_ADDSTRING && (StyleOf(window) & LBS_SORT), d->current);
    case LB_DELETESTRING: {
      LRESULT left = d->list.Erase(index, d->current);
      if (d->caret >= static_cast<intptr_t>(d->list.items.size())) d->caret = static_cast<intptr_t>(d->list.items.size()) - 1;
      InvalidateRect(window, nullptr, TRUE);
      return left;
    }
    case LB_RESETCONTENT:
      d->list.items.clear();
      d->current = d->caret = -1;
      d->top = 0;
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case LB_GETCOUNT: return static_cast<LRESULT>(d->list.items.size());
    case LB_GETTEXT: return d->list.TextOf(index, lParam);
    case LB_GETTEXTLEN: return d->list.LengthOf(index);
    case LB_GETITEMDATA: return d->list.DataOf(index);
    case LB_SETITEMDATA: return d->list.SetData(index, lParam);
    case LB_SETCURSEL:
      if (MultiSelect(window)) return LB_ERR;
      d->current = d->list.Valid(index) ? index : -1;
      if (d->current >= 0) d->caret = d->current;
      ShowItem(window, *d, d->current);
      InvalidateRect(window, nullptr, TRUE);
      return d->list.Valid(index) || index == -1 ? d->current : LB_ERR;
    case LB_GETCURSEL:
      if (MultiSelect(window)) return d->caret;
      return d->current;
    case LB_SETSEL: {
      if (!MultiSelect(window)) return LB_ERR;
      if (static_cast<int>(lParam) == -1) {
        for (Item& item : d->list.items) item.selected = wParam != 0;
      } else {
        intptr_t at = static_cast<intptr_t>(static_cast<int>(lParam));
        if (!d->list.Valid(at)) return LB_ERR;
        d->list.items[static_cast<size_t>(at)].selected = wParam != 0;
        d->caret = at;
      }
      InvalidateRect(window, nullptr, TRUE);
      return LB_OKAY;
    }
    case LB_GETSEL:
      if (!d->list.Valid(index)) return LB_ERR;
      return MultiSelect(window) ? d->list.items[static_cast<size_t>(index)].selected : d->current == index;
    case LB_GETSELCOUNT: {
      if (!MultiSelect(window)) return LB_ERR;
      LRESULT count = 0;
      for (const Item& item : d->list.items) count += item.selected ? 1 : 0;
      return count;
    }
    case LB_GETSELITEMS: {
      if (!MultiSelect(window)) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lParam);
      LRESULT count = 0;
      for (size_t i = 0; i < d->list.items.size() && count < static_cast<LRESULT>(wParam); ++i)
        if (d->list.items[i].selected) {
          if (out) out[count] = static_cast<int>(i);
          ++count;
        }
      return count;
    }
    case LB_SETCARETINDEX:
      if (!d->list.Valid(index)) return LB_ERR;
      d->caret = index;
      return LB_OKAY;
    case LB_GETCARETINDEX: return d->caret;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return d->list.Find(index, reinterpret_cast<LPCWSTR>(lParam), message == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      LRESULT found = d->list.Find(index, reinterpret_cast<LPCWSTR>(lParam), false);
      if (found >= 0 && !MultiSelect(window)) d->current = d->caret = found;
      return found;
    }
    case LB_GETTOPINDEX: return d->top;
    case LB_SETTOPINDEX:
      if (!d->list.Valid(index)) return LB_ERR;
      d->top = index;
      InvalidateRect(window, nullptr, TRUE);
      return LB_OKAY;
    case LB_SETHORIZONTALEXTENT:
      d->extent = std::max(0, static_cast<int>(wParam));
      ScrollSideways(window, *d, d->left);
      return 0;
    case LB_GETHORIZONTALEXTENT: return d->extent;
    case WM_HSCROLL:
      ScrollSideways(window, *d, SidewaysTarget(window, *d, LOWORD(wParam), HIWORD(wParam)));
      return 0;
    case WM_VSCROLL:
      ScrollListBy(window, *d, wParam);
      return 0;
    case WM_MOUSEWHEEL:
      if (!(LOWORD(wParam) & MK_SHIFT) || !CanScrollSideways(window, *d)) break;
      ScrollSideways(window, *d, d->left - static_cast<SHORT>(HIWORD(wParam)) / WHEEL_DELTA * 3 *
                                               AverageCharWidth(window, d->font));
      return 0;
    case WM_SIZE: ScrollSideways(window, *d, d->left); break;
    case LB_GETITEMHEIGHT: return ItemHeight(window, d->font);
    case LB_SETITEMHEIGHT: return LB_OKAY;
    case LB_GETITEMRECT: {
      if (!d->list.Valid(index) || !lParam) return LB_ERR;
      RECT client;
      GetClientRect(window, &client);
      int height = ItemHeight(window, d->font);
      *reinterpret_cast<RECT*>(lParam) = {0, static_cast<LONG>((index - d->top) * height), client.right,
                                          static_cast<LONG>((index - d->top + 1) * height)};
      return LB_OKAY;
    }
    case LB_ITEMFROMPOINT: {
      int height = ItemHeight(window, d->font);
      // Rounded down, so that a point just above the list is above its top item.
      const int y = static_cast<SHORT>(HIWORD(lParam));
      intptr_t at = d->top + (y < 0 ? (y - height + 1) / height : y / height);
      bool outside = !d->list.Valid(at);
      if (outside) at = d->list.items.empty() ? 0 : static_cast<intptr_t>(d->list.items.size()) - 1;
      return MAKELONG(at, outside ? 1 : 0);
    }
    case WM_QX_CHOOSE:
      if (!d->list.Valid(index)) return 0;
      ChooseListItem(window, *d, index);
      return 1;
    case WM_QX_DOUBLE_CLICK:
      if (!d->list.Valid(index)) return 0;
      ChooseListItem(window, *d, index);
      NotifyList(window, LBN_DBLCLK);
      return 1;
    case WM_QX_ITEM_TEXT: return d->list.TextFor(wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(window);
      LRESULT hit = SendMessageW(window, LB_ITEMFROMPOINT, 0, lParam);
      if (HIWORD(hit)) return 0;
      // Each press on a multiple list, the second of a double click too,
      // turns its item over.
      if (message == WM_LBUTTONDOWN || (StyleOf(window) & LBS_MULTIPLESEL))
        PickListItem(window, *d, LOWORD(hit), (wParam & MK_SHIFT) != 0, (wParam & MK_CONTROL) != 0, false);
      else
        ChooseListItem(window, *d, LOWORD(hit));
      if (message == WM_LBUTTONDBLCLK) NotifyList(window, LBN_DBLCLK);
      return 0;
    }
    case WM_KEYDOWN: {
      intptr_t caret = MultiSelect(window) ? d->caret : d->current;
      if (StyleOf(window) & LBS_WANTKEYBOARDINPUT) {
        HWND parent = GetParent(window);
        LRESULT answer = parent ? SendMessageW(parent, WM_VKEYTOITEM, MAKEWPARAM(wParam, caret < 0 ? 0 : caret),
                                               reinterpret_cast<LPARAM>(window))
                                : -1;
        if (answer == -2) return 0;
        if (answer >= 0) caret = answer;
      }
      // Left and right look along lines wider than the list.
      if ((wParam == VK_LEFT || wParam == VK_RIGHT) && CanScrollSideways(window, *d)) {
        ScrollSideways(window, *d, SidewaysTarget(window, *d, wParam == VK_LEFT ? SB_LINELEFT : SB_LINERIGHT, 0));
        return 0;
      }
      intptr_t count = static_cast<intptr_t>(d->list.items.size());
      if (count == 0) return 0;
      intptr_t next = caret;
      switch (wParam) {
        case VK_UP: case VK_LEFT: next = caret <= 0 ? 0 : caret - 1; break;
        case VK_DOWN: case VK_RIGHT: next = caret < 0 ? 0 : std::min(caret + 1, count - 1); break;
        case VK_HOME: next = 0; break;
        case VK_END: next = count - 1; break;
        default: next = caret; break;
      }
      if (wParam == VK_SPACE && (StyleOf(window) & LBS_MULTIPLESEL) && d->list.Valid(caret)) {
        PickListItem(window, *d, caret, false, false, false);
        return 0;
      }
      if (next != (MultiSelect(window) ? d->caret : d->current))
        PickListItem(window, *d, next, GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0, true);
      return 0;
    }
    case WM_CHAR: {
      const intptr_t caret = MultiSelect(window) ? d->caret : d->current;
      intptr_t target = -1;
      // The owner may choose the item itself (an index) or take the key
      // whole (-2); -1 leaves it to the typing.
      if (StyleOf(window) & LBS_WANTKEYBOARDINPUT) {
        HWND parent = GetParent(window);
        const LRESULT answer = parent ? SendMessageW(parent, WM_CHARTOITEM, MAKEWPARAM(wParam, caret < 0 ? 0 : caret),
                                                     reinterpret_cast<LPARAM>(window))
                                      : -1;
        if (answer == -2) return 0;
        if (answer >= 0) target = static_cast<intptr_t>(answer);
      }
      if (target < 0 && wParam >= 0x20)
        target = d->typing.Next(static_cast<char16_t>(wParam), caret, d->list.items.size(),
                                [&](size_t i) { return d->list.items[i].text; });
      if (d->list.Valid(target) && target != caret) PickListItem(window, *d, target, false, false, true);
      return 0;
    }
    case WM_ENABLE: InvalidateRect(window, nullptr, TRUE); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(window, nullptr, TRUE);  // the focus line comes or goes
      NotifyList(window, message == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    case WM_PAINT: PaintList(window, *d); return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Combo box: a list with a selection, and for the editable kinds a text
// of its own.

namespace {

// The height of a closed combo box, in dialog units.
constexpr int kComboFieldUnits = 12;

struct ComboData {
  HFONT font = nullptr;
  ItemList list;
  intptr_t current = -1;
  std::u16string text;  // editable kinds
  size_t limit = 0x7FFFFFFE;
  bool dropped = false;
  TypeAhead typing;  // shared by the closed box and its dropped list
};

// The item that typing `c` goes to, -1 for none.
intptr_t TypedItem(ComboData& d, intptr_t current, char16_t c) {
  return d.typing.Next(c, current, d.list.items.size(), [&](size_t i) { return d.list.items[i].text; });
}

bool Editable(HWND window) { return (StyleOf(window) & 3) != CBS_DROPDOWNLIST; }

void ChooseComboItem(HWND window, ComboData& d, intptr_t index) {
  if (!d.list.Valid(index)) return;
  d.current = index;
  d.text = d.list.items[static_cast<size_t>(index)].text;
  MirrorText(window, d.text);
  InvalidateRect(window, nullptr, TRUE);
  NotifyParent(window, CBN_SELCHANGE);
  NotifyParent(window, CBN_SELENDOK);
}

int ArrowWidth(const RECT& client) { return std::min<int>(16, (client.right - client.left) / 3); }

// The drop-down button at the right end of a combo box: a face with a
// small triangle pointing down.
void PaintArrow(HWND window) {
  HDC dc = GetDC(window);
  if (!dc) return;
  RECT client;
  GetClientRect(window, &client);
  RECT button{client.right - ArrowWidth(client), client.top + 1, client.right - 1, client.bottom - 1};
  FillRect(dc, &button, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &button, EDGE_RAISED, BF_RECT);
  const int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
  HBRUSH ink = GetSysColorBrush(IsWindowEnabled(window) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
  DrawTriangle(dc, POINT{cx, cy}, TriangleDirection::kDown, ink);
  ReleaseDC(window, dc);
}

// The next item after `from` (round) whose text begins with `c`, without
// case; -1 for none.
// The dropped list of a combo box in front of a person: a window of its own
// under the box, which the box's keys and the pointer work while it is
// open (Up, Down, a letter, Enter or F4 to choose, Escape to leave it as it
// was; a click on an item chooses it, a click elsewhere closes the list).
// A list longer than the window has a scroll bar, and the wheel scrolls it.
constexpr char16_t kDropClass[] = u"ComboLBox";
constexpr int kDropLines = 8;

struct Drop {
  HWND combo;
  ComboData* data;
  intptr_t hot;
  intptr_t top = 0;
  int line = 1;
};

intptr_t DropCount(const Drop& drop) { return static_cast<intptr_t>(drop.data->list.items.size()); }

// Shows the items from `top` on, as far as the last fills the window.
void ScrollDrop(HWND list, Drop& drop, intptr_t top) {
  drop.top = std::clamp<intptr_t>(top, 0, std::max<intptr_t>(0, DropCount(drop) - kDropLines));
  if (GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL) {
    SCROLLINFO bar{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, static_cast<int>(DropCount(drop) - 1),
                   kDropLines, static_cast<int>(drop.top), 0};
    SetScrollInfo(list, SB_VERT, &bar, TRUE);
  }
  InvalidateRect(list, nullptr, TRUE);
}

LRESULT CALLBACK DropProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* drop = reinterpret_cast<Drop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;  // the box keeps the keys
  if (message == WM_VSCROLL && drop) {
    intptr_t top = drop->top;
    switch (LOWORD(wParam)) {
      case SB_LINEUP: --top; break;
      case SB_LINEDOWN: ++top; break;
      case SB_PAGEUP: top -= kDropLines; break;
      case SB_PAGEDOWN: top += kDropLines; break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: top = HIWORD(wParam); break;
      case SB_TOP: top = 0; break;
      case SB_BOTTOM: top = DropCount(*drop); break;
      default: break;
    }
    ScrollDrop(window, *drop, top);
    return 0;
  }
  if (message != WM_PAINT || !drop) return DefWindowProcW(window, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc) return 0;
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  HGDIOBJ previous = drop->data->font ? SelectObject(dc, drop->data->font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  const auto& items = drop->data->list.items;
  for (intptr_t i = drop->top; i < static_cast<intptr_t>(items.size()); ++i) {
    RECT row{1, 1 + static_cast<int>(i - drop->top) * drop->line, client.right - 1, 0};
    row.bottom = row.top + drop->line;
    if (row.top >= client.bottom) break;
    const bool hot = i == drop->hot;
    if (hot) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    row.left += 2;
    const std::u16string& text = items[static_cast<size_t>(i)].text;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &row, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  FrameRect(dc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
  if (previous) SelectObject(dc, previous);
  EndPaint(window, &paint);
  return 0;
}

void DropDown(HWND combo, ComboData& d) {
  if (d.dropped || d.list.items.empty()) return;
  d.dropped = true;
  NotifyParent(combo, CBN_DROPDOWN);
  const bool asText = !qx::display::ShowsWindows() && qx::display::DrawsBoxes();
  if (!qx::display::ShowsWindows() && !asText) {
    // Nobody can choose from a list no display shows: it closes at once,
    // as it was.
    d.dropped = false;
    NotifyParent(combo, CBN_CLOSEUP);
    return;
  }
  EnsureClass(kDropClass, DropProc);
  Drop drop{combo, &d, d.current < 0 ? 0 : d.current};
  drop.line = FontHeight(combo, d.font) + 2;
  RECT box;
  GetWindowRect(combo, &box);
  const intptr_t count = static_cast<intptr_t>(d.list.items.size());
  const int height = static_cast<int>(std::min<intptr_t>(count, kDropLines)) * drop.line + 2;
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Under the box, or over it when the screen ends first.
  const LONG top = box.bottom + height <= work.bottom ? box.bottom : std::max<LONG>(work.top, box.top - height);
  const DWORD bar = count > kDropLines ? WS_VSCROLL : 0;
  HWND list = CreateWindowExW(WS_EX_TOPMOST, kDropClass, u"", WS_POPUP | bar, box.left, top, box.right - box.left,
                              height, GetAncestor(combo, GA_ROOT), nullptr, nullptr, nullptr);
  if (!list) {
    d.dropped = false;
    NotifyParent(combo, CBN_CLOSEUP);
    return;
  }
  SetWindowLongPtrW(list, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&drop));
  ShowWindow(list, SW_SHOWNOACTIVATE);
  auto show = [&](intptr_t hot) {
    drop.hot = std::clamp<intptr_t>(hot, 0, count - 1);
    intptr_t top = drop.top;
    if (drop.hot < top) top = drop.hot;
    if (drop.hot >= top + kDropLines) top = drop.hot - kDropLines + 1;
    ScrollDrop(list, drop, top);
    if (asText) {
      // Over the cells: the items in a box, the one Return chooses marked.
      qx::display::TextBox box;
      for (intptr_t i = drop.top; i < std::min<intptr_t>(count, drop.top + kDropLines); ++i)
        box.lines.push_back(d.list.items[static_cast<size_t>(i)].text);
      box.marked = static_cast<int>(drop.hot - drop.top);
      ShowTextBox(&drop, std::move(box));
    }
  };
  show(drop.hot);
  auto lineAt = [&](LPARAM at) { return drop.top + static_cast<short>(HIWORD(at)) / drop.line; };
  int chosen = -2;  // -2 open, -1 left as it was, else the item
  MSG msg;
  while (chosen == -2 && IsWindow(combo)) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    switch (msg.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        switch (msg.wParam) {
          case VK_UP: show(drop.hot - 1); break;
          case VK_DOWN: show(drop.hot + 1); break;
          case VK_PRIOR: show(drop.hot - kDropLines); break;
          case VK_NEXT: show(drop.hot + kDropLines); break;
          case VK_HOME: show(0); break;
          case VK_END: show(count - 1); break;
          case VK_RETURN:
          case VK_F4: chosen = static_cast<int>(drop.hot); break;
          case VK_ESCAPE:
          case VK_TAB: chosen = -1; break;
          default: TranslateMessage(&msg);
        }
        break;
      case WM_CHAR:
        if (msg.wParam < 0x20) break;
        if (intptr_t at = TypedItem(d, drop.hot, static_cast<char16_t>(msg.wParam)); at >= 0) show(at);
        break;
      case WM_MOUSEMOVE:
        if (msg.hwnd == list) show(lineAt(msg.lParam));
        break;
      case WM_MOUSEWHEEL:
        ScrollDrop(list, drop, drop.top - static_cast<SHORT>(HIWORD(msg.wParam)) / WHEEL_DELTA * 3);
        break;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
        if (msg.hwnd != list) chosen = -1;
        else show(lineAt(msg.lParam));
        break;
      case WM_LBUTTONUP:
        if (msg.hwnd == list) chosen = static_cast<int>(lineAt(msg.lParam) < count ? lineAt(msg.lParam) : drop.hot);
        break;
      case WM_QX_BOX_LINE:
        // A line of the list drawn over the text display's cells, clicked.
        if (msg.lParam == reinterpret_cast<LPARAM>(&drop) && drop.top + static_cast<intptr_t>(msg.wParam) < count)
          chosen = static_cast<int>(drop.top + static_cast<intptr_t>(msg.wParam));
        break;
      case WM_KEYUP:
      case WM_SYSKEYUP:
      case WM_SYSCHAR:
        break;
      default:
        DispatchMessageW(&msg);
    }
  }
  DestroyWindow(list);
  if (asText) HideTextBox(&drop);
  if (!IsWindow(combo)) return;
  d.dropped = false;
  if (chosen >= 0 && chosen != d.current) ChooseComboItem(combo, d, chosen);
  else if (chosen < 0) NotifyParent(combo, CBN_SELENDCANCEL);
  NotifyParent(combo, CBN_CLOSEUP);
}

}  // namespace

LRESULT ComboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = DataOf<ComboData>(window);
  if (!d && message != WM_CREATE) return DefWindowProcW(window, message, wParam, lParam);
  const auto index = static_cast<intptr_t>(static_cast<int>(wParam));
  switch (message) {
    case WM_CREATE: {
      Attach<ComboData>(window);
      // The scroll bar styles are its list's; the box itself has no bars.
      if (StyleOf(window) & (WS_VSCROLL | WS_HSCROLL))
        SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(StyleOf(window) & ~(WS_VSCROLL | WS_HSCROLL)));
      // A template's height includes the dropped list; the closed box is
      // one field high, as on the device, so that it covers nothing below.
      // Made by a program outside a dialog, the box is one field of the
      // dialogs' base units high.
      RECT field = {0, 0, 0, kComboFieldUnits};
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (!MapDialogRect(GetParent(window), &field)) field.bottom = kComboFieldUnits * HIWORD(GetDialogBaseUnits()) / 8;
      if ((StyleOf(window) & 3) != CBS_SIMPLE && create && create->cy > field.bottom)
        SetWindowPos(window, nullptr, 0, 0, create->cx, field.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_NCDESTROY: Detach<ComboData>(window); return DefWindowProcW(window, message, wParam, lParam);
    case WM_SETFONT: d->font = reinterpret_cast<HFONT>(wParam); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(d->font);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (Editable(window) ? DLGC_HASSETSEL : 0);
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
      return d->list.Add(message == CB_ADDSTRING ? -1 : index, lParam,
                         message == CB_ADDSTRING && (StyleOf(window) & CBS_SORT), d->current);
    case CB_DELETESTRING: return d->list.Erase(index, d->current);
    case CB_RESETCONTENT:
      d->list.items.clear();
      d->current = -1;
      d->text.clear();
      MirrorText(window, d->text);
      return CB_OKAY;
    case CB_GETCOUNT: return static_cast<LRESULT>(d->list.items.size());
    case CB_GETLBTEXT: return d->list.TextOf(index, lParam);
    case CB_GETLBTEXTLEN: return d->list.LengthOf(index);
    case CB_GETITEMDATA: return d->list.DataOf(index);
    case CB_SETITEMDATA: return d->list.SetData(index, lParam);
    case CB_SETCURSEL:
      d->current = d->list.Valid(index) ? index : -1;
      d->text = d->current >= 0 ? d->list.items[static_cast<size_t>(d->current)].text : u"";
      MirrorText(window, d->text);
      InvalidateRect(window, nullptr, TRUE);
      return d->current >= 0 ? d->current : CB_ERR;
    case CB_GETCURSEL: return d->current;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return d->list.Find(index, reinterpret_cast<LPCWSTR>(lParam), message == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
      LRESULT found = d->list.Find(index, reinterpret_cast<LPCWSTR>(lParam), false);
      if (found >= 0) {
        d->current = found;
        d->text = d->list.items[static_cast<size_t>(found)].text;
        MirrorText(window, d->text);
      }
      return found;
    }
    case CB_LIMITTEXT: d->limit = wParam ? static_cast<size_t>(wParam) : 0x7FFFFFFE; return TRUE;
    case CB_SHOWDROPDOWN:
      // The program's own request keeps to the state: a list it opens in
      // front of a person would wait for that person inside this call.
      if ((wParam != 0) != d->dropped) {
        d->dropped = wParam != 0;
        NotifyParent(window, d->dropped ? CBN_DROPDOWN : CBN_CLOSEUP);
      }
      return TRUE;
    case CB_GETDROPPEDSTATE: return d->dropped;
    case CB_GETEDITSEL: return MAKELONG(0, d->text.size());
    case CB_SETEDITSEL: return Editable(window) ? TRUE : CB_ERR;
    case WM_SETTEXT: {
      if (!Editable(window)) {
        LRESULT found = d->list.Find(-1, TextArg(lParam), true);
        if (found < 0) return CB_ERR;
        d->current = found;
        d->text = d->list.items[static_cast<size_t>(found)].text;
        MirrorText(window, d->text);
        return TRUE;
      }
      d->text = std::u16string(TextArg(lParam)).substr(0, d->limit);
      MirrorText(window, d->text);
      d->current = -1;
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    }
    case WM_GETTEXT: return CopyText(d->text, reinterpret_cast<WCHAR*>(lParam), wParam);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(d->text.size());
    case WM_CHAR: {
      if (!Editable(window)) {
        // Typing chooses the item that begins with what was typed.
        if (wParam < 0x20) return 0;
        if (intptr_t at = TypedItem(*d, d->current, static_cast<char16_t>(wParam)); at >= 0 && at != d->current)
          ChooseComboItem(window, *d, at);
        return 0;
      }
      WCHAR c = static_cast<WCHAR>(wParam);
      if (c == u'\b') {
        if (d->text.empty()) return 0;
        d->text.pop_back();
      } else if (c >= 0x20) {
        if (d->text.size() >= d->limit) return 0;
        if (StyleOf(window) & CBS_UPPERCASE) c = static_cast<WCHAR>(std::towupper(c));
        if (StyleOf(window) & CBS_LOWERCASE) c = static_cast<WCHAR>(std::towlower(c));
        d->text += c;
      } else {
        return 0;
      }
      d->current = -1;
      MirrorText(window, d->text);
      NotifyParent(window, CBN_EDITUPDATE);
      NotifyParent(window, CBN_EDITCHANGE);
      return 0;
    }
    case WM_SYSKEYDOWN:
      if (wParam == VK_DOWN || wParam == VK_UP) {  // Alt+Down opens the list
        if (wParam == VK_DOWN) DropDown(window, *d);
        return 0;
      }
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_KEYDOWN: {
      intptr_t count = static_cast<intptr_t>(d->list.items.size());
      if (!count) return 0;
      if (wParam == VK_F4) {
        DropDown(window, *d);
        return 0;
      }
      if (wParam == VK_DOWN) ChooseComboItem(window, *d, d->current < 0 ? 0 : std::min(d->current + 1, count - 1));
      else if (wParam == VK_UP) ChooseComboItem(window, *d, d->current <= 0 ? 0 : d->current - 1);
      return 0;
    }
    case WM_QX_CHOOSE:
      if (!d->list.Valid(index)) return 0;
      ChooseComboItem(window, *d, index);
      return 1;
    case WM_QX_DOUBLE_CLICK:
      if (!d->list.Valid(index)) return 0;
      ChooseComboItem(window, *d, index);
      NotifyParent(window, CBN_DBLCLK);
      return 1;
    case WM_QX_ITEM_TEXT: return d->list.TextFor(wParam, lParam);
    case WM_ENABLE: InvalidateRect(window, nullptr, TRUE); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(window, nullptr, TRUE);  // the focus line comes or goes
      NotifyParent(window, message == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {  // a second press soon after the first is a press too
      SetFocus(window);
      // A drop-down list opens from anywhere on it, an editable box from
      // its arrow.
      RECT client;
      GetClientRect(window, &client);
      const int x = static_cast<short>(LOWORD(lParam));
      if ((StyleOf(window) & 3) != CBS_SIMPLE && (!Editable(window) || x >= client.right - ArrowWidth(client)))
        DropDown(window, *d);
      return 0;
    }
    case WM_PAINT: {
      PaintText(window, d->font, d->text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, true, 0, false,
                Editable(window) ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
      if ((StyleOf(window) & 3) != CBS_SIMPLE) PaintArrow(window);
      if (!Editable(window) && GetFocus() == window) {
        // A drop-down list has no caret: the focus line round its text
        // shows where the keys go.
        if (HDC dc = GetDC(window)) {
          RECT mark;
          GetClientRect(window, &mark);
          mark.right -= ArrowWidth(mark);
          InflateRect(&mark, -2, -2);
          DrawFocusRect(dc, &mark);
          ReleaseDC(window, dc);
        }
      }
      return 0;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace qx::ui
