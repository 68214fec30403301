// The echo figure under load: the real client (Sablirox beside the bench
// program) on the text display of a pseudo-terminal with four VT sessions,
// each on a loopback host of the bench's own that streams lines without
// pause, while the session-monitor console (tests/peers/monitor_console.py)
// types numbered texts into the sessions round-robin, each text making its
// session the active one. A text's echo time runs from the bench's command
// to the console to the moment the text's bytes reach its own host's
// socket (what a host echoes starts there). The same run gives a host's
// flood drained beside them (FloodWhileTyping). Whole-process benchmark
// only.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "bench/client_run.h"

namespace {

using qx::bench::Clock;
using qx::bench::Ms;

constexpr int kSessions = 4;
constexpr char kPassword[] = "echo-bench";
constexpr auto kStreamEvery = std::chrono::milliseconds(5);

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Le(unsigned value, int size) {
  std::string out;
  for (int i = 0; i < size; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// A terminal configuration record: command, data length, subcommand, data.
std::string Config_record(int command, int subcommand, const std::string& data) {
  return std::string(1, static_cast<char>(command)) + static_cast<char>(data.size()) +
         static_cast<char>(subcommand) + data;
}

int Listen_loopback(unsigned short* port) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 4) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (listener >= 0) close(listener);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return listener;
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
  return values[at];
}

// A host of the bench: takes the client's connection, streams lines to it
// and keeps what it receives. A host given a flood writes that many bytes
// of full lines as fast as its socket takes them, then asks for the
// cursor's place (DSR): the client's report comes once it has parsed the
// whole flood.
struct StreamingHost {
  int listener = -1;
  int connection = -1;
  unsigned short port = 0;
  long line = 0;
  std::string received;
  std::string pending;  // stream bytes not yet taken by the socket
  Clock::time_point nextLine{};
  long floodLeft = 0;
  size_t reportFrom = std::string::npos;  // where the report may start in `received`
  Clock::time_point floodStart{}, floodEnd{};

  void Flood(long bytes, Clock::time_point now) {
    floodLeft = bytes;
    floodStart = now;
  }
  bool Flooding() const { return floodLeft > 0 || (reportFrom != std::string::npos && floodEnd == Clock::time_point{}); }

  void Stream(Clock::time_point now, int session) {
    if (connection < 0) return;
    if (Flooding()) {
      Flood_step(now);
      return;
    }
    while (now >= nextLine && pending.size() < 65536) {
      char text[96];
      std::snprintf(text, sizeof text, "session %d stream line %ld: the host keeps writing while keys come\r\n",
                    session + 1, line++);
      pending += text;
      nextLine += kStreamEvery;
    }
    if (pending.empty()) return;
    Send_pending();
  }

  void Send_pending() {
    while (!pending.empty()) {
      const ssize_t put = send(connection, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (put <= 0) return;
      pending.erase(0, static_cast<size_t>(put));
    }
  }

  void Flood_step(Clock::time_point now) {
    char text[96];
    while (floodLeft > 0 && pending.size() < (1u << 20)) {
      std::snprintf(text, sizeof text, "\x1b[3%dmflood line %9ld\x1b[m: what a cat of a long log writes, line by line %5ld\r\n",
                    static_cast<int>(line % 7 + 1), line, line % 99991);
      ++line;
      pending += text;
      floodLeft -= static_cast<long>(std::strlen(text));
    }
    if (floodLeft <= 0 && reportFrom == std::string::npos) {
      pending += "\x1b[6n";
      reportFrom = received.size();
    }
    Send_pending();
    if (reportFrom != std::string::npos && pending.empty() && floodEnd == Clock::time_point{} &&
        received.find('R', reportFrom) != std::string::npos &&
        received.find("\x1b[", reportFrom) != std::string::npos)
      floodEnd = now;
  }
};

class EchoRun {
 public:
  explicit EchoRun(benchmark::State& state) : state_(state) {}
  ~EchoRun() { Stop(); }
  EchoRun(const EchoRun&) = delete;
  EchoRun& operator=(const EchoRun&) = delete;

