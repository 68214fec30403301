// The real client (Sablirox beside the bench program) on the text display
// of a pseudo-terminal, against Debian's telnetd on loopback: one host per
// session, each running its own shell script. The bench accepts each
// connection itself and hands the socket to telnetd (as inetd does), so it
// knows when the client connected. Whole-process benchmarks only: they
// measure; nothing here is a test.
#pragma once

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/perf_event.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/runtime/resource_ids.h"
#include "platform/loader/resource_update.h"

namespace qx::bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// A loopback listener; telnetd serves each accepted connection on its own
// socket as standard input and output, running `program`.
struct TelnetdHost {
  int listener = -1;
  unsigned short port = 0;
  std::string program;
  std::vector<pid_t> servers;
  Clock::time_point connected{};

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

inline long Status_kb(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, length, field) == 0) return std::atol(line.c_str() + length + 1);
  return -1;
}

// The fields of /proc/pid/stat after the name, as numbers: fields[0] is
// the third field (the state).
inline std::vector<double> Stat_fields(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<double> fields;
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return fields;
  std::istringstream line(text.substr(close + 2));
  std::string field;
  while (line >> field) fields.push_back(std::atof(field.c_str()));
  return fields;
}

// User and system time of the process's threads, living or ended: from
// the process's CPU clock (nanoseconds), else from /proc in clock ticks
// (10 ms steps).
inline double Cpu_ms(pid_t pid) {
  clockid_t clock;
  timespec spent{};
  if (clock_getcpuclockid(pid, &clock) == 0 && clock_gettime(clock, &spent) == 0)
    return static_cast<double>(spent.tv_sec) * 1000.0 + static_cast<double>(spent.tv_nsec) / 1e6;
  const std::vector<double> fields = Stat_fields(pid);
  if (fields.size() < 13) return -1;
  return (fields[11] + fields[12]) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The process's page faults so far, minor and major (first touches of
// its pages, of the program's and libraries' files among them).
inline double Page_faults(pid_t pid) {
  const std::vector<double> fields = Stat_fields(pid);
  return fields.size() < 10 ? -1 : fields[7] + fields[9];
}

// What the kernel did for the client, counted by the kernel itself as it
// happens (perf events: no tracer slows the client), over all its
// threads, living or ended, from its exec: system calls of every kind and
// of a few kinds by name, and context switches (a thread put to sleep or
// woken). A count the kernel does not give (no tracefs, no permission to
// count) reads -1.
class KernelCounts {
 public:
  // The counts by name, in the order Read_all gives them.
  static constexpr const char* kNames[] = {"syscalls", "futex", "opens", "stats", "folder_reads", "switches"};
  static constexpr size_t kCount = std::size(kNames);

  KernelCounts() = default;
  KernelCounts(const KernelCounts&) = delete;
  KernelCounts& operator=(const KernelCounts&) = delete;
  ~KernelCounts() { Close(); }

  // Counts for `pid`, which has not yet exec'd: from its exec on.
  void Open(pid_t pid) {
    Close();
    const std::vector<std::vector<std::string>> events = {
        {"raw_syscalls/sys_enter"},
        {"syscalls/sys_enter_futex"},
        {"syscalls/sys_enter_openat", "syscalls/sys_enter_openat2", "syscalls/sys_enter_open"},
        {"syscalls/sys_enter_newfstatat", "syscalls/sys_enter_statx", "syscalls/sys_enter_newstat",
         "syscalls/sys_enter_newlstat"},
        {"syscalls/sys_enter_getdents64"},
    };
    for (size_t i = 0; i < events.size(); ++i)
      for (const std::string& event : events[i]) Add(i, pid, PERF_TYPE_TRACEPOINT, Tracepoint(event));
    Add(kCount - 1, pid, PERF_TYPE_SOFTWARE, PERF_COUNT_SW_CONTEXT_SWITCHES);
  }

  // Each count so far, -1 where none could be opened.
  std::vector<double> Read_all() const {
    std::vector<double> counts(kCount, -1);
    for (const auto& [index, fd] : fds_) {
      uint64_t value = 0;
      if (read(fd, &value, sizeof value) != sizeof value) continue;
      counts[index] = (counts[index] < 0 ? 0 : counts[index]) + static_cast<double>(value);
    }
    return counts;
  }

 private:
  static long Tracepoint(const std::string& event) {
    for (const char* base : {"/sys/kernel/tracing/events/", "/sys/kernel/debug/tracing/events/"}) {
      std::ifstream in(base + event + "/id");
      long id = -1;
      if (in >> id) return id;
    }
    return -1;
  }

  void Add(size_t index, pid_t pid, uint32_t type, long config) {
    if (config < 0) return;
    perf_event_attr attr{};
    attr.size = sizeof attr;
    attr.type = type;
    attr.config = static_cast<uint64_t>(config);
    attr.disabled = 1;
    attr.enable_on_exec = 1;
    attr.inherit = 1;  // the threads it starts, counted into this one
    const long fd = syscall(SYS_perf_event_open, &attr, pid, -1, -1, PERF_FLAG_FD_CLOEXEC);
    if (fd >= 0) fds_.emplace_back(index, static_cast<int>(fd));
  }

  void Close() {
    for (const auto& entry : fds_) close(entry.second);
    fds_.clear();
  }

  std::vector<std::pair<size_t, int>> fds_;
};

// The bench's own folder, named in QX_BENCH_ROOT. The platform keeps the
// device root it read first, and the client's static objects read it
// before main: so the process starts again (Start_in_bench_root) with
// QX_DEVICE_ROOT naming the folder's device from its first instruction.
inline std::string Bench_root() {
  const char* root = getenv("QX_BENCH_ROOT");
  return root ? root : "";
}

// Makes the folder and starts the program again inside it (the same
// arguments); in the started program, removes the folder at exit. Where
// the folder cannot be made, or the program not started again, the
// program goes on without it (Bench_root empty).
inline bool Start_in_bench_root() {
  if (const char* root = getenv("QX_BENCH_ROOT"); root && *root) {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(Bench_root(), ignored);
    });
    return true;
  }
  char name[] = "/tmp/qx-client-run-XXXXXX";
  if (!mkdtemp(name)) return false;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<char*> arguments;
  for (size_t at = 0; at < line.size();) {
    arguments.push_back(const_cast<char*>(line.c_str() + at));
    const size_t end = line.find('\0', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  arguments.push_back(nullptr);
  setenv("QX_BENCH_ROOT", name, 1);
  setenv("QX_DEVICE_ROOT", (std::string(name) + "/device").c_str(), 1);
  execv("/proc/self/exe", arguments.data());
  unsetenv("QX_BENCH_ROOT");
  rmdir(name);
  return false;
}

// Before main, so before any other static object of the program could
// read the device root of its second start.
inline const bool kStartedInBenchRoot = Start_in_bench_root();

// A fresh device under `root`/device, installed from the programs in
// `bin` as a person installs it.
inline bool Install_device(const std::string& root, const std::string& bin) {
  std::filesystem::remove_all(root + "/device");
  const std::string install = "QX_DEVICE_ROOT='" + root + "/device' '" + QX_SOURCE_DIR +
                              "/scripts/install-device-files' '" + bin + "' > /dev/null";
  return std::system(install.c_str()) == 0;
}

// The client without its splash picture, for a start whose CPU leaves
// the picture's drawing out: a folder under `root` with a copy of the
// program (which looks beside itself first for its resource module), that
// module with the picture (IDB_SPLASH) taken out, and links to the rest of
// `bin`. The client then shows no splash but waits for it all the same and
// does the rest of its start as it does with the picture. Its path, empty
// when it could not be made.
inline std::string Splashless_client(const std::string& root, const std::string& bin) {
  namespace fs = std::filesystem;
  const std::string folder = root + "/splashless";
  const std::string module = "VUDidaduv.sbx";
  std::error_code error;
  fs::remove_all(folder, error);
  fs::create_directories(folder, error);
  for (const fs::directory_entry& entry : fs::directory_iterator(bin, error)) {
    const std::string name = entry.path().filename().string();
    if (name != "Sablirox" && name != module) fs::create_symlink(entry.path(), folder + "/" + name, error);
  }
  fs::copy_file(bin + "/Sablirox", folder + "/Sablirox", error);
  if (error) return "";
  std::ifstream in(bin + "/" + module, std::ios::binary);
  const std::vector<BYTE> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<qx::resource::ResourceItem> items;
  DWORD failure = 0;
  if (!qx::resource::ReadModuleResources(image.data(), image.size(), items, failure)) return "";
  const size_t before = items.size();
  std::erase_if(items, [](const qx::resource::ResourceItem& item) {
    return item.type == qx::resource::ResourceName::Id(2) && item.name == qx::resource::ResourceName::Id(IDB_SPLASH);
  });
  std::vector<BYTE> rebuilt;
  if (items.size() == before || !qx::resource::RebuildModuleImage(image, items, rebuilt, failure)) return "";
  std::ofstream(folder + "/" + module, std::ios::binary)
      .write(reinterpret_cast<const char*>(rebuilt.data()), static_cast<std::streamsize>(rebuilt.size()));
  return folder + "/Sablirox";
}

// Starts the client on the text display of a new pseudo-terminal of 26 x
// 82; its pid (below 0 when none could be made) and the terminal's side.
// `counts` (when given) count the kernel's work for it from its exec.
// `display`: another display (sdl) than the terminal's.
inline pid_t Start_client_on_pty(const std::string& client, int* terminal, KernelCounts* counts = nullptr,
                                 const char* display = "text") {
  winsize size{};
  size.ws_row = 26;
  size.ws_col = 82;
  // The child execs once its counters are open.
  int go[2];
  if (pipe2(go, O_CLOEXEC) != 0) return -1;
  const pid_t pid = forkpty(terminal, nullptr, nullptr, &size);
  if (pid > 0) {
    close(go[0]);
    if (counts) counts->Open(pid);
    const char start = 1;
    if (write(go[1], &start, 1) != 1) std::fprintf(stderr, "the client could not be told to start\n");
    close(go[1]);
  } else if (pid < 0) {
    close(go[0]);
    close(go[1]);
  }
  if (pid == 0) {
    close(go[1]);
    char start;
    if (read(go[0], &start, 1) != 1) _exit(127);
    setenv("QX_DISPLAY", display, 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("TERM", "xterm", 1);
    // QX_BENCH_WRAP: the words of a command the client runs under (perf
    // record, strace; see bench/README.md). QX_BENCH_CALLGRIND names a
    // file: the client runs under callgrind, its instructions written
    // there when the bench asks (Callgrind_dump).
    if (const char* wrap = getenv("QX_BENCH_WRAP"); wrap && *wrap) {
      std::vector<std::string> words;
      std::istringstream line(wrap);
      for (std::string word; line >> word;) words.push_back(word);
      words.push_back(client);
      std::vector<char*> arguments;
      for (std::string& word : words) arguments.push_back(word.data());
      arguments.push_back(nullptr);
      execvp(arguments[0], arguments.data());
    } else if (const char* out = getenv("QX_BENCH_CALLGRIND"); out && *out) {
      const std::string file = std::string("--callgrind-out-file=") + out;
      execlp("valgrind", "valgrind", "--tool=callgrind", file.c_str(), client.c_str(), static_cast<char*>(nullptr));
    } else {
      execl(client.c_str(), client.c_str(), static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  return pid;
}

// Ends the processes `parent` started; false when it has none (or they
// cannot be told).
inline bool End_children(pid_t parent) {
  std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  bool any = false;
  for (pid_t child; in >> child;) any = kill(child, SIGKILL) == 0 || any;
  return any;
}

// Under QX_BENCH_CALLGRIND: has callgrind write the client's instructions
// so far (all threads) and waits for it; `zero` instead sets its counts to
// 0, so that the next dump holds only what came between.
inline void Callgrind_dump(pid_t client, bool zero = false) {
  if (!getenv("QX_BENCH_CALLGRIND")) return;
  const std::string command = std::string("callgrind_control ") + (zero ? "-z " : "-d ") + std::to_string(client) + " >/dev/null";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "callgrind_control failed\n");
}

// Debian's telnet, the client's peer in the same harness, on a pseudo-
// terminal of its own of 26 x 82, to 127.0.0.1 at `port`; its pid (below 0
// when none could be started) and the terminal's side.
inline pid_t Start_telnet(unsigned short port, int* terminal) {
  winsize size{};
  size.ws_row = 26;
  size.ws_col = 82;
  const pid_t pid = forkpty(terminal, nullptr, nullptr, &size);
  if (pid == 0) {
    setenv("TERM", "xterm", 1);
    const std::string number = std::to_string(port);
    execl("/usr/bin/telnet", "telnet", "127.0.0.1", number.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

enum class Pumped { kShown, kTimedOut, kEnded };

// Reads a terminal program's output into `output` (taking the hosts'
// connections meanwhile) until `text` shows (empty: never), by `until`. `typing` (when
// given) is written as the terminal takes it, as a person's paste arrives,
// and the text counts only once all of it is written. `seen`: when the text
// showed; `read` (when given) hears of each read and its time.
inline Pumped Pump_terminal(int terminal, std::vector<TelnetdHost>& hosts, const std::string& text,
                            const std::string* typing, Clock::time_point until, std::string& output,
                            Clock::time_point* seen = nullptr,
                            void (*read_seen)(std::string_view, Clock::time_point, void*) = nullptr,
                            void* context = nullptr) {
  size_t typed = 0;
  std::vector<pollfd> watched;
  for (;;) {
    const bool more = typing && typed < typing->size();
    watched.clear();
    watched.push_back({terminal, static_cast<short>(POLLIN | (more ? POLLOUT : 0)), 0});
    for (TelnetdHost& host : hosts) watched.push_back({host.listener, POLLIN, 0});
    const int left = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count());
    if (left <= 0) return Pumped::kTimedOut;
    if (poll(watched.data(), watched.size(), left) < 0) continue;
    for (size_t i = 1; i < watched.size(); ++i)
      if (watched[i].revents & POLLIN) hosts[i - 1].Accept("/usr/sbin/telnetd");
    if (more && (watched[0].revents & POLLOUT)) {
      const ssize_t put = write(terminal, typing->data() + typed, typing->size() - typed);
      if (put > 0) typed += static_cast<size_t>(put);
    }
    if (!(watched[0].revents & (POLLIN | POLLHUP))) continue;
    char buffer[65536];
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) return Pumped::kEnded;
    const Clock::time_point now = Clock::now();
    const size_t from = output.size() > text.size() ? output.size() - text.size() : 0;
    output.append(buffer, static_cast<size_t>(got));
    if (read_seen) read_seen(std::string_view(buffer, static_cast<size_t>(got)), now, context);
    if (!text.empty() && output.find(text, from) != std::string::npos && !(typing && typed < typing->size())) {
      if (seen) *seen = now;
      return Pumped::kShown;
    }
  }
}

class ClientRun {
 public:
  // Under callgrind a start takes some fifty times its CPU.
  static int Wait_ms() { return getenv("QX_BENCH_CALLGRIND") ? 300000 : 20000; }

  explicit ClientRun(benchmark::State& state) : state_(state) {}
  ~ClientRun() { Stop(); }
  ClientRun(const ClientRun&) = delete;
  ClientRun& operator=(const ClientRun&) = delete;

  // A fresh device installed as a person installs it (the program's
  // files, the extensions and the speech engines, by
  // scripts/install-device-files), with a profile per script (session
  // i + 1 starts with host i); the client logs nothing.
  // `splash` false: the client without its splash picture
  // (Splashless_client).
  bool Prepare(const std::vector<std::string>& scripts, bool splash = true) {
    const std::string bin = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    client_ = bin + "/Sablirox";
    if (access(telnetd_.c_str(), X_OK) != 0) return Fail("telnetd is not installed (apt-get install inetutils-telnetd)");
    root_ = Bench_root();
    if (root_.empty()) return Fail("no temporary folder");
    if (!splash) {
      static const std::string splashless = Splashless_client(root_, bin);
      if (splashless.empty()) return Fail("the client without its splash picture could not be made");
      client_ = splashless;
    }
    if (!qx::bench::Install_device(root_, bin)) return Fail("scripts/install-device-files failed");
    const std::string programFolder = root_ + "/device/Program Files/Sablirox";
    std::filesystem::create_directories(programFolder + "/Config");
    std::ofstream profiles(programFolder + "/Config/profiles.dat");
    hosts_.resize(scripts.size());
    for (size_t i = 0; i < scripts.size(); ++i) {
      TelnetdHost& host = hosts_[i];
      host.program = root_ + "/host" + std::to_string(i + 1) + ".sh";
      std::ofstream(host.program) << "#!/bin/sh\n" << scripts[i];
      chmod(host.program.c_str(), 0755);
      if (!host.Listen()) return Fail("no loopback port");
      profiles << "[profile]\r\nserver_ip_address=127.0.0.1\r\nserver_alias_name=Host" << i + 1
               << "\r\nport_number=" << host.port << "\r\ntelnet_terminal_type=VT220\r\nnAutoLaunchSession="
               << i + 1 << "\r\n";
    }
    return true;
  }

  // Starts the client; the time of its exec. `display` as for
  // Start_client_on_pty.
  bool Exec(Clock::time_point& exec, const char* display = "text") {
    exec = Clock::now();
    pid_ = Start_client_on_pty(client_, &terminal_, &kernel_, display);
    return pid_ >= 0 || Fail("no pseudo-terminal");
  }

  // Reads the client's terminal (taking the hosts' connections) until the
  // text shows; `seen` is when it did, `splashEnd` (when asked) when the
  // splash, drawn in half blocks, was first replaced.
  bool Wait_for(const std::string& text, Clock::time_point* seen = nullptr, Clock::time_point* splashEnd = nullptr) {
    return Pump(text, nullptr, seen, splashEnd);
  }

  // Writes the bytes to the client's terminal as a person's paste arrives,
  // reading its output meanwhile, then waits for the text.
  bool Type_then_wait_for(const std::string& bytes, const std::string& text, Clock::time_point* seen) {
    return Pump(text, &bytes, seen, nullptr);
  }

  // Reads the client's terminal (taking the hosts' connections) for `ms`,
  // as while the client shows itself elsewhere (sdl); false once it ended.
  bool Serve(int ms) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
    if (output_.size() > (1u << 20)) output_.erase(0, output_.size() - 4096);
    return Pump_terminal(terminal_, hosts_, "", nullptr, until, output_) != Pumped::kEnded || Fail("the client ended");
  }

  pid_t Pid() const { return pid_; }
  // The client's terminal (the pseudo-terminal's side the bench reads and
  // types into) and the hosts, for a bench that runs its own loop.
  int Terminal() const { return terminal_; }
  std::vector<TelnetdHost>& Hosts() { return hosts_; }
  // The kernel's counts for the client so far (KernelCounts::kNames).
  std::vector<double> Kernel_counts() const { return kernel_.Read_all(); }
  const TelnetdHost& Host(size_t i) const { return hosts_[i]; }
  const std::string& Root() const { return root_; }

  bool Fail(const std::string& why) {
    state_.SkipWithError(why.c_str());
    return false;
  }

 private:
  bool Pump(const std::string& text, const std::string* typing, Clock::time_point* seen, Clock::time_point* splashEnd) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(Wait_ms());
    auto splash = [](std::string_view read, Clock::time_point now, void* context) {
      ClientRun& run = *static_cast<ClientRun*>(context);
      if (*run.splashEnd_ != Clock::time_point{}) return;
      if (read.find("\u2580") != std::string_view::npos) run.splashShown_ = true;
      else if (run.splashShown_) *run.splashEnd_ = now;
    };
    splashEnd_ = splashEnd;
    switch (Pump_terminal(terminal_, hosts_, text, typing, until, output_, seen, splashEnd ? +splash : nullptr, this)) {
      case Pumped::kShown: return true;
      case Pumped::kEnded: return Fail("the client ended; the terminal showed: " + Tail());
      case Pumped::kTimedOut: break;
    }
    return Fail("no " + text + " within " + std::to_string(Wait_ms() / 1000) + " s; the terminal showed: " + Tail());
  }

  std::string Tail() const { return output_.size() > 600 ? output_.substr(output_.size() - 600) : output_; }

  void Stop() {
    if (pid_ > 0) {
      // A tool wrapped around the client writes what it recorded and ends
      // once the client it started has ended.
      if (getenv("QX_BENCH_WRAP") && End_children(pid_)) {
        waitpid(pid_, nullptr, 0);
        kill(-pid_, SIGKILL);
      }
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (terminal_ >= 0) close(terminal_);
    terminal_ = -1;
    for (TelnetdHost& host : hosts_) host.Stop();
    if (!root_.empty()) std::filesystem::remove_all(root_ + "/device");
  }

  benchmark::State& state_;
  std::string telnetd_ = "/usr/sbin/telnetd";
  std::string client_, root_, output_;
  std::vector<TelnetdHost> hosts_;
  bool splashShown_ = false;
  Clock::time_point* splashEnd_ = nullptr;  // Pump's, for its reads
  KernelCounts kernel_;
  int terminal_ = -1;
  pid_t pid_ = -1;
};

}  // namespace qx::bench
