// The 3270 hot paths: parsing a host screen, building the read-modified
// reply of an attention key and the reply to Read Buffer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_sound.h"
#include "bench/host_forms.h"
#include "client/emulation/codepage.h"
#include "client/emulation/session3270.h"
#include "client/net/host_send.h"
#include "client/net/telnet_session.h"
#include "client/runtime/session.h"

namespace {

// Replies end here, so the Enter and Read Buffer loops need no peer to receive them.
void Discard_reply(void*, int, int, const BYTE*, int) {}

// Rebuilds session 0 from nothing, because the library may call a benchmark function several times
// while it settles on an iteration count. Type 13 gives the 24 x 80 form its model, 11 the 27 x
// 132 one.
void Set_up_session(int terminalType = 13) {
  Shutdown_3270_session(0);
  Reset_session_runtime();
  Alloc_session_records();
  g_pHostSendBuffer = static_cast<BYTE*>(calloc(1, kHostSendBufferSize));
  Set_host_data_sink(Discard_reply, nullptr);
  SessionRecord* record = Get_session_record(0);
  // Marked connected by hand, as no connection is ever opened.
  record->connect_state = kConnectStateConnected;
  record->send_block_size = 1024;
  Get_telnet_session(0)->terminal_type_index = terminalType;
  Session_select_code_page_pair(0, 0, 0, terminalType);
  Setup_3270_session(0);
}

std::vector<BYTE> Form_record(bool wide = false) { return qx::bench::Form_3270_record(wide); }

void BM_ParseFormScreen(benchmark::State& state) {
  Set_up_session();
  std::vector<BYTE> record = Form_record();
  for (auto _ : state) {
    Process_3270_data(0, record.data(), static_cast<int>(record.size()), 1, 0, 1);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.size()));
}
BENCHMARK(BM_ParseFormScreen);

// Parsing only, screens per second of CPU and by the clock: 24 x 80 (model 2) and 27 x 132
// (model 5) forms, with sound off and with the default beep of every
// screen heard (bench_sound.h).
void BM_ParseFullScreens(benchmark::State& state) {
  const bool wide = state.range(0) != 0;
  Set_up_session(wide ? 11 : 13);
  if (!qx::bench::Set_bench_sound(state, state.range(1))) return;
  std::vector<BYTE> record = Form_record(wide);
  // Taken after the session, sound and record are ready, so the rates leave out that preparation.
  const qx::bench::LoopStart start;
  for (auto _ : state) {
    Process_3270_data(0, record.data(), static_cast<int>(record.size()), 1, 0, 1);
  }
  qx::bench::Set_rates(state, "screens", static_cast<double>(state.iterations()), start);
  qx::bench::End_bench_sound(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.size()));
}
BENCHMARK(BM_ParseFullScreens)->ArgNames({"wide", "sound"})->ArgsProduct({{0, 1}, qx::bench::kBenchSounds});

void BM_ParseHerculesLogo(benchmark::State& state) {
  Set_up_session();
  std::ifstream in(std::string(QX_TN3270_FIXTURES) + "/hercules-logo.bin", std::ios::binary);
  // istreambuf_iterator reads raw bytes, where istream_iterator would skip those that look like
  // white space. The extra parentheses keep the line from being parsed as a function declaration.
  std::vector<BYTE> record((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (auto _ : state) {
    Process_3270_data(0, record.data(), static_cast<int>(record.size()), 1, 0, 1);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.size()));
}
BENCHMARK(BM_ParseHerculesLogo);

void BM_EnterWithModifiedFields(benchmark::State& state) {
  Set_up_session();
  std::vector<BYTE> record = Form_record();
  Process_3270_data(0, record.data(), static_cast<int>(record.size()), 1, 0, 1);
  Session3270* s = Get_3270_session(0);
  // 1920 is 24 x 80, the size of the default session. Where the attribute plane marks a field
  // attribute, the character plane holds the attribute byte itself, so the modified bit is set
  // there, and every field of the form counts as changed for the reply.
  for (int a = 0; a < 1920; ++a) {
    if (s->attrs[a] & k3270PlaneFieldAttribute) s->chars[a] |= k3270AttrModified;
  }
  for (auto _ : state) {
    // Clears the lock and inhibit bits before each Enter, so that no iteration starts with the
    // keyboard locked by the one before; other flags keep their values. The cast is needed because
    // ~ works on a promoted int.
    s->state_flags &= static_cast<WORD>(~(k3270SystemLock | k3270InputInhibit));
    benchmark::DoNotOptimize(Process_3270_key(0, KEY3270_ENTER, 1));
  }
}
BENCHMARK(BM_EnterWithModifiedFields);

void BM_ReadBuffer(benchmark::State& state) {
  Set_up_session();
  std::vector<BYTE> record = Form_record();
  Process_3270_data(0, record.data(), static_cast<int>(record.size()), 1, 0, 1);
  // The form is parsed once, before the loop, so only the building of the reply is timed.
  for (auto _ : state) Send_3270_display_buffer(0, 0);
}
BENCHMARK(BM_ReadBuffer);

void BM_TypeAcrossFields(benchmark::State& state) {
  Set_up_session();
  std::vector<BYTE> record = Form_record();
  Process_3270_data(0, record.data(), static_cast<int>(record.size()), 1, 0, 1);
  for (auto _ : state) {
    // One iteration types a row's worth of digits, 0 to 9 in turn: i = 37 types '7'. The cursor is
    // not put back between iterations, so typing carries on from where the last one left it.
    for (int i = 0; i < 80; ++i) Process_3270_key(0, static_cast<WORD>('0' + i % 10), 1);
  }
  // Items are keys, not iterations: 10 iterations count as 800.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 80));
}
BENCHMARK(BM_TypeAcrossFields);

}  // namespace
