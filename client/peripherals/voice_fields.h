// The host fields of a session as the voice engine client needs them, by
// the session's emulation (5250, 3270, VT/HP; none for the others).
#pragma once

int Count_session_fields(int session);
// Clears the input field at the cell and moves the cursor there.
void Erase_session_field_at(int session, int row, int column);
