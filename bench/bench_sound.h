// The beeps a parse benchmark runs with: off (silent mode), or the default
// beeps on a sound device that hears them (the platform's model output, so
// every beep starts its tone thread as on a device with a speaker).
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "client/config/terminal_config.h"
#include "client/shell/runtime/sounds.h"
#include "platform/devices/sound.h"

namespace qx::bench {

// Argument 0: sound off; 1: the default beeps, heard.
inline void Set_bench_sound(bool on) {
  qx::devices::UseWaveModel(on);
  g_pSettings->SilentMode = on ? 0 : 1;
}

using BenchClock = std::chrono::steady_clock;

// `name`: `count` a second of the parsing thread's CPU; `name`_by_clock:
// `count` a second of the clock since `start` (taken just before the
// loop), where waits the CPU time leaves out show.
inline void Set_rates(benchmark::State& state, const std::string& name, double count, BenchClock::time_point start) {
  state.counters[name] = benchmark::Counter(count, benchmark::Counter::kIsRate);
  const double seconds = std::chrono::duration<double>(BenchClock::now() - start).count();
  state.counters[name + "_by_clock"] = seconds > 0 ? count / seconds : 0;
}

// Lets the tones asked for end and drops what the model kept of them.
inline void End_bench_sound(benchmark::State& state) {
  Wait_for_tones(10000);
  qx::devices::TakeWaveCalls();
  state.counters["tone_threads"] = static_cast<double>(Tone_threads_started());
}

}  // namespace qx::bench
