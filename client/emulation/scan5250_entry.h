// Scanned data into the active 5250 session: the field chosen by the
// per-field scan settings, the scan prepared (strip rules, prefixes,
// suffixes, key suffixes) in a buffer of its own, split into pieces by tab
// and by the overflow mode, each piece checked against the field's
// character rules and written, and Enter or the scanned key afterwards.
#pragma once

#include "client/emulation/screen5250.h"
#include "platform/windows.h"

// A scan of that bar-code type for the active session (error beep when it
// is no 5250 session or its keyboard is inhibited; a form feed or the
// command character and "2" there sends Reset first).
void Process_5250_scan_data(const BYTE* data, int length, int barcodeType);
// Prepares the scan and enters it into the current field.
void Match_5250_scan_to_field(Screen5250* screen, const BYTE* data, int length, int barcodeType);
// The message number of the rule the text breaks, or 0 when every
// character suits the field's shift type.
int Validate_5250_field_text(const Screen5250* screen, const Field5250& field, const BYTE* text,
                             int length);
// Writes a prepared piece into the current field: an appending field takes
// it at the cursor, any other from its first position; then the field ends
// as Field Exit does (or Enter goes for a full auto-enter field). beep:
// play the scanner's sound when the field ends; *sent becomes 1 when a
// reply went to the host.
void Enter_5250_scan_text(Screen5250* screen, const BYTE* text, int length, int barcodeType,
                          int beep, int* sent);
// The Input Device ID code of a bar-code type ("00" is keyboard input).
void Input_device_id_code(int barcodeType, char code[3]);
