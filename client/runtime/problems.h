// What went wrong, told to the person: in the client's own message (a
// message box, or the text the caller puts on the screen), in the log, and
// on stderr while no display shows the client's messages (run headless, or
// before any window exists). Every failure that would otherwise pass
// without a word goes through here.
#pragma once

#include <string>

#include "platform/windows.h"

// A message box saying what went wrong; logged and told on stderr when no
// display shows the box. The button pressed.
int Tell_problem_box(HWND owner, const WCHAR* text, const WCHAR* caption, UINT style);
// A problem the screen shows in its own way (status text, message lines):
// logged, and told on stderr when no display shows the screen.
void Tell_problem(const std::string& text);
// As Tell_problem, but said on stderr only when it differs from the last
// text told under the same key (a session's connection status, retried
// again and again, is told once per change).
void Tell_problem_once(int key, const std::string& text);
// The next Tell_problem_once under the key is told whatever it says (the
// trouble was over meanwhile).
void Forget_problem(int key);

// Not a problem, but what a person must learn of a client that shows no
// window (a second start handing over to the first): logged and told on
// stderr.
void Tell_on_stderr(const std::string& text);

// Tells the registry's problems noted since the last call (a damaged file
// kept beside it, a change that could not be saved), each damage once and
// the first unsaved change of the run in a box owned by `owner`; later
// unsaved changes are logged.
void Tell_registry_problems(HWND owner);

// A file read only in part, or not at all, because it is damaged: told
// once a run for each file and damage (a box, on stderr when no display
// shows it), naming the file, what is wrong and what is in use instead.
void Tell_damaged_file(const std::string& file, const std::string& damage, const std::string& kept);

// A device path as the person finds the file: its host path.
std::string Shown_path(const char* devicePath);
std::string Shown_path(const WCHAR* devicePath);

// The set-up's own words for why it failed (which file, where it was
// looked for, what is wrong with it), kept for the box that says the
// emulation set-up failed. The first note of a set-up is kept.
void Note_setup_problem(const std::string& text);
// What a person does about a shipped file that is missing.
inline constexpr char kShippedFileHint[] =
    " scripts/install-device-files (which scripts/run-client runs) puts the files the client ships there.";
// The note, emptied.
std::string Take_setup_problem();

// Test control: forgets the texts Tell_problem_once has told and the
// set-up note.
void Reset_problems();
