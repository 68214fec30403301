// Processes: a device path's host executable spawned for real, its handle
// signalled when a watcher thread has reaped it.
#include "platform/kernel/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/core/codepage.h"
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

 private:
  const pid_t pid_;
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The environment of the child: the parent's, with the device root named so
// that a program of ours finds the same device.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> entries;
  const std::string root = "QX_DEVICE_ROOT=" + qx::fs::DeviceRoot();
  for (char** entry = environ; entry && *entry; ++entry) {
    if (std::strncmp(*entry, "QX_DEVICE_ROOT=", 15) != 0) entries.emplace_back(*entry);
  }
  entries.push_back(root);
  return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

void Watch(std::shared_ptr<ProcessObject> process) {
  std::thread([process] {
    int status = 0;
    pid_t done;
    do done = waitpid(process->Pid(), &status, 0); while (done < 0 && errno == EINTR);
    DWORD code = 0;
    if (done == process->Pid()) {
      if (WIFEXITED(status)) code = static_cast<DWORD>(WEXITSTATUS(status));
      else if (WIFSIGNALED(status)) code = 128u + static_cast<DWORD>(WTERMSIG(status));
    }
    ChangeState([&] {
      process->exitCode = code;
      process->ended = true;
    });
  }).detach();
}

}  // namespace

std::vector<std::u16string> SplitCommandLine(const std::u16string& line) {
  std::vector<std::u16string> tokens;
  size_t at = 0;
  while (true) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at >= line.size()) break;
    std::u16string token;
    bool quoted = false;
    while (at < line.size() && (quoted || !IsBlank(line[at]))) {
      if (line[at] == u'\\') {
        size_t slashes = 0;
        while (at < line.size() && line[at] == u'\\') ++slashes, ++at;
        if (at < line.size() && line[at] == u'"') {
          token.append(slashes / 2, u'\\');
          if (slashes % 2) {
            token.push_back(u'"');
            ++at;
          }
        } else {
          token.append(slashes, u'\\');
        }
      } else if (line[at] == u'"') {
        if (quoted && at + 1 < line.size() && line[at + 1] == u'"') {
          token.push_back(u'"');
          at += 2;
        } else {
          quoted = !quoted;
          ++at;
        }
      } else {
        token.push_back(line[at++]);
      }
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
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
  std::vector<std::u16string> tokens = SplitCommandLine(commandLine ? commandLine : u"");
  const std::u16string program =
      applicationName && *applicationName ? std::u16string(applicationName) : tokens.front();
  std::string hostProgram;
  if (!qx::fs::MapPath(program.c_str(), hostProgram)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (access(hostProgram.c_str(), F_OK) != 0) {
    SetLastError(qx::fs::ErrorFromErrno(errno, hostProgram));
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

  std::vector<std::string> arguments{hostProgram};
  for (size_t i = 1; i < tokens.size(); ++i) arguments.push_back(qx::NarrowUtf8(tokens[i]));
  std::vector<std::string> environment = ChildEnvironment();
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Lock files of named mutexes and sockets must not live on in the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!hostFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, hostFolder.c_str());
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, hostProgram.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed) {
    SetLastError(failed == ENOEXEC ? ERROR_BAD_EXE_FORMAT : qx::fs::ErrorFromErrno(failed, hostProgram));
    return FALSE;
  }
  auto process = std::make_shared<ProcessObject>(pid);
  Watch(process);
  information->hProcess = qx::NewHandle(process);
  information->hThread = qx::NewHandle(process);
  information->dwProcessId = static_cast<DWORD>(pid);
  information->dwThreadId = static_cast<DWORD>(pid);
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  return ReportExitCode(qx::LookupHandleAs<ProcessObject>(process), exitCode);
}
