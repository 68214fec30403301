// The idle pass and the display update: when a display request is served,
// the once-a-second keep-alive, the wake flag, and where the visible window
// goes to show the cursor.
#include "client/shell/idle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "client/config/terminal_config.h"
#include "client/emulation/codepage.h"
#include "client/emulation/screen5250.h"
#include "client/display/screen_view.h"
#include "client/shell/app.h"
#include "client/shell/message_line_state.h"
#include "client/net/network_status.h"
#include "client/net/telnet_session.h"
#include "client/runtime/session.h"
#include "client/shell/session_emulation.h"
#include "client/shell/view_window.h"
#include "tests/client/shell/shell_test_support.h"

// The VT/HP layer's reset (its header and the view's cannot meet in one
// file).
void Reset_vthp_layer();

namespace {

// A whole number of seconds, so dividing by 1000 loses nothing and each step of 1000 ms is exactly
// one new second.
constexpr int64_t kStartMs = 1700000000000LL;

// The idle pass works on global state, so the fixture resets sessions, settings and idle state
// around each test. The tests then set flags and session fields directly, run a pass or a window
// move, and read the globals it left.
class IdleTest : public qx::test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    qx::time::UseManualClock(kStartMs, 100000);
    Reset_session_runtime();
    Reset_telnet_sessions();
    Reset_idle_state();
    Reset_terminal_config();
    InstallShippedFiles();
    const char* arguments[] = {"\\Program Files\\Sablirox\\Config\\Sablirox", "/nohost"};
    ASSERT_EQ(Setup_emulation(2, arguments), 0);
    // The network counts as there (its monitor runs with the socket layer).
    g_NetworkStatus.pingConnected = 1;
  }
  void TearDown() override {
    // The global pointer only borrows the view, so it is cleared before the view is destroyed. The
    // view in turn goes before the window it was made on.
    g_pActiveView = nullptr;
    view_.reset();
    if (window_) DestroyWindow(window_);
    Shutdown_emulation();
    Reset_vthp_layer();
    Reset_session_runtime();
    Reset_telnet_sessions();
    Reset_idle_state();
    Release_code_page_states();
    g_NetworkStatus.pingConnected = 0;
    RuntimeTest::TearDown();
  }

  // Session 0 as a connected wide 5250 session (27 x 132).
  Screen5250* WideSession() {
    Get_telnet_session(0)->terminal_type_index = 0;
    EXPECT_TRUE(Start_session_emulation(0, EMULATION_5250));
    Screen5250* screen = Get_5250_screen(0);
    screen->wide = 1;
    // The telnet session and the session record each keep a connection state, and both are set so
    // that they agree. The connect time is in seconds, not milliseconds.
    Get_telnet_session(0)->connect_state = kConnectStateConnected;
    Get_telnet_session(0)->connect_time = kStartMs / 1000;
    Get_session_record(0)->connect_state = kConnectStateConnected;
    return screen;
  }

  // A view on a window of the device's screen size, showing part of a wide
  // host screen.
  int MakeView() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = u"IdleTestTerminal";
    RegisterClassW(&windowClass);
    window_ = CreateWindowExW(0, u"IdleTestTerminal", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320,
                              nullptr, nullptr, nullptr, nullptr);
    view_ = std::make_unique<CScreenView>(&instance_, window_);
    view_->ResizePlanes(27, 132);
    view_->ApplySettings(g_pSettings);
    g_pActiveView = view_.get();
    int columns = 0;
    Get_screen_window(nullptr, nullptr, &columns, nullptr);
    // The window must show some columns but not all 132. If everything fitted, the rightmost
    // origin would be 0 and the scrolling tests would prove nothing.
    EXPECT_GT(columns, 0);
    EXPECT_LT(columns, 132);
    return columns;
  }

  HINSTANCE instance_ = nullptr;
  HWND window_ = nullptr;
  std::unique_ptr<CScreenView> view_;
};

