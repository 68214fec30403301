// The VT/HP layer with a session 0 whose sends go nowhere, and host bytes
// fed to it from a writable copy: the set-up the VT fuzz targets share.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/emulation/vt_config.h"
#include "client/emulation/vt_output.h"
#include "client/emulation/vt_screen.h"
#include "client/net/host_send.h"
#include "client/net/telnet_session.h"
#include "client/runtime/session.h"

inline void Discard_vt_reply(void*, int, int, const BYTE*, int) {}

inline bool Set_up_vt_layer() {
  Reset_session_runtime();
  Alloc_session_records();
  Set_host_data_sink(Discard_vt_reply, nullptr);
  Vthp_layer_init();  // no CHARSET.BIN here: the identity sets
  Get_telnet_session(0)->connect_state = 3;
  return true;
}

// Process_vthp_data changes its block in place.
inline void Feed_vt_session_0(const uint8_t* data, int length) {
  BYTE* copy = static_cast<BYTE*>(malloc(static_cast<size_t>(length) + 1));
  if (!copy) return;
  memcpy(copy, data, static_cast<size_t>(length));
  Process_vthp_data(0, copy, length);
  free(copy);
}

// Session 0 started afresh: the terminal class (choice % 3), 8-bit
// controls (bit 2), local line editing (bit 6) and width (bit 7) picked by
// `choice`, field delimiters { and }; `configure` sets the target's own
// settings before the session is set up.
template <typename Configure>
ScreenVthp* Restart_vt_session_0(uint8_t choice, Configure configure) {
  if (Get_vthp_screen(0)) Shutdown_vthp_session(0);
  Reset_vthp_config();
  Reset_vt_output();
  g_VthpConfig.settings.terminal_class = static_cast<int16_t>(1 + choice % 3);
  g_VthpConfig.settings.eight_bit_controls = (choice >> 2) & 1;
  g_VthpConfig.settings.field_start_char = '{';
  g_VthpConfig.settings.field_end_char = '}';
  g_VthpConfig.local_line_editing = (choice >> 6) & 1;
  g_VthpConfig.columns = (choice >> 7) ? 132 : 80;
  configure();
  Setup_vthp_session(0, EMULATION_VTHP);
  return Get_vthp_screen(0);
}
