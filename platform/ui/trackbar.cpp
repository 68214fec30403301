// The trackbar: range, position and ticks, the thumb's place, the pointer
// and the keys, painting.
#include "platform/ui/trackbar.h"

#include <algorithm>
#include <set>

#include "platform/ui/control_base.h"

namespace qx::ui {
namespace {

// Keeps one slider's state in a SliderData attached to its window and turns window messages into
// changes of it. TrackbarProc is the entry: presses, drags and keys go through Move, which clamps,
// stores and then tells the parent, while the TBM_ setters change the fields without telling it.
// Nothing about layout is stored. Measure reads the client area afresh, and PixelOf and ValueAt,
// opposite mappings over the same channel, build on it for painting and hit testing. A drag or
// page press lives from button down to button up or loss of capture, with the flags in SliderData
// marking it.
constexpr int kMargin = 8;       // channel end to control edge: half a thumb and a little
constexpr int kThumbLength = 11; // along the channel
constexpr int kTick = 4;

struct SliderData {
  int minimum = 0, maximum = 100;
  int position = 0;
  int line = 1, page = 20;
  int frequency = 1;
  std::set<int> ticks;  // TBM_SETTIC's own
  bool dragging = false;
  int grab = 0;  // pointer offset from the thumb's middle when the drag began
  // Set by a press beside the thumb, so that the release knows a move is in progress and sends
  // TB_ENDTRACK, but no TB_THUMBPOSITION.
  bool paging = false;
  bool focused = false;
};

bool Vertical(HWND window) { return (StyleOf(window) & TBS_VERT) != 0; }

// Channel ends along the control, and its middle across.
struct Geometry {
  int start, end, across, length;
};
// The end is kept at least one pixel past the start, so the mappings have a length to divide by
// even in a tiny control. A control 216 pixels long gives a channel from 8 to 208.
Geometry Measure(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  const bool vertical = Vertical(window);
  const int along = vertical ? client.bottom - client.top : client.right - client.left;
  const int acrossSize = vertical ? client.right - client.left : client.bottom - client.top;
  return Geometry{kMargin, std::max(kMargin + 1, along - kMargin), acrossSize / 2, acrossSize};
}

// Scales the value's distance from the minimum to the channel, multiplying in 64 bits before
// dividing. With a range of 0 to 100 and a channel from 8 to 208, value 25 lands at 8 + 25 * 200 /
// 100 = 58. An empty range puts the thumb at the channel's start.
int PixelOf(HWND window, const SliderData& d, int value) {
  const Geometry g = Measure(window);
  if (d.maximum <= d.minimum) return g.start;
  return g.start + static_cast<int>(static_cast<long long>(value - d.minimum) * (g.end - g.start) / (d.maximum - d.minimum));
}

// The way back from pixel to value. The pixel is first held to the channel, so a pointer dragged
// past either end gives the minimum or maximum.
int ValueAt(HWND window, const SliderData& d, int pixel) {
  const Geometry g = Measure(window);
  if (g.end <= g.start || d.maximum <= d.minimum) return d.minimum;
  const long long span = d.maximum - d.minimum;
  const long long offset = std::clamp(pixel, g.start, g.end) - g.start;
  // Half the divisor is added to round to the nearest value. On a 200 pixel channel with a range
  // of 0 to 100, pixel 59 is offset 51, and (5100 + 100) / 200 gives 26.
  return d.minimum + static_cast<int>((offset * span + (g.end - g.start) / 2) / (g.end - g.start));
}

RECT ThumbRect(HWND window, const SliderData& d) {
  const Geometry g = Measure(window);
  const int at = PixelOf(window, d, d.position);
  // Half the thumb's size across, leaving room outside it for the ticks. In a control 30 pixels
  // across this is 15 - 4 - 2 = 9, leaving 6 pixels on each side; a thin control still gets 4.
  const int half = std::max(4, g.length / 2 - kTick - 2);
  if (Vertical(window)) return RECT{g.across - half, at - kThumbLength / 2, g.across + half, at + kThumbLength / 2 + 1};
  return RECT{at - kThumbLength / 2, g.across - half, at + kThumbLength / 2 + 1, g.across + half};
}

RECT ChannelRect(HWND window) {
  const Geometry g = Measure(window);
  if (Vertical(window)) return RECT{g.across - 2, g.start, g.across + 2, g.end};
  return RECT{g.start, g.across - 2, g.end, g.across + 2};
}

// The inner max keeps the upper bound from falling below the lower one, which std::clamp requires.
int Clamp(const SliderData& d, int value) { return std::clamp(value, d.minimum, std::max(d.minimum, d.maximum)); }

// The code goes in the low word and the position, cut to 16 bits, in the high word, for the two
// thumb codes alone; other codes carry 0 there. The message is sent, not posted, so the parent's
// handler has run by the time this returns.
void Tell(HWND window, const SliderData& d, int code) {
  HWND parent = GetParent(window);
  if (!parent) return;
  const WORD position = code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? static_cast<WORD>(d.position) : 0;
  SendMessageW(parent, Vertical(window) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, position), reinterpret_cast<LPARAM>(window));
}

// A move as a person makes it: the position changes, then the parent hears.
void Move(HWND window, SliderData& d, int value, int code) {
  const int next = Clamp(d, value);
  // Only the repaint depends on a real change. The parent is told even when the value stays, for
  // example on Page Down at the maximum. The position is stored first, so a TBM_GETPOS from the
  // parent's handler reads the new one.
  if (next != d.position) {
    d.position = next;
    InvalidateRect(window, nullptr, TRUE);
  }
  Tell(window, d, code);
}

// The set drops duplicates, so a tick given by hand on an automatic place counts once. Both ends
// are included. A range of 0 to 100 with a frequency of 30 gives 0, 30, 60, 90 and 100.
std::set<int> Ticks(HWND window, const SliderData& d) {
  std::set<int> all = d.ticks;
  all.insert(d.minimum);
  all.insert(d.maximum);
  // A span above 10000 gets no automatic ticks, which bounds the loop that runs on each paint and
  // count.
  if ((StyleOf(window) & TBS_AUTOTICKS) && d.frequency > 0 && d.maximum - d.minimum <= 10000)
    for (int v = d.minimum; v <= d.maximum; v += d.frequency) all.insert(v);
  return all;
}

void Paint(HWND window, const SliderData& d) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc) return;
  RECT client;
  GetClientRect(window, &client);
  HBRUSH asked = ControlColours(window, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE);
  FillRect(dc, &client, asked ? asked : GetSysColorBrush(COLOR_BTNFACE));
  RECT channel = ChannelRect(window);
  FillRect(dc, &channel, GetSysColorBrush(COLOR_WINDOW));
  DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT);
  const DWORD style = StyleOf(window);
  const RECT thumb = ThumbRect(window, d);
  if (!(style & TBS_NOTICKS)) {
    const COLORREF colour = GetSysColor(COLOR_BTNTEXT);
    // Chooses the sides that get ticks: with neither bit set they lie below, or to the right when
    // vertical; TBS_TOP moves them to the other side, and TBS_BOTH draws both.
    const bool before = (style & (TBS_TOP | TBS_BOTH)) != 0, after = !(style & TBS_TOP) || (style & TBS_BOTH);
    for (int value : Ticks(window, d)) {
      const int at = PixelOf(window, d, value);
      for (int n = 0; n < kTick - 1; ++n) {
        const int lowSide = (Vertical(window) ? thumb.left : thumb.top) - 2 - n;
        const int highSide = (Vertical(window) ? thumb.right : thumb.bottom) + 1 + n;
        if (Vertical(window)) {
          if (before) SetPixel(dc, lowSide, at, colour);
          if (after) SetPixel(dc, highSide, at, colour);
        } else {
          if (before) SetPixel(dc, at, lowSide, colour);
          if (after) SetPixel(dc, at, highSide, colour);
        }
      }
    }
  }
  if (!(style & TBS_NOTHUMB)) {
    RECT box = thumb;
    FillRect(dc, &box, GetSysColorBrush(d.dragging ? COLOR_3DLIGHT : COLOR_BTNFACE));
    DrawEdge(dc, &box, EDGE_RAISED, BF_RECT);
  }
  if (d.focused) {
    RECT focus = client;
    DrawFocusRect(dc, &focus);
  }
  EndPaint(window, &paint);
}

