// Drawing at any int coordinates, with any viewport origin: what lies off
// the surface draws nothing, what straddles its edge draws its visible
// part, and a primitive moved to the ends of int's range with the origin
// bringing it back draws what it draws near the corner.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi_draw.h"
#include "platform/windows.h"
#include "tests/support/device_test.h"

namespace {

constexpr int kWidth = 32, kHeight = 24;
constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// Neighbouring pixels differ, so a pixel out of place shows.
uint32_t PatternAt(int64_t x, int64_t y) { return static_cast<uint32_t>((x * 0x0B1305 + y * 0x05290B + 0x404040) & 0xFFFFFF); }

// Where a primitive's coordinates are moved: each int it passes is a base
// coordinate plus the shift.
struct Shift {
  int64_t x = 0;
  int64_t y = 0;
  int X(int base) const { return Int(base + x); }
  int Y(int base) const { return Int(base + y); }
  static int Int(int64_t value) {
    EXPECT_TRUE(value >= INT_MIN && value <= INT_MAX) << value;
    return static_cast<int>(value);
  }
};

struct Primitive {
  std::string name;
  std::function<void(HDC, const Shift&)> draw;
};

// The base coordinates a set of primitives passes lie within these.
struct Box {
  int left, top, right, bottom;
};

class FarTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    qx::gdi::ResetForTest();
    std::vector<uint32_t> pixels(16 * 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) pixels[y * 16 + x] = PatternAt(x + 100, y * 3);
    source_ = CreateCompatibleDC(nullptr);
    sourceBitmap_ = CreateBitmap(16, 16, 1, 32, pixels.data());
    SelectObject(source_, sourceBitmap_);
    std::vector<uint32_t> mask = {0, kWhite, 0, 0, kWhite, 0, 0, kWhite, 0, 0, kWhite, 0, 0, 0, 0, kWhite};
    std::vector<uint32_t> colour = {kRed, 0, kBlue, 0x00FF00, 0, kRed, kBlue, 0, 0x123456, 0x654321, 0, kRed,
                                    kBlue, kRed, 0x00FF00, 0};
    iconMask_ = CreateBitmap(4, 4, 1, 32, mask.data());
    iconColour_ = CreateBitmap(4, 4, 1, 32, colour.data());
    ICONINFO info{TRUE, 0, 0, iconMask_, iconColour_};
    icon_ = CreateIconIndirect(&info);
    image_.width = 5;
    image_.height = 4;
    for (int i = 0; i < 20; ++i) image_.pixels.push_back(PatternAt(i, 77));
    red_ = CreateSolidBrush(RGB(255, 0, 0));
    green_ = CreateSolidBrush(RGB(0, 160, 0));
    bluePen_ = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    dashPen_ = CreatePen(PS_DASH, 1, RGB(200, 0, 100));
  }
  void TearDown() override {
    for (HDC dc : dcs_) {
      HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
      DeleteDC(dc);
      DeleteObject(bitmap);
    }
    DeleteDC(source_);
    for (HGDIOBJ object : {HGDIOBJ(sourceBitmap_), HGDIOBJ(iconMask_), HGDIOBJ(iconColour_), HGDIOBJ(red_),
                           HGDIOBJ(green_), HGDIOBJ(bluePen_), HGDIOBJ(dashPen_)})
      DeleteObject(object);
    DestroyIcon(icon_);
    qx::gdi::ResetForTest();
    DeviceTest::TearDown();
  }

  // A memory DC of a width x height bitmap whose pixel (x, y) is the
  // pattern's at (x - left, y - top).
  HDC Surface(int width, int height, int left = 0, int top = 0) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = PatternAt(x - left, y - top);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, CreateBitmap(width, height, 1, 32, pixels.data()));
    dcs_.push_back(dc);
    return dc;
  }
  static qx::gdi::Image Pixels(HDC dc) {
    qx::gdi::Image image;
    EXPECT_TRUE(qx::gdi::CaptureBitmap(static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP)), image));
    return image;
  }
  static qx::gdi::Image Untouched() {
    qx::gdi::Image image{kWidth, kHeight, {}};
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) image.pixels.push_back(PatternAt(x, y));
    return image;
  }
  // Where two pictures of the small surface first differ, or "".
  static std::string Difference(const qx::gdi::Image& got, const qx::gdi::Image& want) {
    if (got.width != want.width || got.height != want.height) return "size";
    for (int y = 0; y < want.height; ++y)
      for (int x = 0; x < want.width; ++x)
        if (got.At(x, y) != want.At(x, y)) {
          char line[96];
          std::snprintf(line, sizeof line, "(%d, %d) is %06X, not %06X", x, y, got.At(x, y), want.At(x, y));
          return line;
        }
    return "";
  }

  // The primitive drawn near the corner of a surface large enough to
  // hold it whole: what the small surface must show of it, wherever it is
  // taken and brought back.
  qx::gdi::Image Whole(const Primitive& primitive, const Box& box) {
    constexpr int kMargin = 64;  // text and blocks reach past their corner
    const int left = kMargin - box.left, top = kMargin - box.top;
    HDC large = Surface(box.right - box.left + 2 * kMargin, box.bottom - box.top + 2 * kMargin, left, top);
    SetViewportOrgEx(large, left, top, nullptr);
    primitive.draw(large, Shift{});
    const qx::gdi::Image all = Pixels(large);
    qx::gdi::Image window{kWidth, kHeight, {}};
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) window.pixels.push_back(all.At(left + x, top + y));
    return window;
  }

  // Shifts that take the box's corners to the ends of int's range.
  static std::vector<Shift> Shifts(const Box& box) {
    const int64_t highX = int64_t{INT_MAX} - box.right, highY = int64_t{INT_MAX} - box.bottom;
    const int64_t lowX = int64_t{INT_MIN} - box.left, lowY = int64_t{INT_MIN} - box.top;
    return {{highX, highY}, {lowX, lowY}, {highX, lowY}, {lowX, highY}};
  }

  // Near the corner, and moved to the ends of int's range with the
  // viewport origin bringing it back, the primitive draws exactly the part
  // of itself that lies on the small surface.
  void ExpectTheSameWherever(const Primitive& primitive, const Box& box) {
    SCOPED_TRACE(primitive.name);
    const qx::gdi::Image whole = Whole(primitive, box);
    HDC near = Surface(kWidth, kHeight);
    primitive.draw(near, Shift{});
    EXPECT_EQ(Difference(Pixels(near), whole), "") << "near the corner";
    for (const Shift& shift : Shifts(box)) {
      HDC far = Surface(kWidth, kHeight);
      SetViewportOrgEx(far, Shift::Int(-shift.x), Shift::Int(-shift.y), nullptr);
      primitive.draw(far, shift);
      EXPECT_EQ(Difference(Pixels(far), whole), "") << "moved by " << shift.x << ", " << shift.y;
    }
  }

  // Moved to the ends of int's range, and with the origin taking it
  // further still, the primitive leaves the surface as it was.
  void ExpectNothingFarAway(const Primitive& primitive, const Box& box) {
    SCOPED_TRACE(primitive.name);
    const std::vector<Shift> shifts = Shifts(box);
    const struct {
      Shift shift;
      POINT origin;
    } placements[] = {{shifts[0], {0, 0}},
                      {shifts[1], {0, 0}},
                      {shifts[2], {0, 0}},
                      {shifts[3], {0, 0}},
                      {shifts[0], {INT_MAX, INT_MAX}},
                      {shifts[1], {INT_MIN, INT_MIN}},
                      {shifts[2], {INT_MAX, INT_MIN}},
                      {shifts[0], {kWidth, 0}}};
    for (const auto& placement : placements) {
      HDC dc = Surface(kWidth, kHeight);
      SetViewportOrgEx(dc, placement.origin.x, placement.origin.y, nullptr);
      primitive.draw(dc, placement.shift);
      EXPECT_EQ(Difference(Pixels(dc), Untouched()), "")
          << "moved by " << placement.shift.x << ", " << placement.shift.y << " with the origin at "
          << placement.origin.x << ", " << placement.origin.y;
    }
  }

  // Every drawing entry point, within kBox, most of them across an edge
  // of the small surface.
  std::vector<Primitive> Primitives() {
    const auto rect = [](const Shift& s, int left, int top, int right, int bottom) {
      return RECT{s.X(left), s.Y(top), s.X(right), s.Y(bottom)};
    };
    const auto text = [](HDC dc, const Shift& s, int x, int y, const char16_t* string, UINT options = 0,
                         const RECT* clip = nullptr, const int* advances = nullptr) {
      ExtTextOutW(dc, s.X(x), s.Y(y), options, clip, string, static_cast<UINT>(std::char_traits<char16_t>::length(string)),
                  advances);
    };
    return {
        {"FillRect", [=, this](HDC dc, const Shift& s) {
           RECT r = rect(s, -5, -3, 20, 10);
           FillRect(dc, &r, red_);
           r = rect(s, 25, 18, 48, 32);
           FillRect(dc, &r, green_);
         }},
        {"FrameRect", [=, this](HDC dc, const Shift& s) {
           const RECT r = rect(s, -4, 5, 40, 30);
           FrameRect(dc, &r, red_);
         }},
        {"Rectangle", [=, this](HDC dc, const Shift& s) {
           SelectObject(dc, red_);
           SelectObject(dc, bluePen_);
           Rectangle(dc, s.X(10), s.Y(-6), s.X(48), s.Y(20));
         }},
        {"Rectangle with a dashed pen", [=, this](HDC dc, const Shift& s) {
           SelectObject(dc, green_);
           SelectObject(dc, dashPen_);
           Rectangle(dc, s.X(-10), s.Y(-10), s.X(30), s.Y(26));
         }},
        {"LineTo", [=, this](HDC dc, const Shift& s) {
           SelectObject(dc, bluePen_);
           MoveToEx(dc, s.X(-16), s.Y(-10), nullptr);
           LineTo(dc, s.X(48), s.Y(30));  // shallow
           LineTo(dc, s.X(-16), s.Y(7));
           LineTo(dc, s.X(48), s.Y(7));  // level
           MoveToEx(dc, s.X(31), s.Y(-16), nullptr);
           LineTo(dc, s.X(31), s.Y(32));  // upright
           MoveToEx(dc, s.X(40), s.Y(-16), nullptr);
           LineTo(dc, s.X(-3), s.Y(32));  // steep, leftwards
         }},
        {"LineTo with a dashed pen", [=, this](HDC dc, const Shift& s) {
           SelectObject(dc, dashPen_);
           MoveToEx(dc, s.X(40), s.Y(-16), nullptr);
           LineTo(dc, s.X(-3), s.Y(32));
           LineTo(dc, s.X(-16), s.Y(1));
           SetBkMode(dc, TRANSPARENT);
           LineTo(dc, s.X(48), s.Y(20));
         }},
        {"Polyline", [=, this](HDC dc, const Shift& s) {
           SelectObject(dc, bluePen_);
           const POINT points[] = {{s.X(-16), s.Y(-16)}, {s.X(48), s.Y(0)}, {s.X(0), s.Y(32)}, {s.X(20), s.Y(5)}};
           Polyline(dc, points, 4);
         }},
        {"SetPixel", [=](HDC dc, const Shift& s) {
           SetPixel(dc, s.X(31), s.Y(23), RGB(1, 2, 3));
           SetPixel(dc, s.X(0), s.Y(0), RGB(4, 5, 6));
           SetPixel(dc, s.X(32), s.Y(5), RGB(7, 8, 9));
         }},
        {"DrawEdge", [=](HDC dc, const Shift& s) {
           RECT r = rect(s, -8, -8, 16, 12);
           DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
           r = rect(s, 20, 10, 48, 32);
           DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
         }},
        {"DrawFocusRect", [=](HDC dc, const Shift& s) {
           const RECT r = rect(s, 3, -7, 45, 19);
           DrawFocusRect(dc, &r);
         }},
        {"ExtTextOut on its paper", [=](HDC dc, const Shift& s) {
           SetTextColor(dc, RGB(0, 0, 200));
           SetBkColor(dc, RGB(250, 250, 0));
           text(dc, s, 20, 22, u"Wide text");
           text(dc, s, -14, -9, u"Left");
         }},
        {"ExtTextOut in an opaque rectangle", [=](HDC dc, const Shift& s) {
           SetBkColor(dc, RGB(0, 250, 250));
           RECT r = rect(s, 2, 2, 30, 20);
           text(dc, s, 4, 4, u"abc", ETO_OPAQUE, &r);
           r = rect(s, -10, -10, 30, 8);
           text(dc, s, -6, -4, u"Hello", ETO_OPAQUE | ETO_CLIPPED, &r);
           r = rect(s, 24, 12, 48, 32);
           text(dc, s, 22, 16, u"xyzzy", ETO_OPAQUE, &r);
         }},
        {"ExtTextOut with advances", [=](HDC dc, const Shift& s) {
           const int advances[] = {9, 13, 1000000000, 1000000000, 5};
           text(dc, s, -16, 3, u"ABCDE", 0, nullptr, advances);
           SetBkMode(dc, TRANSPARENT);
           text(dc, s, -16, 14, u"ABCDE", 0, nullptr, advances);
         }},
        {"TextOut without paper", [=](HDC dc, const Shift& s) {
           SetBkMode(dc, TRANSPARENT);
           TextOutW(dc, s.X(-8), s.Y(-6), u"Mixed Ww Il", 11);
           TextOutW(dc, s.X(26), s.Y(20), u"MW", 2);
         }},
        {"DrawText", [=](HDC dc, const Shift& s) {
           RECT r = rect(s, -16, -16, 48, 32);
           DrawTextW(dc, u"&Centre", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
           r = rect(s, -10, 2, 40, 32);
           DrawTextW(dc, u"several words to break apart", -1, &r, DT_RIGHT | DT_WORDBREAK);
           r = rect(s, 5, -16, 30, 26);
           DrawTextW(dc, u"Bottom line", -1, &r, DT_BOTTOM | DT_SINGLELINE | DT_NOCLIP);
         }},
        {"BitBlt", [=, this](HDC dc, const Shift& s) {
           BitBlt(dc, s.X(20), s.Y(-5), 16, 16, source_, 0, 0, SRCCOPY);
           BitBlt(dc, s.X(-6), s.Y(-6), 16, 16, source_, 2, 1, SRCINVERT);
           BitBlt(dc, s.X(-6), s.Y(14), 20, 12, dc, s.X(2), s.Y(3), SRCCOPY);  // within one DC
         }},
        {"StretchBlt", [=, this](HDC dc, const Shift& s) {
           StretchBlt(dc, s.X(40), s.Y(-4), -24, 30, source_, 0, 0, 16, 16, SRCCOPY);  // mirrored
           StretchBlt(dc, s.X(-16), s.Y(-16), 40, 36, dc, s.X(0), s.Y(0), 20, 18, SRCCOPY);
           StretchBlt(dc, s.X(24), s.Y(18), 20, 12, source_, 15, 15, -10, -6, NOTSRCCOPY);
         }},
        {"PatBlt and InvertRect", [=, this](HDC dc, const Shift& s) {
           SelectObject(dc, green_);
           PatBlt(dc, s.X(12), s.Y(12), 36, 20, PATCOPY);
           PatBlt(dc, s.X(-16), s.Y(-16), 30, 30, DSTINVERT);
           PatBlt(dc, s.X(48), s.Y(0), -10, 5, PATINVERT);
           const RECT r = rect(s, 8, -16, 48, 32);
           InvertRect(dc, &r);
         }},
        {"DrawIconEx", [=, this](HDC dc, const Shift& s) {
           DrawIconEx(dc, s.X(26), s.Y(18), icon_, 12, 12, 0, nullptr, DI_NORMAL);
           DrawIcon(dc, s.X(-2), s.Y(-2), icon_);
         }},
        {"DrawImage", [=, this](HDC dc, const Shift& s) {
           qx::gdi::DrawImage(dc, s.X(-10), s.Y(10), 30, 20, image_);
           qx::gdi::DrawImage(dc, s.X(28), s.Y(-16), 20, 48, image_);
         }},
        {"IntersectClipRect", [=, this](HDC dc, const Shift& s) {
           const int saved = SaveDC(dc);
           IntersectClipRect(dc, s.X(4), s.Y(-16), s.X(44), s.Y(14));
           RECT r = rect(s, -16, -16, 48, 32);
           FillRect(dc, &r, red_);
           text(dc, s, 0, 8, u"clipped");
           RestoreDC(dc, saved);
         }},
    };
  }
  static constexpr Box kBox{-16, -16, 48, 32};

  std::vector<HDC> dcs_;
  HDC source_ = nullptr;
  HBITMAP sourceBitmap_ = nullptr, iconMask_ = nullptr, iconColour_ = nullptr;
  HICON icon_ = nullptr;
  qx::gdi::Image image_;
  HBRUSH red_ = nullptr, green_ = nullptr;
  HPEN bluePen_ = nullptr, dashPen_ = nullptr;
};

