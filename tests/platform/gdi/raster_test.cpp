// Block transfers, icons, bitmaps from resources, PNG snapshots and FreeType
// faces of the gdi.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <tuple>

#include "platform/display/display.h"
#include "platform/display/memory_backend.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/gdi/shape_marks.h"
#include "platform/loader/resource_writer.h"
#include "platform/windows.h"
#include "tests/platform/gdi/fixed_metrics_face.h"
#include "tests/support/device_test.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

class RasterTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    qx::gdi::ResetForTest();
  }
  void TearDown() override {
    for (HDC dc : dcs_) {
      HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
      DeleteDC(dc);
      DeleteObject(bitmap);
    }
    qx::window::ResetForTest();
    qx::gdi::ResetForTest();
    DeviceTest::TearDown();
  }

  // A memory DC with a width x height bitmap of the given pixels (0x00RRGGBB).
  HDC Surface(int width, int height, uint32_t fill) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, fill);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, CreateBitmap(width, height, 1, 32, pixels.data()));
    dcs_.push_back(dc);
    return dc;
  }
  static uint32_t Pixel(HDC dc, int x, int y) { return qx::gdi::PixelOf(GetPixel(dc, x, y)); }

  // A plain window of the test's own class (the window module reset first).
  static HWND Window(DWORD style, int x, int y, int width, int height, HWND parent = nullptr) {
    if (!parent) {
      qx::window::ResetForTest();
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = u"RasterTestWindow";
      RegisterClassW(&wc);
    }
    return CreateWindowExW(0, u"RasterTestWindow", u"", style, x, y, width, height, parent, nullptr, nullptr,
                           nullptr);
  }
  static void Put(HDC dc, int x, int y, uint32_t pixel) { SetPixel(dc, x, y, qx::gdi::ColorOf(pixel)); }

  std::vector<HDC> dcs_;
};

TEST_F(RasterTest, BitBltCopiesPixelsAndLeavesWhatLiesOutsideTheSourceAlone) {
  HDC source = Surface(4, 4, kRed);
  Put(source, 1, 1, kGreen);
  HDC dest = Surface(8, 8, kWhite);
  // Two columns of the request lie left of the source: they stay white.
  ASSERT_TRUE(BitBlt(dest, 2, 2, 4, 4, source, -2, 0, SRCCOPY));
  EXPECT_EQ(Pixel(dest, 2, 2), kWhite);
  EXPECT_EQ(Pixel(dest, 3, 3), kWhite);
  EXPECT_EQ(Pixel(dest, 4, 2), kRed);
  EXPECT_EQ(Pixel(dest, 5, 2), kRed);
  EXPECT_EQ(Pixel(dest, 5, 3), kGreen);  // source (1, 1)
  EXPECT_EQ(Pixel(dest, 6, 2), kWhite);  // past the width
  EXPECT_EQ(Pixel(dest, 1, 1), kWhite);
  ASSERT_TRUE(BitBlt(dest, 0, 0, 4, 4, source, 0, 0, SRCCOPY));
  EXPECT_EQ(Pixel(dest, 1, 1), kGreen);
}

TEST_F(RasterTest, OverlappingBlitWithinOneDcReadsTheSourceFirst) {
  HDC dc = Surface(6, 1, kWhite);
  for (int x = 0; x < 3; ++x) Put(dc, x, 0, 0x000010 * (x + 1));
  ASSERT_TRUE(BitBlt(dc, 1, 0, 3, 1, dc, 0, 0, SRCCOPY));
  EXPECT_EQ(Pixel(dc, 1, 0), 0x000010u);
  EXPECT_EQ(Pixel(dc, 2, 0), 0x000020u);
  EXPECT_EQ(Pixel(dc, 3, 0), 0x000030u);
}

TEST_F(RasterTest, RasterOperationsCombinePatternSourceAndDestination) {
  const uint32_t source = 0x0F0F0F, dest = 0x3333CC, pattern = 0x00FF00;
  struct Case {
    DWORD rop;
    uint32_t expected;
  } cases[] = {
      {SRCCOPY, source},
      {SRCINVERT, (source ^ dest) & 0xFFFFFF},
      {SRCAND, source & dest},
      {SRCPAINT, source | dest},
      {NOTSRCCOPY, ~source & 0xFFFFFF},
      {DSTINVERT, ~dest & 0xFFFFFF},
      {PATCOPY, pattern},
      {PATINVERT, pattern ^ dest},
      {MERGECOPY, pattern & source},
      {BLACKNESS, 0},
      {WHITENESS, 0xFFFFFF},
  };
  // A few rows of a few pixels: the operations without a source go a row at a time.
  constexpr int kWidth = 5, kHeight = 2;
  HDC from = Surface(kWidth, kHeight, source);
  for (const Case& c : cases) {
    HDC to = Surface(kWidth + 1, kHeight + 1, dest);
    HBRUSH brush = CreateSolidBrush(qx::gdi::ColorOf(pattern));
    HGDIOBJ old = SelectObject(to, brush);
    ASSERT_TRUE(BitBlt(to, 0, 0, kWidth, kHeight, from, 0, 0, c.rop)) << std::hex << c.rop;
    for (int y = 0; y <= kHeight; ++y)
      for (int x = 0; x <= kWidth; ++x)
        EXPECT_EQ(Pixel(to, x, y), x < kWidth && y < kHeight ? c.expected : dest) << std::hex << c.rop << " at " << x << "," << y;
    SelectObject(to, old);
    DeleteObject(brush);
  }
}

