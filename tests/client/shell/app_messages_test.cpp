// What other threads and later choices hand the main window by message: the
// speech thread's indicator state, shown only when the main window takes
// it, and the on-screen keyboard file, read when the message is taken
// rather than through pointers a later choice frees; and the timer
// procedures a nested pump runs, and the keys it leaves to an open menu.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "client/display/etn_emulator.h"
#include "client/display/onscreen_keyboard.h"
#include "client/display/screen_view.h"
#include "client/display/status_icons.h"
#include "client/peripherals/peripherals_services.h"
#include "client/runtime/keyboard_mode.h"
#include "platform/window/menu_input.h"
#include "platform/window/window.h"
#include "tests/client/shell/app_test_support.h"

class CSabliroxTestAccess {
 public:
  static int CreateEmulators(CSablirox& app) { return app.CreateEmulators(); }
  static void SetRunning(CSablirox& app, BOOL running) { app.m_bRunning = running; }
  // The on-screen keyboard as the start makes it, once its file is there.
  static bool CreateOnScreenKeyboard(CSablirox& app) {
    if (app.m_pOnScreenKeyboard) return true;
    auto* keyboard = new COnScreenKeyboard;
    if (!keyboard->Create(app.m_hTerminalWnd, u"EmNone.KBB")) {
      delete keyboard;
      return false;
    }
    app.m_pOnScreenKeyboard = keyboard;
    return true;
  }
};

namespace qx::test {
namespace {

class AppMessagesTest : public AppObjectTest {
 protected:
  void SetUp() override {
    AppObjectTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(CSabliroxTestAccess::CreateEmulators(*app_), kRunNormal);
    Pump();
  }
  void TearDown() override {
    g_nKeyboardMode = kKeyboardModeEmulation;
    AppObjectTest::TearDown();
  }
};

// The speech thread's state reaches the indicators through the main
// window: nothing of the view is touched on the speech thread, and the
// state shows once the main window has taken it.
TEST_F(AppMessagesTest, TheSpeechThreadsIndicatorIsShownByTheMainWindow) {
  ASSERT_NE(g_pActiveView, nullptr);
  g_pSettings->status_speech_indicator = 1;
  CStatusIcons& icons = g_pActiveView->StatusIcons();
  icons.Update(g_pSettings, 0);
  icons.SetIconState(0, 0, 1);  // the session shows it
  ASSERT_EQ(icons.GetIndicatorState(CStatusIcons::kSpeechIndicator), 0);
  std::thread speech([] { Peripherals_services().set_speech_indicator(0, 1); });
  speech.join();
  EXPECT_EQ(icons.GetIconState(0), 0) << "the speech thread moved the indicator itself";
  EXPECT_EQ(icons.GetIndicatorState(CStatusIcons::kSpeechIndicator), 0);
  Pump();
  EXPECT_EQ(icons.GetIconState(0), 1);
  EXPECT_EQ(icons.GetIndicatorState(CStatusIcons::kSpeechIndicator), 1);
  EXPECT_EQ(icons.Record(CStatusIcons::kSpeechIndicator).drawn, 1);
}

// Two keyboard choices before the main window takes the first one's
// message (an activation, then a keyboard mode change): the first choice's
// strings are freed by the second, and each message loads the choice in
// force. Reading the first message's pointers was a use after free (the
// sanitizer stops on it); the first choice's path, in a folder of another
// length, is never reused by the second's.
TEST_F(AppMessagesTest, AKeyboardChoiceReplacedBeforeItsMessageIsTakenIsNotRead) {
  for (const char* file : {"EmNONE.KBB", "EmNum.KBB", "EmVT.KBB", "Em5250.KBB"}) PutProgramFile(file, Shipped_file(file));
  ASSERT_TRUE(CSabliroxTestAccess::CreateOnScreenKeyboard(*app_));
  COnScreenKeyboard* keyboard = app_->OnScreenKeyboard();
  CETNEmulator* emulator = app_->Emulator(g_nActiveSession);
  ASSERT_NE(emulator, nullptr);
  WCHAR* const installDir = g_pszInstallDir;
  WCHAR elsewhere[] = u"\\Program Files\\Sablirox\\Keyboards of the first choice, kept apart";
  g_pszInstallDir = elsewhere;
  g_nKeyboardMode = kKeyboardModeNumeric;
  emulator->LoadKeyboardFile(0);
  g_pszInstallDir = installDir;
  g_nKeyboardMode = kKeyboardModeEmulation;
  emulator->LoadKeyboardFile(1);
  const std::u16string chosen = emulator->KeyboardPath();
  const std::u16string description = emulator->KeyboardDescription();
  std::vector<std::u16string> loaded, titles;
  MSG message;
  while (PeekMessageW(&message, app_->MainWindow(), kMsgKeyboardTitle, kMsgKeyboardReload, PM_REMOVE)) {
    DispatchMessageW(&message);
    loaded.emplace_back(keyboard->Path());
    WCHAR title[64] = {};
    GetWindowTextW(keyboard->Window(), title, 64);
    titles.emplace_back(title);
  }
  EXPECT_EQ(loaded, (std::vector<std::u16string>{chosen, chosen}));
  EXPECT_EQ(titles, (std::vector<std::u16string>{description, description}));
}

int g_timerProcedureCalls = 0;
void CALLBACK Count_timer_procedure(HWND, UINT, UINT_PTR, DWORD) { ++g_timerProcedureCalls; }

// A wait that pumps the main thread's messages (a tunnel's, a console
// prompt's) runs the timer procedures, which refresh a terminal's screen,
// while the main window's own timers wait for the main loop. The nested
// pump dropped every WM_TIMER: a terminal showed nothing new for as long
// as the wait lasted.
TEST_F(AppMessagesTest, TheNestedPumpRunsTimerProcedures) {
  g_timerProcedureCalls = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, Count_timer_procedure);
  ASSERT_NE(timer, 0u);
  qx::time::AdvanceManualClock(150);
  CSabliroxTestAccess::SetRunning(*app_, TRUE);
  app_->PumpMessages(0);
  CSabliroxTestAccess::SetRunning(*app_, FALSE);
  KillTimer(nullptr, timer);
  EXPECT_EQ(g_timerProcedureCalls, 1);
}

int g_mainWindowTimers = 0;
int g_otherWindowTimers = 0;
WNDPROC g_mainWindowProcedure = nullptr;
LRESULT CALLBACK Counting_main_window(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) ++g_mainWindowTimers;
  return CallWindowProcW(g_mainWindowProcedure, window, message, wParam, lParam);
}
LRESULT CALLBACK Counting_other_window(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) ++g_otherWindowTimers;
  return DefWindowProcW(window, message, wParam, lParam);
}

