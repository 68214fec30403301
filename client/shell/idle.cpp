/*
 * Runs the client's background work in passes, and decides when the active session's screen is
 * drawn and from which corner. A pass first draws a screen already asked for, then checks the
 * network, connects or reads host data, draws what arrived if nothing was drawn yet, and gives
 * devices, scripts and timers their turn. Drawing hangs on one shared flag,
 * g_bDisplayUpdateRequested, which is honoured once no message or host-data read is in progress.
 * The window origin is worked out from the cursor, the host screen size and the pan settings.
 * Queued keys make their own session active while they are taken; afterwards the earlier session
 * comes back.
 */
#include "client/shell/idle.h"

#include <cstdio>
#include <cstring>

#include "client/config/host_profile_list.h"
#include "client/config/serial_printer.h"
#include "client/config/terminal_config.h"
#include "client/display/key_codes.h"
#include "client/display/terminal_cells.h"
#include "client/display/terminal_display.h"
#include "client/emulation/ds5250.h"
#include "client/emulation/typeahead5250.h"
#include "client/emulation/vt_output.h"
#include "client/emulation/vt_screen.h"
#include "client/net/device_io.h"
#include "client/net/rf_wait.h"
#include "client/net/telnet_layer.h"
#include "client/net/telnet_session.h"
#include "client/net/timing_mark.h"
#include "client/peripherals/scan_beep.h"
#include "client/peripherals/scanner_control.h"
#include "client/peripherals/tcp_poll_guard.h"
#include "client/peripherals/usage_statistics.h"
#include "client/script/script_runtime.h"
#include "client/runtime/activity.h"
#include "client/shell/app.h"
#include "client/shell/command_keys.h"
#include "client/shell/device_power.h"
#include "client/runtime/dialogs.h"
#include "client/runtime/helpers.h"
#include "client/shell/host_configuration.h"
#include "client/shell/incoming_message.h"
#include "client/shell/key_dispatch.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/keyboard_switches.h"
#include "shared/log/logging.h"
#include "client/runtime/problems.h"
#include "client/runtime/message_file.h"
#include "client/shell/power_notify.h"
#include "client/shell/screen_geometry.h"
#include "client/shell/session_emulation.h"
#include "client/shell/shell_commands.h"
#include "client/shell/screen_text.h"
#include "client/runtime/session.h"
#include "client/shell/session_runtime.h"
#include "client/shell/start_host.h"
#include "client/shell/startup.h"
#include "client/shell/status_screens.h"
#include "client/shell/timeouts.h"
#include "client/shell/view_access.h"
#include "client/shell/view_window.h"
#include "client/web/web_connections.h"

BYTE g_bPanMode = 0;
BYTE g_bCursorMode = 0;
// Counts passes that are running inside one another: raised on entry to Process_idle_routines and
// lowered at its end, so a value above 1 means something the pass called has started another pass.
WORD g_wIdleDepth = 0;
WORD g_wHighestIdleDepth = 0;
DWORD g_dwIdlePassCount = 0;
BYTE g_bReconnectCheckRequested = 0;
BYTE g_bReconnectCheckForced = 0;
BYTE g_bReconnectCheckReason = 0;
int32_t g_nLastShownSession = -1;
BYTE g_bViewMovedByUser = 0;

