// The soft input panel through the core library module, bound by name as
// the client binds it: shown without taking the activation, typing into
// the focused edit control by taps, moved and told to every window, and
// its input methods.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/sip.h"
#include "platform/windows.h"
#include "tests/support/device_test.h"

namespace {

// Each pointer takes what GetProcAddress returns, null for a name the library lacks, so the one
// assertion on all six in SetUp stops a test before it calls through null.
struct Bound {
  DWORD (*status)() = nullptr;
  BOOL (*show)(DWORD) = nullptr;
  BOOL (*get)(SIPINFO*) = nullptr;
  BOOL (*set)(SIPINFO*) = nullptr;
  BOOL (*current)(ImClsid*) = nullptr;
  BOOL (*enumerate)(IMENUMPROC) = nullptr;
};

// Filled by the enumeration callback, which is a plain function pointer and so can capture
// nothing. It outlives a single test, hence the clear before each enumeration.
std::vector<std::u16string> g_methods;

LRESULT CALLBACK Plain_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

class SipPanelTest : public qx::test::DeviceTest {
 protected:
  // The order matters: the panel's state is reset before anything is looked up, the window exists
  // before it is made foreground, and the edit takes the focus only then, since taps type into the
  // focused control. Recording comes last, once the windows are in place.
  void SetUp() override {
    DeviceTest::SetUp();
    qx::ui::ResetSipForTest();
    HMODULE library = LoadLibraryW(u"coredll.dll");
    ASSERT_NE(library, nullptr);
    f_.status = reinterpret_cast<DWORD (*)()>(GetProcAddress(library, "SipStatus"));
    f_.show = reinterpret_cast<BOOL (*)(DWORD)>(GetProcAddress(library, "SipShowIM"));
    f_.get = reinterpret_cast<BOOL (*)(SIPINFO*)>(GetProcAddress(library, "SipGetInfo"));
    f_.set = reinterpret_cast<BOOL (*)(SIPINFO*)>(GetProcAddress(library, "SipSetInfo"));
    f_.current = reinterpret_cast<BOOL (*)(ImClsid*)>(GetProcAddress(library, "SipGetCurrentIM"));
    f_.enumerate = reinterpret_cast<BOOL (*)(IMENUMPROC)>(GetProcAddress(library, "SipEnumIM"));
    ASSERT_TRUE(f_.status && f_.show && f_.get && f_.set && f_.current && f_.enumerate);
    WNDCLASSW cls{};
    cls.lpfnWndProc = Plain_proc;
    cls.lpszClassName = u"SipTestMain";
    RegisterClassW(&cls);
    main_ = CreateWindowExW(0, u"SipTestMain", u"main", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                            nullptr, nullptr);
    edit_ = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE, 10, 10, 200, 20, main_, nullptr, nullptr, nullptr);
    SetForegroundWindow(main_);
    SetFocus(edit_);
    qx::window::RecordMessages(main_, true);
  }
  // The display settings go back first, because one test turns the screen. DestroyWindow takes the
  // edit along as a child of main_, and the class can be unregistered only once no window of it is
  // left.
  void TearDown() override {
    qx::window::ResetDisplaySettingsForTest();
    qx::ui::ResetSipForTest();
    DestroyWindow(main_);
    UnregisterClassW(u"SipTestMain", nullptr);
    DeviceTest::TearDown();
  }
  // The size has to be filled in before the call, since a record with another cbSize is refused.
  SIPINFO Info() {
    SIPINFO info{};
    info.cbSize = sizeof info;
    EXPECT_TRUE(f_.get(&info));
    return info;
  }
  // Pumps first so that pending messages arrive, then takes the recorded ones and keeps the wParam
  // of each setting change in order. Taking empties the record: a second call returns only what
  // came since, and a bare call serves to discard earlier messages.
  std::vector<WPARAM> Settings() {
    qx::window::PumpUntilIdle();
    std::vector<WPARAM> got;
    for (const auto& m : qx::window::TakeReceivedMessages(main_))
      if (m.message == WM_SETTINGCHANGE) got.push_back(m.wParam);
    return got;
  }
  // Presses and releases at the centre of a key, given column first and then row, both from zero:
  // (0, 0) is "1" and (9, 0) is "0". A failed assertion here ends only this helper, not the test
  // that called it.
  void Tap(int column, int row) {
    RECT key;
    ASSERT_TRUE(qx::ui::SipKeyRect(column, row, &key));
    const POINT at = {(key.left + key.right) / 2, (key.top + key.bottom) / 2};
    qx::window::InjectPointer(WM_LBUTTONDOWN, at);
    qx::window::InjectPointer(WM_LBUTTONUP, at);
    qx::window::PumpUntilIdle();
  }
  std::u16string EditText() {
    WCHAR text[64] = {};
    GetWindowTextW(edit_, text, 64);
    return text;
  }

