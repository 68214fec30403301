// The error and message beeps of the active session.
#pragma once

void Error_beep();
void Message_beep();

// Test control: how many of each have sounded since the last reset.
int Error_beep_count();
int Message_beep_count();
void Reset_beep_counts();