// The words are read as signed because a captured pointer can leave the window: 0xFFFB must mean
// -5, not 65531.
int AlongOf(HWND window, LPARAM lParam) {
  return Vertical(window) ? static_cast<short>(HIWORD(lParam)) : static_cast<short>(LOWORD(lParam));
}

}  // namespace

LRESULT TrackbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_CREATE attaches the data, and messages do arrive before that, hence the tests on
  // d below.
  auto* d = DataOf<SliderData>(window);
  switch (message) {
    case WM_CREATE: Attach<SliderData>(window); return 0;
    case WM_NCDESTROY: Detach<SliderData>(window); break;
    // Without this a dialog would use the arrow keys to move between its controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case TBM_GETPOS: return d ? d->position : 0;
    case TBM_GETRANGEMIN: return d ? d->minimum : 0;
    case TBM_GETRANGEMAX: return d ? d->maximum : 0;
    case TBM_SETPOS:
      if (!d) return 0;
      d->position = Clamp(*d, static_cast<int>(lParam));
      if (wParam) InvalidateRect(window, nullptr, TRUE);
      return 0;
    case TBM_SETRANGE:
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
      if (!d) return 0;
      if (message == TBM_SETRANGE) {
        // TBM_SETRANGE packs both ends as signed 16-bit words; the two single messages carry a
        // full int each.
        d->minimum = static_cast<short>(LOWORD(lParam));
        d->maximum = static_cast<short>(HIWORD(lParam));
      } else if (message == TBM_SETRANGEMIN) {
        d->minimum = static_cast<int>(lParam);
      } else {
        d->maximum = static_cast<int>(lParam);
      }
      // An inverted range collapses onto the minimum. Setting a minimum of 150 on 0 to 100 gives
      // 150 to 150, and the position then follows to 150.
      if (d->maximum < d->minimum) d->maximum = d->minimum;
      d->position = Clamp(*d, d->position);
      if (wParam) InvalidateRect(window, nullptr, TRUE);
      return 0;
    case TBM_SETTIC:
      if (!d || lParam < d->minimum || lParam > d->maximum) return FALSE;
      d->ticks.insert(static_cast<int>(lParam));
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    case TBM_GETTIC: {
      if (!d) return -1;
      // Counts down through the ticks set by hand, in rising order. With 10, 40 and 70 stored,
      // index 1 gives 40. An index past the last gives -1.
      size_t n = static_cast<size_t>(wParam);
      for (int tick : d->ticks)
        if (n-- == 0) return tick;
      return -1;
    }
    case TBM_CLEARTICS:
      if (d) d->ticks.clear();
      if (wParam) InvalidateRect(window, nullptr, TRUE);
      return 0;
    case TBM_GETNUMTICS: return d ? (StyleOf(window) & TBS_NOTICKS ? 0 : static_cast<LRESULT>(Ticks(window, *d).size())) : 0;
    case TBM_SETTICFREQ:
      // At least 1, or the loop in Ticks would not advance.
      if (d) d->frequency = std::max(1, static_cast<int>(wParam));
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case TBM_SETPAGESIZE: {
      if (!d) return 0;
      const int previous = d->page;
      d->page = std::max(1, static_cast<int>(lParam));
      return previous;
    }
    case TBM_GETPAGESIZE: return d ? d->page : 0;
    case TBM_SETLINESIZE: {
      if (!d) return 0;
      const int previous = d->line;
      d->line = std::max(1, static_cast<int>(lParam));
      return previous;
    }
    case TBM_GETLINESIZE: return d ? d->line : 0;
    case TBM_GETTHUMBRECT:
      if (d && lParam) *reinterpret_cast<RECT*>(lParam) = ThumbRect(window, *d);
      return 0;
    case TBM_GETCHANNELRECT:
      if (lParam) *reinterpret_cast<RECT*>(lParam) = ChannelRect(window);
      return 0;
    case WM_LBUTTONDOWN: {
      if (!d || !IsWindowEnabled(window)) return 0;
      SetFocus(window);
      const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      const RECT thumb = ThumbRect(window, *d);
      // Captured before the press is sorted out, so that the release arrives here even when the
      // pointer has left the window.
      SetCapture(window);
      if (PtInRect(&thumb, at)) {
        d->dragging = true;
        // Keeps the thumb from jumping to the pointer. If its middle is at 58 and the press at 61,
        // grab is 3, and a later move to 71 is read as pixel 68.
        d->grab = AlongOf(window, lParam) - PixelOf(window, *d, d->position);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
      }
      // Beside the thumb: a page toward the press.
      d->paging = true;
      const bool before = AlongOf(window, lParam) < PixelOf(window, *d, d->position);
      Move(window, *d, d->position + (before ? -d->page : d->page), before ? TB_PAGEUP : TB_PAGEDOWN);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (!d || !d->dragging) return 0;
      Move(window, *d, ValueAt(window, *d, AlongOf(window, lParam) - d->grab), TB_THUMBTRACK);
      return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: {
      if (!d || (!d->dragging && !d->paging)) return 0;
      // lParam names the window gaining the capture; when it is this one, the move goes on.
      if (message == WM_CAPTURECHANGED && reinterpret_cast<HWND>(lParam) == window) return 0;
      const bool dragged = d->dragging;
      // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED straight back into this
      // procedure. With the flags down that nested call returns early, and the parent hears of the
      // end once.
      d->dragging = d->paging = false;
      if (message == WM_LBUTTONUP && GetCapture() == window) ReleaseCapture();
      InvalidateRect(window, nullptr, TRUE);
      if (dragged) Tell(window, *d, TB_THUMBPOSITION);
      Tell(window, *d, TB_ENDTRACK);
      return 0;
    }
    case WM_KEYDOWN: {
      if (!d) return 0;
      switch (wParam) {
        case VK_LEFT:
        // Key repeat sends further WM_KEYDOWN messages, each one a move; TB_ENDTRACK waits for
        // WM_KEYUP.
        case VK_UP: Move(window, *d, d->position - d->line, TB_LINEUP); return 0;
        case VK_RIGHT:
        case VK_DOWN: Move(window, *d, d->position + d->line, TB_LINEDOWN); return 0;
        case VK_PRIOR: Move(window, *d, d->position - d->page, TB_PAGEUP); return 0;
        case VK_NEXT: Move(window, *d, d->position + d->page, TB_PAGEDOWN); return 0;
        case VK_HOME: Move(window, *d, d->minimum, TB_TOP); return 0;
        case VK_END: Move(window, *d, d->maximum, TB_BOTTOM); return 0;
        default: break;
      }
      break;
    }
    case WM_KEYUP:
      if (d && (wParam == VK_LEFT || wParam == VK_UP || wParam == VK_RIGHT || wParam == VK_DOWN || wParam == VK_PRIOR ||
                wParam == VK_NEXT || wParam == VK_HOME || wParam == VK_END)) {
        Tell(window, *d, TB_ENDTRACK);
        return 0;
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (d) d->focused = message == WM_SETFOCUS;
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_SIZE:
    case WM_ENABLE: InvalidateRect(window, nullptr, TRUE); return 0;
    case WM_PAINT:
      if (d) Paint(window, *d);
      else DefWindowProcW(window, message, wParam, lParam);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace qx::ui
