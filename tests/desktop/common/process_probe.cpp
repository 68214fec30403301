// A desktop tool for the process tests, told what to do by its first
// argument:
//   exit N       ends with the signed 32-bit code N
//   die N        ends the host process with status N before telling any code
//   abort        is ended by a signal
//   line FILE    writes GetCommandLine, then each word of the host's own
//                argument vector, one a line, into FILE
//   wait FILE    waits without windows until FILE exists, then ends with 0
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "platform/windows.h"

int WinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!words || count < 2) return 100;
  const std::string what = qx::NarrowUtf8(words[1]);
  const std::string value = count > 2 ? qx::NarrowUtf8(words[2]) : std::string();
  LocalFree(words);
  if (what == "exit") return static_cast<int>(std::strtoll(value.c_str(), nullptr, 0));
  if (what == "die") _exit(std::atoi(value.c_str()));
  if (what == "abort") abort();
  if (what == "line") {
    std::ofstream out(value, std::ios::binary);
    out << qx::NarrowUtf8(GetCommandLineW()) << "\n";
    std::ifstream own("/proc/self/cmdline", std::ios::binary);
    std::string word;
    bool first = true;
    while (std::getline(own, word, '\0')) {
      if (!first) out << word << "\n";
      first = false;
    }
    return 0;
  }
  if (what == "wait") {
    while (access(value.c_str(), F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 0;
  }
  return 101;
}
