// The terminal display driver: what connects the session runtime to the one
// screen view. The display update after host data, clearing the screen,
// cursor moves on behalf of scripts, the monitor and the stylus, the
// start-up version screen and the end of the display, and the idle check
// that keeps the host cursor inside the fields a reformatted layout shows.
#include <cstdio>

#include "client/config/terminal_config.h"
#include "client/display/display_services.h"
#include "client/display/key_codes.h"
#include "client/display/screen_view.h"
#include "client/display/terminal_display.h"
#include "client/emulation/ds5250.h"
#include "client/emulation/hp_screens.h"
#include "client/emulation/session3270.h"
#include "client/net/com_data.h"
#include "client/net/com_data_checks.h"
#include "client/net/com_port.h"
#include "client/net/monitor_server.h"
#include "client/net/printer_release.h"
#include "client/runtime/active_state.h"
#include "client/runtime/activity.h"
#include "client/runtime/idle_state.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/global_folders.h"
#include "shared/log/logging.h"
#include "client/runtime/message_line_state.h"
#include "client/runtime/runtime_folders.h"
#include "client/runtime/session.h"
#include "client/runtime/volume_restore.h"
#include "shared/reformat/screen_modifications.h"

namespace {

// Counts characters without the terminator, so the wide buffer in Perform_local_action_text has
// 3000 units. Longer action text is cut here.
constexpr int kActionTextMax = 2999;
constexpr BYTE kHpModesMenu = 10;
constexpr BYTE kHpKeyLabels = 11;
constexpr const char16_t* kWakeEventName = u"QXTelnetWakeEvent";

// A slot without a session record reads as EMULATION_NONE, so callers need no null check of their
// own.
DWORD Active_type() {
  const SessionRecord* record = Get_session_record(g_nActiveSession);
  return record ? record->type : EMULATION_NONE;
}

// An origin that keeps the visible part inside the screen.
int Clamped_origin(int origin, int visible, int cells) {
  // The far edge is corrected before the near one. Origin 70 with 40 visible of 80 cells gives 110
  // > 80 and becomes 40; with 100 visible of 80 cells it would become -20, which the next line
  // turns into 0.
  if (origin + visible > cells) origin = cells - visible;
  return origin < 0 ? 0 : origin;
}

// Whether (row, column) lies in a field that starts at (fieldRow,
// fieldColumn) and runs `length` cells, wrapping at the end of each row.
bool In_field(int row, int column, int fieldRow, int fieldColumn, int length, int columns) {
  // Both positions become running cell numbers, which handles the row wrap. With 80 columns, a
  // field at (2, 78) of length 5 covers cells 238 to 242: (3, 1) is cell 241, offset 3, inside;
  // (3, 3) is offset 5, outside. A cell before the field gives a negative offset.
  const int offset = (row * columns + column) - (fieldRow * columns + fieldColumn);
  return offset >= 0 && offset < length;
}

// The emulation comes from the active session but the fields from `session`, so the caller must
// pass the active session.
bool Cursor_in_input_field_of_screen(int session) {
  const int columns = Display_services().get_screen_columns(session);
  // The column count divides the 3270 cursor address below, and the service's default answer is 0.
  if (columns <= 0) return false;
  const DWORD type = Active_type();
  if (Is_5250_emulation(type)) {
    const Screen5250* screen = Get_5250_screen(session);
    if (!screen) return false;
    // The second bound stops the walk at kMaxFields5250 even when field_count is larger.
    for (int i = 0; i < screen->field_count && i < kMaxFields5250; ++i) {
      const Field5250& field = screen->fields[i];
      if (In_field(screen->cursor_row, screen->cursor_column, field.row, field.column, field.length, columns))
        return true;
    }
    return false;
  }
  if (type == EMULATION_3270) {
    const Session3270* s = Get_3270_session(session);
    if (!s) return false;
    // The 3270 cursor is one running address: with 80 columns, address 170 is row 2, column 10.
    const int row = s->cursor_address / columns;
    const int column = s->cursor_address % columns;
    int fieldRow = 0;
    int fieldColumn = 0;
    int length = 0;
    // Fields are asked for by number from 0; the zero answer for a number without a field is what
    // ends the loop.
    for (int n = 0; Get_3270_field_info(session, n, &fieldRow, &fieldColumn, &length, nullptr); ++n) {
      if (In_field(row, column, fieldRow, fieldColumn, length, columns)) return true;
    }
  }
  // VT/HP, WEB and empty slots also end here, so the idle check presses no Tab for them.
  return false;
}

// COM data: in mode 2 the port is open only on external power, in mode 1
// always; a port whose state cannot be read is set up again.
void Com_data_power_check() {
  // Other modes leave the port as it is, even when it is open.
  const DWORD mode = g_ComDataConfig.ComDataMode;
  if (mode != 1 && mode != 2) return;
  const bool onBattery = Display_services().driver.on_battery();
  // This runs on each idle check, so the tests for an open port keep it from being stopped or
  // started again on every pass. Mode 1 on battery takes the else branch and opens the port.
  if (mode == 2 && onBattery) {
    if (Com_port_is_open()) Com_data_stop();
  } else if (!Com_port_is_open()) {
    Com_data_start(0);
  }
  // Tested after the start above, so a port opened a moment ago is covered too. A port that did
  // not open is skipped and tried again on the next check.
  if (Com_port_is_open() && !Com_port_state_readable()) Com_data_restart();
}

// Size, message lines, visible window and cursor, then the host screen by
// emulation; a reformatted screen or `force` redraws every cell.
void Update_display(int originColumn, int originRow, int force) {
  const int session = g_nActiveSession;
  CScreenView* view = g_pActiveView;
  // The resize comes before the window and the screen size are read, so the origin is clamped
  // against the new sizes.
  Display_services().resize_for_session(session);
  if (g_MessageLines.shown && !Display_services().message_lines_must_stay()) Clear_message_lines();
  // The two HP screens replace the host screen: the origin, the cursor, the reformatting and the
  // capture below are skipped, and `force` has no effect on them.
  if (g_nScreenMode == kHpModesMenu) {
    Show_hp_modes_menu();
    return;
  }
  if (g_nScreenMode == kHpKeyLabels) {
    Show_hp_function_key_labels();
    return;
  }
  // The zeros stand when the service fills nothing in; with 0 rows and columns as well, the origin
  // then becomes 0.
  int visibleColumns = 0;
  int visibleRows = 0;
  Display_services().get_screen_window(nullptr, nullptr, &visibleColumns, &visibleRows);
  originRow = Clamped_origin(originRow, visibleRows, Display_services().get_screen_rows(session));
  originColumn = Clamped_origin(originColumn, visibleColumns, Display_services().get_screen_columns(session));
  if (view) view->SetOrigin(originRow, originColumn);
  // The globals keep the clamped origin, not the requested one, and are set even without a view.
  g_bWindowOriginRow = static_cast<BYTE>(originRow);
  g_bWindowOriginColumn = static_cast<BYTE>(originColumn);
  BYTE row = 0;
  BYTE column = 0;
  Display_services().get_session_cursor(session, &row, &column);
  if (view) view->SetCursorPosition(row, column);

  // A WEB or empty slot has no writer here, but the reformatting and the capture still follow.
  const DWORD type = Active_type();
  if (type == EMULATION_3270) {
    Display_services().driver.update_3270_display();
  } else if (Is_5250_emulation(type)) {
    Display_services().driver.update_5250_display();
  } else if (type == EMULATION_VTHP) {
    Display_services().driver.update_vthp_display();
  }
  // The reformatter stands left of the || so that it runs on every update; with `force` first, a
  // forced update would leave the layout out of date. It follows the writers because it works on
  // what they wrote.
  if (Display_services().driver.update_screen_reformatting() || force) Display_services().redraw_screen_view();
  // Last, so the capture gets the view after any redraw.
  Display_services().driver.write_captured_screen(g_pActiveView);
}

}  // namespace

