// The application object: its main window's timers, private messages and
// menu commands on the manual clock, the nested pump, whole runs of the
// client (start-up and teardown order, /nohost, the shutdown message) and a
// second instance that hands over to the first.
#include "client/shell/app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/display/etn_emulator.h"
#include "client/display/scan_data_entry.h"
#include "client/display/status_messages.h"
#include "client/display/screen_view.h"
#include "client/emulation/codepage.h"
#include "client/net/telnet_session.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/usage_statistics.h"
#include "client/script/connect_scripts.h"
#include "client/script/script_instance.h"
#include "client/script/script_runtime.h"
#include "client/script/script_state.h"
#include "client/runtime/beeps.h"
#include "tests/client/sound_recorder.h"
#include "client/runtime/global_folders.h"
#include "client/runtime/helpers.h"
#include "client/shell/idle.h"
#include "shared/log/logging.h"
#include "client/runtime/problems.h"
#include "client/runtime/session.h"
#include "client/shell/start_host.h"
#include "client/web/web_connect.h"
#include "client/web/web_connections.h"
#include "client/shell/startup.h"
#include "platform/core/codepage.h"
#include "platform/display/display.h"
#include "platform/ui/menu.h"
#include "tests/client/scan_test_support.h"
#include "tests/client/shell/app_test_support.h"
#include "tests/client/web/test_browser.h"
#include "tests/shared/script/script_builder.h"
#include "tests/support/process.h"
#include "tests/support/wait_scale.h"

// Reaches the object's private state that the tests set up or read.
class CSabliroxTestAccess {
 public:
  static void SetEmulator(CSablirox& app, int session, CETNEmulator* emulator) {
    app.m_ppEmulators[session] = emulator;
  }
  static void SetRunning(CSablirox& app, BOOL running) { app.m_bRunning = running; }
  static int CreateEmulators(CSablirox& app) { return app.CreateEmulators(); }
  static DWORD FirstBlinkTick(CSablirox& app) { return app.m_dwFirstBlinkTick; }
  static DWORD TimerMessages(CSablirox& app) { return app.m_dwTimerMessages; }
};

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr int64_t kStartMs = qx::test::kAppStartMs;
constexpr const char16_t* kLogPath = qx::test::kAppLogPath;

// An emulator that counts its idle work.
class CountingEmulator : public CETNEmulator {
 public:
  CountingEmulator(HWND window, int session) : CETNEmulator(window, session) {}
  void OnIdle() override { ++idles; }
  int idles = 0;
};

class FakeDevice : public CDeviceExtensionInterface {
 public:
  int GetPowerState() override { return state; }
  int GetPowerStatePercent() override { return percent; }
  int state = 1;
  int percent = 255;
};

class FakeNetwork : public CNetworkExtensionInterface {
 public:
  int GetAdapterStatus(int) override { return status; }
  DWORD GetAdapterSignalQuality(int) override { return quality; }
  int status = 0;
  DWORD quality = 100;
};

void Reset_all() { qx::test::Reset_app_runtime(); }

class AppTest : public qx::test::AppObjectTest {
 protected:
  void SetUp() override {
    AppObjectTest::SetUp();
    if (HasFatalFailure()) return;
    window_ = app_->MainWindow();
    // The cursor shown at creation restarts the blink timer by a message.
    qx::window::PumpUntilIdle();
  }

  void TearDown() override {
    g_pDeviceExtension = nullptr;
    g_pNetworkExtension = nullptr;
    AppObjectTest::TearDown();
  }
  void BeforeAppTeardown() override {
    for (int session = 0; session < kMaxSessions; ++session) CSabliroxTestAccess::SetEmulator(*app_, session, nullptr);
  }
  void AfterAppTeardown() override {
    for (CountingEmulator* emulator : emulators_) delete emulator;
  }

  // Counting emulators in every session's slot; session 0 active.
  void UseCountingEmulators() {
    for (int session = 0; session < kMaxSessions; ++session) {
      emulators_.push_back(new CountingEmulator(window_, session));
      CSabliroxTestAccess::SetEmulator(*app_, session, emulators_.back());
    }
    g_pActiveEmulator = emulators_[0];
    g_nActiveSession = 0;
    // The active session's object hands its keyboard file over on creation.
    MSG posted;
    while (PeekMessageW(&posted, nullptr, kMsgKeyboardTitle, kMsgKeyboardReload, PM_REMOVE)) {
    }
  }

  void StartTimers() {
    SendMessageW(window_, kMsgStartTimers, 0, 0);
  }

  // Lets `ms` of the manual clock pass in steps of 50 ms, handling what
  // becomes due after each step.
  void Run_for(uint64_t ms) {
    for (uint64_t passed = 0; passed < ms; passed += 50) {
      qx::time::AdvanceManualClock(50);
      qx::window::PumpUntilIdle();
    }
  }

  HWND window_ = nullptr;
  std::vector<CountingEmulator*> emulators_;
};

TEST_F(AppTest, TheWindowsExistAndAnswerTheIdentification) {
  EXPECT_TRUE(IsWindow(window_));
  EXPECT_TRUE(IsWindow(app_->TerminalWindow()));
  EXPECT_EQ(Get_main_window(), window_);
  EXPECT_EQ(g_pActiveView, app_->View());
  EXPECT_EQ(static_cast<DWORD>(SendMessageW(window_, kMsgIdentify, 0, 0)), kClientIdentification);
  // The options menu got "&About" in front of "E&xit".
  HMENU options = app_->OptionsMenu();
  ASSERT_NE(options, nullptr);
  WCHAR text[32] = {};
  const int count = GetMenuItemCount(options);
  ASSERT_GE(count, 3);
  EXPECT_EQ(GetMenuItemID(options, count - 1), kCmdExit);
  EXPECT_EQ(GetMenuItemID(options, count - 3), kCmdAbout);
  GetMenuStringW(options, kCmdAbout, text, 32, MF_BYCOMMAND);
  EXPECT_EQ(std::u16string(text), u"&About");
}

