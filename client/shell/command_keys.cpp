// The client's own command keys and the panning keys: they work on the
// shell, never reach the host.
#include "client/shell/command_keys.h"

#include <cstdio>
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/display/full_screen_modes.h"
#include "client/display/scan_data_entry.h"
#include "shared/sip/sip.h"
#include "client/display/terminal_display.h"
#include "client/emulation/screen5250.h"
#include "client/emulation/typed_text.h"
#include "client/emulation/vt_config.h"
#include "client/emulation/vt_output.h"
#include "client/emulation/vt_screen.h"
#include "client/net/monitor_notify.h"
#include "client/net/window_title.h"
#include "client/peripherals/runtime_functions.h"
#include "client/peripherals/scanner_interface.h"
#include "client/peripherals/speech_engines.h"
#include "client/shell/app.h"
#include "client/runtime/beeps.h"
#include "client/shell/command_key_check.h"
#include "client/shell/device_settings.h"
#include "client/shell/host_choice.h"
#include "client/shell/idle.h"
#include "client/shell/incoming_message.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/keyboard_switches.h"
#include "shared/log/logging.h"
#include "client/shell/message_lines.h"
#include "client/shell/screen_geometry.h"
#include "client/shell/screen_text.h"
#include "client/runtime/session.h"
#include "client/shell/session_emulation.h"
#include "client/shell/session_runtime.h"
#include "client/shell/shell_commands.h"
#include "client/runtime/sounds.h"
#include "client/shell/startup.h"
#include "client/shell/status_screens.h"
#include "client/shell/view_access.h"
#include "client/runtime/view_cursor.h"
#include "client/shell/view_window.h"
#include "client/web/web_connections.h"
#include "client/web/web_key_offer.h"

