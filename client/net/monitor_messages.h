// Messages to the session-monitor console from the TCP layer.
#pragma once

#include "platform/windows.h"

// One cycle of the session-monitor server (run at the start of each TCP
// poll).
void Monitor_poll(int value);
// The payload length when sent or queued, 0 when not sent.
DWORD Monitor_send_message(DWORD message, DWORD session, const void* payload, DWORD length);
// The 32-bit value followed by the data bytes.
DWORD Monitor_send_value(DWORD message, DWORD session, DWORD value, const void* data,
                         DWORD length);
// Message 43: the session's socket record, as the console reads it.
void Monitor_send_socket_record(int session, const struct TcpSocketRecord* record);
// Nonzero when the connected console asks for a copy of the host data.
int Monitor_mirror_host_data();
