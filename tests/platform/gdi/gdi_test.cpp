#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/display/display.h"
#include "platform/windows.h"
#include "tests/platform/gdi/fixed_metrics_face.h"
#include "tests/support/device_test.h"

namespace {

class GdiTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    qx::gdi::ResetForTest();
    dc_ = CreateCompatibleDC(nullptr);
  }
  void TearDown() override {
    DeleteDC(dc_);
    qx::gdi::ResetForTest();
    DeviceTest::TearDown();
  }

  HFONT Font(LONG height, const char16_t* face, LONG width = 0, BYTE pitch = 0) {
    LOGFONTW log{};
    log.lfHeight = height;
    log.lfWidth = width;
    log.lfPitchAndFamily = pitch;
    std::char_traits<char16_t>::copy(log.lfFaceName, face, std::char_traits<char16_t>::length(face));
    return CreateFontIndirectW(&log);
  }

  TEXTMETRICW Metric(HFONT font) {
    HGDIOBJ previous = SelectObject(dc_, font);
    TEXTMETRICW tm{};
    EXPECT_TRUE(GetTextMetricsW(dc_, &tm));
    SelectObject(dc_, previous);
    return tm;
  }

  HDC dc_ = nullptr;
};

TEST_F(GdiTest, FontMetricsFollowTheLogicalFontArithmetically) {
  struct Case {
    LONG height, width;
    const char16_t* face;
    LONG cell, ascent, average, maximum;
    bool variable;
  } cases[] = {
      {-13, 0, u"Courier New", 15, 12, 7, 7, false},  // character height 13, leading 2
      {-11, 0, u"Tahoma", 12, 10, 6, 9, true},
      {14, 0, u"Courier New", 14, 12, 6, 6, false},   // positive: the cell height
      {-12, 3, u"Courier New", 14, 12, 3, 3, false},  // an explicit width wins
      {-12, 0, u"No Such Face", 14, 12, 6, 9, true},  // unknown: the variable default
  };
  for (const Case& c : cases) {
    HFONT font = Font(c.height, c.face, c.width);
    TEXTMETRICW tm = Metric(font);
    EXPECT_EQ(tm.tmHeight, c.cell) << c.height;
    EXPECT_EQ(tm.tmAscent, c.ascent) << c.height;
    EXPECT_EQ(tm.tmAveCharWidth, c.average) << c.height;
    EXPECT_EQ(tm.tmMaxCharWidth, c.maximum) << c.height;
    EXPECT_EQ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) != 0, c.variable) << c.height;
    EXPECT_TRUE(DeleteObject(font));
  }
}

TEST_F(GdiTest, TextExtentsAddAdvances) {
  HFONT fixed = Font(-12, u"Courier New"), variable = Font(-12, u"Tahoma");
  SIZE size;
  SelectObject(dc_, fixed);
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"Wil", 3, &size));
  EXPECT_EQ(size.cx, 18);
  EXPECT_EQ(size.cy, 14);
  SelectObject(dc_, variable);
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"Wil", 3, &size));
  EXPECT_EQ(size.cx, 9 + 3 + 3);  // wide W, narrow i and l
  int fit = 0, dx[3];
  ASSERT_TRUE(GetTextExtentExPointW(dc_, u"Wil", 3, 12, &fit, dx, &size));
  EXPECT_EQ(fit, 2);
  EXPECT_EQ(dx[2], 15);
  WCHAR face[LF_FACESIZE];
  EXPECT_EQ(GetTextFaceW(dc_, LF_FACESIZE, face), 6);
  EXPECT_EQ(std::u16string(face), u"Tahoma");
  SelectObject(dc_, GetStockObject(SYSTEM_FONT));
  DeleteObject(fixed);
  DeleteObject(variable);
}

