// A paste into a VT session: 10,000 keys queued at once, then the idle
// passes of the session's emulator until every key is taken and sent (the
// session's sends go to a sink that counts them; logging is off).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/vthp_bench_session.h"
#include "client/display/etn_emulator.h"
#include "client/net/host_send.h"
#include "client/net/telnet_session.h"
#include "client/shell/key_queue.h"
#include "client/shell/session.h"

namespace {

struct Sent {
  size_t bytes = 0;
  size_t pieces = 0;
};

void Count(void* context, int, int, const BYTE*, int length) {
  Sent* sent = static_cast<Sent*>(context);
  sent->bytes += static_cast<size_t>(length);
  ++sent->pieces;
}

void PasteIntoAVtSession(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  qx::bench::New_vthp_bench_session();
  Get_telnet_session(0)->connect_state = kTelnetConnected;
  Get_session_record(0)->connect_state = kConnectStateConnected;
  g_nActiveSession = 0;
  Sent sent;
  Set_host_data_sink(Count, &sent);
  CETNEmulator emulator(nullptr, 0);
  size_t passes = 0;
  for (auto _ : state) {
    for (int i = 0; i < keys; ++i) Queue_key(static_cast<WORD>('!' + (i * 7 + i / 94) % 94), kKeyKindKey, 0);
    while (Any_key_queued()) {
      emulator.OnIdle();
      ++passes;
    }
  }
  Set_host_data_sink(qx::bench::Discard_vthp_reply, nullptr);
  if (sent.bytes != static_cast<size_t>(keys) * state.iterations()) state.SkipWithError("keys were lost");
  state.counters["idle_passes"] = benchmark::Counter(static_cast<double>(passes) / state.iterations());
  state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(PasteIntoAVtSession)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
