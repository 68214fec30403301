/*
 * Draws a selection rectangle with eight handles, tells which part of it a point hits, and lets
 * the mouse move or resize it. HandleRect places the handles for both Draw and HitTest, so what is
 * seen and what can be grabbed agree. Track runs a drag in its own message loop: HitTest chooses
 * the handle, Moved applies the offset, AdjustRect enforces the least size, and m_rect holds the
 * result.
 */
#include "platform/mfc/tracker.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool Inside(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

}  // namespace

RECT CRectTracker::HandleRect(int handle) const {
  const RECT& r = m_rect;
  const int size = m_nHandleSize;
  // Inside handles sit within the frame, outside ones beyond it.
  const int in = (m_nStyle & resizeOutside) ? -size : 0;
  int x = 0, y = 0;
  // With m_rect from (10, 10) to (110, 60) and a handle size of 6, the top left handle starts at
  // (10, 10) inside or (4, 4) outside, and the right one at x 104 or 110.
  const int cx = (r.left + r.right - size) / 2, cy = (r.top + r.bottom - size) / 2;
  const int left = r.left - (in ? size : 0), right = r.right - (in ? 0 : size);
  const int top = r.top - (in ? size : 0), bottom = r.bottom - (in ? 0 : size);
  switch (handle) {
    case hitTopLeft: x = left, y = top; break;
    case hitTopRight: x = right, y = top; break;
    case hitBottomRight: x = right, y = bottom; break;
    case hitBottomLeft: x = left, y = bottom; break;
    case hitTop: x = cx, y = top; break;
    case hitRight: x = right, y = cy; break;
    case hitBottom: x = cx, y = bottom; break;
    case hitLeft: x = left, y = cy; break;
    default: return RECT{0, 0, 0, 0};
  }
  return RECT{x, y, x + size, y + size};
}

void CRectTracker::Draw(CDC* dc) const {
  if (!dc) return;
  HDC hdc = dc->GetSafeHdc();
  const int saved = SaveDC(hdc);
  if (m_nStyle & (solidLine | dottedLine)) {
    HPEN pen = CreatePen((m_nStyle & dottedLine) ? PS_DASH : PS_SOLID, 0, RGB(0, 0, 0));
    SelectObject(hdc, pen);
    SelectObject(hdc, GetStockObject(NULL_BRUSH));
    ::Rectangle(hdc, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom);
    // Restoring takes the pen out of the device context, which has to happen before DeleteObject,
    // as a pen still selected there cannot be deleted.
    RestoreDC(hdc, saved);
    DeleteObject(pen);
  }
  if (m_nStyle & (resizeInside | resizeOutside)) {
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    for (int handle = hitTopLeft; handle <= hitLeft; ++handle) {
      const RECT box = HandleRect(handle);
      ::FillRect(hdc, &box, black);
    }
  }
  RestoreDC(hdc, saved);
}

// Handles are tested before the middle because inside ones lie on the rectangle itself. With
// outside handles the area grows by their size, so the strip between them also counts as
// hitMiddle.
int CRectTracker::HitTest(POINT point) const {
  if (m_nStyle & (resizeInside | resizeOutside))
    for (int handle = hitTopLeft; handle <= hitLeft; ++handle)
      if (Inside(HandleRect(handle), point)) return handle;
  RECT outer = m_rect;
  if (m_nStyle & resizeOutside) InflateRect(&outer, m_nHandleSize, m_nHandleSize);
  return Inside(outer, point) ? hitMiddle : hitNothing;
}

BOOL CRectTracker::SetCursor(CWnd* window, UINT hitTest) const {
  if (!window || hitTest != HTCLIENT) return FALSE;
  POINT point{};
  GetCursorPos(&point);
  ScreenToClient(window->GetSafeHwnd(), &point);
  LPCWSTR shape = nullptr;
  switch (HitTest(point)) {
    case hitTopLeft:
    case hitBottomRight: shape = IDC_SIZENWSE; break;
    case hitTopRight:
    case hitBottomLeft: shape = IDC_SIZENESW; break;
    case hitTop:
    case hitBottom: shape = IDC_SIZENS; break;
    case hitLeft:
    case hitRight: shape = IDC_SIZEWE; break;
    case hitMiddle: shape = IDC_SIZEALL; break;
    default: return FALSE;
  }
  ::SetCursor(LoadCursorW(nullptr, shape));
  return TRUE;
}

