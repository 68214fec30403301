// Frames of top-level windows in the desktop world: the client area inside
// caption and borders, the parts a point is on, moving and sizing with the
// pointer and the limits a window sets; scroll bars of any window.
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/world.h"
#include "platform/ui/automation.h"
#include "tests/platform/window/window_test.h"
#include "tests/support/desktop_test.h"

namespace qx::test {
namespace {

// Also passed to AdjustWindowRectEx, which gives the right outer size only for the style the
// window was made with.
constexpr DWORD kFramed = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;

// The smallest size LimitedProc reports; an x of 0 means no limit, and DefWindowProcW then
// answers.
POINT g_smallest{0, 0};

LRESULT CALLBACK LimitedProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GETMINMAXINFO && g_smallest.x) {
    // Only the minimum is written, so the other limits keep the values the sender filled in.
    reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = g_smallest;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// What SIF_TRACKPOS said at each WM_VSCROLL, with its code.
std::vector<std::pair<int, int>> g_tracked;

// Notes the code and track position of each scroll message but never sets a new position. The
// bar's own position therefore stays where the test put it, and the two can be told apart.
LRESULT CALLBACK TrackingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_VSCROLL) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
    GetScrollInfo(window, SB_VERT, &info);
    g_tracked.emplace_back(LOWORD(wParam), info.nTrackPos);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class FrameTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The desktop world has to be in place before any window is made, since in the device world
    // the same styles give no frame.
    desktop_ = std::make_unique<DesktopWorld>();
    display::Use(display::MakeHeadless(1024, 768));
    Register(u"Framed", &LimitedProc);
    Register(u"Tracking", &TrackingProc);
    // A global, so a limit set by an earlier test has to be cleared here.
    g_smallest = POINT{0, 0};
  }
  void TearDown() override {
    // The base cleans up first, while the desktop world its windows were made in still stands.
    WindowTest::TearDown();
    desktop_.reset();
  }
  HWND MakeFramed(DWORD style = kFramed) {
    // The outer size is 300 by 200. Most tests compute their points from this corner at (100,
    // 100).
    HWND window = Make(u"Framed", style | WS_VISIBLE, nullptr, 0, u"Framed", RECT{100, 100, 400, 300});
    window::PumpUntilIdle();
    return window;
  }
  std::unique_ptr<DesktopWorld> desktop_;
  // The middle of the thumb of the vertical bar of a window at (100, 100),
  // once the bar has `info`.
  static POINT Thumb(HWND window, const SCROLLINFO& info) {
    // The thumb's size and place follow from range, page and position, so the bar gets `info`
    // before the same values are laid out below.
    SetScrollInfo(window, SB_VERT, &info, TRUE);
    qx::window::FrameParts parts;
    EXPECT_TRUE(qx::window::GetFrameParts(window, parts));
    RECT bar = parts.vertical;
    // Frame parts are measured from the window's own corner, while the pointer works in screen
    // coordinates.
    OffsetRect(&bar, 100, 100);
    const auto layout = qx::window::LayOutScrollBar(bar, true, info);
    return POINT{(layout.thumb.left + layout.thumb.right) / 2, (layout.thumb.top + layout.thumb.bottom) / 2};
  }
  static RECT WindowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
  }
};