// What the card and tag readers post reaches their functions through the
// terminal window: a card as scan data, a tag into the RFID list, their
// status as numbered messages.
TEST_F(AppTest, TheTerminalWindowHandsTheReadersMessagesOn) {
  CRfidExtensionInterface rfid;
  g_pRfidExtension = &rfid;
  Get_session_record(g_nActiveSession)->type = EMULATION_VTHP;
  Reset_key_queue();
  Take_status_messages();
  const HWND terminal = app_->TerminalWindow();
  static const char card[] = "4711\r\n";
  BYTE tag[kRfidTagData] = {};
  tag[kRfidTagIdLength] = 1;
  tag[kRfidTagId] = 0x42;
  PostMessageW(terminal, kMsrDataMessage, 0, reinterpret_cast<LPARAM>(card));
  PostMessageW(terminal, kMsrStatusMessage, 1, 0);
  PostMessageW(terminal, kRfidTagMessage, 0, reinterpret_cast<LPARAM>(tag));
  PostMessageW(terminal, kRfidStatusMessage, RFID_STATUS_PENDING, 3);
  qx::window::PumpUntilIdle();
  // The card is the session's scan, of the magnetic stripe's type.
  const auto scans = qx::test::Take_queued_scans();
  ASSERT_EQ(scans.size(), 1u);
  EXPECT_EQ(scans[0].data, "4711");
  EXPECT_EQ(scans[0].type, kMagneticStripeType);
  EXPECT_EQ(rfid.PendingTags(), 1);
  EXPECT_EQ(Take_status_messages(), (std::vector<int>{52, 65}));
  g_pRfidExtension = nullptr;
}

TEST_F(AppTest, TimersStartOnlyAfterTheRequestedQueuePasses) {
  UseCountingEmulators();
  PostMessageW(window_, kMsgStartTimers, 3, 0);
  MSG message;
  for (int pass = 0; pass < 3; ++pass) {
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    ASSERT_EQ(message.message, kMsgStartTimers);
    DispatchMessageW(&message);
    qx::time::AdvanceManualClock(50);
    EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE)) << pass;
  }
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.wParam, 0u);
  DispatchMessageW(&message);
  qx::time::AdvanceManualClock(50);
  EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
}

TEST_F(AppTest, TheIdleTimerServesTheActiveSessionAndOneOtherInTurn) {
  UseCountingEmulators();
  StartTimers();
  Run_for(9 * 50);
  EXPECT_EQ(emulators_[0]->idles, 9);
  for (int session = 1; session < kMaxSessions; ++session)
    EXPECT_EQ(emulators_[session]->idles, 3) << session;

  // With session 2 active the others share the background turns.
  for (CountingEmulator* emulator : emulators_) emulator->idles = 0;
  g_nActiveSession = 2;
  g_pActiveEmulator = emulators_[2];
  Run_for(6 * 50);
  EXPECT_EQ(emulators_[2]->idles, 6);
  EXPECT_EQ(emulators_[0]->idles + emulators_[1]->idles + emulators_[3]->idles, 6);
  EXPECT_GE(emulators_[0]->idles, 1);
  EXPECT_GE(emulators_[1]->idles, 1);
  EXPECT_GE(emulators_[3]->idles, 1);
}

TEST_F(AppTest, TheBlinkTimerTicksEvery750Milliseconds) {
  StartTimers();
  const DWORD start = GetTickCount();
  Run_for(700);
  EXPECT_EQ(CSabliroxTestAccess::FirstBlinkTick(*app_), 0u);
  Run_for(50);
  EXPECT_EQ(CSabliroxTestAccess::FirstBlinkTick(*app_), start + 750);
}

TEST_F(AppTest, TheBatteryAndSignalIndicatorsFollowTheExtensions) {
  FakeDevice device;
  FakeNetwork network;
  g_pDeviceExtension = &device;
  g_pNetworkExtension = &network;
  StartTimers();
  CStatusIcons& icons = app_->View()->StatusIcons();
  struct Case {
    int state;
    int percent;
    int battery;
  } battery[] = {{1, 255, 0},  {2, 100, 4}, {2, 24, 1},  {2, 99, 4}, {2, 50, 3}, {2, 255, 4},
                 {3, 255, 2}, {4, 255, 1}, {0, 50, -1}, {5, 50, -1}};
  for (const Case& c : battery) {
    device.state = c.state;
    device.percent = c.percent;
    Run_for(2000);
    EXPECT_EQ(icons.GetIndicatorState(1), c.battery) << c.state << "/" << c.percent;
  }
  struct SignalCase {
    int status;
    DWORD quality;
    int signal;
  } signal[] = {{0, 100, 4}, {0, 24, 1}, {0, 101, -1}, {1, 50, 0}, {2, 50, -1}};
  for (const SignalCase& c : signal) {
    network.status = c.status;
    network.quality = c.quality;
    Run_for(2000);
    EXPECT_EQ(icons.GetIndicatorState(0), c.signal) << c.status << "/" << c.quality;
  }
}

TEST_F(AppTest, ALowBatteryWarnsAtMostOnceAMinute) {
  FakeDevice device;
  g_pDeviceExtension = &device;
  g_pSettings->low_battery_warning_level = 30;
  device.state = 2;
  device.percent = 30;
  StartTimers();
  Run_for(2000);
  EXPECT_EQ(Message_beep_count(), 1);
  Run_for(56000);
  EXPECT_EQ(Message_beep_count(), 1);
  Run_for(4000);
  EXPECT_EQ(Message_beep_count(), 2);
  EXPECT_GE(Count_in_log("WARNING: Low Battery"), 2);
}

TEST_F(AppTest, ALowStateWithoutAPercentageWarnsOnlyAboveLevelNine) {
  FakeDevice device;
  g_pDeviceExtension = &device;
  device.state = 3;
  device.percent = 255;
  StartTimers();
  g_pSettings->low_battery_warning_level = 9;
  Run_for(2000);
  EXPECT_EQ(Message_beep_count(), 0);
  g_pSettings->low_battery_warning_level = 10;
  Run_for(2000);
  EXPECT_EQ(Message_beep_count(), 1);
}

