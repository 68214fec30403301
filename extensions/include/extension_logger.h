// A library's side of the logger hand-over: QXLoggerDLLInit keeps the
// client's threshold pointer and functions here, and each entry is written
// only when its level reaches the threshold the client holds now (the
// person may change it while the client runs). Without the hand-over
// nothing is written.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "shared/extension/extension_contract.h"

class ExtensionLogger {
 public:
  void Take(const DWORD* level, LogTextFunction logLine) {
    level_.store(level);
    logLine_.store(logLine);
  }
  bool Enabled(DWORD level) const {
    const DWORD* threshold = level_.load();
    return threshold && logLine_.load() && *threshold != 0xFFFFFFFFu && level >= *threshold;
  }
  // One line at `level` with the library's module mask.
  void Line(DWORD level, DWORD mask, const char* format, ...) const __attribute__((format(printf, 4, 5))) {
    if (!Enabled(level)) return;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    logLine_.load()(level, mask, "%s", text);
  }

 private:
  std::atomic<const DWORD*> level_{nullptr};
  std::atomic<LogTextFunction> logLine_{nullptr};
};
