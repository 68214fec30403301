// The HP 700/92 part of a VT/HP screen record: modes, straps, margins, the
// handshake and lock state, and the user-key, per-cell and request block
// HpBuffers that the first HP hard reset allocates.
#pragma once

#include <cstdint>

#include "client/net/record_image.h"
#include "platform/windows.h"

constexpr int kHpColumnsMax = 132;
constexpr int kHpCellsMax = 28 * kHpColumnsMax;
constexpr int kHpUserKeyCount = 8;
constexpr int kHpLabelMax = 16;
constexpr int kHpStringMax = 80;
constexpr int kHpRequestStackSize = 25;
constexpr int kHpMessageLineCount = 4;
// A message keeps at most four lines of the widest view.
constexpr int kHpMessageTextMax = kHpMessageLineCount * kHpColumnsMax;

// One user key f1-f8. Label and string keep a terminating NUL; their
// lengths count the bytes the host gave, NULs included.
struct HpUserKey {
  int16_t type;  // 0 normal, 1 local, 2 transmit
  char label[kHpLabelMax + 1];
  char string[kHpStringMax + 1];
  BYTE label_length;
  BYTE string_length;
};

// HP_info bits of one cell.
constexpr BYTE kHpInfoRunStart = 0x02;
constexpr BYTE kHpInfoClassShift = 2;   // enhancement class 0-3
constexpr BYTE kHpInfoClassMask = 0x0C;
constexpr BYTE kHpInfoMarkShift = 4;    // field mark 0-3
constexpr BYTE kHpInfoMarkMask = 0x30;
constexpr BYTE kHpInfoSetShift = 6;     // character set 0-2
constexpr BYTE kHpInfoSetMask = 0xC0;

// Field marks.
constexpr int kHpMarkNone = 0;
constexpr int kHpMarkUnprotected = 1;   // ESC [
constexpr int kHpMarkTransmitOnly = 2;  // ESC {
constexpr int kHpMarkEnd = 3;           // ESC ]

struct HpBuffers {
  WORD size;  // of the whole block, in bytes
  HpUserKey keys[kHpUserKeyCount];
  HpUserKey saved_keys[kHpUserKeyCount];
  BYTE info[kHpCellsMax];
  int16_t requests[kHpRequestStackSize];
};

struct HpState {
  int16_t insert_mode;      // 0 off, 1 on with wrap (ESC N), 2 on (ESC Q)
  int16_t alternate_set;    // ESC ) @ 0, B 1, X 2; SO applies it
  BYTE left_margin;
  BYTE right_margin;
  BYTE auto_line_feed;
  BYTE caps_mode;
  BYTE format_mode;
  BYTE block_mode;
  BYTE keyboard_locked;
  BYTE modify_all;
  BYTE memory_lock;
  BYTE strap_a;             // editing keys are transmitted
  BYTE strap_b;
  BYTE strap_c;             // no wrap at the end of a line
  BYTE strap_d;             // page transfers
  BYTE strap_g;             // handshake
  BYTE strap_h;
  BYTE display_functions;
  BYTE remote_mode;
  BYTE modes_key_enabled;
  BYTE message_mode;        // 0-3
  BYTE dc1_received;
  BYTE dc2_sent;
  int16_t return_definition;  // 3: Return sends CR
  WORD request_count;
  BYTE host_lock;           // ESC c
  BYTE transfer_pending;
  BYTE saved_tab_stops[kHpColumnsMax];
  BYTE saved_left_margin;
  BYTE saved_right_margin;
  // A host message (ESC & j n L) whose text bytes are still arriving: the
  // first four lines' worth are kept, the rest skipped by count.
  int32_t message_remaining;
  WORD message_kept;
  BYTE message_width;
  BYTE message_text[kHpMessageTextMax];
};

// The session monitor's images (message 45): the HP part of the screen
// record, one user key, and the HP buffer of 16438 bytes that follows the
// screen block when HP mode has allocated it.
inline constexpr auto kHpUserKeyImage = Place_image_fields(std::to_array<ImageField>({
    {"type", 2, 2, 0}, {"label", kHpLabelMax + 1, 1, 0}, {"string", kHpStringMax + 1, 1, 0},
    {"label_length", 1, 1, 0}, {"string_length", 1, 1, 0},
}));
constexpr int kHpUserKeyImageSize = 102;
static_assert(Image_fields_end(kHpUserKeyImage) <= kHpUserKeyImageSize);

constexpr int kHpBuffersImageSize = 16438;
inline constexpr auto kHpBuffersImage = Place_image_fields(std::to_array<ImageField>({
    {"size", 2, 2, 0}, {"keys", kHpUserKeyCount * kHpUserKeyImageSize, 2, 0},
    {"saved_keys", kHpUserKeyCount * kHpUserKeyImageSize, 2, 0}, {"info", kHpCellsMax, 1, 0},
    {"requests", 2 * kHpRequestStackSize, 2, 0},
}));
static_assert(Image_fields_ordered(kHpBuffersImage));
static_assert(Image_fields_end(kHpBuffersImage) <= kHpBuffersImageSize);

inline constexpr auto kHpStateImage = Place_image_fields(std::to_array<ImageField>({
    {"insert_mode", 2, 2, 0}, {"alternate_set", 2, 2, 0}, {"left_margin", 1, 1, 0}, {"right_margin", 1, 1, 0},
    {"auto_line_feed", 1, 1, 0}, {"caps_mode", 1, 1, 0}, {"format_mode", 1, 1, 0}, {"block_mode", 1, 1, 0},
    {"keyboard_locked", 1, 1, 0}, {"modify_all", 1, 1, 0}, {"memory_lock", 1, 1, 0}, {"strap_a", 1, 1, 0},
    {"strap_b", 1, 1, 0}, {"strap_c", 1, 1, 0}, {"strap_d", 1, 1, 0}, {"strap_g", 1, 1, 0}, {"strap_h", 1, 1, 0},
    {"display_functions", 1, 1, 0}, {"remote_mode", 1, 1, 0}, {"modes_key_enabled", 1, 1, 0},
    {"message_mode", 1, 1, 0}, {"dc1_received", 1, 1, 0}, {"dc2_sent", 1, 1, 0}, {"return_definition", 2, 2, 0},
    {"request_count", 2, 2, 0}, {"host_lock", 1, 1, 0}, {"transfer_pending", 1, 1, 0},
    {"saved_tab_stops", kHpColumnsMax, 1, 0}, {"saved_left_margin", 1, 1, 0}, {"saved_right_margin", 1, 1, 0},
    {"message_remaining", 4, 4, 0}, {"message_kept", 2, 2, 0}, {"message_width", 1, 1, 0},
    {"message_text", kHpMessageTextMax, 1, 0},
}));
constexpr int kHpStateImageSize = 704;  // its last field padded to the record's 4-byte alignment
static_assert(Image_fields_end(kHpStateImage) <= kHpStateImageSize);