TEST_F(AppTest, AMissingNetworkExtensionIsTriedFourTimes) {
  g_pSettings->NetworkCheckSetting = 1;
  StartTimers();
  Run_for(20000);
  EXPECT_EQ(Count_in_log("Trying to load network extension again."), 4);
  EXPECT_EQ(Count_in_log("Network extension could not be loaded."), 1);
}

TEST_F(AppTest, TheMemoryTimerLogsEveryMinute) {
  StartTimers();
  Run_for(60000);
  EXPECT_EQ(Count_in_log("GlobalMemoryStatus:"), 1);
  EXPECT_EQ(Count_in_log("  Physical Memory = "), 1);
}

TEST_F(AppTest, ShutdownDestroysTheWindowOnceAndQuits) {
  SendMessageW(window_, WM_SABLIROX_TERMINATE, 0, 0);
  EXPECT_TRUE(Is_shutting_down());
  EXPECT_FALSE(IsWindow(window_));
  EXPECT_FALSE(app_->IsRunning());
  MSG message;
  EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  // A second request after shutdown began does nothing.
  EXPECT_EQ(app_->WndProc(window_, WM_SABLIROX_TERMINATE, 0, 0), 0);
  EXPECT_EQ(Count_in_log("Beginning shutdown process."), 1);
}

TEST_F(AppTest, AWrongExitPasswordKeepsTheClientRunning) {
  std::strcpy(g_pSettings->ExitPassword, "Secret");
  qx::ui::OnDialog(qx::ui::ByTemplate(3004), [](HWND dialog) {
    qx::ui::SetControlText(dialog, 1014, u"wrong");
    qx::ui::ClickButton(dialog, IDOK);
  });
  SendMessageW(window_, WM_COMMAND, kCmdExit, 0);
  EXPECT_TRUE(IsWindow(window_));
  EXPECT_FALSE(Is_shutting_down());
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"The password is not correct.");

  // The right one, in other letter case, through WM_CLOSE.
  qx::ui::OnDialog(qx::ui::ByTemplate(3004), [](HWND dialog) {
    qx::ui::SetControlText(dialog, 1014, u"SECRET");
    qx::ui::ClickButton(dialog, IDOK);
  });
  SendMessageW(window_, WM_CLOSE, 0, 0);
  qx::window::PumpUntilIdle();
  EXPECT_TRUE(Is_shutting_down());
}

TEST_F(AppTest, TheAgentMessageShutsDownWithoutAPassword) {
  std::strcpy(g_pSettings->ExitPassword, "Secret");
  SendMessageW(window_, g_uMsgAgentShutdown, 0, 0);
  qx::window::PumpUntilIdle();
  EXPECT_TRUE(Is_shutting_down());
  EXPECT_EQ(Count_in_log("ID_FORCED_EXIT -> WM_SABLIROX_TERMINATE"), 1);
}

TEST_F(AppTest, MenuCommandsThatRunWithoutAHost) {
  UseCountingEmulators();
  // The fixed origin toggles with its check mark.
  SendMessageW(window_, WM_COMMAND, kCmdFixedOrigin, 0);
  EXPECT_EQ(g_pSettings->FixedOriginOption, 1);
  EXPECT_EQ(GetMenuState(app_->OptionsMenu(), kCmdFixedOrigin, MF_BYCOMMAND) & MF_CHECKED,
            static_cast<UINT>(MF_CHECKED));
  SendMessageW(window_, WM_COMMAND, kCmdFixedOrigin, 0);
  EXPECT_EQ(g_pSettings->FixedOriginOption, 0);
  EXPECT_EQ(GetMenuState(app_->OptionsMenu(), kCmdFixedOrigin, MF_BYCOMMAND) & MF_CHECKED, 0u);

  // The current configuration needs a connected host.
  SendMessageW(window_, WM_COMMAND, kCmdCurrentConfig, 0);
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Cannot modify settings - Please connect to a host first");
  EXPECT_EQ(boxes[0].caption, u"No Connection");

  // Disconnect asks first; No keeps the session.
  qx::ui::QueueMessageBoxAnswer(IDNO);
  SendMessageW(window_, WM_COMMAND, kCmdDisconnect, 0);
  boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Are you sure you want to disconnect session 1?");

  // The screen verify criteria of a screen that is not reformatted.
  SendMessageW(window_, WM_COMMAND, kCmdScreenVerify, 0);
  boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"None");
  EXPECT_EQ(boxes[0].caption, u"Screen Verify Criteria");

  // A session entry of the session menu makes that session active.
  SendMessageW(window_, WM_COMMAND, kCmdSessionFirst + 2, 0);
  EXPECT_EQ(g_nActiveSession, 2);
  EXPECT_EQ(g_pActiveEmulator, emulators_[2]);
}

// The menu's "Terminal Settings" entry asks for the terminal configuration
// password as the command it stands for does; an entry that did nothing
// left the keys typed for its password to reach the host.
TEST_F(AppTest, TheTerminalSettingsEntryAsksForTheTerminalPassword) {
  std::strcpy(g_pSettings->TerminalConfigPassword, "Secret");
  ASSERT_NE(GetMenuState(app_->OptionsMenu(), kCmdSettings, MF_BYCOMMAND), static_cast<UINT>(-1));
  for (WORD command : {kCmdSettings, kCmdTerminalSettings}) {
    std::u16string prompt;
    qx::ui::OnDialog(qx::ui::ByTemplate(3004), [&prompt](HWND dialog) {
      prompt = qx::ui::ControlText(dialog, 1140);
      qx::ui::ClickButton(dialog, IDCANCEL);
    });
    SendMessageW(window_, WM_COMMAND, command, 0);
    EXPECT_EQ(prompt, u"Input Terminal Config Password:") << command;
  }
}

// "Menu", a script that may run from the menu and runs until cancelled,
// the only one loaded, with session 0 set up for scripts.
void Load_menu_script() {
  qx::test::ScriptBuilder script("Menu");
  script->runFromMenu = 1;
  script.Action(3);  // Label
  script.Action(2);  // Goto the label
  qx::test::Set_text(script->actions->values[0], "again");
  qx::test::Set_text(script->actions->next->values[0], "again");
  g_pLoadedScripts = script.Take().release();
  Start_connect_scripts(0);
}

