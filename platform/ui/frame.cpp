// Drawing the frames the window module lays out: caption, close button,
// borders, the menu bar and scroll bars (a window's own and the scroll-bar
// control's, drawn alike).
#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/ui/internal.h"
#include "platform/ui/menu.h"

namespace qx::ui {

// Stacks three one-pixel strips, 7, 5 and 3 pixels long, towards the tip. FillRect leaves out the
// right and bottom edges, so for kDown at centre (10, 10) row 0 covers x 7 to 13 at y 9 and row 2
// covers x 9 to 11 at y 11.
void DrawTriangle(HDC dc, POINT centre, TriangleDirection direction, HBRUSH ink) {
  for (int row = 0; row < 3; ++row) {
    RECT line{};
    switch (direction) {
      case TriangleDirection::kDown: line = {centre.x - 3 + row, centre.y - 1 + row, centre.x + 4 - row, centre.y + row}; break;
      case TriangleDirection::kUp: line = {centre.x - 3 + row, centre.y + 1 - row, centre.x + 4 - row, centre.y + 2 - row}; break;
      case TriangleDirection::kRight: line = {centre.x - 1 + row, centre.y - 3 + row, centre.x + row, centre.y + 4 - row}; break;
      case TriangleDirection::kLeft: line = {centre.x + 1 - row, centre.y - 3 + row, centre.x + 2 - row, centre.y + 4 - row}; break;
    }
    FillRect(dc, &line, ink);
  }
}

// Paints back to front: the trough over the whole bar, then the arrows, then the thumb. The places
// come from LayOutScrollBar, so a change of layout belongs there and not here.
void DrawScrollBar(HDC dc, const RECT& bar, bool vertical, const SCROLLINFO& info, bool enabled) {
  const qx::window::ScrollBarParts parts = qx::window::LayOutScrollBar(bar, vertical, info);
  FillRect(dc, &bar, GetSysColorBrush(COLOR_SCROLLBAR));
  // A bar that is disabled, or that the layout calls inactive, keeps its arrow buttons with grey
  // triangles but shows no thumb.
  const bool usable = enabled && parts.active;
  HBRUSH ink = GetSysColorBrush(usable ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  const struct {
    RECT rect;
    TriangleDirection direction;
  } arrows[] = {{parts.lineUp, vertical ? TriangleDirection::kUp : TriangleDirection::kLeft},
                {parts.lineDown, vertical ? TriangleDirection::kDown : TriangleDirection::kRight}};
  for (const auto& arrow : arrows) {
    RECT face = arrow.rect;
    if (IsRectEmpty(&face)) continue;
    FillRect(dc, &face, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &face, EDGE_RAISED, BF_RECT);
    DrawTriangle(dc, POINT{(face.left + face.right) / 2, (face.top + face.bottom) / 2}, arrow.direction, ink);
  }
  if (usable && !IsRectEmpty(&parts.thumb)) {
    RECT thumb = parts.thumb;
    FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
  }
}

namespace {

// For a button 16 pixels wide the inset is 4, so the cross spans offsets 4 to 11; a smaller button
// keeps the inset of 4. The lines use whatever pen the DC holds, as none is selected here.
void PaintCloseButton(HDC dc, const RECT& close) {
  RECT face = close;
  FillRect(dc, &face, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &face, EDGE_RAISED, BF_RECT);
  // A cross two pixels thick.
  const int inset = std::max<int>(4, (close.right - close.left) / 4);
  // The extra 1 turns the exclusive right edge into a pixel inside the face.
  const int left = close.left + inset, right = close.right - inset - 1;
  const int top = close.top + inset, bottom = close.bottom - inset - 1;
  for (int shift = 0; shift < 2; ++shift) {
    MoveToEx(dc, left + shift, top, nullptr);
    LineTo(dc, right + shift, bottom);
    MoveToEx(dc, right + shift, top, nullptr);
    LineTo(dc, left + shift, bottom);
  }
}

// Reached through the frame hooks installed below. It draws only the parts whose rectangles are
// not empty, and leaves before taking a DC when the window has no frame parts.
void PaintFrame(HWND window) {
  qx::window::FrameParts parts;
  if (!qx::window::GetFrameParts(window, parts)) return;
  // A display that draws boxes draws a program's framed window as one,
  // unless the program shows cells of its own.
  if (!IsRectEmpty(&parts.caption) && !qx::display::HasCellSource())
    if (qx::display::Backend* shown = qx::display::Chosen(); shown && shown->DrawsBoxes()) DrawDialogsAsText();
  // A window DC has its origin at the window's top left corner and reaches outside the client
  // area. It must be given back at the end, so a new early return below here needs its own
  // ReleaseDC.
  HDC dc = GetWindowDC(window);
  if (!dc) return;
  if (parts.border > 0) {
    // The border band on all four sides, raised.
    const RECT& w = parts.window;
    const int b = parts.border;
    // Top, bottom, left, right; the strips overlap at the corners. With a border of 3 in a 100 by
    // 80 window the bottom strip is y 77 to 79.
    const RECT sides[] = {{0, 0, w.right, b}, {0, w.bottom - b, w.right, w.bottom}, {0, 0, b, w.bottom},
                          {w.right - b, 0, w.right, w.bottom}};
    for (const RECT& side : sides) FillRect(dc, &side, GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = w;
    DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
  }
  if (!IsRectEmpty(&parts.caption)) {
    const bool active = GetActiveWindow() == window || GetForegroundWindow() == window;
    FillRect(dc, &parts.caption, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    // Holds 255 characters and the terminator; a longer title is cut there.
    WCHAR title[256] = {};
    GetWindowTextW(window, title, 256);
    RECT text = parts.caption;
    text.left += 6;
    // The window's small icon (else its big one, else its class's) leads
    // the title, as a person expects to see which program a window is.
    auto icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL2, 0));
    if (!icon) icon = reinterpret_cast<HICON>(GetClassLongPtrW(window, GCLP_HICON));
    if (icon) {
      constexpr int kIcon = 16;
      // Centres the icon in the caption: a height of 20 leaves 2 pixels above it.
      const int top = parts.caption.top + (parts.caption.bottom - parts.caption.top - kIcon) / 2;
      DrawIconEx(dc, text.left, top, icon, kIcon, kIcon, 0, nullptr, DI_NORMAL);
      text.left += kIcon + 4;
    }
    // Keeps the title clear of the button, so the ellipsis falls before it.
    if (!IsRectEmpty(&parts.close)) text.right = parts.close.left - 4;
    // The old font is put back before the DC is released.
    HGDIOBJ previous = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    DrawTextW(dc, title, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, previous);
    if (!IsRectEmpty(&parts.close)) PaintCloseButton(dc, parts.close);
  }
  if (!IsRectEmpty(&parts.menuBar)) PaintMenuBar(window, dc, parts.menuBar);
  const bool enabled = IsWindowEnabled(window) != FALSE;
  for (int bar : {SB_VERT, SB_HORZ}) {
    const RECT& place = bar == SB_VERT ? parts.vertical : parts.horizontal;
    if (IsRectEmpty(&place)) continue;
    // The size and SIF_ALL must be set before the call, as they tell GetScrollInfo what to fill
    // in.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(window, bar, &info);
    DrawScrollBar(dc, place, bar == SB_VERT, info, enabled);
  }
  if (!IsRectEmpty(&parts.sizeBox)) FillRect(dc, &parts.sizeBox, GetSysColorBrush(COLOR_BTNFACE));
  ReleaseDC(window, dc);
}

// Constructing the global registers the hooks during static initialisation, so no start-up code
// has to call anything.
struct FrameHookInstaller {
  FrameHookInstaller() { qx::window::SetFrameHooks(qx::window::FrameHooks{&PaintFrame, &PressMenuBar, &KeyMenuBar}); }
} g_frameHookInstaller;

}  // namespace
}  // namespace qx::ui
