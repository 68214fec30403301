// The HP 700/92 parser with its screen, 24 x 80, fed in 4 KiB blocks as a
// session in the background receives them:
//   session  vim, less and dialog under TERM=hp70092 (hp_session.bin,
//            recorded by record_session.py beside this file)
//   text     plain lines, each scrolling the screen
// The "cursor_row" counter shows where the last run left the cursor, so a
// stream that stopped being parsed shows.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "client/emulation/vt_screen.h"
#include "client/net/host_send.h"
#include "client/shell/session.h"

namespace {

constexpr size_t kChunk = 4096;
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

void Discard(void*, int, int, const BYTE*, int) {}

bool Set_up() {
  Reset_session_runtime();
  Alloc_session_records();
  Set_host_data_sink(Discard, nullptr);
  Vthp_layer_init();
  // The session is in the background, as while a block arrives for it.
  g_nActiveSession = 1;
  return true;
}

ScreenVthp* New_session() {
  static const bool ready = Set_up();
  (void)ready;
  if (Get_vthp_screen(0)) Shutdown_vthp_session(0);
  g_VthpConfig.settings.terminal_class = VT_CLASS_HP;
  Setup_vthp_session(0, EMULATION_VTHP);
  return Get_vthp_screen(0);
}

void Run(const std::string& stream) {
  BYTE block[kChunk];
  for (size_t offset = 0; offset < stream.size(); offset += kChunk) {
    size_t n = stream.size() - offset < kChunk ? stream.size() - offset : kChunk;
    memcpy(block, stream.data() + offset, n);
    Process_vthp_data(0, block, static_cast<int>(n));
  }
}

void BM_hp(benchmark::State& state) {
  const std::string& stream = Stream(static_cast<int>(state.range(0)));
  ScreenVthp* record = New_session();
  for (auto _ : state) Run(stream);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  state.counters["cursor_row"] = record->cursor_row;
}

}  // namespace

// stream 0 session, 1 text
BENCHMARK(BM_hp)->ArgName("stream")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
