/*
 * Draws runs of screen characters into a device context by way of one memory DC and two bitmaps.
 * The scratch bitmap holds the character being drawn, and the cache bitmap keeps codes 32 to 127
 * in one font and one pair of colours, so repeated text needs only a copy. The caller sets
 * margins, then widths and height, and calls PrepareCache before DrawText. A change of font or
 * size marks the cache stale, and until it is prepared again text goes through the scratch bitmap.
 */
#include "shared/screenview/screen_text_renderer.h"

#include <algorithm>

#include "shared/screenview/display_types.h"
#include "shared/screenview/screen_view_host.h"
#include "platform/gdi/gdi_draw.h"

namespace {

// The colours the cache is drawn in: the session's usual text colours.
void Cache_colors(int colorDepth, const COLORREF* palette, COLORREF& background, COLORREF& text) {
  if (colorDepth < 3 || !palette) {
    background = RGB(0, 0, 0);
    text = RGB(255, 255, 255);
    return;
  }
  background = palette[0];
  // DrawText uses the cache only for exactly these two colours; text in others is drawn afresh
  // each time.
  text = palette[Screen_session_is(kScreenEmulation3270) ? 7 : 2];
}

}  // namespace

CScreenTextRenderer::~CScreenTextRenderer() {
  // The DC goes first; a bitmap still selected into one cannot be deleted.
  if (m_hGlyphDC) DeleteDC(m_hGlyphDC);
  if (m_hScratchBitmap) DeleteObject(m_hScratchBitmap);
  if (m_hCacheBitmap) DeleteObject(m_hCacheBitmap);
}

BOOL CScreenTextRenderer::CreateSurfaces(HWND window) {
  m_hWnd = window;
  HDC windowDC = GetDC(window);
  m_hGlyphDC = CreateCompatibleDC(windowDC);
  if (m_hGlyphDC) {
    m_hScratchBitmap = CreateCompatibleBitmap(windowDC, std::max(m_nWideWidth, 1),
                                              std::max(2 * m_nCellHeight, 1));
    m_hCacheBitmap = CreateCompatibleBitmap(windowDC, std::max(kCachedGlyphs * m_nCellWidth, 1),
                                            std::max(m_nCellHeight, 1));
  }
  if (windowDC) ReleaseDC(window, windowDC);
  m_bCacheStale = TRUE;
  return m_hGlyphDC && m_hScratchBitmap && m_hCacheBitmap;
}

// Cell sizes change only at the next SetWidths and SetHeight. The values are kept in 8 bits, so
// they must lie within -128 to 127.
void CScreenTextRenderer::SetMargins(int left, int top, int right, int bottom) {
  m_nLeftMargin = static_cast<int8_t>(left);
  m_nTopMargin = static_cast<int8_t>(top);
  m_nRightMargin = static_cast<int8_t>(right);
  m_nBottomMargin = static_cast<int8_t>(bottom);
}

void CScreenTextRenderer::SetFont(HFONT font) {
  if (font != m_hFont) m_bCacheStale = TRUE;
  m_hFont = font;
}

int CScreenTextRenderer::SetWidths(int boxWidth, int wideBoxWidth) {
  // Returns early only if no horizontal margin is set or still in effect, since a change of
  // margins alone must recompute the sizes.
  if (boxWidth == m_nBoxWidth && wideBoxWidth == m_nWideBoxWidth && m_nCellWidth == m_nBoxWidth &&
      m_nWideWidth == m_nWideBoxWidth && m_nLeftMargin == 0 && m_nRightMargin == 0)
    return m_nCellWidth;
  m_nBoxWidth = boxWidth;
  m_nWideBoxWidth = wideBoxWidth;
  // With boxes of 10 and 20 and margins of 1 and 1, trim is 2: the cell is 8 wide, the wide
  // character first 18 and then 16, which is two cells.
  const int trim = m_nLeftMargin + m_nRightMargin;
  m_nCellWidth = boxWidth - trim;
  m_nWideWidth = wideBoxWidth - trim;
  // A wide character spans two trimmed boxes.
  if (m_nCellWidth < m_nWideWidth) m_nWideWidth -= trim;
  ResizeSurfaces(m_nCellWidth, m_nCellHeight);
  return m_nCellWidth;
}

