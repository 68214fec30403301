// The configured scan handlers applied to scanned data before an
// emulation enters it: the per-type strip counts, the item definitions of
// the bar-code and RFID lists (cut, pad, replace, insert) and the ISBN form
// of book codes.
#pragma once

#include "client/config/terminal_config.h"
#include "client/display/scan_data_entry.h"
#include "client/emulation/scan_codes.h"
#include "platform/windows.h"

// Applies the handlers and strip counts of the bar-code type to `*length`
// bytes of `data`, a buffer of `capacity` bytes: nothing grows the data
// past capacity - 1 (or 4299) bytes, and the data stays terminated. The new
// length is stored; 0 means nothing is left. Card data and RFID tags
// (kMagneticStripeType, kRfidType) are left alone: the RFID reader has
// already run the RFID list, counts, prefix and suffix over its tags, and
// none of them belong to card data.
void Apply_scan_handlers(BYTE* data, int barcodeType, int* length, int capacity);
// One item definition as a handler: applies when its type letter, length
// range and match text fit (the range tested against `original` when the
// item asks for the length before any handler ran). 1 when it applied.
int Run_scan_handler(int barcodeType, const ScanItem& item, BYTE* data, int* length, int original, int capacity);
// The ISBN-10 of a 13-digit EAN beginning with 978 (hyphenated when asked),
// 10 or 13 characters and a terminator into `out` (at least 14 bytes);
// false, leaving `out` alone, for any other text.
bool Convert_ean_to_isbn(const char* ean, int length, char* out, int hyphenate);
