// The application object's session menu and its foreground state: the
// options menu as one and four sessions show it, the entries a small or
// bare device loses, the foreground that another program takes and gives
// back (pausing and resuming a test library's scanner), and the key
// combination that sends the client to the background.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "client/runtime/activity.h"
#include "client/shell/app.h"
#include "client/runtime/modifier_keys.h"
#include "platform/ui/sip.h"
#include "platform/window/shell_fullscreen.h"
#include "client/shell/timeouts.h"
#include "tests/client/peripherals/scanner_fixture.h"
#include "tests/client/shell/app_test_support.h"
#include "tests/support/process.h"
#include "tests/support/wait_scale.h"

namespace qx::test {
namespace {

// Drives the application object through its window, menu and key calls, then reads back what
// changed: menu entries, registry values, window visibility, scanner calls. Session and settings
// state lives in globals, so a test first sets them and then calls BuildSessionMenu or
// SetForegroundState, which act on what they find at that moment. The foreground tests enter with
// SetForegroundState(1) after bringing the window to the front, and use SetForegroundState(0) as
// the repeated check that notices a later change. TearDown puts back the globals that outlive the
// application object.
class AppForegroundTest : public AppObjectTest {
 protected:
  void SetUp() override {
    AppObjectTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so without this check the
    // lines below could use an application object that was not made.
    if (HasFatalFailure()) return;
    qx::window::PumpUntilIdle();
    options_ = app_->OptionsMenu();
    ASSERT_NE(options_, nullptr);
  }
  void TearDown() override {
    // No rectangle means the whole screen again, which undoes the 240 by 180 work area one test
    // sets system-wide.
    SystemParametersInfoW(SPI_SETWORKAREA, 0, nullptr, 0);
    g_nHighestSession = 0;
    g_BackgroundSwitch = {};
    AppObjectTest::TearDown();
  }

