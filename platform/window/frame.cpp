// The frame around a window's client area: its parts, what a press there
// does (move, size, close, scroll), the frame's drawing turn, and the
// window's own scroll bars.
#include <algorithm>

#include "platform/core/world.h"
#include "platform/display/display.h"
#include "platform/window/internal.h"

namespace qx::window {
namespace {

// Lays out and works the area around a window's client area. PartsLocked and InsetsLocked derive
// the layout from rectangle, style and menu bar height, and hit testing, painting and drawing
// positions build on it. A press goes from FrameHitTest to FramePress, which sends a system
// command, follows a scroll bar or calls the menu hook; MoveSize, PressClose and TrackScrollBar
// then run their own message loops under capture. Functions ending in Locked need the module lock;
// messages are sent and hooks called with it released.
FrameHooks g_hooks{};  // under the lock

// The right and bottom edges are outside, so parts that touch never claim the same pixel, and an
// empty rectangle holds no point.
bool Inside(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME; one of them alone is a border without a
// caption, so the whole mask is compared.
bool HasCaption(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION; }

// Only top-level windows of the desktop world are framed; a pop-up without
// caption or sizing border (a menu, a combo box's list) draws its own edge.
bool Framed(DWORD style, bool topLevel) {
  return topLevel && qx::platform::InDesktopWorld() && (HasCaption(style) || (style & WS_THICKFRAME));
}

int BorderOf(DWORD style) {
  // The sizing frame is tested first, since a window with a sizing border usually has the
  // caption's bits as well.
  if (style & WS_THICKFRAME) return kSizingFrame;
  if (style & WS_DLGFRAME) return kDialogFrame;
  return (style & WS_BORDER) ? 1 : 0;
}

bool FramedLocked(const Window& window) {
  return !window.remote && window.handle != S().desktop && !window.messageOnly && Framed(window.style, IsTopLevel(window));
}

FrameParts PartsLocked(const Window& window) {
  FrameParts parts;
  const LONG w = window.rect.right - window.rect.left, h = window.rect.bottom - window.rect.top;
  // All parts are measured from the window's own top-left corner, not from the screen's.
  parts.window = RECT{0, 0, w, h};
  const RECT insets = InsetsLocked(window);
  // The maximum keeps the client area from turning inside out when the window is smaller than its
  // insets.
  parts.client = RECT{insets.left, insets.top, std::max(insets.left, w - insets.right), std::max(insets.top, h - insets.bottom)};
  if (FramedLocked(window)) {
    const int border = BorderOf(window.style);
    parts.border = border;
    parts.sizing = (window.style & WS_THICKFRAME) != 0;
    // Where the menu bar begins: under the caption if there is one, else right under the border.
    int top = border;
    if (HasCaption(window.style)) {
      parts.caption = RECT{border, border, w - border, border + kCaptionHeight};
      top = parts.caption.bottom;
      if (window.style & WS_SYSMENU) {
        // A square with three pixels free above, below and to its right: 3 + (kCaptionHeight - 6)
        // + 3 is the caption's height again.
        const int side = kCaptionHeight - 6;
        parts.close = RECT{parts.caption.right - side - 3, parts.caption.top + 3, parts.caption.right - 3,
                           parts.caption.top + 3 + side};
      }
    }
    if (window.menuBar > 0) parts.menuBar = RECT{border, top, w - border, top + window.menuBar};
  }
  const RECT& c = parts.client;
  // The bars lie just outside the client area, in the room InsetsFor took from it.
  if (window.style & WS_VSCROLL) parts.vertical = RECT{c.right, c.top, c.right + kScrollBarSize, c.bottom};
  if (window.style & WS_HSCROLL) parts.horizontal = RECT{c.left, c.bottom, c.right, c.bottom + kScrollBarSize};
  // With both bars shown, the corner where they would meet belongs to neither.
  if ((window.style & WS_VSCROLL) && (window.style & WS_HSCROLL))
    parts.sizeBox = RECT{c.right, c.bottom, c.right + kScrollBarSize, c.bottom + kScrollBarSize};
  return parts;
}

void Clamp(SCROLLINFO& state) {
  const int top = state.nMax - std::max<int>(static_cast<int>(state.nPage) - 1, 0);
  state.nPos = std::clamp(state.nPos, state.nMin, std::max(state.nMin, top));
}

// The highest position a scroll bar takes (its range less a page).
int TopPosition(const SCROLLINFO& info) {
  // For a range of 0 to 99 and a page of 10 the top is 99 - 9 = 90, so the last page ends exactly
  // at 99. A page of 0 takes nothing off, and a page larger than the range leaves only nMin.
  return std::max(info.nMin, info.nMax - std::max<int>(static_cast<int>(info.nPage) - 1, 0));
}

// Waits for the next message of a press being followed; false when the
// loop must end (WM_QUIT, which is put back, or the window went away).
bool NextMessage(HWND window, MSG& msg) {
  // 0 is WM_QUIT, posted again so that the caller's own loop sees it too. A negative answer is an
  // error and ends the loop without a quit.
  const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
  if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
  return got > 0 && IsWindow(window);
}

bool IsPointerMove(UINT message) { return message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE; }
bool IsButtonUp(UINT message) { return message == WM_LBUTTONUP || message == WM_NCLBUTTONUP; }
// The loops below drop this input instead of dispatching it, so a window gets no clicks or keys in
// the middle of a drag.
bool IsOtherInput(UINT message) {
  return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK) ||
         (message >= WM_KEYFIRST && message <= WM_KEYLAST);
}

// Moving (hit HTCAPTION, or 0 from the keyboard) or sizing from an edge,
// until the button is released; Escape puts the window back.
void MoveSize(HWND window, UINT hit, POINT start, bool byKeyboard) {
  RECT original;
  if (!GetWindowRect(window, &original)) return;
  HWND parent = GetParent(window);
  // SetWindowPos places a child in its parent's client coordinates, so the screen rectangle is
  // converted once at the start.
  if (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&original), 2);
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  MINMAXINFO limits{};
  // Defaults that the window may change when it gets WM_GETMINMAXINFO, which is sent only for
  // sizing.
  limits.ptMaxSize = POINT{work.right - work.left, work.bottom - work.top};
  limits.ptMaxPosition = POINT{work.left, work.top};
  limits.ptMinTrackSize = POINT{3 * kCaptionHeight + 2 * kSizingFrame, kCaptionHeight + 2 * kSizingFrame};
  limits.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXSCREEN) + 2 * kSizingFrame, GetSystemMetrics(SM_CYSCREEN) + 2 * kSizingFrame};
  const bool sizing = hit != HTCAPTION && hit != 0;
  if (sizing) SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  const bool left = hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT;
  const bool right = hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT;
  const bool top = hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT;
  const bool bottom = hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT;

  auto place = [&](POINT delta) {
    // Each step starts from the original rectangle with the whole distance so far. Steps cut off
    // by a limit therefore leave no error behind when the pointer comes back.
    RECT r = original;
    if (!sizing) {
      OffsetRect(&r, delta.x, delta.y);
      // The caption stays where a person can take it again.
      const LONG w = r.right - r.left, h = r.bottom - r.top, keep = 3 * kCaptionHeight;
      // With a work area from 0 to 800, a width of 300 and a keep of 60, the left edge stays
      // between -240 and 740, so 60 pixels remain in reach on either side.
      const LONG x = std::clamp(r.left, work.left + keep - w, std::max(work.left, work.right - keep));
      const LONG y = std::clamp(r.top, work.top, std::max(work.top, work.bottom - kCaptionHeight));
      r = RECT{x, y, x + w, y + h};
    } else {
      if (left) r.left += delta.x;
      if (right) r.right += delta.x;
      if (top) r.top += delta.y;
      if (bottom) r.bottom += delta.y;
      // The upper limit is raised to the lower one if need be, since std::clamp requires them in
      // order.
      const LONG minW = limits.ptMinTrackSize.x, maxW = std::max(minW, limits.ptMaxTrackSize.x);
      const LONG minH = limits.ptMinTrackSize.y, maxH = std::max(minH, limits.ptMaxTrackSize.y);
      const LONG w = std::clamp(r.right - r.left, minW, maxW), h = std::clamp(r.bottom - r.top, minH, maxH);
      // The edge opposite the dragged one stays put. Dragging the left edge of 100 to 300 by 150
      // with a minimum width of 80 gives a width of 80 and a left edge of 220; the right stays at
      // 300.
      if (left) r.left = r.right - w;
      else r.right = r.left + w;
      if (top) r.top = r.bottom - h;
      else r.bottom = r.top + h;
    }
    SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  };

  // With capture the pointer's messages keep coming here after it leaves the window.
  SetCapture(window);
  SendMessageW(window, WM_ENTERSIZEMOVE, 0, 0);
  // The sum of all arrow steps, because place() wants the distance from the start: two presses
  // right and one down make (16, 8).
  POINT keyed{0, 0};
  MSG msg;
  while (NextMessage(window, msg)) {
    if (msg.message == WM_CANCELMODE) break;
    if (IsPointerMove(msg.message) && !byKeyboard) {
      place(POINT{msg.pt.x - start.x, msg.pt.y - start.y});
    } else if (IsButtonUp(msg.message) || (byKeyboard && msg.message == WM_LBUTTONDOWN)) {
      break;
    } else if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
      if (msg.wParam == VK_ESCAPE) {
        SetWindowPos(window, nullptr, original.left, original.top, original.right - original.left,
                     original.bottom - original.top, SWP_NOZORDER | SWP_NOACTIVATE);
        break;
      }
      // Return ends the loop and keeps the window where it is now.
      if (msg.wParam == VK_RETURN) break;
      const int step = 8;
      if (msg.wParam == VK_LEFT) keyed.x -= step;
      if (msg.wParam == VK_RIGHT) keyed.x += step;
      if (msg.wParam == VK_UP) keyed.y -= step;
      if (msg.wParam == VK_DOWN) keyed.y += step;
      place(keyed);
    } else if (!IsOtherInput(msg.message)) {
      // Everything that is not input, such as painting and timers, still goes out, so the
      // programs' windows stay alive during the loop.
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Another window taking the capture ends a drag. The keyboard's loop does not depend on it.
    if (!byKeyboard && GetCapture() != window) break;
  }
  if (GetCapture() == window) ReleaseCapture();
  // A handler may have destroyed the window during the loop, so the handle is tested before the
  // closing message.
  if (IsWindow(window)) SendMessageW(window, WM_EXITSIZEMOVE, 0, 0);
}

