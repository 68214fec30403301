// The screen font and the cell geometry: from the terminal settings and the
// terminal window's size, the font is either given in points (the window
// shows as many cells as fit and scrolls over the rest) or stretched so that
// all rows and/or columns fill the window.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "shared/codepage/codepage_list.h"
#include "shared/log/shared_log.h"
#include "shared/reformat/screen_modifications.h"
#include "shared/screenview/display_depth.h"
#include "shared/screenview/screen_view.h"
#include "shared/screenview/session_graphic_info.h"
#include "shared/screenview/terminal_config.h"
#include "shared/screenview/view_settings.h"

namespace qx::screenview {

namespace {

constexpr int kMaxFaceName = 50;
const WCHAR kFallbackFace[] = u"Courier New";

// Being called at all proves that the face exists; returning 0 stops the enumeration at the first
// match.
int Face_known(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

// Whether the platform has the face itself (an unknown name would get a
// stand-in of the logical font's pitch).
bool Face_available(HDC dc, const WCHAR* face) {
  bool found = false;
  EnumFontFamilies(dc, face, Face_known, reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace

// Ends in SetFontSize, which builds the font and redraws, so whatever the drawing depends on has
// to be stored before that call.
int CScreenView::ApplySettings(const TerminalConfig* configuration) {
  m_pSettings = configuration ? configuration : Screen_default_settings();
  const ViewSettings settings = Read_view_settings(m_pSettings);
  m_fontWeight.Set(settings.fontWeight, settings.fontWeight != 0);
  m_nColorDepth = settings.monochrome ? 2 : Get_display_bits_per_pixel(0);
  m_bVerticalScrollBar = settings.verticalScrollBar != 0;
  m_bHorizontalScrollBar = settings.horizontalScrollBar != 0;
  InitLogFont();
  // A configured face wins. Without one, a stretched font uses the fallback face and a point-sized
  // one the default screen face; null clears the stored name, and SetFontSize then takes the
  // fallback.
  if (settings.fontFace[0]) {
    SetFontFaceNameA(settings.fontFace);
  } else if (settings.fitRows || settings.fitColumns) {
    SetFontFaceName(kFallbackFace);
  } else {
    const WCHAR* face = Get_default_screen_font_face();
    SetFontFaceName(face && *face ? face : nullptr);
  }
  m_renderer.SetMargins(settings.marginLeft, settings.marginTop, settings.marginRight,
                        settings.marginBottom);
  // Set before the font computation redraws, so the new bitmap has it.
  m_nColumnSeparatorStyle = settings.columnSeparatorStyle;
  // What the host's cells are made from may have changed with the settings.
  ForgetHostRows();
  OnSettingsApplied();
  return SetFontSize(settings.fontSize);
}

// Starts from zero, so an unset weight stays 0 and leaves the choice to the system. SetFontSize
// writes the face, size and character set again before it creates the font.
void CScreenView::InitLogFont() {
  memset(&m_logFont, 0, sizeof m_logFont);
  if (m_fontWeight.HasValue()) m_logFont.lfWeight = static_cast<LONG>(m_fontWeight.Get());
  m_logFont.lfCharSet = static_cast<BYTE>(Find_code_page_font_charset(CodePage().codePage));
  const WCHAR* face = m_pszFaceName ? m_pszFaceName : kFallbackFace;
  size_t length = std::min<size_t>(wcslen(face), LF_FACESIZE - 1);
  std::copy(face, face + length, m_logFont.lfFaceName);
  const ViewSettings settings = Read_view_settings(m_pSettings);
  if (settings.fontQuality) m_logFont.lfQuality = settings.fontQuality;
}

const WCHAR* CScreenView::SetFontFaceNameA(const char* face) {
  free(m_pszFaceName);
  m_pszFaceName = nullptr;
  if (!face || !*face) return nullptr;
  int length = static_cast<int>(strnlen(face, kMaxFaceName));
  m_pszFaceName = static_cast<WCHAR*>(calloc(kMaxFaceName + 1, sizeof(WCHAR)));
  if (!m_pszFaceName) return nullptr;
  int made = MultiByteToWideChar(CP_ACP, 0, face, length, m_pszFaceName, kMaxFaceName);
  // With an explicit length the conversion writes no terminator; a failed one returns 0 and leaves
  // an empty name.
  m_pszFaceName[std::clamp(made, 0, kMaxFaceName)] = 0;
  return m_pszFaceName;
}

const WCHAR* CScreenView::SetFontFaceName(const WCHAR* face) {
  // This also covers a caller that passes the stored name itself, which the next lines would free
  // before copying it.
  if (face && m_pszFaceName && wcscmp(face, m_pszFaceName) == 0) return m_pszFaceName;
  free(m_pszFaceName);
  m_pszFaceName = nullptr;
  if (!face || !*face) return nullptr;
  size_t length = std::min<size_t>(wcslen(face), kMaxFaceName);
  m_pszFaceName = static_cast<WCHAR*>(calloc(length + 1, sizeof(WCHAR)));
  if (!m_pszFaceName) return nullptr;
  std::copy(face, face + length, m_pszFaceName);
  return m_pszFaceName;
}

// The renderer lets go of the handle first. If the display resources hold the same font they own
// it, and their SetFont deletes it; deleting it here too would free the handle twice.
void CScreenView::DropFont() {
  if (!m_hFont) return;
  m_renderer.SetFont(nullptr);
  if (m_pDisplayResources && m_pDisplayResources->GetFont() == m_hFont) {
    m_pDisplayResources->SetFont(nullptr);
  } else {
    DeleteObject(m_hFont);
  }
  m_hFont = nullptr;
}

// Works out the visible cells, the first one shown, the pixel offset and the scroll bar of one
// axis. With 24 rows of 20 pixels in a 400-pixel client, 20 rows are visible and an origin of 10
// moves back to 4.
void CScreenView::ComputeScrollAxis(bool vertical, int clientExtent, int clientStart) {
  const ViewSettings settings = Read_view_settings(m_pSettings);
  const int cell = vertical ? m_wCellHeight : m_wCellWidth;
  const int cells = vertical ? m_wRows : m_wColumns;
  WORD& visible = vertical ? m_wVisibleRows : m_wVisibleColumns;
  WORD& origin = vertical ? m_wOriginRow : m_wOriginColumn;
  int32_t& offset = vertical ? m_nTopOffset : m_nLeftOffset;
  const BYTE keepAtStart = vertical ? kAlignTop : kAlignLeft;
  const BOOL option = vertical ? m_bVerticalScrollBar : m_bHorizontalScrollBar;

  visible = static_cast<WORD>(std::clamp(clientExtent / std::max(cell, 1), 0, 0xFFFF));
  offset = 0;
  while (origin != 0 && origin + visible > cells) --origin;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  // The platform limits the position to nMax - nPage + 1, in the same example 23 - 20 + 1 = 4, the
  // last valid origin.
  info.nMax = cells - 1;
  info.nPage = visible;
  info.nPos = origin;
  // All cells fit, so the origin returns to 0 and the spare space is halved unless the alignment
  // bit keeps the cells at the start: 24 rows of 20 in 600 pixels get an offset of 60.
  if (visible >= cells) {
    visible = static_cast<WORD>(cells);
    if (!(settings.alignment & keepAtStart)) offset = (clientExtent - cell * cells - clientStart) / 2;
    origin = 0;
    info.nMax = 0;
    info.nPage = 0;
    info.nPos = 0;
  }
  // An empty range hides the bar, while the visible count and origin computed above still hold.
  if (!option || !m_bScrollingAllowed) info.nMax = 0;
  if (m_hWnd) SetScrollInfo(m_hWnd, vertical ? SB_VERT : SB_HORZ, &info, TRUE);
}

// Builds the font and the cell geometry, then redraws. The size in points matters only while the
// rows are not stretched. Without a window it returns 1 as well, before the size is stored.
int CScreenView::SetFontSize(int size) {
  if (!m_hWnd || !IsWindow(m_hWnd)) {
    if (Shared_log_enabled(LOG_WARNING))
      Shared_log().logLine(LOG_WARNING, LOGMOD_DISPLAY, "SetFontSize: Window does not exist.");
    return 1;
  }
  SelectReformattedPlanes();
  HDC dc = GetDC(m_hWnd);
  DropFont();
  // The requested size is kept even when the layout overrides it, so SetFitToWindow can pass it on
  // again.
  m_nFontSize = size;
  int useSize = size;
  if (m_pLayout && m_pLayout->m_wFontSize != 0 && m_pLayout->m_wFontSize != size) {
    if (Shared_log_enabled(LOG_INFO))
      Shared_log().logLine(LOG_INFO, LOGMOD_DISPLAY, "Reformatter using font size %d instead of font size %d",
               m_pLayout->m_wFontSize, size);
    useSize = m_pLayout->m_wFontSize;
  }
  ViewSettings settings = Read_view_settings(m_pSettings);
  if (m_bFitToWindow) settings.fitRows = settings.fitColumns = 1;
  memset(m_logFont.lfFaceName, 0, sizeof m_logFont.lfFaceName);
  const WCHAR* face = m_pszFaceName ? m_pszFaceName : kFallbackFace;
  if (!Face_available(dc, face)) {
    if (Shared_log_enabled(LOG_WARNING))
      Shared_log().logLine(LOG_WARNING, LOGMOD_DISPLAY, "Font %ls is not available; using %ls", face, kFallbackFace);
    face = kFallbackFace;
  }
  std::copy(face, face + std::min<size_t>(wcslen(face), LF_FACESIZE - 1), m_logFont.lfFaceName);
  RECT client{};
  GetClientRect(m_hWnd, &client);
  if (Shared_log_enabled(LOG_VERBOSE)) {
    Shared_log().logLine(LOG_VERBOSE, LOGMOD_DISPLAY, "Screen Left=%ld Right=%ld", static_cast<long>(client.left),
             static_cast<long>(client.right));
    Shared_log().logLine(LOG_VERBOSE, LOGMOD_DISPLAY, "Screen Top=%ld Bottom=%ld", static_cast<long>(client.top),
             static_cast<long>(client.bottom));
  }
  const int clientWidth = client.right - client.left, clientHeight = client.bottom - client.top;
  const int horizontalTrim = m_renderer.LeftMargin() + m_renderer.RightMargin();
  const int verticalTrim = m_renderer.TopMargin() + m_renderer.BottomMargin();
  int cellWidth = 0, wideWidth = 0, cellHeight = 0;
  if (settings.fitColumns) {
    // The margins are added for the font's box and taken off again below: an 800-pixel client with
    // 80 columns and margins of 1 + 1 asks for a 12-pixel font and ends with 10-pixel cells.
    cellWidth = clientWidth / std::max<int>(m_wColumns, 1) + horizontalTrim;
    wideWidth = 2 * cellWidth;
    m_logFont.lfWidth = cellWidth;
  } else {
    m_logFont.lfWidth = 0;
  }
  if (settings.fitRows) {
    // A positive height asks for the whole font cell, so it includes the margins, while cellHeight
    // stays the window's share of one row.
    m_logFont.lfHeight = clientHeight / std::max<int>(m_wRows, 1) + verticalTrim;
    cellHeight = clientHeight / std::max<int>(m_wRows, 1);
  } else {
    // A negative height means character height without internal leading; 72 points make an inch,
    // so 12 points at 96 dots per inch give -16.
    m_logFont.lfHeight = -(useSize * GetDeviceCaps(dc, LOGPIXELSY) / 72);
  }
  m_logFont.lfCharSet = static_cast<BYTE>(Find_code_page_font_charset(CodePage().codePage));
  if (settings.fontQuality) m_logFont.lfQuality = settings.fontQuality;
  m_hFont = CreateFontIndirect(&m_logFont);
  HGDIOBJ oldFont = m_hFont ? SelectObject(dc, m_hFont) : nullptr;
  TEXTMETRICW metrics{};
  GetTextMetrics(dc, &metrics);
  m_renderer.SetFont(m_hFont);

  // The renderer keeps the font's full box; the cell is the box less the
  // margins.
  const int boxHeight = m_renderer.SetHeight(metrics.tmHeight);
  if (!settings.fitRows) cellHeight = boxHeight;
  if (cellHeight <= 0) cellHeight = 1;
  if (Shared_log_enabled(LOG_VERBOSE)) Shared_log().logLine(LOG_VERBOSE, LOGMOD_DISPLAY, "Font Height=%u", cellHeight);

  if (!settings.fitColumns) {
    if (metrics.tmAveCharWidth == metrics.tmMaxCharWidth) {
      cellWidth = wideWidth = metrics.tmAveCharWidth;
    } else {
      int widest = 0;
      for (WCHAR letter : {u'M', u'O', u'W'}) {
        SIZE extent{};
        if (GetTextExtentPoint32(dc, &letter, 1, &extent) && extent.cx > widest) widest = extent.cx;
      }
      if (widest > 0) {
        cellWidth = widest;
      } else if (CodePage().doubleByte) {
        // A maximum of at least twice the average is taken as a double-width character: 7 and 16
        // give 8, but 7 and 13 give 7.
        cellWidth = metrics.tmMaxCharWidth < 2 * metrics.tmAveCharWidth ? metrics.tmAveCharWidth
                                                                       : metrics.tmMaxCharWidth / 2;
      } else {
        cellWidth = (metrics.tmAveCharWidth + metrics.tmMaxCharWidth) / 2;
      }
      wideWidth = 2 * cellWidth;
    }
  }
  m_renderer.SetWidths(cellWidth, wideWidth);
  // The renderer already has the full boxes; only the cell widths shrink. Boxes of 12 and 24 with
  // a trim of 2 become 10 and 22, then 20 for the wide cell.
  if (horizontalTrim != 0) {
    cellWidth -= horizontalTrim;
    wideWidth -= horizontalTrim;
    // A wide character spans two trimmed boxes.
    if (wideWidth > cellWidth) wideWidth -= horizontalTrim;
  }
  cellWidth = std::clamp(cellWidth, 1, 0xFFFF);
  wideWidth = std::clamp(wideWidth, 1, 0xFFFF);
  m_wCellWidth = static_cast<WORD>(cellWidth);
  m_wWideCellWidth = static_cast<WORD>(wideWidth);
  m_wCellHeight = static_cast<WORD>(std::min(cellHeight, 0xFFFF));

  std::fill(std::begin(m_abCharWidths), std::end(m_abCharWidths), static_cast<BYTE>(std::min(cellWidth, 255)));
  // Despite its name, TMPF_FIXED_PITCH is set for variable-pitch fonts.
  m_bVariablePitch = (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) != 0;
  if (m_bVariablePitch) {
    for (WCHAR c = 33; c <= 255; ++c) {
      SIZE extent{};
      // Only characters narrower than the cell get their own width; wider or unmeasured ones keep
      // the cell width filled in above.
      if (GetTextExtentPoint32(dc, &c, 1, &extent) && extent.cx > 0 && extent.cx < cellWidth)
        m_abCharWidths[c] = static_cast<BYTE>(extent.cx);
    }
  }
  std::fill(std::begin(m_anAdvances), std::end(m_anAdvances), cellWidth);
  // A font must not be deleted while a context has it selected, so the old one goes back before
  // the context is released.
  if (oldFont) SelectObject(dc, oldFont);
  ReleaseDC(m_hWnd, dc);

  // The second pass sees the client area as the scroll bars of the first
  // left it.
  for (int pass = 0; pass < 2; ++pass) {
    GetClientRect(m_hWnd, &client);
    ComputeScrollAxis(true, client.bottom - client.top, client.top);
    ComputeScrollAxis(false, client.right - client.left, client.left);
  }
  if (Shared_log_enabled(LOG_VERBOSE)) {
    Shared_log().logLine(LOG_VERBOSE, LOGMOD_DISPLAY, "Screen Rows %ld  Screen Cols %ld",
             static_cast<long>(m_wVisibleRows), static_cast<long>(m_wVisibleColumns));
    Shared_log().logLine(LOG_VERBOSE, LOGMOD_DISPLAY, "Font Height=%u", static_cast<unsigned>(m_wCellHeight));
  }

  // The area is the screen plus one cell on each side, centred but never starting below 0: 80
  // columns of 10 pixels make 820, which starts at 90 in a 1000-pixel client.
  const int areaWidth = (m_wColumns + 2) * cellWidth, areaHeight = (m_wRows + 2) * m_wCellHeight;
  const int areaLeft = std::max(0, (static_cast<int>(client.right - client.left) - areaWidth) / 2);
  const int areaTop = std::max(0, (static_cast<int>(client.bottom - client.top) - areaHeight) / 2);
  m_rcTextArea = {areaLeft, areaTop, areaLeft + areaWidth, areaTop + areaHeight};
  m_rcTextAreaSize = {0, 0, areaWidth, areaHeight};
  OnFontComputed(client.right - client.left, client.bottom - client.top);

  if (m_pDisplayResources) {
    m_pDisplayResources->SetOffsets(m_nLeftOffset, m_nTopOffset);
    m_pDisplayResources->SetTextArea(m_rcTextArea);
    m_pDisplayResources->SetTextMetrics(metrics);
    // From here the display resources own the font, and DropFont releases it through them; without
    // such an object the view stays the owner.
    m_pDisplayResources->SetFont(m_hFont);
    m_pDisplayResources->m_verticalScrollBar.Set(m_bVerticalScrollBar && m_bScrollingAllowed, TRUE);
    m_pDisplayResources->m_horizontalScrollBar.Set(m_bHorizontalScrollBar && m_bScrollingAllowed, TRUE);
    m_pDisplayResources->SetLogFont(m_logFont);
  }
  RedrawCells(1, 0, 0, kWholeScreen, kWholeScreen, 0);
  InvalidateWindow(TRUE);
  ClearSelection();
  RestoreHostPlanes();
  return 1;
}

// Recomputes at once from the stored size. Without a window the flag is kept and takes effect at
// the next font computation.
void CScreenView::SetFitToWindow(BOOL fit) {
  m_bFitToWindow = fit ? TRUE : FALSE;
  SetFontSize(m_nFontSize);
}

// Only stores the page; the font keeps its character set until the next SetFontSize.
void CScreenView::SetCodePage(const ScreenCodePage& page) {
  m_codePage = page;
  m_bOwnCodePage = TRUE;
}

ScreenCodePage CScreenView::CodePage() const { return m_bOwnCodePage ? m_codePage : Screen_code_page(); }

// An unchanged style costs no redraw; a new one leaves the font and geometry alone and redraws the
// cells.
void CScreenView::SetGridSetting(int style) {
  if (style == m_nColumnSeparatorStyle) return;
  m_nColumnSeparatorStyle = style;
  RedrawCells(1, 0, 0, kWholeScreen, kWholeScreen, 0);
  InvalidateWindow(FALSE);
}

}  // namespace qx::screenview