TEST_F(RasterTest, UnknownOperationsAndMissingSourcesAreRefused) {
  HDC dc = Surface(2, 2, kWhite);
  SetLastError(0);
  EXPECT_FALSE(BitBlt(dc, 0, 0, 2, 2, dc, 0, 0, 0x00123456));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(PatBlt(dc, 0, 0, 2, 2, SRCCOPY));
  EXPECT_FALSE(BitBlt(dc, 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
  EXPECT_TRUE(PatBlt(dc, 0, 0, 1, 1, BLACKNESS));
  EXPECT_EQ(Pixel(dc, 0, 0), 0u);
  // A huge request costs only what the DC covers.
  EXPECT_TRUE(PatBlt(dc, -100000, -100000, 200000000, 200000000, WHITENESS));
  EXPECT_EQ(Pixel(dc, 0, 0), kWhite);
}

TEST_F(RasterTest, StretchBltScalesAndMirrors) {
  HDC source = Surface(2, 1, kRed);
  Put(source, 1, 0, kBlue);
  HDC dest = Surface(4, 2, kWhite);
  ASSERT_TRUE(StretchBlt(dest, 0, 0, 4, 2, source, 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(Pixel(dest, 0, 0), kRed);
  EXPECT_EQ(Pixel(dest, 1, 1), kRed);
  EXPECT_EQ(Pixel(dest, 2, 0), kBlue);
  EXPECT_EQ(Pixel(dest, 3, 1), kBlue);
  // A negative destination width mirrors.
  ASSERT_TRUE(StretchBlt(dest, 3, 0, -4, 1, source, 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(Pixel(dest, 0, 0), kBlue);
  EXPECT_EQ(Pixel(dest, 3, 0), kRed);
  // Halving samples every second pixel.
  HDC small = Surface(1, 1, kWhite);
  ASSERT_TRUE(StretchBlt(small, 0, 0, 1, 1, dest, 0, 1, 4, 1, SRCCOPY));
  EXPECT_EQ(Pixel(small, 0, 0), kRed);
}

TEST_F(RasterTest, ClipRectanglesNarrowDrawingUntilRestored) {
  HDC dc = Surface(8, 8, kWhite);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT all{0, 0, 8, 8};
  int saved = SaveDC(dc);
  EXPECT_EQ(IntersectClipRect(dc, 2, 2, 6, 6), SIMPLEREGION);
  EXPECT_EQ(IntersectClipRect(dc, 4, 0, 8, 8), SIMPLEREGION);  // now 4..6 x 2..6
  FillRect(dc, &all, red);
  EXPECT_EQ(Pixel(dc, 4, 2), kRed);
  EXPECT_EQ(Pixel(dc, 5, 5), kRed);
  EXPECT_EQ(Pixel(dc, 3, 3), kWhite);
  EXPECT_EQ(Pixel(dc, 6, 3), kWhite);
  EXPECT_EQ(Pixel(dc, 4, 6), kWhite);
  EXPECT_EQ(IntersectClipRect(dc, 0, 0, 1, 1), NULLREGION);
  RestoreDC(dc, saved);
  FillRect(dc, &all, red);
  EXPECT_EQ(Pixel(dc, 0, 0), kRed);
  EXPECT_EQ(IntersectClipRect(nullptr, 0, 0, 1, 1), 0);
  DeleteObject(red);
}

// A scrolled view moves the viewport: DC point (2, 3) lands on device
// point (0, 0); clipping given while it is moved is in DC points too.
TEST_F(RasterTest, TheViewportOriginMovesEveryDrawingAndTheClip) {
  HDC dc = Surface(8, 8, kWhite);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  POINT before{9, 9};
  ASSERT_TRUE(SetViewportOrgEx(dc, -2, -3, &before));
  EXPECT_EQ(0, before.x);
  RECT square{2, 3, 4, 5};
  FillRect(dc, &square, red);
  EXPECT_EQ(Pixel(dc, 2, 3), kRed) << "read through the same origin";
  int saved = SaveDC(dc);
  ASSERT_TRUE(OffsetViewportOrgEx(dc, 2, 3, nullptr));  // back at the corner
  EXPECT_EQ(Pixel(dc, 0, 0), kRed);
  EXPECT_EQ(Pixel(dc, 1, 1), kRed);
  EXPECT_EQ(Pixel(dc, 2, 2), kWhite);
  RestoreDC(dc, saved);
  POINT origin{};
  ASSERT_TRUE(GetViewportOrgEx(dc, &origin));
  EXPECT_EQ(-3, origin.y) << "RestoreDC brings the origin back";
  IntersectClipRect(dc, 6, 6, 8, 8);  // device 4..6 x 3..5
  RECT all{0, 0, 20, 20};
  FillRect(dc, &all, red);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  EXPECT_EQ(Pixel(dc, 4, 3), kRed);
  EXPECT_EQ(Pixel(dc, 6, 5), kWhite);
  EXPECT_FALSE(SetViewportOrgEx(nullptr, 0, 0, nullptr));
  DeleteObject(red);
}

TEST_F(RasterTest, PicturesDecodeFromMemory) {
  // A 2x2 BMP of 24 bits, bottom row first, rows padded to 4 bytes.
  std::string bmp = std::string("BM") + std::string(12, '\0');
  bmp[10] = 54;
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  bmp += le32(40) + le32(2) + le32(2) + std::string{1, 0, 24, 0} + le32(0) + le32(16) + le32(0) + le32(0) +
         le32(0) + le32(0);
  bmp += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);  // bottom: red, green
  bmp += std::string("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8);  // top: blue, white
  qx::gdi::Image image;
  ASSERT_TRUE(qx::gdi::DecodeBmp(bmp, image));
  ASSERT_EQ(image.width, 2);
  ASSERT_EQ(image.height, 2);
  EXPECT_EQ(image.At(0, 0), kBlue);
  EXPECT_EQ(image.At(1, 0), kWhite);
  EXPECT_EQ(image.At(0, 1), kRed);
  EXPECT_EQ(image.At(1, 1), kGreen);
  // Cut short, or not a picture at all: refused.
  EXPECT_FALSE(qx::gdi::DecodeBmp(bmp.substr(0, 60), image));
  EXPECT_FALSE(qx::gdi::DecodePng(bmp, image));
  // A PNG written by us comes back the same, and a cut one is refused.
  char folder[] = "/tmp/qx_png_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string path = std::string(folder) + "/p.png";
  qx::gdi::Image square{3, 2, {kRed, kGreen, kBlue, kWhite, kRed, kGreen}};
  ASSERT_TRUE(qx::gdi::WritePng(square, path));
  std::ifstream in(path, std::ios::binary);
  std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(qx::gdi::DecodePng(png, image));
  EXPECT_EQ(image.pixels, square.pixels);
  EXPECT_FALSE(qx::gdi::DecodePng(png.substr(0, png.size() / 2), image));
  unlink(path.c_str());
  rmdir(folder);
  // Drawn stretched to 6x4, each pixel covers 2x2.
  HDC dc = Surface(6, 4, 0);
  ASSERT_TRUE(qx::gdi::DrawImage(dc, 0, 0, 6, 4, square));
  EXPECT_EQ(Pixel(dc, 1, 1), kRed);
  EXPECT_EQ(Pixel(dc, 5, 3), kGreen);
}

TEST_F(RasterTest, InvertRectTwiceRestoresThePixels) {
  HDC dc = Surface(3, 3, 0x123456);
  RECT area{0, 0, 2, 2};
  ASSERT_TRUE(InvertRect(dc, &area));
  EXPECT_EQ(Pixel(dc, 1, 1), 0xEDCBA9u);
  EXPECT_EQ(Pixel(dc, 2, 2), 0x123456u);
  InvertRect(dc, &area);
  EXPECT_EQ(Pixel(dc, 1, 1), 0x123456u);
}

// The focus line: every other pixel of a one-pixel frame inverted, the
// inside untouched, gone again after a second call.
TEST_F(RasterTest, AFocusRectDotsItsFrameAndASecondOneTakesItOff) {
  HDC dc = Surface(8, 6, kWhite);
  RECT area{1, 1, 7, 5};
  ASSERT_TRUE(DrawFocusRect(dc, &area));
  std::string drawn;
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) drawn += Pixel(dc, x, y) == 0 ? '#' : '.';
    drawn += '\n';
  }
  EXPECT_EQ(drawn,
            "........\n"
            ".#.#.#..\n"
            "......#.\n"
            ".#......\n"
            "..#.#.#.\n"
            "........\n");
  DrawFocusRect(dc, &area);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel(dc, x, y), kWhite) << x << "," << y;
  RECT empty{3, 3, 3, 5};
  EXPECT_TRUE(DrawFocusRect(dc, &empty));
  EXPECT_EQ(Pixel(dc, 3, 3), kWhite);
}

TEST_F(RasterTest, BlitsIntoAWindowLandOnItsClientArea) {
  HWND window = Window(WS_VISIBLE | WS_POPUP, 10, 20, 40, 30);
  ASSERT_TRUE(window);
  HDC source = Surface(2, 2, kGreen);
  HDC dc = GetDC(window);
  ASSERT_TRUE(BitBlt(dc, 5, 6, 2, 2, source, 0, 0, SRCCOPY));
  EXPECT_EQ(Pixel(dc, 5, 6), kGreen);
  ReleaseDC(window, dc);
  qx::gdi::Image image;
  ASSERT_TRUE(qx::gdi::CaptureWindow(window, image));
  EXPECT_EQ(image.width, 40);
  EXPECT_EQ(image.height, 30);
  EXPECT_EQ(image.At(6, 7), kGreen);
  EXPECT_NE(image.At(4, 6), kGreen);
  DestroyWindow(window);
}

// A display that shows cells, as the text display does, without a terminal.
class CellsDisplay : public qx::display::MemoryBackend {
 public:
  CellsDisplay() : MemoryBackend(SIZE{240, 320}) {}
  const char* Name() const override { return "cells"; }
  SIZE CellGrid() const override { return {80, 24}; }
};

// A display of cells (as the text display) or of pixels.
void UseDisplayOf(bool cells) {
  if (cells) qx::display::Use(std::make_unique<CellsDisplay>());
  else qx::display::Use(qx::display::MakeHeadless(240, 320));
}

// The runs of text kept on a top-level window, by their text.
std::map<std::u16string, qx::display::TextMark> MarksOf(HWND window) {
  std::map<std::u16string, qx::display::TextMark> marks;
  qx::display::Current().WithSurface(
      window,
      [](qx::display::Surface& surface, void* context) {
        auto& out = *static_cast<std::map<std::u16string, qx::display::TextMark>*>(context);
        for (const qx::display::TextMark& m : surface.marks) out[m.text] = m;
      },
      &marks);
  return marks;
}

// Key caps drawn into a bitmap and stretched onto a window (as the
// on-screen keyboard draws) keep their labels as runs of text where the
// display shows cells: moved and scaled with the pixels, inverted with
// them, gone where painted over; no display of pixels keeps any.
TEST_F(RasterTest, TextDrawnIntoABitmapReachesAWindowAsRunsOfTextWhereTheDisplayShowsCells) {
  for (const bool cells : {true, false}) {
    SCOPED_TRACE(cells ? "cells" : "pixels");
    UseDisplayOf(cells);
    HWND window = Window(WS_VISIBLE | WS_POPUP, 10, 20, 100, 60);
    ASSERT_TRUE(window);
    HDC keys = Surface(100, 40, kWhite);
    const std::pair<const char16_t*, RECT> caps[] = {
        {u"Esc", {0, 0, 40, 20}}, {u"F1", {40, 0, 80, 20}}, {u"Tab", {0, 20, 40, 40}}, {u"Alt", {40, 20, 80, 40}}};
    for (auto [label, rect] : caps) DrawTextW(keys, label, -1, &rect, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    HDC dc = GetDC(window);
    ASSERT_TRUE(StretchBlt(dc, 10, 4, 50, 20, keys, 0, 0, 100, 40, SRCCOPY));
    auto marks = MarksOf(window);
    if (!cells) {
      EXPECT_TRUE(marks.empty());
      ReleaseDC(window, dc);
      DestroyWindow(window);
      continue;
    }
    ASSERT_EQ(marks.size(), 4u);
    // Esc's middle: (20, 10) in the bitmap, (20, 9) on the window.
    const RECT esc = marks[u"Esc"].box;
    EXPECT_NEAR((esc.left + esc.right) / 2, 20, 2);
    EXPECT_NEAR((esc.top + esc.bottom) / 2, 9, 2);
    EXPECT_EQ(marks[u"Esc"].ink, 0x000000u);
    // F1 painted over, Tab inverted (a pressed key), Alt blitted to the
    // right and the pixels it came from given a new colour.
    RECT f1{30, 4, 50, 14};
    FillRect(dc, &f1, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT tab{10, 14, 30, 24};
    InvertRect(dc, &tab);
    ASSERT_TRUE(BitBlt(dc, 70, 40, 20, 10, dc, 30, 14, SRCCOPY));
    RECT alt{30, 14, 50, 24};
    FillRect(dc, &alt, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    marks = MarksOf(window);
    EXPECT_EQ(marks.count(u"F1"), 0u);
    EXPECT_EQ(marks.count(u"Esc"), 1u);
    EXPECT_EQ(marks[u"Tab"].ink, 0xFFFFFFu);
    ASSERT_EQ(marks.count(u"Alt"), 1u);
    EXPECT_NEAR((marks[u"Alt"].box.left + marks[u"Alt"].box.right) / 2, 80, 2);
    ReleaseDC(window, dc);
    DestroyWindow(window);
  }
}

// A row of text drawn long, then partly covered (a fill, a shorter run, a
// cursor over one cell and taken away again), then shorter and blank,
// keeps as text exactly what its pixels show at each step, whether it is
// drawn into a bitmap copied onto the window (as a view with a back buffer
// draws: the designer's captured screens) or straight onto the window. The
// text display once kept a run whole while any of it was left, and the
// old lines stood among the new ones.
TEST_F(RasterTest, ARowRedrawnKeepsAsTextExactlyWhatItsPixelsShow) {
  qx::display::Use(std::make_unique<CellsDisplay>());
  constexpr int kCell = 6, kHeight = 20, kWidth = 400;
  // Draws `text` from cell `column` on its own paper, one cell each.
  const auto run = [&](HDC dc, int column, const std::u16string& text) {
    const std::vector<int> advances(text.size(), kCell);
    RECT box{column * kCell, 0, static_cast<LONG>((column + text.size()) * kCell), kHeight};
    ASSERT_TRUE(ExtTextOutW(dc, box.left, 0, ETO_OPAQUE | ETO_CLIPPED, &box, text.c_str(),
                            static_cast<UINT>(text.size()), advances.data()));
  };
  const auto fill = [&](HDC dc, int first, int last) {
    const RECT area{first * kCell, 0, last * kCell, kHeight};
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  };
  const std::u16string kLong = u"bash: pyenv: command not found";
  constexpr uint32_t kInk = 0x000000, kInverted = 0xFFFFFF;
  HDC back = nullptr, screen = nullptr;
  bool throughBitmap = true;
  // A step draws into the picture (the bitmap, copied whole onto the
  // window afterwards, or the window), or onto the window alone (`cursor`).
  const struct {
    const char* what;
    std::function<void()> draw;
    std::vector<std::pair<std::u16string, uint32_t>> shown;  // the window's runs, left to right
    bool cursor = false;
  } steps[] = {
      {"long", [&] { run(back, 0, kLong); }, {{kLong, kInk}, {u"A100 12", kInk}}},
      {"a cursor on its first cell",
       [&] { PatBlt(screen, 0, 0, kCell, kHeight, DSTINVERT); },
       {{u"b", kInverted}, {u"ash: pyenv: command not found", kInk}, {u"A100 12", kInk}},
       true},
      {"the cursor gone",
       [&] {
         if (throughBitmap) BitBlt(screen, 0, 0, kCell, kHeight, back, 0, 0, SRCCOPY);
         else PatBlt(screen, 0, 0, kCell, kHeight, DSTINVERT);
       },
       {{kLong, kInk}, {u"A100 12", kInk}},
       true},
      {"painted over up to its middle", [&] { fill(back, 0, 14); }, {{u"ommand not found", kInk}, {u"A100 12", kInk}}},
      {"long again", [&] { run(back, 0, kLong); }, {{kLong, kInk}, {u"A100 12", kInk}}},
      {"painted over from cell 12", [&] { fill(back, 12, 31); }, {{u"bash: pyenv:", kInk}, {u"A100 12", kInk}}},
      // (What touches the rest of the row reads on as one run with it.)
      {"a shorter run inside it",
       [&] { run(back, 6, u"ab"); },
       {{u"bash:", kInk}, {u"abenv:", kInk}, {u"A100 12", kInk}}},
      {"shorter, the rest blank",
       [&] {
         run(back, 0, u"2. Stock");
         fill(back, 8, 31);
       },
       {{u"2. Stock", kInk}, {u"A100 12", kInk}}},
      {"blank", [&] { run(back, 0, u"        "); }, {{u"A100 12", kInk}}},
  };
  for (const bool bitmap : {true, false}) {
    throughBitmap = bitmap;
    SCOPED_TRACE(bitmap ? "through a bitmap" : "on the window");
    HWND window = Window(WS_VISIBLE | WS_POPUP, 0, 0, kWidth, 60);
    ASSERT_TRUE(window);
    screen = GetDC(window);
    back = bitmap ? Surface(kWidth, kHeight, kWhite) : screen;
    run(back, 40, u"A100 12");
    for (const auto& step : steps) {
      SCOPED_TRACE(step.what);
      step.draw();
      if (bitmap && !step.cursor) {
        ASSERT_TRUE(BitBlt(screen, 0, 0, kWidth, kHeight, back, 0, 0, SRCCOPY));
      }
      std::vector<std::tuple<LONG, std::u16string, uint32_t>> marks;
      qx::display::Current().WithSurface(
          window,
          [](qx::display::Surface& surface, void* context) {
            auto& out = *static_cast<std::vector<std::tuple<LONG, std::u16string, uint32_t>>*>(context);
            for (const qx::display::TextMark& m : surface.marks) out.emplace_back(m.box.left, m.text, m.ink);
          },
          &marks);
      std::sort(marks.begin(), marks.end());
      std::vector<std::pair<std::u16string, uint32_t>> shown;
      for (const auto& [left, text, ink] : marks) shown.emplace_back(text, ink);
      EXPECT_EQ(shown, step.shown);
    }
    ReleaseDC(window, screen);
    DestroyWindow(window);
  }
}

// An arrow drawn with lines, marked by its drawer as the character it
// stands for, reads as that character where the display shows cells:
// carried with its key's pixels onto the window, in the text colour, the
// pixels left as they were; nothing is kept on a display of pixels, and an
// unknown DC is refused.
TEST_F(RasterTest, AShapeMarkedAsACharacterReachesAWindowAsThatCharacterWhereTheDisplayShowsCells) {
  for (const bool cells : {true, false}) {
    SCOPED_TRACE(cells ? "cells" : "pixels");
    UseDisplayOf(cells);
    HWND window = Window(WS_VISIBLE | WS_POPUP, 10, 20, 100, 60);
    ASSERT_TRUE(window);
    HDC key = Surface(40, 20, kWhite);
    const POINT arrow[] = {{25, 10}, {15, 10}, {18, 7}, {18, 13}, {15, 10}};
    ASSERT_TRUE(Polyline(key, arrow, 5));
    const uint32_t before = Pixel(key, 15, 10);
    SetTextColor(key, RGB(0, 0, 255));
    EXPECT_TRUE(qx::gdi::MarkShapeAsText(key, {15, 5, 26, 16}, u"\u2190"));
    EXPECT_EQ(Pixel(key, 15, 10), before);
    HDC dc = GetDC(window);
    ASSERT_TRUE(BitBlt(dc, 30, 20, 40, 20, key, 0, 0, SRCCOPY));
    auto marks = MarksOf(window);
    if (cells) {
      ASSERT_EQ(marks.count(u"\u2190"), 1u);
      const RECT box = marks[u"\u2190"].box;
      EXPECT_EQ((box.left + box.right) / 2, 50);
      EXPECT_EQ((box.top + box.bottom) / 2, 30);
      EXPECT_EQ(marks[u"\u2190"].ink, kBlue);
    } else {
      EXPECT_TRUE(marks.empty());
    }
    ReleaseDC(window, dc);
    DestroyWindow(window);
  }
  EXPECT_FALSE(qx::gdi::MarkShapeAsText(reinterpret_cast<HDC>(uintptr_t{0x7777}), {0, 0, 1, 1}, u"x"));
}

TEST_F(RasterTest, AWindowThatClipsItsChildrenDrawsAroundThem) {
  HWND parent = Window(WS_VISIBLE | WS_POPUP | WS_CLIPCHILDREN, 10, 20, 40, 30);
  HWND child = Window(WS_VISIBLE | WS_CHILD, 5, 5, 10, 10, parent);
  ASSERT_TRUE(parent && child);
  HDC childDc = GetDC(child);
  RECT all{0, 0, 10, 10};
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  FillRect(childDc, &all, green);
  ReleaseDC(child, childDc);
  HDC dc = GetDC(parent);
  RECT whole{0, 0, 40, 30};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &whole, red);
  EXPECT_EQ(Pixel(dc, 7, 7), kGreen) << "the child keeps its pixels";
  EXPECT_EQ(Pixel(dc, 2, 2), kRed);
  EXPECT_EQ(Pixel(dc, 16, 7), kRed);
  ShowWindow(child, SW_HIDE);
  FillRect(dc, &whole, red);
  EXPECT_EQ(Pixel(dc, 7, 7), kRed) << "a hidden child is drawn over";
  ReleaseDC(parent, dc);
  DeleteObject(red);
  DeleteObject(green);
  DestroyWindow(parent);
}

// What is drawn through the DC of a child that does not show (hidden, or
// under a hidden parent) reaches no screen: a cursor blinked in a window
// not yet shown stood over the picture of the window around it.
TEST_F(RasterTest, AChildThatDoesNotShowDrawsNothing) {
  HWND parent = Window(WS_VISIBLE | WS_POPUP, 10, 20, 40, 30);
  HWND hidden = Window(WS_CHILD, 5, 5, 20, 20, parent);
  HWND under = Window(WS_VISIBLE | WS_CHILD, 2, 2, 10, 10, hidden);
  ASSERT_TRUE(parent && hidden && under);
  HDC dc = GetDC(parent);
  RECT whole{0, 0, 40, 30};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  FillRect(dc, &whole, red);
  const struct {
    HWND window;
    POINT inParent;
    const char* what;
  } cases[] = {{hidden, {6, 6}, "a hidden child"}, {under, {8, 8}, "a shown child of a hidden one"}};
  for (const auto& c : cases) {
    HDC childDc = GetDC(c.window);
    ASSERT_TRUE(childDc) << c.what;
    RECT all{0, 0, 10, 10};
    EXPECT_TRUE(FillRect(childDc, &all, green)) << c.what << ": drawing nowhere is no failure";
    ReleaseDC(c.window, childDc);
    EXPECT_EQ(Pixel(dc, c.inParent.x, c.inParent.y), kRed) << c.what;
  }
  // Shown, the same drawing shows.
  ShowWindow(hidden, SW_SHOWNA);
  HDC childDc = GetDC(under);
  RECT all{0, 0, 10, 10};
  FillRect(childDc, &all, green);
  ReleaseDC(under, childDc);
  EXPECT_EQ(Pixel(dc, 8, 8), kGreen);
  ReleaseDC(parent, dc);
  DeleteObject(red);
  DeleteObject(green);
  DestroyWindow(parent);
}

TEST_F(RasterTest, IconsDrawTheirImageWhereTheMaskIsBlack) {
  std::vector<uint32_t> mask = {0, kWhite, kWhite, 0};
  std::vector<uint32_t> color = {kRed, 0, 0, kBlue};
  ICONINFO info{TRUE, 0, 0, CreateBitmap(2, 2, 1, 32, mask.data()), CreateBitmap(2, 2, 1, 32, color.data())};
  HICON icon = CreateIconIndirect(&info);
  ASSERT_TRUE(icon);
  HDC dc = Surface(4, 4, kGreen);
  ASSERT_TRUE(DrawIcon(dc, 1, 1, icon));
  EXPECT_EQ(Pixel(dc, 1, 1), kRed);
  EXPECT_EQ(Pixel(dc, 2, 1), kGreen);  // transparent
  EXPECT_EQ(Pixel(dc, 2, 2), kBlue);
  ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 4, 4, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(Pixel(dc, 1, 1), kRed);
  EXPECT_EQ(Pixel(dc, 3, 3), kBlue);
  ICONINFO copy{};
  ASSERT_TRUE(GetIconInfo(icon, &copy));
  EXPECT_TRUE(DeleteObject(copy.hbmMask));
  EXPECT_TRUE(DeleteObject(copy.hbmColor));
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_FALSE(DrawIcon(dc, 0, 0, icon));
  DeleteObject(info.hbmMask);
  DeleteObject(info.hbmColor);
}

// A device-independent bitmap of `bits` per pixel as a module stores it.
std::vector<BYTE> Dib(int width, int height, int bits, const std::vector<uint32_t>& palette,
                      const std::vector<BYTE>& rows) {
  std::vector<BYTE> dib;
  auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) dib.push_back(static_cast<BYTE>(value >> (8 * i)));
  };
  put(40, 4);
  put(static_cast<uint32_t>(width), 4);
  put(static_cast<uint32_t>(height), 4);
  put(1, 2);
  put(static_cast<uint32_t>(bits), 2);
  put(0, 4);
  put(static_cast<uint32_t>(rows.size()), 4);
  put(0, 4);
  put(0, 4);
  put(static_cast<uint32_t>(palette.size()), 4);
  put(0, 4);
  for (uint32_t colour : palette) put(colour, 4);  // B, G, R, 0
  dib.insert(dib.end(), rows.begin(), rows.end());
  return dib;
}

TEST_F(RasterTest, LoadBitmapDecodesPaletteAndTrueColourResources) {
  std::vector<qx::resource::ResourceItem> items(2);
  // 4 bits per pixel, 2 x 2, bottom-up rows padded to four bytes.
  items[0].type = qx::resource::ResourceName::Id(2);
  items[0].name = qx::resource::ResourceName::Id(193);
  items[0].data = Dib(2, 2, 4, {0x000000, 0xFF0000, 0x00FF00}, {0x12, 0, 0, 0, 0x20, 0, 0, 0});
  // 24 bits, 1 x 1.
  items[1].type = qx::resource::ResourceName::Id(2);
  items[1].name = qx::resource::ResourceName::Text(u"LOGO");
  items[1].data = Dib(1, 1, 24, {}, {0x11, 0x22, 0x33, 0});
  std::vector<BYTE> image;
  std::string error;
  ASSERT_TRUE(qx::resource::BuildResourceModule(items, qx::resource::kMachineArm, image, error)) << error;
  WriteDeviceFile(u"\\Pictures.dll", std::string(image.begin(), image.end()));
  HMODULE module = LoadLibraryExW(u"\\Pictures.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(module);
  HBITMAP bitmap = LoadBitmap(module, MAKEINTRESOURCE(193));
  ASSERT_TRUE(bitmap);
  qx::gdi::Image picture;
  ASSERT_TRUE(qx::gdi::CaptureBitmap(bitmap, picture));
  ASSERT_EQ(picture.width, 2);
  // The top row is stored last.
  EXPECT_EQ(picture.At(0, 0), 0x00FF00u);
  EXPECT_EQ(picture.At(1, 0), 0x000000u);
  EXPECT_EQ(picture.At(0, 1), 0xFF0000u);
  EXPECT_EQ(picture.At(1, 1), 0x00FF00u);
  HBITMAP logo = LoadBitmap(module, u"logo");
  ASSERT_TRUE(logo);
  ASSERT_TRUE(qx::gdi::CaptureBitmap(logo, picture));
  EXPECT_EQ(picture.At(0, 0), 0x332211u);
  EXPECT_FALSE(LoadBitmap(module, MAKEINTRESOURCE(194)));
  DeleteObject(bitmap);
  DeleteObject(logo);
  FreeLibrary(module);
}

// A BITMAPINFO with room for a full colour table.
struct DibInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

const BITMAPINFO* Info(const DibInfo& info) { return reinterpret_cast<const BITMAPINFO*>(&info); }

DibInfo Header(LONG width, LONG height, WORD bits, DWORD colours) {
  DibInfo info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = width;
  info.header.biHeight = height;
  info.header.biPlanes = 1;
  info.header.biBitCount = bits;
  info.header.biCompression = BI_RGB;
  info.header.biClrUsed = colours;
  return info;
}

TEST_F(RasterTest, ADibSectionShowsWhatIsWrittenIntoItsBits) {
  // Two rows of four 4-bit pixels, bottom row first: palette 0 red, 1 green,
  // 2 blue.
  DibInfo info = Header(4, 2, 4, 3);
  info.colours[0] = {0, 0, 255, 0};
  info.colours[1] = {0, 255, 0, 0};
  info.colours[2] = {255, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, Info(info), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  ASSERT_NE(bits, nullptr);
  auto* row = static_cast<BYTE*>(bits);
  row[0] = 0x01;  // bottom row: red, green, red, red
  row[4] = 0x22;  // top row: blue, blue, red, red
  BITMAP record{};
  ASSERT_EQ(GetObject(dib, sizeof record, &record), static_cast<int>(sizeof record));
  EXPECT_EQ(record.bmBits, bits);
  EXPECT_EQ(record.bmWidthBytes, 4);
  EXPECT_EQ(record.bmBitsPixel, 4);

  HDC source = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(source, dib);
  HDC dest = Surface(4, 2, kWhite);
  ASSERT_TRUE(BitBlt(dest, 0, 0, 4, 2, source, 0, 0, SRCCOPY));
  EXPECT_EQ(Pixel(dest, 0, 0), kBlue);
  EXPECT_EQ(Pixel(dest, 1, 0), kBlue);
  EXPECT_EQ(Pixel(dest, 0, 1), kRed);
  EXPECT_EQ(Pixel(dest, 1, 1), kGreen);

  // What is drawn into the section lands in its bits as the nearest entry.
  RECT area{0, 1, 4, 2};
  HBRUSH green = CreateSolidBrush(RGB(0, 250, 10));
  FillRect(source, &area, green);
  DeleteObject(green);
  EXPECT_EQ(row[0], 0x11);
  EXPECT_EQ(row[1], 0x11);
  SelectObject(source, old);
  DeleteDC(source);
  DeleteObject(dib);
}

TEST_F(RasterTest, TrueColourDibSectionsKeepTheirRowOrder) {
  DibInfo info = Header(2, -2, 24, 0);  // top row first
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, Info(info), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  auto* row = static_cast<BYTE*>(bits);
  row[0] = 0xFF;  // top left blue (B, G, R)
  row[8 + 4] = 0xFF;  // bottom right green; rows of 6 bytes padded to 8
  qx::gdi::Image image;
  ASSERT_TRUE(qx::gdi::CaptureBitmap(dib, image));
  EXPECT_EQ(image.pixels, (std::vector<uint32_t>{kBlue, 0, 0, kGreen}));
  DeleteObject(dib);
}

// A 32-bit section follows the caller's writes and the drawing row by row
// in both row orders and both ways of naming its channels: what is drawn
// lands in its rows, what the caller wrote elsewhere stays and is seen,
// and the unused fourth byte reads back 0 as before.
TEST_F(RasterTest, TrueColourDibSectionsFollowTheCallerAndTheDrawing) {
  for (DWORD compression : {static_cast<DWORD>(BI_RGB), static_cast<DWORD>(BI_BITFIELDS)}) {
    for (LONG height : {3, -3}) {
      SCOPED_TRACE(testing::Message() << "compression " << compression << ", height " << height);
      DibInfo info = Header(2, height, 32, 0);
      info.header.biCompression = compression;
      const uint32_t masks[3] = {kRed, kGreen, kBlue};
      std::memcpy(info.colours, masks, sizeof masks);
      void* bits = nullptr;
      HBITMAP dib = CreateDIBSection(nullptr, Info(info), DIB_RGB_COLORS, &bits, nullptr, 0);
      ASSERT_NE(dib, nullptr);
      auto* words = static_cast<uint32_t*>(bits);
      // Row r (top row 0) is words[2 * scan], scan counted from the bottom
      // of a bottom-up section.
      auto at = [&](int row, int column) -> uint32_t& {
        return words[2 * (height > 0 ? 2 - row : row) + column];
      };
      at(0, 0) = kRed;
      at(2, 1) = 0xFF000000u | kGreen;
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, dib);
      RECT middle{0, 1, 2, 2};
      HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
      FillRect(dc, &middle, blue);
      EXPECT_EQ(at(0, 0), kRed);
      EXPECT_EQ(at(0, 1), 0u);
      EXPECT_EQ(at(1, 0), kBlue);
      EXPECT_EQ(at(1, 1), kBlue);
      EXPECT_EQ(at(2, 1), kGreen) << "the fourth byte is not part of the colour";
      EXPECT_EQ(Pixel(dc, 1, 2), kGreen);
      // Written after a drawing, seen by the next.
      at(0, 1) = kWhite;
      at(1, 0) = kRed;
      EXPECT_EQ(Pixel(dc, 1, 0), kWhite);
      EXPECT_EQ(Pixel(dc, 0, 1), kRed);
      RECT corner{0, 2, 1, 3};
      FillRect(dc, &corner, blue);
      EXPECT_EQ(at(2, 0), kBlue);
      EXPECT_EQ(at(1, 0), kRed);
      EXPECT_EQ(at(0, 1), kWhite);
      HDC dest = Surface(2, 3, 0);
      ASSERT_TRUE(BitBlt(dest, 0, 0, 2, 3, dc, 0, 0, SRCCOPY));
      const uint32_t expected[3][2] = {{kRed, kWhite}, {kRed, kBlue}, {kBlue, kGreen}};
      for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column) EXPECT_EQ(Pixel(dest, column, row), expected[row][column]);
      DeleteObject(blue);
      SelectObject(dc, old);
      DeleteDC(dc);
      DeleteObject(dib);
    }
  }
}

TEST_F(RasterTest, DibSectionsOutsideTheSupportedFormatsAreRefused) {
  struct Case {
    const char* what;
    DibInfo info;
    UINT usage;
  };
  DibInfo tooManyColours = Header(1, 1, 4, 17);
  DibInfo badDepth = Header(1, 1, 2, 0);
  DibInfo compressed = Header(1, 1, 8, 0);
  compressed.header.biCompression = 1;  // BI_RLE8
  DibInfo empty = Header(0, 1, 8, 0);
  DibInfo huge = Header(20000, 1, 8, 0);
  const Case cases[] = {{"17 colours at 4 bits", tooManyColours, DIB_RGB_COLORS},
                        {"2 bits per pixel", badDepth, DIB_RGB_COLORS},
                        {"run-length compression", compressed, DIB_RGB_COLORS},
                        {"no width", empty, DIB_RGB_COLORS},
                        {"too wide", huge, DIB_RGB_COLORS},
                        {"palette indexes", Header(1, 1, 8, 0), DIB_PAL_COLORS}};
  for (const Case& c : cases) {
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, Info(c.info), c.usage, &bits, nullptr, 0), nullptr) << c.what;
    EXPECT_EQ(bits, nullptr) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.what;
  }
}

// Every depth goes out through GetDIBits and back through SetDIBits and
// CreateDIBitmap, in both row orders: the colours a table holds survive.
TEST_F(RasterTest, DibBitsRoundTripAtEveryDepthAndRowOrder) {
  // 3 x 2: black, white, red / green, blue, white; all of them are in
  // the standard tables of 4 and 8 bits; at 1 bit the pure colours are
  // nearer black than white.
  const std::vector<uint32_t> pixels = {0x000000, 0xFFFFFF, kRed, kGreen, kBlue, kWhite};
  const std::vector<uint32_t> mono = {0x000000, 0xFFFFFF, 0x000000, 0x000000, 0x000000, 0xFFFFFF};
  HBITMAP source = CreateBitmap(3, 2, 1, 32, pixels.data());
  HDC screen = GetDC(nullptr);
  for (WORD bits : {1, 4, 8, 16, 24, 32}) {
    for (LONG height : {2, -2}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, height " << height);
      const std::vector<uint32_t>& expected = bits == 1 ? mono : pixels;
      DibInfo info = Header(3, height, bits, 0);
      std::vector<BYTE> block(64, 0xAA);
      ASSERT_EQ(GetDIBits(screen, source, 0, 2, block.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 2);
      const DWORD stride = (3u * bits + 31) / 32 * 4;
      EXPECT_EQ(info.header.biSizeImage, stride * 2);
      EXPECT_EQ(info.header.biHeight, height);
      HBITMAP made = CreateDIBitmap(screen, &info.header, CBM_INIT, block.data(), Info(info), DIB_RGB_COLORS);
      ASSERT_NE(made, nullptr);
      qx::gdi::Image image;
      ASSERT_TRUE(qx::gdi::CaptureBitmap(made, image));
      // Every channel is 0 or 255, which 16 bits (5 a channel) keep too.
      EXPECT_EQ(image.pixels, expected);
      DeleteObject(made);
    }
  }
  ReleaseDC(nullptr, screen);
  DeleteObject(source);
}

TEST_F(RasterTest, DibBitsDescribeCopyScansAndRefuseBadInput) {
  const std::vector<uint32_t> pixels = {kRed, kGreen, kBlue, kWhite};
  HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, pixels.data());
  HDC screen = GetDC(nullptr);
  // A bit count of 0 asks only for the description.
  DibInfo info{};
  info.header.biSize = 40;
  ASSERT_EQ(GetDIBits(screen, bitmap, 0, 2, nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 2);
  EXPECT_EQ(info.header.biWidth, 2);
  EXPECT_EQ(info.header.biHeight, 2);
  EXPECT_EQ(info.header.biBitCount, 32);
  EXPECT_EQ(info.header.biSizeImage, 16u);
  // One scan from scan 1 of a bottom-up form: the top row.
  info = Header(2, 2, 24, 0);
  BYTE scan[8] = {};
  ASSERT_EQ(GetDIBits(screen, bitmap, 1, 5, scan, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 1);
  EXPECT_EQ(std::vector<BYTE>(scan, scan + 6), (std::vector<BYTE>{0, 0, 0xFF, 0, 0xFF, 0}));
  // SetDIBits writes one scan (scan 0: the bottom row) and leaves the rest.
  const BYTE bottom[8] = {0xFF, 0xFF, 0xFF, 0, 0, 0};
  ASSERT_EQ(SetDIBits(screen, bitmap, 0, 1, bottom, Info(info), DIB_RGB_COLORS), 1);
  qx::gdi::Image image;
  ASSERT_TRUE(qx::gdi::CaptureBitmap(bitmap, image));
  EXPECT_EQ(image.pixels, (std::vector<uint32_t>{kRed, kGreen, kWhite, 0}));
  // Into a DIB section: its own bits follow.
  DibInfo sectionInfo = Header(2, 2, 8, 2);
  sectionInfo.colours[1] = {0, 0, 255, 0};
  void* sectionBits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, Info(sectionInfo), DIB_RGB_COLORS, &sectionBits, nullptr, 0);
  ASSERT_NE(section, nullptr);
  const BYTE red[16] = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0xFF};
  ASSERT_EQ(SetDIBits(screen, section, 0, 2, red, Info(info), DIB_RGB_COLORS), 2);
  EXPECT_EQ(static_cast<BYTE*>(sectionBits)[0], 1);
  // And GetDIBits hands back the section's own table.
  DibInfo back = Header(2, 2, 8, 0);
  BYTE indexes[8] = {};
  ASSERT_EQ(GetDIBits(screen, section, 0, 2, indexes, reinterpret_cast<BITMAPINFO*>(&back), DIB_RGB_COLORS), 2);
  EXPECT_EQ(back.colours[1].rgbRed, 255);
  EXPECT_EQ(indexes[0], 1);

  struct Case {
    const char* what;
    DibInfo info;
  };
  DibInfo rle = Header(2, 2, 8, 0);
  rle.header.biCompression = 1;
  const Case refused[] = {{"2 bits per pixel", Header(2, 2, 2, 0)},
                          {"run-length compression", rle},
                          {"too many colours", Header(2, 2, 1, 3)},
                          {"no width", Header(0, 2, 24, 0)},
                          {"too tall", Header(2, 20000, 24, 0)}};
  BYTE any[64] = {};
  for (const Case& c : refused) {
    EXPECT_EQ(SetDIBits(screen, bitmap, 0, 2, any, Info(c.info), DIB_RGB_COLORS), 0) << c.what;
    EXPECT_EQ(CreateDIBitmap(screen, &c.info.header, CBM_INIT, any, Info(c.info), DIB_RGB_COLORS), nullptr) << c.what;
  }
  EXPECT_EQ(SetDIBits(screen, bitmap, 2, 1, any, Info(info), DIB_RGB_COLORS), 0) << "a start past the last scan";
  EXPECT_EQ(SetDIBits(screen, nullptr, 0, 1, any, Info(info), DIB_RGB_COLORS), 0) << "no bitmap";
  EXPECT_EQ(GetDIBits(screen, bitmap, 0, 1, any, nullptr, DIB_RGB_COLORS), 0) << "no header";
  ReleaseDC(nullptr, screen);
  DeleteObject(section);
  DeleteObject(bitmap);
}

TEST_F(RasterTest, PngSnapshotsRoundTripAndBrokenFilesAreRefused) {
  HDC dc = Surface(3, 2, kWhite);
  Put(dc, 0, 0, kRed);
  Put(dc, 2, 1, 0x123456);
  std::string folder = qx::test::MakeScratchFolder("png");
  std::string path = folder + "/shot.png";
  ASSERT_TRUE(qx::gdi::SaveBitmapPng(static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP)), path));
  qx::gdi::Image read;
  ASSERT_TRUE(qx::gdi::ReadPng(path, read));
  qx::gdi::Image original;
  ASSERT_TRUE(qx::gdi::CaptureDc(dc, original));
  qx::gdi::ImageDifference same = qx::gdi::CompareImages(original, read, 0);
  EXPECT_TRUE(same.sameSize);
  EXPECT_EQ(same.differentPixels, 0u);
  EXPECT_EQ(read.At(2, 1), 0x123456u);

  read.pixels[0] = 0xF80000;  // 7 off in red
  EXPECT_EQ(qx::gdi::CompareImages(original, read, 8).differentPixels, 0u);
  EXPECT_EQ(qx::gdi::CompareImages(original, read, 6).differentPixels, 1u);
  read.width = 2;
  EXPECT_FALSE(qx::gdi::CompareImages(original, read, 255).sameSize);

  std::ofstream(folder + "/broken.png") << "\x89PNG\r\n\x1a\nnot really";
  EXPECT_FALSE(qx::gdi::ReadPng(folder + "/broken.png", read));
  EXPECT_FALSE(qx::gdi::ReadPng(folder + "/missing.png", read));
  EXPECT_FALSE(qx::gdi::WritePng(qx::gdi::Image{}, folder + "/empty.png"));
  EXPECT_FALSE(qx::gdi::WritePng(original, folder + "/no/such/folder.png"));
}

