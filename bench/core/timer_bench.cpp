// A timer set and killed while other threads sleep in their message loops,
// as the view restarts its cursor's blink timer each time it shows the
// cursor: the CPU of the whole process per pair, the sleeping threads'
// wake-ups included.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <thread>
#include <vector>

#include "platform/windows.h"

namespace {

double Process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Argument: the threads asleep in GetMessage meanwhile.
void BM_SetAndKillTimerWhileThreadsSleep(benchmark::State& state) {
  const int sleepers = static_cast<int>(state.range(0));
  std::vector<DWORD> ids(sleepers, 0);
  std::vector<std::thread> threads;
  HANDLE ready = CreateSemaphoreW(nullptr, 0, sleepers + 1, nullptr);
  for (int i = 0; i < sleepers; ++i) {
    threads.emplace_back([&ids, i, ready] {
      MSG message;
      PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
      ids[i] = GetCurrentThreadId();
      ReleaseSemaphore(ready, 1, nullptr);
      while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    });
  }
  for (int i = 0; i < sleepers; ++i) WaitForSingleObject(ready, INFINITE);
  const double start = Process_cpu_seconds();
  for (auto _ : state) {
    UINT_PTR id = SetTimer(nullptr, 0, 500, nullptr);
    KillTimer(nullptr, id);
  }
  state.counters["process_cpu_us_per_pair"] =
      (Process_cpu_seconds() - start) * 1e6 / static_cast<double>(state.iterations());
  for (DWORD id : ids) PostThreadMessageW(id, WM_QUIT, 0, 0);
  for (std::thread& thread : threads) thread.join();
  CloseHandle(ready);
}
BENCHMARK(BM_SetAndKillTimerWhileThreadsSleep)->Arg(0)->Arg(4)->Arg(8)->UseRealTime();

}  // namespace