// Holds a press on the close button until the button is released; true when
// it was released over the button.
bool PressClose(HWND window) {
  SetCapture(window);
  bool over = true;
  MSG msg;
  while (NextMessage(window, msg)) {
    if (IsButtonUp(msg.message)) {
      // The window itself is asked, so one that answers WM_NCHITTEST in its own way decides where
      // its close button is.
      over = SendMessageW(window, WM_NCHITTEST, 0, MAKELONG(msg.pt.x, msg.pt.y)) == HTCLOSE;
      break;
    }
    if (msg.message == WM_CANCELMODE || GetCapture() != window) {
      // A press broken off is not a click, whatever the pointer is over.
      over = false;
      break;
    }
    if (!IsOtherInput(msg.message)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (GetCapture() == window) ReleaseCapture();
  return over && IsWindow(window);
}

}  // namespace

// The caption and menu bar add to the top only, and only on a framed window; scroll bars take
// their room from any window with the style, framed or not. A negative menu bar height counts as
// none.
RECT InsetsFor(DWORD style, DWORD, bool topLevel, int menuBar) {
  RECT insets{0, 0, 0, 0};
  if (Framed(style, topLevel)) {
    const int border = BorderOf(style);
    insets = RECT{border, border, border, border};
    if (HasCaption(style)) insets.top += kCaptionHeight;
    insets.top += std::max(menuBar, 0);
  }
  if (style & WS_VSCROLL) insets.right += kScrollBarSize;
  if (style & WS_HSCROLL) insets.bottom += kScrollBarSize;
  return insets;
}

RECT InsetsLocked(const Window& window) {
  if (window.remote || window.handle == S().desktop || window.messageOnly) return RECT{0, 0, 0, 0};
  RECT insets = InsetsFor(window.style, window.exStyle, IsTopLevel(window), window.menuBar);
  // A window smaller than its frame has an empty client area at the frame's
  // top-left inner corner.
  const LONG w = window.rect.right - window.rect.left, h = window.rect.bottom - window.rect.top;
  insets.left = std::min<LONG>(insets.left, std::max<LONG>(w, 0));
  insets.top = std::min<LONG>(insets.top, std::max<LONG>(h, 0));
  // Left and top are cut first, and right and bottom get what remains. A width of 10 with insets
  // of 6 and 6 gives 6 and 4, which leaves a client width of 0.
  insets.right = std::min<LONG>(insets.right, std::max<LONG>(w - insets.left, 0));
  insets.bottom = std::min<LONG>(insets.bottom, std::max<LONG>(h - insets.top, 0));
  return insets;
}

void InvalidateFrameLocked(Window& window) {
  const RECT insets = InsetsLocked(window);
  if (insets.left == 0 && insets.top == 0 && insets.right == 0 && insets.bottom == 0) return;
  window.frameDirty = true;
  // Only marks the work: the caller holds the lock and has to wake the waiting threads once it is
  // released. PaintFrameIfDue does the drawing later.
  if (window.queue) window.queue->newBits |= QS_PAINT;
}

bool PaintFrameIfDue(HWND window) {
  HWND root = nullptr;
  RECT area{};
  {
    Lock hold = TakeLock();
    auto found = FindLocal(window);
    if (!found || !found->frameDirty) return false;
    // Cleared before the message goes out, so a frame invalidated during the drawing is drawn
    // again next time.
    found->frameDirty = false;
    auto top = RootOf(found);
    if (top && IsTopLevel(*top) && !top->messageOnly) {
      root = top->handle;
      const POINT origin = WindowScreenOrigin(*found), rootOrigin = WindowScreenOrigin(*top);
      // The area is given from the top-level window's corner, since that is the window presented.
      // A child's frame thus refreshes only its own part of the picture.
      area = RECT{origin.x - rootOrigin.x, origin.y - rootOrigin.y, 0, 0};
      area.right = area.left + (found->rect.right - found->rect.left);
      area.bottom = area.top + (found->rect.bottom - found->rect.top);
    }
  }
  // A region of 1 stands for the whole frame in WM_NCPAINT.
  SendMessageW(window, WM_NCPAINT, 1, 0);
  if (root && !IsRectEmpty(&area)) qx::display::Current().Present(root, area);
  return true;
}

LRESULT FrameHitTest(HWND window, POINT screen) {
  FrameParts parts;
  POINT origin;
  {
    Lock hold = TakeLock();
    auto found = FindLocal(window);
    if (!found) return HTNOWHERE;
    parts = PartsLocked(*found);
    origin = WindowScreenOrigin(*found);
  }
  const POINT at{screen.x - origin.x, screen.y - origin.y};
  if (!Inside(parts.window, at)) return HTNOWHERE;
  if (Inside(parts.client, at)) return HTCLIENT;
  // The close button lies within the caption, so it must be tested before it.
  if (Inside(parts.close, at)) return HTCLOSE;
  if (Inside(parts.caption, at)) return HTCAPTION;
  if (Inside(parts.menuBar, at)) return HTMENU;
  if (Inside(parts.vertical, at)) return HTVSCROLL;
  if (Inside(parts.horizontal, at)) return HTHSCROLL;
  // True for the ring between the window's edge and the rectangle shrunk by the border's width.
  if (parts.border > 0 && !Inside(RECT{parts.border, parts.border, parts.window.right - parts.border,
                                       parts.window.bottom - parts.border}, at)) {
    if (!parts.sizing) return HTBORDER;
    // The corners take a caption's height along each edge.
    const int corner = kCaptionHeight;
    // The corners reach further than the border is wide, to make them easier to hit. With a border
    // of 4 and a corner of 20, the point (2, 10) is HTTOPLEFT and (2, 50) is HTLEFT.
    const bool l = at.x < corner, r = at.x >= parts.window.right - corner;
    const bool t = at.y < corner, b = at.y >= parts.window.bottom - corner;
    const bool onLeft = at.x < parts.border, onRight = at.x >= parts.window.right - parts.border;
    const bool onTop = at.y < parts.border, onBottom = at.y >= parts.window.bottom - parts.border;
    if ((onTop && l) || (onLeft && t)) return HTTOPLEFT;
    if ((onTop && r) || (onRight && t)) return HTTOPRIGHT;
    if ((onBottom && l) || (onLeft && b)) return HTBOTTOMLEFT;
    if ((onBottom && r) || (onRight && b)) return HTBOTTOMRIGHT;
    if (onLeft) return HTLEFT;
    if (onRight) return HTRIGHT;
    if (onTop) return HTTOP;
    return HTBOTTOM;
  }
  // What is left, such as the box between two scroll bars, counts as border, and FramePress does
  // nothing on it.
  return HTBORDER;
}

LRESULT FramePress(HWND window, WPARAM hit, POINT screen) {
  switch (hit) {
    case HTCAPTION:
      SendMessageW(window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, MAKELONG(screen.x, screen.y));
      return 0;
    case HTLEFT: case HTRIGHT: case HTTOP: case HTTOPLEFT: case HTTOPRIGHT: case HTBOTTOM: case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT:
      // The low four bits of the command carry the edge: HTLEFT becomes 1 and HTBOTTOMRIGHT 8.
      // MoveSizeCommand masks them off and turns them back.
      SendMessageW(window, WM_SYSCOMMAND, SC_SIZE | (hit - HTLEFT + 1), MAKELONG(screen.x, screen.y));
      return 0;
    case HTCLOSE:
      if (PressClose(window)) SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, MAKELONG(screen.x, screen.y));
      return 0;
    case HTVSCROLL:
    case HTHSCROLL: {
      FrameParts parts;
      if (!GetFrameParts(window, parts)) return 0;
      RECT bar = hit == HTVSCROLL ? parts.vertical : parts.horizontal;
      RECT onScreen;
      GetWindowRect(window, &onScreen);
      // The parts are relative to the window, while the tracker compares them with the pointer on
      // the screen.
      OffsetRect(&bar, onScreen.left, onScreen.top);
      TrackScrollBar(window, nullptr, bar, hit == HTVSCROLL, screen);
      return 0;
    }
    case HTMENU: {
      void (*menuBar)(HWND, POINT) = nullptr;
      {
        Lock hold = TakeLock();
        // The hook is copied under the lock and called after it, so it may take the lock or send
        // messages itself.
        menuBar = g_hooks.menuBar;
      }
      if (menuBar) menuBar(window, screen);
      return 0;
    }
    default:
      return 0;
  }
}