int CScreenTextRenderer::SetHeight(int boxHeight) {
  // A height that only lost its margins must be recomputed too.
  if (boxHeight == m_nBoxHeight && m_nCellHeight == m_nBoxHeight && m_nTopMargin == 0 &&
      m_nBottomMargin == 0)
    return m_nCellHeight;
  m_nBoxHeight = boxHeight;
  m_nCellHeight = boxHeight - m_nTopMargin - m_nBottomMargin;
  ResizeSurfaces(m_nCellWidth, m_nCellHeight);
  return m_nCellHeight;
}

void CScreenTextRenderer::ResizeSurfaces(int cellWidth, int cellHeight) {
  // While either dimension is zero nothing is built; the setter that supplies the missing one does
  // it.
  if (!cellWidth || !cellHeight || !m_hGlyphDC) return;
  // The glyph DC holds neither bitmap between calls, so both can go.
  if (m_hScratchBitmap) DeleteObject(m_hScratchBitmap);
  if (m_hCacheBitmap) DeleteObject(m_hCacheBitmap);
  // The scratch box also takes a double-width line's box of two cells.
  int scratchWidth = std::max({m_nWideBoxWidth, 2 * m_nBoxWidth, 1});
  m_hScratchBitmap = CreateCompatibleBitmap(m_hGlyphDC, scratchWidth, std::max(m_nBoxHeight, 1));
  m_hCacheBitmap = CreateCompatibleBitmap(m_hGlyphDC, std::max(kCachedGlyphs * m_nBoxWidth, 1),
                                          std::max(m_nBoxHeight, 1));
  m_bCacheStale = TRUE;
}

void CScreenTextRenderer::DrawCentred(WCHAR character, int left, int width, int height) {
  // Markers draw nothing, which leaves the cleared box blank.
  if (character < kFirstCellCharacter) return;
  SIZE extent{};
  GetTextExtentPoint32(m_hGlyphDC, &character, 1, &extent);
  TEXTMETRICW metrics{};
  GetTextMetrics(m_hGlyphDC, &metrics);
  int x = left + (width - extent.cx) / 2;
  int y = (height - metrics.tmHeight) / 2;
  ExtTextOut(m_hGlyphDC, x, y, 0, nullptr, &character, 1, nullptr);
}

void CScreenTextRenderer::ClearBox(HBRUSH brush, int width, int height) {
  RECT box{0, 0, width, height};
  FillRect(m_hGlyphDC, &box, brush);
}

void CScreenTextRenderer::PrepareCache(HDC dc, int colorDepth, const COLORREF* palette) {
  if (!m_bCacheStale || !m_hGlyphDC || !m_hCacheBitmap || m_nBoxWidth <= 0 || m_nBoxHeight <= 0)
    return;
  HGDIOBJ oldBitmap = SelectObject(m_hGlyphDC, m_hCacheBitmap);
  Cache_colors(colorDepth, palette, m_crCacheBackground, m_crCacheText);
  HBRUSH brush = CreateSolidBrush(m_crCacheBackground);
  ClearBox(brush, kCachedGlyphs * m_nBoxWidth, m_nBoxHeight);
  DeleteObject(brush);
  // A glyph is drawn when text first uses it: a start draws few, and a
  // hinted glyph costs the font engine's interpreter.
  m_cachedGlyphs[0] = m_cachedGlyphs[1] = 0;
  SelectObject(m_hGlyphDC, oldBitmap);
  m_bCacheStale = FALSE;
}

int CScreenTextRenderer::CachedGlyphs() const {
  return __builtin_popcountll(m_cachedGlyphs[0]) + __builtin_popcountll(m_cachedGlyphs[1]);
}

