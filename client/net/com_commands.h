// Screen commands: text that the host puts on a complete 5250 or 3270
// screen behind the COM command marker ("OUTCOM" by default) is decoded and
// written to the COM data port.
#pragma once

#include "platform/windows.h"

// 1 while the COM data port is open and the marker stands on the session's
// plane at the configured row and column.
int Com_command_on_screen(int session, const BYTE* plane);
// Collects the command behind the marker, decodes it and sends it; 1, or 0
// when the collection buffer cannot be allocated.
int Com_send_screen_command(int session, const BYTE* plane);

// The two decoders, in place; the decoded length. Hexadecimal pairs (a
// character that is not a digit counts as 0, a last digit without a
// partner is paired with 0), or backslash escapes.
int Decode_hex_command(BYTE* text, int length);
int Decode_escaped_command(BYTE* text, int length);
// Collects the command text behind the marker into `text` (at most `size`
// bytes), before decoding; its length.
constexpr int kCollectSize = 2000;
int Collect_screen_command(int session, const BYTE* plane, BYTE* text, int size);