TEST_F(FrameTest, TheClientAreaLiesInsideCaptionAndBorders) {
  HWND window = MakeFramed();
  RECT client{};
  GetClientRect(window, &client);
  const int border = GetSystemMetrics(SM_CXFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
  // The border is taken off on both sides, the caption below only from the height.
  EXPECT_EQ(client.right, 300 - 2 * border);
  EXPECT_EQ(client.bottom, 200 - 2 * border - caption);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  EXPECT_EQ(origin.x, 100 + border);
  EXPECT_EQ(origin.y, 100 + border + caption);
  RECT asked{0, 0, client.right, client.bottom};
  // The way back: the client size grown by the frame has to give the 300 by 200 the window was
  // made with.
  AdjustWindowRectEx(&asked, kFramed, FALSE, 0);
  EXPECT_EQ(asked.right - asked.left, 300);
  EXPECT_EQ(asked.bottom - asked.top, 200);
}

TEST_F(FrameTest, OnTheDeviceWindowsHaveNoFrame) {
  // Switched before the window is made; the same style then leaves the whole 300 by 200 to the
  // client area.
  platform::UseDeviceWorld();
  HWND window = MakeFramed();
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(client.bottom, 200);
}

TEST_F(FrameTest, EachPartOfTheFrameAnswersItsHitTest) {
  HWND window = MakeFramed(kFramed | WS_VSCROLL);
  const int border = GetSystemMetrics(SM_CXFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
  // Right and bottom edges are exclusive, so the window's last pixels are x 399 and y 299. The
  // close button and the scroll bar are found by stepping inwards past the right border.
  const struct {
    POINT at;
    LRESULT hit;
  } cases[] = {
      {{250, 100 + border + caption / 2}, HTCAPTION},
      {{400 - border - 8, 100 + border + caption / 2}, HTCLOSE},
      {{100, 200}, HTLEFT},
      {{399, 200}, HTRIGHT},
      {{250, 100}, HTTOP},
      {{250, 299}, HTBOTTOM},
      {{100, 100}, HTTOPLEFT},
      {{399, 299}, HTBOTTOMRIGHT},
      {{399 - border - 4, 200}, HTVSCROLL},
      {{200, 200}, HTCLIENT},
      {{50, 50}, HTNOWHERE},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SendMessageW(window, WM_NCHITTEST, 0, MAKELONG(c.at.x, c.at.y)), c.hit) << c.at.x << "," << c.at.y;
}

TEST_F(FrameTest, TheCaptionDraggedMovesTheWindow) {
  HWND window = MakeFramed();
  const int border = GetSystemMetrics(SM_CXFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
  // The pointer moves by (60, 50), so the corner goes from (100, 100) to (160, 150).
  ui::DragFrom(POINT{200, 100 + border + caption / 2}, POINT{260, 150 + border + caption / 2});
  window::PumpUntilIdle();
  const RECT moved = WindowRect(window);
  EXPECT_EQ(moved.left, 160);
  EXPECT_EQ(moved.top, 150);
  EXPECT_EQ(moved.right - moved.left, 300) << "moving keeps the size";
  // A capture left behind would send later pointer input to this window.
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(FrameTest, ACaptionDraggedOffTheScreenStaysWhereItCanBeTakenAgain) {
  HWND window = MakeFramed();
  const int border = GetSystemMetrics(SM_CXFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
  ui::DragFrom(POINT{200, 100 + border + caption / 2}, POINT{200, -400});
  window::PumpUntilIdle();
  // Following the pointer would put the top far above the screen, where the caption could not be
  // reached, so it stops at 0.
  EXPECT_EQ(WindowRect(window).top, 0);
  // The window now starts at y 0, so its caption is gripped at border + caption / 2, without the
  // 100.
  ui::DragFrom(POINT{200, border + caption / 2}, POINT{5000, 5000});
  window::PumpUntilIdle();
  const RECT moved = WindowRect(window);
  EXPECT_LT(moved.left, 1024 - 2 * caption);
  EXPECT_LE(moved.top, 768 - caption);
}

TEST_F(FrameTest, TheSystemMenusMoveTakesTheArrowsUntilReturnOrEscape) {
  HWND window = MakeFramed();
  // Both rows run on the same window, so the second starts from the place where the first ended.
  // Two steps right and one down move it from (100, 100) to (116, 108), which is 8 pixels a key.
  const struct {
    std::vector<BYTE> keys;
    POINT place;
  } cases[] = {
      {{VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN}, {116, 108}},
      {{VK_LEFT, VK_UP, VK_ESCAPE}, {116, 108}},  // Escape puts it back
  };
  for (const auto& c : cases) {
    // The keys are queued before the command, because SC_MOVE runs its own loop inside
    // SendMessageW and returns only on Return or Escape.
    for (BYTE key : c.keys) ui::TypeKeyWith({}, key);
    SendMessageW(window, WM_SYSCOMMAND, SC_MOVE, 0);  // as the system menu's "&Move" sends it
    EXPECT_EQ(WindowRect(window).left, c.place.x);
    EXPECT_EQ(WindowRect(window).top, c.place.y);
  }
}

TEST_F(FrameTest, TheBorderDraggedSizesTheWindowWithinItsLimits) {
  HWND window = MakeFramed();
  // The grip is the last pixel of the bottom right corner; moving it by (50, 40) turns 300 by 200
  // into 350 by 240.
  ui::DragFrom(POINT{399, 299}, POINT{449, 339});
  window::PumpUntilIdle();
  RECT sized = WindowRect(window);
  EXPECT_EQ(sized.right - sized.left, 350);
  EXPECT_EQ(sized.bottom - sized.top, 240);
  EXPECT_EQ(sized.left, 100) << "the opposite corner stays";

  g_smallest = POINT{320, 220};  // WM_GETMINMAXINFO's answer
  // Following the pointer would leave about 50 pixels each way, so the size stops at the 320 by
  // 220 just set.
  ui::DragFrom(POINT{sized.right - 1, sized.bottom - 1}, POINT{150, 150});
  window::PumpUntilIdle();
  sized = WindowRect(window);
  EXPECT_EQ(sized.right - sized.left, 320);
  EXPECT_EQ(sized.bottom - sized.top, 220);

  ui::DragFrom(POINT{100, 200}, POINT{90, 200});  // the left edge moves, the right one stays
  window::PumpUntilIdle();
  EXPECT_EQ(WindowRect(window).left, 90);
  // The left edge was at 100 and the width 320, so the right edge remains at 420 while the window
  // grows to 330.
  EXPECT_EQ(WindowRect(window).right, 420);
}

TEST_F(FrameTest, TheCloseButtonClosesWhenReleasedOverIt) {
  HWND window = MakeFramed();
  const int border = GetSystemMetrics(SM_CXFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
  const POINT close{400 - border - 8, 100 + border + caption / 2};
  ui::DragFrom(close, POINT{250, 200});  // pressed, then left: nothing
  window::PumpUntilIdle();
  EXPECT_TRUE(IsWindow(window));
  // Pressed and released at the same point, unlike the drag above, so this one closes the window.
  ui::ClickAt(close);
  window::PumpUntilIdle();
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(FrameTest, ThePointerOverTheFrameShowsItsCursor) {
  HWND window = MakeFramed();
  // The points lie on the left border, the bottom border, the bottom right corner and the client
  // area.
  const struct {
    POINT at;
    int cursor;
  } cases[] = {{{100, 200}, 32644}, {{250, 299}, 32645}, {{399, 299}, 32642}, {{200, 200}, 32512}};
  for (const auto& c : cases) {
    window::InjectPointer(WM_MOUSEMOVE, c.at);
    window::PumpUntilIdle();
    EXPECT_EQ(window::CurrentCursorId(), c.cursor) << c.at.x << "," << c.at.y;
  }
  (void)window;
}

TEST_F(FrameTest, AWindowsOwnScrollBarTakesItsRoomAndTellsItsPresses) {
  HWND window = MakeFramed(kFramed | WS_VSCROLL);
  RECT client{};
  GetClientRect(window, &client);
  const int border = GetSystemMetrics(SM_CXFRAME), bar = GetSystemMetrics(SM_CXVSCROLL);
  EXPECT_EQ(client.right, 300 - 2 * border - bar);
  // The fields after the mask are minimum 0, maximum 99, page 10 and position 40.
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 40, 0};
  EXPECT_EQ(SetScrollInfo(window, SB_VERT, &info, TRUE), 40);
  SCROLLINFO read{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(window, SB_VERT, &read));
  EXPECT_EQ(read.nMax, 99);
  EXPECT_EQ(read.nPage, 10u);
  EXPECT_EQ(read.nPos, 40);
  info.nPos = 500;  // beyond the range less a page
  // The last position still shows a full page: 99 - 10 + 1 = 90. The call returns the position
  // really set, not the 500 asked for.
  EXPECT_EQ(SetScrollInfo(window, SB_VERT, &info, TRUE), 90);

  qx::window::FrameParts parts;
  ASSERT_TRUE(qx::window::GetFrameParts(window, parts));
  RECT onScreen = parts.vertical;
  OffsetRect(&onScreen, 100, 100);
  const int x = (onScreen.left + onScreen.right) / 2;
  // Called to take the messages received so far, so that only those of the three clicks are read
  // below.
  ReceivedOf(window, {});
  ui::ClickAt(POINT{x, onScreen.top + 2});        // the upper arrow
  ui::ClickAt(POINT{x, onScreen.bottom - 2});     // the lower arrow
  // An arrow is as long as the bar is wide, so 3 pixels further is track. The position is 90, at
  // the end of the range, which keeps the thumb well below this point.
  ui::ClickAt(POINT{x, onScreen.top + bar + 3});  // the track above the thumb
  window::PumpUntilIdle();
  std::vector<int> codes;
  for (const auto& m : ReceivedOf(window, {WM_VSCROLL})) codes.push_back(LOWORD(m.wParam));
  // Each click gives its own code and then SB_ENDSCROLL when the button is released.
  EXPECT_EQ(codes, (std::vector<int>{SB_LINEUP, SB_ENDSCROLL, SB_LINEDOWN, SB_ENDSCROLL, SB_PAGEUP, SB_ENDSCROLL}));
}

TEST_F(FrameTest, TheThumbDraggedTellsItsTrackAndFinalPosition) {
  HWND window = MakeFramed(kFramed | WS_VSCROLL);
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
  const POINT thumb = Thumb(window, info);
  ReceivedOf(window, {});
  ui::DragFrom(thumb, POINT{thumb.x, thumb.y + 5000});  // far past the end: the last position
  window::PumpUntilIdle();
  std::vector<std::pair<int, int>> told;
  // For the two thumb codes the high word carries the position.
  for (const auto& m : ReceivedOf(window, {WM_VSCROLL})) told.emplace_back(LOWORD(m.wParam), HIWORD(m.wParam));
  // The checks below index back from the end, so fewer than three messages must stop the test
  // here.
  ASSERT_GE(told.size(), 3u);
  EXPECT_EQ(told.back().first, SB_ENDSCROLL);
  // The end of the track is position 90, the maximum less a page plus one, however far the pointer
  // went.
  EXPECT_EQ(told[told.size() - 2], (std::pair<int, int>{SB_THUMBPOSITION, 90}));
  EXPECT_EQ(told[told.size() - 3], (std::pair<int, int>{SB_THUMBTRACK, 90}));
}

// While the thumb moves, the track position is the thumb's, though the
// program has not moved the bar (yet); after, it is the position again.
TEST_F(FrameTest, TheTrackPositionIsTheThumbsWhileItIsDragged) {
  // Made without MakeFramed because it needs the Tracking class, but at the same corner, since
  // Thumb assumes (100, 100).
  HWND window = Make(u"Tracking", kFramed | WS_VSCROLL | WS_VISIBLE, nullptr, 0, u"Tracking", RECT{100, 100, 400, 300});
  window::PumpUntilIdle();
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 40, 0};
  const POINT thumb = Thumb(window, info);
  // A global list, emptied so that it holds this drag alone.
  g_tracked.clear();
  ui::DragFrom(thumb, POINT{thumb.x, thumb.y + 5000});
  window::PumpUntilIdle();
  ASSERT_GE(g_tracked.size(), 3u);
  EXPECT_EQ(g_tracked[g_tracked.size() - 3], (std::pair<int, int>{SB_THUMBTRACK, 90}));
  EXPECT_EQ(g_tracked[g_tracked.size() - 2], (std::pair<int, int>{SB_THUMBPOSITION, 90}));
  // By SB_ENDSCROLL the drag is over, so the track position has fallen back from 90 to the 40 the
  // bar was given.
  EXPECT_EQ(g_tracked.back(), (std::pair<int, int>{SB_ENDSCROLL, 40})) << "the program kept its position";
  SCROLLINFO now{sizeof(SCROLLINFO), SIF_POS | SIF_TRACKPOS, 0, 0, 0, 0, 0};
  GetScrollInfo(window, SB_VERT, &now);
  EXPECT_EQ(now.nPos, 40);
  EXPECT_EQ(now.nTrackPos, 40);
}

}  // namespace
}  // namespace qx::test