TEST_F(FarTest, EveryPrimitiveDrawsItsVisiblePartWhereverTheOriginBringsItFrom) {
  for (const Primitive& primitive : Primitives()) ExpectTheSameWherever(primitive, kBox);
}

TEST_F(FarTest, EveryPrimitiveFarFromTheSurfaceLeavesItAlone) {
  for (const Primitive& primitive : Primitives()) ExpectNothingFarAway(primitive, kBox);
}

// Lines of every slope and direction, solid and dashed, crossing the small
// surface from well outside it: only the part over the surface is walked,
// from a step worked out rather than walked to, and that part is the
// whole walk's.
TEST_F(FarTest, ALineCrossingTheSurfaceDrawsThePixelsOfItsWholeWalk) {
  const Box box{-200, -200, 260, 260};
  uint32_t state = 12345;
  const auto next = [&](int low, int high) {
    state = state * 1103515245u + 12345u;
    return low + static_cast<int>((state >> 8) % static_cast<uint32_t>(high - low + 1));
  };
  for (int i = 0; i < 120; ++i) {
    const POINT from{next(box.left, box.right), next(box.top, box.bottom)};
    // Most of them through the surface: aim at a point on it.
    const POINT at{next(-2, kWidth + 1), next(-2, kHeight + 1)};
    POINT to{at.x + (at.x - from.x), at.y + (at.y - from.y)};
    to.x = std::clamp<LONG>(to.x, box.left, box.right);
    to.y = std::clamp<LONG>(to.y, box.top, box.bottom);
    const bool dashed = i % 2 == 1, opaque = i % 4 == 1;
    const Primitive line{"line " + std::to_string(i) + " from " + std::to_string(from.x) + "," + std::to_string(from.y) +
                             " to " + std::to_string(to.x) + "," + std::to_string(to.y) + (dashed ? " dashed" : ""),
                         [=, this](HDC dc, const Shift& s) {
                           SelectObject(dc, dashed ? dashPen_ : bluePen_);
                           SetBkMode(dc, opaque ? OPAQUE : TRANSPARENT);
                           MoveToEx(dc, s.X(from.x), s.Y(from.y), nullptr);
                           LineTo(dc, s.X(to.x), s.Y(to.y));
                           LineTo(dc, s.X(at.x), s.Y(box.bottom));  // the dashes run on
                         }};
    ExpectTheSameWherever(line, box);
  }
}