void MoveSizeCommand(HWND window, WPARAM command, LPARAM lParam) {
  const bool byKeyboard = lParam == 0;
  // The casts to SHORT keep positions left of or above the screen's origin: a low word of 0xFFF6
  // is -10, not 65526.
  const POINT start{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
  if ((command & 0xFFF0) == SC_MOVE) {
    MoveSize(window, byKeyboard ? 0 : HTCAPTION, start, byKeyboard);
    return;
  }
  const UINT edge = static_cast<UINT>(command & 0x000F);
  // Edge 1 becomes HTLEFT again and 8 HTBOTTOMRIGHT. Any other edge, or a command without a
  // position, starts no sizing.
  if (edge >= 1 && edge <= 8 && !byKeyboard) MoveSize(window, HTLEFT + edge - 1, start, false);
}

void SetMenuBarHeight(HWND window, int height) {
  bool changed = false;
  {
    Lock hold = TakeLock();
    auto found = FindLocal(window);
    if (!found) return;
    height = std::clamp(height, 0, 4 * kCaptionHeight);
    changed = found->menuBar != height;
    found->menuBar = height;
    // A new height moves the client area, so the frame and the whole client area with its
    // background are due for drawing.
    if (changed) {
      InvalidateFrameLocked(*found);
      InvalidateLocked(*found, nullptr, true, true);
    }
  }
  Wake();
  if (!changed) return;
  RECT client;
  // The window kept its size but its client area did not, and the program learns that only from
  // WM_SIZE.
  if (GetClientRect(window, &client)) SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELONG(client.right, client.bottom));
}