namespace {

constexpr int kSessionMessage = 30;
constexpr int kSessionMessageLimit = 21;
// In seconds, like kWakeGrace: both are compared with differences of Get_unix_time values.
constexpr int64_t kTimingMarkSpacing = 3;
constexpr int64_t kWakeGrace = 5;
constexpr DWORD kSlowPassMs = 2000;
constexpr DWORD kTestTickWrap = 100;

int64_t g_nLastSecond = 0;
int64_t g_nLastTimingMark = 0;
int64_t g_nWakeSeen = 0;
BYTE g_bDisplayInProgress = 0;

const SessionRecord* Active_record() { return Get_session_record(g_nActiveSession); }

DWORD Active_type() {
  const SessionRecord* record = Active_record();
  return record ? record->type : EMULATION_NONE;
}

// The low bound is applied last and so wins when the bounds cross: Clamp(5, 0, -3) first becomes
// -3 and then 0.
int Clamp(int value, int low, int high) {
  if (value > high) value = high;
  return value < low ? low : value;
}

// The visible part of the host screen: what the view shows, at most the
// host screen.
void Visible_size(int hostColumns, int hostRows, int* columns, int* rows) {
  // Only the size is wanted, so the origin pointers are null. A size that is zero, negative or
  // larger than the host screen is replaced by the host's, which keeps host size minus visible
  // size from going negative in the callers' clamps.
  Get_screen_window(nullptr, nullptr, columns, rows);
  if (*columns <= 0 || *columns > hostColumns) *columns = hostColumns;
  if (*rows <= 0 || *rows > hostRows) *rows = hostRows;
}

// What the window is placed by: the host screen, the cursor and how much
// the view shows.
struct CursorView {
  int hostRows;
  int hostColumns;
  int row;
  int column;
  int visibleColumns;
  int visibleRows;
};

CursorView Read_cursor_view() {
  CursorView view{};
  view.hostRows = Get_screen_rows(g_nActiveSession);
  view.hostColumns = Get_screen_columns(g_nActiveSession);
  BYTE row = 0;
  BYTE column = 0;
  Get_session_cursor(g_nActiveSession, &row, &column);
  view.row = row;
  view.column = column;
  Visible_size(view.hostColumns, view.hostRows, &view.visibleColumns, &view.visibleRows);
  return view;
}

// A step of 0 means a whole window at a time, and a step is never longer than the window: with 80
// visible columns, 0 and 100 both give 80, while 20 stays 20.
int Step_or_visible(int step, int visible) { return step == 0 || step >= visible ? visible : step; }

// The largest multiple of the step that does not pass the position.
int Paged(int position, int step) { return step > 0 ? position / step * step : 0; }

// Picks the leftmost visible column for a cursor column. With 132 host columns, 80 visible and the
// automatic setting, outside the paged modes, columns 0 to 39 give 0, columns from 92 on give 52,
// and those between slide the window along with the cursor.
int New_left_column(int column, int hostColumns, int visibleColumns) {
  const TerminalConfig& settings = *g_pSettings;
  const int step = Step_or_visible(settings.PanSetting104, visibleColumns);
  const int mode = settings.PanSetting85;
  const int margin = settings.ScreenSizeSetting130;
  const bool automatic = settings.ScreenSizeAuto130 != 0;
  int left;
  // Mode 3 pages across the whole width. Mode 1 takes this branch only while the cursor is before
  // the first step, where paging always gives 0; further right it follows the cursor as the other
  // modes do.
  if (mode == 3 || (mode == 1 && column < step)) {
    left = Paged(column, step);
  } else if (column < visibleColumns / 2) {
    if (Log_enabled(LOG_VERBOSE))
      Log_line(LOG_VERBOSE, LOGMOD_DISPLAY, "column < screen_width/2  column=%u", column);
    left = 0;
  } else if (column >= hostColumns - visibleColumns / 2) {
    if (Log_enabled(LOG_VERBOSE)) {
      Log_line(LOG_VERBOSE, LOGMOD_DISPLAY,
               "column < presentation_width - screen_width/2.  column=%u  presentation_width = %u",
               column, hostColumns);
    }
    left = automatic ? hostColumns - visibleColumns : column - margin - visibleColumns;
  } else {
    if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_DISPLAY, "in else");
    if (automatic) {
      // Puts the cursor about two thirds into the window: column 60 with 80 visible gives 60 - 52
      // = 8.
      left = column - visibleColumns * 13 / 20;
    } else if (margin > 0) {
      // A positive margin is the number of columns kept to the left of the cursor: column 60 with
      // margin 10 gives 50.
      left = column - margin;
    } else {
      left = column - visibleColumns - margin;
    }
  }
  // The formulas above may pass either edge; this holds the whole window inside the host screen.
  left = Clamp(left, 0, hostColumns - visibleColumns);
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_DISPLAY, "    new left edge %u", left);
  return left;
}

// The row counterpart of New_left_column, except that here mode 2, not mode 1, pages at the start
// of the screen. In the automatic case the cursor sits three quarters down: row 15 with 12 visible
// rows gives 15 - 9 = 6.
int New_top_row(int row, int hostRows, int visibleRows) {
  const TerminalConfig& settings = *g_pSettings;
  const int step = Step_or_visible(settings.PanSetting103, visibleRows);
  const int mode = settings.PanSetting86;
  int top;
  if (mode == 3 || (mode == 2 && row < step)) {
    top = Paged(row, step);
  } else if (settings.ScreenSizeAuto131) {
    top = row - visibleRows * 3 / 4;
  } else {
    top = row - static_cast<int8_t>(settings.ScreenSizeSetting131);
  }
  return Clamp(top, 0, hostRows - visibleRows);
}