  bool Prepare(bool keyboardShown) {
    const std::string bin = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    client_ = bin + "/Sablirox";
    if (access("/usr/bin/python3", X_OK) != 0) return Fail("python3 is not installed");
    root_ = qx::bench::Bench_root();
    if (root_.empty()) return Fail("no temporary folder");
    if (!qx::bench::Install_device(root_, bin)) return Fail("scripts/install-device-files failed");
    const std::string config = root_ + "/device/Program Files/Sablirox/Config";
    std::filesystem::create_directories(config);
    std::ofstream profiles(config + "/profiles.dat");
    for (int i = 0; i < kSessions; ++i) {
      hosts_[i].listener = Listen_loopback(&hosts_[i].port);
      if (hosts_[i].listener < 0) return Fail("no loopback port");
      profiles << "[profile]\r\nserver_ip_address=127.0.0.1\r\nserver_alias_name=Host" << i + 1
               << "\r\nport_number=" << hosts_[i].port << "\r\ntelnet_terminal_type=VT220\r\nnAutoLaunchSession="
               << i + 1 << "\r\n";
    }
    // The monitor's port is chosen here and given to the client: a short
    // window in which another program could take it, acceptable for a
    // bench run by hand.
    const int probe = Listen_loopback(&monitorPort_);
    if (probe < 0) return Fail("no loopback port");
    close(probe);
    std::string records = Config_record(0, 227, std::string(kPassword) + '\0') +
                          Config_record(0, 229, Le(monitorPort_, 2));
    if (keyboardShown) records += Config_record(9, 14, std::string(1, '\1'));
    char length[8];
    std::snprintf(length, sizeof length, "%05zu", records.size());
    std::ofstream(config + "/TERMCFG.BIN", std::ios::binary)
        << "TERMINAL CONFIG FILE - VERSION 1.01 \x1A" << length << records;
    return true;
  }

  bool Start() {
    pid_ = qx::bench::Start_client_on_pty(client_, &terminal_);
    if (pid_ < 0) return Fail("no pseudo-terminal");
    // Session 1 starts connected; each other session connects when the
    // console first makes it active. Then a second for the start to settle.
    if (!Wait_connected(0) || !Start_console()) return false;
    for (int i = 1; i < kSessions; ++i) {
      std::string answer;
      if (!Ask("send 41 " + std::to_string(i) + " 0000", &answer) || !Wait_connected(i)) return false;
    }
    const Clock::time_point settled = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < settled) Pump(std::chrono::milliseconds(20));
    return true;
  }

  // Types `texts` numbered texts round-robin, one every `interval`, while
  // the hosts stream; fills the echo times of the texts that arrived.
  bool Type(int texts, std::chrono::milliseconds interval) {
    const double cpuBefore = qx::bench::Cpu_ms(pid_);
    const Clock::time_point start = Clock::now();
    Clock::time_point next = start;
    int typed = 0;
    std::map<int, Clock::time_point> waiting;
    Clock::time_point lastSent = start;
    while (typed < texts || !waiting.empty()) {
      const Clock::time_point now = Clock::now();
      if (typed == texts && now - lastSent > std::chrono::seconds(10)) break;
      if (typed < texts && now >= next) {
        if (!Send_text(typed, typed % kSessions, waiting, &lastSent)) return false;
        ++typed;
        next += interval;
      }
      Pump(std::chrono::milliseconds(1));
      Take_arrived(waiting, [](int number) { return number % kSessions; });
    }
    lost_ = static_cast<int>(waiting.size());
    typingCpu_ = qx::bench::Cpu_ms(pid_) - cpuBefore;
    typingWall_ = Ms(start, Clock::now());
    return true;
  }