// FreeType faces need the machine's font files; without them the tests fail,
// naming the package.
std::string FindFont(const char* name) {
  for (const std::string& folder : qx::gdi::FontSearchFolders()) {
    std::string path = folder + "/" + name;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) return path;
  }
  return {};
}

TEST_F(RasterTest, FreeTypeMonospaceFaceGivesFixedCellsAndRealGlyphs) {
  std::string path = FindFont("DejaVuSansMono.ttf");
  if (path.empty()) GTEST_FAIL() << "DejaVuSansMono.ttf not found (Debian fonts-dejavu-core)";
  auto face = qx::gdi::LoadFontFile(path, u"");
  ASSERT_TRUE(face);
  EXPECT_EQ(face->Name(), u"DejaVu Sans Mono");
  EXPECT_TRUE(face->FixedPitch());
  LOGFONTW log{};
  log.lfHeight = -16;
  qx::gdi::FontMetrics metrics = face->Metrics(log);
  EXPECT_EQ(metrics.height - metrics.internalLeading, 16);
  EXPECT_EQ(metrics.averageWidth, metrics.maxWidth);
  EXPECT_GT(metrics.averageWidth, 6);
  EXPECT_LT(metrics.averageWidth, 12);
  for (WCHAR c : {u'i', u'M', u'W', u'.'}) EXPECT_EQ(face->Advance(c, metrics), metrics.averageWidth);
  log.lfWidth = 20;
  EXPECT_EQ(face->Metrics(log).averageWidth, 20);

  qx::gdi::RegisterFontFace(face);
  HDC dc = Surface(40, 40, kWhite);
  log.lfWidth = 0;
  std::char_traits<char16_t>::copy(log.lfFaceName, u"DejaVu Sans Mono", 16);
  HFONT font = CreateFontIndirect(&log);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  ASSERT_TRUE(TextOut(dc, 2, 2, u"A", 1));
  int ink = 0, gray = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      uint32_t pixel = Pixel(dc, x, y);
      if (pixel == 0) ++ink;
      else if (pixel != kWhite) ++gray;
      if (pixel != kWhite) {
        EXPECT_GE(x, 2);
        EXPECT_LT(x, 2 + metrics.averageWidth + 1);
        EXPECT_GE(y, 2);
        EXPECT_LT(y, 2 + metrics.height);
      }
    }
  EXPECT_GT(ink, 10);
  EXPECT_GT(gray, 0);  // smoothed edges
  SIZE size{};
  GetTextExtentPoint32(dc, u"AB", 2, &size);
  EXPECT_EQ(size.cx, 2 * metrics.averageWidth);
  SelectObject(dc, old);
  DeleteObject(font);
}

