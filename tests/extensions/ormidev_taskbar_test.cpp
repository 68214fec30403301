// The covering taskbar on a shell taskbar of the test's own ("HHTaskBar",
// with a tray child, on a thread of its own): subclassing and giving back,
// taps, the Windows key and application keys, the clock as drawn, and the
// subclass mutex held by another process.
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "tests/extensions/ormidev_fixture.h"
#include "tests/support/process.h"

namespace {

constexpr int kBarWidth = 240;
constexpr int kBarHeight = 26;

// Counts presses and key-downs that reach the shell's own procedure, so 0 means that the library
// kept them. It is atomic because the shell's thread writes it and the test's thread reads it.
std::atomic<int> g_shellMessages{0};
// What the shell saw of the bar's region while handling a button press.
std::atomic<int> g_regionKind{-1};
std::atomic<bool> g_hitOverButton{false};
std::atomic<bool> g_hitBesideButton{false};

// Stands for the shell's own handling. On a button press it records, while the message is still
// being handled, the window region and whether two screen points hit the bar: one 10 pixels from
// its right edge, one 50 from its left. The library changes the region only for that moment, so
// the test could not see it afterwards.
LRESULT CALLBACK ShellTaskbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN || message == WM_KEYDOWN) ++g_shellMessages;
  if (message == WM_LBUTTONDOWN) {
    // GetWindowRgn copies into a region that must already exist, so an empty one is made for it
    // and deleted after the call.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    g_regionKind = GetWindowRgn(window, region);
    DeleteObject(region);
    RECT bar{};
    GetWindowRect(window, &bar);
    g_hitOverButton = WindowFromPoint(POINT{bar.right - 10, bar.top + 12}) == window;
    g_hitBesideButton = WindowFromPoint(POINT{bar.left + 50, bar.top + 12}) == window;
  }
  if (message == WM_CLOSE) {
    DestroyWindow(window);
    return 0;
  }
  // Ends the message loop of the shell's thread, which the destructor's join waits for.
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(window, message, wParam, lParam);
}

// A shell taskbar window on its own thread, pumping until it ends.
class ShellTaskbar {
 public:
  explicit ShellTaskbar(int top) {
    thread_ = std::thread([this, top] {
      // The class stays registered after the first shell ends. A later shell in the same process
      // uses that registration, with the same procedure, so the result of registering is not
      // looked at.
      WNDCLASSW type{};
      type.lpfnWndProc = ShellTaskbarProc;
      type.lpszClassName = u"HHTaskBar";
      RegisterClassW(&type);
      HWND bar = CreateWindowExW(0, u"HHTaskBar", u"", WS_POPUP | WS_VISIBLE, 0, top, kBarWidth, kBarHeight, nullptr,
                                 nullptr, nullptr, nullptr);
      CreateWindowExW(0, u"STATIC", u"tray", WS_CHILD | WS_VISIBLE, 100, 0, 100, kBarHeight, bar, nullptr, nullptr,
                      nullptr);
      {
        // The handle is published under the lock only after the tray child exists, so the library
        // never meets a bar without its tray.
        std::lock_guard<std::mutex> hold(lock_);
        window_ = bar;
        threadId_ = GetCurrentThreadId();
      }
      ready_.notify_all();
      MSG message;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    });
    std::unique_lock<std::mutex> hold(lock_);
    // The condition is checked before waiting, so a window made before this line is reached is not
    // missed.
    ready_.wait(hold, [this] { return window_ != nullptr; });
  }
  ~ShellTaskbar() {
    // A window can be destroyed only by the thread that made it, so the close is posted to that
    // thread, which is then joined.
    PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  HWND Window() const { return window_; }
  // Reads the procedure now installed. Tests compare it with the one read before Load to see
  // whether the bar is subclassed.
  WNDPROC Procedure() const { return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window_, GWLP_WNDPROC)); }

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  HWND window_ = nullptr;
  DWORD threadId_ = 0;
  std::thread thread_;
};

// The child of that class, or null.
HWND Child(HWND parent, const char16_t* className) {
  // Walks the direct children only. Class names are compared without regard to case, as the window
  // system itself treats them.
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR name[64] = {};
    GetClassNameW(child, name, 64);
    if (_wcsicmp(name, className) == 0) return child;
  }
  return nullptr;
}

// Filled by OnQuorvane, which can run on the shell's thread. The point is stored before the count
// goes up, so a reader that sees the new count finds the point in place.
struct Tapped {
  std::atomic<int> calls{0};
  POINT point{};
};

