// The sdl display on a desktop in memory (Xvfb): its window opens at the
// device screen's size, shows what the windows painted, and the desktop's
// keys, pointer and close reach the program's windows. Input is made the way
// a desktop makes it (XTest); pictures are read back from the X server.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/display/display.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/com/global.h"
#include "platform/window/desktop_focus.h"
#include "platform/window/window.h"
#include "tests/platform/display/outside_programs.h"
#include "tests/support/device_test.h"
#include "tests/platform/display/sdl_desktop.h"
#include "tests/platform/display/x_client.h"

namespace qx::test {
namespace {

// Tests the display from both its ends: a device window painted by `Painted` on one side, an X
// client looking at the desktop on the other. `SetUp` creates the window, drops its start-up
// messages, waits for a frame and finds the X window that shows it. Pictures then travel from
// `Painted` to the X client, and keys, pointer and clipboard travel back through the message
// queue. Both ends work in their own time, so a test pumps messages and waits before it compares.
// The desktop and its display are shared by the tests, so a changed screen setting has to be put
// back.
constexpr int kWidth = 240;
constexpr int kHeight = 320;

// Filled by `Painted` and emptied in `SetUp`, so a test sees the close requests of its own run.
std::vector<HWND> g_closed;

// Paints four coloured quarters and a line of text; records what it gets.
LRESULT Painted(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Not passed on to `DefWindowProcW`, which would destroy the window; the handle stays valid for
  // the test to compare and for `TearDown` to destroy.
  if (message == WM_CLOSE) {
    g_closed.push_back(window);
    return 0;
  }
  if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  // The tests read pixels as 0xRRGGBB, so RGB(30, 30, 200) is looked for as 0x1E1EC8.
  const COLORREF colours[] = {RGB(200, 30, 30), RGB(30, 200, 30), RGB(30, 30, 200), RGB(230, 230, 40)};
  for (int i = 0; i < 4; ++i) {
    // `i % 2` is the column and `i / 2` the row: i = 2 gives left 0, top 160, right 120, bottom
    // 320, the blue quarter. The sizes come from the constants, not from the window, so the
    // quarters stay 120 by 160 on a turned screen too.
    RECT quarter{(i % 2) * kWidth / 2, (i / 2) * kHeight / 2, (i % 2 + 1) * kWidth / 2, (i / 2 + 1) * kHeight / 2};
    HBRUSH brush = CreateSolidBrush(colours[i]);
    FillRect(dc, &quarter, brush);
    DeleteObject(brush);
  }
  SetBkMode(dc, TRANSPARENT);
  TextOutW(dc, 10, 10, u"Sablirox", 8);
  EndPaint(window, &paint);
  return 0;
}

class SdlDisplayTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // The first call in the process fixes the screen's size; later calls get the same desktop
    // whatever they pass.
    SdlDesktop& desktop = TheSdlDesktop(kWidth, kHeight);
    if (!desktop.up) GTEST_FAIL() << "no sdl display: " << desktop.why;
    x_ = &desktop.x;
    WNDCLASSW cls{};
    cls.lpfnWndProc = &Painted;
    cls.lpszClassName = u"Painted";
    RegisterClassW(&cls);
    window_ = CreateWindowExW(0, u"Painted", u"Probe", WS_VISIBLE | WS_POPUP, 0, 0, kWidth, kHeight, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    // Recording starts before the window gets the focus; what that brings is pumped and thrown
    // away below, so the counts in the tests start from nothing.
    window::RecordMessages(window_, true);
    SetForegroundWindow(window_);
    SetFocus(window_);
    window::PumpUntilIdle();
    window::TakeReceivedMessages(window_);
    g_closed.clear();
    ASSERT_TRUE(display::WaitUntilShown(10000));
    // Looked up after the wait, when a frame has been shown; 0 means that no window was found.
    shown_ = x_->Shown();
    ASSERT_NE(shown_, 0u) << "the display's window is not on the desktop";
  }

  // Handles the window's input as it comes until `count` messages of the
  // kinds wanted are there.
  std::vector<window::ReceivedMessage> Collect(std::initializer_list<UINT> wanted, size_t count) {
    // Messages of other kinds are taken from the record and dropped. A batch is kept whole, so the
    // result can hold more than `count`; when the time runs out it holds fewer, and the caller has
    // to check what it got.
    std::vector<window::ReceivedMessage> kept;
    WaitFor([&] {
      // Sleeps until input arrives, 50 ms at the longest, so that `WaitFor` gets to look at its
      // deadline.
      MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, 0);
      window::PumpUntilIdle();
      for (const auto& message : window::TakeReceivedMessages(window_))
        for (UINT kind : wanted)
          if (message.message == kind) kept.push_back(message);
      return kept.size() >= count;
    });
    return kept;
  }

