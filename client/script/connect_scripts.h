// What the scripting engine hears of a session's connection.
#pragma once

// The session is connected (and its keyboard no longer disabled by a
// script): the run-at-connect scripts that may run in it and do not run
// there yet start.
void Start_connect_scripts(int session);
// The session is no longer connected: its scripts end at the scheduler's
// next pass, its keyboard is enabled, and a script capture there ends.
void Abort_script_capture(int session);