void OnQuorvane(POINT* point, void* data) {
  auto* tapped = static_cast<Tapped*>(data);
  tapped->point = *point;
  ++tapped->calls;
}

// Keeps the index of the last application key. Indexes start at 1, so the initial 0 in the test
// means that no key has come.
int OnAppKey(UINT index, void* data) {
  static_cast<std::atomic<int>*>(data)->store(static_cast<int>(index));
  return 0;
}

class OrmidevTaskbarTest : public OrmidevTest {
 protected:
  void SetUp() override {
    OrmidevTest::SetUp();
    // The count is global and would otherwise carry over from the test before.
    g_shellMessages = 0;
  }
};

TEST_F(OrmidevTaskbarTest, RestrictingSubclassesTheShellTaskbarAndNormalGivesItBack) {
  ShellTaskbar shell(294);
  const WNDPROC own = shell.Procedure();
  Load();
  EXPECT_EQ(x_.IsTaskbarLocked(), 0);
  EXPECT_EQ(x_.ShowTaskbar(1), 1);
  EXPECT_NE(shell.Procedure(), own);
  EXPECT_EQ(x_.IsTaskbarLocked(), 1);
  EXPECT_EQ(x_.IsTaskbarRestricted(), 1);
  HWND tray = Child(shell.Window(), u"STATIC");
  ASSERT_NE(tray, nullptr);
  EXPECT_FALSE(IsWindowVisible(tray));  // hidden under the cover
  EXPECT_NE(Child(shell.Window(), u"QXTrayCover"), nullptr);
  // Mode 0 must undo all of mode 1: the procedure, the lock, the tray's visibility and the cover
  // window.
  EXPECT_EQ(x_.ShowTaskbar(0), 1);
  EXPECT_EQ(shell.Procedure(), own);
  EXPECT_EQ(x_.IsTaskbarLocked(), 0);
  EXPECT_EQ(x_.IsTaskbarRestricted(), 0);
  EXPECT_TRUE(IsWindowVisible(tray));
  EXPECT_EQ(Child(shell.Window(), u"QXTrayCover"), nullptr);
  // Subclassing again after the give-back.
  EXPECT_EQ(x_.ShowTaskbar(2), 1);
  EXPECT_NE(shell.Procedure(), own);
  // Mode 2 hides the bar window itself, where mode 1 covers it, so unloading has to show it again
  // as well as restore the procedure.
  EXPECT_FALSE(IsWindowVisible(shell.Window()));
  Unload();  // puts it back
  EXPECT_EQ(shell.Procedure(), own);
  EXPECT_TRUE(IsWindowVisible(shell.Window()));
}

TEST_F(OrmidevTaskbarTest, WmAppFromAnyoneGivesBackOnlyWhatThisLibrarySubclassed) {
  ShellTaskbar shell(294);
  const WNDPROC own = shell.Procedure();
  Load();
  SendMessageW(shell.Window(), WM_APP, 0, 0);  // not subclassed: the shell's own
  EXPECT_EQ(shell.Procedure(), own);
  ASSERT_EQ(x_.ShowTaskbar(1), 1);
  // SendMessageW returns only when the shell's thread has handled the message, so the procedure
  // can be checked at once.
  SendMessageW(shell.Window(), WM_APP, 0, 0);
  EXPECT_EQ(shell.Procedure(), own);
  EXPECT_EQ(x_.IsTaskbarLocked(), 0);
}

// One tap: where the bar's top lies, the x of the tap within the bar, and whether and with which
// screen y the callback is expected.
struct TapCase {
  const char* what;
  int top;
  int x;
  bool called;
  LONG pointY;
};

TEST_F(OrmidevTaskbarTest, ATapOnTheStartSquareCallsTheClientBack) {
  // The reported y is the bar's edge towards the middle of the screen: its top, 294, for a bar at
  // the bottom, and its lower edge, 0 + 26, for a bar at the top.
  for (const TapCase& c : {TapCase{"bottom bar", 294, 10, true, 294}, TapCase{"bar at the top", 0, 10, true, 26},
                           TapCase{"elsewhere", 294, 60, false, 0}}) {
    ShellTaskbar shell(c.top);
    Load();
    Tapped tapped;
    ASSERT_EQ(x_.SetQuorvaneCallback(OnQuorvane, &tapped), 1);
    ASSERT_EQ(x_.ShowTaskbar(1), 1);
    SendMessageW(shell.Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, 12));
    SendMessageW(shell.Window(), WM_LBUTTONUP, 0, MAKELPARAM(c.x, 12));
    // A press and its release together make one call, not two.
    EXPECT_EQ(tapped.calls, c.called ? 1 : 0) << c.what;
    if (c.called) {
      EXPECT_EQ(tapped.point.x, 0) << c.what;
      EXPECT_EQ(tapped.point.y, c.pointY) << c.what;
    }
    EXPECT_EQ(g_shellMessages, 0) << c.what;  // taps never reach the shell directly
    // Each round loads the library again, so it is released here, while this round's shell window
    // still exists to be given back.
    Unload();
  }
}

