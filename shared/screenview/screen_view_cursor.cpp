// What moves on the screen view: the cursor, the origin with the scroll
// bars, the conversions between cells and window pixels, and local
// character output into the planes.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/gdi/gdi_draw.h"
#include "shared/reformat/screen_modifications.h"
#include "shared/screenview/screen_view.h"
#include "shared/screenview/session_graphic_info.h"
#include "shared/screenview/view_settings.h"

namespace qx::screenview {

namespace {

// Cursor shapes in type order.
constexpr WORD kCursorResources[kCursorShapeCount] = {193, 197, 196, 194, 205, 195,
                                                      198, 206, 204, 268, 269};

// Shape of each type (type 9 shares type 1's letter A).
constexpr int kShapeOfType[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 9, 10};


}  // namespace

// --- Cursor -------------------------------------------------------------------

void CScreenView::LoadCursorBitmaps() {
  // A missing instance leaves each slot null. DrawCursor tests slot 0 and inverts the cell when
  // there is no bitmap.
  for (int i = 0; i < kCursorShapeCount; ++i)
    m_ahCursorBitmaps[i] =
        m_phInstance && *m_phInstance ? LoadBitmap(*m_phInstance, MAKEINTRESOURCE(kCursorResources[i])) : nullptr;
  HDC windowDC = m_hWnd ? GetDC(m_hWnd) : nullptr;
  m_hCursorDC = CreateCompatibleDC(windowDC);
  if (windowDC) ReleaseDC(m_hWnd, windowDC);
  // Shape 0 gives the source size that DrawCursor stretches from for each shape, and it is the
  // fallback for a slot that failed to load. The bitmap it replaces in the DC is kept, so that it
  // can be selected back.
  if (m_hCursorDC && m_ahCursorBitmaps[0]) {
    m_hCursorOldBitmap = SelectObject(m_hCursorDC, m_ahCursorBitmaps[0]);
    BITMAP info{};
    GetObject(m_ahCursorBitmaps[0], sizeof info, &info);
    m_nCursorBitmapWidth = info.bmWidth;
    m_nCursorBitmapHeight = info.bmHeight;
  }
  m_bCursorType = kCursorTypeBar;
  m_bCursorEnabled = TRUE;
  m_bCursorShown = TRUE;
}

// Puts the bitmap for a type into m_hCursorDC. DrawCursor calls this before it paints a shape, so
// changed settings show at the next draw. The underline cursor uses shape 0 whatever the type,
// because DrawCursor takes only its bottom quarter.
void CScreenView::SelectCursorShape(int type) {
  if (!m_hCursorDC) return;
  const ViewSettings settings = Read_view_settings(m_pSettings);
  int shape = settings.underlineCursor ? 0 : kShapeOfType[std::clamp(type, 0, 11)];
  HBITMAP bitmap = m_ahCursorBitmaps[shape] ? m_ahCursorBitmaps[shape] : m_ahCursorBitmaps[0];
  if (!bitmap) return;
  // A colour setting of 0 means not set: dark pixels then take palette entry 0 and light ones
  // entry 15. Other values count from one, so 3 is looked up as 2.
  if (m_nColorDepth >= 3 && (settings.cursorColor || settings.cursorBackground) && m_pPalette) {
    m_nCursorColorsUsed[0] = settings.cursorColor;
    m_nCursorColorsUsed[1] = settings.cursorBackground;
    qx::gdi::Image image;
    if (qx::gdi::CaptureBitmap(bitmap, image)) {
      const uint32_t dark = qx::gdi::PixelOf(m_pPalette[settings.cursorColor ? Palette_index(settings.cursorColor - 1u) : 0]);
      const uint32_t light = qx::gdi::PixelOf(
          m_pPalette[settings.cursorBackground ? Palette_index(settings.cursorBackground - 1u) : 15]);
      for (uint32_t& pixel : image.pixels) {
        // The weights 3, 6 and 1 add up to 10, hence the limit of 128 * 10. A pixel with only its
        // middle byte at 255 gives 1530 and becomes light; with only bits 16 to 23 set it gives
        // 765 and becomes dark.
        unsigned luminance = ((pixel >> 16) & 0xFF) * 3 + ((pixel >> 8) & 0xFF) * 6 + (pixel & 0xFF);
        pixel = luminance < 128 * 10 ? dark : light;
      }
      HBITMAP colored = CreateBitmap(image.width, image.height, 1, 32, image.pixels.data());
      if (colored) {
        // The new bitmap goes into the DC before the old one is deleted, since GDI does not delete
        // a bitmap that is still selected. The view owns one coloured bitmap at a time.
        SelectObject(m_hCursorDC, colored);
        if (m_hColoredCursor) DeleteObject(m_hColoredCursor);
        m_hColoredCursor = colored;
        return;
      }
    }
  }
  SelectObject(m_hCursorDC, bitmap);
}

void CScreenView::SetCursorType(int type, BOOL keepDrawn) {
  const ViewSettings settings = Read_view_settings(m_pSettings);
  type = std::clamp(type, 0, 11);
  if (type == m_bCursorType && settings.cursorColor == m_nCursorColorsUsed[0] &&
      settings.cursorBackground == m_nCursorColorsUsed[1])
    return;
  // The old shape has to leave the window before the new one is selected. Enabled is switched off
  // meanwhile, and EnableCursor below draws the new shape if the cursor is also shown. With
  // keepDrawn the window keeps its pixels until a later draw.
  if (!keepDrawn) {
    m_bCursorEnabled = FALSE;
    if (m_bCursorDrawn) DrawCursor();
  }
  SelectCursorShape(type);
  m_bCursorType = static_cast<BYTE>(type);
  if (!keepDrawn) EnableCursor();
  OnCursorTypeChanged(type, settings);
}

// DrawCursor returns on this before it touches m_bCursorDrawn, so a skipped draw leaves the flag
// as it was.
bool CScreenView::CursorDrawingSkipped() const {
  return (Screen_session_is(kScreenEmulationWeb) && !Screen_diagnostics_on()) || !m_hWnd;
}

// Packs what decides the cursor's appearance into one number, so that two looks compare with a
// single test. Whatever else comes to change how DrawCursor paints has to be added here, or a
// stale cursor would be kept as current.
int CScreenView::CursorLook() const {
  const ViewSettings settings = Read_view_settings(m_pSettings);
  const DisplayAttribute attribute = m_pAttributes && IsValidCell(m_wCursorRow, m_wCursorColumn)
                                         ? m_pAttributes[CellIndex(m_wCursorRow, m_wCursorColumn)]
                                         : 0;
  const bool plain = m_nColorDepth >= 3 || (attribute & kAttrReverse);
  const bool shape = m_hCursorDC && m_ahCursorBitmaps[0];
  // Type in bits 0 to 7, underline in 8, plain in 9, shape in 10, then five bits for each colour.
  // Type 1, underlined, plain, with a shape and cursor colour 3 gives 1 + 256 + 512 + 1024 + 6144
  // = 7937.
  return m_bCursorType | (settings.underlineCursor ? 1 << 8 : 0) | (plain ? 1 << 9 : 0) | (shape ? 1 << 10 : 0) |
         (settings.cursorColor & 0x1F) << 11 | (settings.cursorBackground & 0x1F) << 16;
}

// Takes the cursor down in the state only and leaves its pixels on the window. If the next
// DrawCursor wants the same cell and look, nothing is painted and the cursor does not flicker;
// otherwise EraseLeftCursor removes it. Only one left cursor can be remembered, so a second one is
// hidden at once.
void CScreenView::HideCursorForUpdate() {
  if (!m_bCursorDrawn || m_bCursorLeft || CursorDrawingSkipped()) {
    HideCursor();
    return;
  }
  m_bCursorShown = FALSE;
  SelectReformattedPlanes();
  // The window rectangle depends on the origin, the bitmap position does not. Both are saved now,
  // because cursor and origin may move before the erase.
  GetCellRect(&m_rcCursorLeft, m_wCursorRow, m_wCursorColumn, 1);
  m_ptCursorLeftSource = {m_wCursorColumn * m_wCellWidth, m_wCursorRow * m_wCellHeight};
  m_nCursorLeftLook = CursorLook();
  RestoreHostPlanes();
  m_bCursorDrawn = FALSE;
  m_bCursorLeft = TRUE;
}

void CScreenView::EraseLeftCursor() {
  if (!m_bCursorLeft) return;
  m_bCursorLeft = FALSE;
  if (!m_hWnd) return;
  SelectReformattedPlanes();
  if (m_hMemoryDC && m_wCellHeight > 0) {
    // The bitmap may still owe this row when its text was drawn straight on the window. Copying
    // without this step would bring old text back. The height test above also guards the division.
    BringBitmapUpToDate(m_ptCursorLeftSource.y / m_wCellHeight, m_ptCursorLeftSource.y / m_wCellHeight);
    HDC dc = GetDC(m_hWnd);
    const RECT& cell = m_rcCursorLeft;
    BitBlt(dc, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top, m_hMemoryDC,
           m_ptCursorLeftSource.x, m_ptCursorLeftSource.y, SRCCOPY);
    ReleaseDC(m_hWnd, dc);
  }
  RestoreHostPlanes();
}

// A toggle: a drawn cursor is erased by copying its cell from the bitmap, an absent one is
// painted. Callers that need one direction test m_bCursorDrawn first. A cell out of view or
// covered gets no painting, and the flag ends FALSE.
void CScreenView::DrawCursor() {
  if (CursorDrawingSkipped()) return;
  SelectReformattedPlanes();
  RECT cell;
  GetCellRect(&cell, m_wCursorRow, m_wCursorColumn, 1);
  const bool hidden = !IsCellVisible(m_wCursorRow, m_wCursorColumn) || CellCovered(cell);
  if (m_bCursorLeft) {
    // The cursor the window still shows is the one to draw: it stays.
    if (!m_bCursorDrawn && !hidden && EqualRect(&cell, &m_rcCursorLeft) && CursorLook() == m_nCursorLeftLook) {
      m_bCursorLeft = FALSE;
      m_bCursorDrawn = TRUE;
      RestoreHostPlanes();
      return;
    }
    EraseLeftCursor();
  }
  if (hidden) {
    m_bCursorDrawn = FALSE;
    RestoreHostPlanes();
    return;
  }
  if (m_bCursorDrawn) BringBitmapUpToDate(m_wCursorRow, m_wCursorRow);
  HDC dc = GetDC(m_hWnd);
  if (m_bCursorDrawn) {
    if (m_hMemoryDC)
      BitBlt(dc, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top, m_hMemoryDC,
             m_wCursorColumn * m_wCellWidth, m_wCursorRow * m_wCellHeight, SRCCOPY);
  } else {
    SelectCursorShape(m_bCursorType);
    const ViewSettings settings = Read_view_settings(m_pSettings);
    RECT target = cell;
    // A quarter of the cell, rounded up: a height of 16 gives 4 pixels, 18 gives 5. The source is
    // cut by the same rule, from the bottom of the bitmap.
    if (settings.underlineCursor) target.top = target.bottom - (m_wCellHeight + 3) / 4;
    const DisplayAttribute attribute =
        m_pAttributes && IsValidCell(m_wCursorRow, m_wCursorColumn)
            ? m_pAttributes[CellIndex(m_wCursorRow, m_wCursorColumn)]
            : 0;
    // Below colour depth 3, text that is not reversed is dark on white, so the shape is copied
    // inverted there.
    const bool plain = m_nColorDepth >= 3 || (attribute & kAttrReverse);
    const bool shape = m_hCursorDC && m_ahCursorBitmaps[0];
    if (shape) {
      const int sourceHeight = settings.underlineCursor ? (m_nCursorBitmapHeight + 3) / 4 : m_nCursorBitmapHeight;
      const int sourceTop = m_nCursorBitmapHeight - sourceHeight;
      StretchBlt(dc, target.left, target.top, target.right - target.left, target.bottom - target.top,
                 m_hCursorDC, 0, sourceTop, m_nCursorBitmapWidth, sourceHeight,
                 plain ? SRCCOPY : NOTSRCCOPY);
    } else {
      // Without shapes the cursor is the cell inverted.
      PatBlt(dc, target.left, target.top, target.right - target.left, target.bottom - target.top,
             DSTINVERT);
    }
  }
  ReleaseDC(m_hWnd, dc);
  m_bCursorDrawn = !m_bCursorDrawn;
  RestoreHostPlanes();
}

// Removes both kinds of cursor: the one the state knows as drawn and the one HideCursorForUpdate
// left behind.
void CScreenView::HideCursor() {
  m_bCursorShown = FALSE;
  if (m_bCursorDrawn) DrawCursor();
  EraseLeftCursor();
}

// Shown and enabled are separate switches, and both must be on before ShowCursor or EnableCursor
// draws. Code that moves the cursor turns enabled off for a moment without losing whether it is
// shown.
void CScreenView::ShowCursor() {
  m_bCursorShown = TRUE;
  if (m_bCursorEnabled && !m_bCursorDrawn) {
    if (m_hWnd && GetParent(m_hWnd)) PostMessage(GetParent(m_hWnd), kMsgViewCursorShown, 0, 0);
    DrawCursor();
  }
}

void CScreenView::EnableCursor() {
  m_bCursorEnabled = TRUE;
  if (m_bCursorShown && !m_bCursorDrawn) {
    if (m_hWnd && GetParent(m_hWnd)) PostMessage(GetParent(m_hWnd), kMsgViewCursorShown, 0, 0);
    DrawCursor();
  }
}

void CScreenView::SetCursorPosition(int row, int column) {
  // Where it is already (after a key that moved no cursor, each key of a
  // paste the host does not echo): nothing to erase and draw again.
  if (row == m_wCursorRow && column == m_wCursorColumn && !m_pLayout) return;
  // The erase must come before the new position is stored, since DrawCursor finds the cell through
  // m_wCursorRow and m_wCursorColumn.
  const bool wasEnabled = m_bCursorEnabled;
  if (wasEnabled) {
    m_bCursorEnabled = FALSE;
    if (m_bCursorDrawn) DrawCursor();
  }
  m_wCursorRow = static_cast<WORD>(row);
  m_wCursorColumn = static_cast<WORD>(column);
  // The host's callback gets the first chance to redo the reformatting. The view reapplies its own
  // layout only if the callback is absent or returns false.
  const bool runtimeTookOver =
      m_nNestingCount == 0 && Screen_view_host().updateReformatting && Screen_view_host().updateReformatting();
  if (m_nNestingCount == 0 && !runtimeTookOver && m_pLayout) ReapplyLayoutAfterChange();
  if (wasEnabled) EnableCursor();
}

// The order matters: the redraw rebuilds the layout's grid and its cursor, and SetOrigin then
// follows that cursor. With a layout SetOrigin ignores the two values passed.
void CScreenView::ReapplyLayoutAfterChange() {
  RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  SetOrigin(m_wOriginRow, m_wOriginColumn);
  InvalidateWindow(FALSE);
}

// On the last row the screen scrolls as a terminal's does, so the cursor
// never leaves the screen. At column 0 of the last row a line has just
// wrapped there, and nothing more happens.
void CScreenView::NewLine() {
  if (m_wRows == 0) return;
  if (m_wCursorRow + 1 < m_wRows) {
    SetCursorPosition(m_wCursorRow + 1, 0);
    return;
  }
  if (m_wCursorColumn == 0 && m_wCursorRow == m_wRows - 1) return;
  // With 24 rows and the cursor at row 23, column 5, the text moves up and the cursor stays on row
  // 23 at column 0. ScrollScreenUp changes only the planes, so the whole screen is redrawn
  // afterwards.
  ScrollScreenUp();
  SetCursorPosition(m_wRows - 1, 0);
  RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 1);
}

