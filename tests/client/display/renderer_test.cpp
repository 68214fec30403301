// The glyph renderer: trimmed boxes, the ASCII cache, blanks for markers and
// stretched double-width and double-height glyphs.
#include <gtest/gtest.h>

#include "client/display/display_types.h"
#include "client/display/screen_text_renderer.h"
#include "client/runtime/session.h"
#include "platform/gdi/gdi_draw.h"
#include "tests/support/device_test.h"

namespace {

// Each test draws text with one renderer into a 64 x 64 bitmap selected into a memory DC, then
// reads the pixels back to check them. Box sizes have to be set before drawing, and the colours
// come from the DC, so a test sets both first. Whether a run came from the glyph cache or was laid
// out directly shows in the hit count, as both ways must give the same shapes.
class RendererTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    qx::gdi::ResetForTest();
    Reset_session_runtime();
    LOGFONTW log{};
    log.lfHeight = -16;  // built-in fixed face: 8 x 18 boxes
    // Eleven characters are copied without a terminator; the zeroed structure supplies it.
    std::char_traits<char16_t>::copy(log.lfFaceName, u"Courier New", 11);
    font_ = CreateFontIndirect(&log);
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc_, 64, 64);
    old_ = SelectObject(dc_, bitmap_);
    ASSERT_TRUE(renderer_.CreateSurfaces(nullptr));
    renderer_.SetFont(font_);
    std::copy(g_aDefaultPalette, g_aDefaultPalette + kPaletteSize, palette_);
  }
  void TearDown() override {
    // GDI will not delete a bitmap while it is selected into a DC, so the old one goes back first.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
    DeleteObject(font_);
    qx::gdi::ResetForTest();
    DeviceTest::TearDown();
  }
  // Gives double-width characters the same box as single ones; a test that needs them wider calls
  // SetWidths itself.
  void Boxes(int width, int height) {
    renderer_.SetHeight(height);
    renderer_.SetWidths(width, width);
  }
  qx::gdi::Image Drawn() {
    qx::gdi::Image image;
    qx::gdi::CaptureDc(dc_, image);
    return image;
  }
  void Clear() {
    RECT all{0, 0, 64, 64};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }

  CScreenTextRenderer renderer_;
  COLORREF palette_[kPaletteSize];
  HFONT font_ = nullptr;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

TEST_F(RendererTest, MarginsTrimEveryBoxAndTwiceAWideOne) {
  renderer_.SetMargins(1, 1, 1, 1);
  // The top and bottom margins come off: 16 - 1 - 1 = 14.
  EXPECT_EQ(renderer_.SetHeight(16), 14);
  EXPECT_EQ(renderer_.SetWidths(10, 20), 8);
  // A wide glyph spans two cells and loses the side margins of both: 20 - 2 * (1 + 1) = 16. The
  // full box width stays 10.
  EXPECT_EQ(renderer_.WideWidth(), 16);
  EXPECT_EQ(renderer_.BoxWidth(), 10);
  EXPECT_TRUE(renderer_.CacheStale());
  // Margins taken away again give the whole box back.
  renderer_.SetMargins(0, 0, 0, 0);
  EXPECT_EQ(renderer_.SetHeight(16), 16);
  EXPECT_EQ(renderer_.SetWidths(10, 20), 10);
  EXPECT_EQ(renderer_.WideWidth(), 20);
}

TEST_F(RendererTest, TheCacheServesOnlyTextInItsOwnColours) {
  Boxes(8, 18);
  const COLORREF* palette = palette_;
  renderer_.PrepareCache(dc_, 16, palette);
  EXPECT_FALSE(renderer_.CacheStale());
  EXPECT_EQ(renderer_.CacheText(), palette[2]);  // green for sessions other than 3270
  EXPECT_EQ(renderer_.CacheBackground(), palette[0]);
  SetTextColor(dc_, palette[2]);
  SetBkColor(dc_, palette[0]);
  EXPECT_EQ(renderer_.CachedGlyphs(), 0);  // drawn when first used
  renderer_.DrawText(dc_, 0, 0, u"Ab~", 3, nullptr);
  EXPECT_EQ(renderer_.CacheHits(), 3);
  EXPECT_EQ(renderer_.CachedGlyphs(), 3);
  renderer_.DrawText(dc_, 0, 0, u"bA", 2, nullptr);
  // Hits count the latest call only, so this is 2 and not 5. No glyph is added, since both letters
  // were cached by the first call.
  EXPECT_EQ(renderer_.CacheHits(), 2);
  EXPECT_EQ(renderer_.CachedGlyphs(), 3);
  // The previous run overwrote the first two boxes, so the text is drawn again before the capture.
  renderer_.DrawText(dc_, 0, 0, u"Ab~", 3, nullptr);
  qx::gdi::Image cached = Drawn();
  // The same text in other colours is laid out glyph by glyph, with the
  // same shapes.
  Clear();
  SetTextColor(dc_, palette[15]);
  renderer_.DrawText(dc_, 0, 0, u"Ab~", 3, nullptr);
  EXPECT_EQ(renderer_.CacheHits(), 0);
  qx::gdi::Image direct = Drawn();
  // The inks differ in colour, so only zero against nonzero is compared, over three boxes of 8
  // pixels.
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 24; ++x)
      EXPECT_EQ(cached.At(x, y) != 0, direct.At(x, y) != 0) << x << "," << y;
  // A given font never uses the cache either.
  SetTextColor(dc_, palette[2]);
  // This is the same font the renderer already holds, in the cache's own colours; passing it
  // explicitly is enough to bypass the cache.
  renderer_.DrawText(dc_, 0, 0, u"Ab", 2, font_);
  EXPECT_EQ(renderer_.CacheHits(), 0);
}

