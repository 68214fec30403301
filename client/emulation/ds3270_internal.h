// What the 3270 sources share among themselves and nobody else needs.
#pragma once

#include "client/emulation/session3270.h"
#include "shared/log/logging.h"

#define Log_3270(level, ...)                                      \
  do {                                                            \
    if (Log_enabled(level)) Log_line((level), LOGMOD_3270, __VA_ARGS__); \
  } while (0)

// What the emulation keeps per session beside the screen record.
struct Session3270Extra {
  BYTE reply_sent;         // the last key sent a reply
  BYTE right_to_left;      // remembered right-to-left state
  BYTE wcc_received;       // a write of the current record carried a WCC
  BYTE record_type;        // TN3270E data type of the record being received
  BYTE nesting;            // depth of embedded data streams being parsed
  const BYTE* text_pairs;  // the session's text pairs for this record, or null
};

Session3270Extra* Get_3270_extra(int session);

// Cells of the session's buffer: rows x columns.
int Buffer_size_3270(int session);

inline bool Is_attribute_3270(const Session3270* s, int address) {
  return (s->attrs[address] & k3270PlaneFieldAttribute) != 0;
}

// Brings addresses left beyond a screen that has since become smaller
// (a settings change) back to 0.
inline void Normalise_3270_addresses(Session3270* s, int size) {
  if (s->write_address >= size) s->write_address = 0;
  if (s->cursor_address >= size) s->cursor_address = 0;
  if (s->home_address >= size) s->home_address = 0;
}

// The session is the active one and the runtime draws its screen.
bool Is_3270_session_shown(int session);
// Asks the next idle pass to redraw the shown session, unless a scan entry
// holds the display back.
void Request_3270_display_update(int session);
void Hold_3270_display(bool hold);

// Writes one character cell: attribute and trigger planes cleared.
inline void Put_3270_cell(Session3270* s, int address, BYTE value) {
  s->chars[address] = value;
  s->attrs[address] = 0;
  s->triggers[address] = 0;
}

// The nearest attribute position at or before an address (wrapping): its
// position, or its attribute byte; -1 on an unformatted screen.
int Governing_position_3270(const Session3270* s, int size, int address);
int Governing_attribute_3270(const Session3270* s, int size, int address);
// Sets the MDT of the field that governs an address.
void Set_field_mdt_3270(Session3270* s, int size, int address);
// Positions from `first` up to the next attribute, wrapping, at most the
// whole buffer.
int Field_length_3270(const Session3270* s, int size, int first);

// The attribute-plane bit of a highlighting value (F1 blink, F2 reverse, F4
// underscore); 0 for any other value.
inline BYTE Highlight_bit_3270(BYTE value) {
  switch (value) {
    case 0xF1:
      return k3270PlaneBlink;
    case 0xF2:
      return k3270PlaneReverse;
    case 0xF4:
      return k3270PlaneUnderscore;
    default:
      return 0;
  }
}

// Recomputes the session's right-to-left state; a change sets the insert
// mode to the new state.
void Update_3270_right_to_left(int session);

void Record_3270_feature(int code);

// The reply buffer shared by all sessions and the room a reply may use in
// it (the maximum send size less the TN3270E header).
BYTE* Reply_buffer_3270();
int Reply_capacity_3270(int session);

// Address codec in the one form the replies use.
inline int Put_address_3270(BYTE* out, int address) {
  Encode_3270_address(address, out, 0);
  return 2;
}
