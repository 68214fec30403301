// Keys that the runtime hands to a session's emulation outside the key queue.
#pragma once

#include "platform/windows.h"

// Passes one internal key code to the session's emulation.
void Send_host_key(int session, WORD key);
// For a session that is not connected: lets the user pick a host profile
// and connects once.
void Connect_on_first_key(int session);

// Test control: the last key passed (0 none) and a reset.
WORD Last_host_key();
void Reset_host_keys();