// Host Settings is offered for a connected host of a type with host
// settings pages, and greyed for a WEB session, which has none (the entry
// would open nothing).
TEST_F(AppTest, HostSettingsIsGreyedForAWebSession) {
  UseCountingEmulators();
  HMENU options = app_->OptionsMenu();
  ASSERT_NE(options, nullptr);
  TelnetSession* telnet = Get_telnet_session(0);
  ASSERT_NE(telnet, nullptr);
  telnet->connect_state = kTelnetConnected;
  for (const DWORD type : {DWORD(EMULATION_VTHP), DWORD(EMULATION_WEB)}) {
    Get_session_record(0)->type = type;
    app_->BuildSessionMenu();
    const UINT state = GetMenuState(options, kCmdHostSettings, MF_BYCOMMAND);
    ASSERT_NE(state, 0xFFFFFFFFu);
    EXPECT_EQ((state & MF_GRAYED) != 0, type == EMULATION_WEB) << "type " << type;
  }
  Get_session_record(0)->type = EMULATION_VTHP;
}

// While the active session is connected the options menu holds the
// Scripting pop-up (once, however often it is rebuilt) with its entries
// enabled as the session allows; the menu key's menu starts a menu script
// through it.
TEST_F(AppTest, TheScriptingPopUpFollowsTheActiveSession) {
  UseCountingEmulators();
  HMENU options = app_->OptionsMenu();
  ASSERT_NE(options, nullptr);
  // The first build lists the sessions and drops what the device lacks.
  app_->BuildSessionMenu();
  const int plain = GetMenuItemCount(options);
  TelnetSession* telnet = Get_telnet_session(0);
  ASSERT_NE(telnet, nullptr);
  auto enabled = [&](WORD command) {
    return (GetMenuState(options, command, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0;
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    bool popup;
    std::vector<WORD> on;   // enabled entries of the pop-up
    std::vector<WORD> off;  // greyed ones
  } steps[] = {
      {"not connected", [] {}, false, {}, {}},
      {"connected, no menu script", [&] { telnet->connect_state = kTelnetConnected; }, true,
       {kCmdRunningScripts, kCmdStartCapture},
       {kCmdMenuScript, kCmdStopCapture, kCmdCaptureVerification, kCmdCaptureCursor, kCmdCaptureFields}},
      {"rebuilt", [] {}, true, {kCmdRunningScripts, kCmdStartCapture}, {kCmdMenuScript}},
      {"a menu script may start", Load_menu_script, true, {kCmdMenuScript, kCmdRunningScripts, kCmdStartCapture}, {kCmdStopCapture}},
      {"a WEB session", [] { Get_session_record(0)->type = EMULATION_WEB; }, true,
       {kCmdMenuScript, kCmdRunningScripts}, {kCmdStartCapture}},
      {"connecting again", [&] {
         Get_session_record(0)->type = EMULATION_VTHP;
         telnet->connect_state = kTelnetConnecting;
       }, true, {kCmdMenuScript, kCmdStartCapture}, {kCmdStopCapture}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    app_->BuildSessionMenu();
    // A WEB session has the Web pop-up above the Scripting one.
    const int web = Get_session_record(0)->type == EMULATION_WEB ? 1 : 0;
    EXPECT_EQ(GetMenuItemCount(options), plain + (step.popup ? 1 + web : 0));
    HMENU popup = GetSubMenu(options, 1 + web);
    EXPECT_EQ(popup != nullptr, step.popup);
    if (!popup) continue;
    WCHAR text[32] = {};
    GetMenuStringW(options, 1 + web, text, 32, MF_BYPOSITION);
    EXPECT_EQ(std::u16string(text), u"Scr&ipts");
    if (web) {
      GetMenuStringW(options, 1, text, 32, MF_BYPOSITION);
      EXPECT_EQ(std::u16string(text), u"&Web");
    }
    for (WORD command : step.on) EXPECT_TRUE(enabled(command)) << command;
    for (WORD command : step.off) EXPECT_FALSE(enabled(command)) << command;
  }

  // The menu key's menu, Run Script chosen in it: the one menu script runs,
  // and while it does capture cannot start.
  qx::ui::QueueMenuChoice(kCmdMenuScript);
  SendMessageW(window_, WM_SYSCOMMAND, SC_KEYMENU, 0);
  qx::window::PumpUntilIdle();
  ASSERT_NE(g_apScriptSlots[0], nullptr);
  EXPECT_STREQ(g_apScriptSlots[0]->script->name, "Menu");
  EXPECT_FALSE(enabled(kCmdStartCapture));

  telnet->connect_state = kTelnetNotConnected;
  app_->BuildSessionMenu();
  EXPECT_EQ(GetMenuItemCount(options), plain);
  Free_all_scripts();
  Set_session_connected(0, 0);
}

// Run Script is offered by what holds when the Scripting pop-up opens, not
// when the menu was last built: a menu script loaded since runs from the
// menu key's menu, and one gone since leaves Run Script greyed.
TEST_F(AppTest, RunScriptFollowsTheSessionWhenThePopUpOpens) {
  UseCountingEmulators();
  Get_telnet_session(0)->connect_state = kTelnetConnected;
  struct Case {
    const char* what;
    bool loadedAtBuild, loadedAtOpen;
  } cases[] = {{"loaded since the build", false, true}, {"gone since the build", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.loadedAtBuild) Load_menu_script();
    app_->BuildSessionMenu();
    if (c.loadedAtOpen) Load_menu_script();
    else Free_all_scripts();
    qx::ui::QueueMenuChoice(kCmdMenuScript);
    SendMessageW(window_, WM_SYSCOMMAND, SC_KEYMENU, 0);
    qx::window::PumpUntilIdle();
    EXPECT_EQ(g_apScriptSlots[0] != nullptr, c.loadedAtOpen) << "the menu script ran";
    EXPECT_EQ((GetMenuState(app_->OptionsMenu(), kCmdMenuScript, MF_BYCOMMAND) & MF_GRAYED) == 0, c.loadedAtOpen);
    Free_all_scripts();
  }
  Get_telnet_session(0)->connect_state = kTelnetNotConnected;
  app_->BuildSessionMenu();
  Set_session_connected(0, 0);
}

// The Web pop-up offers what the page shown allows when it opens, not what
// it allowed when the menu was last built (at an idle pass): Back chosen
// from the menu key's menu goes back from a page that answered since the
// build, and is greyed on one that went back to the first page since.
TEST_F(AppTest, TheWebPopUpOffersWhatThePageAllowsWhenItOpens) {
  UseCountingEmulators();
  Set_browser_builder([](int kind, int session, int, HWND) -> CBrowser* {
    return new qx::test::TestBrowser(session, kind);
  });
  TelnetSession* telnet = Get_telnet_session(0);
  ASSERT_NE(telnet, nullptr);
  telnet->connect_state = kTelnetConnected;
  Get_session_record(0)->type = EMULATION_WEB;
  ASSERT_TRUE(CreateWebConnection(0, telnet));
  auto* browser = static_cast<qx::test::TestBrowser*>(Web_browser(0));
  ASSERT_NE(browser, nullptr);
  for (const bool backAtOpen : {true, false}) {
    SCOPED_TRACE(backAtOpen ? "a page answered since the build" : "back at the first page since the build");
    browser->m_bBackEnabled = backAtOpen ? 0 : 1;
    app_->BuildSessionMenu();
    browser->m_bBackEnabled = backAtOpen ? 1 : 0;
    browser->calls.clear();
    qx::ui::QueueMenuChoice(kCmdWebBack);
    SendMessageW(window_, WM_SYSCOMMAND, SC_KEYMENU, 0);
    qx::window::PumpUntilIdle();
    EXPECT_EQ(std::count(browser->calls.begin(), browser->calls.end(), "GoBack"), backAtOpen ? 1 : 0);
    const UINT state = GetMenuState(app_->OptionsMenu(), kCmdWebBack, MF_BYCOMMAND);
    ASSERT_NE(state, static_cast<UINT>(-1));
    EXPECT_EQ((state & MF_GRAYED) == 0, backAtOpen) << "Back as the menu showed it";
  }
  CloseAllWebConnections();
  Set_browser_builder(nullptr);
  Get_session_record(0)->type = EMULATION_NONE;
  telnet->connect_state = kTelnetNotConnected;
  app_->BuildSessionMenu();
  Set_session_connected(0, 0);
}

// With a session connected, the options menu's letters: only the entries
// whose names are fixed share one (the letter then moves between them), and
// no two separators stand together where entries were left out.
TEST_F(AppTest, TheOptionsMenusEntriesHaveLettersOfTheirOwn) {
  UseCountingEmulators();
  HMENU options = app_->OptionsMenu();
  ASSERT_NE(options, nullptr);
  Get_telnet_session(0)->connect_state = kTelnetConnected;
  app_->BuildSessionMenu();
  app_->BuildSessionMenu();
  const std::set<std::u16string> fixed = {u"&Emulation", u"&Emulation Keyboard", u"&Scripting",
                                          u"&Screen Verify Criteria"};
  std::map<char16_t, std::vector<std::u16string>> byLetter;
  bool separatorBefore = false;
  for (int i = 0; i < GetMenuItemCount(options); ++i) {
    WCHAR text[160] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE;
    info.dwTypeData = text;
    info.cch = 160;
    ASSERT_TRUE(GetMenuItemInfoW(options, static_cast<UINT>(i), TRUE, &info));
    const bool separator = (info.fType & MF_SEPARATOR) != 0;
    EXPECT_FALSE(separator && separatorBefore) << "two separators at " << i;
    separatorBefore = separator;
    const std::u16string entry(text);
    const size_t mark = entry.find(u'&');
    if (mark != std::u16string::npos && mark + 1 < entry.size())
      byLetter[static_cast<char16_t>(std::toupper(entry[mark + 1]))].push_back(entry);
  }
  for (const auto& [letter, entries] : byLetter) {
    if (entries.size() < 2) continue;
    for (const std::u16string& entry : entries)
      EXPECT_TRUE(fixed.count(entry)) << qx::NarrowUtf8(entry) << " shares " << static_cast<char>(letter);
  }
  Get_telnet_session(0)->connect_state = kTelnetNotConnected;
  app_->BuildSessionMenu();
  Set_session_connected(0, 0);
}

TEST_F(AppTest, TheSessionSwitchMessageGoesToTheNextSessionOrTheNamedOne) {
  UseCountingEmulators();
  SendMessageW(window_, kMsgSwitchSession, 0, 0);
  EXPECT_EQ(g_nActiveSession, 1);
  SendMessageW(window_, kMsgSwitchSession, 1, 3);
  EXPECT_EQ(g_nActiveSession, 3);
  SendMessageW(window_, kMsgSwitchSession, 0, 0);
  EXPECT_EQ(g_nActiveSession, 0) << "past the last session: the first";
  SendMessageW(window_, kMsgSwitchSession, 1, 9);
  EXPECT_EQ(g_nActiveSession, 0) << "no such session";
}

TEST_F(AppTest, TheMessageBoxRequestUsesTheClientsCaption) {
  SendMessageW(window_, kMsgShowMessageBox, MB_OK, reinterpret_cast<LPARAM>(u"From a thread"));
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"From a thread");
  EXPECT_EQ(boxes[0].caption, u"Sablirox");
  EXPECT_EQ(boxes[0].owner, window_);
}

// The voice engine's message stays queued for the main loop; the messages
// behind it are served by a nested pump rather than left waiting.
TEST_F(AppTest, TheNestedPumpPassesOverTheVoiceEngineMessage) {
  CSabliroxTestAccess::SetRunning(*app_, TRUE);
  qx::window::PumpUntilIdle();
  qx::window::RecordMessages(window_, true);
  PostMessageW(window_, kMsgVoiceEngine, 1, 2);
  PostMessageW(window_, kMsgNothing, 0, 0);
  PostMessageW(window_, WM_USER + 7, 0, 0);
  EXPECT_EQ(app_->PumpMessages(0), 0);
  const auto received = qx::window::TakeReceivedMessages(window_);
  std::vector<UINT> seen;
  for (const auto& message : received) seen.push_back(message.message);
  EXPECT_THAT(seen, ::testing::Contains(kMsgNothing));
  EXPECT_THAT(seen, ::testing::Contains(static_cast<UINT>(WM_USER + 7)));
  EXPECT_THAT(seen, Not(::testing::Contains(kMsgVoiceEngine)));
  MSG message;
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(message.message, kMsgVoiceEngine);
  EXPECT_THAT(ReadDeviceFile(kLogPath), HasSubstr("Rovedoz Internal Message Detected!"));
  // Once the client is leaving, a nested pump stops at once.
  CSabliroxTestAccess::SetRunning(*app_, FALSE);
  EXPECT_EQ(app_->PumpMessages(0), 1);
  EXPECT_EQ(app_->PumpMessages(1), 0) << "while stopping it still serves the queue";
}

// A shutdown asked for inside a nested pump would free the session the
// pumping handler still works on: it waits until that handler returns.
TEST_F(AppTest, AShutdownInsideANestedPumpWaitsForTheOutermostPumpToReturn) {
  CSabliroxTestAccess::SetRunning(*app_, TRUE);
  qx::window::PumpUntilIdle();
  qx::window::RecordMessages(window_, true);
  PostMessageW(window_, kMsgNothing, 0, 0);
  PostMessageW(window_, WM_SABLIROX_TERMINATE, 0, 0);
  PostMessageW(window_, WM_USER + 9, 0, 0);
  // As a handler of the main loop pumps (Caps Lock's does).
  EXPECT_EQ(app_->PumpMessages(0), 1) << "the pump stops once a shutdown waits";
  EXPECT_TRUE(IsWindow(window_)) << "shut down under the pumping handler";
  EXPECT_FALSE(Is_shutting_down());
  std::vector<UINT> seen;
  for (const auto& message : qx::window::TakeReceivedMessages(window_)) seen.push_back(message.message);
  EXPECT_THAT(seen, ::testing::Contains(kMsgNothing));
  EXPECT_THAT(seen, Not(::testing::Contains(static_cast<UINT>(WM_USER + 9)))) << "served after the handler returns";
  // Back in the main loop: the shutdown comes, once.
  qx::window::PumpUntilIdle();
  EXPECT_TRUE(Is_shutting_down());
  EXPECT_FALSE(IsWindow(window_));
  EXPECT_EQ(Count_in_log("Beginning shutdown process."), 1);
}

// ---------------------------------------------------------------------------
// Whole runs of the client on its own threads, the manual clock moved along
// whenever both of its threads wait.

class ClientRunTest : public qx::test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Free_folder_names();  // start-up makes its own
    Reset_all();
    qx::time::UseManualClock(kStartMs, 100000);
    Set_log_options(0, 0xFFFFFFFF, "qxlog.log", 10000000, 1);
    InstallShippedFiles();
  }
  void TearDown() override {
    Reset_all();
    Reset_logging_state();
    RuntimeTest::TearDown();
  }

  // Runs the client with the command line until it ends; `whileRunning`
  // is called once its main loop runs.
  DWORD Run_client(std::u16string line, const std::function<void()>& whileRunning) {
    line_ = std::move(line);
    g_hInstance = GetModuleHandleW(nullptr);
    g_pszCommandLine = line_.data();
    g_nShowCommand = SW_SHOW;
    std::atomic<bool> done{false};
    DWORD result = 0;
    std::thread client([&] {
      result = Run_main_thread();
      done = true;
    });
    std::thread clock([&] {
      while (!done) {
        if (clockStands_) {
          clockStood_ = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          continue;
        }
        if (qx::kernel::WaitForBlockedWaiters(2, 100)) qx::time::AdvanceManualClock(50);
      }
    });
    const bool running = Wait_for([] { return g_pApp && g_pApp->IsRunning(); });
    EXPECT_TRUE(running) << "the main loop never ran";
    if (running) whileRunning();
    client.join();
    clock.join();
    return result;
  }

  template <class Condition>
  static bool Wait_for(Condition condition) {
    for (int i = 0; i < 20000; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
  }

  std::string Log() { return ReadDeviceFile(kLogPath); }

  std::u16string line_;
  std::atomic<bool> clockStands_{false};  // no timer falls due while set
  std::atomic<bool> clockStood_{false};   // the clock's thread has seen it
};

TEST_F(ClientRunTest, NohostStartsAndEndsThroughTheShutdownMessage) {
  const DWORD result = Run_client(u"/nohost", [] {
    EXPECT_NE(FindWindowW(u"Sablirox", u"Sablirox"), nullptr);
    PostMessageW(Get_main_window(), WM_SABLIROX_TERMINATE, 0, 0);
  });
  EXPECT_EQ(result, 0u);
  const std::string log = Log();
  // Set-up and teardown in their order.
  const char* steps[] = {"Start-up: window classes",
                         "Start-up: host configuration",
                         "Start-up: device extension",
                         "Start-up: windows",
                         "Start-up: extensions",
                         "Start-up: speech",
                         "Start-up: emulation",
                         " ** Will run without any telnet connection to a host **",
                         "Start-up: emulators",
                         "Start-up: voice engine",
                         "Start-up: key tables and host profiles",
                         "Start-up: active session",
                         "Start-up: scripts and monitor",
                         "Start-up: main loop",
                         "Beginning shutdown process.",
                         "Destroying main window.",
                         "Main Window destroyed.  Sending Quit message.",
                         "Main message loop exited.",
                         "--Shutting down--",
                         "Start-up: teardown",
                         "WSACleanup()",
                         "FreeGlobalValues()",
                         "FreeLibrary(g_hResInstance)",
                         "Main thread exited."};
  size_t at = 0;
  for (const char* step : steps) {
    const size_t found = log.find(step, at);
    EXPECT_NE(found, std::string::npos) << step << " (in order)";
    if (found != std::string::npos) at = found;
  }
  EXPECT_THAT(log, Not(HasSubstr("Unexpected shutdown")));
  EXPECT_THAT(log, Not(HasSubstr("Forcing")));
  EXPECT_EQ(g_pApp, nullptr);
}

TEST_F(ClientRunTest, TheMainLoopRunsTheIdlePassOnItsTimer) {
  const DWORD result = Run_client(u"/nohost", [] {
    Wait_for([] { return g_dwIdlePassCount >= 5; });
    PostMessageW(Get_main_window(), WM_SABLIROX_TERMINATE, 0, 0);
  });
  EXPECT_EQ(result, 0u);
  EXPECT_GE(g_dwIdlePassCount, 5u);
  EXPECT_THAT(Log(), HasSubstr("Display_screen()"));
}

// With the clock standing still no tick comes: a host's data told by the
// watch, and keys typed, are taken by a pass that the main loop runs as
// soon as it has taken the messages before it.
TEST_F(ClientRunTest, HostDataAndKeysRunThePassWithoutWaitingForTheTick) {
  // A pass after `post` with no timer message meanwhile. A tick that fell
  // due just before the clock stood may still come once: then again.
  auto pass_without_tick = [](const std::function<void()>& post) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const DWORD ticks = CSabliroxTestAccess::TimerMessages(*g_pApp);
      const DWORD passes = g_dwIdlePassCount;
      post();
      if (!Wait_for([&] { return g_dwIdlePassCount > passes; })) return false;
      if (CSabliroxTestAccess::TimerMessages(*g_pApp) == ticks) return true;
    }
    return false;
  };
  const DWORD result = Run_client(u"/nohost", [&, this] {
    Wait_for([] { return g_dwIdlePassCount >= 2; });
    clockStands_ = true;
    EXPECT_TRUE(Wait_for([this] { return clockStood_.load(); }));
    EXPECT_TRUE(pass_without_tick([] { PostMessageW(Get_main_window(), kMsgHostData, 0, 0); }))
        << "the watch's message ran no pass";
    EXPECT_TRUE(pass_without_tick([] { PostMessageW(Get_terminal_window(), WM_CHAR, 'q', 1); }))
        << "the key ran no pass";
    clockStands_ = false;
    PostMessageW(Get_main_window(), WM_SABLIROX_TERMINATE, 0, 0);
  });
  EXPECT_EQ(result, 0u);
}

