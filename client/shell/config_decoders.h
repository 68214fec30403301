// Decoders of the configuration records that carry keys, key descriptions,
// attribute maps, view and reader settings (command 0), the sound folder,
// magnetic-stripe and double-tap settings (command 9) and the RFID keys
// (command 6), with the defaults of the fields they write.
#pragma once

#include "client/config/terminal_config.h"

// Command 0: 1 when the subcommand is one of these decoders'.
int Parse_attribute_maps(TerminalConfig* config, BYTE subcommand, const BYTE* data, int length);
// Command 9: 1 for subcommands 1 to 9, 60, 61 and 171 to 174.
int Apply_vthp_setting(TerminalConfig* config, BYTE subcommand, const BYTE* data, int length);
// Command 6: 1 for subcommands 2 and 3 (the RFID read and clear keys).
int Apply_hotkey_setting(TerminalConfig* config, BYTE subcommand, const BYTE* data, int length);
// The command-4 handler's answer for a subcommand it does not know: 0.
int Ignore_vthp_setting(BYTE subcommand, const BYTE* data, int length);
// Returns its argument; the command-4 defaults end with it.
int Termcfg_hook(int value);
// Defaults of the fields these decoders write, and of the terminal-wide
// values 0/153, 0/198, 0/199 and 0/212.
void Reset_vthp_settings(TerminalConfig* config);
// The default VT/HP colour pair for a terminal type (18 HP, 19 XTERM, 20
// VT220, 21 VT100): foreground index | background index << 4.
BYTE Vthp_default_colors(const TerminalConfig* config, int terminalTypeIndex);
// A 16-bit code written as exactly four hexadecimal digits after the first
// "[" of the text and followed by "]"; 1 with the value, else 0.
int Parse_bracket_hex(const char* text, int length, WORD* value);