TEST_F(IdleTest, ADisplayRequestWaitsWhileMessageLinesOrHostDataAreHandled) {
  struct Case {
    const char* what;
    // Points at the global itself, so one loop can raise and lower either flag.
    BYTE* flag;
  } cases[] = {{"message lines", &g_bMessageInProgress}, {"host data", &g_bHostDataInProgress}};
  for (const Case& c : cases) {
    // The previous case's session message would ask for one more redraw
    // when the connect screen clears it.
    Reset_message_line_state();
    // No session has the number -1, so a change to 0 shows that session 0 was displayed.
    g_nLastShownSession = -1;
    g_bDisplayUpdateRequested = 1;
    *c.flag = 1;
    // A pass that cannot serve the request leaves it standing, and the next pass after the flag
    // drops serves it without a new request.
    Process_idle_routines();
    EXPECT_EQ(g_bDisplayUpdateRequested, 1) << c.what;
    EXPECT_EQ(g_nLastShownSession, -1) << c.what << ": nothing was shown";
    *c.flag = 0;
    Process_idle_routines();
    EXPECT_EQ(g_bDisplayUpdateRequested, 0) << c.what;
    EXPECT_EQ(g_nLastShownSession, 0) << c.what;
  }
  g_bDisplayUpdateRequested = 1;
  g_bDisplayOn = 0;
  Process_idle_routines();
  EXPECT_EQ(g_bDisplayUpdateRequested, 1) << "a full-screen mode owns the screen";
  // A global, so it is put back for whatever runs next.
  g_bDisplayOn = 1;
}

TEST_F(IdleTest, PassesCountTheirNesting) {
  Process_idle_routines();
  // The depth returns to 0 when the pass ends, while the highest value keeps the 1 reached inside
  // it.
  EXPECT_EQ(g_wIdleDepth, 0);
  EXPECT_EQ(g_wHighestIdleDepth, 1);
}

TEST_F(IdleTest, AKeepAliveKeyGoesOutOnceTheIntervalHasPassed) {
  WideSession();
  SessionRecord* record = Get_session_record(0);
  record->keepalive_interval = 60;
  record->keepalive_key = 0x0D;
  const int64_t start = kStartMs / 1000;
  // One second short of the interval of 60, so this pass must leave the time alone. The next pass
  // runs at start + 1, when 60 seconds have gone by.
  record->last_send_time = start - 59;
  Process_idle_routines();
  EXPECT_EQ(record->last_send_time, start - 59) << "59 s: no key";
  qx::time::AdvanceManualClock(1000);
  Process_idle_routines();
  EXPECT_EQ(record->last_send_time, start + 1) << "60 s: the key, and a new send time";
  record->keepalive_key = 0;
  // By the next pass 502 seconds have gone by, far beyond the interval, so only the missing key
  // can hold the keep-alive back.
  record->last_send_time = start - 500;
  qx::time::AdvanceManualClock(1000);
  Process_idle_routines();
  EXPECT_EQ(record->last_send_time, start - 500) << "no key configured";
}

TEST_F(IdleTest, TheWakeFlagLastsFiveSecondsWhileTheNetworkIsThere) {
  g_dwWakeFlag = 1;
  // This pass sees the flag before the clock moves, so the five seconds run from here. At exactly
  // 5000 ms the flag still stands, and at 6000 ms it is gone.
  Process_idle_routines();
  qx::time::AdvanceManualClock(5000);
  Process_idle_routines();
  EXPECT_EQ(g_dwWakeFlag, 1u);
  qx::time::AdvanceManualClock(1000);
  Process_idle_routines();
  EXPECT_EQ(g_dwWakeFlag, 0u);

  // Without the network it ends at once, and the network's return asks for
  // a reconnect check.
  g_dwWakeFlag = 1;
  // The loss and the return each need their own pass, since a pass sees only the state at that
  // moment. The first ends the wake flag and records the loss; the second clears the record and
  // leaves 3 as the reason for the check.
  g_NetworkStatus.pingConnected = 0;
  Process_idle_routines();
  EXPECT_EQ(g_dwWakeFlag, 0u);
  EXPECT_EQ(g_dwNetworkLost, 1u);
  g_NetworkStatus.pingConnected = 1;
  Process_idle_routines();
  EXPECT_EQ(g_dwNetworkLost, 0u);
  EXPECT_EQ(g_bReconnectCheckReason, 3);
  EXPECT_EQ(g_bReconnectCheckRequested, 0) << "served by the same pass";
}

