// The key queue's dispatch as the idle pass and the session table use it.
#pragma once

#include "platform/windows.h"

// Nonzero while the session's keyboard is inhibited.
int Input_is_inhibited(int session);
// Nonzero while a scan waits for the host to unlock the keyboard.
int Scan_blocked_by_lock();
// Takes the queued keys of the active session to its emulation.
void Process_keyboard_input();
// Passes one key code to the session as if it had been typed.
void Process_session_key(int session, WORD key);
// Nonzero while no key waits in the key queue.
int Key_queue_empty();