TEST_F(ClientRunTest, TheScriptsFileLoadsAtStartUpAndIsFreedAtTheEnd) {
  // As the desktop tools deploy it: in the program folder, copied into the
  // configuration folder by the start-up's synchronisation.
  PutProgramFile("SCRIPTS.BIN", std::string("\x08\x01\x05" "Logon\x06\x04\x00\x09\x00"
                                            "\x08\x01\x06" "Report\x06\x04\x00\x00",
                                            26));
  std::vector<std::string> names;
  const DWORD result = Run_client(u"/nohost", [&names] {
    for (const QX_Macro* script = g_pLoadedScripts; script; script = script->next)
      names.emplace_back(script->name);
    PostMessageW(Get_main_window(), WM_SABLIROX_TERMINATE, 0, 0);
  });
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(names, (std::vector<std::string>{"Logon", "Report"}));
  EXPECT_EQ(g_pLoadedScripts, nullptr);
  EXPECT_THAT(Log(), HasSubstr("2 script(s) loaded"));
}

TEST_F(ClientRunTest, AMissingMessageFileStopsTheStartWithItsMessage) {
  std::string host;
  ASSERT_TRUE(qx::fs::MapPath("\\Program Files\\Sablirox\\emulate.msg", host));
  std::remove(host.c_str());
  line_ = u"/nohost";
  g_hInstance = GetModuleHandleW(nullptr);
  g_pszCommandLine = line_.data();
  std::atomic<bool> done{false};
  std::thread clock([&] {
    while (!done) {
      if (qx::kernel::WaitForBlockedWaiters(2, 100)) qx::time::AdvanceManualClock(50);
    }
  });
  // What a person reads on stderr when no display shows the box.
  FILE* told = std::tmpfile();
  qx::display::SetTellingStream(told);
  EXPECT_EQ(Run_main_thread(), static_cast<DWORD>(kRunEmulationFailed));
  EXPECT_EQ(g_pUsageStatistics, nullptr) << "the failed start freed what it made";
  qx::display::SetTellingStream(nullptr);
  done = true;
  clock.join();
  std::string root;
  ASSERT_TRUE(qx::fs::MapPath("\\", root));
  const std::string looked =
      "emulate.msg was not found: looked for " + root + "/emulate.msg and " + host + "." + kShippedFileHint;
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, u"Emulation setup failed\n Error: Message\n\n" + qx::WidenUtf8(looked));
  EXPECT_EQ(boxes.back().caption, u"Program Terminated.");
  std::rewind(told);
  char text[1000] = {};
  EXPECT_GT(std::fread(text, 1, sizeof text - 1, told), 0u);
  std::fclose(told);
  EXPECT_EQ(std::string(text), "Sablirox: Program Terminated.\n  Emulation setup failed\n  Error: Message\n  " + looked + "\n");
}

