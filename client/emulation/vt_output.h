// What a VT or HP session sends: keys, replies, block transmissions, typed
// strings and scans. Each call decides whether the bytes go to the host,
// are only echoed into the session's screen as if the host had sent them,
// or both; local line editing holds a typed line until a control byte; and
// keyboard bytes wait while the radio link is down.
#pragma once

#include "client/emulation/vt_screen.h"
#include "platform/windows.h"

constexpr int kVtLineEditCapacity = 39;
constexpr int kVtHoldCapacity = 49;      // bytes kept while the link is down
constexpr int kVtRawPieceSize = 1024;
constexpr int kVtReplyCaptureSize = 100;
// Room for a scan with the prefixes and suffixes added to it: the data,
// the global prefix, a per-symbology prefix and suffix and the scan suffix.
constexpr int kVtScanAffixRoom = 20 + 20 + 20 + 19;

// While set (a local vendor command of the scripts), every send is copied
// here, NUL-terminated and bounded by its size, instead of going anywhere.
struct VtReplyCapture {
  BYTE* buffer;
  int size;
  int length;
};
extern VtReplyCapture* g_pVtReplyCapture;

// The keyboard hold buffer and the line-edit buffer (layer globals).
extern BYTE g_abVtHoldBuffer[kVtHoldCapacity];
extern int g_nVtHoldCount;
extern int g_nVtHoldSession;
extern BYTE g_abVtLineEdit[kVtLineEditCapacity];
extern int g_nVtLineEditCount;

void Vt_send_to_host(ScreenVthp* record, const BYTE* bytes, int length, int force);
void Vt_send_raw(ScreenVthp* record, const BYTE* bytes, int length);
// Bytes of the screen's cells sent on (forced) in pieces of at most
// pieceSize: the cells hold the screen's code page, which a UTF-8 host
// gets as UTF-8.
void Vt_send_screen_bytes(ScreenVthp* record, const BYTE* bytes, int length, int pieceSize);
// Sends the shown session's held keyboard bytes once the link is usable;
// they stay held while it is not.
void Vt_flush_send_buffer();
void Vt_local_display(ScreenVthp* record, const BYTE* bytes, int length);
void Vt_echo_char_hp(ScreenVthp* record, BYTE byte);
// Scanned text, in the screen's code page, as typed: the host gets it in
// its own page, or, when that lacks a character, gets none of it.
void Vt_send_typed_data(ScreenVthp* record, const BYTE* bytes, int length);
// Scan data for the shown session. `size` is the capacity of `data` (the
// scan handlers may grow the data up to it); the prefixes and suffixes are
// added in a buffer of their own, so that no scan is lost for their length.
void Process_vthp_scan_data(BYTE* data, int size, int symbology, int length);
// The line-erase key: takes the held line back from the screen.
void Vt_erase_edit_line(ScreenVthp* record);
// Formats a reply "CSI" + text with the record's 7- or 8-bit introducer.
int Vt_format_csi_reply(const ScreenVthp* record, char* out, int size, const char* text,
                        bool force7Bit);

// Test control.
void Reset_vt_output();