  // Session 1's host floods `bytes` while, with `typing`, a text goes
  // every `interval` to sessions 2, 3, 4 in turn; true once the client has
  // parsed the flood (its cursor report came) and every text arrived or
  // was given up 10 s after the last. Fills the flood's time and the
  // texts' echo times.
  bool Flood(long bytes, std::chrono::milliseconds interval, bool typing) {
    std::string answer;
    if (!typing && !Ask("send 41 0 0000", &answer)) return Fail("session 1 could not be made the active one");
    const double cpuBefore = qx::bench::Cpu_ms(pid_);
    const Clock::time_point start = Clock::now();
    StreamingHost& flooding = hosts_[0];
    flooding.Flood(bytes, start);
    Clock::time_point next = start, lastSent = start;
    int typed = 0;
    std::map<int, Clock::time_point> waiting;
    for (;;) {
      const Clock::time_point now = Clock::now();
      const bool flooded = !flooding.Flooding();
      if (flooded && (waiting.empty() || now - lastSent > std::chrono::seconds(10))) break;
      if (now - start > std::chrono::minutes(5)) return Fail("the flood did not end within 5 minutes");
      if (clientEnded_) return Fail("the client ended");
      if (typing && !flooded && now >= next) {
        if (!Send_text(typed, 1 + typed % (kSessions - 1), waiting, &lastSent)) return false;
        ++typed;
        next += interval;
      }
      Pump(std::chrono::milliseconds(1));
      Take_arrived(waiting, [](int number) { return 1 + number % (kSessions - 1); });
    }
    lost_ = static_cast<int>(waiting.size());
    typingCpu_ = qx::bench::Cpu_ms(pid_) - cpuBefore;
    typingWall_ = Ms(start, Clock::now());
    floodMs_ = Ms(flooding.floodStart, flooding.floodEnd);
    return true;
  }
  double Flood_ms() const { return floodMs_; }

  const std::vector<double>& Echoes() const { return echoes_; }
  int Lost() const { return lost_; }
  int Misdirected() const { return misdirected_; }
  double Cpu_share() const { return typingWall_ > 0 ? typingCpu_ / typingWall_ : -1; }

  bool Fail(const std::string& why) {
    state_.SkipWithError(why.c_str());
    return false;
  }

 private:
  static std::string Text(int number) { return "<" + std::to_string(number) + ">"; }

  // The console types text `number` into `session`; it waits from now.
  bool Send_text(int number, int session, std::map<int, Clock::time_point>& waiting, Clock::time_point* sent) {
    const std::string text = Text(number);
    if (!Console("send 84 " + std::to_string(session) + " " + Hex(Le(static_cast<unsigned>(text.size()), 4) + text)))
      return false;
    waiting[number] = *sent = Clock::now();
    return true;
  }

  // The texts of `waiting` that reached a host leave it with their echo
  // times kept; one at another host than its session's (`sessionOf` its
  // number) counts as misdirected.
  template <class SessionOf>
  void Take_arrived(std::map<int, Clock::time_point>& waiting, SessionOf sessionOf) {
    for (auto it = waiting.begin(); it != waiting.end();) {
      const std::string text = Text(it->first);
      int at = -1;
      for (int i = 0; i < kSessions; ++i)
        if (hosts_[i].received.find(text) != std::string::npos) at = i;
      if (at < 0) {
        ++it;
        continue;
      }
      if (at != sessionOf(it->first)) ++misdirected_;
      echoes_.push_back(Ms(it->second, arrival_[at]));
      it = waiting.erase(it);
    }
  }

  bool Wait_connected(int session) {
    const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
    while (hosts_[session].connection < 0) {
      if (Clock::now() > until || clientEnded_)
        return Fail("session " + std::to_string(session + 1) + " did not connect within 30 s; the terminal showed: " +
                    output_.substr(output_.size() > 600 ? output_.size() - 600 : 0));
      Pump(std::chrono::milliseconds(20));
    }
    return true;
  }

