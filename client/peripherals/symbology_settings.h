// The scanner's symbology settings kept in step with the configuration:
// the configuration's symbology table filled from what the scanner
// supports, written to the scanner, reset to the client's defaults, and
// changed by the scanner commands of the terminal configuration's command-1
// runs and of its additional scanning-parameter block (command 10).
#pragma once

#include "client/config/terminal_config.h"

// The symbologies the client knows, in its table order.
constexpr int kKnownSymbologyCount = 58;
constexpr BYTE kSymbologySupplementals = 244;

// The symbology's name ("CODE_39"), null for a code the client does not know.
const char* Find_symbology_name(int code);
BOOL Is_symbology_in_list(int code, const DecoderList* list);
// The configuration's entry of a code, null when its table has none.
SymbologySettings* Find_symbology_settings(TerminalConfig* config, int code);

// Each does nothing without a scanner (Get_symbology_info then empties the
// table) or configuration. A scanner failure shows a "Scanner Error" box and
// ends scanner support. The save and the restore do nothing while the
// configuration leaves the scanner's settings alone.
void Get_symbology_info(TerminalConfig* config);
void Save_symbology_info_for_current_scanner(TerminalConfig* config);
// For every scanner when the library switches scanners itself (the current
// one last, its index unchanged), else for the current one.
void Save_symbology_info(TerminalConfig* config);
void Restore_symbology_defaults_for_current_scanner(TerminalConfig* config);
void Restore_symbology_defaults(TerminalConfig* config);

// Applies a run of [code][value] scanner commands of a command-1 run at
// *position (170 and 171 carry a 16-bit value) until a symbology code or
// the end of the run. Every command stays inside the run: one that does not
// fit ends the run with a log line. *position and *consumed advance by the
// bytes used.
void Update_scanning_parameters(TerminalConfig* config, const BYTE** position, int* consumed,
                                int runLength);
// Applies one command of a command-10 block at *position the same way;
// the texts of commands 22 and 32 must end inside the block.
void Update_additional_scanning_parameters(TerminalConfig* config, const BYTE** position,
                                           int* consumed, int runLength);

// 1 when the configured symbologies are written to the scanner again when
// a session's settings are applied again (the library's
// ShouldRestoreScannerSettings; 1 without it).
extern BYTE g_bScannerRestoresSettings;
// Set by scanner command 105: 12-digit UPC-A scans become EAN-13.
extern BYTE g_bUpcAFlag;
