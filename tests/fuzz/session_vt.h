// The VT/HP layer with a session 0 whose sends go nowhere, and host bytes
// fed to it from a writable copy: the set-up the VT fuzz targets share.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/emulation/vt_screen.h"
#include "client/net/host_send.h"
#include "client/net/telnet_session.h"
#include "client/shell/session.h"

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