bool KeyMenu(HWND window, WCHAR key) {
  bool (*keyMenu)(HWND, WCHAR) = nullptr;
  {
    Lock hold = TakeLock();
    auto found = FindLocal(window);
    // A window without a framed menu bar has no menu to open, so the key is left to the caller.
    if (!found || found->menuBar <= 0 || !FramedLocked(*found)) return false;
    keyMenu = g_hooks.keyMenu;
  }
  return keyMenu && keyMenu(window, key);
}

void SetFrameHooks(const FrameHooks& hooks) {
  Lock hold = TakeLock();
  g_hooks = hooks;
}

void PaintFrameWithHook(HWND window) {
  void (*paint)(HWND) = nullptr;
  {
    Lock hold = TakeLock();
    paint = g_hooks.paint;
  }
  // Without a hook nothing is drawn.
  if (paint) paint(window);
}

void InvalidateFrame(HWND window) {
  {
    Lock hold = TakeLock();
    auto found = FindLocal(window);
    if (!found) return;
    InvalidateFrameLocked(*found);
  }
  Wake();
}

// Answers where drawing through a window's DC lands: the top-level window, the origin within it,
// the area that may be drawn on, and the children to leave out. False means that the window or one
// of its parents is gone, or that it is the desktop.
bool FindDrawingPlace(HWND window, bool wholeWindow, DrawingPlace& place) {
  Lock hold = TakeLock();
  auto found = FindLocal(window);
  if (!found || found->handle == S().desktop) return false;
  // One walk up to the top-level window: each window of the way, with where
  // its client area lies in the top-level window and its client size. (The
  // table keeps the windows alive while the lock is held.)
  struct Step {
    const Window* window;
    POINT client;  // from the top-level window's corner, filled in below
    SIZE size;
  };
  // Kept from call to call: a screen of text asks some sixty times.
  thread_local std::vector<Step> way;
  way.clear();
  for (const Window* at = found.get();;) {
    const RECT insets = InsetsLocked(*at);
    // For now only the window's own insets; the walk down adds the places of its parents.
    way.push_back({at, {insets.left, insets.top},
                   {std::max<LONG>(at->rect.right - at->rect.left - insets.left - insets.right, 0),
                    std::max<LONG>(at->rect.bottom - at->rect.top - insets.top - insets.bottom, 0)}});
    if (IsTopLevel(*at) || !at->parent) break;
    auto parent = Lookup(at->parent);
    if (!parent) return false;
    at = parent.get();
  }
  // Down again: a child's client area starts at its place in its parent's
  // client area, plus its own frame.
  for (size_t i = way.size() - 1; i-- > 0;) {
    // With a top-level client area at (4, 24), a child at (10, 5) and a child frame of 1, the
    // child's client area starts at (15, 30). The loop begins below the last entry, whose position
    // is already right.
    way[i].client.x += way[i + 1].client.x + way[i].window->rect.left;
    way[i].client.y += way[i + 1].client.y + way[i].window->rect.top;
  }
  const Step& self = way.front();
  place.root = way.back().window->handle;
  place.children.clear();
  // A child that is hidden, or whose parent is, shows nothing: what is
  // drawn through its DC reaches no screen (a cursor blinked in a window
  // not yet shown stood over the window's picture).
  for (size_t i = 0; i + 1 < way.size(); ++i) {
    if (way[i].window->style & WS_VISIBLE) continue;
    place.origin = self.client;
    // True with an empty area: the DC stays usable, and what is drawn there is clipped away.
    place.client = RECT{0, 0, 0, 0};
    return true;
  }
  if (wholeWindow) {
    const RECT insets = InsetsLocked(*found);
    // Goes back from the client area to the window's corner, so that the frame can be drawn as
    // well.
    place.origin = POINT{self.client.x - insets.left, self.client.y - insets.top};
    place.client = RECT{0, 0, found->rect.right - found->rect.left, found->rect.bottom - found->rect.top};
    place.client.right = std::max<LONG>(place.client.right, 0);
    place.client.bottom = std::max<LONG>(place.client.bottom, 0);
  } else {
    place.origin = self.client;
    place.client = RECT{0, 0, self.size.cx, self.size.cy};
  }
  // A child draws only inside its parents' client areas, as on the device:
  // one scrolled partly out of a form leaves the form's scroll bars whole.
  for (size_t i = 0; i + 1 < way.size() && (way[i].window->style & WS_CHILD); ++i) {
    const Step& parent = way[i + 1];
    if (parent.window->handle == S().desktop) break;
    // The parent's area is expressed from the drawing origin. A parent 100 wide at 4 and an origin
    // at 84 give -80 to 20, so only 20 pixels can show.
    const LONG left = parent.client.x - place.origin.x, top = parent.client.y - place.origin.y;
    const RECT area{left, top, left + parent.size.cx, top + parent.size.cy};
    if (!IntersectRect(&place.client, &place.client, &area)) break;  // empty: nothing shows
  }
  place.children.clear();
  if (found->style & WS_CLIPCHILDREN) {
    for (HWND handle : found->children) {
      auto child = Lookup(handle);
      if (!child || !IsVisibleLocked(*child)) continue;
      const LONG left = self.client.x + child->rect.left, top = self.client.y + child->rect.top;
      // These rectangles are measured from the top-level window's corner, unlike place.client,
      // which is measured from the origin.
      place.children.push_back(RECT{left, top, left + child->rect.right - child->rect.left,
                                    top + child->rect.bottom - child->rect.top});
    }
  }
  return true;
}

