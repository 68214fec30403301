// Until the resume list is built nothing is resumed. (Closing a session:
// session_close.cpp.)
#include "client/net/telnet_layer.h"

void Save_session_resume_entry(int) {}
int Resume_list_host(int) { return -1; }