namespace {

// What Set_click_sounds is given for audible clicks; 0 is given for none.
constexpr int kClicksOn = 10;
constexpr int kPasteSymbology = 242;
// The local buffer of a paste is one byte longer, for the closing zero.
constexpr int kMaxPasteCharacters = 4000;

void Show_message(int message) { Display_message_number(message, 4, 20, 2); }

// Posted, not sent: the key handler returns first and the main window acts on the command later.
// Without a main window the command is dropped.
void Post_command(WORD command, LPARAM parameter) {
  if (HWND main = g_hMainWnd.load()) PostMessageW(main, WM_COMMAND, command, parameter);
}

DWORD Active_type() { return Session_emulation_type(g_nActiveSession); }

// The active VT/HP session's copy of the click option follows the switch.
void Tell_vthp_clicks(BYTE on) {
  if (Active_type() == EMULATION_VTHP) g_pSettings->VtKeyClick = on;
}

void Tell_vthp_sounds(BYTE silent) {
  if (Active_type() == EMULATION_VTHP) g_VthpConfig.sound_off = silent;
}

// KeyClick is left alone while sounds are off, so it still holds the user's choice and the clicks
// can come back when silent mode ends.
void Toggle_silent_mode() {
  TerminalConfig& settings = *g_pSettings;
  if (settings.SilentMode) {
    settings.SilentMode = 0;
    Tell_vthp_sounds(0);
    if (settings.KeyClick) {
      Set_click_sounds(kClicksOn);
      Tell_vthp_clicks(1);
    }
    Show_message(29);
  } else {
    settings.SilentMode = 1;
    Tell_vthp_sounds(1);
    Set_click_sounds(0);
    Show_message(28);
  }
}

// Clicks can be turned off at any time, but not on during silent mode: then message 27 is shown
// and the setting stays off.
void Toggle_key_clicks() {
  TerminalConfig& settings = *g_pSettings;
  if (settings.KeyClick) {
    Set_click_sounds(0);
    settings.KeyClick = 0;
    Tell_vthp_clicks(0);
    Show_message(25);
  } else if (settings.SilentMode) {
    Show_message(27);
  } else {
    Set_click_sounds(kClicksOn);
    settings.KeyClick = 1;
    Tell_vthp_clicks(1);
    Show_message(26);
  }
}

// Cycles the log threshold off, 5, 4, ... 0, off.
void Step_log_level() {
  LogConfig& log = g_logConfig;
  if (log.level != 0) {
    // From off the level starts at 5; otherwise it goes down by one, so 3 becomes 2. Level 0 takes
    // the other branch and turns the log off.
    const DWORD level = log.level == kLogOff ? 5 : log.level - 1;
    // The text is 20 characters wide like the lines around it, level 5 giving "Level 05" with its
    // padding, so 24 bytes hold it with its closing zero.
    char line[24];
    std::snprintf(line, sizeof line, "  Level %-2.2d          ", static_cast<int>(level));
    Display_kov_message("  OUTPUT TO DEBUG   ", "  FILE STARTED      ", line, nullptr, 2);
    // The level is the one thing changed; the filter, file name, size and backups are handed back
    // as they are.
    Set_log_options(level, log.filter, log.fileName, log.maxSize, log.backups);
  } else {
    Display_kov_message("  OUTPUT TO DEBUG   ", "  FILE HALTED      ", nullptr, nullptr, 2);
    Set_log_options(kLogOff, log.filter, log.fileName, log.maxSize, log.backups);
  }
}

void Switch_session(bool next) {
  const int highest = g_nHighestSession;
  // Sessions count from 0, so a highest number of 0 means there is no other session to go to.
  if (highest <= 0) {
    Error_beep();
    Show_message(31);
    return;
  }
  Exit_diagnostics();
  // Must come before g_nActiveSession changes: the click sounds are put back only for a session
  // that is still the active one.
  Leave_session_display(g_nActiveSession);
  int session = g_nActiveSession + (next ? 1 : -1);
  // The numbers wrap at both ends. With a highest session of 2, next from 2 gives 3 and so 0, and
  // previous from 0 gives -1 and so 2.
  if (session < 0) session = highest;
  if (session > highest) session = 0;
  // Told of both sessions while the old one is still active.
  Keys_follow_session_switch(g_nActiveSession, session);
  g_nActiveSession = session;
  WebConnectionActivate(session);
  g_bNewScreen = 1;
  g_bDisplayUpdateRequested = 1;
  Clear_screen();
  Refresh_session_display(session);
  // Requested again after the refresh, so that an update is pending whatever the drawing above did
  // with the first request.
  g_bDisplayUpdateRequested = 1;
  Show_session_number_message(session);
  Update_window_title(session);
  Monitor_notify_active_session();
}

// Turns the display a quarter further at a press, and falls back to swapping portrait and
// landscape where the first test call fails.
void Rotate_screen() {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  if (ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_TEST, nullptr) == DISP_CHANGE_SUCCESSFUL) {
    // The next step is chosen from the orientation in the structure after the test call: 0, 90,
    // 180, 270, then 0 again.
    switch (mode.dmDisplayOrientation) {
      case DMDO_0: mode.dmDisplayOrientation = DMDO_90; break;
      case DMDO_90: mode.dmDisplayOrientation = DMDO_180; break;
      case DMDO_180: mode.dmDisplayOrientation = DMDO_270; break;
      default: mode.dmDisplayOrientation = DMDO_0; break;
    }
    // Marks the orientation as the one member to apply, so the size and colour depth are not
    // touched.
    mode.dmFields = DM_DISPLAYORIENTATION;
    ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
    return;
  }
  // A display that cannot report a rotation is turned by paper orientation.
  DEVMODEW paper{};
  paper.dmSize = sizeof paper;
  paper.dmFields = DM_ORIENTATION;
  if (ChangeDisplaySettingsExW(nullptr, &paper, nullptr, CDS_TEST, nullptr) != DISP_CHANGE_SUCCESSFUL) return;
  paper.dmOrientation = paper.dmOrientation == DMORIENT_PORTRAIT ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  paper.dmFields = DM_ORIENTATION;
  ChangeDisplaySettingsExW(nullptr, &paper, nullptr, 0, nullptr);
}

// Drops line ends at the end of the text only: "AB\r\n" with length 4 gives 2, while a line end
// between two words stays.
size_t Without_line_ends(const char* text, size_t length) {
  while (length && (text[length - 1] == '\r' || text[length - 1] == '\n')) --length;
  return length;
}