bool GetFrameParts(HWND window, FrameParts& parts) {
  Lock hold = TakeLock();
  auto found = FindLocal(window);
  if (!found) return false;
  parts = PartsLocked(*found);
  return true;
}

// Splits a bar along its length into arrow, track before the thumb, thumb, track after it, and
// arrow. For a length of 100, a thickness of 16, a range of 0 to 99, a page of 10 and a position
// of 45, the track is 68 and the thumb 8; it starts 30 into the track, so it spans 46 to 54.
ScrollBarParts LayOutScrollBar(const RECT& bar, bool vertical, const SCROLLINFO& info) {
  ScrollBarParts parts;
  const LONG length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
  const LONG thickness = vertical ? bar.right - bar.left : bar.bottom - bar.top;
  // Square arrows, unless the bar is too short for two of them; then each gets half.
  const LONG arrow = std::max<LONG>(0, std::min(thickness, length / 2));
  auto span = [&](LONG from, LONG to) {
    return vertical ? RECT{bar.left, bar.top + from, bar.right, bar.top + to}
                    : RECT{bar.left + from, bar.top, bar.left + to, bar.bottom};
  };
  parts.lineUp = span(0, arrow);
  parts.lineDown = span(length - arrow, length);
  const LONG track = length - 2 * arrow;
  const int range = info.nMax - info.nMin + 1;
  // There is nothing to scroll when the range is a single value or the page covers it all, and no
  // thumb fits on a track of 4 or less.
  parts.active = range > 1 && (info.nPage == 0 || static_cast<int>(info.nPage) < range) && track > 4;
  if (!parts.active) {
    parts.pageUp = span(arrow, length - arrow);
    return parts;
  }
  // In proportion to the page, in 64 bits because the product may exceed 32. Without a page the
  // thumb is square.
  LONG size = info.nPage ? static_cast<LONG>(static_cast<int64_t>(track) * info.nPage / range) : thickness;
  size = std::clamp<LONG>(size, std::min<LONG>(8, track), track);
  const int top = TopPosition(info);
  const int pos = std::clamp(info.nPos, info.nMin, top);
  // The thumb's free way is the track less its own size, so the top position puts it exactly
  // against the lower arrow.
  const LONG offset = top > info.nMin ? static_cast<LONG>(static_cast<int64_t>(track - size) * (pos - info.nMin) / (top - info.nMin)) : 0;
  parts.pageUp = span(arrow, arrow + offset);
  parts.thumb = span(arrow + offset, arrow + offset + size);
  parts.pageDown = span(arrow + offset + size, length - arrow);
  return parts;
}

