// The header control: items with widths and titles, painting, clicks on a
// title and dragging of the dividers between titles.
#include "platform/ui/header.h"

#include <algorithm>
#include <vector>

#include "platform/ui/control_base.h"

namespace qx::ui {
namespace {

constexpr size_t kMaxItems = 256;
constexpr size_t kMaxText = 260;
constexpr int kDividerGrip = 4;  // pixels either side of a divider that take a drag
constexpr int kMaxWidth = 0x7FFF;

// The defaults matter on insertion: a field the caller's mask leaves out keeps the value given
// here.
struct HeaderItem {
  int width = 50;
  std::u16string text;
  int format = HDF_LEFT | HDF_STRING;
  LPARAM data = 0;
};

// One per window, attached in WM_CREATE and detached in WM_NCDESTROY. A button press starts either
// a title press or a divider drag, and -1 in both indexes means neither is under way.
struct HeaderData {
  HFONT font = nullptr;
  std::vector<HeaderItem> items;
  int pressed = -1;   // the title held down by the pointer
  int tracking = -1;  // the item whose divider is being dragged
  int trackStart = 0;  // the item's left edge while tracking
};

bool Valid(const HeaderData& d, int index) { return index >= 0 && static_cast<size_t>(index) < d.items.size(); }

// Positions are not stored but summed from the widths before the item: with widths 50, 80 and 30,
// item 2 runs from 130 to 160. The index must be valid, as it is not checked here.
RECT ItemRect(HWND window, const HeaderData& d, int index) {
  RECT client;
  GetClientRect(window, &client);
  int left = 0;
  for (int i = 0; i < index; ++i) left += d.items[static_cast<size_t>(i)].width;
  return RECT{left, client.top, left + d.items[static_cast<size_t>(index)].width, client.bottom};
}

// Writes only the fields the caller's mask asks for; text is skipped when there is no buffer or
// its size is not positive.
void Fill(HDITEMW& out, const HeaderItem& item) {
  if (out.mask & HDI_WIDTH) out.cxy = item.width;
  if (out.mask & HDI_FORMAT) out.fmt = item.format;
  if (out.mask & HDI_LPARAM) out.lParam = item.data;
  if ((out.mask & HDI_TEXT) && out.pszText && out.cchTextMax > 0)
    CopyText(item.text, out.pszText, static_cast<size_t>(out.cchTextMax));
}

// The counterpart of Fill, shared by insertion and HDM_SETITEMW. Fields outside the mask stay as
// they are, and a negative width becomes 0.
void Take(HeaderItem& item, const HDITEMW& given) {
  if (given.mask & HDI_WIDTH) item.width = std::clamp(given.cxy, 0, kMaxWidth);
  if (given.mask & HDI_FORMAT) item.format = given.fmt;
  if (given.mask & HDI_LPARAM) item.data = given.lParam;
  if (given.mask & HDI_TEXT) item.text = BoundedText(given.pszText, kMaxText);
}

// The item pointer refers to the caller's local record, so the parent may use it only during the
// call. For the changing, begin-track and track codes the callers treat a nonzero answer as a
// refusal.
LRESULT Notify(HWND window, UINT code, int index, int button, HDITEMW* item) {
  NMHEADERW nm{};
  nm.iItem = index;
  nm.iButton = button;
  nm.pitem = item;
  return NotifyParent(window, nm.hdr, code);
}

// A width changed by a person: asked first, told after.
void ChangeWidth(HWND window, HeaderData& d, int index, int width) {
  HDITEMW item{};
  item.mask = HDI_WIDTH;
  item.cxy = std::clamp(width, 0, kMaxWidth);
  if (Notify(window, HDN_ITEMCHANGINGW, index, 0, &item)) return;
  // Read back from the record, so a width the parent wrote there while being asked is the one
  // stored.
  d.items[static_cast<size_t>(index)].width = item.cxy;
  InvalidateRect(window, nullptr, TRUE);
  Notify(window, HDN_ITEMCHANGEDW, index, 0, &item);
}

// The item whose right divider lies under x (within the grip), or -1.
int DividerAt(HWND window, const HeaderData& d, int x) {
  int edge = 0, found = -1;
  for (int i = 0; i < static_cast<int>(d.items.size()); ++i) {
    edge += d.items[static_cast<size_t>(i)].width;
    // With widths 50 and 0 both dividers lie at 50, and x 48 finds item 1, so a column closed to
    // nothing can be dragged open again.
    if (x >= edge - kDividerGrip && x <= edge + kDividerGrip) found = i;  // the last one wins: zero widths
  }
  return found;
}

// Dividers are tried before titles, so the grip takes a strip from the titles on both sides: with
// a divider at 50, x 47 and x 53 both hit it.
HDHITTESTINFO HitTest(HWND window, const HeaderData& d, POINT at) {
  HDHITTESTINFO hit{at, 0, -1};
  RECT client;
  GetClientRect(window, &client);
  if (at.y < client.top) hit.flags = HHT_ABOVE;
  else if (at.y >= client.bottom) hit.flags = HHT_BELOW;
  else if (at.x < client.left) hit.flags = HHT_TOLEFT;
  if (hit.flags) return hit;
  const int divider = DividerAt(window, d, at.x);
  if (divider >= 0) {
    hit.flags = HHT_ONDIVIDER;
    hit.iItem = divider;
    return hit;
  }
  for (int i = 0; i < static_cast<int>(d.items.size()); ++i) {
    const RECT rect = ItemRect(window, d, i);
    if (at.x >= rect.left && at.x < rect.right) {
      hit.flags = HHT_ONHEADER;
      hit.iItem = i;
      return hit;
    }
  }
  // Tested last, so a column that runs past the client's right edge is still reported as a title
  // there.
  hit.flags = at.x >= client.right ? HHT_TORIGHT : HHT_NOWHERE;
  return hit;
}

int Height(HWND window, const HeaderData& d) { return FontHeight(window, d.font) + 2; }

void Paint(HWND window, const HeaderData& d) {
  FacePaint painting(window, d.font);
  if (!painting) return;
  HDC dc = painting.dc;
  const RECT& client = painting.client;
  const bool buttons = (StyleOf(window) & HDS_BUTTONS) != 0;
  for (int i = 0; i < static_cast<int>(d.items.size()); ++i) {
    RECT rect = ItemRect(window, d, i);
    // Items run left to right, so nothing after this one can be visible.
    if (rect.left >= client.right) break;
    if (rect.right <= rect.left) continue;
    const bool down = buttons && d.pressed == i;
    DrawEdge(dc, &rect, down ? BDR_SUNKENOUTER : EDGE_RAISED, BF_RECT);
    // A pressed title moves one pixel right and down with its sunken edge.
    RECT text{rect.left + 2 + (down ? 1 : 0), rect.top + (down ? 1 : 0), rect.right - 2, rect.bottom};
    const HeaderItem& item = d.items[static_cast<size_t>(i)];
    const int justify = item.format & HDF_JUSTIFYMASK;
    const UINT align = justify == HDF_RIGHT ? DT_RIGHT : justify == HDF_CENTER ? DT_CENTER : DT_LEFT;
    DrawTextW(dc, item.text.c_str(), static_cast<int>(item.text.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | align);
  }
}

// The casts to SHORT keep the sign: under capture the pointer can be left of the window, and
// 0xFFFB must read as -5.
POINT PointOf(LPARAM lParam) { return POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))}; }

}  // namespace

