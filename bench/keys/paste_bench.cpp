// A paste into a VT220 session: 10,000 keys queued at once, taken by the
// session's emulator in its idle pass, sent, and read by a program behind
// Debian's telnetd on loopback that reads exactly that many bytes raw and
// then says it is done. The time is from the queueing to the program's
// "done"; every key must have reached it, in order, or the run fails.
#include <benchmark/benchmark.h>

#include <poll.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <string>

#include "bench/client_run.h"
#include "client/display/etn_emulator.h"
#include "client/runtime/key_queue.h"

namespace qx::bench {
bool Start_paste_session(const std::string& deviceRoot, unsigned short port);
void Poll_paste_session();
}  // namespace qx::bench

namespace {

using qx::bench::Clock;

// Tcp_poll passes (taking the host's connection) until the file exists.
bool Poll_until_file(qx::bench::TelnetdHost& host, const std::string& file) {
  const Clock::time_point until = Clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(file)) {
    if (Clock::now() > until) return false;
    pollfd listening{host.listener, POLLIN, 0};
    if (poll(&listening, 1, 0) > 0) host.Accept("/usr/sbin/telnetd");
    qx::bench::Poll_paste_session();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void PasteIntoAVtSession(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  std::string keys;
  for (size_t i = 0; i < count; ++i) keys += static_cast<char>('!' + (i * 7 + i / 94) % 94);
  const std::string folder = qx::bench::Bench_root();
  if (folder.empty() || access("/usr/sbin/telnetd", X_OK) != 0) {
    state.SkipWithError("telnetd is not installed (apt-get install inetutils-telnetd)");
    return;
  }
  qx::bench::TelnetdHost host;
  host.program = folder + "/paste.sh";
  std::ofstream(host.program) << "#!/bin/sh\ncd '" << folder << "'\nwhile :; do stty raw -echo; touch ready; head -c "
                              << count << " > pasted; rm -f ready; touch done; done\n";
  std::filesystem::permissions(host.program, std::filesystem::perms::owner_all);
  std::filesystem::create_directories(folder + "/device");
  if (!host.Listen() || !qx::bench::Start_paste_session(folder + "/device", host.port)) {
    state.SkipWithError("the session could not start");
    return;
  }
  CETNEmulator emulator(nullptr, 0);
  double sum = 0;
  int runs = 0;
  for (auto _ : state) {
    std::filesystem::remove(folder + "/done");
    if (!Poll_until_file(host, folder + "/ready")) {
      state.SkipWithError("the program behind telnetd did not start");
      break;
    }
    const Clock::time_point start = Clock::now();
    for (char key : keys) Queue_key(static_cast<WORD>(key), kKeyKindKey, 0);
    for (int pass = 0; Any_key_queued() && pass < 1000; ++pass) emulator.OnIdle();
    if (Any_key_queued() || !Poll_until_file(host, folder + "/done")) {
      Discard_queued_keys();
      state.SkipWithError("the keys were not taken or did not arrive");
      break;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::ifstream in(folder + "/pasted", std::ios::binary);
    std::ostringstream received;
    received << in.rdbuf();
    if (received.str() != keys) {
      state.SkipWithError("the keys did not all arrive in order");
      break;
    }
    state.SetIterationTime(seconds);
    sum += seconds * 1000;
    ++runs;
  }
  host.Stop();
  if (runs > 0) state.counters["paste_ms"] = sum / runs;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(PasteIntoAVtSession)->Arg(10000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