void TrackScrollBar(HWND notify, HWND control, const RECT& barOnScreen, bool vertical, POINT screen) {
  // The owner keeps the scroll state and the capture; notify gets the messages. They differ only
  // when the bar is a control of its own.
  HWND owner = control ? control : notify;
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(owner, control ? SB_CTL : (vertical ? SB_VERT : SB_HORZ), &info)) return;
  const ScrollBarParts parts = LayOutScrollBar(barOnScreen, vertical, info);
  if (!parts.active) return;
  const UINT message = vertical ? WM_VSCROLL : WM_HSCROLL;
  const LPARAM from = reinterpret_cast<LPARAM>(control);
  const int which = control ? SB_CTL : (vertical ? SB_VERT : SB_HORZ);
  // What GetScrollInfo's SIF_TRACKPOS answers while the thumb moves.
  auto trackAt = [&](int position) {
    // Sets the track position alone and without redrawing, so the real position changes only if
    // the program sets it.
    SCROLLINFO at{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, position};
    SetScrollInfo(owner, which, &at, FALSE);
  };
  auto tell = [&](int code, int position = 0) {
    // The message has room for 16 bits: position 70000 arrives as 4464. A program with larger
    // ranges reads the full value through SIF_TRACKPOS.
    SendMessageW(notify, message, static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(code, static_cast<WORD>(position)))), from);
  };
  bool dragging = false;
  // An arrow or a page acts once, at the press; the loop below then only waits for the release.
  if (Inside(parts.lineUp, screen)) tell(SB_LINEUP);
  else if (Inside(parts.lineDown, screen)) tell(SB_LINEDOWN);
  else if (Inside(parts.pageUp, screen)) tell(SB_PAGEUP);
  else if (Inside(parts.pageDown, screen)) tell(SB_PAGEDOWN);
  else if (Inside(parts.thumb, screen)) dragging = true;
  else return;
  const LONG track = vertical ? parts.lineDown.top - parts.lineUp.bottom : parts.lineDown.left - parts.lineUp.right;
  const LONG size = vertical ? parts.thumb.bottom - parts.thumb.top : parts.thumb.right - parts.thumb.left;
  const int top = TopPosition(info);
  int position = info.nPos;
  SetCapture(owner);
  MSG msg;
  while (NextMessage(owner, msg)) {
    if (msg.message == WM_CANCELMODE || GetCapture() != owner) break;
    if (IsButtonUp(msg.message)) break;
    if (dragging && IsPointerMove(msg.message)) {
      const LONG moved = vertical ? msg.pt.y - screen.y : msg.pt.x - screen.x;
      const LONG room = std::max<LONG>(1, track - size);
      // Counted from the position at the press. With 60 pixels of room and positions 0 to 90, a
      // move of 20 pixels adds 30. The room is at least 1, so a thumb that fills the track does
      // not divide by zero.
      const int next = std::clamp(info.nPos + static_cast<int>(static_cast<int64_t>(moved) * (top - info.nMin) / room),
                                  info.nMin, top);
      // Pointer moves too small to change the position send nothing.
      if (next != position) {
        position = next;
        trackAt(position);
        tell(SB_THUMBTRACK, position);
      }
    } else if (!IsOtherInput(msg.message)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (GetCapture() == owner) ReleaseCapture();
  // The handler may have destroyed the window during the loop.
  if (!IsWindow(notify)) return;
  if (dragging) {
    // The track position is set before the message because the handler may read it. Afterwards it
    // follows the position the program really chose, which may be another one.
    trackAt(position);
    tell(SB_THUMBPOSITION, position);
    SCROLLINFO now{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
    if (GetScrollInfo(owner, which, &now)) trackAt(now.nPos);
  }
  tell(SB_ENDSCROLL);
}

void ApplyScrollInfo(SCROLLINFO& state, const SCROLLINFO& info) {
  if (info.fMask & SIF_RANGE) {
    state.nMin = info.nMin;
    // A maximum below the minimum is raised to it, which Clamp and TopPosition rely on.
    state.nMax = std::max(info.nMin, info.nMax);
  }
  if (info.fMask & SIF_PAGE) state.nPage = info.nPage;
  if (info.fMask & SIF_POS) state.nPos = info.nPos;
  // Runs after all fields are in, so a new range or page also pulls in a position that was not
  // part of the call.
  Clamp(state);
  // The track position is the thumb's while a person drags it (the
  // tracker sets it alone); otherwise the position.
  if (info.fMask & SIF_POS) state.nTrackPos = state.nPos;
  else if (info.fMask & SIF_TRACKPOS) state.nTrackPos = std::clamp(info.nTrackPos, state.nMin, TopPosition(state));
}

void ReadScrollInfo(const SCROLLINFO& state, SCROLLINFO& info) {
  if (info.fMask & SIF_RANGE) {
    info.nMin = state.nMin;
    info.nMax = state.nMax;
  }
  if (info.fMask & SIF_PAGE) info.nPage = state.nPage;
  if (info.fMask & SIF_POS) info.nPos = state.nPos;
  if (info.fMask & SIF_TRACKPOS) info.nTrackPos = state.nTrackPos;
}

}  // namespace qx::window

using namespace qx::window;

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The reverse of the client layout: the rectangle wanted for the client area grows by the same
  // insets that the frame later takes off. Without WS_CHILD the window counts as top-level.
  const RECT insets = InsetsFor(style, exStyle, !(style & WS_CHILD), menu ? kMenuBarHeight : 0);
  rect->left -= insets.left;
  rect->top -= insets.top;
  rect->right += insets.right;
  rect->bottom += insets.bottom;
  return TRUE;
}

