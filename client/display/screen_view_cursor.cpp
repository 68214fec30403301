// What moves on the screen view: the cursor, the origin with the scroll
// bars, the conversions between cells and window pixels, local character
// output into the planes, the message box drawn over the screen, and the
// stylus.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/display/diagnostics_state.h"
#include "client/display/hot_spots.h"
#include "client/display/screen_view.h"
#include "client/display/screen_view_internal.h"
#include "client/display/session_graphic_info.h"
#include "client/display/view_settings.h"
#include "client/emulation/codepage.h"
#include "client/emulation/unicode_text.h"
#include "client/display/terminal_display.h"
#include "client/reformat/reformat_runtime.h"
#include "client/script/script_triggers.h"
#include "client/shell/activity.h"
#include "client/shell/beeps.h"
#include "client/shell/key_input.h"
#include "client/shell/message_line_state.h"
#include "client/shell/session.h"
#include "client/web/web_connection.h"
#include "platform/gdi/gdi_draw.h"
#include "shared/reformat/screen_modifications.h"

namespace {

// Cursor shapes in type order, and the indicator states each type shows
// (-2: the modifier indicator keeps its state; -1: hidden).
constexpr WORD kCursorResources[kCursorShapeCount] = {193, 197, 196, 194, 205, 195,
                                                      198, 206, 204, 268, 269};
struct CursorIndicators {
  int modifier;
  int keyboardMode;
};
// SetCursorType skips SetModifierState when it finds this value, so the indicator stays as the
// previous cursor type left it. It differs from -1, which is passed on as a state.
constexpr int kKeep = -2;
// Indexed by cursor type, so an index must be clamped to 0..11 first, as SetCursorType does. Types
// 1 and 9 share a shape but differ here: type 9 sets the modifier indicator to state 1, while type
// 1 leaves it alone.
constexpr CursorIndicators kCursorIndicators[12] = {
    {0, -1},     {kKeep, 0}, {kKeep, 1}, {4, 2},     {kKeep, -1}, {1, 4},
    {2, -1},     {3, 6},     {0, 7},     {1, 0},     {kKeep, -1}, {kKeep, 3},
};
// Shape of each type (type 9 shares type 1's letter A).
constexpr int kShapeOfType[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 9, 10};


}  // namespace

// --- Cursor -------------------------------------------------------------------