TEST_F(IdleTest, TheWindowFollowsTheCursorByTheHorizontalMode) {
  Screen5250* screen = WideSession();
  const int visible = MakeView();
  struct Case {
    const char* what;
    BYTE mode;
    BYTE step;
    int column;
    int expected;
  } cases[] = {
      {"paged by 20", 3, 20, 45, 40},
      {"paged, at the start", 3, 20, 5, 0},
      {"mode 1 below the step", 1, 0, 10, 0},
      {"near the right edge, automatic margin", 2, 0, 130, 132 - visible},
  };
  for (const Case& c : cases) {
    g_pSettings->PanSetting85 = c.mode;
    g_pSettings->PanSetting104 = c.step;
    g_pSettings->ScreenSizeAuto130 = 1;
    screen->cursor_row = 0;
    screen->cursor_column = static_cast<WORD>(c.column);
    // Cleared so that the request seen below comes from this move. It is expected even when the
    // origin stays put: the third row starts at column 0, where the second left it, and ends
    // there.
    g_bDisplayUpdateRequested = 0;
    Move_screen_to_cursor();
    // The origin cannot go so far right that the window passes column 132. A window wider than 92
    // columns would therefore stop short of 40.
    EXPECT_EQ(g_bWindowOriginColumn, std::min(c.expected, 132 - visible)) << c.what;
    EXPECT_EQ(g_bDisplayUpdateRequested, 1) << c.what;
  }
}

TEST_F(IdleTest, AHiddenCursorBringsTheWindowAroundIt) {
  Screen5250* screen = WideSession();
  const int visibleColumns = MakeView();
  int visibleRows = 0;
  Get_screen_window(nullptr, nullptr, nullptr, &visibleRows);
  screen->cursor_row = 20;
  screen->cursor_column = 120;
  Center_window_on_cursor();
  // The cursor goes to the middle unless the window would pass the screen's edge. With 40 columns
  // visible, 120 - 20 = 100 is cut to 132 - 40 = 92.
  const int left = std::min(120 - visibleColumns / 2, 132 - visibleColumns);
  // The lower limit of 0 covers a window taller than the 27 rows, where the subtraction goes
  // negative.
  const int top = std::max(0, std::min(20 - visibleRows / 2, 27 - visibleRows));
  EXPECT_EQ(g_bWindowOriginColumn, left);
  EXPECT_EQ(g_bWindowOriginRow, top);
  EXPECT_EQ(view_->GetOriginColumn(), left) << "applied to the view at once";
  EXPECT_TRUE(Cursor_in_visible_window());
  // Unlike Move_screen_to_cursor, this function asks for a redraw only when it has to move the
  // window.
  g_bDisplayUpdateRequested = 0;
  Center_window_on_cursor();
  EXPECT_EQ(g_bDisplayUpdateRequested, 0) << "a visible cursor moves nothing";
}

TEST_F(IdleTest, AFixedOriginOrTheHomeRegionWins) {
  Screen5250* screen = WideSession();
  screen->cursor_row = 20;
  screen->cursor_column = 100;
  g_pSettings->FixedOriginOption = 1;
  // The settings count from 1 and the origin from 0, so 3 and 5 become row 2 and column 4. The
  // cursor at row 20, column 100 has no say.
  g_pSettings->PanSetting134 = 3;  // top row, 1-based
  g_pSettings->PanSetting135 = 5;  // left column, 1-based
  Move_screen_to_cursor();
  EXPECT_EQ(g_bWindowOriginRow, 2);
  EXPECT_EQ(g_bWindowOriginColumn, 4);

  // The fixed origin is switched off so that the home region decides. The window still stands at
  // row 2, column 4, so the zeros below show a real move.
  g_pSettings->FixedOriginOption = 0;
  g_pSettings->HomeRegionOption = 1;
  g_pSettings->HomeRegionTopRow = 1;
  g_pSettings->HomeRegionLeftColumn = 1;
  screen->cursor_row = 1;
  screen->cursor_column = 2;
  Move_screen_to_cursor();
  EXPECT_EQ(g_bWindowOriginRow, 0);
  EXPECT_EQ(g_bWindowOriginColumn, 0);
}

TEST_F(IdleTest, NoEmulationHomesTheWindowAndAMessageLeavesItAlone) {
  // An origin away from the corner, so that the return to 0, 0 can be seen. No emulation is
  // running yet.
  g_bWindowOriginColumn = 7;
  g_bWindowOriginRow = 3;
  Move_screen_to_cursor();
  EXPECT_EQ(g_bWindowOriginColumn, 0);
  EXPECT_EQ(g_bWindowOriginRow, 0);
  EXPECT_EQ(g_bDisplayUpdateRequested, 1);

  Screen5250* screen = WideSession();
  // In the last column, where the cursor would pull the window away from column 7 if the message
  // did not hold it.
  screen->cursor_column = 131;
  g_bWindowOriginColumn = 7;
  g_bMessageInProgress = 1;
  Move_screen_to_cursor();
  EXPECT_EQ(g_bWindowOriginColumn, 7);
  g_bMessageInProgress = 0;
}

}  // namespace