void CScreenView::ScrollScreenUp() {
  // Every row moves up one row; the last row becomes blank.
  if (m_wRows == 0 || !m_pChars) return;
  // A plane row holds one cell more than the columns. For 24 rows of 80 the stride is 81, and 81 *
  // 23 = 1863 cells move. Source and target overlap, hence memmove.
  const size_t stride = m_wColumns + 1u;
  const size_t moved = stride * (m_wRows - 1u);
  memmove(m_pChars, m_pChars + stride, moved * sizeof(WORD));
  memmove(m_pScriptingChars, m_pScriptingChars + stride, moved * sizeof(ScriptingChars));
  memmove(m_pAttributes, m_pAttributes + stride, moved * sizeof(DisplayAttribute));
  ForgetHostRows();
  const DisplayAttribute attribute = GetDefaultAttribute();
  const size_t blank = stride * (m_wRows - 1u);
  for (size_t i = 0; i < m_wColumns; ++i) {
    m_pChars[blank + i] = u' ';
    m_pScriptingChars[blank + i] = {0, 0};
    m_pAttributes[blank + i] = attribute;
  }
}

// Stores one character at the cursor and advances it, wrapping at the last column and scrolling
// after the last cell. At an invalid position nothing is stored, but the cursor still advances.
void CScreenView::PutChar(WCHAR character, DisplayAttribute attribute) {
  if (m_pChars && IsValidCell(m_wCursorRow, m_wCursorColumn)) {
    const size_t index = CellIndex(m_wCursorRow, m_wCursorColumn);
    // RedrawCells skips left-to-right rows that are not marked as changed or blinking, so the mark
    // has to come before it.
    MarkRowWritten(m_wCursorRow);
    m_pChars[index] = character;
    m_pAttributes[index] = attribute;
    RedrawCells(0, m_wCursorColumn, m_wCursorRow, 1, 1, 0);
    InvalidateCell(m_wCursorRow, m_wCursorColumn);
  }
  if (m_wCursorColumn + 1 < m_wColumns) {
    SetCursorPosition(m_wCursorRow, m_wCursorColumn + 1);
  } else if (m_wCursorRow + 1 < m_wRows) {
    SetCursorPosition(m_wCursorRow + 1, 0);
  } else {
    ScrollScreenUp();
    SetCursorPosition(m_wRows - 1, 0);
    RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 1);
  }
  if (m_pLayout && m_nNestingCount == 0) ReapplyLayoutAfterChange();
}

