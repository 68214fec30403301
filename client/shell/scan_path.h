// The scan path of the runtime: scanned data taken from the key queue on
// its way to the active session, and the key macros kept beside the scan
// handlers.
#pragma once

#include "client/config/terminal_config.h"
#include "platform/windows.h"

// The scanned data (`length` bytes, terminated) with its symbology code,
// to the active session.
void Process_scanned_data(BYTE* data, int size, int length, BYTE symbology);
// The key-macro record of a key; false when the key has none.
bool Find_scan_handler(WORD key, const ScanHandlerValue** record);