// Lines from one end of int's range to the other: where they cross the
// surface follows from their ends alone, and a dashed pen's pattern runs
// on over the pixels off the surface as over any others.
TEST_F(FarTest, LinesAcrossTheWholeRangeCrossTheSurfaceWhereTheirEndsSay) {
  HDC dc = Surface(kWidth, kHeight);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  HGDIOBJ previous = SelectObject(dc, pen);
  // Halfway between rows 0 and 10 from one end to the other: row 5 all
  // along the middle of the range.
  MoveToEx(dc, -INT_MAX, 0, nullptr);
  ASSERT_TRUE(LineTo(dc, INT_MAX, 10));
  // Corner to corner: the diagonal.
  MoveToEx(dc, INT_MIN, INT_MIN, nullptr);
  ASSERT_TRUE(LineTo(dc, INT_MAX, INT_MAX));
  const qx::gdi::Image solid = Pixels(dc);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      ASSERT_EQ(solid.At(x, y), y == 5 || x == y ? kBlue : PatternAt(x, y)) << x << "," << y;

  // 18 pixels of dash, 6 of gap, counted from the line's first pixel. A
  // level line from INT_MIN ends at device x 16, its last pixel left out;
  // the upright one after it goes on with the pattern.
  dc = Surface(kWidth, kHeight);
  SelectObject(dc, dashPen_);
  SetBkColor(dc, RGB(255, 255, 255));
  SetViewportOrgEx(dc, -(INT_MAX - 16), 0, nullptr);
  MoveToEx(dc, INT_MIN, 5, nullptr);
  ASSERT_TRUE(LineTo(dc, INT_MAX, 5));
  ASSERT_TRUE(LineTo(dc, INT_MAX, 20));
  const uint32_t ink = 0xC80064;
  const qx::gdi::Image dashed = Pixels(dc);
  const int64_t level = int64_t{INT_MAX} - INT_MIN;  // its pixels, the end left out
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      int64_t step = -1;
      if (y == 5 && x < 16) step = x + level - 16;
      if (x == 16 && y >= 5 && y < 20) step = level + (y - 5);
      const uint32_t want = step < 0 ? PatternAt(x, y) : step % 24 < 18 ? ink : kWhite;
      ASSERT_EQ(dashed.At(x, y), want) << x << "," << y;
    }
  SelectObject(dc, previous);
  DeleteObject(pen);
}