void Set_window_origin(int column, int row) {
  // The origin is kept in bytes, so callers must pass 0 to 255; -1 would turn into 255.
  g_bWindowOriginColumn = static_cast<BYTE>(column);
  g_bWindowOriginRow = static_cast<BYTE>(row);
}

// One pass's share of connection work for the active session: start its host if it is waiting for
// one, otherwise press Enter for it or poll the sockets, and last serve a requested check of the
// proxy connections.
void Connection_work(int64_t now) {
  const int session = g_nActiveSession;
  bool connected = false;
  TelnetSession* telnet = Get_telnet_session(session);
  if (g_nFullScreenMode == 0 && telnet && telnet->connect_state == 0) {
    const int host = Resume_session_host(session);
    // Keys typed before it was asked: with no host to start, they are
    // taken as any typed now (Enter connects, the others are dropped).
    if (host < 0) Bring_back_keys_set_aside(session);
    if (host >= 0) {
      // The connecting state keeps the auto-connect out while the profile
      // is attached (which may ask the user).
      telnet->connect_state = 1;
      const int attached = Attach_host_profile(session, host);
      telnet->connect_state = 0;
      if (attached) {
        Telnet_connect(session);
        connected = true;
      }
    }
  }
  // A session connected just above gets no automatic Enter in the same pass; it goes to the poll
  // instead. A pass that does press Enter skips the poll.
  if (!connected && g_pSettings->AutoEnterOption && g_nFullScreenMode == 0 && telnet &&
      Telnet_auto_enter_pending(session) && telnet->connect_state == 0) {
    Process_session_key(session, kKeyEnter);
  } else {
    Tcp_poll_guarded();
  }
  if (g_bReconnectCheckRequested) {
    const int64_t since = now - g_nLastTimingMark;
    // The difference is tested both ways so that a clock set back does not block the marks: with
    // the last mark at 100, a request at 102 is too soon, while one at 50 gives -50 and is sent.
    if (since > kTimingMarkSpacing || since < -kTimingMarkSpacing || g_bReconnectCheckForced) {
      for (int i = 0; i < g_nSessionCount; ++i) {
        const TelnetSession* other = Get_telnet_session(i);
        if (other && other->connect_state == kConnectStateConnected && Session_uses_proxy(i))
          Telnet_send_timing_mark(i);
      }
      g_nLastTimingMark = now;
    }
    // The request is used up even when the spacing kept the marks from being sent, so it is not
    // retried by later passes.
    g_bReconnectCheckRequested = 0;
  }
}

void Once_a_second(int64_t now) {
  for (int i = 0; i < g_nSessionCount && i < kMaxSessions; ++i) {
    TelnetSession* telnet = Get_telnet_session(i);
    SessionRecord* record = Get_session_record(i);
    if (!telnet || !record || telnet->connect_state != kConnectStateConnected) continue;
    // An interval or key of 0 turns keep-alive off. It also waits for an empty key queue, so that
    // the keep-alive key does not get in among keys still to be processed.
    if (record->keepalive_interval > 0 && record->keepalive_key != 0 &&
        now - record->last_send_time >= record->keepalive_interval && Key_queue_empty()) {
      Process_session_key(i, record->keepalive_key);
      // Restarts the interval here, whether or not the key led to anything being sent; otherwise
      // it could be pressed again every second.
      record->last_send_time = now;
    }
    const int limit = g_pSettings->SessionInitLimit;
    // A limit of 0 means no limit. The comparison is strict: with a limit of 30 and a connect time
    // of 100, the session is closed once the clock reads 131, and only if no host data has been
    // seen.
    if (limit != 0 && !Tcp_host_data_seen(i) && now - Telnet_connect_time(i) > limit) {
      // Which host, and how long it was given.
      qx_snprintf(telnet->status_text, sizeof telnet->status_text, "%s\n%s did not answer within %d seconds",
                  "Session initialization failure", telnet->display_name, limit);
      Telnet_close_session(i, 0, 0);
    }
  }
}

