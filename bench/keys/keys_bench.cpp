// The key road's own cost per key: translating a virtual key with its
// modifiers, and a key's trip through the key queue.
#include <benchmark/benchmark.h>

#include "client/display/key_translation.h"
#include "client/display/terminal_display.h"
#include "client/runtime/key_queue.h"

namespace {

void TranslateEveryKey(benchmark::State& state) {
  Load_keymap_files();
  const WORD modifiers[] = {0x0000, 0x0004, 0x0002, 0x0001, 0x0008};
  DWORD entry = 0;
  for (auto _ : state) {
    for (WORD modifier : modifiers)
      for (WORD key = 0; key < 256; ++key) {
        TranslateVirtualKey(key, modifier, &entry);
        benchmark::DoNotOptimize(entry);
      }
  }
  state.SetItemsProcessed(state.iterations() * 256 * 5);
}
BENCHMARK(TranslateEveryKey)->Unit(benchmark::kMicrosecond);

// A burst of keys queued, then taken in order.
void QueueRoundTrip(benchmark::State& state) {
  const int burst = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < burst; ++i) Queue_key(static_cast<WORD>('a' + i % 26), kKeyKindKey, 0);
    for (int i = 0; i < burst; ++i) benchmark::DoNotOptimize(Take_queued_key());
  }
  state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(QueueRoundTrip)->Arg(1)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
