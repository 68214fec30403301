// What the scripting engine hears of a session's connection.
#pragma once

// The session is connected: the run-at-connect scripts that may run in it
// start.
void Start_connect_scripts(int session);
// The session is no longer connected: a running script capture ends.
void Abort_script_capture(int session);
