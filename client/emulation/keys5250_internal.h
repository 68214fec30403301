// What the 5250 keyboard, editing and scan-entry sources share.
#pragma once

#include "client/emulation/ds5250_internal.h"
#include "client/emulation/keys5250.h"

// The field the cursor is in, or none outside the input fields.
Field5250* Current_5250_field(Screen5250* screen);
int Cursor_5250_position(const Screen5250* screen);
// Puts the cursor on a plane position (wrapping into the following rows).
void Set_5250_cursor_position(Screen5250* screen, int position);
// The first cursor position of a field: its right end when it is written
// right to left.
int Field_5250_home(const Screen5250* screen, const Field5250& field);
// Puts the cursor on the field's home position and makes it the current
// field.
void Enter_5250_field(Screen5250* screen, int index);
// A display update for the session when it is on display.
void Request_5250_update(const Screen5250* screen);
// Writes a two-digit code into the Input Device ID field that stands
// nearest before the current field (reached backwards over bypass fields
// only); false when there is none.
bool Update_5250_input_device_id(Screen5250* screen, const char code[2], int* idField);
// Logs, beeps and shows a pending user error and clears it; false when
// none was pending.
bool Report_5250_user_error(Screen5250* screen, WORD key);
// The keyboard cannot take keys now: Input_is_inhibited, or the host holds
// the keyboard (no invitation pending on a connected session, as after a
// reply, before the host has locked it itself).
bool Keyboard_5250_inhibited(int session);
// The type-ahead buffer.
void Append_5250_typeahead(Screen5250* screen, WORD key);
void Replay_5250_typeahead(int session);