// Puts the clipboard's text through the same handling as a scan, after cutting the line ends at
// its end. Wide text is preferred, and narrow text is looked at only when no wide text is offered.
void Paste_clipboard() {
  if (!OpenClipboard(g_hMainWnd.load())) return;
  char text[kMaxPasteCharacters + 1];
  // Stays -1 when no text could be read. A failed conversion is negative too, so it has its own
  // flag and its own message to the user.
  int length = -1;
  bool refused = false;
  if (IsClipboardFormatAvailable(CF_UNICODETEXT)) {
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const WCHAR* wide = data ? static_cast<const WCHAR*>(GlobalLock(data)) : nullptr;
    if (wide) {
      // At most 4000 characters are read, within the block.
      const size_t limit = GlobalSize(data) / sizeof(WCHAR);
      size_t count = 0;
      while (count < limit && count < kMaxPasteCharacters && wide[count]) ++count;
      while (count && (wide[count - 1] == u'\r' || wide[count - 1] == u'\n')) --count;
      // Scans hold the screen's code page; the scan's road makes the host's
      // bytes of it.
      char32_t lacked = 0;
      length = count ? Session_text_as_display(g_nActiveSession, wide, static_cast<int>(count),
                                               reinterpret_cast<BYTE*>(text), static_cast<int>(sizeof text), &lacked)
                     : 0;
      refused = length < 0;
      // The conversion hands back the character it could not turn into the session's text, and
      // that one is named in the refusal.
      if (refused) Refuse_character_for_host(g_nActiveSession, lacked);
      GlobalUnlock(data);
    }
  } else if (IsClipboardFormatAvailable(CF_TEXT)) {
    HANDLE data = GetClipboardData(CF_TEXT);
    const char* narrow = data ? static_cast<const char*>(GlobalLock(data)) : nullptr;
    if (narrow) {
      const size_t limit = GlobalSize(data);
      // The search for the end stops at the block's size or at 4000 bytes, whichever is smaller,
      // so the copy below fits the buffer.
      const size_t count = Without_line_ends(narrow, strnlen(narrow, limit < kMaxPasteCharacters ? limit
                                                                                                 : kMaxPasteCharacters));
      std::memcpy(text, narrow, count);
      length = static_cast<int>(count);
      GlobalUnlock(data);
    }
  }
  // Closed before the text is handled, so other programs are not kept from the clipboard
  // meanwhile. The text is already in the local buffer, and the clipboard's own memory is not used
  // after this.
  CloseClipboard();
  if (refused) return;  // and said so
  // Nothing on the clipboard: nothing is scanned.
  if (length <= 0) {
    Log_line(LOG_VERBOSE, LOGMOD_KEYBOARD, "Paste: the clipboard holds no text.");
    return;
  }
  text[length] = 0;
  Handle_scan_data(text, length, kPasteSymbology);
}

void Change_volume(int step) {
  const int level = Get_volume_level();
  // A level of 0 is left as it is, and no beep is asked for.
  if (level == 0) return;
  Set_volume_level(level + step);
  // Beeps after the change, so that the user can judge the new level.
  Sound_message_beep_or_com();
}

void Change_scanner_sound_level(int step) {
  const int level = Beep_volume_level();
  // A negative level has no step to count from, so the first press goes to an end of the range: 5
  // for up, 0 for down. Otherwise the step is added and held within 0 to 5, so up from 5 stays 5.
  int next = level < 0 ? (step > 0 ? 5 : 0) : level + step;
  if (next > 5) next = 5;
  if (next < 0) next = 0;
  Set_beep_volume_level(next);
  Sound_message_beep_or_com();
}

// The arrows of a 5250 or 3270 session.
int Ibm_arrow_key(WORD key) {
  const TerminalConfig& settings = *g_pSettings;
  // With CommandKeySetting89 off, cursor mode is ended first and the arrow is then judged without
  // it.
  if (g_bCursorMode && !settings.CommandKeySetting89) Toggle_cursor_mode();
  bool noInputFields = false;
  if (Is_5250_emulation(Active_type())) {
    const Screen5250* screen = Get_5250_screen(g_nActiveSession);
    // A screen that cannot be found counts as one with input fields, so its arrows go on to the
    // session.
    noInputFields = screen && screen->input_field_count == 0;
  }
  // Returning 0 gives the arrow to the session, where it moves the cursor as usual. A 5250 screen
  // without input fields has no field to go to, so there the arrows pan the window even outside
  // both modes.
  if (!g_bPanMode && !g_bCursorMode && !noInputFields) return 0;
  // With a fixed origin the arrow is taken and nothing moves.
  if (!g_bPanMode && !g_bCursorMode && settings.FixedOriginOption) return 1;
  return Pan_arrow_key(key);
}

