// TERMCFG.BIN and its per-host siblings: a 37-byte header ("TERMINAL CONFIG
// FILE - VERSION ", the version "1.00 " or "1.01 ", 0x1A), the length of the
// record area as 3 (1.00) or 5 (1.01) decimal digits, then records of
// command, data length N, subcommand and N data bytes. Also the text form
// in which bar codes and VT escape strings carry one record.
#pragma once

#include "client/config/terminal_config.h"

constexpr char kTermCfgHeaderText[] = "TERMINAL CONFIG FILE - VERSION ";
constexpr int kTermCfgHeaderTextLength = 31;
constexpr int kTermCfgHeaderLength = 37;  // header text, version, 0x1A
// Data bytes a record in text form may carry.
constexpr int kConfigTextDataMax = 499;

// Reads a configuration file (TERMCFG.BIN when `path` is null) into the
// record. A missing, short or damaged file is logged and changes nothing;
// records are applied only once the whole record area has been read.
void Load_terminal_config(TerminalConfig* config, const WCHAR* path);

// Applies the records of a record area of `length` bytes in order; a
// record that would reach past the area ends the walk (logged).
void Apply_terminal_config_records(TerminalConfig* config, const BYTE* records, DWORD length);

// Applies one record to its command group's handler. 1 when the record was
// taken, 0 when its command or subcommand is not known (skipped).
int Apply_terminal_config_record(TerminalConfig* config, BYTE command, BYTE subcommand,
                                 const BYTE* data, int length);

// The text form: two hexadecimal digits of command, two of subcommand, then
// "s" or "S" and a text (the data is the text with its terminator) or pairs
// of hexadecimal digits, at most 499 data bytes. 1 when the text is valid.
int Decode_config_command_text(const char* text, int length, BYTE* command, BYTE* subcommand,
                               BYTE* data, int capacity, int* dataLength);
// Decodes the text form and applies it, logged as coming from `source`
// ("Scanned", "ESC Sequence"). 1 when a record was applied.
int Apply_config_command_text(TerminalConfig* config, const char* text, int length,
                              const char* source);