  void TearDown() override {
    // Comes first and in every case, so a test that stopped halfway with a turned screen does not
    // hand it to the next one.
    window::ResetDisplaySettingsForTest();
    // Null when `SetUp` gave up before creating the window; `TearDown` still runs then.
    if (window_) DestroyWindow(window_);
    DeviceTest::TearDown();
  }

  // Borrowed from the shared desktop, which is never deleted.
  XClient* x_ = nullptr;
  Window shown_ = 0;
  HWND window_ = nullptr;
};

TEST_F(SdlDisplayTest, TheWindowOpensAtTheScreenSizeAndShowsWhatWasPainted) {
  SIZE size = x_->SizeOf(shown_);
  EXPECT_EQ(size.cx, kWidth);
  EXPECT_EQ(size.cy, kHeight);

  gdi::Image painted;
  ASSERT_TRUE(gdi::CaptureWindow(window_, painted));
  gdi::Image screenshot = x_->Picture(shown_);
  auto difference = gdi::CompareImages(screenshot, painted, 0);
  EXPECT_TRUE(difference.sameSize);
  EXPECT_EQ(difference.differentPixels, 0u);
  EXPECT_EQ(screenshot.At(5, 300), 0x1E1EC8u);  // blue quarter, bottom left

  // What the display writes as its snapshot is what it showed.
  gdi::Image snapshot;
  // The file is rewritten with each frame, so reading is tried again until it yields a picture.
  ASSERT_TRUE(WaitFor([&] { return gdi::ReadPng(TheSdlDesktop(kWidth, kHeight).snapshot, snapshot); }));
  EXPECT_EQ(gdi::CompareImages(snapshot, screenshot, 0).differentPixels, 0u);
}

TEST_F(SdlDisplayTest, ATurnedScreenTurnsTheWindowWithIt) {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  mode.dmDisplayOrientation = DMDO_90;
  ASSERT_EQ(ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
  window::PumpUntilIdle();
  bool told = false;
  // The record is emptied by this call, so the whole batch is searched in one go for the work
  // area's change.
  for (const auto& message : window::TakeReceivedMessages(window_))
    told |= message.message == WM_SETTINGCHANGE && message.wParam == SPI_SETWORKAREA;
  EXPECT_TRUE(told);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), kHeight);
  // The program lays itself out on the turned screen; the desktop's window
  // is landscape and shows it upright.
  SetWindowPos(window_, nullptr, 0, 0, kHeight, kWidth, SWP_NOZORDER);
  InvalidateRect(window_, nullptr, TRUE);
  window::PumpUntilIdle();
  ASSERT_TRUE(display::WaitUntilShown(10000));
  // The X server resizes the window in its own time, so the size is asked for until width and
  // height have changed places.
  ASSERT_TRUE(WaitFor([&] {
    const SIZE size = x_->SizeOf(shown_);
    return size.cx == kHeight && size.cy == kWidth;
  }));
  // Each try paints anew and takes a fresh picture. The quarters keep their 120 by 160 size, so
  // (200, 5) lies in green (x from 120 to 239) and (5, 200) in blue (y from 160).
  ASSERT_TRUE(WaitFor([&] {
    InvalidateRect(window_, nullptr, TRUE);
    window::PumpUntilIdle();
    display::WaitUntilShown(10000);
    const gdi::Image picture = x_->Picture(shown_);
    // Upright: red top left, green beside it, blue below it.
    return picture.width == kHeight && picture.height == kWidth && picture.At(5, 5) == 0xC81E1Eu &&
           picture.At(200, 5) == 0x1EC81Eu && picture.At(5, 200) == 0x1E1EC8u;
  }));
  // Copied before the screen is turned back, since later frames overwrite the snapshot.
  Keep_shown(TheSdlDesktop(), "turned.png");
  gdi::Image snapshot;
  ASSERT_TRUE(WaitFor([&] {
    return gdi::ReadPng(TheSdlDesktop().snapshot, snapshot) && snapshot.width == kHeight;
  }));
  EXPECT_EQ(snapshot.height, kWidth);

  // Turning back is part of the test: the X window has to return to 240 by 320 as well.
  window::ResetDisplaySettingsForTest();
  SetWindowPos(window_, nullptr, 0, 0, kWidth, kHeight, SWP_NOZORDER);
  window::PumpUntilIdle();
  EXPECT_TRUE(WaitFor([&] {
    display::WaitUntilShown(10000);
    const SIZE size = x_->SizeOf(shown_);
    return size.cx == kWidth && size.cy == kHeight;
  }));
}

