// Text the runtime writes on the terminal screen outside any host screen:
// the message lines over the active screen and lines written at the view's
// cursor during start-up.
#pragma once

#include "platform/windows.h"

// Up to four message lines of at most 20 characters (later lines may be
// null); hold level 0 lets the next display update remove them, a level
// above 0 keeps them for that many seconds (the idle pass then asks for the
// display update that removes them). All lines null clears the message line. Nothing is
// shown while host data is handled; a message that arrives while one is
// being drawn is shown as the recursion screen.
void Display_kov_message(const char* line1, const char* line2, const char* line3,
                         const char* line4, int holdLevel);
// The hold level of the lines shown last.
int Message_hold_level();
// Whether the hold of the lines shown last still runs.
bool Message_hold_runs();
// Once the hold of shown lines has run out: ends it and asks for a display
// update, which removes the lines unless something else keeps them.
void End_run_out_message_hold();
// Message lines that report an action done go with the next key typed
// (the key then does its own work): those shown last are marked so.
void Mark_message_lines_go_with_key();
// A key was typed: marked lines go, and the lock line comes back where
// the session monitor holds the device or the session's input waits.
void Dismiss_message_lines_for_key();
// The text, then carriage return and line feed, at the view's cursor.
void Write_line_to_screen(const char* text);
// Clears the message lines and the screen, and homes the visible window
// and the cursor.
void Reset_screen_window();