  Bound f_;
  HWND main_ = nullptr;
  HWND edit_ = nullptr;
};

TEST_F(SipPanelTest, ShownWithoutTakingTheActivationAndToldToTheWindows) {
  EXPECT_EQ(f_.status(), SIP_STATUS_AVAILABLE);
  EXPECT_EQ(Info().fdwFlags, SIPF_OFF);
  ASSERT_TRUE(f_.show(SIPF_ON));
  HWND panel = FindWindowW(u"SipWndClass", nullptr);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(IsWindowVisible(panel));
  EXPECT_EQ(GetForegroundWindow(), main_);
  const SIPINFO info = Info();
  EXPECT_EQ(info.fdwFlags, SIPF_ON);
  RECT shown;
  GetWindowRect(panel, &shown);
  EXPECT_TRUE(EqualRect(&shown, &info.rcSipRect));
  // The visible desktop ends exactly where the panel begins, so the two neither overlap nor leave
  // a gap.
  EXPECT_EQ(info.rcVisibleDesktop.bottom, info.rcSipRect.top);
  // Exactly one setting change is expected. Reading it here also empties the record, so the check
  // after hiding sees only what the hiding sent.
  EXPECT_EQ(Settings(), (std::vector<WPARAM>{SPI_SETSIPINFO}));
  // A tap on the panel leaves the foreground where it was.
  Tap(0, 1);
  EXPECT_EQ(GetForegroundWindow(), main_);
  EXPECT_EQ(GetFocus(), edit_);
  ASSERT_TRUE(f_.show(SIPF_OFF));
  EXPECT_FALSE(IsWindowVisible(panel));
  EXPECT_EQ(Settings(), (std::vector<WPARAM>{SPI_SETSIPINFO}));
  ASSERT_TRUE(f_.show(SIPF_OFF));  // no change, nothing told
  EXPECT_TRUE(Settings().empty());
}

TEST_F(SipPanelTest, ATurnedScreenTakesThePanelAlong) {
  ASSERT_TRUE(f_.show(SIPF_ON));
  Settings();
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  // Only the fields flagged here are taken from the record, so the zero width and height in it ask
  // for nothing.
  mode.dmFields = DM_DISPLAYORIENTATION;
  mode.dmDisplayOrientation = DMDO_90;
  ASSERT_EQ(ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
  qx::window::PumpUntilIdle();
  // Above the menu bar's 26 pixels at the bottom of the 320x240 screen.
  const RECT wanted{0, 134, 320, 214};
  // The menu bar leaves 240 - 26 = 214 as the bottom edge; with a height of 80 the top is 134, and
  // the width is the full 320 of the turned screen.
  const SIPINFO info = Info();
  EXPECT_TRUE(EqualRect(&info.rcSipRect, &wanted));
  RECT shown{};
  GetWindowRect(FindWindowW(u"SipWndClass", nullptr), &shown);
  EXPECT_TRUE(EqualRect(&shown, &wanted));
  const std::vector<WPARAM> told = Settings();
  // Searched for rather than compared as a whole list, so other setting changes that come with the
  // turn do not matter.
  EXPECT_NE(std::find(told.begin(), told.end(), static_cast<WPARAM>(SPI_SIPMOVE)), told.end());
}

TEST_F(SipPanelTest, TheSystemParametersAnswerAsTheCoreLibraryDoes) {
  SIPINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETSIPINFO, sizeof info, &info, 0));
  EXPECT_EQ(info.fdwFlags, SIPF_OFF);
  // The record just read is sent back with only the flag changed, so its size and rectangles are
  // already valid.
  info.fdwFlags = SIPF_ON;
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETSIPINFO, sizeof info, &info, 0));
  SIPINFO asked{};
  asked.cbSize = sizeof asked;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETSIPINFO, sizeof asked, &asked, 0));
  // Read through the core library after a change made through the system parameters: equal answers
  // show that both ways in reach the same panel state.
  const SIPINFO core = Info();
  EXPECT_EQ(asked.fdwFlags, SIPF_ON);
  EXPECT_TRUE(EqualRect(&asked.rcSipRect, &core.rcSipRect));
  EXPECT_TRUE(EqualRect(&asked.rcVisibleDesktop, &core.rcVisibleDesktop));
  // A record of another size, or none, is refused and left alone.
  SIPINFO wrong{};
  wrong.cbSize = sizeof wrong - 1;
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETSIPINFO, 0, &wrong, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The panel is on at this point, so a record that had been filled in would not show zero flags.
  EXPECT_EQ(wrong.fdwFlags, 0u);
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETSIPINFO, 0, nullptr, 0));
}