TEST_F(RasterTest, MissingGlyphsComeFromTheFallbackFace) {
  std::string mono = FindFont("DejaVuSansMono.ttf"), wide = FindFont("wqy-microhei.ttc");
  if (mono.empty() || wide.empty())
    GTEST_FAIL() << "DejaVuSansMono.ttf or wqy-microhei.ttc not found (fonts-dejavu-core, fonts-wqy-microhei)";
  auto face = qx::gdi::LoadFontFile(mono, u"Screen");
  auto cjk = qx::gdi::LoadFontFile(wide, u"");
  ASSERT_TRUE(face && cjk);
  EXPECT_EQ(face->Name(), u"Screen");
  LOGFONTW log{};
  log.lfHeight = -16;
  qx::gdi::FontMetrics metrics = face->Metrics(log);
  const WCHAR ideograph = 0x4E2D;
  EXPECT_TRUE(qx::gdi::AddFallbackFace(face, cjk));
  EXPECT_FALSE(qx::gdi::AddFallbackFace(face, face));
  // Dual width: the widest characters take two cells.
  metrics = face->Metrics(log);
  EXPECT_EQ(metrics.maxWidth, 2 * metrics.averageWidth);
  // A full-width ideograph is one em wide, far wider than a Latin cell.
  EXPECT_EQ(face->Advance(ideograph, metrics), metrics.height - metrics.internalLeading);
  std::vector<uint32_t> pixels(40 * 40, kWhite);
  qx::gdi::Raster raster{pixels.data(), 40, 40, 40, {0, 0, 40, 40}};
  face->DrawGlyph(raster, 0, 0, ideograph, 0, metrics);
  EXPECT_GT(std::count(pixels.begin(), pixels.end(), 0u), 10);
}