BOOL AsPocketPc(UINT action, UINT size, PVOID value, UINT) {
  // The size is in bytes: eight characters and the terminator take 18, and a smaller buffer is
  // refused rather than cut short.
  if (action != 257 || !value || size < sizeof u"PocketPC") return FALSE;
  std::memcpy(value, u"PocketPC", sizeof u"PocketPC");
  return TRUE;
}

TEST_F(OrmidevTaskbarTest, OnPocketPcTheButtonIsTheShellsWhileTheBarIsNotHitOverIt) {
  // The handler is set before Load, so the library sees this platform name from its first question
  // on, and it is removed only after Unload.
  qx::window::SetSystemParameterHandler(AsPocketPc);
  ShellTaskbar shell(294);
  Load();
  ASSERT_EQ(x_.ShowTaskbar(1), 1);
  // A foreground window with neither a caption OK button nor a maximise
  // box shows the close button.
  HWND front = CreateWindowExW(0, u"STATIC", u"front", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
  SetForegroundWindow(front);
  // x = 230 lies in the bar's right-hand square, which runs from 214 to 239.
  const LPARAM overButton = MAKELPARAM(kBarWidth - 10, 12);
  SendMessageW(shell.Window(), WM_LBUTTONDOWN, MK_LBUTTON, overButton);
  EXPECT_EQ(g_shellMessages, 0);  // pressed: ours until released
  SendMessageW(shell.Window(), WM_LBUTTONUP, 0, overButton);
  // The release hands the press on to the shell's procedure, which recorded the three values
  // checked below while it ran.
  EXPECT_EQ(g_shellMessages, 1);
  EXPECT_EQ(g_regionKind, SIMPLEREGION);  // the bar less its right-hand square
  EXPECT_FALSE(g_hitOverButton);
  EXPECT_TRUE(g_hitBesideButton);
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(shell.Window(), region), ERROR);  // removed again
  DeleteObject(region);
  DestroyWindow(front);
  Unload();
  qx::window::SetSystemParameterHandler(nullptr);
}

TEST_F(OrmidevTaskbarTest, ATapWithoutACallbackBeeps) {
  ShellTaskbar shell(294);
  Load();
  ASSERT_EQ(x_.ShowTaskbar(1), 1);
  // Takes away beeps left from before, so the list compared below holds only those of this tap.
  qx::ui::TakeBeeps();
  SendMessageW(shell.Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 12));
  EXPECT_EQ(qx::ui::TakeBeeps(), (std::vector<UINT>{MB_ICONASTERISK}));
}

