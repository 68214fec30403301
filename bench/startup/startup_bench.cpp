// Start-up and memory of the real client: build/bin/Sablirox started on the
// text display of a pseudo-terminal against Debian's telnetd on loopback,
// one host per session. The harness accepts each connection itself and
// hands the socket to telnetd (as inetd does), so it sees when the client
// connects; the host's program writes "QX-SCREEN-n", and the screen has come
// when the client's terminal output holds it.
//
// Per run (the figures are the mean of the iterations):
//   exec_to_screen_ms    exec to session 1's host screen on the terminal
//   splash_to_screen_ms  the end of the splash (the first output after
//                        session 1's status screen replaced it) to that screen
//   connect_to_screen_ms the client's connect to that screen (negotiation,
//                        the host program's start, the display update)
//   cpu_ms               the client's CPU (all threads) at that screen
//   rss_mb, hwm_mb       VmRSS and VmHWM once every session shows its screen
// Argument: the sessions opened (1, or 4: sessions 2-4 made active one
// after the other, each waiting for its screen).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "client/shell/app.h"
#include "platform/window/window.h"
#include "tests/client/client_device.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSessions = 4;
constexpr int kScreenWaitMs = 20000;
constexpr char kHalfBlock[] = "\u2580";

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

std::string Program_folder() {
  return std::filesystem::canonical("/proc/self/exe").parent_path().string();
}

// One listening loopback socket per session; telnetd serves each accepted
// connection on its own socket as standard input and output.
struct Host {
  int listener = -1;
  unsigned short port = 0;
  std::string program;
  std::vector<pid_t> servers;
  Clock::time_point connected{};
  bool accepted = false;

  bool Listen() {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 4) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return false;
    port = ntohs(address.sin_port);
    return true;
  }

  void Accept(const std::string& telnetd) {
    const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;
    connected = Clock::now();
    accepted = true;
    const pid_t pid = fork();
    if (pid == 0) {
      setsid();
      dup2(connection, 0);
      dup2(connection, 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      execl(telnetd.c_str(), telnetd.c_str(), "-E", program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid > 0) servers.push_back(pid);
    close(connection);
  }

  void Stop() {
    for (pid_t pid : servers) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    servers.clear();
    if (listener >= 0) close(listener);
    listener = -1;
  }
};

struct Figures {
  double execToScreen = 0, splashToScreen = 0, connectToScreen = 0, cpu = 0, rss = 0, hwm = 0;
};

long Status_kb(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, length, field) == 0) return std::atol(line.c_str() + length + 1);
  return -1;
}

