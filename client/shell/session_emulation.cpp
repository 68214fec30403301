// Session emulation: start and stop, host-data dispatch by emulation type,
// the cursor and field queries that hide the screen records' differences,
// and the set-up and shut-down of the whole emulation layer.
#include "client/shell/session_emulation.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "client/config/host_config_files.h"
#include "client/config/host_profile_list.h"
#include "client/config/terminal_config.h"
#include "client/emulation/ds5250.h"
#include "client/emulation/field_scan_ids.h"
#include "client/emulation/screen5250.h"
#include "client/emulation/session3270.h"
#include "client/emulation/vt_screen.h"
#include "client/net/monitor_server.h"
#include "client/net/telnet_layer.h"
#include "client/net/telnet_session.h"
#include "client/peripherals/scanner_control.h"
#include "client/runtime/helpers.h"
#include "client/shell/host_configuration.h"
#include "client/shell/idle.h"
#include "client/shell/key_dispatch.h"
#include "client/shell/view_window.h"
#include "shared/log/logging.h"
#include "client/runtime/problems.h"
#include "client/runtime/message_file.h"
#include "client/shell/screen_checks.h"
#include "client/shell/screen_geometry.h"
#include "client/runtime/session.h"
#include "client/shell/session_runtime.h"

namespace {

// A session's emulation that has had no host data since it started: its
// screen says the host is being waited for rather than stand blank.
bool g_waitingForHost[kMaxSessions] = {};

DWORD g_dwAvailableMemoryAtSetup = 0;

// A session without a record counts as one without emulation, so callers can compare the type
// without a null test of their own.
DWORD Session_type(int session) {
  const SessionRecord* record = Get_session_record(session);
  return record ? record->type : EMULATION_NONE;
}

// The scanner state the host screen asks for once it has arrived: the
// "CMD:" marker's choice, or ready to scan. A 5250 read counts for the
// block it came in only: later blocks, of any session, do not apply it
// again.
void Apply_screen_scanner_state(int session, DWORD type) {
  // The flag is taken and cleared ahead of the returns below. If it were cleared later, a read
  // that arrives while input is inhibited would stay set and count for some later block.
  const bool readSeen = g_b5250ReadSeen != 0;
  g_b5250ReadSeen = 0;
  if (!(g_bNewScreen || readSeen) || Input_is_inhibited(g_nActiveSession)) return;
  if (type == EMULATION_VTHP) return;
  if (type == EMULATION_5250 && g_pSettings->ScanInFieldsOnly) {
    const Screen5250* screen = Get_5250_screen(g_nActiveSession);
    if (screen && !screen->in_input_field) return;
  }
  (void)session;
  // Two marker states turn the scanner off, each in its own way; any other value turns it on.
  if (g_nScanMarkerState == kScanMarkerOffForwardTrigger) {
    Turn_scanner_off_forward_trigger(0);
  } else if (g_nScanMarkerState == kScanMarkerOff) {
    Turn_scanner_off(0);
  } else {
    Turn_scanner_on(0);
  }
}

}  // namespace

// Gives 0 without a record, for an unknown type and when the set-up call fails. In the last two
// cases the host configuration has been loaded and the keep-alive fields are set all the same.
int Start_session_emulation(int session, DWORD type) {
  SessionRecord* record = Get_session_record(session);
  if (!record) return 0;
  // Set before the redisplay below, so that whatever draws the screen can already learn from
  // Session_waits_for_host that nothing has come yet.
  if (session >= 0 && session < kMaxSessions) g_waitingForHost[session] = true;
  Load_host_configuration(session, Session_host_index(session), 1, 1);
  int started = 0;
  switch (type) {
    case EMULATION_3270:
      started = Setup_3270_session(session);
      break;
    case EMULATION_5250:
      started = Setup_5250_session(session, EMULATION_5250);
      break;
    case EMULATION_VTHP:
      started = Setup_vthp_session(session, EMULATION_VTHP);
      break;
    case EMULATION_WEB:
      // WEB has no set-up call, so its type is stored here; without this Session_type would go on
      // giving the old one.
      record->type = EMULATION_WEB;
      started = 1;
      break;
    default:
      break;
  }
  // The keep-alive time counts from the start of the emulation. Interval and key are read after
  // Load_host_configuration, so they come from the settings as that load left them.
  Get_unix_time(&record->last_send_time);
  record->keepalive_interval = g_pSettings->KeepAliveInterval;
  record->keepalive_key = g_pSettings->KeepAliveKey;
  if (started) Redisplay_session(session, 0);
  return started;
}