// A damaged registry is told once the windows exist, a change that cannot
// be saved when the next idle pass finds it; later unsaved changes are
// taken without another box (they are logged, where the full disk lets).
TEST_F(ClientRunTest, RegistryProblemsAreToldOnce) {
  WriteDeviceFile(u"\\registry.txt", "[HKLM\\Software\\Quorvane\\Sablirox]\n\"Torn\" dword\n");
  qx::registry::Reload();
  std::vector<qx::ui::MessageBoxRecord> boxes;
  auto registryBoxes = [&] {
    for (auto& box : qx::ui::TakeMessageBoxes()) boxes.push_back(box);
    int count = 0;
    for (const auto& box : boxes) count += box.caption == u"Registry";
    return count;
  };
  Run_client(u"/nohost", [&] {
    EXPECT_TRUE(Wait_for([&] { return registryBoxes() == 1; }));
    qx::fs::SetWriteLimit(0);  // a full disk
    HKEY key = nullptr;
    for (int change = 0; change < 2; ++change) {
      EXPECT_EQ(Open_product_registry_key(u"Unsaved", &key, KEY_ALL_ACCESS), 0);
      EXPECT_TRUE(Wait_for([&] { return !qx::registry::ProblemsWaiting(); }));
    }
    qx::fs::SetWriteLimit(-1);
    PostMessageW(Get_main_window(), WM_SABLIROX_TERMINATE, 0, 0);
  });
  ASSERT_EQ(registryBoxes(), 2) << "the damage, and the first unsaved change";
  std::string root;
  ASSERT_TRUE(qx::fs::MapPath("\\", root));
  EXPECT_THAT(qx::Narrow(boxes[0].text.c_str()),
              HasSubstr("The device registry " + root + "/registry.txt is damaged: what could be read is in use, "
                        "and the whole file as it was is kept in " + root + "/registry.txt.damaged-"));
  EXPECT_EQ(boxes[1].text, qx::WidenUtf8("A change to the device registry " + root +
                                         "/registry.txt could not be saved (" + std::string(std::strerror(ENOSPC)) + "); it is lost."));
}

