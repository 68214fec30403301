// Until the session-monitor server is built no console is ever connected:
// nothing is sent and no host data is mirrored.
#include "client/net/monitor_messages.h"

void Monitor_poll(int) {}

DWORD Monitor_send_message(DWORD, DWORD, const void*, DWORD) { return 0; }

DWORD Monitor_send_value(DWORD, DWORD, DWORD, const void*, DWORD) { return 0; }

void Monitor_send_socket_record(int, const TcpSocketRecord*) {}

int Monitor_mirror_host_data() { return 0; }