int Session_waits_for_host(int session) {
  return session >= 0 && session < kMaxSessions && g_waitingForHost[session] ? 1 : 0;
}

void Session_host_answered(int session) {
  if (session >= 0 && session < kMaxSessions) g_waitingForHost[session] = false;
}

void Close_session_emulation(int session) {
  // A closed emulation waits for no host, and its next start waits anew.
  Session_host_answered(session);
  SessionRecord* record = Get_session_record(session);
  if (!record) return;
  const DWORD type = record->type;
  if (type == EMULATION_3270) {
    Shutdown_3270_session(session);
  } else if (Is_5250_emulation(type)) {
    Shutdown_5250_session(session);
  } else if (type == EMULATION_VTHP) {
    Shutdown_vthp_session(session);
  }
  record->type = EMULATION_NONE;
  record->own_cells_in_use = 0;
  // The cell pointers are dropped here, not freed. This comes after the shutdown calls above,
  // which may still need them.
  record->host_cells = nullptr;
  record->own_cells = nullptr;
  // The profile is kept in two places, this array and the telnet record, and both must be reset:
  // Session_host_index reads the telnet record.
  if (session < kMaxSessions) g_anSessionHostIndex[session] = kNoHostProfile;
  if (TelnetSession* telnet = Get_telnet_session(session)) {
    telnet->host_profile_index = kNoHostProfile;
    telnet->terminal_type_index = kNoTerminalType;
  }
  // Comes last so that the display is drawn from a session that already has no emulation and no
  // cells.
  if (session == g_nActiveSession) Refresh_session_display(session);
}

namespace {
// Size changes the host asks for while its data is parsed (column mode)
// are laid out once when the pass that reads it ends, at the size asked
// last, not once each: a host that toggles them thousands of times a pass
// re-lays and paints the window once.
int g_hostDataDepth = 0;
bool g_resizeAsked = false;
}  // namespace

HostDataPass::HostDataPass() { ++g_hostDataDepth; }

// With two passes nested, the inner end takes the depth from 2 to 1 and returns; the outer one
// takes it to 0 and lays out once if a resize was asked. Depth and flag are both reset before
// Resize_for_session runs, so a request made from inside it is carried out at once instead of
// being left over for the next pass.
HostDataPass::~HostDataPass() {
  if (--g_hostDataDepth > 0 || !g_resizeAsked) return;
  g_resizeAsked = false;
  Resize_for_session(g_nActiveSession);
}

// The 0 given during a pass means that the resize is put off, not that it has been tried.
int Resize_for_session_after_host_data(int session) {
  if (g_hostDataDepth == 0) return Resize_for_session(session);
  g_resizeAsked = true;
  return 0;
}

void Process_host_data(int session, BYTE* data, int length, int endOfRecord, int more) {
  // The object needs its name: an unnamed temporary would end on this line and resizes would no
  // longer wait. It lasts until the function returns, and inside a caller's own pass it merely
  // nests.
  const HostDataPass parse;
  if (g_dwWakeFlag) g_dwWakeFlag = 0;
  // Cleared before the parser runs, so that a redraw during parsing no longer takes the host for
  // silent.
  Session_host_answered(session);
  // Each test reads the type afresh: a parser may end or change the
  // session's emulation.
  if (Session_type(session) == EMULATION_3270) {
    Process_3270_data(session, data, length, endOfRecord, more, 1);
  }
  if (Session_type(session) == EMULATION_5250) {
    Handle_dspt_parcel(session, data, length);
    // The record is ended after its bytes have been handled, and only if handling them left the
    // session a 5250 one.
    if (endOfRecord && Session_type(session) == EMULATION_5250) End_5250_record_at_mark(session);
  }
  if (Session_type(session) == EMULATION_VTHP) Process_vthp_data(session, data, length);
  Apply_screen_scanner_state(session, Session_type(session));
}

