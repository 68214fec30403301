/*
 * Draws a closed dashed frame through five points, the last repeating the first because Polyline
 * does not close a figure, and restores the device context before deleting the pen, which must not
 * be selected then.
 */
#include "desktop/reformatdesign/pane_drawing.h"

void Draw_dashed_frame(HDC dc, const RECT& frame, COLORREF colour, COLORREF gaps) {
  HPEN pen = CreatePen(PS_DASH, 1, colour);
  if (!pen) return;
  HGDIOBJ oldPen = SelectObject(dc, pen);
  const int oldMode = SetBkMode(dc, OPAQUE);
  const COLORREF oldBackground = SetBkColor(dc, gaps);
  const POINT corners[5] = {{frame.left, frame.top},
                            {frame.right, frame.top},
                            {frame.right, frame.bottom},
                            {frame.left, frame.bottom},
                            {frame.left, frame.top}};
  Polyline(dc, corners, 5);
  SetBkColor(dc, oldBackground);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}
