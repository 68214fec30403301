// Drawing the screen view: the off-screen bitmap brought up to date run by
// run where the planes differ from what was drawn, the text paths of a run,
// painting the window from the bitmap, and the blink step.
#include <algorithm>
#include <cstring>

#include "platform/gdi/gdi_draw.h"
#include "shared/log/shared_log.h"
#include "shared/reformat/screen_modifications.h"
#include "shared/screenview/blank_planes.h"
#include "shared/screenview/screen_view.h"
#include "shared/screenview/terminal_config.h"
#include "shared/screenview/view_settings.h"

namespace qx::screenview {

namespace {

// The right-to-left display of VT/HP lines.
bool Right_to_left_display(const TerminalConfig* settings) {
  return Read_view_settings(settings).rightToLeft && Screen_session_is(kScreenEmulationVtHp);
}

// The second cell of a wide or tall character (not an empty cell).
bool Is_second_cell(WCHAR value) { return value >= kCellWideSecond && value < kFirstCellCharacter; }

// Fills what of `update` lies left of, above, right of and below `inner`.
void Fill_outside(HDC dc, const RECT& update, const RECT& inner, HBRUSH brush) {
  const RECT outside[] = {{update.left, update.top, std::min(update.right, inner.left), update.bottom},
                          {update.left, update.top, update.right, std::min(update.bottom, inner.top)},
                          {std::max(update.left, inner.right), update.top, update.right, update.bottom},
                          {update.left, std::max(update.top, inner.bottom), update.right, update.bottom}};
  for (const RECT& part : outside)
    if (part.right > part.left && part.bottom > part.top) FillRect(dc, &part, brush);
}

}  // namespace

bool CScreenView::BrowserShown() const {
  return Screen_view_host().browserWindowShown && Screen_view_host().browserWindowShown() &&
         !Screen_diagnostics_on();
}

void CScreenView::InvalidateWindow(BOOL erase) {
  if (m_hWnd && IsWindow(m_hWnd)) InvalidateRect(m_hWnd, nullptr, erase);
  m_drawnSpans.clear();
  m_bBitmapAheadOfWindow = false;
}

void CScreenView::InvalidateDrawnCells(bool rightToLeft) {
  if (!m_hWnd || !IsWindow(m_hWnd)) return;
  // Spans of redraws that did not invalidate come first: a row by its
  // columns from all of them.
  std::sort(m_drawnSpans.begin(), m_drawnSpans.end(),
            [](const DrawnSpan& a, const DrawnSpan& b) { return a.row < b.row; });
  size_t kept = 0;
  for (const DrawnSpan& span : m_drawnSpans) {
    if (kept > 0 && m_drawnSpans[kept - 1].row == span.row) {
      m_drawnSpans[kept - 1].first = std::min(m_drawnSpans[kept - 1].first, span.first);
      m_drawnSpans[kept - 1].last = std::max(m_drawnSpans[kept - 1].last, span.last);
    } else {
      m_drawnSpans[kept++] = span;
    }
  }
  m_drawnSpans.resize(kept);
  const int cellWidth = m_wCellWidth, cellHeight = m_wCellHeight;
  const LONG visibleRight = m_nLeftOffset + (m_wVisibleColumns + 1) * cellWidth;
  // Rows next to each other go as one rectangle while it holds at most a
  // quarter more cells than they drew: a rectangle a row costs its own
  // invalidation and copy.
  for (size_t i = 0; i < m_drawnSpans.size();) {
    int spanFirst = m_drawnSpans[i].first, spanLast = m_drawnSpans[i].last;
    int drawnCells = spanLast - spanFirst + 1;
    size_t next = i + 1;
    for (; next < m_drawnSpans.size() && m_drawnSpans[next].row == m_drawnSpans[next - 1].row + 1; ++next) {
      const DrawnSpan& row = m_drawnSpans[next];
      const int joinedFirst = std::min(spanFirst, row.first), joinedLast = std::max(spanLast, row.last);
      const int cells = drawnCells + row.last - row.first + 1;
      const int rows = static_cast<int>(next - i) + 1;
      if ((joinedLast - joinedFirst + 1) * rows * 4 > cells * 5) break;
      spanFirst = joinedFirst;
      spanLast = joinedLast;
      drawnCells = cells;
    }
    const DrawnSpan& span = m_drawnSpans[i];
    const int first = rightToLeft ? 0 : std::max(spanFirst - 1, 0);
    const int last = rightToLeft ? m_wColumns : std::min<int>(spanLast + 1, m_wColumns);
    RECT cells{m_nLeftOffset + (first - m_wOriginColumn) * cellWidth,
               m_nTopOffset + (span.row - m_wOriginRow) * cellHeight,
               m_nLeftOffset + (last + 1 - m_wOriginColumn) * cellWidth,
               m_nTopOffset + (m_drawnSpans[next - 1].row + 1 - m_wOriginRow) * cellHeight};
    cells.left = std::max<LONG>(cells.left, m_nLeftOffset);
    cells.right = std::min<LONG>(cells.right, visibleRight);
    if (cells.right > cells.left) InvalidateRect(m_hWnd, &cells, FALSE);
    i = next;
  }
  m_drawnSpans.clear();
}

COLORREF CScreenView::TextColorOf(DisplayAttribute attribute) const {
  if (m_nColorDepth < 3 || !m_pPalette) return RGB(0, 0, 0);
  return m_pPalette[Foreground_index(attribute)];
}

COLORREF CScreenView::BackgroundColorOf(DisplayAttribute attribute) const {
  if (m_nColorDepth < 3 || !m_pPalette) return RGB(255, 255, 255);
  return m_pPalette[Background_index(attribute)];
}

void CScreenView::ResetDrawnPlanes(DisplayAttribute attribute) {
  if (m_pDrawnChars)
    Blank_planes(m_pDrawnChars, m_pDrawnScriptingChars, m_pDrawnAttributes, m_wRows, m_wColumns, attribute);
}

int CScreenView::RedrawCells(int rebuild, int column, int row, int width, int height,
                             int invalidate) {
  if (!m_hMemoryDC) {
    if (m_wRows == 0 || !m_pChars || !m_hWnd || !IsWindowVisible(m_hWnd)) return 0;
    HDC windowDC = GetDC(m_hWnd);
    m_hMemoryDC = CreateCompatibleDC(windowDC);
    ReleaseDC(m_hWnd, windowDC);
    if (!m_hMemoryDC) return 0;
    m_bBitmapReady = TRUE;
  }
  if (!m_pChars || m_wRows == 0) return 0;
  const DisplayAttribute defaultAttribute = GetDefaultAttribute();
  if (rebuild || !m_hBitmap) {
    const int bitmapWidth = m_wColumns * m_wCellWidth, bitmapHeight = m_wRows * m_wCellHeight;
    // A bitmap that already holds the new size is kept (the version screen's
    // 25 rows hold the first session's 24): a fresh one touches every page again.
    BITMAP held{};
    const bool holds = m_hBitmap && GetObject(m_hBitmap, sizeof held, &held) &&
                       held.bmWidth >= bitmapWidth + m_wCellWidth && held.bmHeight >= bitmapHeight + m_wCellHeight;
    const COLORREF background = BackgroundColorOf(defaultAttribute);
    // A new bitmap is made in the background, not cleared and then filled.
    bool filled = false;
    if (holds) {
      m_nBitmapWidth = bitmapWidth;
      m_nBitmapHeight = bitmapHeight;
    } else if (!m_hBitmap || bitmapWidth != m_nBitmapWidth || bitmapHeight != m_nBitmapHeight) {
      HBITMAP bitmap = qx::gdi::CreateFilledBitmap(m_hMemoryDC, bitmapWidth + m_wCellWidth,
                                                   bitmapHeight + m_wCellHeight, background);
      if (bitmap) {
        HGDIOBJ replaced = SelectObject(m_hMemoryDC, bitmap);
        if (replaced) DeleteObject(replaced);
        m_hBitmap = bitmap;
        m_nBitmapWidth = bitmapWidth;
        m_nBitmapHeight = bitmapHeight;
        filled = true;
      }
    }
    if (!m_hBitmap) return 0;
    if (!filled) {
      HBRUSH brush = CreateSolidBrush(background);
      RECT whole{0, 0, m_nBitmapWidth + m_wCellWidth, m_nBitmapHeight + m_wCellHeight};
      FillRect(m_hMemoryDC, &whole, brush);
      DeleteObject(brush);
    }
    ResetDrawnPlanes(defaultAttribute);
    m_bitmapOwedRows.assign(m_wRows, 0);
    RedrawEveryRow();
  }
  if (m_bitmapOwedRows.size() != m_wRows) m_bitmapOwedRows.resize(m_wRows, 0);
  const bool rightToLeft = Right_to_left_display(m_pSettings);
  // Right-to-left rows are drawn otherwise: a switch draws every row again.
  if (rightToLeft != m_bLastRightToLeft) RedrawEveryRow();
  m_bLastRightToLeft = rightToLeft;
  if (m_rowMarks.size() != m_wRows) ForgetHostRows();
  // What every run of this redraw asks: read once, not once per run.
  const RunSettings runSettings{rightToLeft, CodePage()};
  m_pRunSettings = &runSettings;
  RefreshVariantFonts();
  int firstColumn = std::max(column, 0), firstRow = std::max(row, 0);
  int lastColumn = std::min<int>(m_wColumns, column + width) - 1;
  int lastRow = std::min<int>(m_wRows, row + height) - 1;
  if (rightToLeft) {
    firstColumn = 0;
    lastColumn = m_wColumns;
  }
  // A request that starts on the second cell of a wide character starts
  // with the character, which is drawn together with its marker.
  const bool startsOnMarker = firstColumn > 0 && firstColumn < m_wColumns;
  HDC windowDC = invalidate && !rebuild && !m_bBitmapAheadOfWindow && DrawsOnWindow(rightToLeft)
                     ? OpenWindowCells()
                     : nullptr;
  HDC const dc = windowDC ? windowDC : m_hMemoryDC;
  std::vector<DrawnSpan> onWindow;
  HGDIOBJ oldFont = m_hFont ? SelectObject(dc, m_hFont) : nullptr;
  m_hRunFontDC = oldFont ? dc : nullptr;
  m_hRunFont = m_hFont;
  const int oldMode = SetBkMode(dc, OPAQUE);
  // Only rows written since they were last drawn can differ from the
  // bitmap; of those, the cells that changed are drawn and copied to the
  // window. A row drawn whole is up to date.
  const bool wholeRows = firstColumn == 0 && lastColumn >= m_wColumns - 1;
  for (int r = firstRow; r <= lastRow && firstColumn <= lastColumn; ++r) {
    // Blinking cells and right-to-left rows are drawn at every call.
    if (!rightToLeft && !(m_rowMarks[r] & (kRowChanged | kRowBlinks))) continue;
    if (wholeRows) m_rowMarks[r] &= static_cast<BYTE>(~(kRowChanged | kRowBlinks));
    m_bRowBlinks = false;
    int first = firstColumn;
    if (startsOnMarker && Is_second_cell(m_pChars[CellIndex(r, first)])) --first;
    const DWORD drawnBefore = m_dwDrawnCells;
    m_nRowDrawnFirst = m_wColumns;
    m_nRowDrawnLast = -1;
    RedrawRow(dc, r, first, lastColumn, rightToLeft);
    if (m_bRowBlinks) m_rowMarks[r] |= kRowBlinks;
    if (m_dwDrawnCells == drawnBefore) continue;
    if (windowDC) {
      m_bitmapOwedRows[r] = 1;
      onWindow.push_back({r, m_nRowDrawnFirst, m_nRowDrawnLast});
    } else {
      m_drawnSpans.push_back({r, m_nRowDrawnFirst, m_nRowDrawnLast});
    }
  }
  // A new bitmap and a reformatted screen show more than the rows drawn.
  // The window is asked for what this redraw drew and what earlier ones
  // that asked for nothing drew; when that is nothing, for nothing.
  if (rebuild || (m_pLayout && m_nNestingCount == 0)) m_bBitmapAheadOfWindow = true;
  // Spans kept for later beyond a few screens' worth: the window whole.
  if (m_drawnSpans.size() > 4u * m_wRows) m_bBitmapAheadOfWindow = true;
  m_pRunSettings = nullptr;
  m_hRunFontDC = nullptr;
  if (oldFont) SelectObject(dc, oldFont);
  SetBkMode(dc, oldMode);
  if (windowDC) {
    m_bDrawingOnWindow = false;
    ReleaseDC(m_hWnd, windowDC);
    m_hColoursDC = nullptr;
    AfterWindowCellsDrawn(onWindow);
  }
  // The layout's grid follows the host planes just drawn.
  if (m_pLayout && m_nNestingCount == 0) {
    CScreenModifications* layout = m_pLayout;
    BuildReformattedScreen(layout, defaultAttribute);
    m_reformatted.cursorRow = static_cast<WORD>(std::max(layout->m_nCursorRow, 0));
    m_reformatted.cursorColumn = static_cast<WORD>(std::max(layout->m_nCursorColumn, 0));
    SelectReformattedPlanes();
    if (m_bHostSetSaved) {
      CopyReformattedScreen(layout);
      m_pLayout = nullptr;
      RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
      m_pLayout = layout;
    }
    RestoreHostPlanes();
  }
  if (invalidate && !BrowserShown()) {
    if (m_bBitmapAheadOfWindow) InvalidateWindow(FALSE);
    else InvalidateDrawnCells(rightToLeft);
  }
  return 0;
}

void CScreenView::RedrawRow(HDC dc, int row, int first, int last, bool rightToLeft) {
  // A marker right after the range belongs to the character before it.
  if (last < m_wColumns - 1 && Is_second_cell(m_pChars[CellIndex(row, last + 1)])) ++last;
  const size_t base = CellIndex(row, 0);
  const WORD* const chars = m_pChars + base;
  const ScriptingChars* const scripting = m_pScriptingChars + base;
  const DisplayAttribute* const attributes = m_pAttributes + base;
  WCHAR runCharacters[kRunBufferCells];
  ScriptingChars runScripting[kRunBufferCells];
  for (int start = first; start <= last;) {
    const DisplayAttribute attribute = attributes[start];
    int end = start + 1;
    while (end <= last && attributes[end] == attribute) ++end;
    const int count = end - start;
    if (attribute & kAttrMasked) {
      std::fill(runCharacters, runCharacters + count, u'*');
    } else {
      for (int i = 0; i < count; ++i) {
        const WORD character = chars[start + i];
        runCharacters[i] = character == kCellEmpty ? u' ' : character;
      }
    }
    std::copy(scripting + start, scripting + end, runScripting);
    FlushRun(dc, row, start, count, attribute, runCharacters, runScripting, rightToLeft);
    start = end;
  }
}

void CScreenView::FlushRun(HDC dc, int row, int start, int count, DisplayAttribute attribute,
                           const WCHAR* characters, const ScriptingChars* scripting,
                           bool rightToLeft) {
  if (count <= 0) return;
  const size_t base = CellIndex(row, start);
  WORD* const drawnChars = m_pDrawnChars + base;
  ScriptingChars* const drawnScripting = m_pDrawnScriptingChars + base;
  DisplayAttribute* const drawnAttributes = m_pDrawnAttributes + base;
  // Blinking cells are drawn at every call, and so are right-to-left ones
  // that are not blank.
  const bool keepable = !(attribute & kAttrBlink);
  auto unchanged = [&](int i) {
    return keepable && drawnChars[i] == characters[i] && drawnAttributes[i] == attribute &&
           drawnScripting[i] == scripting[i] && (!rightToLeft || characters[i] == u' ');
  };
  // The successor of run cell i, in the run or else in the drawn plane.
  auto markerFollows = [&](int i) {
    if (i + 1 < count) return Is_second_cell(characters[i + 1]);
    int next = start + i + 1;
    return next < m_wColumns && Is_second_cell(m_pDrawnChars[CellIndex(row, next)]);
  };
  int skipped = 0;
  while (skipped < count && unchanged(skipped) && !markerFollows(skipped)) ++skipped;
  int end = count;
  while (end > skipped && unchanged(end - 1)) --end;
  if (end > skipped && end < count && Is_second_cell(characters[end])) ++end;
  const int drawn = end - skipped;
  if (drawn <= 0) return;
  DrawShownCells(dc, row, start + skipped, attribute, characters + skipped, drawn, scripting + skipped);
  m_nRowDrawnFirst = std::min(m_nRowDrawnFirst, start + skipped);
  m_nRowDrawnLast = std::max(m_nRowDrawnLast, start + end - 1);
  for (int i = skipped; i < end; ++i) {
    drawnChars[i] = characters[i];
    drawnScripting[i] = scripting[i];
    drawnAttributes[i] = attribute;
  }
}

void CScreenView::DrawCellRun(HDC dc, int x, int y, DisplayAttribute attribute,
                              const WCHAR* characters, int count, const ScriptingChars* scripting) {
  if (!characters || count <= 0) return;
  // Runs are at most a row of 142 cells; the advance array has that many.
  if (count > kRunBufferCells) {
    if (Shared_log_enabled(LOG_ASSERT))
      Shared_log().logLine(LOG_ASSERT, LOGMOD_DISPLAY, "Failed assert: %s, %05d", "nCount <= kRunBufferCells",
                           __LINE__);
    count = kRunBufferCells;
  }
  m_dwDrawnCells += static_cast<DWORD>(count);
  COLORREF text = TextColorOf(attribute), background = BackgroundColorOf(attribute);
  if (attribute & kAttrReverse) std::swap(text, background);
  if (attribute & kAttrBlink) {
    m_bBlinkingCells = TRUE;
    m_bRowBlinks = true;
    if (!m_bBlinkPhase) text = background;
  }
  if (attribute & kAttrNonDisplay) text = background;
  if (dc != m_hColoursDC || text != m_crRunText) SetTextColor(dc, text);
  if (dc != m_hColoursDC || background != m_crRunBackground) SetBkColor(dc, background);
  m_hColoursDC = dc;
  m_crRunText = text;
  m_crRunBackground = background;
  m_renderer.PrepareCache(dc, m_nColorDepth, m_pPalette);

  if (!m_pRunSettings) RefreshVariantFonts();
  HFONT variant = KeptVariantFont(attribute);
  HGDIOBJ oldFont = nullptr;
  if (dc == m_hRunFontDC) {
    const HGDIOBJ wanted = variant ? variant : m_hFont;
    if (wanted != m_hRunFont) SelectObject(dc, wanted);
    m_hRunFont = wanted;
  } else if (variant) {
    oldFont = SelectObject(dc, variant);
  }

  const int cellWidth = m_wCellWidth, cellHeight = m_wCellHeight;
  RECT box{x, y, x + count * cellWidth, y + cellHeight};
  const ScreenCodePage page = m_pRunSettings ? m_pRunSettings->page : CodePage();
  const bool rightToLeft = m_pRunSettings ? m_pRunSettings->rightToLeft : Right_to_left_display(m_pSettings);
  const bool thai = page.thai;
  const bool anyMarker = std::any_of(characters, characters + count, [](WCHAR c) { return Is_cell_marker(c); });
  if (scripting && thai) {
    // Each base character is followed by its combining characters, which
    // take no advance of their own.
    WCHAR text3[kMaxBidiRun * 3];
    int advances[kMaxBidiRun * 3];
    int length = 0;
    for (int i = 0; i < count; ++i) {
      text3[length] = characters[i];
      advances[length++] = cellWidth;
      for (WORD mark : {scripting[i].first, scripting[i].second}) {
        if (!mark) continue;
        text3[length] = mark;
        advances[length++] = 0;
      }
    }
    ExtTextOut(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &box, text3, static_cast<UINT>(length), advances);
  } else if (rightToLeft) {
    WCHAR visual[kMaxBidiRun];
    int first = 0, last = count;
    while (first < count && characters[first] == u' ') ++first;
    while (last > first && characters[last - 1] == u' ') --last;
    std::copy(characters, characters + count, visual);
    if (last > first) {
      WCHAR reordered[kMaxBidiRun + 1];
      if (Screen_view_host().reorderBidiLine &&
          Screen_view_host().reorderBidiLine(reordered, last - first + 1, characters + first, last - first))
        std::copy(reordered, reordered + (last - first), visual + first);
    }
    m_renderer.DrawText(dc, x, y, visual, count, variant);
  } else if (page.rightToLeft || m_renderer.HasMargins() || anyMarker) {
    m_renderer.DrawText(dc, x, y, characters, count, variant);
  } else if (page.doubleByte || m_bVariablePitch) {
    WCHAR spaced[kMaxBidiRun * 2];
    int advances[kMaxBidiRun * 2];
    int length = 0;
    for (int i = 0; i < count; ++i) {
      const WCHAR c = characters[i];
      const bool wide = c >= 256 && i + 1 < count && characters[i + 1] == kCellWideSecond;
      if (wide) {
        spaced[length] = c;
        advances[length++] = m_wWideCellWidth;
        if (m_wWideCellWidth > cellWidth) ++i;
        continue;
      }
      if (c == kCellWideSecond) {
        spaced[length] = u' ';
        advances[length++] = cellWidth;
        continue;
      }
      const int width = c < 256 ? m_abCharWidths[c] : cellWidth;
      if (width < cellWidth - 1) {
        spaced[length] = u' ';
        advances[length++] = (cellWidth - width) / 2;
        spaced[length] = c;
        advances[length++] = cellWidth - (cellWidth - width) / 2;
      } else {
        spaced[length] = c;
        advances[length++] = cellWidth;
      }
    }
    ExtTextOut(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &box, spaced, static_cast<UINT>(length), advances);
  } else {
    ExtTextOut(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &box, characters, static_cast<UINT>(count),
               m_anAdvances);
  }

  DisplayAttribute lines = attribute;
  if (count >= 2 && characters[1] == kCellDoubleHeightTop) {
    lines &= ~kAttrUnderline;
    if (lines & kAttrMiddleLine) lines = (lines & ~kAttrMiddleLine) | kAttrUnderline;
  } else if (count >= 2 && characters[1] == kCellDoubleHeightBottom) {
    lines &= ~kAttrMiddleLine;
  }
  if (lines & (kAttrUnderline | kAttrMiddleLine | kAttrColumnSeparator)) {
    // One-pixel lines are filled as rectangles (the pixels a one-pixel pen
    // draws), with a brush kept for the next run of the same colour: most
    // lines are the underlines of input fields, one run after another.
    if (!m_hLineBrush || m_crLineBrush != text) {
      if (m_hLineBrush) DeleteObject(m_hLineBrush);
      m_hLineBrush = CreateSolidBrush(text);
      m_crLineBrush = text;
    }
    const int right = x + count * cellWidth;
    if (lines & kAttrUnderline) {
      const RECT line{x, y + cellHeight - 2, right, y + cellHeight - 1};
      FillRect(dc, &line, m_hLineBrush);
    }
    if (lines & kAttrMiddleLine) {
      const RECT line{x, y + cellHeight / 2, right, y + cellHeight / 2 + 1};
      FillRect(dc, &line, m_hLineBrush);
    }
    if (lines & kAttrColumnSeparator) {
      const int top = m_nColumnSeparatorStyle == 0 ? y : y + cellHeight - 3;
      for (int i = 0; i < count; ++i) {
        const RECT line{x + i * cellWidth, top, x + i * cellWidth + 1, y + cellHeight};
        FillRect(dc, &line, m_hLineBrush);
      }
    }
  }
  if (oldFont) SelectObject(dc, oldFont);
}

HFONT CScreenView::VariantFont(DisplayAttribute attribute) {
  RefreshVariantFonts();
  return KeptVariantFont(attribute);
}

void CScreenView::RefreshVariantFonts() {
  if (memcmp(&m_variantBase, &m_logFont, sizeof m_logFont) == 0) return;
  for (HFONT& font : m_ahVariantFonts) {
    if (font) DeleteObject(font);
    font = nullptr;
  }
  m_variantBase = m_logFont;
}

HFONT CScreenView::KeptVariantFont(DisplayAttribute attribute) {
  if (!(attribute & (kAttrBold | kAttrItalic | kAttrLight))) return nullptr;
  const int weight = attribute & kAttrBold ? 1 : attribute & kAttrLight ? 2 : 0;
  HFONT& kept = m_ahVariantFonts[weight * 2 + (attribute & kAttrItalic ? 1 : 0)];
  if (!kept) {
    LOGFONTW font = m_logFont;
    if (weight == 1) font.lfWeight = FW_BOLD;
    if (weight == 2) font.lfWeight = FW_LIGHT;
    if (attribute & kAttrItalic) font.lfItalic = 1;
    kept = CreateFontIndirect(&font);
  }
  return kept;
}

bool CScreenView::DrawsOnWindow(bool rightToLeft) const {
  return !rightToLeft && !m_pLayout && m_nNestingCount == 0 && m_hWnd && IsWindowVisible(m_hWnd) &&
         !BrowserShown() && m_wCellWidth > 0 && m_wCellHeight > 0;
}

// A window DC whose coordinates are the bitmap's, clipped to the screen's
// cells the window shows.
HDC CScreenView::OpenWindowCells() {
  HDC dc = GetDC(m_hWnd);
  if (!dc) return nullptr;
  RECT window{};
  GetClientRect(m_hWnd, &window);
  const RECT screen{m_nLeftOffset, m_nTopOffset, m_nLeftOffset + (m_wVisibleColumns + 1) * m_wCellWidth,
                    m_nTopOffset + (m_wVisibleRows + 1) * m_wCellHeight};
  RECT shown;
  if (!IntersectRect(&shown, &screen, &window)) {
    ReleaseDC(m_hWnd, dc);
    return nullptr;
  }
  IntersectClipRect(dc, shown.left, shown.top, shown.right, shown.bottom);
  SetViewportOrgEx(dc, m_nLeftOffset - m_wOriginColumn * m_wCellWidth, m_nTopOffset - m_wOriginRow * m_wCellHeight,
                   nullptr);
  const int width = shown.right - m_nLeftOffset, height = shown.bottom - m_nTopOffset;
  m_shown = {m_wOriginRow + (height + m_wCellHeight - 1) / m_wCellHeight - 1, m_wOriginColumn,
             m_wOriginColumn + width / m_wCellWidth - 1, m_wOriginColumn + (width + m_wCellWidth - 1) / m_wCellWidth - 1};
  m_bDrawingOnWindow = true;
  return dc;
}

void CScreenView::DrawShownCells(HDC dc, int row, int column, DisplayAttribute attribute, const WCHAR* characters,
                                 int count, const ScriptingChars* scripting) {
  if (!m_bDrawingOnWindow) {
    DrawCellRun(dc, column * m_wCellWidth, row * m_wCellHeight, attribute, characters, count, scripting);
    return;
  }
  const DWORD drawnBefore = m_dwDrawnCells;
  const int end = column + count;
  // The columns shown whole, then the one cut by the edge; a wide character
  // goes with its second cell.
  int cut = std::clamp(m_shown.lastWholeColumn + 1, column, end);
  if (cut > column && cut < end && Is_second_cell(characters[cut - column])) --cut;
  int first = std::max(column, m_shown.firstColumn);
  if (first > column && first < end && Is_second_cell(characters[first - column])) --first;
  const int pieces[2][2] = {{first, cut}, {std::max(first, cut), std::min(end, m_shown.lastColumn + 1)}};
  for (const auto& piece : pieces) {
    if (row > m_shown.lastRow || row < m_wOriginRow || piece[1] <= piece[0]) continue;
    DrawCellRun(dc, piece[0] * m_wCellWidth, row * m_wCellHeight, attribute, characters + (piece[0] - column),
                piece[1] - piece[0], scripting + (piece[0] - column));
  }
  // The cells out of sight count as drawn: the bitmap owes them.
  m_dwDrawnCells = drawnBefore + static_cast<DWORD>(count);
}

// What a paint does after its copy, for the cells drawn on the window: a
// cursor there is gone, and what lies over the screen is drawn again.
void CScreenView::AfterWindowCellsDrawn(const std::vector<DrawnSpan>& drawn) {
  if (drawn.empty()) return;
  auto drawnAt = [&drawn](int row, int column) {
    return std::any_of(drawn.begin(), drawn.end(), [&](const DrawnSpan& span) {
      return span.row == row && column >= span.first && column <= span.last;
    });
  };
  if (m_bCursorLeft && m_wCellWidth > 0 && m_wCellHeight > 0 &&
      drawnAt(m_ptCursorLeftSource.y / m_wCellHeight, m_ptCursorLeftSource.x / m_wCellWidth)) {
    m_bCursorLeft = FALSE;
  }
  if (m_bCursorDrawn && drawnAt(m_wCursorRow, m_wCursorColumn)) {
    m_bCursorDrawn = FALSE;
    if (m_bCursorEnabled && m_bCursorShown) DrawCursor();
  }
  std::vector<RECT> overlays;
  AddOverlayAreas(overlays);
  if (overlays.empty()) return;
  RECT cells{};
  for (const DrawnSpan& span : drawn) {
    RECT row;
    GetCellRect(&row, span.row, span.first, span.last - span.first + 1);
    UnionRect(&cells, &cells, &row);
  }
  for (const RECT& area : overlays) {
    RECT meet;
    if (IntersectRect(&meet, &area, &cells)) InvalidateRect(m_hWnd, &area, FALSE);
  }
}

void CScreenView::BringBitmapUpToDate(int first, int last) {
  if (!m_hMemoryDC || !m_hBitmap || !m_pDrawnChars) return;
  first = std::max(first, 0);
  last = std::min<int>(last, static_cast<int>(m_bitmapOwedRows.size()) - 1);
  int row = first;
  while (row <= last && !m_bitmapOwedRows[row]) ++row;
  if (row > last) return;
  const DWORD drawnCells = m_dwDrawnCells;
  const bool rowBlinks = m_bRowBlinks;
  const RunSettings runSettings{false, CodePage()};
  const RunSettings* const outerSettings = m_pRunSettings;
  m_pRunSettings = &runSettings;
  RefreshVariantFonts();
  HGDIOBJ oldFont = m_hFont ? SelectObject(m_hMemoryDC, m_hFont) : nullptr;
  HDC const outerFontDC = m_hRunFontDC;
  HGDIOBJ const outerFont = m_hRunFont;
  m_hRunFontDC = oldFont ? m_hMemoryDC : nullptr;
  m_hRunFont = m_hFont;
  const int oldMode = SetBkMode(m_hMemoryDC, OPAQUE);
  for (; row <= last; ++row) {
    if (!m_bitmapOwedRows[row]) continue;
    m_bitmapOwedRows[row] = 0;
    const size_t base = CellIndex(row, 0);
    const DisplayAttribute* const attributes = m_pDrawnAttributes + base;
    WCHAR characters[kRunBufferCells];
    for (int start = 0; start < m_wColumns;) {
      int end = start + 1;
      while (end < m_wColumns && end - start < kRunBufferCells && attributes[end] == attributes[start]) ++end;
      std::copy(m_pDrawnChars + base + start, m_pDrawnChars + base + end, characters);
      DrawCellRun(m_hMemoryDC, start * m_wCellWidth, row * m_wCellHeight, attributes[start], characters,
                  end - start, m_pDrawnScriptingChars + base + start);
      start = end;
    }
  }
  if (oldFont) SelectObject(m_hMemoryDC, oldFont);
  SetBkMode(m_hMemoryDC, oldMode);
  m_hRunFontDC = outerFontDC;
  m_hRunFont = outerFont;
  m_pRunSettings = outerSettings;
  m_dwDrawnCells = drawnCells;
  m_bRowBlinks = rowBlinks;
}

void CScreenView::OnPaint(HDC dc, const RECT& update, const RECT* parts, int partCount) {
  if (BrowserShown()) return;
  SelectReformattedPlanes();
  HGDIOBJ oldFont = m_hFont ? SelectObject(dc, m_hFont) : nullptr;
  const int oldMode = SetBkMode(dc, OPAQUE);
  const int cellWidth = m_wCellWidth, cellHeight = m_wCellHeight;
  RECT screen{m_nLeftOffset, m_nTopOffset, m_nLeftOffset + (m_wVisibleColumns + 1) * cellWidth,
              m_nTopOffset + (m_wVisibleRows + 1) * cellHeight};
  // Only what was invalidated is copied: the rows and columns that changed.
  if (!parts || partCount <= 0) {
    parts = &update;
    partCount = 1;
  }
  std::vector<RECT> copies;
  copies.reserve(static_cast<size_t>(partCount));
  RECT shown{};
  if (m_hWnd) {
    RECT window{};
    GetClientRect(m_hWnd, &window);
    IntersectRect(&shown, &screen, &window);
  }
  for (int i = 0; i < partCount && m_hMemoryDC && m_hBitmap; ++i) {
    RECT copy;
    if (!IntersectRect(&copy, &parts[i], &update) || !IntersectRect(&copy, &copy, &screen)) continue;
    BringBitmapUpToDate(m_wOriginRow + (copy.top - m_nTopOffset) / cellHeight,
                        m_wOriginRow + (copy.bottom - 1 - m_nTopOffset) / cellHeight);
    BitBlt(dc, copy.left, copy.top, copy.right - copy.left, copy.bottom - copy.top, m_hMemoryDC,
           m_wOriginColumn * cellWidth + (copy.left - m_nLeftOffset),
           m_wOriginRow * cellHeight + (copy.top - m_nTopOffset), SRCCOPY);
    copies.push_back(copy);
    // The window now shows the whole bitmap: nothing drawn before is owed.
    if (!IsRectEmpty(&shown) && EqualRect(&copy, &shown)) {
      m_drawnSpans.clear();
      m_bBitmapAheadOfWindow = false;
    }
  }
  auto copiedWhole = [&copies](const RECT& cell) {
    RECT covered;
    return std::any_of(copies.begin(), copies.end(), [&](const RECT& copy) {
      return IntersectRect(&covered, &cell, &copy) && EqualRect(&covered, &cell);
    });
  };
  if (m_bCursorLeft) {
    // A cursor left on the window is gone where the copy covered its cell.
    if (copiedWhole(m_rcCursorLeft)) {
      m_bCursorLeft = FALSE;
    } else {
      EraseLeftCursor();
    }
  }
  RECT client{};
  if (m_hWnd) GetClientRect(m_hWnd, &client);
  HBRUSH background = static_cast<HBRUSH>(GetStockObject(m_nColorDepth >= 3 ? BLACK_BRUSH : WHITE_BRUSH));
  // The margins around a screen smaller than the window belong to no cell:
  // without this they keep what was drawn there before (the splash picture,
  // say), as the window has no background of its own.
  if (m_hBitmap) Fill_outside(dc, update, screen, background);
  if (m_hBitmap && (client.right > m_nBitmapWidth || client.bottom > m_nBitmapHeight)) {
    const RECT& area = m_rcTextArea;
    Fill_outside(dc, update, area, background);
    // The frame lies outside the text area: a paint inside it leaves the
    // frame as it is.
    RECT inside{};
    const bool reachesFrame = !IntersectRect(&inside, &update, &area) || !EqualRect(&inside, &update);
    ViewSettings settings = Read_view_settings(m_pSettings);
    if (reachesFrame && !settings.fitRows && !settings.fitColumns && !m_bFitToWindow) {
      RECT frame = area;
      InflateRect(&frame, 3, 3);
      DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    }
  }
  PaintOverlays(dc);
  if (oldFont) SelectObject(dc, oldFont);
  SetBkMode(dc, oldMode);
  if (m_bCursorEnabled && m_bCursorShown && m_bCursorDrawn) {
    // The cursor's cell anew from the bitmap, then the cursor: the paint
    // may have covered all of the cell (then it is the bitmap's already),
    // part of it or none.
    RECT cell;
    GetCellRect(&cell, m_wCursorRow, m_wCursorColumn, 1);
    if (copiedWhole(cell)) {
      m_bCursorDrawn = FALSE;
    } else {
      DrawCursor();
    }
    DrawCursor();
  }
  RestoreHostPlanes();
}

void CScreenView::OnBlinkTimer() {
  if (!m_bBlinkEnabled) return;
  if (m_bCursorEnabled && m_bCursorShown) {
    DrawCursor();
    if (m_bBlinkingCells && m_bCursorDrawn != m_bBlinkPhase) DrawCursor();
  }
  if (m_bBlinkingCells) {
    SelectReformattedPlanes();
    CScreenModifications* layout = m_pLayout;
    m_pLayout = nullptr;
    m_bBlinkingCells = FALSE;
    for (int row = 0; row < m_wRows && m_pAttributes; ++row) {
      bool rowRedrawn = false;
      for (int column = 0; column < m_wColumns; ++column) {
        const DisplayAttribute attribute = m_pAttributes[CellIndex(row, column)];
        if (!(attribute & kAttrBlink)) continue;
        if (!rowRedrawn) {
          if (static_cast<size_t>(row) < m_rowMarks.size()) m_rowMarks[row] |= kRowChanged;
          RedrawCells(0, column, row, kWholeScreen, 1, 0);
          rowRedrawn = true;
        }
        m_bBlinkingCells = TRUE;
        InvalidateCell(row, column);
        if (attribute & kAttrItalic) InvalidateCell(row, column + 1);
      }
    }
    m_pLayout = layout;
    RestoreHostPlanes();
  }
  m_bBlinkPhase = !m_bBlinkPhase;
}

BOOL CScreenView::InvalidateCell(int row, int column) {
  if (!IsCellVisible(row, column) || !m_hWnd) return 0;
  RECT cell;
  GetCellRect(&cell, row, column, 1);
  InflateRect(&cell, 1, 1);
  return InvalidateRect(m_hWnd, &cell, TRUE);
}

void CScreenView::InvertRect(const RECT& rect) {
  if (!m_hWnd) return;
  HDC dc = GetDC(m_hWnd);
  if (!dc) return;
  ::InvertRect(dc, &rect);
  ReleaseDC(m_hWnd, dc);
}

}  // namespace qx::screenview
