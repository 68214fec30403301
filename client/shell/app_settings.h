// The configuration choices that the application object and its main
// window read, in one place: which TerminalConfig field carries each.
#pragma once

#include "client/config/terminal_config.h"

// Taskbar: below 1 the shell's state is kept; 1 and 4 restricted, 2 and 5
// hidden, other values shown.
inline int Taskbar_mode() { return static_cast<int>(g_pSettings->ForegroundSetting196); }
inline bool Network_extension_enabled() { return g_pSettings->NetworkCheckSetting != 0; }
inline bool Wait_for_wireless_association() { return g_pSettings->WirelessCheckSetting != 0; }
// The client asks for all keys unless the configuration leaves them to the
// system.
inline bool Keys_left_to_system() { return g_pSettings->KeySetting9x7 != 0; }
// 1 the emulation keyboard, 2 the numeric keyboard at start-up.
inline int Keyboard_at_startup() { return g_pSettings->OnScreenKeyboardSetting; }
inline bool Cursor_type_display_off() { return g_pSettings->StatusCursorSetting == 1; }
inline bool Menu_bar_hidden_by_configuration() { return g_pSettings->MenuBarSetting & 1; }
// The input panel button: 0 automatic, 1 always hidden, 2 shown (bits 1
// and 2 of the menu-bar byte).
inline int Sip_button_mode() { return (g_pSettings->MenuBarSetting >> 1) & 3; }
// Foreground and background: the key combination that switches between
// them (1 Shift, 2 Ctrl, 4 Alt, 0x10 Tab, 0x20 Escape, 0x40 Enter); key
// repeat turned off in the foreground and the scanner unloaded in the
// background (bits 0 and 1 of 9/170); scanning kept on in the background
// (the scanner state left at exit); the smoothed-text contrast while in
// the foreground (0: left alone).
inline BYTE Background_switch_keys() { return g_pSettings->ForegroundSetting72; }
inline bool Key_repeat_off_in_foreground() { return (g_pSettings->ForegroundSetting170 & 1) != 0; }
inline bool Unload_scanner_in_background() { return (g_pSettings->ForegroundSetting170 & 2) != 0; }
inline bool Keep_scanning_in_background() { return g_pSettings->ScannerEnabledOnExit != 0; }
inline WORD Font_smoothing_contrast() { return g_pSettings->ForegroundSetting231; }
inline int Caps_lock_mode() { return g_pSettings->CapsLockMode; }
inline int Low_battery_warning_level() { return g_pSettings->low_battery_warning_level; }
inline bool Show_speech_confidence() { return g_pSettings->show_speech_confidence != 0; }
