// The scanner side of the symbology settings that the configuration
// records carry: the scanner's defaults, and the scanner commands of the
// command-1 and command-10 runs of the terminal configuration.
#pragma once

#include "client/config/terminal_config.h"

// Resets the record's symbology entries to the scanner's defaults.
void Restore_symbology_defaults(TerminalConfig* config);
// Applies [code][value] scanner commands of a command-1 run at *position
// until a symbology code or the end of the run; advances *position and
// *consumed by the bytes used (never beyond runLength).
void Update_scanning_parameters(TerminalConfig* config, const BYTE** position, int* consumed,
                                int runLength);
// Applies one command of a command-10 run at *position the same way.
void Update_additional_scanning_parameters(TerminalConfig* config, const BYTE** position,
                                           int* consumed, int runLength);

// The scanner binding's settings flag: 1 when the configured symbologies are
// pushed to the scanner again when a session's settings are re-applied.
extern BYTE g_bScannerRestoresSettings;