// A hinted glyph draws the same whatever its face drew before it: a face
// sets a size once for every glyph of that size, so no glyph's hinting may
// leave anything behind for the next. Each glyph is drawn by a face that
// drew nothing before, then by one face drawing every glyph a size at a
// time, forwards and backwards.
TEST_F(RasterTest, AHintedGlyphDrawsTheSameWhateverItsFaceDrewBeforeIt) {
  std::u16string ascii;
  for (char16_t c = u'!'; c <= u'~'; ++c) ascii += c;
  const struct {
    const char* file;
    std::u16string text;
  } files[] = {{"DejaVuSansMono.ttf", ascii + u"\u00e4\u00e9\u00df\u20ac\u2500\u2502\u250c\u2588"},
               {"DejaVuSans.ttf", ascii},
               {"wqy-microhei.ttc", u"\u4e2d\u6587\u5b57\u9ad4\u3042"}};
  const struct {
    LONG height, weight;
    BYTE italic;
  } sizes[] = {{-16, FW_NORMAL, 0}, {-11, FW_NORMAL, 0}, {-16, FW_BOLD, 0}, {-23, FW_NORMAL, 1}};
  constexpr int kSide = 48;
  const auto metrics = [&](const qx::gdi::FontFace& face, size_t size) {
    LOGFONTW log{};
    log.lfHeight = sizes[size].height;
    log.lfWeight = sizes[size].weight;
    log.lfItalic = sizes[size].italic;
    return face.Metrics(log);
  };
  const auto draw = [&](const qx::gdi::FontFace& face, size_t size, WCHAR c) {
    std::vector<uint32_t> pixels(kSide * kSide, kWhite);
    const qx::gdi::Raster raster{pixels.data(), kSide, kSide, kSide, RECT{0, 0, kSide, kSide}};
    face.DrawGlyph(raster, 10, 4, c, 0, metrics(face, size));
    return pixels;
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.file);
    const std::string path = FindFont(file.file);
    ASSERT_FALSE(path.empty()) << "not found; scripts/packages.txt installs it";
    std::map<std::pair<size_t, WCHAR>, std::vector<uint32_t>> alone;
    int inked = 0;
    for (size_t size = 0; size < std::size(sizes); ++size)
      for (WCHAR c : file.text) {
        auto face = qx::gdi::LoadFontFile(path, u"");
        ASSERT_TRUE(face);
        alone[{size, c}] = draw(*face, size, c);
        inked += std::count(alone[{size, c}].begin(), alone[{size, c}].end(), kWhite) < kSide * kSide;
      }
    EXPECT_EQ(inked, static_cast<int>(std::size(sizes) * file.text.size()));
    for (bool backwards : {false, true}) {
      auto face = qx::gdi::LoadFontFile(path, u"");
      ASSERT_TRUE(face);
      for (size_t size = 0; size < std::size(sizes); ++size)
        for (size_t i = 0; i < file.text.size(); ++i) {
          const WCHAR c = file.text[backwards ? file.text.size() - 1 - i : i];
          const std::vector<uint32_t>& expected = alone[{size, c}];
          EXPECT_TRUE(draw(*face, size, c) == expected)
              << "U+" << std::hex << static_cast<int>(c) << std::dec << " at " << sizes[size].height
              << (backwards ? " backwards" : "");
        }
    }
  }
}