// Rectangles whose edges are INT_MIN and INT_MAX, under origins from one
// end of the range to the other: each pixel is drawn as the DC point it
// shows says.
TEST_F(FarTest, RectanglesSpanningEveryIntCoverWhatTheyReach) {
  constexpr RECT kAll{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  const auto inside = [](int64_t x, int64_t y, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    return x >= left && x < right && y >= top && y < bottom;
  };
  const auto frame = [&](int64_t x, int64_t y, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    return inside(x, y, left, top, right, bottom) && !inside(x, y, left + 1, top + 1, right - 1, bottom - 1);
  };
  struct Case {
    const char* name;
    std::function<void(HDC)> draw;
    std::function<uint32_t(int64_t x, int64_t y, uint32_t before)> expect;  // (x, y): the DC point
  };
  const Case cases[] = {
      {"FillRect", [&](HDC dc) { FillRect(dc, &kAll, red_); },
       [&](int64_t x, int64_t y, uint32_t before) { return inside(x, y, INT_MIN, INT_MIN, INT_MAX, INT_MAX) ? kRed : before; }},
      {"Rectangle",
       [&](HDC dc) {
         SelectObject(dc, red_);
         SelectObject(dc, bluePen_);
         Rectangle(dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
       },
       [&](int64_t x, int64_t y, uint32_t before) {
         return frame(x, y, INT_MIN, INT_MIN, INT_MAX, INT_MAX)    ? kBlue
                : inside(x, y, INT_MIN, INT_MIN, INT_MAX, INT_MAX) ? kRed
                                                                    : before;
       }},
      {"FrameRect", [&](HDC dc) { FrameRect(dc, &kAll, red_); },
       [&](int64_t x, int64_t y, uint32_t before) { return frame(x, y, INT_MIN, INT_MIN, INT_MAX, INT_MAX) ? kRed : before; }},
      {"DrawFocusRect", [&](HDC dc) { DrawFocusRect(dc, &kAll); },
       [&](int64_t, int64_t, uint32_t before) { return before; }},
      {"InvertRect", [&](HDC dc) { InvertRect(dc, &kAll); },
       [&](int64_t x, int64_t y, uint32_t before) {
         return inside(x, y, INT_MIN, INT_MIN, INT_MAX, INT_MAX) ? before ^ 0xFFFFFFu : before;
       }},
      {"PatBlt",
       [&](HDC dc) {
         SelectObject(dc, red_);
         PatBlt(dc, -16, INT_MIN, INT_MAX, INT_MAX, PATCOPY);
       },
       [&](int64_t x, int64_t y, uint32_t before) { return inside(x, y, -16, INT_MIN, INT_MAX - 16, -1) ? kRed : before; }},
      {"ExtTextOut's opaque rectangle",
       [&](HDC dc) {
         SetBkColor(dc, RGB(0, 0, 255));
         ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &kAll, u"", 0, nullptr);
       },
       [&](int64_t x, int64_t y, uint32_t before) { return inside(x, y, INT_MIN, INT_MIN, INT_MAX, INT_MAX) ? kBlue : before; }},
      {"IntersectClipRect",
       [&](HDC dc) {
         IntersectClipRect(dc, INT_MIN, -3, INT_MAX, INT_MAX);
         FillRect(dc, &kAll, red_);
       },
       [&](int64_t x, int64_t y, uint32_t before) { return inside(x, y, INT_MIN, -3, INT_MAX, INT_MAX) ? kRed : before; }},
  };
  const POINT origins[] = {{0, 0}, {7, -5}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MIN, INT_MAX}, {-3, INT_MAX}};
  for (const Case& c : cases)
    for (const POINT& origin : origins) {
      SCOPED_TRACE(testing::Message() << c.name << " with the origin at " << origin.x << ", " << origin.y);
      HDC dc = Surface(kWidth, kHeight);
      SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
      c.draw(dc);
      const qx::gdi::Image got = Pixels(dc);
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
          ASSERT_EQ(got.At(x, y), c.expect(int64_t{x} - origin.x, int64_t{y} - origin.y, PatternAt(x, y)))
              << x << "," << y;
    }
}