// A second client in its own process finds the first by its window.
class SecondInstanceTest : public ClientRunTest {
 protected:
  void SetUp() override {
    ClientRunTest::SetUp();
    // The second process keeps a log of its own.
    PutProgramFile("qxlogcfg.txt", "file=second.log\n");
  }
  // Its exit code; what it told the person on stderr is in Told().
  int Run_second(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), QX_SABLIROX_PROGRAM);
    const pid_t pid = qx::test::SpawnInDeviceRoot(arguments, Root(), Root() + "/second.err");
    EXPECT_NE(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Whether the process ended within a generous time; its status then.
  static bool Wait_for_exit(pid_t pid, int* status) {
    const auto deadline = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(30));
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid, status, WNOHANG) == pid) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::string Told() {
    std::ifstream in(Root() + "/second.err");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// The second start did what it was asked: it ends with 0.
TEST_F(SecondInstanceTest, ShutdownEndsTheFirstAndTheSecondEndsWithZero) {
  int second = -1;
  const DWORD first = Run_client(u"/nohost", [&] { second = Run_second({"-SHUTDOWN"}); });
  EXPECT_EQ(second, 0);
  EXPECT_EQ(first, 0u);
  // The second start posts both the shutdown request and the terminate
  // message: whichever the first takes first ends it.
  EXPECT_THAT(Log(), HasSubstr("Beginning shutdown process."));
}

TEST_F(SecondInstanceTest, WithoutShutdownTheFirstComesForwardAndRuns) {
  int second = -1;
  const DWORD first = Run_client(u"/nohost", [&] {
    second = Run_second({"/nohost"});
    EXPECT_TRUE(g_pApp && g_pApp->IsRunning());
    EXPECT_EQ(GetForegroundWindow(), Get_main_window());
    PostMessageW(Get_main_window(), WM_SABLIROX_TERMINATE, 0, 0);
  });
  EXPECT_EQ(second, 1);
  EXPECT_EQ(first, 0u);
}

TEST_F(SecondInstanceTest, ShutdownWithNoClientRunningEndsAtOnce) {
  EXPECT_EQ(Run_second({"/shutdown"}), 1);
  EXPECT_EQ(Told(), "Sablirox: No client runs on the device " + Root() + "; there is nothing to close.\n");
}

// A root mounted read-only (a test runs as root, where permissions would
// not stop a write) cannot hold the lock that keeps a second client out:
// the client says so and does not start, rather than run beside another.
TEST_F(SecondInstanceTest, AReadOnlyRootKeepsTheClientFromStarting) {
  const pid_t pid = qx::test::SpawnInDeviceRoot(
      {"/usr/bin/unshare", "--mount", "/bin/sh", "-c",
       "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" || exit 99; shift; exec \"$@\"", "sh",
       Root(), QX_SABLIROX_PROGRAM, "/nohost"},
      Root(), Root() + "/second.err");
  ASSERT_NE(pid, 0);
  int status = 0;
  const bool ended = Wait_for_exit(pid, &status);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "a client started on the read-only root: " << Told();
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 99) << "the root could not be mounted read-only: " << Told();
  EXPECT_EQ(WEXITSTATUS(status), kRunNoInstanceLock) << Told();
  EXPECT_THAT(Told(), HasSubstr("This client cannot take the lock that keeps a second client of the device " + Root() +
                                " from starting"));
}

