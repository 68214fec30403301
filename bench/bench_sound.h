// The beeps a parse benchmark runs with: off (silent mode), or the default
// beeps on a sound device that hears them: the platform's model output,
// which plays a tone in no time (so the tone threads run flat out beside
// the parse), or the real output through SDL's disk driver into /dev/null,
// where each tone lasts its length as on a device's speaker.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/runtime/sounds.h"
#include "platform/devices/sound.h"

namespace qx::bench {

// Argument 0: sound off; 1: the default beeps, heard on the model output;
// 2: heard on the real output, each tone its length. False when the real
// output cannot be had (no SDL audio module).
inline bool Set_bench_sound(benchmark::State& state, int64_t sound) {
  qx::devices::UseWaveModel(sound == 1);
  g_pSettings->SilentMode = sound == 0 ? 1 : 0;
  if (sound != 2) return true;
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  if (waveOutGetNumDevs() != 0) return true;
  state.SkipWithError("no audio output (SDL's audio module) to hear the beeps");
  return false;
}

// Sound off, heard on the model, heard on the real output.
inline const std::vector<int64_t> kBenchSounds = {0, 1, 2};

using BenchClock = std::chrono::steady_clock;

inline rusage Thread_usage() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage;
}

// Taken just before the loop: the clock and the parsing thread's switches.
struct LoopStart {
  BenchClock::time_point time = BenchClock::now();
  rusage usage = Thread_usage();
};

// `name`: `count` a second of the parsing thread's CPU; `name`_by_clock:
// `count` a second of the clock since the loop's start, where the time the
// thread is off the processor shows. Of that time, `waits` counts the
// thread's own waits in the loop (a lock, a sleep, a yield) and
// `preempted` the times the scheduler took the processor from it.
inline void Set_rates(benchmark::State& state, const std::string& name, double count, const LoopStart& start) {
  state.counters[name] = benchmark::Counter(count, benchmark::Counter::kIsRate);
  const double seconds = std::chrono::duration<double>(BenchClock::now() - start.time).count();
  state.counters[name + "_by_clock"] = seconds > 0 ? count / seconds : 0;
  const rusage now = Thread_usage();
  state.counters["waits"] = static_cast<double>(now.ru_nvcsw - start.usage.ru_nvcsw);
  state.counters["preempted"] = static_cast<double>(now.ru_nivcsw - start.usage.ru_nivcsw);
}

// Lets the tones asked for end and drops what the model kept of them.
inline void End_bench_sound(benchmark::State& state) {
  Wait_for_tones(10000);
  qx::devices::TakeWaveCalls();
  state.counters["tone_threads"] = static_cast<double>(Tone_threads_started());
}

}  // namespace qx::bench
