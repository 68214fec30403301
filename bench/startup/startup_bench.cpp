// Start-up and memory of the real client against telnetd on loopback (see
// bench/client_run.h): each host's program writes "QX-SCREEN-n", and a
// session's screen has come when the client's terminal output holds it.
//
// Per run (the figures are the median of the iterations):
//   exec_to_screen_ms    exec to session 1's host screen on the terminal
//   splash_to_screen_ms  the end of the splash (its picture replaced on the
//                        terminal) to that screen
//   connect_to_screen_ms the client's connect to that screen (negotiation,
//                        the host program's start, the display update)
//   cpu_ms               the client's CPU (all threads) at that screen
//   faults               the client's page faults (minor and major) then
//   syscalls, futex, opens, stats, folder_reads, switches
//                        the kernel's counts for the client then, all
//                        threads (bench/client_run.h, KernelCounts): system
//                        calls, of them futex, open, stat and getdents64,
//                        and context switches
//   rss_mb, hwm_mb       VmRSS and VmHWM once every session shows its screen
// StartWithoutTheSplashPicture: the same without the splash picture's
// drawing (splash_to_screen_ms is then 0: no picture was shown).
// Argument: the sessions opened (1, or 4: sessions 2-4 made active one
// after the other through the client's window, each waiting for its screen).
#include <algorithm>
#include <string>
#include <vector>

#include "bench/client_run.h"
#include "client/shell/app.h"
#include "platform/window/window.h"

namespace {

using qx::bench::Clock;
using qx::bench::Ms;

constexpr int kSessions = 4;

struct Figures {
  double execToScreen = 0, splashToScreen = 0, connectToScreen = 0, cpu = 0, faults = 0, rss = 0, hwm = 0;
  std::vector<double> kernel;  // KernelCounts::kNames
};

bool Measure(qx::bench::ClientRun& run, int sessions, bool splash, Figures& figures) {
  std::vector<std::string> scripts;
  for (int i = 0; i < kSessions; ++i) scripts.push_back("echo QX-SCREEN-" + std::to_string(i + 1) + "\nexec sleep 60\n");
  Clock::time_point exec, splashEnd{}, screen;
  if (!run.Prepare(scripts, splash) || !run.Exec(exec) || !run.Wait_for("QX-SCREEN-1", &screen, &splashEnd)) return false;
  figures.execToScreen = Ms(exec, screen);
  figures.splashToScreen = splashEnd == Clock::time_point{} ? 0 : Ms(splashEnd, screen);
  figures.connectToScreen = Ms(run.Host(0).connected, screen);
  figures.cpu = qx::bench::Cpu_ms(run.Pid());
  figures.faults = qx::bench::Page_faults(run.Pid());
  figures.kernel = run.Kernel_counts();
  qx::bench::Callgrind_dump(run.Pid());
  for (int i = 1; i < sessions; ++i) {
    HWND window = FindWindowW(u"Sablirox", nullptr);
    if (!window) return run.Fail("the client's window is not found");
    PostMessageW(window, WM_COMMAND, kCmdSessionFirst + i, 0);
    if (!run.Wait_for("QX-SCREEN-" + std::to_string(i + 1))) return false;
  }
  figures.rss = static_cast<double>(qx::bench::Status_kb(run.Pid(), "VmRSS")) / 1024.0;
  figures.hwm = static_cast<double>(qx::bench::Status_kb(run.Pid(), "VmHWM")) / 1024.0;
  return true;
}

// The middle of the runs' values: a run that met a burst of the shared
// machine's load moves a mean, not this.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void Start(benchmark::State& state, bool splash) {
  std::vector<Figures> runs;
  for (auto _ : state) {
    Figures figures;
    qx::bench::ClientRun run(state);
    if (!Measure(run, static_cast<int>(state.range(0)), splash, figures)) break;
    state.SetIterationTime(figures.execToScreen / 1000.0);
    runs.push_back(figures);
  }
  if (runs.empty()) return;
  auto median = [&](double Figures::*figure) {
    std::vector<double> values;
    for (const Figures& run : runs) values.push_back(run.*figure);
    return Median(values);
  };
  state.counters["exec_to_screen_ms"] = median(&Figures::execToScreen);
  state.counters["splash_to_screen_ms"] = median(&Figures::splashToScreen);
  state.counters["connect_to_screen_ms"] = median(&Figures::connectToScreen);
  state.counters["cpu_ms"] = median(&Figures::cpu);
  state.counters["faults"] = median(&Figures::faults);
  state.counters["rss_mb"] = median(&Figures::rss);
  state.counters["hwm_mb"] = median(&Figures::hwm);
  for (size_t i = 0; i < qx::bench::KernelCounts::kCount; ++i) {
    std::vector<double> values;
    for (const Figures& run : runs) values.push_back(run.kernel[i]);
    state.counters[qx::bench::KernelCounts::kNames[i]] = Median(values);
  }
}

void StartToFirstHostScreen(benchmark::State& state) { Start(state, true); }
BENCHMARK(StartToFirstHostScreen)->Arg(1)->Arg(4)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same start with the splash picture taken out of the client's resource
// module (bench/client_run.h, Splashless_client): the client waits the
// splash's time all the same and does the rest of its start as before, so
// its CPU is the start-up's without the picture's drawing.
void StartWithoutTheSplashPicture(benchmark::State& state) { Start(state, false); }
BENCHMARK(StartWithoutTheSplashPicture)->Arg(1)->Arg(4)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