// The screen under message lines cleared during the update is being drawn
// anyway: the lines ask for no other update (else an inhibited screen that
// shows its host message would be drawn again on every idle pass).
void Update_terminal_display(int originColumn, int originRow, int force) {
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_DISPLAY, "  [In Update_terminal_display]");
  // The earlier value is kept, not assumed to be 0, so a redraw that was already pending stays
  // pending.
  const BYTE pending = g_MessageLines.redrawPending;
  g_MessageLines.redrawPending = 1;
  Update_display(originColumn, originRow, force);
  // Update_display has early returns for the HP screens; restoring the flag out here covers them
  // too.
  g_MessageLines.redrawPending = pending;
}

// Message lines go even when they must stay, unlike in Move_session_cursor.
void Clear_screen() {
  if (g_MessageLines.shown) Clear_message_lines();
  if (g_pActiveView) g_pActiveView->ClearScreen();
}

void Move_session_cursor(int row, int column) {
  const int session = g_nActiveSession;
  if (g_MessageLines.shown) {
    if (!Display_services().message_lines_must_stay()) Clear_message_lines();
    // Asked whether or not the lines were cleared above, but only if lines were shown on entry.
    if (Display_services().input_is_inhibited(session))
      Display_services().display_kov_message(nullptr, nullptr, nullptr, nullptr, 0);
  }
  const DWORD type = Active_type();
  if (type == EMULATION_NONE) return;
  // With hot spots on, the host is told the position and neither the view nor the session record
  // is changed here.
  if (type == EMULATION_VTHP && g_pSettings->VtHotSpotSetting) {
    Display_services().driver.report_vthp_cursor_position(session, row, column);
    return;
  }
  // The view shows the move at once. The session's own cursor must follow below, because
  // Update_display sets the view's cursor from the session.
  if (g_pActiveView) g_pActiveView->SetCursorPosition(row, column);
  if (type == EMULATION_3270) {
    Set_3270_cursor(session, row, column);
  } else if (Is_5250_emulation(type)) {
    if (Screen5250* screen = Get_5250_screen(session)) {
      screen->cursor_row = static_cast<WORD>(row);
      screen->cursor_column = static_cast<WORD>(column);
      // The lookup gets only the screen, so both coordinates must be stored first.
      Locate_5250_cursor_field(screen);
    }
  }
}