// Text centred in a rectangle of every int lands where it lands centred
// in a small one about the same middle; measures handed back stay ints.
TEST_F(FarTest, TextInARectangleOfEveryIntIsPlacedAsInASmallOne) {
  HDC whole = Surface(kWidth, kHeight), small = Surface(kWidth, kHeight);
  for (HDC dc : {whole, small}) SetViewportOrgEx(dc, 16, 12, nullptr);
  RECT all{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  RECT around{-100, -100, 99, 99};
  const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  EXPECT_GT(DrawTextW(small, u"&Middle", -1, &around, format), 0);
  EXPECT_EQ(DrawTextW(whole, u"&Middle", -1, &all, format), INT_MAX)
      << "the text's bottom from the rectangle's top, 2^31 and more, held";
  EXPECT_EQ(Difference(Pixels(whole), Pixels(small)), "");
  EXPECT_NE(Difference(Pixels(whole), Untouched()), "") << "something was drawn";

  RECT measured{INT_MAX - 3, INT_MAX - 2, INT_MAX, INT_MAX};
  EXPECT_GT(DrawTextW(whole, u"one\ntwo", -1, &measured, DT_CALCRECT), 0);
  EXPECT_EQ(measured.right, INT_MAX) << "held, not wrapped round";
  EXPECT_EQ(measured.bottom, INT_MAX);

  POINT origin{};
  SetViewportOrgEx(whole, INT_MAX - 1, INT_MIN + 1, nullptr);
  ASSERT_TRUE(OffsetViewportOrgEx(whole, 5, -5, &origin));
  EXPECT_EQ(origin.x, INT_MAX - 1);
  ASSERT_TRUE(GetViewportOrgEx(whole, &origin));
  EXPECT_EQ(origin.x, INT_MAX);
  EXPECT_EQ(origin.y, INT_MIN);
}

// A child window's DC goes through one more offset, the child's place on
// its top-level window's surface, and keeps to the child: drawn from
// anywhere, each primitive paints the child as from near its corner and
// leaves the rest of the surface alone.
TEST_F(FarTest, AChildWindowsDcDrawsTheSameFromAnywhereAndKeepsToTheChild) {
  qx::window::ResetForTest();
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"FarTestWindow";
  RegisterClassW(&wc);
  HWND parent = CreateWindowExW(0, u"FarTestWindow", u"", WS_VISIBLE | WS_POPUP, 0, 0, 60, 50, nullptr, nullptr,
                                nullptr, nullptr);
  HWND child = CreateWindowExW(0, u"FarTestWindow", u"", WS_VISIBLE | WS_CHILD, 8, 6, kWidth, kHeight, parent,
                               nullptr, nullptr, nullptr);
  ASSERT_TRUE(parent && child);
  HDC pattern = Surface(kWidth, kHeight);
  // The parent grey, the child the pattern; the child's pixels after
  // drawing, which must show the parent untouched around them.
  const auto paint = [&](const Primitive& primitive, const Shift& shift) {
    HDC around = GetDC(parent);
    const RECT all{0, 0, 60, 50};
    FillRect(around, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    ReleaseDC(parent, around);
    HDC dc = GetDC(child);
    BitBlt(dc, 0, 0, kWidth, kHeight, pattern, 0, 0, SRCCOPY);
    SetViewportOrgEx(dc, Shift::Int(-shift.x), Shift::Int(-shift.y), nullptr);
    primitive.draw(dc, shift);
    ReleaseDC(child, dc);
    qx::gdi::Image whole, image;
    EXPECT_TRUE(qx::gdi::CaptureWindow(parent, whole));
    for (int y = 0; y < whole.height; ++y)
      for (int x = 0; x < whole.width; ++x) {
        const bool onChild = x >= 8 && x < 8 + kWidth && y >= 6 && y < 6 + kHeight;
        EXPECT_TRUE(onChild || whole.At(x, y) == 0x808080u) << "the parent at " << x << "," << y;
      }
    EXPECT_TRUE(qx::gdi::CaptureWindow(child, image));
    return image;
  };
  for (const Primitive& primitive : Primitives()) {
    SCOPED_TRACE(primitive.name);
    const qx::gdi::Image near = paint(primitive, Shift{});
    for (const Shift& shift : Shifts(kBox))
      EXPECT_EQ(Difference(paint(primitive, shift), near), "") << "moved by " << shift.x << ", " << shift.y;
  }
  DestroyWindow(parent);
  qx::window::ResetForTest();
}

// A block read from a source DC whose coordinates are taken to the ends
// of int's range, its origin bringing them back, copies what it copies
// from near the source's corner.
TEST_F(FarTest, ABlockReadFromFarSourceCoordinatesIsTheNearOne) {
  const auto blit = [&](HDC dc, int64_t x, int64_t y) {
    SetViewportOrgEx(source_, static_cast<int>(-x), static_cast<int>(-y), nullptr);
    BitBlt(dc, 4, 4, 20, 12, source_, static_cast<int>(x - 3), static_cast<int>(y - 2), SRCCOPY);
    StretchBlt(dc, 20, 10, 10, 10, source_, static_cast<int>(x + 10), static_cast<int>(y + 10), 20, -20, SRCAND);
    SetViewportOrgEx(source_, 0, 0, nullptr);
  };
  HDC near = Surface(kWidth, kHeight);
  blit(near, 0, 0);
  const qx::gdi::Image want = Pixels(near);
  EXPECT_NE(Difference(want, Untouched()), "");
  const int64_t ends[][2] = {{INT_MAX - 10, INT_MAX - 10}, {int64_t{INT_MIN} + 10, int64_t{INT_MIN} + 19},
                             {INT_MAX - 10, int64_t{INT_MIN} + 19}};
  for (const auto& end : ends) {
    HDC far = Surface(kWidth, kHeight);
    blit(far, end[0], end[1]);
    EXPECT_EQ(Difference(Pixels(far), want), "") << end[0] << ", " << end[1];
  }
}

}  // namespace