// --- Origin and scrolling ---------------------------------------------------------

void CScreenView::SetOrigin(int row, int column) {
  // Without a layout the values are taken as given, with no limit to the screen; MoveOrigin is the
  // path that limits them.
  if (!m_pLayout) {
    if (row != m_wOriginRow) {
      m_wOriginRow = static_cast<WORD>(row);
      UpdateVerticalScrollBar();
      RefreshCursorAndButtons();
    }
    if (column != m_wOriginColumn) {
      m_wOriginColumn = static_cast<WORD>(column);
      UpdateHorizontalScrollBar();
      RefreshCursorAndButtons();
    }
    return;
  }
  // A layout's origin follows its cursor.
  SelectReformattedPlanes();
  // Keeps 0 while the cursor fits the first view, then centres it without passing the end. With 20
  // visible of 40, cursor 19 gives 0, 25 gives 15 and 39 gives 20.
  auto follow = [](int cursor, int visible, int cells) {
    if (cursor < visible) return 0;
    return std::max(0, std::min(cursor - visible / 2, cells - visible));
  };
  const int newRow = follow(m_wCursorRow, m_wVisibleRows, m_wRows);
  const int newColumn = follow(m_wCursorColumn, m_wVisibleColumns, m_wColumns);
  if (newRow != m_wOriginRow) {
    m_wOriginRow = static_cast<WORD>(newRow);
    UpdateVerticalScrollBar();
    RefreshCursorAndButtons();
  }
  if (newColumn != m_wOriginColumn) {
    m_wOriginColumn = static_cast<WORD>(newColumn);
    UpdateHorizontalScrollBar();
    RefreshCursorAndButtons();
  }
  RestoreHostPlanes();
}