void Get_session_cursor(int session, BYTE* row, BYTE* column) {
  int r = 0;
  int c = 0;
  const DWORD type = Session_type(session);
  if (Is_5250_emulation(type)) {
    if (const Screen5250* screen = Get_5250_screen(session)) {
      r = screen->cursor_row;
      c = screen->cursor_column;
    }
  } else if (type == EMULATION_3270) {
    if (const Session3270* record = Get_3270_session(session)) {
      int rows = 0;
      int columns = 0;
      Get_3270_screen_size(session, &rows, &columns);
      // Guards the division when no screen size is known; the cursor then reads as 0, 0. On 80
      // columns, address 175 gives row 2 (175 / 80) and column 15 (the remainder).
      if (columns > 0) {
        r = record->cursor_address / columns;
        c = record->cursor_address % columns;
      }
    }
  } else if (type == EMULATION_VTHP) {
    if (const ScreenVthp* record = Get_vthp_screen(session)) {
      r = record->cursor_row;
      c = record->cursor_column;
      // A pending wrap holds the column one past the last: the cursor is
      // seen on the last column, as on a terminal, not off the screen.
      if (c >= Vthp_columns(record) && Vthp_columns(record) > 0) c = Vthp_columns(record) - 1;
    }
  }
  // Either pointer may be null when the caller wants just one of the two.
  if (row) *row = static_cast<BYTE>(r);
  if (column) *column = static_cast<BYTE>(c);
}

// A position off the screen is ignored and the cursor stays where it was. Unlike
// Set_session_cursor, a direct call does not notify the monitor.
void Set_5250_cursor(int session, int row, int column) {
  if (!Is_5250_emulation(Session_type(session))) return;
  Screen5250* screen = Get_5250_screen(session);
  if (!screen || row < 0 || column < 0 || row >= Get_5250_rows(screen) ||
      column >= Get_5250_columns(screen)) {
    return;
  }
  screen->cursor_row = static_cast<WORD>(row);
  screen->cursor_column = static_cast<WORD>(column);
}

void Set_session_cursor(int session, int row, int column) {
  const DWORD type = Session_type(session);
  if (Is_5250_emulation(type)) {
    Set_5250_cursor(session, row, column);
  } else if (type == EMULATION_3270) {
    Session3270* record = Get_3270_session(session);
    int rows = 0;
    int columns = 0;
    Get_3270_screen_size(session, &rows, &columns);
    // The reverse of Get_session_cursor: row 2, column 15 on 80 columns is stored as address 175.
    // If the size is still 0 by 0, no position passes the test.
    if (record && row >= 0 && column >= 0 && row < rows && column < columns)
      record->cursor_address = static_cast<WORD>(row * columns + column);
  } else if (type == EMULATION_VTHP) {
    ScreenVthp* record = Get_vthp_screen(session);
    // The column must lie below the column count, so the place one past the last, which stands for
    // a pending wrap, cannot be set here.
    if (record && row >= 0 && column >= 0 && row < Vthp_rows(record) &&
        column < Vthp_columns(record)) {
      record->cursor_row = static_cast<BYTE>(row);
      record->cursor_column = static_cast<BYTE>(column);
    }
  }
  Monitor_notify_cursor_position(g_nActiveSession, row, column);
}

// VT/HP and WEB sessions have no input fields in this sense and answer 0.
int Session_has_input_fields(int session) {
  const DWORD type = Session_type(session);
  if (Is_5250_emulation(type)) {
    const Screen5250* screen = Get_5250_screen(session);
    return screen && screen->input_field_count > 0;
  }
  if (type == EMULATION_3270) return Has_3270_input_field(session) ? 1 : 0;
  return 0;
}

int Cursor_in_last_field() {
  const int session = g_nActiveSession;
  const DWORD type = Session_type(session);
  if (Is_5250_emulation(type)) {
    const Screen5250* screen = Get_5250_screen(session);
    // The index counts from 0: with 5 input fields, index 4 is the last.
    return screen && screen->current_field_index + 1 == screen->input_field_count;
  }
  if (type == EMULATION_3270) return Is_3270_cursor_in_last_field(session) ? 1 : 0;
  return 0;
}

