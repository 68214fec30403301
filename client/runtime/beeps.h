// The error and message beeps of the active session.
#pragma once
#include "platform/windows.h"
// The entry points of the emulations and the shell: nothing while an active
// VT/HP session's bell is off or sounds are off.
void Error_beep();
void Message_beep();
// The message beep and the error beep themselves, with the sound the record
// in effect names (empty: tones; "COM:" and bytes: those bytes to the COM
// port; else a WAVE sound); nothing while sounds are off.
void Sound_message_beep_or_com();
void Sound_message_beep();
// The bytes of a "COM:" setting's text behind the prefix: \HH is that
// byte, \\ one backslash, any other backslash itself. At most `capacity`
// bytes; the count decoded.
int Decode_com_beep_bytes(const char* text, size_t textLength, BYTE* out, int capacity);
// Test control: called with each message ('M') or error ('E') beep that
// sounds, and the sound setting it plays (null: none).
void Set_beep_observer(void (*observer)(char kind, const char* sound));