TEST_F(RasterTest, UnreadableFontFilesAreReportedNotLoaded) {
  std::string folder = qx::test::MakeScratchFolder("fonts");
  std::ofstream(folder + "/broken.ttf") << "not a font";
  std::string error;
  EXPECT_FALSE(qx::gdi::LoadFontFile(folder + "/broken.ttf", u"", &error));
  EXPECT_NE(error.find("broken.ttf"), std::string::npos);
  EXPECT_FALSE(qx::gdi::LoadFontFile(folder + "/missing.ttf", u"", &error));
  // Faces still resolve to the built-in ones.
  LOGFONTW log{};
  log.lfHeight = -12;
  std::char_traits<char16_t>::copy(log.lfFaceName, u"Courier New", 11);
  HFONT font = CreateFontIndirect(&log);
  ASSERT_TRUE(font);
  DeleteObject(font);
}

TEST_F(RasterTest, MachineFontsAnswerToTheDeviceFaceNames) {
  if (FindFont("DejaVuSansMono.ttf").empty()) GTEST_FAIL() << "DejaVuSansMono.ttf not found (Debian fonts-dejavu-core)";
  std::vector<std::string> lines;
  static std::vector<std::string>* sink = &lines;
  int registered = qx::gdi::RegisterMachineFonts([](const char* line) { sink->push_back(line); });
  EXPECT_GE(registered, 2);
  bool courier = false, dejavu = false;
  for (const auto& face : qx::gdi::FontFaces()) {
    if (face->Name() == u"Courier New") courier = face->FixedPitch();
    if (face->Name() == u"DejaVu Sans Mono") dejavu = true;
  }
  EXPECT_TRUE(courier);
  EXPECT_TRUE(dejavu);
}

}  // namespace

