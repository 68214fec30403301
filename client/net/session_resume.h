// The session resume list (sessions.dat): the proxy sessions that can be
// resumed, per session and terminal type.
#pragma once

// The server entry of the session's resume entry for the terminal type,
// -1 when none.
int Find_session_resume_entry(int session, int terminalType);
void Read_sessions_file();
// Writes the entries whose use count reaches `threshold`.
void Write_sessions_file(int threshold);
void Free_resume_list();
