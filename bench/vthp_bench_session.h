// A VT/HP session 0 for the parser benchmarks: in the background (as while
// a block arrives for it), its sends going nowhere, fed in 4 KiB blocks.
#pragma once

#include <cstring>
#include <string>

#include "client/emulation/vt_screen.h"
#include "client/net/host_send.h"
#include "client/runtime/session.h"

namespace qx::bench {

constexpr size_t kVthpBenchChunk = 4096;

inline void Discard_vthp_reply(void*, int, int, const BYTE*, int) {}

// Session 0 afresh, of the configured terminal class.
inline ScreenVthp* New_vthp_bench_session() {
  static const bool ready = [] {
    Reset_session_runtime();
    Alloc_session_records();
    Set_host_data_sink(Discard_vthp_reply, nullptr);
    Vthp_layer_init();
    g_nActiveSession = 1;
    return true;
  }();
  (void)ready;
  if (Get_vthp_screen(0)) Shutdown_vthp_session(0);
  Setup_vthp_session(0, EMULATION_VTHP);
  return Get_vthp_screen(0);
}

inline void Feed_vthp_bench_session(const std::string& stream) {
  BYTE block[kVthpBenchChunk];
  for (size_t offset = 0; offset < stream.size(); offset += kVthpBenchChunk) {
    size_t n = stream.size() - offset < kVthpBenchChunk ? stream.size() - offset : kVthpBenchChunk;
    memcpy(block, stream.data() + offset, n);
    Process_vthp_data(0, block, static_cast<int>(n));
  }
}

}  // namespace qx::bench
