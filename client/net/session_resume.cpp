// Until the resume list is built there is no entry to resume.
#include "client/net/session_resume.h"

int Find_session_resume_entry(int, int) { return -1; }
void Read_sessions_file() {}
void Write_sessions_file(int) {}
void Free_resume_list() {}