void Test_mode_step() {
  if (!Test_mode_linked()) return;
  for (int i = 0; i < g_nSessionCount && i < kMaxSessions; ++i) {
    TestModeSlot& slot = g_TestModeSlots[i];
    if (!slot.pending) continue;
    const DWORD tick = GetTickCount();
    // GetTickCount wraps to 0 after about 49.7 days. A due tick just below the wrap might never be
    // reached, so a very small tick also counts as due: due at 4294967290, the string is sent when
    // the tick reads 40.
    if (tick >= slot.dueTick || tick < kTestTickWrap) {
      Send_test_string(i);
      // Cleared after sending, so each request sends its string once.
      slot.pending = 0;
    }
  }
}

// The VT/HP record shows the session's host cells. A second screen of the
// session's own is never kept: the VT handlers ignore the alternate-screen
// modes, so `own_cells_in_use` stays 0 and the session writes its one plane.
void Point_vthp_at_host_cells(int session, const SessionRecord* record) {
  ScreenVthp* vt = Get_vthp_screen(session);
  if (vt && record->host_cells) vt->cells = record->host_cells;
}

// Keys go to the session they were typed for: while it takes them it is
// shown, then the session that was active before comes back.
int g_nSessionBeforeKeys = -1;
int g_nSessionTakingKeys = -1;

void Show_session(int session) {
  // With an app object the switch goes through it; without one, only the active index changes.
  if (CSablirox* app = Get_app()) {
    app->SetActiveEmulator(session);
  } else {
    g_nActiveSession = session;
  }
}

// False when the session is gone: its first key is dropped.
bool Bring_key_session_forward(int owner) {
  if (owner == g_nActiveSession) return true;
  if (owner < 0 || owner > g_nHighestSession || owner >= g_nSessionCount) {
    if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_KEYBOARD, "A key dropped: session %d is gone", owner);
    // The discard runs with the key's owner as the active index. The real one is put back at once,
    // so the session on screen does not change.
    const int active = g_nActiveSession;
    g_nActiveSession = owner;
    Discard_current_key();
    g_nActiveSession = active;
    return false;
  }
  // Another session made active meanwhile is the one to come back to.
  if (g_nSessionBeforeKeys < 0 || g_nActiveSession != g_nSessionTakingKeys) g_nSessionBeforeKeys = g_nActiveSession;
  // With session 0 active, a key for 1 records 0 as the one to return to. A following key for 2
  // finds 1 active, which was only borrowed, so 0 stays recorded. Had session 3 been made active
  // in between, 3 would be recorded instead.
  g_nSessionTakingKeys = owner;
  Show_session(owner);
  return true;
}

void Return_to_session_before_keys() {
  // Waits until no key is queued, so that a run of keys does not switch the screen back and forth
  // between them.
  if (g_nSessionBeforeKeys < 0 || Any_key_queued()) return;
  const int before = g_nSessionBeforeKeys;
  g_nSessionBeforeKeys = g_nSessionTakingKeys = -1;
  // The session to return to may have gone while the keys were handled, so its index is checked
  // against the current limits before it is shown.
  if (before != g_nActiveSession && before <= g_nHighestSession && before < g_nSessionCount) Show_session(before);
}

// The screen brought up to date when an update is asked for and nothing
// holds it; true when it was. What the host sent meanwhile is read and
// shown by a later pass, but the screen taken is drawn now, even in a
// flood, and a terminal shows the cells now, not at its refresh timer's
// next tick.
bool Show_requested_screen() {
  if (!Screen_update_owed()) return false;
  // Cleared before drawing, so that a request raised by the read below survives for a later pass.
  g_bDisplayUpdateRequested = 0;
  Display_screen(0);
  {
    // The braces end this object's life, and with it the host-data pass, before the view is
    // redrawn.
    const HostDataPass pass;
    if (Tcp_continue_read(g_nActiveSession)) g_bDisplayUpdateRequested = 1;
  }
  Redraw_screen_view();
  Terminal_cells_changed();
  return true;
}

}  // namespace

bool Screen_update_owed() {
  return g_bDisplayUpdateRequested && g_bDisplayOn && !g_bMessageInProgress && !g_bHostDataInProgress;
}

