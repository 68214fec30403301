// The per-session connection record as the emulations, the display and the
// scripts see it: the session's terminal type, its connection state, the
// texts that name its host, its status line and whether TN3270E was
// negotiated. One record per session (0-3).
//
// Only the fields that the layers above read exist so far; the connection
// layer fills the rest of the record when it is built.
#pragma once

#include "platform/windows.h"

// The terminal type index of a session without an applied host profile
// (an empty row of the terminal type table).
constexpr int32_t kNoTerminalType = 23;

struct TelnetSession {
  int32_t terminal_type_index;   // TerminalTypeIndex of the session's profile
  int32_t connect_state;         // 0 not connected, 1 preparing, 2 connecting, 3 connected
  char host_address[501];
  char status_text[80];
  char display_name[27];
  char host_profile_name[33];
  BYTE mac_address[6];
  BYTE tn3270e_mode;             // TN3270E negotiated: 5-byte headers on 3270 data
};

// The session's record; none for a number outside 0-3. Records start with
// no profile (terminal type 23), not connected.
TelnetSession* Get_telnet_session(int session);

// Test control: every record back to its start values.
void Reset_telnet_sessions();
