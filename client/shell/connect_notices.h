// What the runtime does for a session whose host data has arrived, and the
// speech indicator of the status line.
#pragma once

// The reformatting runtime and the voice engine see the session's screen
// anew.
void Mark_session_new_connection(int session);
// Shows the speech recognition indicator when a speech engine is in use.
void Show_speech_indicator();
