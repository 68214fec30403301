// The configured scan handlers applied to scanned data before an
// emulation enters it.
#pragma once

#include "platform/windows.h"

struct ScanItem;

// Removes the configured characters from the start and end of a scan of
// that bar-code type and runs the matching handlers; *length is updated,
// and 0 afterwards means the scan was consumed. Type 101 is left alone.
void Apply_scan_handlers(BYTE* data, int barcodeType, int* length);
// One handler of a list applied to text of *length bytes in a buffer of
// `size` when it matches the code type; *length is updated.
void Run_scan_handler(int codeType, const ScanItem* item, BYTE* text, int* length, int size);