TEST_F(GdiTest, DrawTextMeasuresWrapsAndTakesPrefixes) {
  HFONT font = Font(-12, u"Courier New");  // 6 by 14 cells
  SelectObject(dc_, font);
  struct Case {
    const char16_t* text;
    UINT format;
    LONG width, right, bottom;
  } cases[] = {
      {u"&File", DT_SINGLELINE, 100, 24, 14},           // the prefix mark takes no room
      {u"&&", DT_SINGLELINE, 100, 6, 14},
      {u"&File", DT_SINGLELINE | DT_NOPREFIX, 100, 30, 14},
      {u"one two three", DT_WORDBREAK, 48, 42, 28},      // "one two" / "three"
      {u"a\nbb\r\nccc", 0, 100, 18, 42},                  // line feeds break
      {u"unbreakable", DT_WORDBREAK, 30, 66, 14},         // a long word stays whole
      {u"unbreakable", DT_WORDBREAK | DT_EDITCONTROL, 30, 30, 42},  // unless laid out as an edit: "unbre" "akabl" "e"
      {u"to /a/long/path", DT_WORDBREAK | DT_EDITCONTROL, 42, 42, 42},  // "to" / "/a/long" / "/path"
      {u"", 0, 100, 0, 14},
  };
  for (const Case& c : cases) {
    RECT rect{0, 0, c.width, 0};
    int height = DrawTextW(dc_, c.text, -1, &rect, c.format | DT_CALCRECT);
    EXPECT_EQ(rect.right, c.right) << static_cast<int>(c.text[0]);
    EXPECT_EQ(rect.bottom, c.bottom) << static_cast<int>(c.text[0]);
    EXPECT_EQ(height, c.bottom);
  }
  SelectObject(dc_, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
}

TEST_F(GdiTest, MemoryDcDrawsIntoItsBitmap) {
  HBITMAP bitmap = CreateCompatibleBitmap(dc_, 20, 10);
  ASSERT_NE(bitmap, nullptr);
  HGDIOBJ previous = SelectObject(dc_, bitmap);
  ASSERT_NE(previous, nullptr);
  RECT all{0, 0, 20, 10}, part{5, 2, 8, 4};
  EXPECT_TRUE(FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  EXPECT_TRUE(FillRect(dc_, &part, red));
  EXPECT_EQ(GetPixel(dc_, 5, 2), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc_, 7, 3), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc_, 8, 3), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc_, 20, 0), CLR_INVALID);  // outside
  // System colour indexes plus one stand for brushes, as window classes use them.
  EXPECT_TRUE(FillRect(dc_, &part, reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOWTEXT + 1))));
  EXPECT_EQ(GetPixel(dc_, 6, 3), GetSysColor(COLOR_WINDOWTEXT));
  // A selected object cannot be deleted; after deselecting it can.
  SelectObject(dc_, red);
  EXPECT_FALSE(DeleteObject(red));
  SelectObject(dc_, GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_FALSE(DeleteObject(red));  // stale
  BITMAP info{};
  EXPECT_EQ(GetObjectW(bitmap, sizeof(info), &info), static_cast<int>(sizeof(info)));
  EXPECT_EQ(info.bmWidth, 20);
  SelectObject(dc_, previous);
  EXPECT_TRUE(DeleteObject(bitmap));
}

// A bitmap made in a colour holds what a compatible bitmap filled whole
// with a solid brush of that colour holds, pixel for pixel.
TEST_F(GdiTest, AFilledBitmapIsACompatibleOneFilledWhole) {
  struct Case {
    int width, height;
    COLORREF color;
  } cases[] = {{20, 10, RGB(0, 0, 128)}, {7, 3, RGB(255, 255, 255)}, {1, 1, RGB(1, 2, 3)},
               {0, 0, RGB(0, 0, 0)}, {645, 26, 0xFF102030}};
  for (const Case& c : cases) {
    HBITMAP filled = qx::gdi::CreateFilledBitmap(dc_, c.width, c.height, c.color);
    HBITMAP cleared = CreateCompatibleBitmap(dc_, c.width, c.height);
    ASSERT_NE(filled, nullptr);
    ASSERT_NE(cleared, nullptr);
    HGDIOBJ previous = SelectObject(dc_, cleared);
    HBRUSH brush = CreateSolidBrush(c.color);
    RECT all{0, 0, c.width, c.height};
    FillRect(dc_, &all, brush);
    SelectObject(dc_, previous);
    DeleteObject(brush);
    BITMAP a{}, b{};
    ASSERT_TRUE(GetObjectW(filled, sizeof a, &a));
    ASSERT_TRUE(GetObjectW(cleared, sizeof b, &b));
    EXPECT_EQ(a.bmWidth, b.bmWidth);
    EXPECT_EQ(a.bmHeight, b.bmHeight);
    EXPECT_EQ(a.bmBitsPixel, b.bmBitsPixel);
    EXPECT_EQ(0, std::memcmp(a.bmBits, b.bmBits, static_cast<size_t>(a.bmWidthBytes) * a.bmHeight))
        << c.width << "x" << c.height;
    DeleteObject(filled);
    DeleteObject(cleared);
  }
  EXPECT_EQ(qx::gdi::CreateFilledBitmap(nullptr, 4, 4, 0), nullptr);
}

