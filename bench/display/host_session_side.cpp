/*
 * Drives session 0 as a 3270 or 5250 session without a network: host records are handed straight
 * to the emulation's parser. A session is started first, then fed whole forms or three-row
 * changes, and its size is read back from the emulation. Both kinds of feed share one template,
 * which picks a prebuilt record by size and round.
 */
#include "bench/display/host_session_side.h"

#include <cstdlib>
#include <vector>

#include "bench/host_forms.h"
#include "client/emulation/codepage.h"
#include "client/emulation/screen5250.h"
#include "client/emulation/session3270.h"
#include "client/net/host_send.h"
#include "client/net/telnet_session.h"
#include "client/runtime/session.h"
#include "tests/fuzz/session_5250.h"

namespace {

void Discard_reply(void*, int, int, const BYTE*, int) {}

bool Start_3270(bool wide) {
  Shutdown_3270_session(0);
  Reset_session_runtime();
  Alloc_session_records();
  // The send buffer is global and outlives a session, so a later start reuses it.
  if (!g_pHostSendBuffer) g_pHostSendBuffer = static_cast<BYTE*>(calloc(1, kHostSendBufferSize));
  Set_host_data_sink(Discard_reply, nullptr);
  SessionRecord* record = Get_session_record(0);
  record->connect_state = kConnectStateConnected;
  record->send_block_size = 1024;
  const int type = wide ? 11 : 13;  // model 5, model 2
  Get_telnet_session(0)->terminal_type_index = type;
  Session_select_code_page_pair(0, 0, 0, type);
  return Setup_3270_session(0) == 1;
}

}  // namespace

bool Start_bench_host_session(BenchHost host, bool wide) {
  if (host == BenchHost::k3270) return Start_3270(wide);
  // The width plays no part here; the caller feeds a form of the wanted size before it asks for
  // the screen size.
  if (host == BenchHost::k5250) return Set_up_5250_session_0();
  return false;
}

namespace {

// The host's record of a round: two variants a size, made once.
template <auto Make3270, auto Make5250>
void Feed_bench_host_records(BenchHost host, bool wide, int round) {
  if (host == BenchHost::k3270) {
    static const std::vector<BYTE> records[] = {Make3270(false, 0), Make3270(false, 1), Make3270(true, 0),
                                                Make3270(true, 1)};
    // Narrow variants sit at 0 and 1, wide ones at 2 and 3: wide in round 5 gives 2 + 1 = 3. The
    // round must not be negative, as -1 % 2 is -1.
    const std::vector<BYTE>& record = records[(wide ? 2 : 0) + round % 2];
    Process_3270_data(0, record.data(), static_cast<int>(record.size()), 1, 0, 1);
  } else if (host == BenchHost::k5250) {
    static const std::vector<uint8_t> records[] = {Make5250(false, 0), Make5250(false, 1), Make5250(true, 0),
                                                   Make5250(true, 1)};
    const std::vector<uint8_t>& record = records[(wide ? 2 : 0) + round % 2];
    Handle_dspt_parcel(0, record.data(), static_cast<int>(record.size()));
  }
}

}  // namespace

void Feed_bench_host_form(BenchHost host, bool wide, int round) {
  // The lambdas fix the call at two arguments, since Form_5250_record can also take a third and a
  // function pointer would not carry its default.
  Feed_bench_host_records<[](bool w, int v) { return qx::bench::Form_3270_record(w, v); },
                          [](bool w, int v) { return qx::bench::Form_5250_record(w, v); }>(host, wide, round);
}

void Feed_bench_host_three_rows(BenchHost host, bool wide, int round) {
  Feed_bench_host_records<qx::bench::Three_rows_3270_record, qx::bench::Three_rows_5250_record>(host, wide, round);
}

// Both sizes start at zero, so a VT host or an absent 5250 screen reports 0 x 0, which matches no
// requested size.
void Bench_host_screen_size(BenchHost host, int* rows, int* columns) {
  *rows = *columns = 0;
  if (host == BenchHost::k3270) {
    Get_3270_screen_size(0, rows, columns);
  } else if (host == BenchHost::k5250) {
    if (const Screen5250* screen = Get_5250_screen(0)) {
      *rows = Get_5250_rows(screen);
      *columns = Get_5250_columns(screen);
    }
  }
}
