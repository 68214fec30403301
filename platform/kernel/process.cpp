// Processes: a program's host executable spawned for real, its handle
// signalled when a watcher thread has reaped it. A socket pair, named to the
// child in QX_PARENT_CHANNEL, carries what the child's platform reports:
// "I" for its first wait for input, "X" and four bytes for its exit code,
// "T" when it has taken the terminal the parent lent it.
#include "platform/kernel/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/cmdline.h"
#include "platform/core/codepage.h"
#include "platform/core/strings.h"
#include "platform/core/world.h"
#include "platform/fs/fs.h"
#include "platform/kernel/objects.h"

extern char** environ;

namespace qx::kernel {
namespace {

class ProcessObject : public KernelObject {
 public:
  explicit ProcessObject(pid_t pid) : pid_(pid) {}
  bool IsWaitable() const override { return true; }
  bool IsSignaledFor(DWORD) const override { return ended; }
  pid_t Pid() const { return pid_; }

  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  bool idle = false;  // the child has waited for input
  // The watcher's own: the parent's terminal is lent to the child, which
  // has taken it.
  bool lent = false;
  bool tookTerminal = false;
  std::string typedAhead;  // handed on with the terminal

 private:
  const pid_t pid_;
};

// The descriptor the child finds its channel on.
constexpr int kChildChannel = 3;

// This program's channel to its parent, when a parent of ours named one.
int g_parentChannel = -1;

// Before main: the channel is taken and kept from the programs we start.
__attribute__((constructor)) void TakeParentChannel() {
  const char* named = std::getenv("QX_PARENT_CHANNEL");
  if (!named) return;
  unsetenv("QX_PARENT_CHANNEL");
  char* end = nullptr;
  const long fd = std::strtol(named, &end, 10);
  struct stat st;
  if (end == named || *end || fd < 3 || fd > INT_MAX || fstat(static_cast<int>(fd), &st) != 0 ||
      !S_ISSOCK(st.st_mode))
    return;
  fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  g_parentChannel = static_cast<int>(fd);
}

constexpr char kTypedAhead[] = "QX_TYPED_AHEAD";
// Made before main, before this file's objects are: a pointer alone.
std::string* g_typedAhead = nullptr;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Before main as well: no program of ours that we start inherits them.
__attribute__((constructor)) void TakeTypedAheadFromParent() {
  const char* named = std::getenv(kTypedAhead);
  if (!named) return;
  const std::string hex = named;
  unsetenv(kTypedAhead);
  std::string bytes;
  for (size_t at = 0; at + 1 < hex.size(); at += 2) {
    const int high = HexDigit(hex[at]), low = HexDigit(hex[at + 1]);
    if (high < 0 || low < 0) return;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  g_typedAhead = new std::string(std::move(bytes));
}

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 15]);
  }
  return hex;
}

std::atomic<bool (*)(std::string&)> g_lend{nullptr};
std::atomic<void (*)(const std::string&)> g_giveBack{nullptr};

void GiveTerminalBack(ProcessObject& process) {
  if (!process.lent) return;
  process.lent = false;
  // A child that never took the terminal read none of what was typed ahead.
  const std::string untaken = process.tookTerminal ? std::string() : std::move(process.typedAhead);
  if (auto giveBack = g_giveBack.load()) giveBack(untaken);
}

void SendToParent(const char* bytes, size_t count) {
  if (g_parentChannel < 0) return;
  // A few bytes go in one piece; a parent that has ended is no fault (and
  // no SIGPIPE).
  ssize_t written;
  do written = send(g_parentChannel, bytes, count, MSG_NOSIGNAL); while (written < 0 && errno == EINTR);
}

bool EndsWithExe(const std::u16string& name) {
  return name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, u".exe") == 0;
}

bool Exists(const std::string& host) { return !host.empty() && access(host.c_str(), F_OK) == 0; }

// The environment of the child: the parent's, with the roots named so that
// a program of ours finds the same device and desktop, its exact command
// line and its channel.
std::vector<std::string> ChildEnvironment(const std::u16string& line, bool channel, const std::string& typedAhead) {
  static const char* const kOurs[] = {"QX_DEVICE_ROOT=", "QX_DESKTOP_ROOT=", "QX_COMMAND_LINE=",
                                      "QX_PARENT_CHANNEL=", "QX_TYPED_AHEAD="};
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    bool ours = false;
    for (const char* name : kOurs) ours = ours || std::strncmp(*entry, name, std::strlen(name)) == 0;
    if (!ours) entries.emplace_back(*entry);
  }
  entries.push_back("QX_DEVICE_ROOT=" + qx::fs::DeviceRoot());
  if (qx::platform::InDesktopWorld()) entries.push_back("QX_DESKTOP_ROOT=" + qx::fs::DesktopRoot());
  entries.push_back("QX_COMMAND_LINE=" + qx::NarrowUtf8(line));
  if (channel) entries.push_back("QX_PARENT_CHANNEL=" + std::to_string(kChildChannel));
  if (!typedAhead.empty()) entries.push_back(std::string(kTypedAhead) + "=" + Hex(typedAhead));
  return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Takes the whole messages at the front of `pending`.
