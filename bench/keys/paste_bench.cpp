// A paste into a VT220 session, every key of it checked at the host.
//
// PasteIntoAVtSession: 10,000 keys queued at once, taken by the session's
// emulator in its idle pass, sent, and read by a program behind Debian's
// telnetd on loopback that reads exactly that many bytes raw and then says
// it is done. The time is from the queueing to the program's "done".
//
// PasteThroughTheTextDisplay: the real client on the text display of a
// pseudo-terminal, its VT220 session connected to the same kind of host,
// and 10,000 bytes written to the terminal as a terminal's paste arrives;
// the time is from the first byte written to the host's "done" on the
// client's screen. PasteThroughTelnet: the same with telnet in the client's
// place, the peer.
//
// Every key must have reached the host, in order, or the run fails and
// says which key did not. Each round's host writes a file of its own,
// which no later round touches.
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

// The keys of a paste: printable, none a neighbour's copy.
std::string Paste_keys(size_t count) {
  std::string keys;
  for (size_t i = 0; i < count; ++i) keys += static_cast<char>('!' + (i * 7 + i / 94) % 94);
  return keys;
}

// What went wrong between the keys sent and those the host read, naming
// the first key that did not arrive as sent; empty when all did.
std::string Missing_key(const std::string& sent, const std::string& received) {
  if (received == sent) return {};
  size_t at = 0;
  while (at < sent.size() && at < received.size() && sent[at] == received[at]) ++at;
  std::ostringstream why;
  why << "the keys did not all arrive in order: " << received.size() << " of " << sent.size() << " arrived; ";
  if (at == sent.size()) {
    why << "after the last key came " << received.size() - at << " more";
  } else {
    why << "key " << at + 1 << " ('" << sent[at] << "') did not arrive";
    if (at < received.size()) why << ": '" << received[at] << "' came in its place";
  }
  return why.str();
}

std::string Read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  return read.str();
}

// The host's program: each round it says it is ready, reads `count` bytes
// raw into that round's file, and says it is done; it writes and says
// nothing more before the bench has seen the round done (it removes
// `done`). Each word is said alone on a cleared screen, so that a display
// that draws only what changed draws all of it.
std::string Paste_host_script(const std::string& folder, size_t count) {
  std::ostringstream script;
  script << "cd '" << folder << "'\nround=0\nwhile :; do\n  round=$((round + 1))\n  stty raw -echo\n"
         << "  printf '\\033[H\\033[2JREADY%d' $round; touch ready\n  head -c " << count << " > pasted$round\n"
         << "  rm -f ready; touch done; printf '\\033[H\\033[2JDONE%d' $round\n"
         << "  while [ -e done ]; do sleep 0.01; done\ndone\n";
  return script.str();
}

