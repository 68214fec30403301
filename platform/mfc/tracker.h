// CRectTracker: a rectangle a person moves and sizes with the mouse, by its
// middle or by the eight handles drawn on its frame.
#pragma once

#include "platform/mfc/gdi.h"
#include "platform/mfc/wnd.h"

class CRectTracker {
 public:
  enum StyleFlags {
    solidLine = 1,
    dottedLine = 2,
    hatchedBorder = 4,
    resizeInside = 8,
    resizeOutside = 16,
    hatchInside = 32,
  };
  enum TrackerHit {
    hitNothing = -1,
    hitTopLeft = 0,
    hitTopRight = 1,
    hitBottomRight = 2,
    hitBottomLeft = 3,
    hitTop = 4,
    hitRight = 5,
    hitBottom = 6,
    hitLeft = 7,
    hitMiddle = 8,
  };

  CRectTracker() = default;
  CRectTracker(const RECT& rect, UINT style) : m_rect(rect), m_nStyle(style) {}
  virtual ~CRectTracker() = default;

  // The frame, and the handles with resizeInside or resizeOutside.
  void Draw(CDC* dc) const;
  // Which part of the tracker lies under a client point.
  int HitTest(POINT point) const;
  // Sets the cursor of the part under the pointer when the window's
  // WM_SETCURSOR is for its client area; FALSE elsewhere.
  BOOL SetCursor(CWnd* window, UINT hitTest) const;
  // Follows the mouse from a button-down at `point` until the button goes
  // up (TRUE when the rectangle changed) or Escape, the right button or a
  // lost capture cancels (FALSE, the rectangle as it was). The window has
  // the capture meanwhile.
  BOOL Track(CWnd* window, POINT point, BOOL allowInvert = FALSE, CWnd* after = nullptr);
  // Called with the rectangle each time the mouse moves while tracking;
  // keeps it at least m_sizeMin.
  virtual void AdjustRect(int handle, RECT* rect);
  // The handle rectangle of a hit code 0-7.
  RECT HandleRect(int handle) const;

  RECT m_rect{0, 0, 0, 0};
  UINT m_nStyle = 0;
  int m_nHandleSize = 4;
  SIZE m_sizeMin{4, 4};

 private:
  // The rectangle the hit part moved by (dx, dy) from `start` makes.
  RECT Moved(const RECT& start, int handle, int dx, int dy) const;
};