  // `how` decides whether `item` is a position or a command id. The buffer starts zeroed, so an
  // entry that does not exist gives an empty string, and a label is cut at 159 characters.
  std::u16string Text(UINT item, UINT how) {
    WCHAR text[160] = {};
    GetMenuStringW(options_, item, text, 160, how);
    return text;
  }
  // For a missing entry GetMenuState returns 0xFFFFFFFF, which has the grey bits set, so an absent
  // command also counts as not enabled. Use Present where the difference matters.
  bool Enabled(WORD command) {
    return (GetMenuState(options_, command, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0;
  }
  bool Present(WORD command) { return GetMenuState(options_, command, MF_BYCOMMAND) != 0xFFFFFFFFu; }
  // Marks a session as connected by writing its fields directly; no connection is opened. The menu
  // shows the change only after the next BuildSessionMenu.
  void Connect(int session, const char* host, bool ssh) {
    TelnetSession* telnet = Get_telnet_session(session);
    telnet->connect_state = kTelnetConnected;
    telnet->host_profile_index = 0;
    telnet->terminal_type_index = 20;
    telnet->bSshEnable = ssh ? 1 : 0;
    std::snprintf(telnet->display_name, sizeof telnet->display_name, "%s", host);
  }

  // The switch set to Ctrl and Tab, sticky keys on, the client in front.
  void StickyCtrlTabInFront() {
    // Both bits are needed, 0x12 together: one stands for each key of the combination.
    g_pSettings->ForegroundSetting72 = 0x02 | 0x10;
    g_bStickyKeys = 1;
    ShowWindow(app_->MainWindow(), SW_SHOW);
    SetForegroundWindow(app_->MainWindow());
    app_->SetForegroundState(1);
  }

  // Borrowed from the application object, which goes away in the base TearDown; not destroyed
  // here.
  HMENU options_ = nullptr;
};

TEST_F(AppForegroundTest, TheMenuOfOneSession) {
  // The highest session is an index counted from zero, so 0 means a single session.
  g_nHighestSession = 0;
  app_->BuildSessionMenu();
  EXPECT_EQ(Text(0, MF_BYPOSITION), u"Connect Session &1");
  EXPECT_EQ(GetMenuItemID(options_, 0), kCmdConnect);
  EXPECT_EQ(Text(41000, MF_BYCOMMAND), u"Session 1: Unconnected");
  EXPECT_FALSE(Enabled(kCmdCurrentConfig));
  EXPECT_FALSE(Enabled(kCmdHostSettings));

  Connect(0, "as400.example", true);
  app_->BuildSessionMenu();
  EXPECT_EQ(Text(0, MF_BYPOSITION), u"Disconnect Session &1 (SSH): as400.example");
  EXPECT_EQ(GetMenuItemID(options_, 0), kCmdDisconnect);
  EXPECT_EQ(Text(41000, MF_BYCOMMAND), u"Session 1 (SSH): as400.example");
  EXPECT_TRUE(Enabled(kCmdCurrentConfig));
  // Counted after a build in the connected state, so the next build starts from the same state and
  // has to end with the same number. A build that only added entries would make the menu longer.
  const int count = GetMenuItemCount(options_);
  app_->BuildSessionMenu();
  EXPECT_EQ(GetMenuItemCount(options_), count) << "rebuilding replaces what the last build added";
}

TEST_F(AppForegroundTest, TheMenuOfFourSessionsListsThemInOrder) {
  if (g_nSessionCount < 4) GTEST_FAIL() << "fewer than four sessions set up";
  // Index 3 makes four sessions, 0 to 3. Connecting only 0 and 2 puts an SSH, a plain and two
  // unconnected entries in one list.
  g_nHighestSession = 3;
  Connect(0, "hosta", true);
  Connect(2, "hostc", false);
  app_->BuildSessionMenu();
  EXPECT_EQ(Text(0, MF_BYPOSITION), u"Disconnect Session 1 (SSH)") << "no host name with more sessions";
  const std::u16string expected[] = {u"Session 1 (SSH): hosta", u"Session 2: Unconnected", u"Session 3: hostc",
                                     u"Session 4: Unconnected"};
  // The pop-up at position 1 and the separator at 2 push the sessions down to position 3. For i =
  // 2 the loop expects position 5, command 41002 and "Session 3: hostc".
  EXPECT_NE(GetSubMenu(options_, 1), nullptr) << "the Scripting pop-up of the connected session";
  // GetMenuItemID gives 0 for a separator, but -1 for a pop-up or a position past the end.
  EXPECT_EQ(GetMenuItemID(options_, 2), 0u) << "the separator above the sessions";
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(GetMenuItemID(options_, 3 + i), 41000u + i);
    EXPECT_EQ(Text(3 + i, MF_BYPOSITION), expected[i]);
  }
}

TEST_F(AppForegroundTest, ASmallWorkAreaAndMissingProgramsLoseTheirEntries) {
  RECT small{0, 0, 240, 180};
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETWORKAREA, 0, &small, 0));
  app_->BuildSessionMenu();
  // These are checked with Present, since Enabled would also be false for an entry that is merely
  // greyed.
  for (WORD command : {kCmdHostProfiles, WORD{40158}, kCmdEmulation, kCmdScripting})
    EXPECT_FALSE(Present(command)) << command;
  for (WORD command : {kCmdUpdate, kCmdMicrophone, kCmdSpeaker, WORD{40159}})
    EXPECT_FALSE(Present(command)) << command << ": nothing on the device serves it";
  EXPECT_TRUE(Present(kCmdExit));
  if (!app_->OnScreenKeyboard()) {
    EXPECT_FALSE(Enabled(kCmdEmulationKeyboard));
    EXPECT_FALSE(Enabled(kCmdNumericKeyboard)) << "no keyboard";
  }
}

TEST_F(AppForegroundTest, ASessionOutsideTheRangeIsNotActivated) {
  g_nHighestSession = 0;
  const int before = g_nActiveSession;
  // With one session only index 0 is in range: -1 lies below it, 1 is the first index above, and 4
  // is well past it.
  for (int session : {-1, 1, 4}) {
    app_->SetActiveEmulator(session);
    EXPECT_EQ(g_nActiveSession, before) << session;
  }
}

// Another program of the device takes the foreground: the client leaves it,
// putting back the key repeat rate it turned off, and takes it again when
// the program ends.
TEST_F(AppForegroundTest, AnotherProgramTakesTheForegroundAndGivesItBack) {
  // The other program runs on real time, and so do the waits for it.
  qx::time::UseRealClock();
  g_pSettings->ForegroundSetting170 = 1;  // key repeat off in front
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Keybd", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  DWORD rate = 30;
  RegSetValueExW(key, u"RepeatRate", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&rate), sizeof rate);
  // A query for a missing value leaves the variable alone, so 0xDEAD means "not there" and cannot
  // be confused with a stored rate of 0.
  auto read = [&](const char16_t* name) {
    DWORD value = 0xDEAD, type = 0, size = sizeof value;
    RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    return value;
  };
  // A scanner of the tests' library, paused as the client left it.
  TestScannerInScope library(u"qxtestscan.dll");
  ASSERT_TRUE(library.Loaded());
  TestScannerControl* scanner = library.Control();
  qx::window::PumpUntilIdle();
  // Set by hand so that coming to the front has a paused scanner to resume.
  g_bScannerPaused = 1;
  // Takes the calls recorded since the last time and keeps only the state changes, so each
  // comparison sees just the calls of its own step.
  auto stateCalls = [&] {
    std::vector<std::string> calls;
    for (const std::string& call : scanner->TakeCalls())
      if (call.rfind("SetScannerState(", 0) == 0) calls.push_back(call);
    return calls;
  };
  // Throws away what loading the library recorded; otherwise the first comparison would find more
  // than one call.
  stateCalls();