// One background pass. The order matters: the owed screen comes before new host data, and the
// devices, scripts and timeouts come after both, so they work with what this pass has read.
void Process_idle_routines() {
  // 0 stands for network logging being off and skips the timing at the end.
  const DWORD start = Network_logging_on() ? GetTickCount() : 0;
  int64_t now = 0;
  Get_unix_time(&now);
  if (Log_enabled(LOG_VERBOSE)) {
    ++g_dwIdlePassCount;
    if (g_dwIdlePassCount % 1000 == 0)
      Log_line(LOG_VERBOSE, LOGMOD_COUNTERS, "Process_idle_routines %lu", g_dwIdlePassCount);
  }
  ++g_wIdleDepth;
  if (g_wIdleDepth > g_wHighestIdleDepth) {
    if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_SHELL, "new idle layer %d", g_wIdleDepth);
    g_wHighestIdleDepth = g_wIdleDepth;
  }
  bool onceASecond = false;
  if (now > g_nLastSecond) {
    // Noted before any of the work, so a pass nested inside this one within the same second does
    // not repeat the once-a-second work.
    g_nLastSecond = now;
    onceASecond = true;
    End_run_out_message_hold();
  }

  const bool shown = Show_requested_screen();
  Network_available();
  if (g_nVtHoldCount > 0 && Begin_rf_out_of_range_wait() && Key_queue_empty()) Vt_flush_send_buffer();

  {
    // The size changes of all the pass reads are laid out once, before
    // the pass shows the screen.
    const HostDataPass pass;
    // While the network is lost or the device has just woken, the sockets are only polled: no
    // session is connected, no automatic Enter is pressed and no timing marks go out.
    if (g_dwNetworkLost || g_dwWakeFlag) {
      Tcp_poll_guarded();
    } else {
      Connection_work(now);
    }
  }
  // What this pass read is shown in it, not a tick later (one display a
  // pass at most).
  if (!shown) Show_requested_screen();
  Settle_keys_set_aside();

  Process_5250_update_deadline();
  Process_5250_typeahead();
  Vthp_idle_routine();
  Idle_reformat_cursor_check();
  Com_poll_input();
  Printer_idle_poll();
  if (g_pSettings->PrintSetting163 == 1) TCPPrinterWake();
  Send_usage_statistics();
  Run_session_scripts(0);
  WebConnectionIdle();
  // Left out while a new or requested screen is still to be shown, as Display_screen updates the
  // voice engine itself when it draws.
  if (!g_bNewScreen && !g_bDisplayUpdateRequested) Update_voice_engine_screen(1);
  Check_timeouts(0);
  Tell_registry_problems(Get_main_window());
  if (onceASecond) Once_a_second(now);
  Test_mode_step();
  --g_wIdleDepth;

  if (start) {
    // Unsigned subtraction gives the right elapsed time even if the tick count wrapped during the
    // pass.
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed > kSlowPassMs) {
      char text[80];
      snprintf(text, sizeof text, "Idle Handlers took %u milliseconds to process\r\n", elapsed);
      Network_log_write(text, 1);
    }
  }
}

// With the check switched off the network counts as available. Only changes of state are acted on:
// the first failure marks it lost, and the first success after that asks for a check of the
// connections, which Connection_work serves.
int Network_available() {
  const int result = g_pSettings->NetworkCheckSetting
                         ? Poll_wireless_association(g_pSettings->NetworkCheckEnabled)
                         : 1;
  g_dwNetworkAvailable = static_cast<DWORD>(result);
  if (result) ++g_wNetworkGoodCount;
  if (!g_dwNetworkLost && !result) {
    g_dwNetworkLost = 1;
  } else if (g_dwNetworkLost && result) {
    g_dwNetworkLost = 0;
    // A request already waiting keeps its own reason.
    if (!g_bReconnectCheckRequested) {
      g_bReconnectCheckRequested = 1;
      g_bReconnectCheckReason = 3;
    }
  }
  if (g_dwWakeFlag) {
    int64_t now = 0;
    Get_unix_time(&now);
    if (!g_nWakeSeen) g_nWakeSeen = now;
    // The wake state ends as soon as the network is found missing, since the lost state then takes
    // over, or after the grace time: first seen at 100, it is cleared at 106.
    if (!result || now - g_nWakeSeen > kWakeGrace) {
      g_dwWakeFlag = 0;
      g_nWakeSeen = 0;
    }
  } else {
    g_nWakeSeen = 0;
  }
  return result;
}