// User and system time of every thread, living or ended.
double Cpu_ms(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 3; i < 14; ++i) fields >> skip;
  double user = 0, system = 0;
  fields >> user >> system;
  return (user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// One folder for the whole program: the platform of this process keeps
// the device root it read first, and finds the client's window there.
std::string Root() {
  static const std::string root = [] {
    char name[] = "/tmp/qx-startup-XXXXXX";
    if (!mkdtemp(name)) return std::string();
    setenv("QX_DEVICE_ROOT", (std::string(name) + "/device").c_str(), 1);
    return std::string(name);
  }();
  return root;
}

class Run {
 public:
  explicit Run(benchmark::State& state) : state_(state) {}
  ~Run() { Stop(); }

  bool Start(int sessions) {
    const std::string folder = Program_folder();
    client_ = folder + "/Sablirox";
    telnetd_ = "/usr/sbin/telnetd";
    if (access(telnetd_.c_str(), X_OK) != 0) return Fail("telnetd is not installed (apt-get install inetutils-telnetd)");
    root_ = Root();
    if (root_.empty()) return Fail("no temporary folder");
    std::filesystem::remove_all(root_ + "/device");
    const std::string programFolder = qx::test::Make_client_device_files(root_, client_);
    std::filesystem::remove(programFolder + "/qxlogcfg.txt");  // a client that logs nothing
    std::ofstream profiles(programFolder + "/Config/profiles.dat");
    for (int i = 0; i < kSessions; ++i) {
      Host& host = hosts_[i];
      host.program = root_ + "/host" + std::to_string(i + 1) + ".sh";
      std::ofstream(host.program) << "#!/bin/sh\necho QX-SCREEN-" << i + 1 << "\nexec sleep 60\n";
      chmod(host.program.c_str(), 0755);
      if (!host.Listen()) return Fail("no loopback port");
      profiles << "[profile]\r\nserver_ip_address=127.0.0.1\r\nserver_alias_name=Host" << i + 1
               << "\r\nport_number=" << host.port << "\r\ntelnet_terminal_type=VT220\r\nnAutoLaunchSession="
               << i + 1 << "\r\n";
    }
    profiles.close();
    sessions_ = sessions;
    return true;
  }

  bool Measure(Figures& figures) {
    winsize size{};
    size.ws_row = 26;
    size.ws_col = 82;
    const Clock::time_point exec = Clock::now();

    client_pid_ = forkpty(&terminal_, nullptr, nullptr, &size);
    if (client_pid_ < 0) return Fail("no pseudo-terminal");
    if (client_pid_ == 0) {
      setenv("QX_DISPLAY", "text", 1);
      setenv("LANG", "C.UTF-8", 1);
      setenv("TERM", "xterm", 1);
      execl(client_.c_str(), client_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    Clock::time_point splashEnd{};
    Clock::time_point screen{};
    if (!Wait_for("QX-SCREEN-1", &splashEnd, &screen)) return false;
    figures.execToScreen = Ms(exec, screen);
    figures.splashToScreen = splashEnd == Clock::time_point{} ? 0 : Ms(splashEnd, screen);
    figures.connectToScreen = Ms(hosts_[0].connected, screen);
    figures.cpu = Cpu_ms(client_pid_);
    for (int i = 1; i < sessions_; ++i) {
      HWND window = FindWindowW(u"Sablirox", nullptr);
      if (!window) return Fail("the client's window is not found");
      PostMessageW(window, WM_COMMAND, kCmdSessionFirst + i, 0);
      if (!Wait_for("QX-SCREEN-" + std::to_string(i + 1), nullptr, nullptr)) return false;
    }
    figures.rss = static_cast<double>(Status_kb(client_pid_, "VmRSS")) / 1024.0;
    figures.hwm = static_cast<double>(Status_kb(client_pid_, "VmHWM")) / 1024.0;
    return true;
  }

 private:
  bool Fail(const std::string& why) {
    state_.SkipWithError(why.c_str());
    return false;
  }

  // Reads the client's terminal (and takes the hosts' connections) until
  // the text shows.
  bool Wait_for(const std::string& text, Clock::time_point* splashEnd, Clock::time_point* seen) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kScreenWaitMs);
    std::vector<pollfd> watched;
    for (;;) {
      watched.clear();
      watched.push_back({terminal_, POLLIN, 0});
      for (Host& host : hosts_) watched.push_back({host.listener, POLLIN, 0});
      const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
      if (left <= 0) return Fail("no " + text + " within 20 s; the terminal showed: " + Tail());
      if (poll(watched.data(), watched.size(), left) < 0) continue;
      for (size_t i = 1; i < watched.size(); ++i)
        if (watched[i].revents & POLLIN) hosts_[i - 1].Accept(telnetd_);
      if (!(watched[0].revents & (POLLIN | POLLHUP))) continue;
      char buffer[65536];
      const ssize_t got = read(terminal_, buffer, sizeof buffer);
      if (got <= 0) return Fail("the client ended; the terminal showed: " + Tail());
      const Clock::time_point now = Clock::now();
      const size_t from = output_.size() > text.size() ? output_.size() - text.size() : 0;
      output_.append(buffer, static_cast<size_t>(got));
      if (splashEnd && *splashEnd == Clock::time_point{}) {
        // The splash is drawn in half blocks; the first output without one
        // after it is the session's screen replacing it.
        const bool halfBlocks = std::string_view(buffer, static_cast<size_t>(got)).find(kHalfBlock) != std::string_view::npos;
        if (halfBlocks) splashShown_ = true;
        else if (splashShown_) *splashEnd = now;
      }
      if (output_.find(text, from) != std::string::npos) {
        if (seen) *seen = now;
        return true;
      }
    }
  }

  std::string Tail() const { return output_.size() > 600 ? output_.substr(output_.size() - 600) : output_; }

  void Stop() {
    if (client_pid_ > 0) {
      kill(client_pid_, SIGKILL);
      waitpid(client_pid_, nullptr, 0);
      client_pid_ = -1;
    }
    if (terminal_ >= 0) close(terminal_);
    terminal_ = -1;
    for (Host& host : hosts_) host.Stop();
    if (!root_.empty()) std::filesystem::remove_all(root_ + "/device");
  }

  benchmark::State& state_;
  std::string client_, telnetd_, root_, output_;
  Host hosts_[kSessions];
  int sessions_ = 1;
  bool splashShown_ = false;
  int terminal_ = -1;
  pid_t client_pid_ = -1;
};

void StartToFirstHostScreen(benchmark::State& state) {
  Figures sum;
  int runs = 0;
  for (auto _ : state) {
    Figures figures;
    Run run(state);
    if (!run.Start(static_cast<int>(state.range(0))) || !run.Measure(figures)) break;
    state.SetIterationTime(figures.execToScreen / 1000.0);
    sum.execToScreen += figures.execToScreen;
    sum.splashToScreen += figures.splashToScreen;
    sum.connectToScreen += figures.connectToScreen;
    sum.cpu += figures.cpu;
    sum.rss += figures.rss;
    sum.hwm += figures.hwm;
    ++runs;
  }
  if (runs == 0) return;
  state.counters["exec_to_screen_ms"] = sum.execToScreen / runs;
  state.counters["splash_to_screen_ms"] = sum.splashToScreen / runs;
  state.counters["connect_to_screen_ms"] = sum.connectToScreen / runs;
  state.counters["cpu_ms"] = sum.cpu / runs;
  state.counters["rss_mb"] = sum.rss / runs;
  state.counters["hwm_mb"] = sum.hwm / runs;
}
BENCHMARK(StartToFirstHostScreen)->Arg(1)->Arg(4)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