  SetForegroundWindow(app_->MainWindow());
  app_->SetForegroundState(1);
  ASSERT_TRUE(app_->IsForeground());
  EXPECT_EQ(read(u"RepeatRate"), 0u);
  // The rate of 30 is kept under a second name while 0 is in force. That copy is what leaving the
  // foreground restores and then deletes.
  EXPECT_EQ(read(u"RepeatRate.old"), 30u);
  EXPECT_EQ(g_bScannerPaused, 0);
  EXPECT_EQ(stateCalls(), std::vector<std::string>{"SetScannerState(2)"}) << "resumed: ready to scan";

  const char* probe = std::getenv("QX_WINDOW_PROBE_PROGRAM");
  std::string program = probe ? probe : std::string(QX_BUILT_BIN_DIR) + "/qx_window_probe";
  if (!std::filesystem::exists(program)) GTEST_FAIL() << "qx_window_probe is not built";
  const std::string marker = Root() + "/probe-ready";
  const std::string keys = Root() + "/probe-keys";
  const pid_t pid = SpawnInDeviceRoot({program, "keys", "OtherProgram", "Other", marker, keys}, Root());
  ASSERT_NE(pid, 0);
  // Each round waits up to 10 ms for input, handles the messages, and runs the foreground check,
  // without which the application object would not notice the change. The condition is tried once
  // more at the end, so a change in the last round still counts.
  auto until = [&](auto condition) {
    const auto giveUp = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(20));
    while (!condition() && std::chrono::steady_clock::now() < giveUp) {
      MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, 0);
      qx::window::PumpUntilIdle();
      app_->SetForegroundState(0);
    }
    return condition();
  };
  EXPECT_TRUE(until([&] { return !app_->IsForeground(); })) << "the other program is in front";
  EXPECT_EQ(read(u"RepeatRate"), 30u);
  EXPECT_EQ(read(u"RepeatRate.old"), 0xDEADu) << "deleted";
  EXPECT_EQ(g_bScannerPaused, 1);
  EXPECT_EQ(stateCalls(), std::vector<std::string>{"SetScannerState(1)"}) << "paused: ready for requests";

  HWND other = FindWindowW(u"OtherProgram", nullptr);
  ASSERT_NE(other, nullptr);
  kill(pid, SIGTERM);
  SetForegroundWindow(app_->MainWindow());
  EXPECT_TRUE(until([&] { return app_->IsForeground() != FALSE; })) << "back in front";
  EXPECT_EQ(read(u"RepeatRate"), 0u);
  EXPECT_EQ(g_bScannerPaused, 0);
  EXPECT_EQ(stateCalls(), std::vector<std::string>{"SetScannerState(2)"}) << "resumed again";
  // waitpid gives 0 while the child still runs, its id when it is reaped here, and -1 when it was
  // already reaped, so anything but 0 means it ended.
  EXPECT_TRUE(until([&] {
    int status = 0;
    // Reaped here, or already by the platform's process watcher.
    return waitpid(pid, &status, WNOHANG) != 0;
  })) << "the other program ended";
  // Called directly, with no other program in front, to show that leaving restores the rate by
  // itself.
  app_->LoseForeground();
  EXPECT_EQ(read(u"RepeatRate"), 30u) << "the end of the run puts it back";
  RegCloseKey(key);
}

