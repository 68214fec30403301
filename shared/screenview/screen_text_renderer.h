// Draws screen characters one cell at a time through a small glyph surface,
// so that each character is centred in its box, trimmed by the configured
// text margins, and stretched for double-width and double-height lines. The
// 96 printable ASCII glyphs are cached in the session's usual colours, each
// drawn into the cache when first used.
#pragma once

#include <cstdint>

#include "platform/windows.h"

class CScreenTextRenderer {
 public:
  static constexpr int kCachedGlyphs = 96;  // characters 32-127

  CScreenTextRenderer() = default;
  ~CScreenTextRenderer();
  CScreenTextRenderer(const CScreenTextRenderer&) = delete;
  CScreenTextRenderer& operator=(const CScreenTextRenderer&) = delete;

  // The glyph DC (compatible with the window's DC) and both bitmaps.
  BOOL CreateSurfaces(HWND window);
  void SetMargins(int left, int top, int right, int bottom);
  void SetFont(HFONT font);  // not owned
  // Box widths of the font: returns the visible cell width.
  int SetWidths(int boxWidth, int wideBoxWidth);
  // Box height of the font: returns the visible cell height.
  int SetHeight(int boxHeight);
  void ResizeSurfaces(int cellWidth, int cellHeight);
  // Empties the glyph cache when it is stale, for the colours of the active
  // session at this colour depth; glyphs are drawn into it as text uses them.
  void PrepareCache(HDC dc, int colorDepth, const COLORREF* palette);
  // Draws `count` characters at (x, y) of the DC in its text and background
  // colours, with the given font or else the renderer's.
  void DrawText(HDC dc, int x, int y, const WCHAR* characters, int count, HFONT font);

  bool HasMargins() const {
    return m_nLeftMargin != 0 || m_nTopMargin != 0 || m_nRightMargin != 0 || m_nBottomMargin != 0;
  }
  int LeftMargin() const { return m_nLeftMargin; }
  int TopMargin() const { return m_nTopMargin; }
  int RightMargin() const { return m_nRightMargin; }
  int BottomMargin() const { return m_nBottomMargin; }
  int CellWidth() const { return m_nCellWidth; }
  int CellHeight() const { return m_nCellHeight; }
  int WideWidth() const { return m_nWideWidth; }
  int BoxWidth() const { return m_nBoxWidth; }
  int BoxHeight() const { return m_nBoxHeight; }
  int WideBoxWidth() const { return m_nWideBoxWidth; }
  BOOL CacheStale() const { return m_bCacheStale; }
  COLORREF CacheBackground() const { return m_crCacheBackground; }
  COLORREF CacheText() const { return m_crCacheText; }
  // How many characters the last DrawText copied from the cache.
  int CacheHits() const { return m_nCacheHits; }
  // How many glyphs the cache holds drawn.
  int CachedGlyphs() const;

 private:
  // Draws one character centred in a box of the glyph DC's bitmap.
  void DrawCentred(WCHAR character, int left, int width, int height);
  void ClearBox(HBRUSH brush, int width, int height);

  BOOL m_bCacheStale = FALSE;
  HDC m_hGlyphDC = nullptr;
  HFONT m_hFont = nullptr;
  HBITMAP m_hScratchBitmap = nullptr;
  HBITMAP m_hCacheBitmap = nullptr;
  int m_nCellWidth = 0;
  int m_nCellHeight = 0;
  int m_nBoxWidth = 0;
  int m_nBoxHeight = 0;
  int m_nWideWidth = 0;
  int m_nWideBoxWidth = 0;
  HWND m_hWnd = nullptr;
  int8_t m_nLeftMargin = 0;
  int8_t m_nRightMargin = 0;
  int8_t m_nTopMargin = 0;
  int8_t m_nBottomMargin = 0;
  COLORREF m_crCacheBackground = 0;
  COLORREF m_crCacheText = 0;
  int m_nCacheHits = 0;
  // Which of the cache's glyphs are drawn, a bit each.
  uint64_t m_cachedGlyphs[2] = {0, 0};
};