TEST_F(GdiTest, OnePixelDashedPensFillTheirGapsOnlyWhenOpaque) {
  HBITMAP bitmap = CreateCompatibleBitmap(dc_, 60, 3);
  HGDIOBJ previous = SelectObject(dc_, bitmap);
  RECT all{0, 0, 60, 3};
  FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HPEN dashed = CreatePen(PS_DASH, 1, RGB(255, 0, 255));
  HGDIOBJ oldPen = SelectObject(dc_, dashed);
  SetBkColor(dc_, RGB(0, 0, 0));
  SetBkMode(dc_, OPAQUE);
  MoveToEx(dc_, 0, 0, nullptr);
  LineTo(dc_, 60, 0);
  SetBkMode(dc_, TRANSPARENT);
  MoveToEx(dc_, 0, 1, nullptr);
  LineTo(dc_, 60, 1);
  // 18 pixels of dash, 6 of gap, again and again.
  for (int x : {0, 17, 24, 41, 48}) {
    EXPECT_EQ(GetPixel(dc_, x, 0), RGB(255, 0, 255)) << x;
    EXPECT_EQ(GetPixel(dc_, x, 1), RGB(255, 0, 255)) << x;
  }
  for (int x : {18, 23, 42, 47}) {
    EXPECT_EQ(GetPixel(dc_, x, 0), RGB(0, 0, 0)) << x;
    EXPECT_EQ(GetPixel(dc_, x, 1), RGB(255, 255, 255)) << x;
  }
  // The pattern runs on round a polyline's corner; a wide pen is solid.
  const POINT corner[] = {{0, 2}, {20, 2}, {20, 2}};
  SetBkMode(dc_, OPAQUE);
  Polyline(dc_, corner, 2);
  EXPECT_EQ(GetPixel(dc_, 19, 2), RGB(0, 0, 0));
  // A rectangle's edges are dashed the same way, round its corners.
  RECT clear{0, 0, 60, 3};
  FillRect(dc_, &clear, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SelectObject(dc_, GetStockObject(NULL_BRUSH));
  Rectangle(dc_, 0, 0, 30, 3);
  EXPECT_EQ(GetPixel(dc_, 17, 0), RGB(255, 0, 255));
  EXPECT_EQ(GetPixel(dc_, 18, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc_, 29, 1), RGB(255, 0, 255)) << "the right edge goes on with the pattern";
  EXPECT_EQ(GetPixel(dc_, 15, 1), RGB(255, 255, 255)) << "the inside is left";
  SelectObject(dc_, oldPen);
  DeleteObject(dashed);
  HPEN wide = CreatePen(PS_DASH, 2, RGB(0, 255, 0));
  oldPen = SelectObject(dc_, wide);
  MoveToEx(dc_, 0, 0, nullptr);
  LineTo(dc_, 30, 0);
  EXPECT_EQ(GetPixel(dc_, 20, 0), RGB(0, 255, 0));
  SelectObject(dc_, oldPen);
  DeleteObject(wide);
  SelectObject(dc_, previous);
  DeleteObject(bitmap);
}

// A solid line leaves its end point out whichever way it runs, level,
// upright or slanting, and stops at the bitmap's edge.
TEST_F(GdiTest, SolidLinesLeaveTheirEndPointOutInEveryDirection) {
  HBITMAP bitmap = CreateCompatibleBitmap(dc_, 12, 12);
  HGDIOBJ previous = SelectObject(dc_, bitmap);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc_, pen);
  struct Case {
    POINT from, to;
  };
  for (const Case& c : {Case{{2, 5}, {9, 5}}, Case{{9, 5}, {2, 5}}, Case{{5, 2}, {5, 9}}, Case{{5, 9}, {5, 2}},
                        Case{{2, 2}, {9, 9}}, Case{{4, 4}, {4, 4}}, Case{{-3, 6}, {20, 6}}}) {
    RECT all{0, 0, 12, 12};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    MoveToEx(dc_, c.from.x, c.from.y, nullptr);
    LineTo(dc_, c.to.x, c.to.y);
    int steps = std::max(std::abs(c.to.x - c.from.x), std::abs(c.to.y - c.from.y));
    std::string expected(144, '.'), drawn(144, '.');
    for (int i = 0; i < steps; ++i) {
      const int x = c.from.x + (c.to.x - c.from.x) * i / steps, y = c.from.y + (c.to.y - c.from.y) * i / steps;
      if (x >= 0 && x < 12 && y >= 0 && y < 12) expected[static_cast<size_t>(y * 12 + x)] = '#';
    }
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x)
        if (GetPixel(dc_, x, y) == RGB(255, 0, 0)) drawn[static_cast<size_t>(y * 12 + x)] = '#';
    EXPECT_EQ(drawn, expected) << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y;
  }
  SelectObject(dc_, oldPen);
  DeleteObject(pen);
  SelectObject(dc_, previous);
  DeleteObject(bitmap);
}

