// Script capture: a script written by watching the user work a session.
// It starts with an optional check of the screen, records the keys typed
// and the cursor moves, takes screen checks and field settings from the
// capture buttons, and on Stop is named in the script sheet and saved with
// the other scripts. Sessions are 0-3; anything else is ignored.
#pragma once

#include "platform/windows.h"
#include "shared/script/script_model.h"

// Scripting menu command 40181 (after the password).
void Start_script_capture(int session);
// Nonzero while the session captures.
int Script_capture_active(int session);
// The Stop button (40182), and the session's disconnect.
void Stop_script_capture(int session);
// The Screen button (40183): a wait for the screen chosen in the check,
// the dialog owned by `owner` (none: the main window).
void Capture_screen_verification(int session, HWND owner = nullptr);
// The Cursor button (40184): the view's cursor as a cursor move (`owner`
// is the caller's window; nothing is shown).
void Capture_current_cursor_position(int session, HWND owner = nullptr);
// A tapped cell (rows and columns from 0).
void Capture_cursor_move(int session, int row, int column);
// Every key PutKey takes for the session.
void Capture_key_input(int session, WORD key);
// The ID button (40197): the settings of the 5250 field under the cursor.
void Capture_field_settings(int session);
// The session's connection closed: tells the user and stops the capture.
void End_capture_at_disconnect(int session);
// At shutdown: every capture under way ends without a word, its script
// freed unsaved.
void Drop_script_captures();
// The session monitor took control: every capture under way ends without
// a word, its buttons removed and its script freed unsaved.
void Abandon_script_captures();
// Replaces the session's four capture buttons.
void Add_capture_buttons(int session);

// The script being captured in the session, or none (tests and the menu).
const QX_Macro* Captured_script(int session);
