// The settings of the terminal configuration that the 3270 layer reads, in
// the terms the 3270 code uses them.
#pragma once

#include "client/config/terminal_config.h"

// Attribute map entries: (from type, from value, to type, to value).
inline int Attribute_map_count_3270() {
  int count = g_pSettings->AttributeMapCount;
  return count < kMaxAttributeMaps ? count : kMaxAttributeMaps;
}
inline const BYTE* Attribute_map_entry_3270(int i) { return g_pSettings->AttributeMaps[i]; }

// 0 by the display code page, 1 never, 2 always.
inline int Right_to_left_setting_3270() { return g_pSettings->Ibm3270RightToLeft; }
// 2: the incoming-message line at the end of each screen.
inline bool Show_message_line_3270() { return g_pSettings->MessageAckMode == 2; }
inline bool Message_beep_on_screen_3270() { return g_pSettings->HostWriteBeep != 0; }
inline bool Message_beep_on_reply_3270() { return g_pSettings->message_beep_on_reply_3270 != 0; }
inline bool Print_passthrough_off_3270() { return g_pSettings->print_passthrough_off_3270 != 0; }
inline bool Scanner_stays_on_while_locked() { return g_pSettings->ScanLockOption != 0; }
inline bool Enter_resets_locked_keyboard() { return g_pSettings->EnterResetsOption != 0; }
// Automatic Enter: 3 always, 4 when the move wrapped past the last field.
inline int Field_exit_enter_3270() { return g_pSettings->field_exit_enter_3270; }
inline int Full_field_enter_3270() { return g_pSettings->full_field_enter_3270; }
inline bool Arrows_move_by_line_3270() { return g_pSettings->arrows_by_field_3270 == 0; }
inline bool Sysreq_sends_aid_3270() { return g_pSettings->Ibm3270KeySetting != 0; }
inline bool Extra_screen_row() { return g_pSettings->ExtraScreenRow != 0; }
// The "CMD:" screen command marker, 0-based.
inline int Command_marker_row() { return g_pSettings->CmdMarkerRow; }
inline int Command_marker_column() { return g_pSettings->CmdMarkerColumn; }

// Scan entry.
inline bool Scan_at_cursor_3270() { return g_pSettings->scan_at_cursor_3270 != 0; }
inline int Scan_escape_char_3270() { return g_pSettings->ScanDataSetting21; }
// 0 back out and stop, 1 stop, other go on.
inline int Scan_overflow_action_3270() { return g_pSettings->scan_overflow_3270; }
inline bool Scan_overflow_beep_3270() { return g_pSettings->scan_overflow_beep_3270 != 0; }
inline bool Scan_field_exit_3270() { return g_pSettings->scan_field_exit_3270 != 0; }
inline bool Scan_erase_eof_3270() { return g_pSettings->scan_erase_eof_3270 != 0; }
// 1 always, 2 when the scan ended in the last input field.
inline int Scan_auto_enter_3270() { return g_pSettings->scan_auto_enter_3270; }
inline bool Scan_asterisk_enter_3270() { return g_pSettings->scan_asterisk_enter_3270 != 0; }