int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (!info) return 0;
  // A scroll bar control keeps its own state and is asked by message; what follows serves the
  // window's own bars.
  if (bar == SB_CTL) return static_cast<int>(SendMessageW(window, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
  if (bar != SB_HORZ && bar != SB_VERT) return 0;
  int position;
  PaintNews news;  // only a redrawn frame concerns a wait
  {
    Lock hold = TakeLock();
    auto found = FindLocal(window);
    if (!found) return 0;
    // SB_HORZ is 0 and SB_VERT is 1, and the test above lets only these through as an index.
    SCROLLINFO& state = found->scroll[bar];
    const SCROLLINFO before = state;
    ApplyScrollInfo(state, *info);
    position = state.nPos;
    const bool shown = (found->style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
    // The state is stored in any case, but the frame is drawn anew only for a visible bar whose
    // values really changed.
    if (redraw && shown && (before.nMin != state.nMin || before.nMax != state.nMax || before.nPage != state.nPage ||
                            before.nPos != state.nPos)) {
      news.Before(*found);
      InvalidateFrameLocked(*found);
      news.After(*found);
    }
  }
  news.Wake();
  return position;
}

BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info) {
  if (!info) return FALSE;
  if (bar == SB_CTL) return SendMessageW(window, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)) ? TRUE : FALSE;
  if (bar != SB_HORZ && bar != SB_VERT) return FALSE;
  Lock hold = TakeLock();
  auto found = FindLocal(window);
  if (!found) return FALSE;
  ReadScrollInfo(found->scroll[bar], *info);
  return TRUE;
}

