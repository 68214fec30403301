// Second processes for tests: a program started in the device root of the
// running test, so that it shares the test's files, names and windows.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace qx::test {

// Starts `args` (the program first) with the variables of `settings`
// ("NAME=value") set over this program's environment; 0 when it could not
// be started. Its stderr goes to `errorFile` when one is named.
inline pid_t SpawnWithEnvironment(std::vector<std::string> args, const std::vector<std::string>& settings,
                                  const std::string& errorFile = {}) {
  std::vector<std::string> env = settings;
  for (char** entry = environ; *entry; ++entry) {
    bool replaced = false;
    for (const std::string& setting : settings)
      if (std::strncmp(*entry, setting.c_str(), setting.find('=') + 1) == 0) replaced = true;
    if (!replaced) env.push_back(*entry);
  }
  std::vector<char*> argv, envp;
  for (auto& arg : args) argv.push_back(arg.data());
  for (auto& entry : env) envp.push_back(entry.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!errorFile.empty())
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed ? 0 : pid;
}

// Starts `args` with QX_DEVICE_ROOT set to `root`, as SpawnWithEnvironment.
inline pid_t SpawnInDeviceRoot(std::vector<std::string> args, const std::string& root,
                               const std::string& errorFile = {}) {
  return SpawnWithEnvironment(std::move(args), {"QX_DEVICE_ROOT=" + root}, errorFile);
}

// The first line a shell command writes (without its line end); empty
// when the command cannot run or writes nothing.
inline std::string First_output_line(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  char line[512] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  std::string text = read ? line : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// All that a shell command writes; `succeeded` says whether it ran and
// exited with 0.
inline std::string Command_output(const std::string& command, bool* succeeded = nullptr) {
  if (succeeded) *succeeded = false;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string output;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  const int status = pclose(pipe);
  if (succeeded) *succeeded = status == 0;
  return output;
}

}  // namespace qx::test