int Move_cursor_if_changed(int row, int column) {
  // Comes before the comparison, so a script's capture also records moves to the place where the
  // cursor already is.
  Display_services().driver.capture_cursor_move(g_nActiveSession, row, column);
  const CScreenView* view = g_pActiveView;
  // Returns 1 for no move, 0 for a move. Only the low bytes are compared, so row 256 equals row 0.
  // Without a view each call counts as a move.
  if (view && static_cast<BYTE>(view->GetCursorRow()) == static_cast<BYTE>(row) &&
      static_cast<BYTE>(view->GetCursorColumn()) == static_cast<BYTE>(column))
    return 1;
  Monitor_notify_cursor(g_nActiveSession, row, column);
  Move_session_cursor(row, column);
  return 0;
}

void Show_version_screen() {
  Display_services().show_cursor();
  Clear_screen();
  Display_services().write_line_to_screen(" Quorvane Sablirox  ");
  // Zero-filled and written up to index 38, so the text is terminated at any length. A null
  // version leaves it empty, and characters outside ASCII become '?'.
  char version[40] = {};
  for (int i = 0; g_pszVersion && g_pszVersion[i] && i < static_cast<int>(sizeof version) - 1; ++i)
    version[i] = g_pszVersion[i] < 0x80 ? static_cast<char>(g_pszVersion[i]) : '?';
  char line[64];
  // The width pads on the left but does not cut: "1.2.3" gets six blanks before it. The longest
  // version, 39 characters, makes 48 with the label and fits the line.
  qx_snprintf(line, sizeof line, "VERSION: %11s", version);
  Display_services().write_line_to_screen(line);
  Com_data_restart();
  WCHAR path[MAX_PATH];
  StringCchPrintfW(path, MAX_PATH, u"%hs\\REFORMAT.BIN", g_pszInstallFolder ? g_pszInstallFolder : "");
  Display_services().driver.load_reformat_file(path);
  // A manual-reset event, not signalled at first. The test keeps a second version screen from
  // replacing the handle and losing the first one.
  if (!g_hWakeEvent) g_hWakeEvent = CreateEventW(nullptr, TRUE, FALSE, kWakeEventName);
}

int End_terminal_display() {
  Display_services().show_cursor();
  Clear_screen();
  Display_services().driver.set_scanner_exit_state();
  Printer_release(1);
  Restore_volume_settings();
  // The view lets go of its layout before the reformat screens are freed below, so it does not
  // draw from freed memory.
  if (g_pActiveView) g_pActiveView->SetReformattedLayout(nullptr);
  Display_services().driver.clear_screen_actions();
  Display_services().driver.free_supporting_actions();
  Display_services().driver.free_reformat_screens();
  if (g_hWakeEvent) CloseHandle(g_hWakeEvent);
  // Cleared so that a second end does not close the handle twice and a later version screen makes
  // a new event.
  g_hWakeEvent = nullptr;
  return 0;
}

void Idle_reformat_cursor_check() {
  Com_data_power_check();
  CScreenView* view = g_pActiveView;
  CScreenModifications* layout = view ? view->GetReformattedLayout() : nullptr;
  // No Tab is pressed while a host response is awaited or when the cursor is outside the fields.
  if (layout && !g_MessageLines.waitingForHostResponse && Cursor_in_input_field_of_screen(g_nActiveSession)) {
    BYTE row = 0;
    BYTE column = 0;
    Display_services().get_session_cursor(g_nActiveSession, &row, &column);
    int mappedRow = row;
    int mappedColumn = column;
    // The host cursor stands in a field at a cell the layout does not show. One Tab is sent per
    // check, so the cursor moves on over several idle passes until its position maps.
    if (!Map_host_to_reformatted_position(layout, &mappedRow, &mappedColumn))
      Display_services().put_key(kKeyTab, kKeyKindKey);
  }
  // Runs on each check, also without a layout.
  Display_services().driver.continue_screen_actions();
}

int Perform_local_action_text(int session, const char* action, int mode) {
  // Null text returns 0 without reaching the reformatter; empty text still reaches it, as an empty
  // string.
  if (!action) return 0;
  WCHAR wide[kActionTextMax + 1];
  int length = 0;
  while (action[length] && length < kActionTextMax) ++length;
  // With an explicit length the conversion writes no terminator, and it fails on length 0, which
  // is why empty text skips it.
  const int made = length ? MultiByteToWideChar(CP_ACP, 0, action, length, wide, kActionTextMax) : 0;
  // A failed conversion returns 0 and so becomes an empty action.
  wide[made > 0 ? made : 0] = 0;
  return Display_services().driver.perform_local_action(session, wide, mode);
}