  // One round: hosts accept and stream, what the client writes to its
  // terminal and the console's answers are read (and dropped).
  void Pump(std::chrono::milliseconds wait) {
    std::vector<pollfd> watched;
    watched.push_back({terminal_, POLLIN, 0});
    watched.push_back({control_, POLLIN, 0});
    for (StreamingHost& host : hosts_)
      watched.push_back({host.connection >= 0 ? host.connection : host.listener, POLLIN, 0});
    poll(watched.data(), watched.size(), static_cast<int>(wait.count()));
    const Clock::time_point now = Clock::now();
    char buffer[65536];
    if (watched[0].revents & (POLLIN | POLLHUP)) {
      const ssize_t got = read(terminal_, buffer, sizeof buffer);
      if (got <= 0) clientEnded_ = true;
      // Only the tail is kept, for a failure's message.
      if (got > 0) output_.append(buffer, static_cast<size_t>(got));
      if (output_.size() > 4096) output_.erase(0, output_.size() - 2048);
    }
    if (control_ >= 0 && (watched[1].revents & POLLIN)) (void)!read(control_, buffer, sizeof buffer);
    for (int i = 0; i < kSessions; ++i) {
      StreamingHost& host = hosts_[i];
      if (watched[2 + i].revents & POLLIN) {
        if (host.connection < 0) {
          host.connection = accept4(host.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
          host.nextLine = now;
        } else {
          const ssize_t got = recv(host.connection, buffer, sizeof buffer, MSG_DONTWAIT);
          if (got > 0) {
            host.received.append(buffer, static_cast<size_t>(got));
            arrival_[i] = now;
          }
        }
      }
      host.Stream(now, i);
    }
  }

  bool Start_console() {
    int out[2];
    if (pipe(out) != 0) return Fail("no pipe");
    console_ = fork();
    if (console_ == 0) {
      dup2(out[1], 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      const std::string script = std::string(QX_SOURCE_DIR) + "/tests/peers/monitor_console.py";
      const std::string header = std::string(QX_SOURCE_DIR) + "/client/net/monitor_protocol.h";
      execl("/usr/bin/python3", "python3", script.c_str(), "0", header.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    char said[64] = {};
    size_t length = 0;
    while (length < sizeof said - 1 && !std::strchr(said, '\n')) {
      const ssize_t got = read(out[0], said + length, sizeof said - 1 - length);
      if (got <= 0) break;
      length += static_cast<size_t>(got);
    }
    close(out[0]);
    unsigned port = 0;
    if (std::sscanf(said, "ready %u", &port) != 1) return Fail("the console never said its port");
    control_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(control_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      return Fail("no connection to the console");
    std::string answer;
    if (!Ask("connect " + std::to_string(monitorPort_), &answer) || answer.find("\"ok\": true") == std::string::npos)
      return Fail("the console could not connect to the client: " + answer);
    if (!Ask(std::string("login ") + kPassword, &answer) || answer.find("\"code\": 1") == std::string::npos)
      return Fail("the console's login failed: " + answer);
    // Remote control: the console's texts are honoured.
    return Ask("send 20 0 " + Hex(Le(1, 4)), &answer);
  }

  // A console command whose answer is read (and the hosts served) before
  // the next.
  bool Ask(const std::string& command, std::string* answer) {
    const std::string line = command + "\n";
    if (write(control_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
    answer->clear();
    const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
    while (answer->find('\n') == std::string::npos && Clock::now() < until) {
      pollfd one{control_, POLLIN, 0};
      if (poll(&one, 1, 5) > 0) {
        char buffer[4096];
        const ssize_t got = read(control_, buffer, sizeof buffer);
        if (got <= 0) return false;
        answer->append(buffer, static_cast<size_t>(got));
      }
      const int saved = control_;
      control_ = -1;  // the answer is read here, not dropped by the pump
      Pump(std::chrono::milliseconds(0));
      control_ = saved;
    }
    return answer->find('\n') != std::string::npos;
  }

  // A command whose answer the pump drops.
  bool Console(const std::string& command) {
    const std::string line = command + "\n";
    if (clientEnded_) return Fail("the client ended");
    return write(control_, line.data(), line.size()) == static_cast<ssize_t>(line.size()) || Fail("console gone");
  }

  void Stop() {
    if (control_ >= 0) close(control_);
    control_ = -1;
    for (pid_t* pid : {&console_, &pid_}) {
      if (*pid > 0) {
        kill(*pid, SIGKILL);
        waitpid(*pid, nullptr, 0);
        *pid = -1;
      }
    }
    if (terminal_ >= 0) close(terminal_);
    terminal_ = -1;
    for (StreamingHost& host : hosts_) {
      if (host.connection >= 0) close(host.connection);
      if (host.listener >= 0) close(host.listener);
      host.connection = host.listener = -1;
    }
    if (!root_.empty()) std::filesystem::remove_all(root_ + "/device");
  }

  benchmark::State& state_;
  std::string client_, root_, output_;
  StreamingHost hosts_[kSessions];
  Clock::time_point arrival_[kSessions]{};
  std::vector<double> echoes_;
  unsigned short monitorPort_ = 0;
  int lost_ = 0, misdirected_ = 0;
  double typingCpu_ = 0, typingWall_ = 0, floodMs_ = 0;
  bool clientEnded_ = false;
  int terminal_ = -1, control_ = -1;
  pid_t pid_ = -1, console_ = -1;
};

void Report_echoes(benchmark::State& state, const EchoRun& run) {
  const std::vector<double>& echoes = run.Echoes();
  state.counters["texts"] = static_cast<double>(echoes.size());
  state.counters["lost"] = run.Lost();
  state.counters["misdirected"] = run.Misdirected();
  state.counters["echo_p50_ms"] = Percentile(echoes, 0.50);
  state.counters["echo_p95_ms"] = Percentile(echoes, 0.95);
  state.counters["echo_p99_ms"] = Percentile(echoes, 0.99);
  state.counters["echo_max_ms"] = Percentile(echoes, 1.0);
  state.counters["client_cpu_share"] = run.Cpu_share();
}

// Arguments: the texts typed, the milliseconds between two texts, and
// whether the on-screen keyboard is shown (1) or not (0).
void ConsoleTypingIntoFourStreamingSessions(benchmark::State& state) {
  for (auto _ : state) {
    EchoRun run(state);
    if (!run.Prepare(state.range(2) != 0) || !run.Start() ||
        !run.Type(static_cast<int>(state.range(0)), std::chrono::milliseconds(state.range(1))))
      return;
    Report_echoes(state, run);
  }
}
BENCHMARK(ConsoleTypingIntoFourStreamingSessions)
    ->Args({200, 250, 1})
    ->Args({400, 50, 0})
    ->Args({400, 50, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A host's flood drained while the other sessions stream and take texts:
// session 1's host writes the flood (MB, the first argument) as fast as
// the client reads it. With texts (the second argument their spacing in
// ms, 0 for none) the console types into sessions 2 to 4 in turn, each
// text making its session the active one, so that session 1 floods in the
// background; without, session 1 is the one shown. Counters: `flood_mb_s`,
// the flood's bytes over the time from its first byte to the client's
// report of the cursor asked for after it; the texts' echo times as above
// and the client's CPU share over the flood.
void FloodWhileTyping(benchmark::State& state) {
  const long bytes = static_cast<long>(state.range(0)) << 20;
  const bool typing = state.range(1) > 0;
  for (auto _ : state) {
    EchoRun run(state);
    if (!run.Prepare(false) || !run.Start() ||
        !run.Flood(bytes, std::chrono::milliseconds(typing ? state.range(1) : 1000), typing))
      return;
    state.counters["flood_mb_s"] = static_cast<double>(bytes) / (1 << 20) / (run.Flood_ms() / 1000);
    state.counters["flood_ms"] = run.Flood_ms();
    Report_echoes(state, run);
  }
}
BENCHMARK(FloodWhileTyping)->Args({100, 0})->Args({100, 50})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