int Cursor_in_input_field(int session) {
  const DWORD type = Session_type(session);
  if (Is_5250_emulation(type)) {
    const Screen5250* screen = Get_5250_screen(session);
    return screen && screen->in_input_field;
  }
  if (type == EMULATION_3270) {
    const Session3270* record = Get_3270_session(session);
    if (!record) return 0;
    // The search gets a copy because it takes the address by pointer; the record's own cursor must
    // not move.
    int address = record->cursor_address;
    // 0x20 is the protected bit of a 3270 field attribute. An attribute of 0x60 gives 0
    // (protected) and 0x40 gives 1 (open for input).
    return (Find_3270_field_attribute(session, &address) & 0x20) == 0;
  }
  return 0;
}

int Session_host_index(int session) {
  const TelnetSession* telnet = Get_telnet_session(session);
  return telnet ? telnet->host_profile_index : kNoHostProfile;
}

void Get_session_screen_size(int session, int* rows, int* columns) {
  if (rows) *rows = Get_screen_rows(session);
  if (columns) *columns = Get_screen_columns(session);
}

int Setup_emulation(int argumentCount, const char* const* arguments) {
  Take_setup_problem();  // a note of an earlier set-up is not this one's
  MEMORYSTATUS memory{};
  GlobalMemoryStatus(&memory);
  g_dwAvailableMemoryAtSetup = memory.dwAvailPhys;
  for (SessionRecord*& record : g_pSessions) record = nullptr;

  // Setting up again frees the buffer of the earlier set-up first; on the first run the pointer is
  // null and free does nothing.
  free(g_pHostSendBuffer);
  g_pHostSendBuffer = static_cast<BYTE*>(calloc(1, kHostSendBufferSize));
  if (!g_pHostSendBuffer) return 1;
  if (Load_emulator_messages() != 0) return 2;
  // The count must be set before the two 5250 layers start, as they are given it to size
  // themselves by.
  g_nSessionCount = kMaxSessions;
  Alloc_session_records();
  // Like the other steps tested this way, this gives 0 for success, and any other value is passed
  // on as the result.
  if (const int code = Init_session_runtime()) return code;
  if (const int code = Load_code_page_file()) return code;
  Init_5250_dspt_layer(g_nSessionCount);
  Init_5250_data_stream_layer(g_nSessionCount);
  Parse_trace_option(argumentCount, arguments);
  if (const int code = Vthp_layer_init()) return code;
  g_bEmulationReady = 1;
  // Telnet_init answers the other way round from the steps above: nonzero is success here.
  return Telnet_init(argumentCount, arguments) ? 0 : 7;
}

// Runs from the connections inwards: the sessions still in use are closed while their layers
// exist, then the connection layer stops, and after that the parsers' layers, screens and records
// are freed. Freeing the records earlier would leave the loop and the closes without them.
void Shutdown_emulation() {
  for (int session = 0; session < g_nSessionCount && session < kMaxSessions; ++session) {
    const SessionRecord* record = g_pSessions[session];
    if (record && record->type != EMULATION_NONE) Telnet_close_session(session, 0, 0);
  }
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_SHELL, "--Shutting down--");
  Telnet_shutdown();
  Shutdown_5250_dspt_layer();
  Shutdown_5250_data_stream_layer();
  Clear_5250_field_ids();
  Clear_5250_field_scan_prefixes();
  Free_5250_screens();
  Vthp_layer_shutdown();
  Free_session_runtime();
  Free_session_records();
  Free_emulator_messages();
  free(g_pHostSendBuffer);
  g_pHostSendBuffer = nullptr;
  // These flags are static and would otherwise carry over into the next set-up.
  std::fill(std::begin(g_waitingForHost), std::end(g_waitingForHost), false);
  g_bEmulationReady = 0;
}

void Load_active_host_configuration() {
  // No profile is named here; Start_session_emulation loads the session's own one later, through
  // Session_host_index.
  Load_host_configuration(g_nActiveSession, kNoHostProfile, 2, 0);
}

