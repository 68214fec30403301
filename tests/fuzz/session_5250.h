// A connected 5250 session 0 whose replies go nowhere: the set-up the
// 5250 fuzz target and benchmark share.
#pragma once

#include <cstdlib>

#include "client/emulation/codepage.h"
#include "client/emulation/ds5250.h"
#include "client/net/host_send.h"
#include "client/net/telnet_session.h"
#include "client/shell/session.h"

inline void Discard_5250_reply(void*, int, int, const BYTE*, int) {}

inline bool Set_up_5250_session_0() {
  Reset_session_runtime();
  Alloc_session_records();
  g_pHostSendBuffer = static_cast<BYTE*>(calloc(1, kHostSendBufferSize));
  Set_host_data_sink(Discard_5250_reply, nullptr);
  Init_5250_dspt_layer(kMaxSessions);
  Init_5250_data_stream_layer(kMaxSessions);
  Get_telnet_session(0)->terminal_type_index = 0;
  Session_select_code_page_pair(0, 0, 0, 0);
  if (!Setup_5250_session(0, EMULATION_5250)) return false;
  Get_session_record(0)->connect_state = kConnectStateConnected;
  return true;
}