TEST_F(SdlDisplayTest, ARepaintIsShown) {
  // Drawn outside WM_PAINT, so this checks that direct drawing reaches the desktop too.
  HDC dc = GetDC(window_);
  RECT spot{100, 100, 140, 120};
  FillRect(dc, &spot, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ReleaseDC(window_, dc);
  ASSERT_TRUE(display::WaitUntilShown(10000));
  EXPECT_EQ(x_->Picture(shown_).At(120, 110), 0xFFFFFFu);
  InvalidateRect(window_, nullptr, TRUE);
  window::PumpUntilIdle();
  ASSERT_TRUE(display::WaitUntilShown(10000));
  // x = 120 is the first green column: the red quarter ends before its right edge of 120.
  EXPECT_EQ(x_->Picture(shown_).At(120, 110), 0x1EC81Eu);  // green quarter again
}

TEST_F(SdlDisplayTest, KeysReachTheWindowAsKeyDownsAndCharacters) {
  x_->Tap(XK_a);
  x_->Key(XK_Shift_L, true);
  x_->Tap(XK_b);
  x_->Key(XK_Shift_L, false);
  x_->Tap(XK_F5);
  x_->Tap(XK_Left);
  x_->Tap(XK_Return);
  // Nine messages: two each for a, b and Return, one each for Shift, F5 and Left. Key-ups are not
  // asked for. The key-down carries 'A' whatever the case; the character carries the case.
  auto got = Collect({WM_KEYDOWN, WM_CHAR}, 9);
  std::vector<std::pair<UINT, WPARAM>> seen;
  for (const auto& message : got) seen.emplace_back(message.message, message.wParam);
  std::vector<std::pair<UINT, WPARAM>> expected = {
      {WM_KEYDOWN, 'A'},    {WM_CHAR, 'a'},       {WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'B'},
      {WM_CHAR, 'B'},       {WM_KEYDOWN, VK_F5},  {WM_KEYDOWN, VK_LEFT},  {WM_KEYDOWN, VK_RETURN},
      {WM_CHAR, '\r'},
  };
  EXPECT_EQ(seen, expected);
}

TEST_F(SdlDisplayTest, AnAltKeyIsAKeyAndTypesNoCharacter) {
  x_->Key(XK_Alt_L, true);
  x_->Tap(XK_l);
  x_->Key(XK_Alt_L, false);
  x_->Tap(XK_x);
  // WM_CHAR is among the wanted kinds so that a character typed by Alt+L would spoil the
  // comparison; the x after it shows that releasing Alt brings plain typing back.
  auto got = Collect({WM_SYSKEYDOWN, WM_KEYDOWN, WM_SYSCHAR, WM_CHAR}, 5);
  std::vector<std::pair<UINT, WPARAM>> seen;
  for (const auto& message : got) seen.emplace_back(message.message, message.wParam);
  std::vector<std::pair<UINT, WPARAM>> expected = {
      {WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'L'}, {WM_SYSCHAR, 'l'}, {WM_KEYDOWN, 'X'}, {WM_CHAR, 'x'}};
  EXPECT_EQ(seen, expected);
}

TEST_F(SdlDisplayTest, TheLeftButtonIsTheStylus) {
  // XTest moves the pointer in desktop coordinates, while the messages count from the window's
  // corner, hence the added origin.
  POINT origin = x_->Origin(shown_);
  Display* x = x_->Get();
  int screen = DefaultScreen(x);
  XTestFakeMotionEvent(x, screen, origin.x + 30, origin.y + 40, CurrentTime);
  XTestFakeButtonEvent(x, 1, True, CurrentTime);
  XTestFakeMotionEvent(x, screen, origin.x + 50, origin.y + 60, CurrentTime);
  XTestFakeButtonEvent(x, 1, False, CurrentTime);
  XTestFakeMotionEvent(x, screen, origin.x + 70, origin.y + 80, CurrentTime);  // not touching
  // Xlib buffers requests; without the flush they could stay in this process while `Collect` waits
  // for their effect.
  XFlush(x);
  auto got = Collect({WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}, 3);
  // Exactly three: the moves before the press and after the release must not arrive. It also
  // guards the indexing below.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(got[0].lParam, MAKELONG(30, 40));
  EXPECT_EQ(got[1].message, static_cast<UINT>(WM_MOUSEMOVE));
  EXPECT_EQ(got[1].lParam, MAKELONG(50, 60));
  EXPECT_EQ(got[2].message, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_EQ(got[2].lParam, MAKELONG(50, 60));
}

TEST_F(SdlDisplayTest, ClosingTheWindowClosesTheProgramsWindow) {
  x_->AskToClose(shown_);
  EXPECT_TRUE(WaitFor([&] {
    MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, 0);
    window::PumpUntilIdle();
    return !g_closed.empty();
  }));
  EXPECT_EQ(g_closed, std::vector<HWND>{window_});
}

// The desktop's clipboard is the device's: text that xclip (Debian xclip)
// puts there is read by a program of the device, in both formats, and text
// a program puts there reaches the desktop.
TEST_F(SdlDisplayTest, TheClipboardIsTheDesktops) {
  if (!HaveProgram("xclip")) GTEST_FAIL() << "needs xclip (Debian xclip)";
  const std::string xclip = "xclip";
  // `TheSdlDesktop` set DISPLAY to the server's name, so xclip reaches the same desktop as the
  // display.
  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  // The doubled backslashes leave the octal escapes to the shell's printf, which turns them into
  // the two UTF-8 bytes of é. xclip stays in the background to serve the text, so the command
  // returns at once.
  ASSERT_EQ(std::system(("printf 'Pasted \\303\\251\\r\\n' | '" + xclip + "' -selection clipboard -display '" +
                         display + "' -loops 4")
                            .c_str()),
            0);
  std::u16string text;
  EXPECT_TRUE(WaitFor([&] {
    // Another owner may hold the clipboard open; the next try asks again. An opened clipboard is
    // closed before each retry.
    if (!OpenClipboard(window_)) return false;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    text = data ? static_cast<const WCHAR*>(GlobalLock(data)) : u"";
    if (data) GlobalUnlock(data);
    CloseClipboard();
    return text == u"Pasted \u00e9\r\n";
  })) << "got " << text.size() << " characters";
  ASSERT_TRUE(OpenClipboard(window_));
  HANDLE narrow = GetClipboardData(CF_TEXT);
  ASSERT_NE(narrow, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(narrow)), "Pasted \xe9\r\n") << "the ANSI code page";
  GlobalUnlock(narrow);

  // A program's text goes to the desktop.
  ASSERT_TRUE(EmptyClipboard());
  // Five letters and the terminating zero.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 6 * sizeof(WCHAR));
  std::memcpy(GlobalLock(block), u"Sable", 6 * sizeof(WCHAR));
  GlobalUnlock(block);
  // Once this succeeds the system owns the block, so it is not freed here.
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
  CloseClipboard();
  std::string pasted;
  EXPECT_TRUE(WaitFor([&] {
    FILE* pipe = popen(("'" + xclip + "' -o -selection clipboard -display '" + display + "' 2>/dev/null").c_str(), "r");
    // Each try starts empty, or a failed attempt's text would be joined to the next.
    pasted.clear();
    char buffer[64];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) pasted += buffer;
    if (pipe) pclose(pipe);
    return pasted == "Sable";
  })) << pasted;
}

// Focus taken by another program of the desktop puts a window of no device
// program in front, until the display's window has the focus again.
TEST_F(SdlDisplayTest, AnotherDesktopProgramInFrontIsAForeignForegroundWindow) {
  EXPECT_EQ(GetForegroundWindow(), window_);
  const unsigned long other = x_->OpenWindow(10, 10, 100, 100);
  ASSERT_NE(other, 0u);
  x_->Focus(other);
  EXPECT_TRUE(WaitFor([] { return window::DesktopProgramInFront(); }));
  HWND front = GetForegroundWindow();
  EXPECT_NE(front, window_);
  // Preset to a value of its own, then overwritten with the owner of the foreground window, which
  // must not be this process.
  DWORD process = 1;
  GetWindowThreadProcessId(front, &process);
  EXPECT_NE(process, GetCurrentProcessId());
  x_->Focus(shown_);
  EXPECT_TRUE(WaitFor([] { return !window::DesktopProgramInFront(); }));
  x_->CloseWindow(other);
}

}  // namespace
}  // namespace qx::test
