// The script triggers that other subsystems fire, and the checks every
// start goes through. A start takes the first free slot of the session
// and leaves the execution to the scheduler's next pass.
#pragma once

#include "platform/windows.h"
#include "shared/script/script_model.h"

// After a screen update of the session (and after a persistent value
// changed, a script's button was pressed or a speech conflict): releases
// the session's scripts that wait for a screen update, starts the
// run-on-screen-update scripts that are not running there and may start,
// then runs the reformatter's check and repaints when it kept the host
// screen. The check's nonzero result, else 0.
int Start_screen_update_scripts(int session);
// How often the screen-update trigger ran, per session.
extern DWORD g_adwScreenUpdateTriggers[4];

// The loaded script named by the text up to its first "(" (white space
// around it dropped, at most 99 bytes): the first exact match in load
// order, else the first match ignoring ASCII case; none.
QX_Macro* Find_script_by_name(const char* text);
// 1 when the script may start in the session now: the session is 0-3 and
// connected, the editor does not hold the scripts, no script capture runs
// there, a slot is free (unless `ignoreSlots`), and the script's host list
// is empty or holds the session's host profile name (byte-wise).
int Script_can_start_in_session(const QX_Macro* script, int session, int ignoreSlots);
// 0 for a script that runs on screen updates: links and page requests
// never start those.
int Script_can_run_from_link(const QX_Macro* script);

// Scanned data of the active session for the scan-data script: 1 when a
// script took it (started, or kept for one after the user agreed), 0 for
// normal scan handling. Data over 4299 bytes is never taken.
int Start_scan_data_script(int session, const char* data, int length, int scanType);
// The callback of a script's screen button: its "Pressed" variable turns
// TRUE and the session's screen-update trigger runs.
void Script_button_pressed(int identifier, DWORD_PTR buttonEntry);

// The scheduler's step over the scan data kept for scripts: answered Yes
// and startable, the script starts with it; No, it goes to normal scan
// handling; any other answer drops it.
void Run_pending_scan_data();
// Drops every entry (a pending question closed as Cancel first): they
// point at loaded scripts.
void Drop_pending_scan_data();
