// The echo a person sees: a key typed into a VT session's terminal and
// timed until the host's echo of it is on the terminal, against Debian's
// telnet client typed the same way in the same harness. Each side runs on
// a pseudo-terminal of its own (the client on its text display); the bench
// writes the key to the terminal as a person's keyboard does and stops the
// clock at the read of the terminal output that holds the key's character.
// The hosts are Debian's telnetd on loopback (one a session), whose
// terminal echoes what it reads, as a shell's prompt does.
//
// Loads (the second argument):
//   0 idle      one session; its host only echoes
//   1 busy      four sessions whose hosts each write a line every 5 ms,
//               session 1's host echoing besides
//   2 flood     session 2's host writes without pause (in the
//               background); session 1's host only echoes
// The peer (first argument 1) runs one telnet a session, each on its own
// terminal, all read by the bench; keys go to the first.
//
// FieldEchoSeen3270 and FieldEchoSeen5250 type into a field (the client's
// own echo), and VtEchoSeenOnSdl presses keys on an Xvfb desktop and looks at the sdl
// window's pixels (see bench/README.md).
//
// Counters: echo_p50_ms, echo_p90_ms, echo_p99_ms, echo_max_ms over the
// keys whose echo came; `missed`, keys whose echo did not show within 5 s;
// `load`, the machine's one-minute load at the start.
// Whole-process benchmark only.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <random>
#include <sstream>
#include <thread>

#include "bench/client_run.h"
#include "bench/tn3270_host.h"
#ifdef QX_BENCH_WITH_X
#include <set>
#include <string_view>

#include "tests/platform/display/outside_programs.h"
#include "tests/platform/display/x_client.h"
#endif
#include "client/runtime/app_messages.h"
#include "platform/window/window.h"

namespace {

using qx::bench::Clock;
using qx::bench::Ms;

// Characters neither the hosts' lines, the terminals' control sequences
// nor the client's own texts hold.
constexpr char kKeys[] = "qzjv";
constexpr int kSessions = 4;
constexpr auto kEchoWait = std::chrono::seconds(5);

enum Load { kIdle = 0, kBusy = 1, kFloodElsewhere = 2 };

const char kStream[] =
    "exec python3 -u -c 'import time\ni = 0\nwhile True:\n"
    "    print(\"%09d 0123456789 0123456789 0123456789 0123456789 012345\" % i, flush=True)\n"
    "    i += 1\n    time.sleep(0.005)\n'\n";
const char kFlood[] = "exec yes '0123456789 0123456789 0123456789 0123456789 0123456789 01234567'\n";

// Session `session`'s host program under `load`. The first session's
// host says it is ready, then its terminal echoes what comes.
std::string Host_script(int session, Load load) {
  if (session > 0) return load == kBusy ? kStream : load == kFloodElsewhere && session == 1 ? kFlood : "";
  std::string script = "printf 'ready>'\n";
  if (load == kBusy) return script + "cat <&0 >/dev/null &\n" + kStream;
  return script + "exec cat >/dev/null\n";
}

int Sessions(Load load) { return load == kIdle ? 1 : load == kFloodElsewhere ? 2 : kSessions; }

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
  return values[at];
}

// The terminals of one side: the first takes the keys; every one is read
// (and dropped) so that none holds its program up. The hosts' listeners
// are served meanwhile.
class Terminals {
 public:
  Terminals(std::vector<qx::bench::TelnetdHost>& hosts, std::vector<int> terminals)
      : hosts_(hosts), terminals_(std::move(terminals)) {}

