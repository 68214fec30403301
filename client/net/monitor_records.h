// The client's records as the session-monitor console reads them (requests
// 42 to 51 and 55, notification 43): little-endian images of their declared
// sizes, written field by field from the field tables of their owners.
#pragma once

#include "platform/windows.h"

struct TcpSocketRecord;

void Monitor_send_session_record(int session);                                 // 42
void Monitor_send_telnet_record(int session);                                  // 44
void Monitor_send_vthp_screen(int session);                                    // 45
void Monitor_send_screen5250(int session);                                     // 46
void Monitor_send_passthrough5250(int session);                                // 47
void Monitor_send_data_stream5250(int session);                                // 48
void Monitor_send_session3270(int session);                                    // 49
void Monitor_send_terminal_config(int session);                                // 50
void Monitor_send_emulator_state(int session);                                 // 51
void Monitor_send_host_profiles();                                             // 55

// The socket record's 344-byte image into `image`.
void Monitor_socket_record_image(const TcpSocketRecord* record, BYTE* image);