namespace {

// Cells of 6 x 10 pixels: a character draws a diagonal of ink inside its
// box, and 'S' one pixel more, in the first column of the next cell.
class SpillFace : public FixedMetricsFace {
 public:
  SpillFace() : FixedMetricsFace(u"Spill", 6) {}
  void DrawGlyph(const qx::gdi::Raster& target, int x, int y, WCHAR c, uint32_t pixel,
                 const qx::gdi::FontMetrics&) const override {
    if (c == u' ') return;
    for (int i = 0; i < 6; ++i) target.Put(x + i, y + i + (c & 3), pixel);
    if (c == u'S') target.Put(x + 6, y + 3, pixel);
  }
};

}  // namespace

// Text on its paper is drawn from cells kept per character and colours:
// the pixels are those of filling and drawing each glyph, also the second
// time (from the kept cells), and ink that leaves a cell stays where the
// glyph put it.
TEST_F(RasterTest, KeptCellsDrawWhatTheGlyphsDraw) {
  qx::gdi::RegisterFontFace(std::make_shared<SpillFace>());
  LOGFONTW log{};
  std::char_traits<char16_t>::copy(log.lfFaceName, u"Spill", 6);
  HFONT font = CreateFontIndirect(&log);
  // With a glyph that leaves its cell, and without (every cell kept).
  for (const std::u16string text : {u"ASAB SA", u"AB BAAB"}) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    const int width = 6 * static_cast<int>(text.size());
    auto prepare = [&](HDC dc) {
      SelectObject(dc, font);
      SetTextColor(dc, RGB(0, 0, 255));
      SetBkColor(dc, RGB(255, 255, 0));
    };
    // What the glyphs draw: the box filled (or each cell just before its
    // glyph), then each glyph on it.
    HDC filledFirst = Surface(width + 4, 14, kWhite);
    HDC cellByCell = Surface(width + 4, 14, kWhite);
    prepare(filledFirst);
    prepare(cellByCell);
    HBRUSH paper = CreateSolidBrush(RGB(255, 255, 0));
    RECT box{2, 2, 2 + width, 12};
    FillRect(filledFirst, &box, paper);
    SetBkMode(filledFirst, TRANSPARENT);
    SetBkMode(cellByCell, TRANSPARENT);
    for (size_t i = 0; i < text.size(); ++i) {
      RECT cell{2 + 6 * static_cast<int>(i), 2, 8 + 6 * static_cast<int>(i), 12};
      FillRect(cellByCell, &cell, paper);
      TextOut(filledFirst, cell.left, 2, &text[i], 1);
      TextOut(cellByCell, cell.left, 2, &text[i], 1);
    }
    DeleteObject(paper);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      HDC opaqueBox = Surface(width + 4, 14, kWhite);
      HDC opaqueCells = Surface(width + 4, 14, kWhite);
      prepare(opaqueBox);
      prepare(opaqueCells);
      SetBkMode(opaqueCells, OPAQUE);
      ASSERT_TRUE(ExtTextOut(opaqueBox, 2, 2, ETO_OPAQUE | ETO_CLIPPED, &box, text.c_str(),
                             static_cast<UINT>(text.size()), nullptr));
      ASSERT_TRUE(ExtTextOut(opaqueCells, 2, 2, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr));
      for (int y = 0; y < 14; ++y)
        for (int x = 0; x < width + 4; ++x) {
          ASSERT_EQ(Pixel(opaqueBox, x, y), Pixel(filledFirst, x, y)) << x << "," << y;
          ASSERT_EQ(Pixel(opaqueCells, x, y), Pixel(cellByCell, x, y)) << x << "," << y;
        }
      if (text[1] != u'S') continue;
      // The 'S' ink in the next cell: kept in the box, covered cell by cell.
      EXPECT_EQ(Pixel(opaqueBox, 2 + 12, 2 + 3), kBlue);
      EXPECT_NE(Pixel(opaqueCells, 2 + 12, 2 + 3), kBlue);
    }
  }
  DeleteObject(font);
}

// A face whose glyph of each letter puts one pixel of ink at its own place
// around or inside its 6 x 10 cell.
class StrayInkFace : public FixedMetricsFace {
 public:
  struct Stray {
    WCHAR letter;
    int x, y;  // from the cell's top-left corner
  };
  static constexpr Stray kStrays[] = {
      {u'a', 0, 0},   {u'b', 5, 9},   {u'c', 5, 0},  {u'd', 0, 9},  {u'e', -1, 4}, {u'f', 6, 4},  {u'g', 2, -1},
      {u'h', 2, 10},  {u'i', -1, -1}, {u'j', 6, 10}, {u'k', -3, 9}, {u'l', 8, 0},  {u'm', 0, 12}, {u'n', 5, -3},
  };
  StrayInkFace() : FixedMetricsFace(u"Stray", 6) {}
  void DrawGlyph(const qx::gdi::Raster& target, int x, int y, WCHAR c, uint32_t pixel,
                 const qx::gdi::FontMetrics&) const override {
    for (const Stray& stray : kStrays)
      if (stray.letter == c) target.Put(x + stray.x, y + stray.y, pixel);
  }
};

// A glyph is kept as a cell only when all its ink lies inside the cell:
// ink one pixel past any side or corner, or further, stays where the glyph
// put it, drawn the first time and again from what was kept.
TEST_F(RasterTest, InkPastAnySideOfItsCellKeepsItsPlace) {
  qx::gdi::RegisterFontFace(std::make_shared<StrayInkFace>());
  LOGFONTW log{};
  std::char_traits<char16_t>::copy(log.lfFaceName, u"Stray", 6);
  HFONT font = CreateFontIndirect(&log);
  constexpr int kX = 8, kY = 6;
  for (const StrayInkFace::Stray& stray : StrayInkFace::kStrays) {
    SCOPED_TRACE(static_cast<char>(stray.letter));
    for (int round = 0; round < 2; ++round) {
      HDC dc = Surface(kX + 16, kY + 18, kWhite);
      SelectObject(dc, font);
      SetTextColor(dc, RGB(0, 0, 255));
      SetBkColor(dc, RGB(255, 255, 0));
      const RECT box{kX - 4, kY - 4, kX + 10, kY + 14};
      ASSERT_TRUE(ExtTextOut(dc, kX, kY, ETO_OPAQUE | ETO_CLIPPED, &box, &stray.letter, 1, nullptr));
      EXPECT_EQ(Pixel(dc, kX + stray.x, kY + stray.y), kBlue) << "round " << round;
      int inked = 0;
      for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) inked += Pixel(dc, x, y) == kBlue;
      EXPECT_EQ(inked, 1) << "round " << round;
    }
  }
  DeleteObject(font);
}

// A plain copy of the same size takes whole rows; what falls outside the
// destination's bitmap, or comes from outside the source, is left alone.
TEST_F(RasterTest, APlainCopyKeepsInsideBothBitmaps) {
  HDC source = Surface(6, 6, kRed);
  Put(source, 2, 3, kGreen);
  HDC dest = Surface(5, 10, kWhite);
  ASSERT_TRUE(BitBlt(dest, 1, 1, 6, 6, source, 0, 0, SRCCOPY));
  EXPECT_EQ(Pixel(dest, 0, 1), kWhite);
  EXPECT_EQ(Pixel(dest, 1, 1), kRed);
  EXPECT_EQ(Pixel(dest, 3, 4), kGreen);
  EXPECT_EQ(Pixel(dest, 4, 6), kRed);
  EXPECT_EQ(Pixel(dest, 1, 7), kWhite);  // below the copy
  HDC other = Surface(8, 8, kWhite);
  ASSERT_TRUE(BitBlt(other, 0, 0, 8, 8, source, -1, 3, SRCCOPY));
  EXPECT_EQ(Pixel(other, 0, 0), kWhite);  // source column -1
  EXPECT_EQ(Pixel(other, 3, 0), kGreen);  // source (2, 3)
  EXPECT_EQ(Pixel(other, 1, 2), kRed);    // source (0, 5)
  EXPECT_EQ(Pixel(other, 1, 3), kWhite);  // source row 6
  EXPECT_EQ(Pixel(other, 7, 0), kWhite);  // source column 6
}