TEST_F(GdiTest, TextOutputDrawsGlyphBoxesInTheTextColour) {
  HBITMAP bitmap = CreateCompatibleBitmap(dc_, 40, 20);
  SelectObject(dc_, bitmap);
  HFONT font = Font(-12, u"Courier New");
  SelectObject(dc_, font);
  SetTextColor(dc_, RGB(0, 0, 255));
  SetBkColor(dc_, RGB(0, 255, 0));
  EXPECT_TRUE(TextOutW(dc_, 0, 0, u"A ", 2));
  EXPECT_EQ(GetPixel(dc_, 1, 2), RGB(0, 0, 255));  // the glyph box's corner
  EXPECT_EQ(GetPixel(dc_, 8, 5), RGB(0, 255, 0));  // the blank cell, opaque
  SetBkMode(dc_, TRANSPARENT);
  RECT rect{20, 0, 40, 14};
  EXPECT_TRUE(ExtTextOutW(dc_, 20, 0, ETO_OPAQUE, &rect, u"", 0, nullptr));
  EXPECT_EQ(GetPixel(dc_, 30, 5), RGB(0, 255, 0));
  SelectObject(dc_, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  DeleteDC(dc_);
  dc_ = CreateCompatibleDC(nullptr);
  DeleteObject(bitmap);
}

TEST_F(GdiTest, WindowDcPaintsIntoTheDisplaysSurface) {
  qx::display::Use(qx::display::MakeHeadless(240, 320));
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"GdiTestWindow";
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
  ASSERT_TRUE(RegisterClassW(&wc));
  HWND top = CreateWindowExW(0, u"GdiTestWindow", u"", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExW(0, u"GdiTestWindow", u"", WS_CHILD | WS_VISIBLE, 20, 30, 10, 10, top, nullptr, nullptr, nullptr);
  ASSERT_TRUE(child);
  HDC dc = GetDC(child);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  RECT big{-5, -5, 50, 50};
  FillRect(dc, &big, blue);  // clipped to the child
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(WindowFromDC(dc), child);
  ReleaseDC(child, dc);
  HDC topDc = GetDC(top);
  EXPECT_EQ(GetPixel(topDc, 20, 30), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(topDc, 19, 30), 0u);
  EXPECT_EQ(GetPixel(topDc, 30, 30), 0u);  // right of the child
  ReleaseDC(top, topDc);
  DeleteObject(blue);
  // Painting through BeginPaint erases with the class brush.
  InvalidateRect(top, nullptr, TRUE);
  qx::window::PumpUntilIdle();
  topDc = GetDC(top);
  EXPECT_EQ(GetPixel(topDc, 50, 50), RGB(255, 255, 255));
  ReleaseDC(top, topDc);
}

TEST_F(GdiTest, DeviceCapsAndStockObjects) {
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 16);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), GetSystemMetrics(SM_CXSCREEN));
  qx::gdi::SetScreenBitsPerPixel(2);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 2);
  EXPECT_EQ(GetDeviceCaps(screen, NUMCOLORS), 4);
  EXPECT_EQ(GetPixel(screen, 0, 0), CLR_INVALID);  // the screen DC draws nowhere
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 0);  // released
  EXPECT_EQ(GetStockObject(BLACK_BRUSH), GetStockObject(BLACK_BRUSH));
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));  // stays
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
  EXPECT_EQ(GetObjectType(GetStockObject(DEFAULT_GUI_FONT)), static_cast<DWORD>(OBJ_FONT));
  EXPECT_EQ(GetObjectType(dc_), static_cast<DWORD>(OBJ_MEMDC));
  EXPECT_EQ(GetStockObject(99), nullptr);
}

int CollectFaces(const LOGFONTW* font, const TEXTMETRICW* metric, DWORD type, LPARAM lParam) {
  auto* names = reinterpret_cast<std::vector<std::u16string>*>(lParam);
  names->push_back(font->lfFaceName);
  return names->size() < 2 ? 1 : 0;
}

class FixedFace : public FixedMetricsFace {
 public:
  explicit FixedFace(std::u16string name = u"Courier") : FixedMetricsFace(std::move(name), 5) {}
};

