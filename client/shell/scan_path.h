// The scan path of the runtime: scanned data taken from the key queue on
// its way to the active session (scanned configuration commands, the data
// identifier), and the key macros kept beside the scan handlers.
#pragma once

#include "client/config/terminal_config.h"
#include "platform/windows.h"

// The codes of the scanned configuration commands, by index.
constexpr int kScannedCommandCount = 13;
extern const char* const kScannedCommandCodes[kScannedCommandCount];

// The scanned data (`length` bytes, terminated, in a buffer of `size`
// bytes) with its symbology code: a configuration command is carried out,
// anything else goes to the active session.
void Process_scanned_data(BYTE* data, int size, int length, BYTE symbology);
// Whether the data is a scanned configuration command ("xx%$$%." with at
// least 9 bytes, or "%$.xx" with at least 5; the code xx upper-cased): its
// index into kScannedCommandCodes, or -1 for none. `argument` (may be null)
// gets the position of the command's argument text.
bool Is_scanned_command(const BYTE* data, int length, int* index, int* argument = nullptr);
// The scan to the active session's emulation: without its data identifier
// when that option is on (nothing when only the identifier was scanned),
// told to the session monitor first.
void Send_scan_data_to_session(BYTE* data, int size, int length, BYTE symbology);
// The key-macro record of a key; false when the key has none.
bool Find_scan_handler(WORD key, const ScanHandlerValue** record);
