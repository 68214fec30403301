// Keys that the runtime hands to a session's emulation.
#pragma once

#include "platform/windows.h"

// Passes one internal key code to the session's emulation (3270 and 5250:
// their AID key functions; VT/HP: its key function).
void Send_host_key(int session, WORD key);
// For a session that is not connected: lets the user pick a host profile
// and connects once.
void Connect_on_first_key(int session);

// Test control: the last key passed (0 none), how often a first key asked
// for a connection, and a reset.
WORD Last_host_key();
int Connect_on_first_key_count();
void Reset_host_keys();