// A wait that pumps leaves only the main window's own timers to the main
// loop: another window's timer (a dialog's, the terminal's end of a
// multi-tap key) runs. The pump dropped every timer without a procedure,
// so a key tapped during a long wait stayed unfinished, and a dialog's
// timer never came, for as long as the wait lasted.
TEST_F(AppMessagesTest, TheNestedPumpLeavesOnlyTheMainWindowsTimersToTheMainLoop) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &Counting_other_window;
  windowClass.lpszClassName = u"QxTimedWindow";
  RegisterClassW(&windowClass);
  HWND other = CreateWindowExW(0, u"QxTimedWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  HWND main = app_->MainWindow();
  g_mainWindowProcedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Counting_main_window)));
  const struct {
    const char* window;
    HWND handle;
    const int* count;
    int runs;
  } cases[] = {{"the main window", main, &g_mainWindowTimers, 0}, {"another window", other, &g_otherWindowTimers, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    g_mainWindowTimers = g_otherWindowTimers = 0;
    constexpr UINT_PTR kTimer = 0x5A17;
    ASSERT_NE(SetTimer(c.handle, kTimer, 100, nullptr), 0u);
    qx::time::AdvanceManualClock(150);
    CSabliroxTestAccess::SetRunning(*app_, TRUE);
    app_->PumpMessages(0);
    CSabliroxTestAccess::SetRunning(*app_, FALSE);
    KillTimer(c.handle, kTimer);
    EXPECT_EQ(*c.count, c.runs);
  }
  SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_mainWindowProcedure));
  DestroyWindow(other);
}

// A wait that pumps inside an open menu (a key from before the menu,
// handed to a page, pumps while the page takes the focus) leaves the keys
// typed into the menu to the menu's loop, and serves the rest: the pump
// took the menu's letter, a message of no window, and dispatched it to
// nothing (the Web menu's "w" was lost so, now and then, at load).
TEST_F(AppMessagesTest, TheNestedPumpLeavesTheKeysOfAnOpenMenuToIt) {
  g_timerProcedureCalls = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, Count_timer_procedure);
  ASSERT_NE(timer, 0u);
  qx::time::AdvanceManualClock(150);
  qx::window::TrackMenuInput(true);
  qx::window::InjectCharacter(u'w');
  CSabliroxTestAccess::SetRunning(*app_, TRUE);
  app_->PumpMessages(0);
  CSabliroxTestAccess::SetRunning(*app_, FALSE);
  std::vector<MSG> kept;
  for (MSG key; PeekMessageW(&key, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE);) kept.push_back(key);
  qx::window::TrackMenuInput(false);
  KillTimer(nullptr, timer);
  EXPECT_EQ(g_timerProcedureCalls, 1);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(kept[0].wParam, static_cast<WPARAM>(VK_PACKET));
  EXPECT_EQ(HIWORD(kept[0].lParam), u'w');
  EXPECT_EQ(kept[1].message, static_cast<UINT>(WM_KEYUP));
}

}  // namespace
}  // namespace qx::test