int SetScrollPos(HWND window, int bar, int position, BOOL redraw) {
  SCROLLINFO previous{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  GetScrollInfo(window, bar, &previous);
  SCROLLINFO change{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, position, 0};
  SetScrollInfo(window, bar, &change, redraw);
  // If there is no such window or bar, this is still the 0 set above.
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

BOOL ShowScrollBar(HWND window, int bar, BOOL show) {
  // A control is a window of its own, so it is shown or hidden as one.
  if (bar == SB_CTL) return ShowWindow(window, show ? SW_SHOW : SW_HIDE), TRUE;
  DWORD bits = bar == SB_VERT ? WS_VSCROLL : bar == SB_HORZ ? WS_HSCROLL : bar == SB_BOTH ? (WS_VSCROLL | WS_HSCROLL) : 0;
  if (!bits) return FALSE;
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  const LONG wanted = show ? (style | static_cast<LONG>(bits)) : (style & ~static_cast<LONG>(bits));
  // Nothing to change, so the program gets no needless WM_SIZE.
  if (wanted == style) return TRUE;
  SetWindowLongW(window, GWL_STYLE, wanted);
  RECT client;
  // Read after the style is set, since the bar takes its room from the client area or gives it
  // back.
  GetClientRect(window, &client);
  InvalidateRect(window, nullptr, TRUE);
  SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELONG(client.right, client.bottom));
  return TRUE;
}