TEST_F(SipPanelTest, TapsTypeIntoTheFocusedEdit) {
  ASSERT_TRUE(f_.show(SIPF_ON));
  Tap(0, 3);  // Shift
  Tap(5, 1);  // y
  Tap(2, 1);  // e
  Tap(0, 2);  // a
  Tap(4, 4);  // Space
  Tap(0, 0);  // 1
  Tap(9, 0);  // 0
  // Shift raises only the next letter: y becomes "Y", while e and a stay small without a second
  // tap on Shift.
  EXPECT_EQ(EditText(), u"Yea 10");
  Tap(9, 2);  // Backspace
  EXPECT_EQ(EditText(), u"Yea 1");
}

TEST_F(SipPanelTest, SetInfoMovesThePanelAndTellsTheWindows) {
  ASSERT_TRUE(f_.show(SIPF_ON));
  Settings();
  SIPINFO info = Info();
  const RECT before = info.rcSipRect;
  // Moved up by 30 with its size unchanged, so the top must differ by 30 and the height must stay
  // the same.
  OffsetRect(&info.rcSipRect, 0, -30);
  ASSERT_TRUE(f_.set(&info));
  EXPECT_EQ(Settings(), (std::vector<WPARAM>{SPI_SIPMOVE}));
  RECT shown;
  GetWindowRect(qx::ui::SipWindow(), &shown);
  EXPECT_EQ(shown.top, before.top - 30);
  EXPECT_EQ(shown.bottom - shown.top, before.bottom - before.top);
  // The same place again: nothing moves, nothing told.
  ASSERT_TRUE(f_.set(&info));
  EXPECT_TRUE(Settings().empty());
  // A record of another size is refused.
  info.cbSize = 12;
  EXPECT_FALSE(f_.set(&info));
  EXPECT_FALSE(f_.get(&info));
}

TEST_F(SipPanelTest, InputMethodsAndTheClipOnKeypadByTestControl) {
  // Collects the names anew on each call and returns a copy. The callback's return of 1 lets the
  // enumeration go on to the next method; both names in the second list depend on it.
  auto names = [&] {
    g_methods.clear();
    f_.enumerate([](IMENUMINFO* info) {
      g_methods.push_back(info->szName);
      return 1;
    });
    return g_methods;
  };
  EXPECT_EQ(names(), (std::vector<std::u16string>{u"Keyboard"}));
  qx::ui::OfferClipOnKeypadForTest(true, true);
  EXPECT_EQ(names(), (std::vector<std::u16string>{u"Keyboard", u"Clip-on Keypad"}));
  ImClsid current{};
  ASSERT_TRUE(f_.current(&current));
  // Static because the callback has no captures and can write only to something with static
  // storage.
  static ImClsid seen;
  f_.enumerate([](IMENUMINFO* info) {
    if (std::u16string(info->szName) == u"Clip-on Keypad") seen = info->clsid;
    return 1;
  });
  // The current method is identified by comparing its id byte for byte with the one enumerated
  // under the keypad's name, so offering the keypad this way has also made it current.
  EXPECT_EQ(std::memcmp(&seen, &current, sizeof current), 0);
}

}  // namespace
