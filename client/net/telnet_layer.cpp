// Until the TCP events and the resume list are built: closing a session
// only ends its emulation and connection state, and nothing is resumed.
#include "client/net/telnet_layer.h"

#include "client/net/telnet_session.h"
#include "client/shell/session.h"

void Telnet_close_session(int session, int, int) {
  if (!g_bNonHostMode) Tcp_close_session_socket(session, CLOSE_ORDERLY);
  if (TelnetSession* telnet = Get_telnet_session(session)) {
    telnet->connect_state = 0;
    telnet->auto_enter_pending = 0;
    telnet->resume_state = 0;
    telnet->bytes_sent = 0;
    telnet->bytes_received = 0;
  }
  if (SessionRecord* record = Get_session_record(session)) {
    if (record->type != EMULATION_NONE) Close_session_emulation(session);
    record->connect_state = 0;
  }
}

void Save_session_resume_entry(int) {}
int Resume_list_host(int) { return -1; }