void CScreenTextRenderer::DrawText(HDC dc, int x, int y, const WCHAR* characters, int count,
                                   HFONT font) {
  m_nCacheHits = 0;
  if (!m_hGlyphDC || !characters || count <= 0 || m_nCellWidth <= 0 || m_nCellHeight <= 0) return;
  const COLORREF text = GetTextColor(dc), background = GetBkColor(dc);
  HGDIOBJ oldBitmap = SelectObject(m_hGlyphDC, m_hScratchBitmap);
  HFONT useFont = font ? font : m_hFont;
  HGDIOBJ oldFont = useFont ? SelectObject(m_hGlyphDC, useFont) : nullptr;
  SetTextColor(m_hGlyphDC, text);
  SetBkColor(m_hGlyphDC, background);
  SetBkMode(m_hGlyphDC, TRANSPARENT);
  HBRUSH brush = CreateSolidBrush(background);
  // A font passed by the caller rules the cache out, as the cached glyphs are drawn in m_hFont.
  const bool cacheUsable = !font && !m_bCacheStale && text == m_crCacheText &&
                           background == m_crCacheBackground;
  const int halfHeight = m_nCellHeight / 2;
  for (int i = 0; i < count; ++i) {
    const WCHAR c = characters[i];
    // 0xFFFF stands for no next cell: it is no marker, so the last character takes one cell's
    // width.
    const WCHAR next = i + 1 < count ? characters[i + 1] : 0xFFFF;
    if (cacheUsable && c >= 32 && c <= 127 && !Is_cell_marker(next)) {
      SelectObject(m_hGlyphDC, m_hCacheBitmap);
      // In the cache's colours, as the glyph DC stands for them now.
      const int slot = c - 32;
      uint64_t& drawn = m_cachedGlyphs[slot / 64];
      // One bit per glyph: 'A' (65) is slot 33, bit 33 of the first word; 'a' (97) is slot 65, bit
      // 1 of the second.
      if (!(drawn >> (slot % 64) & 1)) {
        DrawCentred(c, slot * m_nBoxWidth, m_nBoxWidth, m_nBoxHeight);
        drawn |= uint64_t{1} << (slot % 64);
      }
      // Only the part inside the margins is copied: with a box of 10, a left margin of 1 and a
      // cell of 8, 'A' comes from x 331 to 338.
      BitBlt(dc, x, y, m_nCellWidth, m_nCellHeight, m_hGlyphDC,
             m_nLeftMargin + m_nBoxWidth * (c - 32), m_nTopMargin, SRCCOPY);
      SelectObject(m_hGlyphDC, m_hScratchBitmap);
      x += m_nCellWidth;
      ++m_nCacheHits;
    } else if (c >= 256 && next == kCellWideSecond) {
      ClearBox(brush, m_nWideBoxWidth, m_nBoxHeight);
      DrawCentred(c, 0, m_nWideBoxWidth, m_nBoxHeight);
      BitBlt(dc, x, y, m_nWideWidth, m_nCellHeight, m_hGlyphDC, m_nLeftMargin, m_nTopMargin, SRCCOPY);
      x += m_nWideWidth;
      // The marker is skipped when the wide character covers its cell as well; with equal widths
      // it is drawn next as a blank cell of its own.
      if (m_nCellWidth < m_nWideWidth) ++i;
    } else if (next == kCellDoubleWidthSecond || next == kCellDoubleHeightTop ||
               next == kCellDoubleHeightBottom) {
      ClearBox(brush, 2 * m_nBoxWidth, m_nBoxHeight);
      DrawCentred(c, 0, m_nBoxWidth, m_nBoxHeight);
      // The glyph is drawn once at normal size and stretched. For a cell 20 high the top marker
      // takes rows 0 to 9 below the top margin and the bottom one rows 10 to 19, each stretched
      // back to 20.
      int sourceTop = m_nTopMargin, sourceHeight = m_nCellHeight;
      if (next == kCellDoubleHeightTop) sourceHeight = halfHeight;
      if (next == kCellDoubleHeightBottom) {
        sourceTop += halfHeight;
        sourceHeight = halfHeight;
      }
      StretchBlt(dc, x, y, 2 * m_nCellWidth, m_nCellHeight, m_hGlyphDC, m_nLeftMargin, sourceTop,
                 m_nCellWidth, sourceHeight, SRCCOPY);
      x += 2 * m_nCellWidth;
      ++i;
    } else {
      ClearBox(brush, m_nBoxWidth, m_nBoxHeight);
      DrawCentred(c, 0, m_nBoxWidth, m_nBoxHeight);
      BitBlt(dc, x, y, m_nCellWidth, m_nCellHeight, m_hGlyphDC, m_nLeftMargin, m_nTopMargin, SRCCOPY);
      x += m_nCellWidth;
    }
  }
  SetBkMode(m_hGlyphDC, OPAQUE);
  if (oldFont) SelectObject(m_hGlyphDC, oldFont);
  // Takes the bitmap out again; ResizeSurfaces could not delete it while selected.
  SelectObject(m_hGlyphDC, oldBitmap);
  DeleteObject(brush);
}
