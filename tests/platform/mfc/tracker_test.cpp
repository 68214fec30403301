// CRectTracker driven by the pointer as a person drives it: handles and
// middle, moving and sizing with the least size, an adjustment of its
// own, and Escape or the right button cancelling.
#include <gtest/gtest.h>

#include "platform/mfc/afx.h"
#include "platform/ui/automation.h"
#include "tests/support/desktop_test.h"

namespace {

// Leaves each message to the default handling; the tracking is done by Track and not by the
// window.
LRESULT CALLBACK Plain(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// Snaps the left and top to even numbers, as a grid of 2 would.
class EvenTracker : public CRectTracker {
 public:
  // Runs after the base class has had its turn, so the even numbers are what remains. Only left
  // and top change: a left of 17 becomes 16, while right and bottom stay as they were.
  void AdjustRect(int handle, RECT* rect) override {
    ++calls;
    CRectTracker::AdjustRect(handle, rect);
    rect->left -= rect->left % 2;
    rect->top -= rect->top % 2;
  }
  int calls = 0;
};

class TrackerTest : public qx::test::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    WNDCLASSW cls{};
    cls.lpfnWndProc = Plain;
    cls.lpszClassName = u"TrackerTestWindow";
    RegisterClassW(&cls);
    window_ = CreateWindowExW(0, u"TrackerTestWindow", u"tracker", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    // Keyboard input goes to the foreground window, and the Escape test needs it to arrive here.
    SetForegroundWindow(window_);
    wnd_.Attach(window_);
  }
  void TearDown() override {
    // Detached first because the window was made outside the CWnd, which would otherwise destroy
    // it in its own destructor.
    wnd_.Detach();
    DestroyWindow(window_);
    UnregisterClassW(u"TrackerTestWindow", nullptr);
    DesktopTest::TearDown();
  }
  // Injected pointer events use screen coordinates, while Track takes its starting point in the
  // window's client coordinates.
  POINT Screen(int x, int y) {
    POINT point{x, y};
    ClientToScreen(window_, &point);
    return point;
  }
  HWND window_ = nullptr;
  CWnd wnd_;
};

TEST_F(TrackerTest, HandlesLieInsideTheRectangle) {
  CRectTracker tracker(RECT{10, 20, 50, 60}, CRectTracker::resizeInside);
  struct Case {
    POINT point;
    int hit;
  };
  // The right and bottom edges are outside the rectangle: 49 and 59 are the last points that hit,
  // and the corner at 50, 60 hits nothing.
  const Case cases[] = {{{10, 20}, CRectTracker::hitTopLeft},   {{49, 20}, CRectTracker::hitTopRight},
                        {{49, 59}, CRectTracker::hitBottomRight}, {{10, 59}, CRectTracker::hitBottomLeft},
                        {{29, 21}, CRectTracker::hitTop},       {{48, 39}, CRectTracker::hitRight},
                        {{29, 58}, CRectTracker::hitBottom},    {{11, 39}, CRectTracker::hitLeft},
                        {{25, 30}, CRectTracker::hitMiddle},    {{9, 20}, CRectTracker::hitNothing},
                        {{50, 60}, CRectTracker::hitNothing}};
  for (const Case& c : cases) EXPECT_EQ(tracker.HitTest(c.point), c.hit) << c.point.x << "," << c.point.y;
}

TEST_F(TrackerTest, TheMiddleMovesAndAHandleSizesDownToTheLeastSize) {
  CRectTracker tracker(RECT{10, 20, 50, 60}, CRectTracker::resizeInside);
  tracker.m_sizeMin = SIZE{5, 5};
  // The events are queued before Track is called, because Track runs its own message loop until
  // the button is let go. The drag from 30, 40 to 40, 45 adds 10 and 5, so left goes from 10 to 20
  // and top from 20 to 25.
  qx::window::InjectPointer(WM_MOUSEMOVE, Screen(35, 40));
  qx::window::InjectPointer(WM_LBUTTONUP, Screen(40, 45));
  EXPECT_TRUE(tracker.Track(&wnd_, POINT{30, 40}));
  EXPECT_EQ(tracker.m_rect.left, 20);
  EXPECT_EQ(tracker.m_rect.top, 25);
  EXPECT_EQ(tracker.m_rect.right, 60);
  EXPECT_EQ(tracker.m_rect.bottom, 65);
  EXPECT_EQ(GetCapture(), nullptr);
  // The right handle dragged far to the left stops at the least width.
  qx::window::InjectPointer(WM_LBUTTONUP, Screen(0, 45));
  // The drag would put the right edge at 2, left of the left edge at 20. The least width of 5
  // stops it at 25.
  EXPECT_TRUE(tracker.Track(&wnd_, POINT{58, 45}));
  EXPECT_EQ(tracker.m_rect.left, 20);
  EXPECT_EQ(tracker.m_rect.right, 25);
  // Let go where it started: no change.
  qx::window::InjectPointer(WM_LBUTTONUP, Screen(22, 30));
  // Track reports whether the rectangle changed, so a release at the starting point gives FALSE.
  EXPECT_FALSE(tracker.Track(&wnd_, POINT{22, 30}));
  // Nothing under the point: nothing tracked.
  EXPECT_FALSE(tracker.Track(&wnd_, POINT{200, 150}));
}

TEST_F(TrackerTest, EscapeAndTheRightButtonCancel) {
  CRectTracker tracker(RECT{10, 20, 50, 60}, CRectTracker::resizeInside);
  qx::window::InjectPointer(WM_MOUSEMOVE, Screen(60, 70));
  keybd_event(VK_ESCAPE, 0, 0, 0);
  keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
  // The move has already been handled when Escape arrives, yet the rectangle keeps its old place.
  // No button release is queued, so the key alone must end the loop.
  EXPECT_FALSE(tracker.Track(&wnd_, POINT{30, 40}));
  EXPECT_EQ(tracker.m_rect.left, 10);
  EXPECT_EQ(tracker.m_rect.top, 20);
  qx::window::InjectPointer(WM_MOUSEMOVE, Screen(60, 70));
  qx::window::InjectPointer(WM_RBUTTONDOWN, Screen(60, 70));
  EXPECT_FALSE(tracker.Track(&wnd_, POINT{30, 40}));
  EXPECT_EQ(tracker.m_rect.right, 50);
  EXPECT_EQ(GetCapture(), nullptr);
  // Handles messages that may still be queued, so they do not reach a later test.
  qx::window::PumpUntilIdle();
}

TEST_F(TrackerTest, TheAdjustmentSeesEveryMoveAndHasTheLastWord) {
  EvenTracker tracker;
  tracker.m_rect = RECT{10, 20, 50, 60};
  tracker.m_nStyle = CRectTracker::resizeInside;
  // Automation's drag: down, a move half way, a move, up.
  qx::ui::DragFrom(Screen(30, 40), Screen(37, 47));
  MSG down{};
  // Track is meant to be called from the handling of the button press, so the press is taken out
  // of the queue first.
  ASSERT_TRUE(PeekMessageW(&down, window_, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
  EXPECT_TRUE(tracker.Track(&wnd_, POINT{30, 40}));
  // One adjustment for each of the two moves and one for the release.
  EXPECT_EQ(tracker.calls, 3);
  // The drag of 7 gives left 17 and top 27, which the adjustment brings down to 16 and 26.
  EXPECT_EQ(tracker.m_rect.left, 16);
  EXPECT_EQ(tracker.m_rect.top, 26);
}

TEST_F(TrackerTest, DrawShowsTheFrameAndTheHandles) {
  CRectTracker tracker(RECT{2, 2, 20, 20}, CRectTracker::solidLine | CRectTracker::resizeInside);
  // With handles of 4 drawn inside, the top left one covers 2 to 5 and the bottom right one 16 to
  // 19 both ways, which is where the pixels are read.
  tracker.m_nHandleSize = 4;
  CDC dc;
  CClientDC screen(nullptr);
  ASSERT_TRUE(dc.CreateCompatibleDC(&screen));
  CBitmap page;
  // Made compatible with the screen, as a fresh memory DC starts with a one-pixel monochrome
  // bitmap.
  ASSERT_TRUE(page.CreateCompatibleBitmap(&screen, 30, 30));
  CBitmap* old = dc.SelectObject(&page);
  RECT all{0, 0, 30, 30};
  // Painted white first, so a black pixel can come only from the tracker.
  dc.FillSolidRect(&all, RGB(255, 255, 255));
  tracker.Draw(&dc);
  EXPECT_EQ(dc.GetPixel(3, 3), RGB(0, 0, 0)) << "top left handle";
  EXPECT_EQ(dc.GetPixel(10, 2), RGB(0, 0, 0)) << "frame";
  EXPECT_EQ(dc.GetPixel(10, 10), RGB(255, 255, 255)) << "inside";
  EXPECT_EQ(dc.GetPixel(17, 17), RGB(0, 0, 0)) << "bottom right handle";
  // The old bitmap goes back in before page is destroyed, because a bitmap cannot be deleted while
  // a DC holds it.
  dc.SelectObject(old);
}

}  // namespace
