// The one entry for scanned data, whatever brought it (scanner, keyboard
// wedge, magnetic stripe, RFID, COM port, a script), the choice of its
// consumer, and the two tables between the scanner's symbology identifiers
// and the client's bar-code types.
#pragma once

#include "client/emulation/scan_codes.h"
#include "platform/windows.h"

// Symbology identifiers that are no bar code.
constexpr int kMagneticStripeIdentifier = 245;
constexpr int kRfidIdentifier = 246;

// data: `length` bytes (not necessarily terminated); symbology: the
// scanner's one-byte identifier (0xF2 keyboard wedge, 245 magnetic stripe,
// 246 RFID, 247 COM data). Filters repeats, types the scan into another
// program when the scanner acts as a keyboard, counts and beeps, widens
// UPC-A, offers it to the scan-data script and then dispatches it.
void Handle_scan_data(const char* data, int length, int symbology);
// The consumer choice for scan data already filtered: a local action, a
// script's input dialog, the voice engine, the WEB page, else the key queue
// of the active session.
void Dispatch_scan_data(const char* data, int length, int symbology);

// The bar-code type of a symbology identifier (90 for one not listed), and
// the identifier written for a type.
int Symbology_type_from_code(int identifier);
int Symbology_code_from_type(int type);

// Removes `start` characters from the front of the data and `end` from its
// back (a count not below what is left empties it), logging each count that
// is set with what it removed; returns the length left. Bar codes and RFID
// tags are stripped alike.
int Strip_scan_ends(BYTE* data, int length, int start, int end);

// Test control: forgets the last accepted scan of the repeat filter.
void Reset_duplicate_scan_filter();