RECT CRectTracker::Moved(const RECT& start, int handle, int dx, int dy) const {
  RECT r = start;
  switch (handle) {
    case hitMiddle: OffsetRect(&r, dx, dy); break;
    case hitTopLeft: r.left += dx, r.top += dy; break;
    case hitTopRight: r.right += dx, r.top += dy; break;
    case hitBottomRight: r.right += dx, r.bottom += dy; break;
    case hitBottomLeft: r.left += dx, r.bottom += dy; break;
    case hitTop: r.top += dy; break;
    case hitRight: r.right += dx; break;
    case hitBottom: r.bottom += dy; break;
    case hitLeft: r.left += dx; break;
    default: break;
  }
  return r;
}

// The dragged side gives way and the opposite one stays put: with a least width of 20, a left side
// dragged to 45 against a right side at 50 goes back to 30. A side pulled past its opposite gives
// a negative width and is caught by the same test.
void CRectTracker::AdjustRect(int handle, RECT* rect) {
  if (!rect || handle == hitMiddle) return;
  // A side that would make the rectangle smaller than the least size stops there.
  const bool movesLeft = handle == hitTopLeft || handle == hitBottomLeft || handle == hitLeft;
  const bool movesTop = handle == hitTopLeft || handle == hitTopRight || handle == hitTop;
  if (rect->right - rect->left < m_sizeMin.cx) {
    if (movesLeft) rect->left = rect->right - m_sizeMin.cx;
    else rect->right = rect->left + m_sizeMin.cx;
  }
  if (rect->bottom - rect->top < m_sizeMin.cy) {
    if (movesTop) rect->top = rect->bottom - m_sizeMin.cy;
    else rect->bottom = rect->top + m_sizeMin.cy;
  }
}

// Returns when the drag is over: TRUE if the button was released with the rectangle changed, FALSE
// with the old rectangle back after Escape, a right click or a lost capture.
BOOL CRectTracker::Track(CWnd* window, POINT point, BOOL, CWnd*) {
  if (!window || !window->GetSafeHwnd()) return FALSE;
  const int handle = HitTest(point);
  if (handle == hitNothing) return FALSE;
  HWND hwnd = window->GetSafeHwnd();
  const RECT start = m_rect;
  RECT shown{0, 0, 0, 0};
  bool drawn = false;
  // The rectangle follows as a focus frame drawn over the window.
  auto frame = [&](const RECT& r) {
    HDC dc = GetDC(hwnd);
    // Drawing the same focus rectangle a second time erases it, so `shown` and `drawn` have to
    // match what is on the screen.
    DrawFocusRect(dc, &r);
    ReleaseDC(hwnd, dc);
  };
  SetCapture(hwnd);
  BOOL result = FALSE;
  bool done = false;
  MSG message{};
  while (!done && GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (GetCapture() != hwnd) {
      m_rect = start;
      break;
    }
    switch (message.message) {
      case WM_MOUSEMOVE:
      case WM_LBUTTONUP: {
        POINT at{static_cast<short>(LOWORD(message.lParam)), static_cast<short>(HIWORD(message.lParam))};
        // The loop receives messages for the thread's other windows too, and their positions are
        // relative to those windows.
        if (message.hwnd != hwnd) {
          ClientToScreen(message.hwnd, &at);
          ScreenToClient(hwnd, &at);
        }
        // The offset counts from the start of the drag and not from the last move, so a stop at
        // the least size causes no drift when the pointer comes back.
        RECT r = Moved(start, handle, at.x - point.x, at.y - point.y);
        AdjustRect(handle, &r);
        m_rect = r;
        if (drawn) frame(shown);
        if (message.message == WM_LBUTTONUP) {
          drawn = false;
          result = !EqualRect(&m_rect, &start);
          done = true;
        } else {
          shown = m_rect;
          frame(shown);
          drawn = true;
        }
        break;
      }
      case WM_KEYDOWN:
        if (message.wParam == VK_ESCAPE) {
          m_rect = start;
          done = true;
        }
        break;
      case WM_RBUTTONDOWN:
        m_rect = start;
        done = true;
        break;
      default:
        TranslateMessage(&message);
        DispatchMessageW(&message);
        break;
    }
  }
  // A cancelled drag leaves its last frame on the window, and this erases it. A release has
  // already done so and cleared `drawn`, since another call would draw the frame anew.
  if (drawn) frame(shown);
  if (GetCapture() == hwnd) ReleaseCapture();
  return result;
}