// Rows of every width up to past two vector steps, at every start within a
// step, land exactly: each pixel from its own source pixel, and not one
// beyond the copy's edges changed.
TEST_F(RasterTest, APlainCopyOfEveryWidthAndStartTakesExactlyItsPixels) {
  constexpr int kWidth = 48, kHeight = 3;
  std::vector<uint32_t> pattern(static_cast<size_t>(kWidth) * kHeight);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  HDC source = CreateCompatibleDC(nullptr);
  SelectObject(source, CreateBitmap(kWidth, kHeight, 1, 32, pattern.data()));
  dcs_.push_back(source);
  for (int width = 1; width <= 40; ++width) {
    for (int left = 0; left < 8; ++left) {
      HDC dest = Surface(kWidth, kHeight + 2, kWhite);
      ASSERT_TRUE(BitBlt(dest, left, 1, width, kHeight, source, 7 - left, 0, SRCCOPY));
      for (int y = 0; y < kHeight + 2; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const bool copied = y >= 1 && y <= kHeight && x >= left && x < left + width;
          const uint32_t wanted = copied ? pattern[static_cast<size_t>(y - 1) * kWidth + (x - left + 7 - left)] : kWhite;
          ASSERT_EQ(Pixel(dest, x, y), wanted) << "width " << width << ", left " << left << ", at " << x << "," << y;
        }
    }
  }
}

namespace {

// Cells of 6 x 10 pixels whose ink differs from character to character
// and stays inside the cell.
class PatternFace : public FixedMetricsFace {
 public:
  PatternFace() : FixedMetricsFace(u"Pattern", 6) {}
  void DrawGlyph(const qx::gdi::Raster& target, int x, int y, WCHAR c, uint32_t pixel,
                 const qx::gdi::FontMetrics&) const override {
    if (c == u' ') return;
    for (int i = 0; i < 6; ++i) {
      target.Put(x + i, y + (c + 3 * i) % 10, pixel);
      target.Put(x + c % 6, y + (c / 6 + i) % 10, pixel);
    }
  }
};

}  // namespace

// A screen's runs of cells are drawn from kept cells a pixel row at a
// time: what a run draws is what filling its box and drawing each glyph on
// that paper draws, for any colours (more pairs than are kept at hand),
// narrow and wide cells, characters beyond Latin-1, runs cut by the
// bitmap's edges, drawn again from the kept cells, and runs drawn while the
// kept cells are emptied to make room.
TEST_F(RasterTest, RunsOfKeptCellsDrawWhatEachGlyphDrawsOnItsPaper) {
  qx::gdi::RegisterFontFace(std::make_shared<PatternFace>());
  LOGFONTW log{};
  std::char_traits<char16_t>::copy(log.lfFaceName, u"Pattern", 8);
  HFONT font = CreateFontIndirect(&log);
  constexpr int kWidth = 128, kHeight = 14;
  HDC run = Surface(kWidth, kHeight, kWhite);
  HDC expected = Surface(kWidth, kHeight, kWhite);
  SelectObject(run, font);
  SelectObject(expected, font);
  SetBkMode(expected, TRANSPARENT);
  const RECT whole{0, 0, kWidth, kHeight};
  // Draws the run both ways and says where the two differ first.
  // `margin`: the rectangle to fill reaches that far beyond the run's cells.
  const auto compare = [&](const std::u16string& text, const std::vector<int>& advances, int x, COLORREF ink,
                           COLORREF paper, int margin = 0) -> std::string {
    FillRect(run, &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FillRect(expected, &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    std::vector<int> at;
    int right = x;
    for (size_t i = 0; i < text.size(); ++i) {
      at.push_back(right);
      right += advances.empty() ? 6 : advances[i];
    }
    const RECT box{x - margin, 2 - margin, right + margin, 12 + margin};
    SetTextColor(run, ink);
    SetBkColor(run, paper);
    ExtTextOut(run, x, 2, ETO_OPAQUE | ETO_CLIPPED, &box, text.c_str(), static_cast<UINT>(text.size()),
               advances.empty() ? nullptr : advances.data());
    HBRUSH brush = CreateSolidBrush(paper);
    FillRect(expected, &box, brush);
    DeleteObject(brush);
    SetTextColor(expected, ink);
    for (size_t i = 0; i < text.size(); ++i) TextOut(expected, at[i], 2, &text[i], 1);
    qx::gdi::Image drawn, wanted;
    if (!qx::gdi::CaptureDc(run, drawn) || !qx::gdi::CaptureDc(expected, wanted)) return "no pixels";
    for (int y = 0; y < kHeight; ++y)
      for (int px = 0; px < kWidth; ++px)
        if (drawn.At(px, y) != wanted.At(px, y)) return "differs at " + std::to_string(px) + "," + std::to_string(y);
    return "";
  };
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<int> advances;
    int x;
    int margin = 0;
  };
  const Case cases[] = {
      {"narrow cells", u"Hello, world 09", {}, 2},
      {"ten cells", u"Hello 2009", {}, 2},
      {"eight cells", u"Hi, 2009", {}, 2},
      {"a rectangle wider and taller than the cells", u"Hello", {}, 4, 2},
      {"beyond Latin-1", u"a\u00e9\u0416\u4e00\u00ff\u0100z", {}, 2},
      {"wide cells", u"A\u4e00B\u4e01C", {6, 12, 6, 12, 6}, 2},
      {"cut by the right edge", u"ABCDEFGH", {}, 104},
      {"cut by the left edge", u"ABCDEFGH", {}, -9},
      // Pixel rows that are paper in every cell of the run are filled.
      {"spaces only", u"         ", {}, 2},
      {"one letter, rows 0 and 9 paper in each cell", u"HHHHHHHHH", {}, 2},
      {"the same letter around spaces", u"HH  H HHH", {}, 2, 1},
      {"paper rows cut by the right edge", u"HH HH HH", {}, 104},
      // Cells of each width copied a row at a time in fixed-size moves.
      {"cells 7 wide", u"Hab, 2009", {7, 7, 7, 7, 7, 7, 7, 7, 7}, 2},
      {"cells 8 wide", u"Hab, 2009", {8, 8, 8, 8, 8, 8, 8, 8, 8}, 2},
      {"cells 9 wide", u"Hab, 2009", {9, 9, 9, 9, 9, 9, 9, 9, 9}, 2},
      {"cells 10 wide", u"Hab, 2009", {10, 10, 10, 10, 10, 10, 10, 10, 10}, 2},
      {"cells 11 wide", u"Hab, 2009", {11, 11, 11, 11, 11, 11, 11, 11, 11}, 2},
      {"cells 12 wide", u"Hab, 2009", {12, 12, 12, 12, 12, 12, 12, 12, 12}, 2},
      {"cells 14 wide", u"Hab, 200", {14, 14, 14, 14, 14, 14, 14, 14}, 2},
      {"cells 16 wide", u"Hab, 20", {16, 16, 16, 16, 16, 16, 16}, 2},
      {"cells 10 wide, rows of paper", u"HHH HH  HH", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 2, 1},
      {"cells 16 wide, rows of paper", u"HH  HHH", {16, 16, 16, 16, 16, 16, 16}, 2},
      // Kept cells first, then a cell of another kind in the same run.
      {"new letters after kept ones", u"Hab, 2009XYZ", {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8}, 2},
      {"an advance that changes in the run", u"Hab, 2009", {8, 8, 8, 8, 9, 9, 9, 8, 8}, 2},
      {"beyond Latin-1 after kept cells", u"Hab\u0416c", {8, 8, 8, 8, 8}, 2},
      {"a mark of no advance after kept cells", u"Hab\u0301c", {8, 8, 8, 0, 8}, 2},
  };
  for (int round = 0; round < 2; ++round) {
    for (int pair = 0; pair < 20; ++pair) {
      const COLORREF ink = RGB(pair * 12, 255 - pair * 9, pair * 5);
      const COLORREF paper = RGB(255 - pair * 11, pair * 7, 128 + pair);
      for (const Case& c : cases)
        ASSERT_EQ(compare(c.text, c.advances, c.x, ink, paper, c.margin), "")
            << c.name << ", colours " << pair << ", round " << round;
    }
  }
  // New cells by the thousand, in runs of different lengths, so that the
  // kept cells run full in the middle of some run.
  for (int i = 0; i < 1500; ++i) {
    const std::u16string text = i % 3 ? u"QRSTUVW" : u"QRSTU";
    ASSERT_EQ(compare(text, {}, 2, RGB(i % 251, i / 251, 7), RGB(255, 255 - i % 13, i % 17)), "") << "run " << i;
  }
  DeleteObject(font);
}

// A fill covers exactly its rectangle, whatever its width and where it
// starts (a row is filled four pixels a store, then the rest one by one),
// and stops at the bitmap's edge.
TEST_F(RasterTest, AFillCoversExactlyItsRectangleAtEveryWidthAndOffset) {
  constexpr int kWidth = 24, kHeight = 3;
  HDC dc = Surface(kWidth, kHeight, kWhite);
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  const RECT whole{0, 0, kWidth, kHeight};
  for (int left = -2; left < 6; ++left)
    for (int width = 0; width <= kWidth; ++width) {
      SCOPED_TRACE(testing::Message() << "from " << left << ", " << width << " wide");
      FillRect(dc, &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      const RECT area{left, 1, left + width, 2};
      ASSERT_TRUE(FillRect(dc, &area, brush));
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const bool inside = y == 1 && x >= left && x < left + width;
          ASSERT_EQ(Pixel(dc, x, y), inside ? kBlue : kWhite) << x << "," << y;
        }
    }
  DeleteObject(brush);
}