// A drag or a click runs from WM_LBUTTONDOWN, which takes the capture, to WM_LBUTTONUP or
// WM_CAPTURECHANGED. Messages that come before the data is attached or after it is detached go to
// the default procedure.
LRESULT HeaderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = DataOf<HeaderData>(window);
  if (!d && message != WM_CREATE) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_CREATE: Attach<HeaderData>(window); return 0;
    case WM_NCDESTROY: Detach<HeaderData>(window); break;
    case WM_SETFONT:
      d->font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(d->font);
    case WM_PAINT: Paint(window, *d); return 0;
    // Stops the default procedure from erasing with the class brush before WM_PAINT.
    case WM_ERASEBKGND: return 1;
    case HDM_GETITEMCOUNT: return static_cast<LRESULT>(d->items.size());
    case HDM_INSERTITEMW: {
      auto* given = reinterpret_cast<const HDITEMW*>(lParam);
      const int index = static_cast<int>(wParam);
      if (!given || index < 0 || d->items.size() >= kMaxItems) return -1;
      HeaderItem item;
      Take(item, *given);
      // An index past the end appends: 10 in a header of three items gives 3, which is also the
      // answer.
      const int at = std::min(index, static_cast<int>(d->items.size()));
      d->items.insert(d->items.begin() + at, item);
      InvalidateRect(window, nullptr, TRUE);
      return at;
    }
    case HDM_DELETEITEM: {
      const int index = static_cast<int>(wParam);
      if (!Valid(*d, index)) return FALSE;
      d->items.erase(d->items.begin() + index);
      // Ends a gesture whose index no longer exists: with item 2 of three tracked, deleting one
      // leaves two items and 2 is out of range.
      if (d->tracking >= static_cast<int>(d->items.size()) || d->pressed >= static_cast<int>(d->items.size())) {
        d->tracking = d->pressed = -1;
        if (GetCapture() == window) ReleaseCapture();
      }
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    }
    case HDM_GETITEMW:
    case HDM_SETITEMW: {
      auto* item = reinterpret_cast<HDITEMW*>(lParam);
      const int index = static_cast<int>(wParam);
      if (!item || !Valid(*d, index)) return FALSE;
      if (message == HDM_GETITEMW) {
        Fill(*item, d->items[static_cast<size_t>(index)]);
        return TRUE;
      }
      Take(d->items[static_cast<size_t>(index)], *item);
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    }
    case HDM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      const int index = static_cast<int>(wParam);
      if (!rect || !Valid(*d, index)) return FALSE;
      *rect = ItemRect(window, *d, index);
      return TRUE;
    }
    case HDM_LAYOUT: {
      auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
      if (!layout || !layout->prc || !layout->pwpos) return FALSE;
      RECT& area = *layout->prc;
      const int height = (StyleOf(window) & HDS_HIDDEN) ? 0 : Height(window, *d);
      *layout->pwpos = WINDOWPOS{window, nullptr, area.left, area.top, area.right - area.left, height, 0};
      // Must follow the WINDOWPOS, which takes the header's own top from the same field. A height
      // of 18 moves an area's top from 0 to 18; a hidden header moves nothing.
      area.top += height;
      return TRUE;
    }
    case HDM_HITTEST: {
      auto* hit = reinterpret_cast<HDHITTESTINFO*>(lParam);
      if (!hit) return -1;
      *hit = HitTest(window, *d, hit->pt);
      return hit->iItem;
    }
    // This message carries no pointer position, so the cursor is asked for it.
    case WM_SETCURSOR: {
      POINT at;
      GetCursorPos(&at);
      ScreenToClient(window, &at);
      if (DividerAt(window, *d, at.x) >= 0) {
        SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
        return TRUE;
      }
      break;
    }
    case WM_LBUTTONDOWN: {
      const HDHITTESTINFO hit = HitTest(window, *d, PointOf(lParam));
      if (hit.flags & HHT_ONDIVIDER) {
        HDITEMW item{};
        item.mask = HDI_WIDTH;
        item.cxy = d->items[static_cast<size_t>(hit.iItem)].width;
        if (Notify(window, HDN_BEGINTRACKW, hit.iItem, 0, &item)) return 0;  // the parent keeps the width
        d->tracking = hit.iItem;
        // The left edge stays put while the item's own width changes, so one reading serves the
        // whole drag.
        d->trackStart = ItemRect(window, *d, hit.iItem).left;
        SetCapture(window);
      } else if ((hit.flags & HHT_ONHEADER) && (StyleOf(window) & HDS_BUTTONS)) {
        d->pressed = hit.iItem;
        SetCapture(window);
        InvalidateRect(window, nullptr, TRUE);
      }
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      const HDHITTESTINFO hit = HitTest(window, *d, PointOf(lParam));
      // A double click elsewhere acts as another press, so quick clicks on a title are not lost.
      if (hit.flags & HHT_ONDIVIDER) Notify(window, HDN_DIVIDERDBLCLICKW, hit.iItem, 0, nullptr);
      else return HeaderProc(window, WM_LBUTTONDOWN, wParam, lParam);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (Valid(*d, d->tracking)) {
        HDITEMW item{};
        item.mask = HDI_WIDTH;
        // With the left edge at 50, a pointer at 140 gives 90 and one at 30 gives 0.
        item.cxy = std::clamp(PointOf(lParam).x - d->trackStart, 0, kMaxWidth);
        // The parent can refuse a step here, and again in ChangeWidth, which sends its own
        // question.
        if (!Notify(window, HDN_TRACKW, d->tracking, 0, &item)) ChangeWidth(window, *d, d->tracking, item.cxy);
      }
      return 0;
    case WM_LBUTTONUP: {
      if (Valid(*d, d->tracking)) {
        const int index = d->tracking;
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back to this procedure; the
        // local index outlives that reset.
        d->tracking = -1;
        ReleaseCapture();
        HDITEMW item{};
        item.mask = HDI_WIDTH;
        item.cxy = d->items[static_cast<size_t>(index)].width;
        Notify(window, HDN_ENDTRACKW, index, 0, &item);
      } else if (Valid(*d, d->pressed)) {
        const int index = d->pressed;
        d->pressed = -1;
        ReleaseCapture();
        InvalidateRect(window, nullptr, TRUE);
        const HDHITTESTINFO hit = HitTest(window, *d, PointOf(lParam));
        // A click counts only when the button is let go over the title it went down on.
        if ((hit.flags & HHT_ONHEADER) && hit.iItem == index) Notify(window, HDN_ITEMCLICKW, index, 0, nullptr);
      }
      return 0;
    }
    // Losing the capture cancels a press or drag without HDN_ENDTRACKW or HDN_ITEMCLICKW; a width
    // already reached by dragging stays.
    case WM_CAPTURECHANGED:
      if (d->pressed >= 0) InvalidateRect(window, nullptr, TRUE);
      d->pressed = d->tracking = -1;
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace qx::ui