void CScreenView::ScrollRows(int delta) {
  if (MoveOriginRows(delta)) RefreshCursorAndButtons();
}

void CScreenView::ScrollColumns(int delta) {
  if (MoveOriginColumns(delta)) RefreshCursorAndButtons();
}

// Unlike ScrollRows, this leaves the cursor, the repaint and the selection to the caller and
// returns 1 if the origin moved.
int CScreenView::MoveOriginRows(int delta) { return MoveOrigin(true, delta); }

int CScreenView::MoveOriginColumns(int delta) { return MoveOrigin(false, delta); }

int CScreenView::MoveOrigin(bool vertical, int delta) {
  SelectReformattedPlanes();
  WORD& origin = vertical ? m_wOriginRow : m_wOriginColumn;
  const int last = vertical ? m_wRows - m_wVisibleRows : m_wColumns - m_wVisibleColumns;
  // With a last origin of 10 and the origin at 3, a delta of -5 gives 0 and +20 gives 10. When the
  // whole screen fits, last can be negative and the outer max holds the origin at 0.
  const int moved = (delta < 0 && -delta > origin) ? 0 : std::max(0, std::min(origin + delta, last));
  const bool changed = moved != origin;
  if (changed) {
    origin = static_cast<WORD>(moved);
    // The member is already updated through the reference here. This call takes the column first,
    // the reverse of the view's own SetOrigin.
    if (m_pDisplayResources) m_pDisplayResources->SetOrigin(m_wOriginColumn, m_wOriginRow);
    if (vertical) UpdateVerticalScrollBar();
    else UpdateHorizontalScrollBar();
  }
  RestoreHostPlanes();
  return changed ? 1 : 0;
}

