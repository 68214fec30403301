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
#ifdef QX_BENCH_WITH_X
#include "tests/platform/display/outside_programs.h"
#include "tests/platform/display/x_client.h"
#include <X11/XKBlib.h>
#endif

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

// The one-minute load average now.
double Load_now() {
  double load[1] = {-1};
  getloadavg(load, 1);
  return load[0];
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
    hosts_.resize(1);
    hosts_[0].program = folder_ + "/paste-peer.sh";
    if (folder_.empty() || !Write_script(hosts_[0].program, count) || !hosts_[0].Listen()) return client_.Fail("no host");
    telnet_ = qx::bench::Start_telnet(hosts_[0].port, &terminal_);
    return telnet_ > 0 || client_.Fail("no pseudo-terminal");
  }

  // One round: waits for the host's READY, writes the keys, and waits for
  // its DONE; the time from the first byte written, or below 0 on failure.
  double Round(int round, const std::string& keys) {
    std::filesystem::remove(folder_ + "/done");
    const std::string ready = "READY" + std::to_string(round), done = "DONE" + std::to_string(round);
    if (usingClient_) {
      if (!client_.Wait_for(ready)) return -1;
      qx::bench::Callgrind_dump(client_.Pid(), true);
      const Clock::time_point start = Clock::now();
      Clock::time_point seen;
      if (!client_.Type_then_wait_for(keys, done, &seen)) return -1;
      qx::bench::Callgrind_dump(client_.Pid());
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
    switch (qx::bench::Pump_terminal(terminal_, hosts_, text, typing, until, output_)) {
      case qx::bench::Pumped::kShown: return true;
      case qx::bench::Pumped::kEnded: return client_.Fail("telnet ended");
      case qx::bench::Pumped::kTimedOut: break;
    }
    return client_.Fail("telnet showed no " + text);
  }

  void Stop() {
    if (telnet_ > 0) {
      kill(telnet_, SIGKILL);
      waitpid(telnet_, nullptr, 0);
    }
    telnet_ = -1;
    if (terminal_ >= 0) close(terminal_);
    terminal_ = -1;
    for (qx::bench::TelnetdHost& host : hosts_) host.Stop();
  }

  qx::bench::ClientRun client_;
  std::vector<qx::bench::TelnetdHost> hosts_;  // telnet's one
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
  state.counters["load"] = Load_now();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}

#ifdef QX_BENCH_WITH_X
// The text's characters pressed on the desktop (XTest), Shift around each
// one its key types shifted, sent as fast as the desktop takes them.
void Press_text(Display* x, const std::string& text) {
  const KeyCode shift = XKeysymToKeycode(x, XK_Shift_L);
  for (char character : text) {
    const KeySym symbol = static_cast<KeySym>(static_cast<unsigned char>(character));
    const KeyCode key = XKeysymToKeycode(x, symbol);
    const bool shifted = XkbKeycodeToKeysym(x, key, 0, 0) != symbol;
    if (shifted) XTestFakeKeyEvent(x, shift, True, CurrentTime);
    XTestFakeKeyEvent(x, key, True, CurrentTime);
    XTestFakeKeyEvent(x, key, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(x, shift, False, CurrentTime);
  }
  XFlush(x);
}

// The client on the sdl display under Xvfb (640 x 480), the keys pressed on
// the desktop so that they reach it through SDL's event queue as key and
// text events, timed from the first key sent to the host's having them
// all (its `done`). No peer: telnet has no window to press keys at.
void PasteThroughTheSdlDisplay(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  const std::string keys = Paste_keys(count);
  qx::test::Xvfb desktop;
  std::string why;
  if (!desktop.Start(800, 600, why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  setenv("DISPLAY", desktop.Name().c_str(), 1);
  setenv("QX_SCREEN", "640x480", 1);
  const std::string folder = qx::bench::Bench_root();
  qx::bench::ClientRun run(state);
  Clock::time_point exec;
  if (!run.Prepare({Paste_host_script(folder, count)}) || !run.Exec(exec, "sdl")) return;
  qx::test::XClient x;
  Window window = 0;
  auto wait_for_file = [&](const std::string& file, int seconds) {
    const Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
    while (!std::filesystem::exists(folder + "/" + file))
      if (Clock::now() > until || !run.Serve(1)) return false;
    return true;
  };
  const Clock::time_point shown = Clock::now() + std::chrono::seconds(30);
  while (!window && Clock::now() < shown && run.Serve(100)) {
    if (!x.Get()) x.Open(desktop.Name());
    if (x.Get()) window = x.Shown();
  }
  if (!window) {
    state.SkipWithError("the client's window did not show");
    return;
  }
  if (!wait_for_file("ready", 30)) {
    state.SkipWithError("the client's window did not show a connected session");
    return;
  }
  // Not timed: the session shown and taking keys before the first.
  run.Serve(2000);
  x.Focus(window);
  run.Serve(200);
  double sum = 0;
  int round = 0;
  for (auto _ : state) {
    ++round;
    std::filesystem::remove(folder + "/done");
    if (!wait_for_file("ready", 20)) {
      state.SkipWithError("the host did not start its round");
      break;
    }
    qx::bench::Callgrind_dump(run.Pid(), true);
    const Clock::time_point start = Clock::now();
    Press_text(x.Get(), keys);
    if (!wait_for_file("done", qx::bench::ClientRun::Wait_ms() / 1000)) {
      const std::string missing = Missing_key(keys, Read_file(folder + "/pasted" + std::to_string(round)));
      state.SkipWithError(("the host did not have every key within the time: " + missing).c_str());
      break;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    qx::bench::Callgrind_dump(run.Pid());
    const std::string missing = Missing_key(keys, Read_file(folder + "/pasted" + std::to_string(round)));
    if (!missing.empty()) {
      state.SkipWithError(missing.c_str());
      break;
    }
    state.SetIterationTime(seconds);
    sum += seconds * 1000;
  }
  if (round > 0) state.counters["paste_ms"] = sum / round;
  state.counters["load"] = Load_now();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(PasteThroughTheSdlDisplay)->Arg(10000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

void PasteThroughTheTextDisplay(benchmark::State& state) { Paste_through_a_terminal(state, true); }
void PasteThroughTelnet(benchmark::State& state) { Paste_through_a_terminal(state, false); }
BENCHMARK(PasteThroughTheTextDisplay)->Arg(10000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PasteThroughTelnet)->Arg(10000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