void CScreenView::LoadCursorBitmaps() {
  // A shape that can't be loaded stays null. SelectCursorShape then falls back to shape 0, and
  // DrawCursor inverts the cell when shape 0 is missing too.
  for (int i = 0; i < kCursorShapeCount; ++i)
    m_ahCursorBitmaps[i] =
        m_phInstance && *m_phInstance ? LoadBitmap(*m_phInstance, MAKEINTRESOURCE(kCursorResources[i])) : nullptr;
  HDC windowDC = m_hWnd ? GetDC(m_hWnd) : nullptr;
  m_hCursorDC = CreateCompatibleDC(windowDC);
  if (windowDC) ReleaseDC(m_hWnd, windowDC);
  if (m_hCursorDC && m_ahCursorBitmaps[0]) {
    // The DC's original bitmap is kept because GDI wants it selected back before the DC is
    // deleted. The size read from shape 0 serves as the source size for the other shapes as well,
    // so the bitmaps have to share one size.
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

// Puts the bitmap for a type into the cursor DC, recoloured when the settings name a cursor
// colour. An underline cursor uses shape 0 whatever the type, and DrawCursor then takes just the
// bottom quarter of it.
void CScreenView::SelectCursorShape(int type) {
  if (!m_hCursorDC) return;
  const ViewSettings settings = Read_view_settings(m_pSettings);
  int shape = settings.underlineCursor ? 0 : kShapeOfType[std::clamp(type, 0, 11)];
  HBITMAP bitmap = m_ahCursorBitmaps[shape] ? m_ahCursorBitmaps[shape] : m_ahCursorBitmaps[0];
  if (!bitmap) return;
  // Colour settings count from 1, with 0 meaning not set: a setting of 5 picks palette index 4. If
  // one of the two is unset, palette entry 0 stands in for the dark part or entry 15 for the light
  // part.
  if (m_nColorDepth >= 3 && (settings.cursorColor || settings.cursorBackground) && m_pPalette) {
    m_nCursorColorsUsed[0] = settings.cursorColor;
    m_nCursorColorsUsed[1] = settings.cursorBackground;
    qx::gdi::Image image;
    if (qx::gdi::CaptureBitmap(bitmap, image)) {
      const uint32_t dark = qx::gdi::PixelOf(m_pPalette[settings.cursorColor ? Palette_index(settings.cursorColor - 1u) : 0]);
      const uint32_t light = qx::gdi::PixelOf(
          m_pPalette[settings.cursorBackground ? Palette_index(settings.cursorBackground - 1u) : 15]);
      for (uint32_t& pixel : image.pixels) {
        // The weights 3, 6 and 1 add up to 10, so the threshold is 128 * 10. A pixel of red 200,
        // green 100, blue 0 gives 1200, which is below 1280, and takes the dark colour.
        unsigned luminance = ((pixel >> 16) & 0xFF) * 3 + ((pixel >> 8) & 0xFF) * 6 + (pixel & 0xFF);
        pixel = luminance < 128 * 10 ? dark : light;
      }
      HBITMAP colored = CreateBitmap(image.width, image.height, 1, 32, image.pixels.data());
      if (colored) {
        // The new bitmap goes into the DC before the previous coloured one is deleted, since GDI
        // doesn't delete a bitmap that is still selected. The view owns m_hColoredCursor and
        // replaces it on each recolouring.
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
  // Nothing is redrawn when neither the type nor the colours changed. The colours are compared as
  // well, so that a new colour setting takes effect without a change of type.
  if (type == m_bCursorType && settings.cursorColor == m_nCursorColorsUsed[0] &&
      settings.cursorBackground == m_nCursorColorsUsed[1])
    return;
  // The old image is taken off while the cursor is disabled, so that EnableCursor below finds it
  // undrawn and paints the new shape. With keepDrawn the old image stays on the screen until the
  // next draw.
  if (!keepDrawn) {
    m_bCursorEnabled = FALSE;
    if (m_bCursorDrawn) DrawCursor();
  }
  SelectCursorShape(type);
  m_bCursorType = static_cast<BYTE>(type);
  if (!keepDrawn) EnableCursor();
  const CursorIndicators& indicators = kCursorIndicators[type];
  if (indicators.modifier != kKeep)
    m_statusIcons.SetModifierState(indicators.modifier);
  const bool web = Active_session_is(EMULATION_WEB);
  const bool keyboardMode = (web ? settings.keyboardModeIndicatorWeb : settings.keyboardModeIndicator) &&
                            !Diagnostics_mode_on();
  m_statusIcons.SetKeyboardModeState(keyboardMode ? indicators.keyboardMode : -1);
}

// Toggles the cursor: a drawn one is erased, an undrawn one painted. Callers therefore test
// m_bCursorDrawn first. The cell comes from the current cursor position and origin, so erasing has
// to happen before the position changes.
void CScreenView::DrawCursor() {
  if (Active_session_is(EMULATION_WEB) && !Diagnostics_mode_on()) return;
  if (!m_hWnd) return;
  SelectReformattedPlanes();
  RECT cell;
  GetCellRect(&cell, m_wCursorRow, m_wCursorColumn, 1);
  RECT underBox;
  // The cursor counts as hidden under the message box just when the box covers its whole cell,
  // that is when the intersection equals the cell. In that case the drawn flag is cleared and
  // nothing is painted.
  const bool hidden = !IsCellVisible(m_wCursorRow, m_wCursorColumn) ||
                      (m_pszMessageText && IntersectRect(&underBox, &cell, &m_rcMessageBox) &&
                       EqualRect(&underBox, &cell));
  if (hidden) {
    m_bCursorDrawn = FALSE;
    RestoreHostPlanes();
    return;
  }
  HDC dc = GetDC(m_hWnd);
  if (m_bCursorDrawn) {
    // Erasing copies the cell back from the memory DC. The source position is the cell's place on
    // the full screen, without origin or margins, while the destination is its place in the
    // window.
    if (m_hMemoryDC)
      BitBlt(dc, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top, m_hMemoryDC,
             m_wCursorColumn * m_wCellWidth, m_wCursorRow * m_wCellHeight, SRCCOPY);
  } else {
    SelectCursorShape(m_bCursorType);
    const ViewSettings settings = Read_view_settings(m_pSettings);
    RECT target = cell;
    // The underline takes a quarter of the cell, rounded up: a cell 16 pixels high gives 4 pixels,
    // one of 17 gives 5. The source rows below are cut by the same rule from the bottom of the
    // bitmap.
    if (settings.underlineCursor) target.top = target.bottom - (m_wCellHeight + 3) / 4;
    const DisplayAttribute attribute =
        m_pAttributes && IsValidCell(m_wCursorRow, m_wCursorColumn)
            ? m_pAttributes[CellIndex(m_wCursorRow, m_wCursorColumn)]
            : 0;
    // At a low colour depth the shape is drawn inverted on normal cells and unchanged on reversed
    // ones, so it contrasts with the cell in both cases.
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

// Two flags govern the cursor: m_bCursorShown here and in ShowCursor, m_bCursorEnabled in
// EnableCursor and around moves. ShowCursor and EnableCursor draw when both flags are set, so a
// hidden cursor stays hidden while its position changes.
void CScreenView::HideCursor() {
  m_bCursorShown = FALSE;
  if (m_bCursorDrawn) DrawCursor();
}

void CScreenView::ShowCursor() {
  m_bCursorShown = TRUE;
  if (m_bCursorEnabled && !m_bCursorDrawn) {
    // The parent is told by a posted message, so it handles it after this call has returned and
    // the cursor has been drawn.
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

// Takes the cursor off its old cell, moves it and draws it again. The order matters because
// DrawCursor finds the cell from m_wCursorRow and m_wCursorColumn; changed first, they would make
// it restore the wrong cell. A cursor that was disabled on entry stays disabled.
void CScreenView::SetCursorPosition(int row, int column) {
  const bool wasEnabled = m_bCursorEnabled;
  if (wasEnabled) {
    m_bCursorEnabled = FALSE;
    if (m_bCursorDrawn) DrawCursor();
  }
  m_wCursorRow = static_cast<WORD>(row);
  m_wCursorColumn = static_cast<WORD>(column);
  if (m_nNestingCount == 0 && !Update_screen_reformatting() && m_pLayout) ReapplyLayoutAfterChange();
  if (wasEnabled) EnableCursor();
}

// Redraws the whole screen and lets the layout's origin follow its cursor again. The origin passed
// to SetOrigin has no effect while a layout is shown, because SetOrigin then works out its own.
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
  ScrollScreenUp();
  SetCursorPosition(m_wRows - 1, 0);
  RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 1);
}

void CScreenView::ScrollScreenUp() {
  // Every row moves up one row; the last row becomes blank.
  if (m_wRows == 0 || !m_pChars) return;
  // Rows lie one cell further apart than the column count. For 24 rows of 80 columns the stride is
  // 81, 81 * 23 = 1863 cells move up, and the blank row starts at index 1863.
  const size_t stride = m_wColumns + 1u;
  const size_t moved = stride * (m_wRows - 1u);
  // Source and destination overlap, which memmove allows and memcpy does not. The three planes
  // must move together, or characters would end up with another row's attributes. Only the planes
  // change here; the callers redraw the screen afterwards.
  memmove(m_pChars, m_pChars + stride, moved * sizeof(WORD));
  memmove(m_pScriptingChars, m_pScriptingChars + stride, moved * sizeof(ScriptingChars));
  memmove(m_pAttributes, m_pAttributes + stride, moved * sizeof(DisplayAttribute));
  const DisplayAttribute attribute = GetDefaultAttribute();
  const size_t blank = stride * (m_wRows - 1u);
  for (size_t i = 0; i < m_wColumns; ++i) {
    m_pChars[blank + i] = u' ';
    m_pScriptingChars[blank + i] = {0, 0};
    m_pAttributes[blank + i] = attribute;
  }
}

// Writes one cell at the cursor and advances it, wrapping at the right edge and scrolling at the
// end of the last row. A cursor outside the screen writes nothing but still goes through the
// advance.
void CScreenView::PutChar(WCHAR character, DisplayAttribute attribute) {
  if (m_pChars && IsValidCell(m_wCursorRow, m_wCursorColumn)) {
    const size_t index = CellIndex(m_wCursorRow, m_wCursorColumn);
    m_pChars[index] = character;
    m_pAttributes[index] = attribute;
    // RedrawCells takes the column before the row, InvalidateCell the row before the column. The
    // cell is redrawn before the cursor moves on, while the cursor members still name it.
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

// A character below 256 may be the first half of a pair; it is then held in m_nPendingLead, and
// the next call joins the two. A double-byte character fills two cells, the second holding
// kCellWideSecond, so the cursor advances by two.
void CScreenView::PutHostChar(WCHAR character, DisplayAttribute attribute) {
  CodePageState* page = Get_display_code_page_state();
  if (m_nPendingLead) {
    const WCHAR lead = static_cast<WCHAR>(m_nPendingLead);
    m_nPendingLead = 0;
    if (page && Server_lead_bytes_known(page)) {
      PutChar(Display_pair_to_unicode(page, static_cast<BYTE>(lead), static_cast<BYTE>(character)), attribute);
      PutChar(kCellWideSecond, attribute);
    } else {
      const BYTE pair[2] = {static_cast<BYTE>(lead), static_cast<BYTE>(character)};
      WCHAR converted[4] = {};
      int made = page ? Server_to_unicode(page, converted, 4, pair, 2) : 0;
      // The pair counts as converted when it gives exactly one character in 1..0xFFFC, which shuts
      // out the replacement character 0xFFFD. Otherwise both halves are put as two separate
      // characters, so no input is lost.
      if (character < 256 && made == 1 && converted[0] >= 1 && converted[0] <= 0xFFFC) {
        PutChar(converted[0], attribute);
        PutChar(kCellWideSecond, attribute);
      } else {
        PutChar(lead, attribute);
        PutChar(character, attribute);
      }
    }
  } else if (character < 256 && page && page->displayDoubleByte &&
             (Server_lead_bytes_known(page) ? Is_display_lead_byte(page, static_cast<BYTE>(character)) != 0
                                            : (character < 32 || character > 126))) {
    m_nPendingLead = character;
    // Returns before the scripts start, since the screen has not changed yet.
    return;
  } else {
    PutChar(character, attribute);
  }
  Start_screen_update_scripts(g_nActiveSession);
}

// Reuses the attribute of the cell under the cursor. A held lead byte doesn't move the cursor, so
// the second byte reads the same cell and the pair takes that cell's attribute.
void CScreenView::PutHostCharSameAttribute(WCHAR character) {
  const DisplayAttribute attribute = m_pAttributes && IsValidCell(m_wCursorRow, m_wCursorColumn)
                                         ? m_pAttributes[CellIndex(m_wCursorRow, m_wCursorColumn)]
                                         : GetDefaultAttribute();
  PutHostChar(character, attribute);
}

// --- Origin and scrolling ---------------------------------------------------------

void CScreenView::SetOrigin(int row, int column) {
  // With no layout the requested origin is taken as given, without clamping; MoveOrigin is the
  // path that limits it. Each axis refreshes the window just when it changed.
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
  // Keeps the origin at 0 while the cursor fits in the first window, then centres the cursor,
  // stopping at the end. With 24 of 60 rows visible, cursor row 23 gives 0, row 30 gives 30 - 12 =
  // 18, and row 55 gives 36 instead of 43.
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

int CScreenView::MoveOriginRows(int delta) { return MoveOrigin(true, delta); }

int CScreenView::MoveOriginColumns(int delta) { return MoveOrigin(false, delta); }

// Moves one axis of the origin within the screen and returns 1 if it changed. It doesn't refresh
// the window, so a caller that moves both axes can refresh once at the end.
int CScreenView::MoveOrigin(bool vertical, int delta) {
  SelectReformattedPlanes();
  WORD& origin = vertical ? m_wOriginRow : m_wOriginColumn;
  const int last = vertical ? m_wRows - m_wVisibleRows : m_wColumns - m_wVisibleColumns;
  // With 43 rows of which 24 are visible, the last origin is 19: from origin 5, a delta of -8
  // gives 0 and a delta of 20 gives 19. When the window shows more than the screen holds, last is
  // negative and the origin becomes 0.
  const int moved = (delta < 0 && -delta > origin) ? 0 : std::max(0, std::min(origin + delta, last));
  const bool changed = moved != origin;
  if (changed) {
    origin = static_cast<WORD>(moved);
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
  // Only the position is sent; the range and page size set earlier stay as they are.
  info.fMask = SIF_POS;
  info.nPos = position;
  SetScrollInfo(m_hWnd, bar, &info, TRUE);
}

// Follows a change of origin, which shifts the whole picture. UpdateWindow makes the window
// repaint at once instead of when the message queue runs empty, so scrolling keeps up with the
// user.
void CScreenView::RefreshCursorAndButtons() {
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
  // With a left offset of 4, cells 8 wide and origin column 10, x = 30 gives 26 / 8 + 10 = 13. The
  // result isn't limited to the screen, so callers check it with IsValidCell. The maximum with 1
  // prevents a division by zero while the cell width is 0.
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
    // Edge-relative positions ignore origin and margins. Below 500 they count cells from the left
    // edge, otherwise back from 1000 at the right edge: in a client area 640 wide with cells of 8,
    // column 998 gives 640 - 16 = 624.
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
    pixel = row < 500 ? row * m_wCellHeight : client.bottom - (1000 - row) * m_wCellHeight;
  }
  RestoreHostPlanes();
  return pixel;
}

// The rectangle covers count cells of one row, with right and bottom exclusive. It isn't clipped,
// so a cell scrolled out of view yields a rectangle outside the visible area.
void CScreenView::GetCellRect(RECT* rect, int row, int column, int count) {
  if (!rect) return;
  SelectReformattedPlanes();
  rect->left = m_nLeftOffset + m_wCellWidth * (column - m_wOriginColumn);
  rect->right = rect->left + count * m_wCellWidth;
  rect->top = m_nTopOffset + m_wCellHeight * (row - m_wOriginRow);
  rect->bottom = rect->top + m_wCellHeight;
  RestoreHostPlanes();
}

// --- Message box ------------------------------------------------------------------

void CScreenView::InvalidateMessageBox() {
  if (!m_hWnd) return;
  RECT box = m_rcMessageBox;
  // The extra pixel on each side makes sure the border of the box is repainted too.
  InflateRect(&box, 1, 1);
  InvalidateRect(m_hWnd, &box, TRUE);
}

void CScreenView::SetMessageText(const WCHAR* text) {
  // A script's message stays for its seconds.
  if (GetTickCount() < g_MessageLines.holdTime) return;
  if (text) {
    const size_t length = wcslen(text);
    WCHAR* copy = static_cast<WCHAR*>(calloc(length + 2, sizeof(WCHAR)));
    ScriptingChars* scripting = static_cast<ScriptingChars*>(calloc(length + 2, sizeof(ScriptingChars)));
    // The new copy is complete before the old text is freed. If memory runs out the old message
    // stays, and the text passed in may even be the one GetMessageText returned.
    if (!copy || !scripting) {
      free(copy);
      free(scripting);
      return;
    }
    const CodePageState* page = Get_display_code_page_state();
    const bool thai = page && (page->displayThai || page->serverThai);
    for (size_t i = 0; i < length; ++i) {
      // Character 1 is shown as a space. The two spare elements from calloc stay zero and end the
      // string.
      copy[i] = text[i] == 1 ? u' ' : text[i];
      if (!thai || !Is_thai_consonant(text[i])) continue;
      // The following one or two characters that form one cell with the
      // consonant are drawn over it.
      if (i + 1 < length && Is_thai_cell_sequence(text + i, 2)) {
        scripting[i].first = text[i + 1];
        if (i + 2 < length && Is_thai_cell_sequence(text + i, 3)) scripting[i].second = text[i + 2];
      }
    }
    free(m_pszMessageText);
    free(m_pMessageScripting);
    m_pszMessageText = copy;
    m_pMessageScripting = scripting;
    InvalidateMessageBox();
  } else if (m_pszMessageText) {
    Sleep(0);
    free(m_pszMessageText);
    free(m_pMessageScripting);
    m_pszMessageText = nullptr;
    m_pMessageScripting = nullptr;
  }
  // After the text is cleared, m_rcMessageBox still holds the place of the last painted box, so
  // the screen beneath it gets repainted.
  InvalidateMessageBox();
  if (Active_session_is(EMULATION_WEB) && !Diagnostics_mode_on())
    WebConnectionShowMessage(g_nActiveSession, m_pszMessageText, 1);
}

// Works out the size and place of the box afresh on each paint and stores them in m_rcMessageBox,
// which DrawCursor and InvalidateMessageBox rely on.
void CScreenView::PaintMessageBox(HDC dc) {
  if (!m_pszMessageText) return;
  const int visible = m_wVisibleColumns;
  // The text wraps at a standard width that fits the window. With 70 visible columns the width is
  // 60, so 130 characters take (130 + 59) / 60 = 3 lines. An empty text still gets one line of one
  // blank cell.
  int width = visible >= 80 ? visible : visible >= 60 ? 60 : visible >= 40 ? 40 : visible > 20 ? 20 : visible;
  width = std::clamp(width, 1, kMaxScreenColumns);
  const int length = static_cast<int>(wcslen(m_pszMessageText));
  const int lines = std::max(1, (length + width - 1) / width);
  const int lineWidth = std::max(1, std::min(length, width));
  const int bottom = std::max<int>(m_wOriginRow + m_wVisibleRows - lines, m_wOriginRow);
  int firstRow;
  // The box goes to the bottom unless it would cover the cursor's row; then it goes to the top, if
  // the cursor is below it there. With 24 visible rows from origin 0 and 3 lines, the bottom
  // position is row 21: cursor row 10 leaves it there, cursor row 22 sends it to row 0.
  if (bottom > m_wCursorRow) firstRow = bottom;
  else if (m_wOriginRow + lines <= m_wCursorRow) firstRow = m_wOriginRow;
  else firstRow = bottom;
  const bool status = wcscmp(m_pszMessageText, u"       X-WAIT       ") == 0 ||
                      wcscmp(m_pszMessageText, u"-- Session Locked --") == 0;
  // Both status texts are 20 characters long and sit at the right edge: with 80 visible columns
  // they start at column 60. Changing either text means changing this length.
  const int firstColumn = status && width >= 20 ? visible - 20 : 0;
  m_rcMessageBox.left = m_nLeftOffset + firstColumn * m_wCellWidth;
  m_rcMessageBox.top = m_nTopOffset + m_wCellHeight * (firstRow - m_wOriginRow);
  m_rcMessageBox.right = m_rcMessageBox.left + lineWidth * m_wCellWidth + 1;
  m_rcMessageBox.bottom = m_rcMessageBox.top + lines * m_wCellHeight + 1;
  const ViewSettings settings = Read_view_settings(m_pSettings);
  // Message colours count from 1 as the cursor colours do; 0 selects palette entry 2 on entry 0.
  const unsigned foreground = settings.messageForeground ? settings.messageForeground - 1u : 2u;
  const unsigned background = settings.messageBackground ? settings.messageBackground - 1u : 0u;
  const DisplayAttribute attribute =
      Make_display_attribute(Palette_index(foreground), Palette_index(background), kAttrMessageBoxFlags);
  WCHAR line[kRunBufferCells];
  ScriptingChars scripting[kRunBufferCells];
  for (int i = 0; i < lines; ++i) {
    for (int j = 0; j < lineWidth; ++j) {
      const int at = i * lineWidth + j;
      line[j] = at < length ? m_pszMessageText[at] : u' ';
      scripting[j] = at < length ? m_pMessageScripting[at] : ScriptingChars{0, 0};
    }
    DrawCellRun(dc, m_rcMessageBox.left, m_rcMessageBox.top + i * m_wCellHeight, attribute, line,
                lineWidth, scripting);
  }
}

// --- Stylus -------------------------------------------------------------------------

namespace {

constexpr int kDragStep = 6;  // pixels of movement a scroll step takes
constexpr int kLeft = 0, kRight = 1, kUp = 2, kDown = 3;

// One axis of a drag: the direction and the distance moved, a change of
// direction dropping what did not make a step yet; the whole steps made.
int Drag_steps(int from, int to, int towards, int away, int32_t* direction, int32_t* remainder) {
  int distance = 0;
  int now = *direction;
  if (to > from) {
    now = towards;
    distance = to - from;
  } else if (to < from) {
    now = away;
    distance = from - to;
  }
  // Leftover pixels carry over while the direction holds. Moving from 10 to 27 is 17 pixels, 2
  // steps with 5 left; one more pixel makes 6 and gives another step. Without movement the
  // direction stays and no step results.
  if (now != *direction) *remainder = 0;
  *direction = now;
  distance += *remainder;
  *remainder = distance % kDragStep;
  return distance / kDragStep;
}

}  // namespace

int CScreenView::OnStylusDown(WPARAM flags, LPARAM position) {
  // The coordinates are signed: with the mouse captured, positions left of or above the window
  // arrive as negative numbers.
  const int x = static_cast<SHORT>(LOWORD(position));
  const int y = static_cast<SHORT>(HIWORD(position));
  SelectReformattedPlanes();
  const int row = PixelToRow(y);
  const int column = PixelToColumn(x);
  if (!IsValidCell(row, column)) {
    RestoreHostPlanes();
    return 0;
  }
  Note_activity(3);
  if (m_hWnd) SetCapture(m_hWnd);
  m_stylus.horizontalDirection = m_stylus.verticalDirection = 4;
  m_stylus.horizontalRemainder = m_stylus.verticalRemainder = 0;
  m_stylus.lastX = m_nTapX = x;
  m_stylus.lastY = m_nTapY = y;
  m_stylus.dragged = 0;
  m_stylus.down = 1;
  // The earlier hot spot is dropped before the tapped row is searched, so the state describes at
  // most this tap.
  Cancel_hot_spot(&g_HotSpotState);
  m_nPendingLead = 0;
  WCHAR text[kMaxScreenColumns + 1];
  int length = 0;
  for (; length < m_wColumns && length < kMaxScreenColumns; ++length) {
    const WORD cell = *GetCharCell(row, length);
    // Empty cells become spaces, because a zero would end the text early and hide what follows it
    // on the row.
    text[length] = cell ? static_cast<WCHAR>(cell) : u' ';
  }
  text[length] = 0;
  HotSpotRange range{};
  if (Find_hot_spot(&g_HotSpotState, &range, text, column)) {
    GetCellRect(&g_HotSpotState.highlight, row, range.start, range.length);
    g_HotSpotState.state = kHotSpotArmed;
  }
  RestoreHostPlanes();
  return 0;
}

int CScreenView::OnStylusMove(WPARAM flags, LPARAM position) {
  if (!m_bScrollingAllowed || !m_stylus.down) return 0;
  const int x = static_cast<SHORT>(LOWORD(position));
  const int y = static_cast<SHORT>(HIWORD(position));
  SelectReformattedPlanes();
  // The steps are counted even when drag scrolling is off. In that case m_stylus.dragged stays 0,
  // and OnStylusUp treats the movement as a tap.
  const int columns = Drag_steps(m_stylus.lastX, x, kRight, kLeft, &m_stylus.horizontalDirection,
                                 &m_stylus.horizontalRemainder);
  const int rows =
      Drag_steps(m_stylus.lastY, y, kDown, kUp, &m_stylus.verticalDirection, &m_stylus.verticalRemainder);
  if (m_pSettings && m_pSettings->view_drag_scrolling) {
    const bool reverse = m_pSettings->view_reverse_drag != 0;
    bool scrolled = false;
    if (columns) {
      // Dragging left lowers the origin, and the reverse setting swaps this. For 2 steps left with
      // a columnStep of 3 the delta is -6, or 6 when reversed.
      const bool negative = (m_stylus.horizontalDirection == kLeft) != reverse;
      MoveOriginColumns((negative ? -columns : columns) * m_stylus.columnStep);
      m_stylus.dragged = 1;
      scrolled = true;
    }
    if (rows) {
      const bool negative = (m_stylus.verticalDirection == kUp) != reverse;
      MoveOriginRows((negative ? -rows : rows) * m_stylus.rowStep);
      m_stylus.dragged = 1;
      scrolled = true;
    }
    // MoveOriginColumns and MoveOriginRows leave the refresh to this line, so a diagonal drag
    // repaints once.
    if (scrolled) RefreshCursorAndButtons();
  }
  m_stylus.lastX = x;
  m_stylus.lastY = y;
  RestoreHostPlanes();
  return 0;
}

void CScreenView::MoveCursorToTap() {
  SelectReformattedPlanes();
  int row = PixelToRow(m_nTapY);
  int column = PixelToColumn(m_nTapX);
  bool move = IsValidCell(row, column);
  RestoreHostPlanes();
  if (m_pLayout) {
    // The layout position is replaced by the host position in place. The check that follows
    // therefore has to come after RestoreHostPlanes, so that it measures against the host screen's
    // size.
    move = Map_reformatted_to_host_position(m_pLayout, &row, &column) && IsValidCell(row, column);
    if (!move) Message_beep();
  }
  if (move) Move_cursor_if_changed(row, column);
}

// A tap moves the host cursor to the tapped cell unless it showed a hot
// spot (the hot spot's idle step moves it when no double tap follows).
int CScreenView::OnStylusUp(WPARAM flags, LPARAM position) {
  if (!m_stylus.down) return 0;
  ReleaseCapture();
  if (!m_stylus.dragged && !Highlight_hot_spot(&g_HotSpotState)) {
    if (!Tap_keeps_cursor()) MoveCursorToTap();
    // Tested after the cursor was sent to the tapped cell, and skipped together with that move
    // when the stylus was dragged or a hot spot is highlighted.
    if (m_pSettings && m_pSettings->DoubleTapAction == 1 && !Cursor_in_input_field(g_nActiveSession))
      PutKey(m_pSettings->DoubleTapKey, kKeySourceUser);
  }
  m_stylus.down = 0;
  return 0;
}

int CScreenView::OnStylusDoubleTap(WPARAM flags, LPARAM position) {
  // A hot spot takes precedence: when one runs, the configured key is not sent. Action 2 sends the
  // key here, action 1 on a single tap in OnStylusUp.
  if (Run_hot_spot(&g_HotSpotState)) return 0;
  if (m_pSettings && m_pSettings->DoubleTapAction == 2) PutKey(m_pSettings->DoubleTapKey, kKeySourceUser);
  return 0;
}
