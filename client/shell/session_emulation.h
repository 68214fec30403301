// The shell's side of each session's emulation: it starts and stops a
// session's parser, hands it the host's data, and answers the cursor and
// field questions of the key paths and the screen checks. The connection
// layer reaches Process_host_data through its services table.
#pragma once

#include "platform/windows.h"

// Session emulation: start and stop, host data, cursor and field queries.
// Each reads the session's type afresh: a call may change it.
//
// Start_session_emulation loads the session's host configuration, sets up
// the emulation of `type` (1 5250, 2 3270, 4 VT/HP, 5 WEB) and redisplays
// the session; nonzero when it started.
int Start_session_emulation(int session, DWORD type);
// Whether the session's emulation has had no host data since it started
// (a host that took the connection and has said nothing yet).
int Session_waits_for_host(int session);
// The host has answered the session: its screen is the host's from now on.
void Session_host_answered(int session);
// Shuts the session's emulation down, forgets its host profile and, for the
// active session, redisplays it.
void Close_session_emulation(int session);
// One block of host data for the session's parser (the block may be changed
// in place); then the scanner state the screen asks for.
void Process_host_data(int session, BYTE* data, int length, int endOfRecord, int more);
// The emulations' resize: while a HostDataPass lasts (a pass's reads,
// each Process_host_data) it waits for the outermost one's end (one
// lay-out however often the host changes the size), else now.
int Resize_for_session_after_host_data(int session);
class HostDataPass {
 public:
  HostDataPass();
  ~HostDataPass();
  HostDataPass(const HostDataPass&) = delete;
  HostDataPass& operator=(const HostDataPass&) = delete;
};
// The host cursor (0, 0 for a session without a screen).
void Get_session_cursor(int session, BYTE* row, BYTE* column);
void Set_session_cursor(int session, int row, int column);
void Set_5250_cursor(int session, int row, int column);
int Session_has_input_fields(int session);
int Cursor_in_last_field();  // the active session
int Cursor_in_input_field(int session);
void Get_session_screen_size(int session, int* rows, int* columns);
// The host profile the session is attached to, or -1.
int Session_host_index(int session);

// The emulation layer as a whole. The arguments are the command line as
// argument count and list (the first entry names the program's folder).
// 0, or the first failure: 1 memory, 2 emulate.msg, 3-6 EBCDIC.BIN, 4-6 also
// CHARSET.BIN (the VT/HP layer's code), 7 the TCP layer did not start.
int Setup_emulation(int argumentCount, const char* const* arguments);
void Shutdown_emulation();
// The per-host load of the active session at start-up, before any host is
// chosen.
void Load_active_host_configuration();