TEST_F(RendererTest, MonochromeAndThe3270SessionChooseOtherCacheColours) {
  Boxes(8, 18);
  const COLORREF* palette = palette_;
  renderer_.PrepareCache(dc_, 2, palette);
  EXPECT_EQ(renderer_.CacheText(), RGB(255, 255, 255));
  EXPECT_EQ(renderer_.CacheBackground(), RGB(0, 0, 0));
  Alloc_session_records();
  g_nActiveSession = 0;
  g_pSessions[0]->type = EMULATION_3270;
  renderer_.ResizeSurfaces(8, 18);
  renderer_.PrepareCache(dc_, 16, palette);
  EXPECT_EQ(renderer_.CacheText(), palette[7]);
}

TEST_F(RendererTest, AZeroInARunDrawsABlankBox) {
  Boxes(8, 18);
  SetTextColor(dc_, RGB(255, 255, 255));
  SetBkColor(dc_, RGB(0, 0, 255));
  const WCHAR text[] = {u'A', 0, u'B'};
  // The length of 3 governs the run, so the zero does not end it. Its box covers x 8 to 15, and B
  // starts at 16.
  renderer_.DrawText(dc_, 0, 0, text, 3, nullptr);
  qx::gdi::Image image = Drawn();
  // Blue reads back as 0x0000FF because the image holds red in the high byte, while a COLORREF
  // holds it in the low one.
  for (int y = 0; y < 18; ++y)
    for (int x = 8; x < 16; ++x) EXPECT_EQ(image.At(x, y), 0x0000FFu) << x << "," << y;
  int ink = 0;
  for (int x = 16; x < 24; ++x) ink += image.At(x, 9) == 0xFFFFFF;
  EXPECT_GT(ink, 0);
}

TEST_F(RendererTest, TallLinesShowTheHalvesOfOneGlyphTwiceAsWide) {
  Boxes(8, 18);
  SetTextColor(dc_, RGB(255, 255, 255));
  SetBkColor(dc_, RGB(0, 0, 0));
  renderer_.DrawText(dc_, 40, 0, u"H", 1, nullptr);  // the plain glyph
  const WCHAR top[] = {u'H', kCellDoubleHeightTop};
  const WCHAR bottom[] = {u'H', kCellDoubleHeightBottom};
  renderer_.DrawText(dc_, 0, 0, top, 2, nullptr);
  renderer_.DrawText(dc_, 0, 18, bottom, 2, nullptr);
  qx::gdi::Image image = Drawn();
  // Each plain pixel becomes a 2 x 2 block: (15, 35) comes from (47, 17), and the bottom line
  // starts at y 18 with glyph row 9.
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(image.At(x, y), image.At(40 + x / 2, y / 2)) << x << "," << y;
  // A double-width line stretches only across.
  Clear();
  // Clearing also wiped the plain glyph that the comparison reads, so it is drawn again.
  renderer_.DrawText(dc_, 40, 0, u"H", 1, nullptr);
  const WCHAR wide[] = {u'H', kCellDoubleWidthSecond, u'x'};
  renderer_.DrawText(dc_, 0, 0, wide, 3, nullptr);
  image = Drawn();
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(image.At(x, y), image.At(40 + x / 2, y)) << x << "," << y;
  EXPECT_NE(image.At(16 + 1, 9), 0u);  // the x after the consumed marker: its left edge
}

TEST_F(RendererTest, AWideCharacterCoversItsMarkerCellWhenWider) {
  renderer_.SetHeight(18);
  renderer_.SetWidths(8, 16);
  SetTextColor(dc_, RGB(255, 255, 255));
  SetBkColor(dc_, RGB(0, 0, 0));
  const WCHAR text[] = {0x4E2D, kCellWideSecond, u'|'};
  renderer_.DrawText(dc_, 0, 0, text, 3, nullptr);
  qx::gdi::Image image = Drawn();
  // The bar follows at 16: the marker took no cell of its own.
  int bar = 0;
  for (int x = 16; x < 24; ++x) bar += image.At(x, 9) != 0;
  EXPECT_GT(bar, 0);
  // Had the marker taken a box of 8 pixels, the bar would have landed here.
  for (int x = 24; x < 32; ++x) EXPECT_EQ(image.At(x, 9), 0u);
}

}  // namespace
