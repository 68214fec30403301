// Keys that the runtime hands to a session's emulation.
#pragma once

#include "platform/windows.h"

// Passes one internal key code to the session's emulation (3270 and 5250:
// their AID key functions; VT/HP: its key function).
void Send_host_key(int session, WORD key);
// For a session that is not connected (and not in no-host mode): lets the
// user pick a host profile and connects; otherwise asks for a display
// update of the active session.
void Connect_on_first_key(int session);

// Test control: the last key passed (0 none) and a reset.
WORD Last_host_key();
void Reset_host_keys();