// A snapshot of the window on the host screen, in character rows and columns, with the distance
// one key press moves it.
struct PanView {
  int originColumn, originRow, visibleColumns, visibleRows, hostColumns, hostRows, columnStep, rowStep;
};

PanView Read_pan_view() {
  PanView view{};
  Get_screen_window(&view.originColumn, &view.originRow, &view.visibleColumns, &view.visibleRows);
  view.hostColumns = Get_screen_columns(g_nActiveSession);
  view.hostRows = Get_screen_rows(g_nActiveSession);
  // A visible size of zero or beyond the host screen is taken as the whole host screen. This keeps
  // the highest origin in Move_window, host size less visible size, from falling below 0.
  if (view.visibleColumns <= 0 || view.visibleColumns > view.hostColumns) view.visibleColumns = view.hostColumns;
  if (view.visibleRows <= 0 || view.visibleRows > view.hostRows) view.visibleRows = view.hostRows;
  const int rowLimit = g_pSettings->GeneralSetting16;
  const int columnLimit = g_pSettings->GeneralSetting17;
  // A limit of 0 means none. With 16 visible rows a limit of 4 gives a step of 4, while 0 or 20
  // gives 16.
  view.rowStep = rowLimit && rowLimit < view.visibleRows ? rowLimit : view.visibleRows;
  view.columnStep = columnLimit && columnLimit < view.visibleColumns ? columnLimit : view.visibleColumns;
  return view;
}

int Clamp(int value, int low, int high) { return value > high ? high : (value < low ? low : value); }

// Moves the window by one step in the key's direction; 1 when it moved.
int Move_window(WORD key, const PanView& view) {
  int row = view.originRow;
  int column = view.originColumn;
  switch (key) {
    case kKeyPanUp: case kKeyArrowUp: row -= view.rowStep; break;
    case kKeyPanDown: case kKeyArrowDown: row += view.rowStep; break;
    case kKeyPanLeft: case kKeyArrowLeft: column -= view.columnStep; break;
    case kKeyPanRight: case kKeyArrowRight: column += view.columnStep; break;
    default: return 0;
  }
  // The last step is shortened to end at the edge: with 24 host rows, 10 visible and a step of 10,
  // down from row 10 gives 20 and is held at 14.
  row = Clamp(row, 0, view.hostRows - view.visibleRows);
  column = Clamp(column, 0, view.hostColumns - view.visibleColumns);
  // At the edge nothing is written and 0 is returned; for an arrow key this 0 travels back to the
  // key dispatch, which then treats the key as not handled.
  if (row == view.originRow && column == view.originColumn) return 0;
  // The origin is kept both in these globals and in the view, and the two must change together.
  g_bWindowOriginRow = static_cast<BYTE>(row);
  g_bWindowOriginColumn = static_cast<BYTE>(column);
  Set_view_origin(row, column);
  return 1;
}

}  // namespace

void Leave_session_display(int session) {
  // Held output is sent before the session is left, whichever session was named.
  if (g_nVtHoldCount > 0) Vt_flush_send_buffer();
  if (session == g_nActiveSession && Session_emulation_type(session) == EMULATION_VTHP)
    Set_click_sounds(g_pSettings->KeyClick && !g_pSettings->SilentMode ? kClicksOn : 0);
}

void Toggle_pan_mode() {
  if (g_bPanMode) {
    // With both modes on, the key centres the window and leaves both on; pan mode is then ended by
    // Toggle_cursor_mode.
    if (g_bCursorMode) {
      Center_window_on_cursor();
      return;
    }
    g_bPanMode = 0;
    // Brings the window back to the cursor, which panning may have left out of sight.
    Move_screen_to_cursor();
    Show_message(33);
  } else {
    g_bPanMode = 1;
    Show_message(32);
  }
}