TEST_F(AppForegroundTest, CtrlThenTabWithStickyKeysSwitchesToTheBackgroundAndBack) {
  StickyCtrlTabInFront();
  ASSERT_TRUE(app_->IsForeground());
  keybd_event(VK_CONTROL, 0, 0, 0);
  // The combination is judged inside SetForegroundState, so a call follows each key change; a
  // press and release between two calls could pass unseen.
  app_->SetForegroundState(0);
  keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
  app_->SetForegroundState(0);
  EXPECT_TRUE(IsWindowVisible(app_->MainWindow())) << "Ctrl alone does nothing";
  keybd_event(VK_TAB, 0, 0, 0);
  app_->SetForegroundState(0);
  EXPECT_FALSE(IsWindowVisible(app_->MainWindow())) << "Ctrl, then Tab: hidden";
  // Tab is still down here. A switch that fired on each check would show the window again at once.
  app_->SetForegroundState(0);
  EXPECT_FALSE(IsWindowVisible(app_->MainWindow())) << "fires once while held";
  keybd_event(VK_TAB, 0, KEYEVENTF_KEYUP, 0);
  app_->SetForegroundState(0);
  keybd_event(VK_CONTROL, 0, 0, 0);
  app_->SetForegroundState(0);
  keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
  app_->SetForegroundState(0);
  keybd_event(VK_TAB, 0, 0, 0);
  app_->SetForegroundState(0);
  EXPECT_TRUE(IsWindowVisible(app_->MainWindow())) << "the same again: shown";
  EXPECT_EQ(GetForegroundWindow(), app_->MainWindow());
  // Key state and sticky keys are shared by the whole process, so both are released before the
  // next test.
  keybd_event(VK_TAB, 0, KEYEVENTF_KEYUP, 0);
  g_bStickyKeys = 0;
  Pump();
}

TEST_F(AppForegroundTest, AStickyCtrlUsedByAnotherKeyNoLongerCountsForTheSwitch) {
  StickyCtrlTabInFront();
  ASSERT_TRUE(app_->IsForeground());
  // One full keystroke with a check after each half, so that both the press and the release are
  // seen.
  auto tap = [&](BYTE key) {
    keybd_event(key, 0, 0, 0);
    app_->SetForegroundState(0);
    keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
    app_->SetForegroundState(0);
  };
  tap(VK_CONTROL);
  tap('C');  // the latched Ctrl serves this key
  tap(VK_TAB);
  EXPECT_TRUE(IsWindowVisible(app_->MainWindow())) << "a lone Tab later does not switch";
  // Held down, Ctrl used for a key and released again is spent as well.
  keybd_event(VK_CONTROL, 0, 0, 0);
  app_->SetForegroundState(0);
  tap('V');
  keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
  app_->SetForegroundState(0);
  tap(VK_TAB);
  EXPECT_TRUE(IsWindowVisible(app_->MainWindow()));
  // Shows that a spent Ctrl blocks only the switch it was spent on: the next pair hides the
  // window, and the one after shows it again.
  tap(VK_CONTROL);
  tap(VK_TAB);
  EXPECT_FALSE(IsWindowVisible(app_->MainWindow())) << "a fresh Ctrl, then Tab, still switches";
  tap(VK_CONTROL);
  tap(VK_TAB);
  EXPECT_TRUE(IsWindowVisible(app_->MainWindow()));
  g_bStickyKeys = 0;
  Pump();
}

