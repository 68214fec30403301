/*
 * Checks file drops, the system cursors and the repainting of an area a hidden window leaves, all
 * on one fixture with a window and a child. A drop injected at a screen point arrives as a posted
 * WM_DROPFILES, whose handle is then queried until DragFinish ends it. The repaint test makes
 * windows of its own, paints the children black with Dark and reads pixels from a capture of the
 * parent. Drops and painting both travel as messages, so the queue is pumped before their results
 * are read.
 */
#include <string>
#include <vector>

#include "platform/gdi/gdi_draw.h"
#include "tests/platform/window/window_test.h"

namespace qx::test {
namespace {

class DropTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Register(u"Plain");
    window_ = Make(u"Plain", WS_VISIBLE, nullptr, 0, u"", RECT{10, 20, 210, 220});
    // The child's place is relative to its parent: on the screen it covers x from 40 to 90 and y
    // from 60 to 110, so a drop at (50, 70) falls on it.
    child_ = Make(u"Plain", WS_CHILD | WS_VISIBLE, window_, 5, u"", RECT{30, 40, 80, 90});
    window::PumpUntilIdle();
    window::TakeReceivedMessages(window_);
  }
  // The drop handle the window was posted, null when none.
  HDROP Dropped(HWND window) {
    window::PumpUntilIdle();
    auto got = ReceivedOf(window, {WM_DROPFILES});
    return got.empty() ? nullptr : reinterpret_cast<HDROP>(got.back().wParam);
  }
  HWND window_ = nullptr;
  HWND child_ = nullptr;
};

TEST_F(DropTest, FilesDroppedOnAChildReachTheWindowThatAcceptsThem) {
  const std::vector<std::u16string> paths{u"\\data\\one.txt", u"\\data\\a longer name.bin"};
  EXPECT_FALSE(window::InjectDroppedFiles(paths, POINT{10 + 40, 20 + 50})) << "nobody accepts files yet";
  DragAcceptFiles(window_, TRUE);
  EXPECT_NE(GetWindowLongW(window_, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
  // The child under the point does not accept files, so the drop goes to its parent, which now
  // does.
  ASSERT_TRUE(window::InjectDroppedFiles(paths, POINT{10 + 40, 20 + 50}));
  HDROP drop = Dropped(window_);
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 2u);
  // Without a buffer the call answers the length, terminator not counted: 6 for "\data\" and 17
  // for the name.
  EXPECT_EQ(DragQueryFileW(drop, 1, nullptr, 0), 23u);
  WCHAR name[64];
  EXPECT_EQ(DragQueryFileW(drop, 0, name, 64), 13u);
  EXPECT_EQ(std::u16string(name), paths[0]);
  EXPECT_EQ(DragQueryFileW(drop, 1, name, 8), 7u);  // cut, terminated
  EXPECT_EQ(std::u16string(name), u"\\data\\a");
  // Two paths have indexes 0 and 1, so 2 is past the end.
  EXPECT_EQ(DragQueryFileW(drop, 2, name, 64), 0u);
  POINT at{};
  EXPECT_TRUE(DragQueryPoint(drop, &at));
  // The point is relative to the window that received the drop: 50 - 10 = 40 and 70 - 20 = 50.
  // Relative to the child it would be (10, 10).
  EXPECT_EQ(at.x, 40);
  EXPECT_EQ(at.y, 50);
  DragFinish(drop);
  EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 0u) << "a finished drop names nothing";

  DragAcceptFiles(window_, FALSE);
  EXPECT_FALSE(window::InjectDroppedFiles(paths, POINT{50, 70}));
  EXPECT_FALSE(window::InjectDroppedFiles({}, POINT{50, 70})) << "an empty drop is no drop";
}

TEST_F(DropTest, TheSystemCursorsArePlainIds) {
  for (LPCWSTR id : {IDC_ARROW, IDC_IBEAM, IDC_WAIT, IDC_SIZEWE, IDC_SIZENS, IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZEALL, IDC_HAND}) {
    HCURSOR cursor = LoadCursorW(nullptr, id);
    ASSERT_NE(cursor, nullptr);
    SetCursor(cursor);
    // A system cursor's name is a small integer cast to a pointer, so casting it back gives the id
    // to compare.
    EXPECT_EQ(window::CurrentCursorId(), static_cast<int>(reinterpret_cast<ULONG_PTR>(id)));
  }
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(32700)), nullptr);
  // The current cursor outlives the loop, so the arrow is put back in place of the last one tried.
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

}  // namespace
}  // namespace qx::test

namespace qx::test {
namespace {

// Fills the client area with black, so a pixel tells whether a window's drawing is still there or
// was erased.
LRESULT CALLBACK Dark(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT all;
  GetClientRect(window, &all);
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EndPaint(window, &paint);
  return 0;
}

TEST_F(DropTest, ThePartAWindowLeavesIsErasedAndItsSiblingKeepsWhatItDrew) {
  WNDCLASSW cls{};
  cls.lpfnWndProc = DefWindowProcW;
  cls.lpszClassName = u"Face";
  // A system colour stands for a class brush as its index plus one, which keeps index 0 apart from
  // a null brush.
  cls.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
  RegisterClassW(&cls);
  Register(u"Dark", Dark);
  HWND parent = Make(u"Face", WS_VISIBLE, nullptr, 0, u"", RECT{0, 0, 100, 100});
  HWND kept = Make(u"Dark", WS_CHILD | WS_VISIBLE, parent, 1, u"", RECT{0, 0, 40, 40});
  HWND leaving = Make(u"Dark", WS_CHILD | WS_VISIBLE, parent, 2, u"", RECT{50, 50, 90, 90});
  window::PumpUntilIdle();
  ShowWindow(leaving, SW_HIDE);  // the parent repaints where it was
  window::PumpUntilIdle();
  gdi::Image picture;
  ASSERT_TRUE(gdi::CaptureWindow(parent, picture));
  EXPECT_EQ(picture.At(20, 20), 0x000000u) << "the sibling outside the erased part";
  // (70, 70) is the middle of the hidden child's old place, which the parent's class brush has to
  // fill.
  EXPECT_EQ(picture.At(70, 70), gdi::PixelOf(GetSysColor(COLOR_WINDOW))) << "where the hidden one was";
  DestroyWindow(kept);
}

}  // namespace
}  // namespace qx::test
