// The key queue's dispatch: the active emulator's input step takes one
// queue entry at a time and hands it on by its kind; a key then runs
// through the key macros, the client's own command keys and finally the
// emulation's key function.
#pragma once

#include "platform/windows.h"

// Nonzero while the session's keyboard is inhibited.
int Input_is_inhibited(int session);
// Nonzero while a scan waits for the host to unlock the keyboard.
int Scan_blocked_by_lock();
// Takes the next queue entry for the active session and handles it by kind.
void Process_keyboard_input();
// One key for a session: key macros, command keys, then the emulation (or
// every session of a linked range).
void Process_session_key(int session, WORD key);
// Hands one key to the session's emulation.
void Dispatch_session_key(int session, WORD key);
// A keyboard code of a 5250 session as the 5250 key function's internal
// code.
void Process_5250_key(int session, WORD key);
// F1-F24 of a 5250 session; 1 when the key was one of them.
int Map_function_key(int session, WORD key);
// Types a text into the active session (5250 and 3270: into the current
// field; VT/HP: key by key, then CR).
void Enter_string(const char* text, int length, int first);
// After a print job closed: asks an IBM session's host for the next page.
void Post_print_key(int session);
// Keys set aside while their session connected go back into the queue once
// it is connected, and are dropped once it failed.
void Settle_keys_set_aside();
// Nonzero while no key, for any session, waits in the key queue.
int Key_queue_empty();

// The work buffer that takes typed text and scans off the queue.
constexpr int kKeyWorkBufferSize = 4299;

// Test control: no macro in progress.
void Reset_key_dispatch();