TEST_F(OrmidevTaskbarTest, WindowsKeyAloneAndWithApplicationKeys) {
  // Two application keys are laid out before Load, which makes key 3 below one too many; setting
  // it is still answered with 0.
  for (const char16_t* key : {u"Software\\Microsoft\\Shell\\Keys\\40C1", u"Software\\Microsoft\\Shell\\Keys\\40C2"})
    ASSERT_TRUE(SetDword(HKEY_LOCAL_MACHINE, key, u"Flags", 0));
  WriteArgumentsProgram(u"\\Program Files\\App\\app.exe", 0);
  WriteArgumentsProgram(u"\\Program Files\\Other\\other.exe", 0);
  ShellTaskbar shell(294);
  Load();
  Tapped tapped;
  std::atomic<int> appKey{0};
  x_.SetQuorvaneCallback(OnQuorvane, &tapped);
  x_.SetAppKeyCallback(OnAppKey, &appKey);
  // One command is a bare path and the other a quoted path with an argument. Both have spaces in
  // the path, so the library must not cut the first at its first space.
  EXPECT_EQ(x_.SetAppKey(1, u"\\Program Files\\Other\\other.exe"), 0);
  EXPECT_EQ(x_.SetAppKey(2, u"\"\\Program Files\\App\\app.exe\" -x"), 0);
  EXPECT_EQ(x_.SetAppKey(3, u"beyond the count"), 0);
  ASSERT_EQ(x_.ShowTaskbar(1), 1);

  SendMessageW(shell.Window(), WM_KEYDOWN, VK_LWIN, 0);
  SendMessageW(shell.Window(), WM_KEYUP, VK_LWIN, 0);
  EXPECT_EQ(tapped.calls, 1);

  SendMessageW(shell.Window(), WM_KEYDOWN, VK_LWIN, 0);
  // The key code gives the index: 0xC2 is application key 2, and 0xC1 further down is key 1.
  SendMessageW(shell.Window(), WM_KEYDOWN, 0xC2, 0);
  EXPECT_EQ(appKey, 2);
  // The program runs as a process of its own, so its output file is waited for. It holds the
  // argument alone, without the program's path.
  ASSERT_TRUE(WaitDeviceFile(u"\\Program Files\\App\\args.txt"));
  EXPECT_EQ(ReadDeviceFile(u"\\Program Files\\App\\args.txt"), "-x\n");
  SendMessageW(shell.Window(), WM_KEYUP, VK_LWIN, 0);
  EXPECT_EQ(tapped.calls, 1);  // the application key used the Windows key

  SendMessageW(shell.Window(), WM_KEYDOWN, VK_LWIN, 0);
  SendMessageW(shell.Window(), WM_KEYDOWN, 0xC1, 0);  // key 1 kept its text too
  ASSERT_TRUE(WaitDeviceFile(u"\\Program Files\\Other\\args.txt"));
  EXPECT_EQ(g_shellMessages, 0);
}

// The bar drawn into a bitmap of its size, and a reference with the expected
// clock text drawn where the bar draws it; the clock areas must be equal.
void ExpectClock(HWND bar, const char16_t* expected) {
  HDC screen = GetDC(nullptr);
  HDC drawn = CreateCompatibleDC(screen);
  HBITMAP drawnImage = CreateCompatibleBitmap(screen, kBarWidth, kBarHeight);
  SelectObject(drawn, drawnImage);
  // The device context passed in wParam makes the bar draw into the bitmap instead of on the
  // screen.
  SendMessageW(bar, WM_PAINT, reinterpret_cast<WPARAM>(drawn), 0);

  HDC reference = CreateCompatibleDC(screen);
  HBITMAP referenceImage = CreateCompatibleBitmap(screen, kBarWidth, kBarHeight);
  SelectObject(reference, referenceImage);
  RECT all{0, 0, kBarWidth, kBarHeight};
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(reference, &all, blue);
  LOGFONTW font{};
  GetObjectW(GetStockObject(SYSTEM_FONT), sizeof font, &font);
  // 17/144 of the resolution is 8.5 points. At 96 dots per inch this is 1632 / 144 = 11 after the
  // division drops the rest; the minus sign asks for character height rather than cell height.
  font.lfHeight = -(GetDeviceCaps(screen, LOGPIXELSY) * 17 / 144);
  font.lfWeight = 700;
  std::memcpy(font.lfFaceName, u"Tahoma", sizeof u"Tahoma");
  HFONT face = CreateFontIndirectW(&font);
  SelectObject(reference, face);
  SetTextColor(reference, RGB(255, 255, 255));
  SetBkMode(reference, TRANSPARENT);
  // The clock's strip runs from x = 177 to 213 and leaves the rightmost 26 pixels to the button.
  RECT area{kBarWidth - 63, 0, kBarWidth - 26, kBarHeight};
  // DT_CALCRECT rewrites the rectangle it is given, so the measuring is done on a copy. A text 14
  // high then starts at (26 - 14) / 2 = 6.
  RECT measured = area;
  const int height = DrawTextW(reference, expected, -1, &measured, DT_RIGHT | DT_SINGLELINE | DT_CALCRECT);
  area.top += (26 - height) / 2;
  DrawTextW(reference, expected, -1, &area, DT_RIGHT | DT_SINGLELINE);

  int white = 0, different = 0;
  for (int y = 0; y < kBarHeight; ++y) {
    for (int x = kBarWidth - 63; x < kBarWidth - 26; ++x) {
      const COLORREF a = GetPixel(drawn, x, y), b = GetPixel(reference, x, y);
      if (a != b) ++different;
      // Equal strips alone would also pass if neither drawing had any text, so some white pixels
      // are asked for too.
      if (a == RGB(255, 255, 255)) ++white;
    }
  }
  EXPECT_GT(white, 10) << "no clock drawn";
  EXPECT_EQ(different, 0) << "the clock does not read " << qx::NarrowUtf8(expected);
  // The device contexts go first, because a bitmap or font still selected into one must not be
  // deleted.
  DeleteDC(drawn);
  DeleteDC(reference);
  DeleteObject(drawnImage);
  DeleteObject(referenceImage);
  DeleteObject(blue);
  DeleteObject(face);
  ReleaseDC(nullptr, screen);
}