namespace {

// Keys are held for a session whose keyboard is locked, when so set. So is
// a text for a 5250 session until its host invites input again (after the
// record a text sends, say): the keyboard would refuse the whole text.
bool Keys_not_held(int session, int kind) {
  // The filter for queued keys, true when the key may be taken now. With holding switched off
  // every key passes, even while input is inhibited.
  if (!g_pSettings->hold_keys_while_inhibited) return true;
  if (Input_is_inhibited(session)) return false;
  const SessionRecord* record = Get_session_record(session);
  // Only text for a connected 5250 session has to wait for the invite. Single keys, other
  // emulations and sessions that are down pass, so their keys do not stay queued for an invite.
  return kind != kKeyKindText || !record || !Is_5250_emulation(record->type) ||
         record->connect_state <= kConnectStateDown || Is_5250_invite_pending(session);
}

}  // namespace

int Next_key_session() {
  int session = -1;
  return First_queued_session_where(Keys_not_held, &session) ? session : kNoKeySession;
}

void Handle_session_input() { Handle_session_input(Queued_key_session()); }

void Keys_follow_session_switch(int from, int to) {
  if (from == to) return;
  Move_switched_keys(from, to);
  // The person chose the session: none is brought back after the keys.
  g_nSessionBeforeKeys = g_nSessionTakingKeys = -1;
}

void Handle_session_input(int session) {
  Note_activity(3);
  if (!Bring_key_session_forward(session)) return;
  const DWORD type = Active_type();
  const bool ibm = Is_5250_emulation(type) || type == EMULATION_3270;
  // For 5250 and 3270, a key is not taken while a new screen is still to be shown or the lock
  // blocks scans. An idle pass runs instead, which can clear that state, and the key is left for a
  // later call.
  if (!ibm || !(g_bNewScreen || Scan_blocked_by_lock())) {
    Process_keyboard_input();
  } else {
    Process_idle_routines();
  }
  if (Input_is_inhibited(g_nActiveSession)) Display_incoming_message(g_nActiveSession, 0);
  Return_to_session_before_keys();
}

// Keeps the background work going until a key is queued or the message pump asks to stop. During
// shutdown only messages are pumped. The argument is handed back unchanged in either case.
int Idle_until_key(int cancel) {
  while (!Key_queue_not_empty()) {
    if (!Is_shutting_down()) Process_idle_routines();
    if (Pump_messages_while_waiting()) break;
    // Sleep until a message comes or the next timer tick is due, rather
    // than spin.
    MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, 0);
  }
  return cancel;
}

namespace {
unsigned long g_nDisplayScreens = 0;
}  // namespace

unsigned long Display_screens_made() { return g_nDisplayScreens; }

void Display_screen(int flag) {
  ++g_nDisplayScreens;
  g_bDisplayInProgress = 1;
  if (g_bMessageInProgress || g_bHostDataInProgress) {
    // Nothing can be drawn now, so the request is put back and a later pass draws once the message
    // or host data is done.
    g_bDisplayUpdateRequested = 1;
    g_bDisplayInProgress = 0;
    return;
  }
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_DISPLAY, "Display_screen()");
  SessionRecord* record = Get_session_record(g_nActiveSession);
  if (g_bNewScreen && record) record->messages_dismissed = 0;
  const TelnetSession* telnet = Get_telnet_session(g_nActiveSession);
  if (telnet && telnet->connect_state == kConnectStateConnected) {
    const DWORD type = record ? record->type : EMULATION_NONE;
    if (type >= EMULATION_5250 && type <= EMULATION_VTHP && Session_waits_for_host(g_nActiveSession)) {
      // Connected, but the host has sent nothing yet: the screen says so
      // rather than stand blank.
      Show_connect_screen();
    } else if (type >= EMULATION_5250 && type <= EMULATION_VTHP) {
      // The window is moved for a new 5250 or 3270 screen even if the cursor is already visible.
      // VT/HP hosts move it only when the cursor is out of view or needs panning.
      if ((g_bNewScreen && type != EMULATION_VTHP) || !Cursor_in_visible_window() ||
          Cursor_needs_panning()) {
        Move_screen_to_cursor();
      }
      // Must follow Move_screen_to_cursor, which raises the request itself; left set, it would
      // have the next pass draw the same screen again.
      g_bDisplayUpdateRequested = 0;
      Update_terminal_display(g_bWindowOriginColumn, g_bWindowOriginRow, flag);
    } else {
      Reset_screen_window();
    }
  } else {
    Show_connect_screen();
  }
  Update_voice_engine_screen(0);
  g_bDisplayInProgress = 0;

  // True on the first display after a switch and, as the value starts at -1, on the very first
  // one. Redrawing the same session does not repeat the message.
  if (g_nActiveSession != g_nLastShownSession) {
    g_nLastShownSession = g_nActiveSession;
    Show_session_number_message(g_nActiveSession);
    Turn_scanner_on(1);
  }
}