void TakeMessages(std::string& pending, ProcessObject& process, bool& haveCode, int32_t& code) {
  size_t at = 0;
  while (at < pending.size()) {
    if (pending[at] == 'I') {
      // A child that waits for input without the terminal (headless) reads
      // none of its keys: the parent goes on with them.
      if (!process.tookTerminal) GiveTerminalBack(process);
      ChangeState([&] { process.idle = true; });
      ++at;
    } else if (pending[at] == 'T') {
      process.tookTerminal = true;
      ++at;
    } else if (pending[at] == 'X') {
      if (pending.size() - at < 5) break;  // the rest is still on its way
      uint32_t value = 0;
      for (int i = 0; i < 4; ++i) value |= uint32_t{static_cast<unsigned char>(pending[at + 1 + i])} << (8 * i);
      code = static_cast<int32_t>(value);
      haveCode = true;
      at += 5;
    } else {
      ++at;  // not ours: skipped
    }
  }
  pending.erase(0, at);
}

// Reads what the channel holds now; false at its end or on an error.
bool ReadChannel(int channel, std::string& pending) {
  char buffer[256];
  for (;;) {
    const ssize_t got = read(channel, buffer, sizeof buffer);
    if (got > 0) {
      pending.append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && errno == EAGAIN;
  }
}

// Follows the child to its end: its reports as they come, then its status.
// A pidfd tells the end even while a grandchild still holds the channel;
// without one the child is looked at every 20 ms.
void Watch(std::shared_ptr<ProcessObject> process, int channel) {
  std::thread([process, channel]() mutable {
    const pid_t pid = process->Pid();
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    std::string pending;
    bool haveCode = false, reaped = false;
    int32_t code = 0;
    int status = 0;
    while (!reaped) {
      pollfd watched[2];
      nfds_t count = 0;
      if (channel >= 0) watched[count++] = {channel, POLLIN, 0};
      if (pidfd >= 0) watched[count++] = {pidfd, POLLIN, 0};
      if (count == 0) break;  // no channel, no pidfd: wait for the end below
      const int ready = poll(watched, count, pidfd >= 0 ? -1 : 20);
      if (ready < 0 && errno != EINTR) break;
      if (channel >= 0 && (watched[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        if (!ReadChannel(channel, pending)) {
          close(channel);
          channel = -1;
        }
        TakeMessages(pending, *process, haveCode, code);
      }
      if (pidfd >= 0 ? (watched[count - 1].revents & POLLIN) != 0 : true)
        reaped = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!reaped) {
      pid_t done;
      do done = waitpid(pid, &status, 0); while (done < 0 && errno == EINTR);
      reaped = done == pid;
    }
    if (channel >= 0) {
      ReadChannel(channel, pending);  // what the child sent before it ended
      TakeMessages(pending, *process, haveCode, code);
      close(channel);
    }
    if (pidfd >= 0) close(pidfd);
    // Before the handle is signalled, so that a parent that waited for the
    // child finds its screen back.
    GiveTerminalBack(*process);
    DWORD result = 0;
    if (haveCode) result = static_cast<DWORD>(code);
    else if (reaped && WIFEXITED(status)) result = static_cast<DWORD>(WEXITSTATUS(status));
    else if (reaped && WIFSIGNALED(status)) result = 128u + static_cast<DWORD>(WTERMSIG(status));
    ChangeState([&] {
      process->exitCode = result;
      process->ended = true;
    });
  }).detach();
}

}  // namespace

DWORD FindProgram(const std::u16string& name, std::string& hostPath) {
  if (name.empty()) return ERROR_FILE_NOT_FOUND;
  std::vector<std::u16string> forms{name};
  if (EndsWithExe(name)) forms.push_back(name.substr(0, name.size() - 4));
  std::string first;
  // A bare name on the desktop is first a program beside the caller.
  if (qx::platform::InDesktopWorld() && name.find_first_of(u"\\/:") == std::u16string::npos) {
    const std::string program = qx::fs::ProgramHostPath();
    const std::string folder = program.empty() ? std::string(".") : program.substr(0, program.rfind('/'));
    for (const std::u16string& form : forms) {
      const std::string host = folder + "/" + qx::fs::MatchEntry(folder, qx::NarrowUtf8(form));
      if (Exists(host)) {
        hostPath = host;
        return 0;
      }
    }
  }
  for (const std::u16string& form : forms) {
    std::string host;
    if (!qx::fs::MapPath(form.c_str(), host)) return ERROR_INVALID_NAME;
    if (first.empty()) first = host;
    if (Exists(host)) {
      hostPath = host;
      return 0;
    }
  }
  return qx::fs::ErrorFromErrno(ENOENT, first);
}

void SendExitCode(int32_t code) {
  const uint32_t value = static_cast<uint32_t>(code);
  const char message[5] = {'X', static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                           static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
  SendToParent(message, sizeof message);
}

void AnnounceTerminalTaken() { SendToParent("T", 1); }

void SetTerminalLender(bool (*lend)(std::string&), void (*giveBack)(const std::string&)) {
  g_giveBack = giveBack;
  g_lend = lend;
}

std::string TakeTypedAhead() {
  std::string* typed = std::exchange(g_typedAhead, nullptr);
  if (!typed) return {};
  std::string bytes = std::move(*typed);
  delete typed;
  return bytes;
}

void AnnounceInputIdle() {
  static std::atomic<bool> sent{false};
  if (g_parentChannel < 0 || sent.exchange(true)) return;
  SendToParent("I", 1);
}

}  // namespace qx::kernel

using namespace qx::kernel;

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD flags, LPVOID, LPCWSTR currentDirectory,
                    LPSTARTUPINFOW, LPPROCESS_INFORMATION information) {
  if (!information || ((!applicationName || !*applicationName) && (!commandLine || !*commandLine))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (flags & CREATE_SUSPENDED) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // The line the child gets exactly; its words with blanks before the
  // program's word left out.
  const std::u16string line = commandLine && *commandLine ? commandLine : applicationName;
  const size_t start = line.find_first_not_of(u" \t");
  std::vector<std::u16string> words =
      qx::platform::SplitCommandLine(start == std::u16string::npos ? std::u16string() : line.substr(start));
  const std::u16string program =
      applicationName && *applicationName ? std::u16string(applicationName) : words.empty() ? u"" : words.front();
  std::string hostProgram;
  if (DWORD error = FindProgram(program, hostProgram)) {
    SetLastError(error);
    return FALSE;
  }
  if (access(hostProgram.c_str(), X_OK) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::string hostFolder;
  if (currentDirectory && *currentDirectory && !qx::fs::MapPath(currentDirectory, hostFolder)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }

  // The channel: the child writes on kChildChannel, we read the other end.
  int ends[2] = {-1, -1};
  const bool channel = socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0;
  if (channel && ends[1] == kChildChannel) {
    const int moved = fcntl(ends[1], F_DUPFD_CLOEXEC, kChildChannel + 1);
    close(ends[1]);
    ends[1] = moved;
  }
  if (channel) fcntl(ends[0], F_SETFL, O_NONBLOCK);

  // Keys typed from now on are the child's: the parent stops reading the
  // terminal before the child can start to, and hands on what it read but
  // has not given its program yet (typed after the key that starts the
  // child, in the same burst or while the program got to it).
  std::string typedAhead;
  auto lend = g_lend.load();
  const bool lent = lend && lend(typedAhead);

  std::vector<std::string> arguments{hostProgram};
  for (size_t i = 1; i < words.size(); ++i) arguments.push_back(qx::NarrowUtf8(words[i]));
  std::vector<std::string> environment = ChildEnvironment(line, channel && ends[1] >= 0, typedAhead);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (channel && ends[1] >= 0) posix_spawn_file_actions_adddup2(&actions, ends[1], kChildChannel);
  // Lock files of named mutexes and sockets must not live on in the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, channel && ends[1] >= 0 ? kChildChannel + 1 : 3);
  if (!hostFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, hostFolder.c_str());
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, hostProgram.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (channel && ends[1] >= 0) close(ends[1]);
  if (failed) {
    if (lent) g_giveBack.load()(typedAhead);
    if (channel) close(ends[0]);
    SetLastError(failed == ENOEXEC ? ERROR_BAD_EXE_FORMAT : qx::fs::ErrorFromErrno(failed, hostProgram));
    return FALSE;
  }
  auto process = std::make_shared<ProcessObject>(pid);
  process->lent = lent;
  process->typedAhead = std::move(typedAhead);
  Watch(process, channel ? ends[0] : -1);
  information->hProcess = qx::NewHandle(process);
  information->hThread = qx::NewHandle(process);
  information->dwProcessId = static_cast<DWORD>(pid);
  information->dwThreadId = static_cast<DWORD>(pid);
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  return ReportExitCode(qx::LookupHandleAs<ProcessObject>(process), exitCode);
}

DWORD WaitForInputIdle(HANDLE handle, DWORD milliseconds) {
  auto process = qx::LookupHandleAs<ProcessObject>(handle);
  if (!process) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  bool idle = false, ended = false;
  WaitUntil(milliseconds, [&] {
    idle = process->idle;
    ended = process->ended;
    return idle || ended;
  });
  if (idle) return 0;
  if (ended) {
    SetLastError(ERROR_NOT_GUI_PROCESS);
    return WAIT_FAILED;
  }
  return WAIT_TIMEOUT;
}
