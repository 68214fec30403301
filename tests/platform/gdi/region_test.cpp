// Regions: their set operations checked point by point against the same
// operation on the rectangles, and a window's region in hit-testing.
#include <gtest/gtest.h>

#include <climits>

#include "platform/gdi/gdi.h"
#include "platform/window/window.h"

namespace {

// Exercises region handles through creation, combining, comparing and point tests, then through a
// window that takes a region as its shape. Expected membership comes from plain rectangle
// arithmetic, where left and top are inside and right and bottom are outside, so the region code
// is checked against something independent of it. Each test creates its own objects and shares no
// state with the others. CombineRgn writes into a region that must already exist, which is why
// empty placeholder regions are created first.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

struct CombineCase {
  int mode;
  int kind;  // of the result
  // Gets whether the point lies in each source and returns whether it must lie in the result.
  bool (*expected)(bool inA, bool inB);
};

TEST(Regions, CombinedRegionsHoldExactlyThePointsOfTheirOperation) {
  const RECT a{0, 0, 20, 10};
  const RECT b{10, 5, 30, 15};
  // The overlap is the one rectangle 10,5 to 20,10, so AND is simple. OR, XOR and DIFF leave
  // shapes that no single rectangle can describe. COPY ignores the second source.
  const CombineCase cases[] = {
      {RGN_AND, SIMPLEREGION, [](bool x, bool y) { return x && y; }},
      {RGN_OR, COMPLEXREGION, [](bool x, bool y) { return x || y; }},
      {RGN_XOR, COMPLEXREGION, [](bool x, bool y) { return x != y; }},
      {RGN_DIFF, COMPLEXREGION, [](bool x, bool y) { return x && !y; }},
      {RGN_COPY, SIMPLEREGION, [](bool x, bool) { return x; }},
  };
  for (const CombineCase& c : cases) {
    HRGN first = CreateRectRgnIndirect(&a);
    HRGN second = CreateRectRgnIndirect(&b);
    HRGN result = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(result, first, second, c.mode), c.kind) << c.mode;
    // The union spans 0 to 30 by 0 to 15, so the loops also cover points just outside every edge.
    for (int y = -1; y <= 16; ++y)
      for (int x = -1; x <= 31; ++x)
        ASSERT_EQ(PtInRegion(result, x, y) != FALSE, c.expected(Inside(a, x, y), Inside(b, x, y)))
            << "mode " << c.mode << " at " << x << "," << y;
    for (HRGN region : {first, second, result}) EXPECT_TRUE(DeleteObject(region));
  }
}

