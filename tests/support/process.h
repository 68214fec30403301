// Second processes for tests: a program started in the device root of the
// running test, so that it shares the test's files, names and windows.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace qx::test {

// Starts `args` (the program first) with QX_DEVICE_ROOT set to `root`;
// 0 when it could not be started.
inline pid_t SpawnInDeviceRoot(std::vector<std::string> args, const std::string& root) {
  std::vector<std::string> env{"QX_DEVICE_ROOT=" + root};
  for (char** entry = environ; *entry; ++entry)
    if (std::strncmp(*entry, "QX_DEVICE_ROOT=", 15) != 0) env.push_back(*entry);
  std::vector<char*> argv, envp;
  for (auto& arg : args) argv.push_back(arg.data());
  for (auto& entry : env) envp.push_back(entry.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0 ? pid : 0;
}

}  // namespace qx::test