void CScreenView::UpdateVerticalScrollBar() { UpdateScrollPosition(SB_VERT, m_bVerticalScrollBar, m_wOriginRow); }

void CScreenView::UpdateHorizontalScrollBar() {
  UpdateScrollPosition(SB_HORZ, m_bHorizontalScrollBar, m_wOriginColumn);
}

void CScreenView::UpdateScrollPosition(int bar, BOOL option, int position) {
  if (!option || !m_bScrollingAllowed || !m_hWnd) return;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  // Only the position is set; the bar's range and page stay as they are.
  info.fMask = SIF_POS;
  info.nPos = position;
  SetScrollInfo(m_hWnd, bar, &info, TRUE);
}

void CScreenView::RefreshCursorAndButtons() {
  // Without a layout this returns at once, because the position is unchanged; with one it can run
  // the layout again. UpdateWindow then paints immediately instead of waiting for the message
  // queue.
  SetCursorPosition(m_wCursorRow, m_wCursorColumn);
  if (m_hWnd) {
    InvalidateRect(m_hWnd, nullptr, FALSE);
    UpdateWindow(m_hWnd);
  }
  ClearSelection();
}

// --- Cells and pixels -------------------------------------------------------------

int CScreenView::PixelToColumn(int x) {
  SelectReformattedPlanes();
  // At offset 4, width 8 and origin 10, x = 100 gives 96 / 8 + 10 = 22. The max avoids dividing by
  // zero while no cell size is set. The result is not limited to the screen's columns.
  int column = (x - m_nLeftOffset) / std::max<int>(m_wCellWidth, 1) + m_wOriginColumn;
  RestoreHostPlanes();
  return column;
}