// Only the client that runs writes and rotates the log: a second and a
// third start hand over, say so, and leave the running client's log alone.
TEST_F(SecondInstanceTest, FurtherStartsLeaveTheRunningClientsLogAlone) {
  PutProgramFile("qxlogcfg.txt", "level=0\r\n");  // the same log file as the first
  std::vector<int> further;
  const DWORD first = Run_client(u"/nohost", [&] {
    for (int start = 0; start < 2; ++start) {
      further.push_back(Run_second({"/nohost"}));
      EXPECT_EQ(Told(), "Sablirox: A client already runs on the device " + Root() +
                            " (in its own window or terminal), so this start ends there.\n");
    }
    EXPECT_THAT(Log(), HasSubstr("Start-up: main loop"));
    PostMessageW(Get_main_window(), WM_SABLIROX_TERMINATE, 0, 0);
  });
  EXPECT_EQ(further, std::vector<int>({1, 1}));
  EXPECT_EQ(first, 0u);
  EXPECT_THAT(Log(), HasSubstr("Start-up: main loop"));
  EXPECT_THAT(Log(), HasSubstr("Main Window destroyed."));
  EXPECT_FALSE(DeviceFileExists(u"\\Program Files\\Sablirox\\qxlog.log.1")) << "nothing was rotated";
}

}  // namespace
