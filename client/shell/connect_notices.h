// What the runtime does for a session whose host data has arrived, and the
// speech indicator of the status indicators.
#pragma once

// Host data arrived for the session: the reformatting runtime's next check
// of it sees new data (Mark_session_host_data,
// client/reformat/reformat_runtime.h).
void Mark_session_new_connection(int session);
// The session's speech indicator: 1 while a recognition runs, 0 after it.
// Called from the speech-to-text thread.
void Set_speech_indicator(int session, int state);

// Two message lines (at most 20 characters each) over the session's screen
// once the host data now being handled has been drawn: while it is handled
// no message line is shown; they stay for half a minute unless another
// message or a session switch replaces them. Only for the active session.
void Show_session_notice(int session, const char* line1, const char* line2);
