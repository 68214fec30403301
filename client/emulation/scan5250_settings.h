// The settings of the terminal configuration that 5250 scan entry reads,
// in the terms it uses them.
#pragma once

#include "client/config/terminal_config.h"

// Per-field scan settings are read from the screen only when in use.
inline bool Scan_settings_off_5250() { return g_pSettings->FieldDataIdsEnabled == 0; }
// Every field takes scans at the cursor, appending.
inline bool Global_append_5250() { return g_pSettings->ScanFieldSetting24 == 1; }
// A piece longer than its field: 0 refused, 1 cut, 2 cut and continued in
// the next field.
inline int Scan_overflow_mode_5250() { return g_pSettings->ScanFieldSetting25; }
inline bool Scan_truncation_notice_5250() { return g_pSettings->ScanFieldSetting209 != 0; }
// The character that introduces a key in scanned data (ESC by default).
inline BYTE Scan_command_char_5250() { return g_pSettings->ScanDataSetting21; }
// Enter after a scan: 1 always, 2 when it ended in the last input field.
inline int Scan_auto_enter_5250() { return g_pSettings->auto_enter_5250; }
