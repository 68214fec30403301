// A connected 5250 session 0 whose replies go nowhere: the set-up the
// 5250 fuzz target and benchmark share.
#pragma once

#include <cstdlib>

#include "client/emulation/screen5250.h"

#include "client/emulation/codepage.h"
#include "client/emulation/ds5250.h"
#include "client/net/host_send.h"
#include "client/net/telnet_session.h"
#include "client/runtime/session.h"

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

// Aborts unless the cursor lies on the screen, the field count within its
// table and, once no saved screen is being restored, the cursor's field
// and its offset inside the fields.
inline void Check_5250_cursor_field(const Screen5250* screen) {
  if (screen->cursor_row >= Get_5250_rows(screen) || screen->cursor_column >= Get_5250_columns(screen) ||
      screen->field_count > kMaxFields5250)
    abort();
  // A saved screen that is still being restored holds the host's values
  // until its record ends; the keys must cope with them, not the checks.
  if (Get_5250_data_stream(0)->restore_started) return;
  if (screen->field_count && screen->current_field_index >= screen->field_count) abort();
  if (screen->in_input_field && screen->field_count &&
      screen->offset_in_field > screen->fields[screen->current_field_index].length)
    abort();
}
