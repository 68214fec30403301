// A paste into a VT session: 10,000 keys queued at once, then the idle
// passes of the session's emulator until every key is taken and sent (the
// session's sends go to a sink that counts them; logging is off).
#include <benchmark/benchmark.h>

#include <string>

#include "client/display/etn_emulator.h"
#include "client/net/host_send.h"
#include "client/shell/key_queue.h"

namespace qx::bench {
void Start_paste_session();
}  // namespace qx::bench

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
  qx::bench::Start_paste_session();
  Sent sent;
  Set_host_data_sink(Count, &sent);
  CETNEmulator emulator(nullptr, 0);
  size_t passes = 0;
  for (auto _ : state) {
    for (int i = 0; i < keys; ++i) Queue_key(static_cast<WORD>('!' + (i * 7 + i / 94) % 94), kKeyKindKey, 0);
    // Passes that take nothing (a status screen in front) end the run.
    for (unsigned long progress = ~0ul; Any_key_queued() && Key_queue_progress() != progress; ++passes) {
      progress = Key_queue_progress();
      emulator.OnIdle();
    }
    if (Any_key_queued()) {
      Discard_queued_keys();
      state.SkipWithError("the idle passes took no key");
      break;
    }
  }
  Set_host_data_sink(nullptr, nullptr);
  if (sent.bytes != static_cast<size_t>(keys) * state.iterations()) state.SkipWithError("keys were lost");
  state.counters["idle_passes"] = benchmark::Counter(static_cast<double>(passes) / state.iterations());
  state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(PasteIntoAVtSession)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
