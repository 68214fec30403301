// Replays the host records of the recorded TN5250 sessions into a 5250
// session: screens per second and host bytes per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_sound.h"
#include "bench/host_forms.h"
#include "tests/fuzz/session_5250.h"
#include "tests/tools/qxreplay/trace.h"

namespace {

// The host records of every recorded flow, unwrapped from telnet.
std::vector<std::vector<uint8_t>> Host_records() {
  std::vector<std::vector<uint8_t>> records;
  for (const char* flow : {"login.yml", "login-immediate-responses.yml", "login-and-disconnect.yml"}) {
    std::string contents;
    std::vector<qx::replay::TraceStep> steps;
    std::string error;
    if (!qx::replay::Read_file(std::string(QX_TN5250_FIXTURES) + "/" + flow, &contents) ||
        !qx::replay::Read_flow(contents, &steps, &error))
      continue;
    qx::replay::TelnetUnwrapper telnet(true);
    for (const auto& step : steps) {
      if (!step.fromServer) continue;
      for (const auto& block : telnet.Push(step.bytes.data(), step.bytes.size()))
        if (!block.bytes.empty()) records.push_back(block.bytes);
    }
  }
  return records;
}

void BM_ReplayRecordedSessions(benchmark::State& state) {
  static const std::vector<std::vector<uint8_t>> records = Host_records();
  if (records.empty() || !Set_up_5250_session_0()) {
    state.SkipWithError("recorded sessions not available");
    return;
  }
  if (!qx::bench::Set_bench_sound(state, state.range(0))) return;
  // A screen is a record that writes to the display.
  int64_t screensPerPass = 0;
  int64_t bytesPerPass = 0;
  for (const auto& record : records) {
    bytesPerPass += static_cast<int64_t>(record.size());
    for (size_t i = 0; i + 1 < record.size(); ++i) {
      if (record[i] == 0x04 && record[i + 1] == 0x11) {
        ++screensPerPass;
        break;
      }
    }
  }
  int64_t bytes = 0;
  int64_t screens = 0;
  const qx::bench::LoopStart start;
  for (auto _ : state) {
    for (const auto& record : records) {
      Handle_dspt_parcel(0, record.data(), static_cast<int>(record.size()));
    }
    bytes += bytesPerPass;
    screens += screensPerPass;
  }
  qx::bench::Set_rates(state, "screens", static_cast<double>(screens), start);
  qx::bench::End_bench_sound(state);
  state.SetBytesProcessed(bytes);
}
// Sound off, and the recorded flows' beeps heard (bench_sound.h).
BENCHMARK(BM_ReplayRecordedSessions)->ArgName("sound")->ArgsProduct({qx::bench::kBenchSounds});

// Parsing only: full 24 x 80 and 27 x 132 forms ending in Read MDT Fields,
// as a host's entry screen does (its invitation sounds the message beep),
// screens per second of CPU and by the clock.
void BM_ParseFormScreen(benchmark::State& state) {
  if (!Set_up_5250_session_0()) {
    state.SkipWithError("no 5250 session");
    return;
  }
  if (!qx::bench::Set_bench_sound(state, state.range(1))) return;
  const std::vector<uint8_t> record = qx::bench::Form_5250_record(state.range(0) != 0, 0, true);
  const qx::bench::LoopStart start;
  for (auto _ : state) Handle_dspt_parcel(0, record.data(), static_cast<int>(record.size()));
  qx::bench::Set_rates(state, "screens", static_cast<double>(state.iterations()), start);
  qx::bench::End_bench_sound(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.size()));
}
BENCHMARK(BM_ParseFormScreen)->ArgNames({"wide", "sound"})->ArgsProduct({{0, 1}, qx::bench::kBenchSounds});

}  // namespace