TEST(Regions, EmptyResultsBoxesAndBadHandles) {
  HRGN a = CreateRectRgn(5, 5, 1, 1);  // corners in either order
  RECT box{};
  EXPECT_EQ(GetRgnBox(a, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.bottom, 5);
  // Left equals right, so the region holds no points despite its height of 6.
  HRGN empty = CreateRectRgn(3, 3, 3, 9);
  EXPECT_EQ(GetRgnBox(empty, &box), NULLREGION);
  EXPECT_EQ(CombineRgn(empty, a, a, RGN_DIFF), NULLREGION);
  EXPECT_EQ(CombineRgn(empty, a, a, 99), ERROR);
  HBRUSH brush = CreateSolidBrush(0);
  // A valid handle of the wrong object type is refused like an unknown mode.
  EXPECT_EQ(CombineRgn(empty, a, reinterpret_cast<HRGN>(brush), RGN_OR), ERROR);
  EXPECT_EQ(GetObjectType(a), DWORD(OBJ_REGION));
  // Two regions covering the same points in different pieces are equal.
  HRGN left = CreateRectRgn(1, 1, 3, 5);
  HRGN right = CreateRectRgn(3, 1, 5, 5);
  HRGN joined = CreateRectRgn(0, 0, 0, 0);
  // The pieces meet at x = 3, which belongs only to the right one, so they join without gap or
  // overlap.
  CombineRgn(joined, left, right, RGN_OR);
  EXPECT_TRUE(EqualRgn(joined, a));
  for (HGDIOBJ object : {HGDIOBJ(a), HGDIOBJ(empty), HGDIOBJ(brush), HGDIOBJ(left), HGDIOBJ(right), HGDIOBJ(joined)})
    DeleteObject(object);
}

// Regions reaching from INT_MIN to INT_MAX: sizes past int's range are
// never worked out in ints.
TEST(Regions, RegionsAcrossEveryIntCombineAndCompare) {
  HRGN all = CreateRectRgn(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  HRGN left = CreateRectRgn(INT_MIN, INT_MIN, 0, INT_MAX);
  HRGN right = CreateRectRgn(0, INT_MIN, INT_MAX, INT_MAX);
  HRGN joined = CreateRectRgn(0, 0, 0, 0);
  // The union is reported as complex although its points fill one rectangle; EqualRgn must still
  // match it with the single piece.
  EXPECT_EQ(CombineRgn(joined, left, right, RGN_OR), COMPLEXREGION);
  EXPECT_TRUE(EqualRgn(joined, all));
  EXPECT_FALSE(EqualRgn(left, all));
  // One pixel, the last that fits below the exclusive edge at INT_MAX.
  HRGN corner = CreateRectRgn(INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX);
  HRGN holed = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(holed, all, corner, RGN_DIFF), COMPLEXREGION);
  EXPECT_FALSE(EqualRgn(holed, all));
  EXPECT_FALSE(PtInRegion(holed, INT_MAX - 1, INT_MAX - 1));
  EXPECT_TRUE(PtInRegion(holed, INT_MIN, INT_MIN));
  RECT box{};
  EXPECT_EQ(GetRgnBox(holed, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, INT_MIN);
  EXPECT_EQ(box.bottom, INT_MAX);
  // Pieces 2^31, 2^31 - 1 and 1 pixels large: their sizes in ints would
  // add up to none.
  HRGN pieces = CreateRectRgn(INT_MIN, 0, 0, 1);
  HRGN wide = CreateRectRgn(0, 1, INT_MAX, 2);
  HRGN dot = CreateRectRgn(0, 5, 1, 6);
  // The destination is also a source, so the pieces accumulate in one region.
  CombineRgn(pieces, pieces, wide, RGN_OR);
  CombineRgn(pieces, pieces, dot, RGN_OR);
  HRGN empty = CreateRectRgn(0, 0, 0, 0);
  EXPECT_FALSE(EqualRgn(pieces, empty));
  EXPECT_FALSE(EqualRgn(empty, pieces));
  for (HRGN region : {all, left, right, joined, corner, holed, pieces, wide, dot, empty}) DeleteObject(region);
}

TEST(Regions, AWindowIsHitOnlyInsideItsRegion) {
  HWND window = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 100, 100, 60, 40, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  HRGN region = CreateRectRgn(0, 0, 60, 40);
  HRGN hole = CreateRectRgn(40, 0, 60, 20);
  CombineRgn(region, region, hole, RGN_DIFF);
  // The combined region keeps its own result, so the hole's handle is no longer needed.
  DeleteObject(hole);
  EXPECT_EQ(WindowFromPoint(POINT{150, 105}), window);
  // Region coordinates start at the window's corner at 100,100. Screen point 150,105 is 50,5
  // there, inside the hole; 150,125 is 50,25, below it; 110,105 is 10,5, left of it. On success
  // the window owns the region, so this test must not delete it.
  ASSERT_TRUE(SetWindowRgn(window, region, FALSE));
  EXPECT_NE(WindowFromPoint(POINT{150, 105}), window);  // in the hole
  EXPECT_EQ(WindowFromPoint(POINT{150, 125}), window);
  EXPECT_EQ(WindowFromPoint(POINT{110, 105}), window);
  EXPECT_EQ(GetObjectType(region), 0u);  // the window took it
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(window, copy), COMPLEXREGION);
  EXPECT_FALSE(PtInRegion(copy, 50, 10));
  EXPECT_TRUE(PtInRegion(copy, 50, 30));
  // A null region restores the full rectangle, so the former hole is hit again.
  ASSERT_TRUE(SetWindowRgn(window, nullptr, FALSE));
  EXPECT_EQ(GetWindowRgn(window, copy), ERROR);
  EXPECT_EQ(WindowFromPoint(POINT{150, 105}), window);
  DeleteObject(copy);
  DestroyWindow(window);
}

}  // namespace
