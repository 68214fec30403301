// The screen reformatting runtime: REFORMAT.BIN loaded into screens, and
// after every display update of the active session the decision which of
// them, if any, the host screen is. Entering a screen writes its field
// values into the host's input fields, starts its support actions and shows
// its layout on the screen view; leaving it queues its closing actions.
// Main thread only; it always concerns the active session.
#pragma once

#include "platform/windows.h"
#include "shared/reformat/reformat_screen.h"

// Load_reformat_file's result when reading stopped at an error: the screens
// before it are loaded and the user was told.
constexpr int kReformatLoadedInPart = 2;

// Reads REFORMAT.BIN (a device path) into the screens: 0 when the file
// cannot be opened, 1 when read to its end, kReformatLoadedInPart after an
// error. Grammars of speech-to-text actions are preloaded when an engine
// can.
int Load_reformat_file(const WCHAR* path);
// Deletes the loaded screens and the global record.
void Free_reformat_screens();
const ReformatScreens& Get_reformat_screens();

// The check after a display update (and cursor moves, and the screen-update
// scripts): 1 when the shown screen changed (a screen was entered or left,
// or field values were written), 0 otherwise.
int Update_screen_reformatting();
// A session's connection closed: for the active session the current
// screen is dropped ("Reformatting is disabled.").
void Disable_reformatting(int session);
// Whether a reformatted screen is current, and which.
int Reformatted_screen_active();
CReformatScreen* Current_reformat_screen();

// Host data arrived for the session (after it went to the emulation): the
// next check of that session sees new data. The connection layer calls it
// by the shell's name, Mark_session_new_connection.
void Mark_session_host_data(int session);

// REFORMAT.BIN is read again by a later check, once closing actions are
// done and the current screen has been left.
void Request_reformat_reload();

// Host data changed the host screen of the session.
void Note_screen_changed_for_reformatter(int session);

// Set while a screen is current when host data changed the host screen
// (Note_screen_changed_for_reformatter, client/shell/screen_checks.h); the
// VT/HP display update then sets the re-check time (0: none), and when it
// has passed the support actions restart from the first.
struct ReformatChangeNote {
  BYTE changed;
  DWORD recheckTime;
};
extern ReformatChangeNote g_ReformatChangeNote;
// After a VT/HP display update: a noted change is checked again 500 ms
// from now.
void Schedule_reformat_recheck();

// Test control: no screens, nothing current, no pending reload or data.
void Reset_reformat_runtime();
