// What the runtime does for a session whose host data has arrived, and the
// speech indicator of the status indicators.
#pragma once

#include <cstddef>

// Host data arrived for the session: the reformatting runtime's next check
// of it sees new data (Mark_session_host_data,
// client/reformat/reformat_runtime.h).
void Mark_session_new_connection(int session);
// The session's speech indicator: 1 while a recognition runs, 0 after it.
// Called from the speech-to-text thread: it posts the state to the main
// window, whose thread shows it by Show_speech_indicator_state.
void Set_speech_indicator(int session, int state);
void Show_speech_indicator_state(int session, int state);

constexpr int kNoticeLines = 4;
constexpr size_t kNoticeWidth = 20;
// The words of `line1` and `line2` set on message lines of kNoticeWidth
// characters, that read right whether the box shows them one under the
// other or side by side; the number of lines.
int Notice_lines(const char* line1, const char* line2, char lines[kNoticeLines][kNoticeWidth + 1]);

// A notice's words, set on message lines by Notice_lines, over the session's screen
// once the host data now being handled has been drawn: while it is handled
// no message line is shown; they stay five seconds unless another message
// or a session switch replaces them, then go with the next display update
// (a key that reaches the host, or the idle pass). Only for the active
// session.
void Show_session_notice(int session, const char* line1, const char* line2);