int CScreenView::PixelToRow(int y) {
  SelectReformattedPlanes();
  int row = (y - m_nTopOffset) / std::max<int>(m_wCellHeight, 1) + m_wOriginRow;
  RestoreHostPlanes();
  return row;
}

int CScreenView::ColumnToPixel(int column, BOOL edgeRelative) {
  SelectReformattedPlanes();
  int pixel;
  if (!edgeRelative) {
    pixel = m_nLeftOffset + m_wCellWidth * (column - m_wOriginColumn);
  } else {
    RECT client{};
    if (m_hWnd) GetClientRect(m_hWnd, &client);
    // Edge-relative columns from 500 up count back from the right edge, which is 1000. In a client
    // area 800 wide with 8-pixel cells, 998 gives 800 - 16 = 784.
    pixel = column < 500 ? column * m_wCellWidth : client.right - (1000 - column) * m_wCellWidth;
  }
  RestoreHostPlanes();
  return pixel;
}

int CScreenView::RowToPixel(int row, BOOL edgeRelative) {
  SelectReformattedPlanes();
  int pixel;
  if (!edgeRelative) {
    pixel = m_nTopOffset + m_wCellHeight * (row - m_wOriginRow);
  } else {
    RECT client{};
    if (m_hWnd) GetClientRect(m_hWnd, &client);
    // The same scheme as for columns: 999 is one cell above the bottom edge.
    pixel = row < 500 ? row * m_wCellHeight : client.bottom - (1000 - row) * m_wCellHeight;
  }
  RestoreHostPlanes();
  return pixel;
}

