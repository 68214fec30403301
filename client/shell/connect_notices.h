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