TEST_F(OrmidevTaskbarTest, TheClockShowsTwelveHourTime) {
  ShellTaskbar shell(294);
  Load();
  ASSERT_EQ(x_.ShowTaskbar(1), 1);
  const int64_t day = 1765584000000;  // 2025-12-13 00:00 UTC
  struct Case {
    int64_t at;
    const char16_t* text;
  };
  // The cases are the edges of the twelve-hour form: 00:05 reads 12:05 and not 0:05, 13:07 reads
  // 1:07 without a leading zero, and 11:59 stays as it is.
  for (const Case& c : {Case{day + 5 * 60000, u"12:05"}, Case{day + (13 * 60 + 7) * 60000, u"1:07"},
                        Case{day + (11 * 60 + 59) * 60000, u"11:59"}}) {
    qx::time::UseManualClock(c.at, 1000);
    ExpectClock(shell.Window(), c.text);
  }
  // The manual clock holds for the whole process, so the real one is put back for the tests that
  // follow.
  qx::time::UseRealClock();
}

TEST_F(OrmidevTaskbarTest, ACollapsedBarTakesATapAgainAtFifty) {
  ShellTaskbar shell(294);
  Load();
  Tapped tapped;
  x_.SetQuorvaneCallback(OnQuorvane, &tapped);
  ASSERT_EQ(x_.ShowTaskbar(1), 1);
  // The bar keeps its place and width and shrinks from 26 pixels to 4, which is what the library
  // takes as collapsed.
  SetWindowPos(shell.Window(), nullptr, 0, 294, kBarWidth, 4, SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(shell.Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 2));
  EXPECT_EQ(tapped.calls, 0);  // arrives again at x = 50: not the start square
  SendMessageW(shell.Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 2));
  EXPECT_EQ(tapped.calls, 0);  // 27 to 50: ignored
}

TEST_F(OrmidevTaskbarTest, AnotherProcessHoldingTheMutexBlocksSubclassing) {
  ShellTaskbar shell(294);
  const WNDPROC own = shell.Procedure();
  // Two files carry the signals: the helper makes the one ending in ".held" once it has the mutex,
  // and the test makes the plain one to let it go.
  const std::string done = Root() + "/helper-done";
  const pid_t helper = qx::test::SpawnInDeviceRoot({QX_SUBCLASS_MUTEX_HOLDER, done}, Root());
  ASSERT_GT(helper, 0);
  // Waits up to 2000 * 10 ms, or 20 seconds. Loading earlier could let the library take the mutex
  // first.
  for (int i = 0; i < 2000 && access((done + ".held").c_str(), F_OK) != 0; ++i) usleep(10000);
  ASSERT_EQ(access((done + ".held").c_str(), F_OK), 0) << "the helper never took the mutex";
  Load();
  // The bar counts as restricted through the other process's mutex, before this one has asked for
  // anything. IsTaskbarLocked below speaks only of this library's own subclassing and stays 0.
  EXPECT_EQ(x_.IsTaskbarRestricted(), 1);
  // The answer is 1 although nothing was subclassed, so a caller cannot tell from it whether the
  // bar was taken.
  EXPECT_EQ(x_.ShowTaskbar(1), 1);
  EXPECT_EQ(shell.Procedure(), own);  // not subclassed
  EXPECT_EQ(x_.IsTaskbarLocked(), 0);
  std::FILE* release = std::fopen(done.c_str(), "w");
  if (release) std::fclose(release);
  int status = 0;
  // Once the helper has ended it can no longer hold the mutex, so the next ShowTaskbar does not
  // race with its release.
  waitpid(helper, &status, 0);
  EXPECT_EQ(x_.ShowTaskbar(1), 1);
  EXPECT_NE(shell.Procedure(), own);  // free now
}

}  // namespace