// The result is in window pixels, with right and bottom exclusive, and is not clipped: a cell
// before the origin lies left of or above the screen area. Callers check visibility themselves.
void CScreenView::GetCellRect(RECT* rect, int row, int column, int count) {
  if (!rect) return;
  SelectReformattedPlanes();
  rect->left = m_nLeftOffset + m_wCellWidth * (column - m_wOriginColumn);
  rect->right = rect->left + count * m_wCellWidth;
  rect->top = m_nTopOffset + m_wCellHeight * (row - m_wOriginRow);
  rect->bottom = rect->top + m_wCellHeight;
  RestoreHostPlanes();
}

// Returns a copy that the caller owns and must delete, or null without a back buffer, with an
// empty size or when GDI fails.
HBITMAP CScreenView::SnapshotBackBuffer(int whiteRows) {
  if (!m_hMemoryDC || !m_hBitmap) return nullptr;
  // Rows drawn only on the window are still owed to the bitmap and would be missing from the copy.
  BringBitmapUpToDate(0, m_wRows - 1);
  const int width = m_wColumns * m_wCellWidth, height = m_wRows * m_wCellHeight;
  if (width <= 0 || height <= 0) return nullptr;
  HDC copyDC = CreateCompatibleDC(m_hMemoryDC);
  HBITMAP copy = copyDC ? CreateCompatibleBitmap(m_hMemoryDC, width, height) : nullptr;
  if (copy) {
    HGDIOBJ old = SelectObject(copyDC, copy);
    BitBlt(copyDC, 0, 0, width, height, m_hMemoryDC, 0, 0, SRCCOPY);
    // Despite the name these are pixel rows: 32 on a height of 480 whitens 448 to 480.
    const int white = std::clamp(whiteRows, 0, height);
    if (white > 0) {
      RECT bottom{0, height - white, width, height};
      FillRect(copyDC, &bottom, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    // The copy is taken out of the DC before that is deleted, so the caller can select it
    // elsewhere.
    SelectObject(copyDC, old);
  }
  if (copyDC) DeleteDC(copyDC);
  return copy;
}

}  // namespace qx::screenview
