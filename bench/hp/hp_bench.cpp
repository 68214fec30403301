// The HP 700/92 parser with its screen, 24 x 80, fed in 4 KiB blocks as a
// session in the background receives them:
//   session  vim, less and dialog under TERM=hp70092 (hp_session.bin,
//            recorded by record_session.py beside this file)
//   text     plain lines, each scrolling the screen
// The "cursor_row" counter shows where the last run left the cursor, so a
// stream that stopped being parsed shows.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "bench/vthp_bench_session.h"

namespace {

constexpr size_t kStreamSize = 2 << 20;

std::string Session_stream() {
  std::ifstream in(HP_BENCH_DATA "/hp_session.bin", std::ios::binary);
  std::string once((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out;
  if (once.empty()) return out;
  while (out.size() < kStreamSize) out += once;
  return out;
}

std::string Text_stream() {
  std::string out;
  for (int line = 0; out.size() < kStreamSize; ++line) {
    for (int i = 0; i < 79; ++i) out += static_cast<char>('!' + (line + i) % 94);
    out += "\r\n";
  }
  return out;
}

const std::string& Stream(int which) {
  static const std::string streams[] = {Session_stream(), Text_stream()};
  return streams[which];
}

ScreenVthp* New_session() {
  g_VthpConfig.settings.terminal_class = VT_CLASS_HP;
  return qx::bench::New_vthp_bench_session();
}

void BM_hp(benchmark::State& state) {
  const std::string& stream = Stream(static_cast<int>(state.range(0)));
  ScreenVthp* record = New_session();
  for (auto _ : state) qx::bench::Feed_vthp_bench_session(stream);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  state.counters["cursor_row"] = record->cursor_row;
}

}  // namespace

// stream 0 session, 1 text
BENCHMARK(BM_hp)->ArgName("stream")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
