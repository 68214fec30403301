// What an HP 700/92 session sends on its own: status and cursor-sense
// replies, terminal identification, user-key strings and the Enter and
// ESC d transfers of a line or a page. Whether a transmission may go now
// depends on the DC1/DC2 handshake of straps G and H; what must wait is
// kept on the request stack and served after the next parsed block. While
// anything is pending the keyboard counts as locked.
#pragma once

#include "client/emulation/vt_screen.h"

// Request codes of the stack.
enum HpRequest : int16_t {
  HP_REQUEST_PRIMARY_STATUS = 0,    // ESC ^
  HP_REQUEST_SECONDARY_STATUS = 1,  // ESC ~
  HP_REQUEST_ABSOLUTE_SENSE = 2,    // ESC a
  HP_REQUEST_RELATIVE_SENSE = 3,    // ESC `
  HP_REQUEST_USER_KEY_1 = 4,        // 4-11: a transmit user key that had to wait
  HP_REQUEST_ENTER = 12,            // the Enter key
  HP_REQUEST_TRANSMIT = 13,         // ESC d
  HP_REQUEST_IDENTIFY = 14,         // ESC * s ^
  HP_REQUEST_ID_Y = 15,             // ESC * y ^
  HP_REQUEST_ID_MINUS_1 = 16,       // ESC * s -1 ^ ... -4 ^ (16-19)
  HP_REQUEST_ID_MINUS_4 = 19,
};

// Bytes of one transmission buffer: sent whenever it fills.
constexpr int kHpTransmitBufferSize = 512;

void Push_hp_request(ScreenVthp* record, int code);
// Serves the top request when the handshake lets it go.
void Serve_hp_requests(ScreenVthp* record);
// A key pressed while requests wait for the host's DC1 stands for a DC1
// that was lost: the top request is served as the DC1 would serve it, so
// that a dropped handshake byte does not hold the keyboard until a reset;
// the keys typed behind it stay queued. A host lock (ESC c) is the host's
// own and is left alone. Returns 1 when the key stood for the DC1.
int Hp_key_replaces_lost_dc1(ScreenVthp* record);

// Handshake tests: 1 go now, 0 not yet. Each marks a transfer pending and
// locks the keyboard first.
int Hp_transfer_allowed_for_enter(ScreenVthp* record);
int Hp_reply_allowed(ScreenVthp* record);
int Hp_dc1_exchange(ScreenVthp* record);

// The Enter transfer (fromEnter 1) or the transfer from the cursor (0).
void Hp_transfer(ScreenVthp* record, int fromEnter);
// Appends the reply terminator and transmits.
void Send_hp_reply_line(ScreenVthp* record, const BYTE* text, int length);

void Lock_hp_keyboard(ScreenVthp* record);
void Unlock_hp_keyboard(ScreenVthp* record);
// ESC c and ESC b.
void Hp_host_lock(ScreenVthp* record);
void Hp_host_unlock(ScreenVthp* record);