void PasteIntoAVtSession(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  const std::string keys = Paste_keys(count);
  const std::string folder = qx::bench::Bench_root();
  if (folder.empty() || access("/usr/sbin/telnetd", X_OK) != 0) {
    state.SkipWithError("telnetd is not installed (apt-get install inetutils-telnetd)");
    return;
  }
  qx::bench::TelnetdHost host;
  host.program = folder + "/paste.sh";
  std::ofstream(host.program) << "#!/bin/sh\n" << Paste_host_script(folder, count);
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
    const std::string missing = Missing_key(keys, Read_file(folder + "/pasted" + std::to_string(runs + 1)));
    if (!missing.empty()) {
      state.SkipWithError(missing.c_str());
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

// A terminal program (the client, or telnet) on a pseudo-terminal, its
// host the paste host of one round after another.
class PasteRun {
 public:
  explicit PasteRun(benchmark::State& state) : client_(state) {}
  ~PasteRun() { Stop(); }

  // The client with its session connected to the paste host.
  bool Start_client(size_t count) {
    folder_ = qx::bench::Bench_root();
    if (!client_.Prepare({Paste_host_script(folder_, count)})) return false;
    Clock::time_point exec;
    if (!client_.Exec(exec)) return false;
    usingClient_ = true;
    return true;
  }

  // telnet on a terminal of its own, to a host of the same script.
  bool Start_telnet(size_t count) {
    if (access("/usr/bin/telnet", X_OK) != 0) return client_.Fail("telnet is not installed (apt-get install inetutils-telnet)");
    folder_ = qx::bench::Bench_root();
    host_.program = folder_ + "/paste-peer.sh";
    if (folder_.empty() || !Write_script(host_.program, count) || !host_.Listen()) return client_.Fail("no host");
    winsize size{};
    size.ws_row = 26;
    size.ws_col = 82;
    telnet_ = forkpty(&terminal_, nullptr, nullptr, &size);
    if (telnet_ == 0) {
      setenv("TERM", "xterm", 1);
      const std::string port = std::to_string(host_.port);
      execl("/usr/bin/telnet", "telnet", "127.0.0.1", port.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return telnet_ > 0 || client_.Fail("no pseudo-terminal");
  }

  // One round: waits for the host's READY, writes the keys, and waits for
  // its DONE; the time from the first byte written, or below 0 on failure.
  double Round(int round, const std::string& keys) {
    std::filesystem::remove(folder_ + "/done");
    const std::string ready = "READY" + std::to_string(round), done = "DONE" + std::to_string(round);
    if (usingClient_) {
      if (!client_.Wait_for(ready)) return -1;
      const Clock::time_point start = Clock::now();
      Clock::time_point seen;
      if (!client_.Type_then_wait_for(keys, done, &seen)) return -1;
      return std::chrono::duration<double>(seen - start).count();
    }
    if (!Pump(ready, nullptr)) return -1;
    const Clock::time_point start = Clock::now();
    if (!Pump(done, &keys)) return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  std::string Pasted(int round) const { return Read_file(folder_ + "/pasted" + std::to_string(round)); }

 private:
  bool Write_script(const std::string& path, size_t count) {
    std::ofstream(path) << "#!/bin/sh\n" << Paste_host_script(folder_, count);
    return chmod(path.c_str(), 0755) == 0;
  }

  // telnet's terminal read (its host's connection taken) until the text
  // shows, writing `typing` as the terminal takes it.
  bool Pump(const std::string& text, const std::string* typing) {
    const Clock::time_point until = Clock::now() + std::chrono::seconds(20);
    size_t typed = 0;
    for (;;) {
      const bool more = typing && typed < typing->size();
      pollfd watched[2] = {{terminal_, static_cast<short>(POLLIN | (more ? POLLOUT : 0)), 0},
                           {host_.listener, POLLIN, 0}};
      if (Clock::now() > until) return client_.Fail("telnet showed no " + text);
      if (poll(watched, 2, 100) <= 0) continue;
      if (watched[1].revents & POLLIN) host_.Accept("/usr/sbin/telnetd");
      if (more && (watched[0].revents & POLLOUT)) {
        const ssize_t put = write(terminal_, typing->data() + typed, typing->size() - typed);
        if (put > 0) typed += static_cast<size_t>(put);
      }
      if (!(watched[0].revents & (POLLIN | POLLHUP))) continue;
      char buffer[65536];
      const ssize_t got = read(terminal_, buffer, sizeof buffer);
      if (got <= 0) return client_.Fail("telnet ended");
      const size_t from = output_.size() > text.size() ? output_.size() - text.size() : 0;
      output_.append(buffer, static_cast<size_t>(got));
      if (output_.find(text, from) != std::string::npos && !(typing && typed < typing->size())) return true;
    }
  }

  void Stop() {
    if (telnet_ > 0) {
      kill(telnet_, SIGKILL);
      waitpid(telnet_, nullptr, 0);
    }
    telnet_ = -1;
    if (terminal_ >= 0) close(terminal_);
    terminal_ = -1;
    host_.Stop();
  }

  qx::bench::ClientRun client_;
  qx::bench::TelnetdHost host_;
  std::string folder_, output_;
  bool usingClient_ = false;
  pid_t telnet_ = -1;
  int terminal_ = -1;
};

void Paste_through_a_terminal(benchmark::State& state, bool client) {
  const size_t count = static_cast<size_t>(state.range(0));
  const std::string keys = Paste_keys(count);
  PasteRun run(state);
  if (!(client ? run.Start_client(count) : run.Start_telnet(count))) return;
  double sum = 0;
  int round = 0;
  for (auto _ : state) {
    ++round;
    const double seconds = run.Round(round, keys);
    if (seconds < 0) break;
    const std::string missing = Missing_key(keys, run.Pasted(round));
    if (!missing.empty()) {
      state.SkipWithError(missing.c_str());
      break;
    }
    state.SetIterationTime(seconds);
    sum += seconds * 1000;
  }
  if (round > 0) state.counters["paste_ms"] = sum / round;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}

void PasteThroughTheTextDisplay(benchmark::State& state) { Paste_through_a_terminal(state, true); }
void PasteThroughTelnet(benchmark::State& state) { Paste_through_a_terminal(state, false); }
BENCHMARK(PasteThroughTheTextDisplay)->Arg(10000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PasteThroughTelnet)->Arg(10000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
