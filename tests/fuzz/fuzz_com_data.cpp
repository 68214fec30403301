// Fuzz target of COM data input: the first bytes are the COM data settings
// (framing, start and end characters, mask, hex text, NUL discarding, timed
// delivery and its gap, destination), the rest is received in blocks whose
// sizes the bytes give, each followed by a few pending keys and a step of
// the clock, delivered to a VT session (or, for destination 2, into a Com
// Data Field that is there or not). The buffer's count and offset must
// always stay inside it.
#include <cstdint>
#include <cstdlib>

#include "client/config/device_config.h"
#include "client/config/terminal_config.h"
#include "client/net/com_data.h"
#include "client/net/com_read.h"
#include "client/runtime/key_queue.h"
#include "tests/fuzz/session_vt.h"

namespace {

bool g_ready = false;

void Check() {
  if (g_ComData.count > kComBufferSize || g_ComData.offset > g_ComData.count) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > 1 << 16) return 0;
  if (!g_ready) {
    qx::time::UseManualClock(0, 1000);
    g_ready = Set_up_vt_layer();
  }
  Restart_vt_session_0(data[0], [] {});
  g_nActiveSession = 0;
  Reset_com_data();
  Reset_key_queue();
  ComDataConfig& c = g_ComDataConfig;
  Set_com_data_defaults(&c);
  c.ComFraming = data[1] % 3;
  c.ComStartChar = data[2];
  c.ComEndChar = data[3];
  c.ComAndMask = data[4];
  c.ComHexMode = data[5] & 1;
  c.ComDiscardNul = (data[5] >> 1) & 1;
  c.ComTimedDelivery = (data[5] >> 2) & 1;
  c.ComDestination = (data[5] >> 3) & 1 ? 2 : 0;
  Set_com_data_field(0, (data[5] >> 4) & 1);
  c.ComGapMs = data[6];
  size_t at = 7;
  while (at < size) {
    const size_t block = 1 + data[at++] % 200;
    const size_t length = block < size - at ? block : size - at;
    // A copy of its own, so that reading past the block is caught.
    BYTE* copy = static_cast<BYTE*>(malloc(length ? length : 1));
    for (size_t i = 0; i < length; ++i) copy[i] = data[at + i];
    Com_receive(copy, static_cast<int>(length));
    free(copy);
    at += length;
    Check();
    for (int key = 0; key < 3; ++key) {
      if (Get_queued_key_kind() == kKeyKindComData) Discard_current_key();
      Com_read_data(13);
      Check();
    }
    qx::time::AdvanceManualClock(length * 3);
  }
  Discard_queued_keys();
  return 0;
}