void Show_session_number_message(int session) {
  // The number goes in where the marker stood; the file's text is never
  // used as a format.
  char number[12];
  // Sessions count from 0 inside the program and from 1 for the user: index 0 is shown as 1.
  snprintf(number, sizeof number, "%d", session + 1);
  char line[kEmulatorMessageBufferSize];
  Get_emulator_message(kSessionMessage, 0, line, sizeof line, 0, 0);
  Insert_message_number(line, sizeof line, 1, number, kSessionMessageLimit);
  Display_kov_message(line, nullptr, nullptr, nullptr, 3);
}

// Brings a session's surroundings in line with its settings: scan beep, scanner, caps lock, key
// clicks, view, printer and power. Nothing is drawn here; for the active session a draw is
// requested. The reload comes first because the later steps read the settings.
void Redisplay_session(int session, int reload) {
  if (reload) {
    Load_host_configuration(session, Session_host_index(session), 1, 1);
  }
  if (g_bCursorMode) Toggle_cursor_mode();
  SessionRecord* record = Get_session_record(session);
  const DWORD type = record ? record->type : EMULATION_NONE;
  if (Is_5250_emulation(type) && !g_pSettings->ScanLockOption) {
    Release_scan_beep();
  } else {
    Hold_scan_beep();
  }
  Turn_scanner_off(0);

  switch (g_pSettings->CapsLockMode) {
    case 1:
      Set_caps_lock_state(1);
      break;
    case 2:
      Set_caps_lock_state(0);
      break;
    case 0:
      // Mode 0 follows the emulation: on for 5250 and 3270, off for the rest. Modes 1 and 2 force
      // it on or off, and other values leave it alone.
      Set_caps_lock_state(Is_5250_emulation(type) || type == EMULATION_3270 ? 1 : 0);
      break;
    default:
      break;
  }
  if (session == g_nActiveSession && type == EMULATION_VTHP) {
    if (ScreenVthp* vt = Get_vthp_screen(session)) {
      Set_click_sounds(vt->settings.key_click && !g_pSettings->SilentMode ? 10 : 0);
      Set_vthp_caps_lock(vt, vt->caps_lock);
    }
  }
  if (record && type == EMULATION_VTHP) Point_vthp_at_host_cells(session, record);
  if (session == g_nActiveSession) g_bDisplayUpdateRequested = 1;
  Apply_session_view_settings(session);
  Load_serial_printer_settings(g_pSettings);
  Apply_power_timeouts(g_pSettings);
}

void Refresh_session_display(int session) { Redisplay_session(session, 1); }