void Toggle_cursor_mode() {
  const bool panned = g_bPanMode != 0;
  if (g_bCursorMode) {
    // Ending cursor mode ends pan mode with it, so the arrows are back to normal after one key.
    g_bPanMode = 0;
    Show_message(34);
    g_bCursorMode = 0;
    return;
  }
  if (panned) {
    g_bPanMode = 0;
    // Coming from a panned window, the cursor may be out of sight. It is then put in the middle of
    // what the user sees: origin row 4 with 10 visible rows gives row 9.
    if (!Cursor_in_visible_window()) {
      const PanView view = Read_pan_view();
      const int row = view.originRow + view.visibleRows / 2;
      const int column = view.originColumn + view.visibleColumns / 2;
      Set_session_cursor(g_nActiveSession, row, column);
      Sync_view_cursor(g_nActiveSession);
      // A 5250 screen also keeps track of the field under the cursor, so the field is looked up
      // again after the cursor was moved.
      if (Is_5250_emulation(Active_type()))
        if (Screen5250* screen = Get_5250_screen(g_nActiveSession)) Locate_5250_cursor_field(screen);
    }
  }
  g_bCursorMode = 1;
  Show_message(35);
}

void Pan_screen_key(WORD key) {
  if (key == kKeyPanToggle) {
    if (g_bPanMode) {
      g_bPanMode = 0;
      Move_screen_to_cursor();
    }
    return;
  }
  // Turned on even when the window is at its edge and the key moves nothing.
  g_bPanMode = 1;
  Move_window(key, Read_pan_view());
}

int Pan_arrow_key(WORD key) {
  if (key != kKeyArrowUp && key != kKeyArrowDown && key != kKeyArrowLeft && key != kKeyArrowRight) return 0;
  // In cursor mode alone the arrows move the cursor. As soon as pan mode is on, with or without
  // cursor mode, they move the window.
  if (g_bCursorMode && !g_bPanMode) {
    const int rows = Get_screen_rows(g_nActiveSession);
    const int columns = Get_screen_columns(g_nActiveSession);
    if (rows <= 0 || columns <= 0) return 0;
    BYTE row = 0, column = 0;
    Get_session_cursor(g_nActiveSession, &row, &column);
    int newRow = row, newColumn = column;
    switch (key) {
      // The cursor wraps within its own row or column: on 24 rows, up from row 0 gives 23 and down
      // from 23 gives 0, with the column unchanged.
      case kKeyArrowUp: newRow = row == 0 ? rows - 1 : row - 1; break;
      case kKeyArrowDown: newRow = row + 1 >= rows ? 0 : row + 1; break;
      case kKeyArrowLeft: newColumn = column == 0 ? columns - 1 : column - 1; break;
      default: newColumn = column + 1 >= columns ? 0 : column + 1; break;
    }
    Set_session_cursor(g_nActiveSession, newRow, newColumn);
    // The window is moved first, and the view's cursor is then matched to the new position.
    Center_window_on_cursor();
    Sync_view_cursor(g_nActiveSession);
    if (Is_5250_emulation(Active_type()))
      if (Screen5250* screen = Get_5250_screen(g_nActiveSession)) Locate_5250_cursor_field(screen);
    return 1;
  }
  return Move_window(key, Read_pan_view());
}

