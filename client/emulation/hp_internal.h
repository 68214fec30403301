// What the HP emulation's files share: cell and HP_info access, the run
// and padding rules, the line feed, the parameter pairs of ESC & groups
// and the groups each file owns.
#pragma once

#include "client/emulation/hp_emulation.h"
#include "client/emulation/vt_parser.h"

// The cursor's cell (the column kept inside the row).
int Hp_cursor_cell(const ScreenVthp* record);
BYTE Hp_info(const ScreenVthp* record, int cell);
void Hp_set_info(ScreenVthp* record, int cell, BYTE info);
bool Hp_cell_empty(const ScreenVthp* record, int cell);
// The attribute word of an enhancement class.
WORD Hp_class_attribute(const ScreenVthp* record, int enhancementClass);
// Blanks from the first of the empty cells left of the cursor (its own
// cell included) up to the cursor, each in its class's attribute.
void Hp_pad_blanks(ScreenVthp* record);
// Next row; at the last row the screen scrolls up one line (not in format
// mode) and the cursor goes to the left margin.
void Hp_line_feed(ScreenVthp* record);
void Hp_home(ScreenVthp* record);
bool Hp_is_active(const ScreenVthp* record);
// Sends bytes (forced ones always reach the host).
void Hp_send(ScreenVthp* record, const BYTE* bytes, int length, int force);

// One number-letter pair of a parameter group: an optional sign and
// digits (saturating at kHpMaxNumber), then the letter. Letters are given
// in upper case whichever case the host used.
struct HpPair {
  bool given;     // digits stood before the letter
  bool relative;  // a sign stood before them
  int value;
  BYTE letter;
  int letterIndex;
};
// Reads the pair at *position, not past `finalIndex`; false when none is
// left.
bool Next_hp_pair(const BYTE* data, int* position, int finalIndex, HpPair* pair);

// ESC & f (user keys, hp_keys.cpp) and ESC & j (messages, hp_screens.cpp):
// *position is on the group letter; each leaves it after what it used,
// or holds the sequence.
void Process_hp_user_key_group(ScreenVthp* record, int* position, int finalIndex);
void Process_hp_message_group(ScreenVthp* record, int* position, int finalIndex);
// Takes the text bytes of a host message that an earlier block began;
// returns the position after them.
int Continue_hp_message(ScreenVthp* record, const BYTE* data, int length, int position);