// Chooses the window origin in order of precedence: the fixed origin, the home region if the
// cursor lies in it, then the position computed from the cursor. It then requests a draw. Nothing
// moves while a message is shown.
void Move_screen_to_cursor() {
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_DISPLAY, "Move_screen_to_cursor()");
  const SessionRecord* record = Active_record();
  if (!record) return;
  if (record->type == EMULATION_NONE) {
    Set_window_origin(0, 0);
    Set_view_origin(0, 0);
    g_bDisplayUpdateRequested = 1;
    return;
  }
  if (g_bMessageInProgress) {
    if (Log_enabled(LOG_VERBOSE))
      Log_line(LOG_VERBOSE, LOGMOD_DISPLAY, "  [not displaying--currently_displaying_message]");
    return;
  }
  const CursorView view = Read_cursor_view();
  g_bPanMode = 0;

  const TerminalConfig& settings = *g_pSettings;
  int left;
  int top;
  // The origin settings count from 1, the cursor and window from 0.
  const int homeTop = settings.HomeRegionTopRow - 1;
  const int homeLeft = settings.HomeRegionLeftColumn - 1;
  if (settings.FixedOriginOption) {
    left = settings.PanSetting135 - 1;
    top = settings.PanSetting134 - 1;
  } else if (settings.HomeRegionOption && view.row >= homeTop && view.row < homeTop + view.visibleRows &&
             view.column >= homeLeft && view.column < homeLeft + view.visibleColumns) {
    // The window rests at home while the cursor stays within one window's size of it: with a home
    // row setting of 5 and 12 visible rows, that is rows 4 to 15 counted from 0.
    left = homeLeft;
    top = homeTop;
  } else {
    left = New_left_column(view.column, view.hostColumns, view.visibleColumns);
    top = New_top_row(view.row, view.hostRows, view.visibleRows);
  }
  // A setting of 0 becomes -1 above and is raised to 0 here, before the origin is stored in a
  // byte.
  Set_window_origin(left < 0 ? 0 : left, top < 0 ? 0 : top);
  g_bDisplayUpdateRequested = 1;
}

// Unlike Move_screen_to_cursor, this ignores the fixed origin and home region, does nothing if the
// cursor is visible, and moves the view's own origin too. With 132 columns and 80 visible, column
// 90 gives 90 - 40 = 50.
void Center_window_on_cursor() {
  if (Cursor_in_visible_window()) return;
  const CursorView view = Read_cursor_view();
  const TerminalConfig& settings = *g_pSettings;

  const int columnStep = Step_or_visible(settings.PanSetting104, view.visibleColumns);
  const int columnMode = settings.PanSetting85;
  int left;
  if (columnMode == 3 || (columnMode == 1 && view.column < columnStep)) {
    left = Paged(view.column, columnStep);
  } else if (view.column < view.visibleColumns) {
    left = 0;
  } else {
    left = view.column - view.visibleColumns / 2;
  }
  const int rowStep = Step_or_visible(settings.PanSetting103, view.visibleRows);
  const int rowMode = settings.PanSetting86;
  int top;
  if (rowMode == 3 || (rowMode == 2 && view.row < rowStep)) {
    top = Paged(view.row, rowStep);
  } else {
    top = view.row - view.visibleRows / 2;
  }
  left = Clamp(left, 0, view.hostColumns - view.visibleColumns);
  top = Clamp(top, 0, view.hostRows - view.visibleRows);
  Set_window_origin(left, top);
  // Takes the row first, the reverse of Set_window_origin.
  Set_view_origin(top, left);
  g_bDisplayUpdateRequested = 1;
}

// Only raises the flag; Move_screen_to_cursor lowers it again when it places the window.
void Request_pan() { g_bPanMode = 1; }

void Redraw_cursor_window() {
  g_bPanMode = 0;
  Move_screen_to_cursor();
}

// Gives up a position the user chose, but leaves the window where it is if the cursor can be seen.
// Redraw_cursor_window places it anew in either case.
void Pan_if_cursor_hidden() {
  g_bPanMode = 0;
  g_bViewMovedByUser = 0;
  if (!Cursor_in_visible_window()) Move_screen_to_cursor();
}

// Puts the pass and window state back to its starting values. The network is taken as available,
// so a first failed check counts as a loss, and with no last shown session the next display
// announces its number again.
void Reset_idle_state() {
  g_bWindowOriginColumn = g_bWindowOriginRow = 0;
  g_bPanMode = g_bCursorMode = 0;
  g_wIdleDepth = g_wHighestIdleDepth = 0;
  g_dwIdlePassCount = 0;
  g_bReconnectCheckRequested = g_bReconnectCheckForced = g_bReconnectCheckReason = 0;
  g_dwNetworkLost = 0;
  g_wNetworkGoodCount = 0;
  g_dwNetworkAvailable = 1;
  g_nLastShownSession = -1;
  memset(g_TestModeSlots, 0, sizeof g_TestModeSlots);
  g_bViewMovedByUser = 0;
  g_nLastSecond = 0;
  g_nLastTimingMark = 0;
  g_nWakeSeen = 0;
  g_bDisplayInProgress = 0;
  g_nSessionBeforeKeys = g_nSessionTakingKeys = -1;
}
