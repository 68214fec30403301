// The outside programs the display tests show things with: an Xvfb server
// (a desktop in memory) and a tmux server (a terminal in memory). Each is
// started for one test on a name of its own and stopped by its process id.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>
#include "tests/support/wait_scale.h"

extern char** environ;

namespace qx::test {

// Runs a program found on PATH to its end; its exit status, -1 when it
// could not be started. Its standard output goes to `output` when given.
inline int RunProgram(const std::vector<std::string>& args, std::string* output = nullptr) {
  int out[2] = {-1, -1};
  if (output && pipe2(out, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output) posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output) {
    close(out[1]);
    if (!failed) {
      char buffer[4096];
      ssize_t count;
      while ((count = read(out[0], buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<size_t>(count));
    }
    close(out[0]);
  }
  if (failed) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What another program wrote into a file so far (empty when there is none).
inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Asks `ready` again and again until it holds or `seconds` pass: for what
// another process does in its own time.
template <class Ready>
bool WaitFor(Ready ready, int seconds = 20) {
  auto until = std::chrono::steady_clock::now() + Scaled(std::chrono::seconds(seconds));
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Starts a program with some more environment variables ("NAME=value");
// its process id, 0 when it could not be started. Its output goes nowhere,
// its errors to the file named (nowhere by default).
inline pid_t StartProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                          const std::string& errors = "/dev/null") {
  std::vector<std::string> all = environment;
  for (char** entry = environ; *entry; ++entry) {
    std::string existing = *entry;
    bool replaced = false;
    for (const std::string& mine : environment)
      replaced = replaced || existing.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0;
    if (!replaced) all.push_back(existing);
  }
  std::vector<char*> argv, envp;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  for (const std::string& entry : all) envp.push_back(const_cast<char*>(entry.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed ? 0 : pid;
}

// Waits for a program started here to end; its exit status, or -1 when it
// has not ended within `seconds` (it is then ended by force).
inline int EndOf(pid_t pid, int seconds) {
  int status = 0;
  bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether a process that is not this one's child has ended: gone, or a
// zombie nobody reaped yet.
inline bool ProcessEnded(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t nameEnd = stat.rfind(')');
  return stat.empty() || (nameEnd != std::string::npos && stat.compare(nameEnd, 4, ") Z ") == 0);
}

// Whether a program is on PATH.
inline bool HaveProgram(const std::string& name) {
  return RunProgram({"sh", "-c", "command -v " + name + " >/dev/null"}) == 0;
}

// A desktop in memory on a display number of its own.
class Xvfb {
 public:
  Xvfb() = default;
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  ~Xvfb() { Stop(); }

  // False, with the reason, when Xvfb is missing or did not come up. The
  // server also ends by itself once every program that connected to it has
  // gone, so that a test ended by force leaves none behind.
  bool Start(int width, int height, std::string& why) {
    if (!HaveProgram("Xvfb")) {
      why = "Xvfb is not installed (Debian package xvfb)";
      return false;
    }
    int ready[2];
    if (pipe(ready) != 0) {
      why = "no pipe";
      return false;
    }
    fcntl(ready[0], F_SETFD, FD_CLOEXEC);
    // Xvfb picks a free display number and writes it to the pipe once it
    // takes connections.
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                                     std::to_string(width) + "x" + std::to_string(height) + "x24",
                                     "-nolisten", "tcp", "-terminate"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    int failed = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (failed) {
      close(ready[0]);
      pid_ = 0;
      why = "Xvfb could not be started";
      return false;
    }
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    char byte;
    while (poll(&wait, 1, 20000) > 0 && read(ready[0], &byte, 1) == 1 && byte != '\n') number += byte;
    close(ready[0]);
    if (number.empty()) {
      why = "Xvfb did not start";
      Stop();
      return false;
    }
    name_ = ":" + number;
    return true;
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

  // The value of DISPLAY that reaches it.
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = 0;
  std::string name_;
};

// A terminal in memory: a tmux server of its own (its socket in `folder`)
// with one pane running a command.
class Tmux {
 public:
  Tmux() = default;
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;
  ~Tmux() { Stop(); }

  // The pane stays after its command ends, so what it left can be read.
  bool Start(const std::string& folder, const std::string& command, int columns, int rows,
             std::string& why) {
    if (!HaveProgram("tmux")) {
      why = "tmux is not installed (Debian package tmux)";
      return false;
    }
    socket_ = folder + "/tmux.sock";
    const std::string config = folder + "/tmux.conf";
    std::ofstream(config) << "set -g remain-on-exit on\nset -g status off\nset -g default-terminal screen-256color\n";
    if (Run({"-f", config, "new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows),
               command}) != 0) {
      why = "tmux could not start a session";
      return false;
    }
    std::string pid;
    Run({"display-message", "-p", "#{pid}"}, &pid);
    server_ = std::atoi(pid.c_str());
    return true;
  }

  // The pane's text, row by row, with what scrolled off its top before.
  std::string Capture() {
    std::string text;
    Run({"capture-pane", "-p", "-S", "-100"}, &text);
    return text;
  }
  bool Shows(const std::string& text) { return Capture().find(text) != std::string::npos; }
  // The pane's rows with their colours and attributes as escape sequences.
  std::string CaptureWithColours() {
    std::string text;
    Run({"capture-pane", "-p", "-e"}, &text);
    return text;
  }

  // Keys by tmux's names ("a", "Enter", "F5", "KP1"...); literal text with -l.
  bool SendKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys"};
    args.insert(args.end(), keys.begin(), keys.end());
    return Run(args) == 0;
  }

  // Where the pane's cursor stands: "COLUMN,ROW" from 0.
  std::string Cursor() {
    std::string at;
    Run({"display-message", "-p", "#{cursor_x},#{cursor_y}"}, &at);
    while (!at.empty() && (at.back() == '\n' || at.back() == '\r')) at.pop_back();
    return at;
  }

  // Whether the pane shows its cursor (a program may hide it).
  bool CursorShown() {
    std::string flag;
    Run({"display-message", "-p", "#{cursor_flag}"}, &flag);
    return flag.rfind("1", 0) == 0;
  }

  // The pane's rows as they are now (without what scrolled off).
  std::vector<std::string> Rows() {
    std::string text;
    Run({"capture-pane", "-p"}, &text);
    std::vector<std::string> rows;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      rows.push_back(text.substr(start, end - start));
    return rows;
  }

  // The pane takes a new size, as a person's terminal window resized.
  bool Resize(int columns, int rows) {
    return Run({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)}) == 0;
  }

  // Whether the pane's command has ended with status 0. The server may
  // leave it unreaped for a long while (then it says nothing of it), so a
  // command that is a zombie with status 0 has ended too.
  bool EndedWell() {
    std::string state;
    Run({"display-message", "-p", "#{pane_dead} #{pane_dead_status}"}, &state);
    if (state.rfind("1 0", 0) == 0) return true;
    std::ifstream file("/proc/" + std::to_string(PanePid()) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos || stat.compare(name_end, 4, ") Z ") != 0) return false;
    // The last field is the status a wait would return.
    while (!stat.empty() && (stat.back() == '\n' || stat.back() == ' ')) stat.pop_back();
    return stat.substr(stat.rfind(' ') + 1) == "0";
  }

  // The process id of the pane's command.
  pid_t PanePid() {
    std::string pid;
    Run({"display-message", "-p", "#{pane_pid}"}, &pid);
    return std::atoi(pid.c_str());
  }

  void Stop() {
    if (server_ <= 0) return;
    Run({"kill-server"});
    // The server is not our child: wait until it is gone.
    WaitFor([&] { return kill(server_, 0) != 0; }, 10);
    server_ = 0;
  }

 private:
  int Run(std::vector<std::string> args, std::string* output = nullptr) {
    args.insert(args.begin(), {"tmux", "-S", socket_});
    return RunProgram(args, output);
  }

  std::string socket_;
  pid_t server_ = 0;
};

}  // namespace qx::test