  // Reads for up to `wait`; false when the first terminal has ended.
  bool Pump(std::chrono::milliseconds wait) {
    std::vector<pollfd> watched;
    for (int terminal : terminals_) watched.push_back({terminal, POLLIN, 0});
    for (qx::bench::TelnetdHost& host : hosts_) watched.push_back({host.listener, POLLIN, 0});
    if (poll(watched.data(), watched.size(), static_cast<int>(wait.count())) <= 0) return true;
    for (size_t i = 0; i < hosts_.size(); ++i)
      if (watched[terminals_.size() + i].revents & POLLIN) hosts_[i].Accept("/usr/sbin/telnetd");
    char buffer[65536];
    for (size_t i = 0; i < terminals_.size(); ++i) {
      if (!(watched[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t got = read(terminals_[i], buffer, sizeof buffer);
      if (got <= 0 && i == 0) return false;
      if (got > 0 && i == 0) output_.append(buffer, static_cast<size_t>(got));
    }
    if (output_.size() > (1u << 20)) output_.erase(0, output_.size() - 4096);
    return true;
  }

  bool Wait_for(const std::string& text, std::chrono::seconds limit) {
    const Clock::time_point until = Clock::now() + limit;
    while (output_.find(text) == std::string::npos)
      if (Clock::now() > until || !Pump(std::chrono::milliseconds(20))) return false;
    return true;
  }

  void Settle(std::chrono::milliseconds time) {
    const Clock::time_point until = Clock::now() + time;
    while (Clock::now() < until && Pump(std::chrono::milliseconds(5))) {
    }
  }

  // The end of what the first terminal showed, for a failure's message.
  std::string Tail() const {
    if (const char* dump = getenv("QX_BENCH_DUMP")) std::ofstream(dump, std::ios::binary) << output_;
    return output_.substr(output_.size() > 400 ? output_.size() - 400 : 0);
  }

  bool Connected(size_t hosts) const {
    for (size_t i = 0; i < hosts; ++i)
      if (hosts_[i].servers.empty()) return false;
    return true;
  }

  // Types `count` keys, each a random 40-140 ms after the echo of the one
  // before (so that no key keeps step with a timer of either side).
  // `capitals`: the echo shows the key's capital letter.
  // `back`: written once each echo has shown (not timed).
  void Type(int count, std::vector<double>& echoes, int& missed, bool capitals = false, const std::string& back = "") {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause(40, 140);
    for (int i = 0; i < count; ++i) {
      Settle(std::chrono::milliseconds(pause(random)));
      const char key = kKeys[i % (sizeof kKeys - 1)];
      output_.clear();
      const Clock::time_point typed = Clock::now();
      if (write(terminals_[0], &key, 1) != 1) return;
      const char shown = capitals ? static_cast<char>(key - 'a' + 'A') : key;
      bool seen = false;
      while (!seen && Clock::now() - typed < kEchoWait) {
        if (!Pump(std::chrono::milliseconds(50))) return;
        seen = output_.find(shown) != std::string::npos;
      }
      if (seen) echoes.push_back(Ms(typed, Clock::now()));
      else ++missed;
      if (!back.empty() && write(terminals_[0], back.data(), back.size()) != static_cast<ssize_t>(back.size())) return;
    }
  }

 private:
  std::vector<qx::bench::TelnetdHost>& hosts_;
  std::vector<int> terminals_;
  std::string output_;
};

void Report(benchmark::State& state, const std::vector<double>& echoes, int missed, double load) {
  state.counters["keys"] = static_cast<double>(echoes.size());
  state.counters["missed"] = missed;
  state.counters["echo_p50_ms"] = Percentile(echoes, 0.50);
  state.counters["echo_p90_ms"] = Percentile(echoes, 0.90);
  state.counters["echo_p99_ms"] = Percentile(echoes, 0.99);
  state.counters["echo_max_ms"] = Percentile(echoes, 1.0);
  state.counters["load"] = load;
}

double Load_now() {
  double load[1] = {-1};
  getloadavg(load, 1);
  return load[0];
}

// Arguments: the side (0 the client, 1 telnet), the load, the keys.
void VtEchoSeen(benchmark::State& state) {
  const bool telnet = state.range(0) != 0;
  const Load load = static_cast<Load>(state.range(1));
  const int keys = static_cast<int>(state.range(2));
  const int sessions = Sessions(load);
  for (auto _ : state) {
    const double machineLoad = Load_now();
    std::vector<std::string> scripts;
    for (int i = 0; i < sessions; ++i) scripts.push_back(Host_script(i, load));
    qx::bench::ClientRun run(state);
    if (!run.Prepare(scripts)) return;
    std::vector<int> terminals;
    std::vector<pid_t> telnets;
    if (telnet) {
      if (access("/usr/bin/telnet", X_OK) != 0) {
        state.SkipWithError("telnet is not installed (apt-get install inetutils-telnet)");
        return;
      }
      for (int i = 0; i < sessions; ++i) {
        int terminal = -1;
        telnets.push_back(qx::bench::Start_telnet(run.Hosts()[static_cast<size_t>(i)].port, &terminal));
        terminals.push_back(terminal);
      }
    } else {
      Clock::time_point exec;
      if (!run.Exec(exec)) return;
      terminals.push_back(run.Terminal());
    }
    Terminals side(run.Hosts(), terminals);
    bool ready = side.Wait_for("ready>", std::chrono::seconds(30));
    if (ready && !telnet) {
      // Sessions 2 on connect when they are first shown; session 1 is
      // shown again for the keys.
      HWND window = FindWindowW(u"Sablirox", nullptr);
      for (int i = 1; window && i <= sessions; ++i) {
        PostMessageW(window, WM_COMMAND, kCmdSessionFirst + i % sessions, 0);
        side.Settle(std::chrono::milliseconds(700));
      }
      ready = window != nullptr;
    }
    side.Settle(std::chrono::milliseconds(1000));
    if (!ready || !side.Connected(static_cast<size_t>(sessions))) {
      state.SkipWithError("the sessions did not all connect and show the host's prompt");
    } else {
      std::vector<double> echoes;
      int missed = 0;
      side.Type(keys, echoes, missed);
      Report(state, echoes, missed, machineLoad);
    }
    for (size_t i = 0; i < telnets.size(); ++i) {
      kill(telnets[i], SIGKILL);
      waitpid(telnets[i], nullptr, 0);
      close(terminals[i]);
    }
  }
}
BENCHMARK(VtEchoSeen)
    ->ArgNames({"telnet", "load", "keys"})
    ->Args({0, kIdle, 60})
    ->Args({1, kIdle, 60})
    ->Args({0, kBusy, 60})
    ->Args({1, kBusy, 60})
    ->Args({0, kFloodElsewhere, 60})
    ->Args({1, kFloodElsewhere, 60})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The field's own host flooding: it writes a count into the last row's
// protected end, record after record, as fast as the client takes them.
void Count_into_the_last_row(qx::bench::Tn3270Host& host, const std::atomic<bool>& stopping) {
  for (unsigned long count = 0; !stopping; ++count) {
    std::string write = "\xF1\xC2\x11" + qx::bench::Address_3270(23 * 80 + 71);
    for (unsigned long rest = count, i = 0; i < 8; ++i, rest /= 10) write += static_cast<char>(0xF0 + rest % 10);
    if (!host.Send_all(write + "\xFF\xEF")) return;
  }
}

// The recorded 5250 host of the tests (tests/peers/replay.py serving
// tests/fixtures/tn5250/login.yml): its sign-on screen, the cursor in the
// user field (ten columns, shown in capitals), waiting for the person as
// long as a bench takes.
class Replay5250Host {
 public:
  ~Replay5250Host() { Stop(); }
  bool Start() {
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool bound = probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (probe >= 0) close(probe);
    if (!bound) return false;
    port_ = ntohs(address.sin_port);
    const std::string port = std::to_string(port_);
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl("/usr/bin/python3", "python3", QX_SOURCE_DIR "/tests/peers/replay.py",
            QX_SOURCE_DIR "/tests/fixtures/tn5250/login.yml", port.c_str(), "--patience", "600",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // It serves one connection: listening is read from the kernel's table,
    // not tried.
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, ":%04X", port_);
    for (int i = 0; pid_ > 0 && i < 1500; ++i) {
      std::ifstream table("/proc/net/tcp");
      for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0 && state == "0A") return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  unsigned short Port() const { return port_; }
  bool Screen_sent() const { return pid_ > 0; }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  unsigned short port_ = 0;
  pid_t pid_ = -1;
};


// Keys typed into a 3270 or 5250 field (its own echo, drawn by the
// client), idle (argument 0), while session 2's VT host floods in the
// background (1), or while the field's own 3270 host floods (2). The 3270
// field shows typed letters in capitals.
void FieldEchoSeen(benchmark::State& state, bool is5250) {
  const bool flood = state.range(0) == 1;
  const int keys = static_cast<int>(state.range(1));
  for (auto _ : state) {
    const double machineLoad = Load_now();
    qx::bench::ClientRun run(state);
    qx::bench::Tn3270Host host3270(state.range(0) == 2 ? Count_into_the_last_row : qx::bench::Tn3270Host::After{});
    Replay5250Host host5250;
    std::vector<std::string> scripts = {"exec sleep 600\n"};
    if (flood) scripts.push_back(kFlood);
    if (!run.Prepare(scripts) || !(is5250 ? host5250.Start() : host3270.Listen())) return;
    const unsigned short port = is5250 ? host5250.Port() : host3270.Port();
    {
      std::ofstream profiles(run.Root() + "/device/Program Files/Sablirox/Config/profiles.dat");
      profiles << "[profile]\r\nserver_ip_address=127.0.0.1\r\nserver_alias_name=Host1\r\nport_number="
               << port << "\r\ntelnet_terminal_type=" << (is5250 ? "IBM-3179-2" : "IBM-3278-2")
               << "\r\nnAutoLaunchSession=1\r\n";
      if (flood)
        profiles << "[profile]\r\nserver_ip_address=127.0.0.1\r\nserver_alias_name=Host2\r\nport_number="
                 << run.Hosts()[1].port << "\r\ntelnet_terminal_type=VT220\r\nnAutoLaunchSession=2\r\n";
    }
    Clock::time_point exec;
    if (!run.Exec(exec)) return;
    Terminals side(run.Hosts(), {run.Terminal()});
    bool ready = side.Wait_for(is5250 ? "TESTSYS" : "INPUT:", std::chrono::seconds(30));
    if (ready && flood) {
      HWND window = FindWindowW(u"Sablirox", nullptr);
      PostMessageW(window, WM_COMMAND, kCmdSessionFirst + 1, 0);
      side.Settle(std::chrono::milliseconds(1000));
      PostMessageW(window, WM_COMMAND, kCmdSessionFirst, 0);
      ready = window != nullptr && !run.Hosts()[1].servers.empty();
    }
    side.Settle(std::chrono::milliseconds(1000));
    if (!ready) {
      state.SkipWithError(("the field's screen did not show (sent: " + std::to_string(is5250 ? host5250.Screen_sent() : host3270.Screen_sent()) +
                           "); the terminal showed: " + side.Tail())
                              .c_str());
      continue;
    }
    std::vector<double> echoes;
    int missed = 0;
    // The 5250 user field is ten columns: each key is taken back (the
    // cursor left) once its echo showed, so that the next overwrites it.
    side.Type(keys, echoes, missed, true, is5250 ? "\x7f" : "");
    Report(state, echoes, missed, machineLoad);
  }
}
void FieldEchoSeen3270(benchmark::State& state) { FieldEchoSeen(state, false); }
void FieldEchoSeen5250(benchmark::State& state) { FieldEchoSeen(state, true); }
BENCHMARK(FieldEchoSeen3270)
    ->ArgNames({"flood", "keys"})
    ->Args({0, 60})
    ->Args({1, 60})
    ->Args({2, 60})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FieldEchoSeen5250)
    ->ArgNames({"flood", "keys"})
    ->Args({0, 60})
    ->Args({1, 60})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

#ifdef QX_BENCH_WITH_X
// The window's pixels as the desktop holds them, raw.
std::string Pixels(Display* x, Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(x, window, &attributes)) return {};
  XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return {};
  std::string pixels(image->data, static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height));
  XDestroyImage(image);
  return pixels;
}

// Keys typed into a VT session on the sdl display under Xvfb: each key
// pressed on the desktop (XTest), so that it reaches the client through
// SDL's event queue, and timed until the window's pixels show something
// the window did not show before it (its cursor blinking aside: every
// picture of the window over two blinks before the key counts as shown
// before). Idle (argument 0) or while session 2's host floods (2).
void VtEchoSeenOnSdl(benchmark::State& state) {
  const Load load = static_cast<Load>(state.range(0));
  const int keys = static_cast<int>(state.range(1));
  for (auto _ : state) {
    const double machineLoad = Load_now();
    qx::test::Xvfb desktop;
    std::string why;
    if (!desktop.Start(800, 600, why)) {
      state.SkipWithError(why.c_str());
      return;
    }
    setenv("DISPLAY", desktop.Name().c_str(), 1);
    setenv("QX_SCREEN", "640x480", 1);
    std::vector<std::string> scripts;
    for (int i = 0; i < Sessions(load); ++i) scripts.push_back(Host_script(i, load));
    qx::bench::ClientRun run(state);
    Clock::time_point exec;
    if (!run.Prepare(scripts) || !run.Exec(exec, "sdl")) return;
    Terminals side(run.Hosts(), {run.Terminal()});
    qx::test::XClient x;
    Window window = 0;
    const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < until && (!window || !side.Connected(1))) {
      side.Settle(std::chrono::milliseconds(100));
      if (!window && x.Get() == nullptr) x.Open(desktop.Name());
      if (x.Get()) window = x.Shown();
    }
    if (!window || !side.Connected(1)) {
      state.SkipWithError("the client's window did not show a connected session");
      return;
    }
    if (load == kFloodElsewhere) {
      HWND client = FindWindowW(u"Sablirox", nullptr);
      PostMessageW(client, WM_COMMAND, kCmdSessionFirst + 1, 0);
      side.Settle(std::chrono::milliseconds(1000));
      PostMessageW(client, WM_COMMAND, kCmdSessionFirst, 0);
    }
    side.Settle(std::chrono::milliseconds(2000));
    x.Focus(window);
    std::vector<double> echoes;
    int missed = 0;
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause(40, 140);
    for (int i = 0; i < keys; ++i) {
      std::set<std::string> before;
      const Clock::time_point looked = Clock::now() + std::chrono::milliseconds(1600 + pause(random));
      while (Clock::now() < looked) {
        before.insert(Pixels(x.Get(), window));
        side.Settle(std::chrono::milliseconds(20));
      }
      const KeySym key = static_cast<KeySym>(XK_a + (kKeys[i % (sizeof kKeys - 1)] - 'a'));
      const Clock::time_point typed = Clock::now();
      x.Tap(key);
      bool seen = false;
      while (!seen && Clock::now() - typed < kEchoWait) {
        seen = before.count(Pixels(x.Get(), window)) == 0;
        if (!seen) side.Pump(std::chrono::milliseconds(2));
      }
      if (seen) echoes.push_back(Ms(typed, Clock::now()));
      else ++missed;
    }
    Report(state, echoes, missed, machineLoad);
  }
}
BENCHMARK(VtEchoSeenOnSdl)
    ->ArgNames({"load", "keys"})
    ->Args({kIdle, 30})
    ->Args({kBusy, 30})
    ->Args({kFloodElsewhere, 30})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