TEST_F(AppForegroundTest, IdleSuspendWithoutAScanner) {
  // The timeout is in minutes: 5 gives 300 seconds. The clock stops at 299,000 ms, where nothing
  // may happen yet, and the last 1,000 ms reach the limit exactly.
  g_pSettings->PowerTimeoutExternal = 5;
  SetForegroundWindow(app_->MainWindow());
  app_->SetForegroundState(1);
  ASSERT_TRUE(app_->IsForeground());
  // Empties the list of earlier requests, so the single one expected below can only come from the
  // timeout.
  qx::devices::TakeSystemPowerRequests();
  Note_activity(3);
  qx::time::AdvanceManualClock(299 * 1000);
  app_->SetForegroundState(0);
  EXPECT_TRUE(app_->IsForeground()) << "299 seconds";
  EXPECT_TRUE(qx::devices::TakeSystemPowerRequests().empty());
  qx::time::AdvanceManualClock(1000);
  app_->SetForegroundState(0);
  EXPECT_FALSE(app_->IsForeground()) << "five minutes: left the foreground";
  auto requests = qx::devices::TakeSystemPowerRequests();
  ASSERT_EQ(requests.size(), 1u);
  // Only the suspend bit is compared; other flags in the request do not matter.
  EXPECT_EQ(requests[0].flags & POWER_STATE_SUSPEND, POWER_STATE_SUSPEND);
}

TEST_F(AppForegroundTest, TheFontSmoothingContrastIsSetInFrontAndPutBack) {
  g_pSettings->ForegroundSetting231 = 1800;
  SetForegroundWindow(app_->MainWindow());
  app_->SetForegroundState(1);
  UINT contrast = 0;
  SystemParametersInfoW(SPI_GETFONTSMOOTHINGCONTRAST, 0, &contrast, 0);
  EXPECT_EQ(contrast, 1800u);
  app_->LoseForeground();
  SystemParametersInfoW(SPI_GETFONTSMOOTHINGCONTRAST, 0, &contrast, 0);
  // The test does not read the contrast beforehand; it relies on 1400 being the value in force
  // before the client came to the front.
  EXPECT_EQ(contrast, 1400u);
}

TEST_F(AppForegroundTest, TheInputPanelButtonFollowsTheSystemsPanelForAWebSession) {
  SessionRecord* record = Get_session_record(g_nActiveSession);
  ASSERT_NE(record, nullptr);
  const DWORD type = record->type;
  // The third case needs a type that is not WEB, or it would repeat the second one with the
  // opposite expectation.
  ASSERT_NE(type, static_cast<DWORD>(EMULATION_WEB));
  g_pSettings->MenuBarSetting &= ~6;  // the button shown as needed
  app_->ShowMenu(0);
  struct Case {
    DWORD type;
    DWORD panel;
    bool shown;
  };
  // The button needs both conditions: a WEB session with the panel off hides it, as does another
  // type with the panel on.
  for (const Case& c : {Case{EMULATION_WEB, SIPF_OFF, false}, Case{EMULATION_WEB, SIPF_ON, true},
                        Case{type, SIPF_ON, false}}) {
    SCOPED_TRACE(c.type * 10 + c.panel);
    record->type = c.type;
    ASSERT_TRUE(qx::ui::SipShowIM(c.panel));
    app_->UpdateSipButton();
    EXPECT_EQ(qx::window::SipButtonShown(app_->MainWindow()), c.shown);
  }
  // The record belongs to the session, not to this test, so its own type goes back before the
  // teardown.
  record->type = type;
  qx::ui::ResetSipForTest();
}

TEST_F(AppForegroundTest, TheMenuBarShowsHidesAndToggles) {
  if (!app_->MenuBar()) GTEST_FAIL() << "no menu bar";
  // The argument 1 shows, 0 hides and 2 toggles. The calls 1, 1, 2, 0, 2 therefore leave the bar
  // shown, shown, hidden, hidden, shown.
  app_->ShowMenu(1);
  EXPECT_TRUE(app_->MenuBarVisible());
  app_->ShowMenu(1);
  EXPECT_TRUE(app_->MenuBarVisible()) << "1 on a shown bar does nothing";
  app_->ShowMenu(2);
  EXPECT_FALSE(app_->MenuBarVisible());
  app_->ShowMenu(0);
  EXPECT_FALSE(app_->MenuBarVisible());
  app_->ShowMenu(2);
  EXPECT_TRUE(app_->MenuBarVisible());
  MSG message;
  // The request to open the menu is posted, so it is still in the queue here. The loop removes it,
  // which keeps the menu from opening during the teardown.
  bool popup = false;
  while (PeekMessageW(&message, app_->MainWindow(), kMsgOptionsPopup, kMsgOptionsPopup, PM_REMOVE)) popup = true;
  EXPECT_TRUE(popup) << "showing by toggling pops the options menu up";
}

}  // namespace
}  // namespace qx::test
