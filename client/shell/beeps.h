// The error and message beeps of the active session.
#pragma once

void Error_beep();
void Message_beep();
// The message beep and the error beep themselves, with the sound the record
// in effect names (empty: a tone; "COM:" and bytes; else a WAVE sound);
// nothing while sounds are off.
void Sound_message_beep_or_com();
void Sound_message_beep();

// Test control: how many of each have sounded since the last reset.
int Error_beep_count();
int Message_beep_count();
void Reset_beep_counts();
// Test control: the sound setting that the last message and error beep
// were asked to play.
const char* Last_message_beep_sound();
const char* Last_error_beep_sound();