// Offers a key in a fixed order: the web connection, the configured exit and keyboard keys, the
// toggle keys, then the table below. A configured key therefore wins over a table entry with the
// same code. The result 1 keeps the key from the session; 0 lets it go on.
int Process_command_key(WORD key) {
  if (WebConnectionHandleKey(g_nActiveSession, key, 1)) return 1;
  const TerminalConfig& settings = *g_pSettings;
  // A setting of 0 means that no key is assigned, so a key code of 0 does not match it.
  if (settings.ExitKey && key == settings.ExitKey) {
    if (!Confirm_exit()) g_bDisplayUpdateRequested = 1;
    return 1;
  }
  if (settings.OnScreenKeyboardKey && key == settings.OnScreenKeyboardKey) {
    Post_command(kCmdEmulationKeyboard, 0);
    return 1;
  }
  if (Check_toggle_keys(key)) return 1;
  const DWORD type = Active_type();
  switch (key) {
    case 0x1000: Toggle_silent_mode(); return 1;
    case 0x1300:
      // Set before the call, so it already holds while the called function runs.
      g_bClientKeyTaken = 1;
      Edit_host_profiles_with_password();
      return 1;
    case 0x1400:
      g_bClientKeyTaken = 1;
      Confirm_disconnect_session();
      return 1;
    case 0x1500: case 0x3100: Step_log_level(); return 1;
    case 0x1600:
      // Without an emulation there is nothing to test, but the key is still taken.
      if (type != EMULATION_NONE) {
        if (Test_mode_running()) Show_test_mode_statistics();
        else Prompt_test_mode(0);
      }
      return 1;
    case 0x1800: Show_config_menu_command(); return 1;
    case 0x1900:
      Log_line(LOG_VERBOSE, LOGMOD_KEYBOARD, "  [Displaying the status screen by request]");
      Show_status_screen(0);
      return 1;
    case 0x2000:
      Enter_diagnostics();
      g_nFullScreenMode = 1;
      return 1;
    case 0x2100:
      // With the setting off the key can still end cursor mode, though not start it.
      if (settings.CommandKeySetting89 || (g_bCursorMode && !g_bPanMode)) Toggle_cursor_mode();
      return 1;
    case 0x2500: Toggle_key_clicks(); return 1;
    case 0x2600: Show_link_sessions_screen(); return 1;
    case kKeyPanToggle:
      // Taken even when panning is not allowed, so the key does not reach the host.
      if (settings.CommandKeySetting88) Toggle_pan_mode();
      return 1;
    case 0x2E00:
      g_bClientKeyTaken = 1;
      Show_current_config(1);
      return 1;
    case 0x2F00: Show_login_options_menu(); return 1;
    case 0x3200:
      // Cleared first, so that a message dismissed earlier is not held back when the user asks for
      // it.
      if (SessionRecord* record = Get_session_record(g_nActiveSession)) record->messages_dismissed = 0;
      Display_incoming_message(g_nActiveSession, 0);
      return 1;
    case kKeyArrowUp: case kKeyArrowLeft: case kKeyArrowRight: case kKeyArrowDown:
      // A VT/HP session gets its arrows unless one of the two modes is on.
      if (type == EMULATION_VTHP) return g_bPanMode || g_bCursorMode ? Pan_arrow_key(key) : 0;
      if (Is_5250_emulation(type) || type == EMULATION_3270) return Ibm_arrow_key(key);
      return 0;
    case 0x8200: Switch_session(false); return 1;
    case 0x8300: Switch_session(true); return 1;
    case kKeyPanUp: case kKeyPanLeft: case kKeyPanRight: case kKeyPanDown:
      if (settings.CommandKeySetting88 && type != EMULATION_VTHP) Pan_screen_key(key);
      return 1;
    case 0xB201: Switch_to_default_scanner(); return 1;
    case 0xB202: Toggle_caps_lock(); return 1;
    case 0xB203: Set_caps_lock_state(1); return 1;
    case 0xB204: Set_caps_lock_state(0); return 1;
    case 0xB205: Stt_engine_do_microphone_calibration(g_hMainWnd.load()); return 1;
    case 0xB206: Rotate_screen(); return 1;
    case 0xB207:
      Log_line(LOG_VERBOSE, LOGMOD_KEYBOARD, "Scanner Restart Keypress Detected.");
      if (HWND main = g_hMainWnd.load()) PostMessageW(main, kMsgRestartScanner, 0, 0);
      return 1;
    case 0xB208: case 0xB209:
      // Without a scanner extension nothing is set, yet the key counts as handled.
      if (g_pScannerExtension) g_pScannerExtension->SetScannerState(key == 0xB208 ? 3 : 2, TRUE);
      return 1;
    case 0xB210: Post_command(kCmdEmulationKeyboard, 2); return 1;
    case 0xB211: Post_command(kCmdEmulationKeyboard, 1); return 1;
    case 0xB212: Post_command(kCmdEmulationKeyboard, 0); return 1;
    case 0xB213: Post_command(kCmdNumericKeyboard, 2); return 1;
    case 0xB214: Post_command(kCmdNumericKeyboard, 1); return 1;
    case 0xB215: Post_command(kCmdNumericKeyboard, 0); return 1;
    case 0xB216: ShowSIPForced(1); return 1;
    case 0xB217: ShowSIPForced(0); return 1;
    case 0xB221: Post_command(kCmdCurrentConfig, 0); return 1;
    case 0xB230: Change_volume(1); return 1;
    case 0xB231: Change_volume(-1); return 1;
    case 0xB232: Change_scanner_sound_level(1); return 1;
    case 0xB233: Change_scanner_sound_level(-1); return 1;
    case 0xB291: Paste_clipboard(); return 1;
    default: break;
  }
  // Keys no table takes are offered to the VT/HP hook, which declines.
  Vthp_key_hook(key);
  return 0;
}
