// The scanning records: command 1 (runs of scanner parameters and
// symbology options), command 3 (per bar-code type texts and strip counts),
// the strip counts of command 0, command 10 (additional scanning
// parameters) and the item-definition texts of the scan, RFID and
// magnetic-stripe lists.
#pragma once

#include "client/config/terminal_config.h"

// The name the scan test shows for a bar-code type (0-56), or null.
const char* Scan_type_name(int type);

// Command 1: `run` is the record's subcommand byte followed by its data.
int Apply_scanning_config_record(TerminalConfig* config, const BYTE* run, int runLength);
// Takes code/value pairs while the code is a symbology option code.
void Apply_symbology_options(TerminalConfig* config, const BYTE** position, int* consumed,
                             int runLength);
// Stores *value into the option that `code` selects of the first table
// entry whose name begins with the code's symbology name. 1 when stored.
int Set_symbology_option(TerminalConfig* config, BYTE code, const BYTE* value);
// True for the codes that name a symbology option on this device type.
bool Is_symbology_option_code(BYTE code);

// Command 3, subcommands 0 to 107: a prefix (even) or suffix (odd) text.
int Apply_string_config_record(TerminalConfig* config, BYTE subcommand, const BYTE* data,
                               int length);
// Command 3 subcommands 150 to 229 and command 0 subcommands 47 to 76.
int Apply_scan_strip_config_record(TerminalConfig* config, BYTE subcommand, const BYTE* data,
                                   int length);
// Command 10: the run is the record's subcommand byte followed by its data.
int Apply_additional_scanning_record(TerminalConfig* config, const BYTE* run, int runLength);

// Adds the items of an item-definition text to the head of `list` (so they
// end up in reverse order). Returns the number of items added; parsing ends
// at the first invalid item, keeping the items before it.
int Parse_scan_item_definitions(ScanItem** list, const BYTE* text, int length);
// Removes the backslash escapes ("\\\\" and "\\hh") of `length` bytes in
// place; 0 when an escape is invalid.
int Unescape_item_text(char* text, int* length);

// Empties every per-type text and every strip count.
void Clear_scan_type_texts(TerminalConfig* config);
