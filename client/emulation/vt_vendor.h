// The vendor escape commands of VT and HP hosts: ESC % (scanner, LED,
// tones, keyboard lock, buttons, addresses, serial pass-through, shutdown),
// ESC $ (RFID), the private-use string ESC R, the start-of-string command
// ESC X and the operating-system command ESC ].
#pragma once

#include "client/emulation/vt_screen.h"
#include "platform/windows.h"

constexpr int kVendorCaptionMax = 100;
constexpr int kVendorConfigDataMax = 499;
constexpr int kVendorTitleMax = 99;
constexpr int kVendorFontNameMax = 99;
constexpr int kVendorSoundNameMax = 259;
constexpr int kVendorSpeechMax = 999;
constexpr int kVendorScanSuffixMax = 19;
// ESC % T blocks the main thread while it sounds: its tone count and
// length are bounded.
constexpr int kVendorMaxTones = 10;
constexpr int kVendorMaxToneMs = 2000;
// Button kind of the buttons the vendor commands create.
constexpr int kVendorButtonKind = 0;

// Finders: the index of the final byte or terminator, 0 when the block
// ends first. `from` is the index after the introducer ("%", "$", "R",
// "X" or "]", or the 8-bit introducer).
int Find_vendor_escape_final(const ScreenVthp* record, const BYTE* data, int length, int from);
int Find_rfid_escape_final(const BYTE* data, int length, int from);
// For strings *terminatorLength is 1 (BEL, CR or ST) or 2 (ESC \).
int Find_pu2_terminator(const ScreenVthp* record, BYTE* data, int length, int from,
                        int* terminatorLength);
int Find_sos_terminator(const BYTE* data, int length, int from, int* terminatorLength, bool st8);
int Find_osc_terminator(const ScreenVthp* record, BYTE* data, int length, int from,
                        int* terminatorLength);

// ESC $ (RFID) or ESC % (vendor) from `from`, the byte after the
// introducer `kind`: 1 when the command ran (*position after its final), 0
// when the block ends first.
int Process_vendor_sequence(ScreenVthp* record, BYTE kind, const BYTE* data, int length, int from,
                            int* position);

// Handlers: `from` is the first byte after the introducer, `end` the final
// byte or the terminator's first byte.
void Process_vendor_escape(ScreenVthp* record, const BYTE* data, int from, int end);
void Process_rfid_escape(ScreenVthp* record, const BYTE* data, int from, int end);
void Process_private_use_string(ScreenVthp* record, const BYTE* data, int from, int end);
void Process_config_string(ScreenVthp* record, const BYTE* data, int from, int end);
void Process_osc_string(ScreenVthp* record, const BYTE* data, int from, int end,
                        bool endedByBell);

void On_vendor_button_pressed(int identifier, void* userValue);
void On_config_button_pressed(int identifier, void* userValue);
void Report_cursor_position_vendor(ScreenVthp* record, int row, int column);
void Report_screen_size_vendor(ScreenVthp* record);

// Two hexadecimal digits as a byte, or -1 when either is not one.
int Vendor_hex_pair_value(int high, int low);

// Runs one "%...", "$..." or "R..." command locally for the scripts (a
// leading ESC is skipped); the replies land in `reply` (size bytes,
// NUL-terminated). Sessions that are not VT/HP use a zeroed scratch record
// that refuses ESC % C and ESC % N. 1 when a command ran.
int Run_local_vendor_command(int session, const char* command, char* reply, int size);

// Test control.
void Reset_vt_vendor();