TEST_F(GdiTest, FacesAreEnumeratedAndPluggable) {
  std::vector<std::u16string> names;
  EXPECT_EQ(EnumFontFamiliesW(dc_, nullptr, CollectFaces, reinterpret_cast<LPARAM>(&names)), 0);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Courier New", u"Tahoma"}));
  qx::gdi::RegisterFontFace(std::make_shared<FixedFace>());
  names.clear();
  EXPECT_EQ(EnumFontFamiliesW(dc_, u"courier", CollectFaces, reinterpret_cast<LPARAM>(&names)), 1);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Courier"}));
  HFONT font = Font(-30, u"Courier");
  EXPECT_EQ(Metric(font).tmHeight, 10);  // the plugged face decides
  DeleteObject(font);
}

TEST_F(GdiTest, StockFontsTakeAFaceRegisteredAfterThem) {
  // A DC made before the machine's faces came (a static initialiser's)
  // made the stock fonts with the built-in face.
  HFONT stock = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  const LONG builtIn = Metric(stock).tmHeight;
  ASSERT_NE(builtIn, 10);
  qx::gdi::RegisterFontFace(std::make_shared<FixedFace>(u"Tahoma"));
  EXPECT_EQ(Metric(stock).tmHeight, 10) << "the stock font draws with the registered face";
  EXPECT_EQ(Metric(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))).tmHeight, 10);
  qx::gdi::ResetForTest();
  EXPECT_EQ(Metric(stock).tmHeight, builtIn) << "and with the built-in one again after a reset";
}

// A DC that already holds a stock font draws with a face registered under
// its name afterwards.
TEST_F(GdiTest, AFaceRegisteredLaterServesTheStockFonts) {
  HGDIOBJ stock = GetStockObject(SYSTEM_FIXED_FONT);
  HGDIOBJ before = SelectObject(dc_, stock);
  TEXTMETRICW builtIn{};
  GetTextMetricsW(dc_, &builtIn);
  ASSERT_NE(builtIn.tmHeight, 10);
  qx::gdi::RegisterFontFace(std::make_shared<FixedFace>(u"Courier New"));
  TEXTMETRICW plugged{};
  GetTextMetricsW(dc_, &plugged);
  EXPECT_EQ(plugged.tmHeight, 10);
  qx::gdi::ResetForTest();
  TEXTMETRICW reset{};
  GetTextMetricsW(dc_, &reset);
  EXPECT_EQ(reset.tmHeight, builtIn.tmHeight);
  SelectObject(dc_, before);
}

// A handle is taken for what it is: each kind of DC and object answers as
// itself, and a handle of another kind (a kernel event, a DC where an
// object is wanted, an object where a DC is, a deleted one) is refused as
// an invalid handle, never used as the wrong thing.
TEST_F(GdiTest, EveryHandleAnswersAsItsOwnKindAndOthersAreRefused) {
  HDC screen = GetDC(nullptr);
  HGDIOBJ pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  HGDIOBJ brush = CreateSolidBrush(RGB(4, 5, 6));
  HGDIOBJ font = Font(-12, u"Courier New");
  HGDIOBJ bitmap = CreateCompatibleBitmap(dc_, 4, 4);
  HGDIOBJ region = CreateRectRgn(0, 0, 2, 2);
  HGDIOBJ deleted = CreateSolidBrush(RGB(7, 8, 9));
  DeleteObject(deleted);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  struct Case {
    const char* name;
    HGDIOBJ handle;
    DWORD type;  // 0: refused
  };
  const Case cases[] = {{"memory DC", dc_, OBJ_MEMDC},   {"screen DC", screen, OBJ_DC},  {"pen", pen, OBJ_PEN},
                        {"brush", brush, OBJ_BRUSH},      {"font", font, OBJ_FONT},        {"bitmap", bitmap, OBJ_BITMAP},
                        {"region", region, OBJ_REGION},   {"deleted brush", deleted, 0},  {"event", event, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_EQ(GetObjectType(c.handle), c.type);
    if (!c.type) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    const bool dc = c.type == OBJ_MEMDC || c.type == OBJ_DC;
    const bool selectable = c.type == OBJ_PEN || c.type == OBJ_BRUSH || c.type == OBJ_FONT || c.type == OBJ_BITMAP;
    SetLastError(0);
    HGDIOBJ previous = SelectObject(dc_, c.handle);
    EXPECT_EQ(previous != nullptr, selectable);
    if (!selectable && c.type != OBJ_REGION) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    if (previous) SelectObject(dc_, previous);
    SetLastError(0);
    EXPECT_EQ(SetTextColor(static_cast<HDC>(c.handle), RGB(1, 1, 1)) != CLR_INVALID, dc);
    if (!dc) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
  }
  ReleaseDC(nullptr, screen);
  for (HGDIOBJ object : {pen, brush, font, bitmap, region}) DeleteObject(object);
  CloseHandle(event);
}

}  // namespace
