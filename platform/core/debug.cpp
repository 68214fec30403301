/*
 * Turns each wide text into UTF-8, echoes it to stderr when the environment asks for it, and keeps
 * it in one process-wide queue under a mutex until TakeDebugOutput empties that queue.
 */
#include "platform/core/debug.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "platform/core/codepage.h"

namespace {

constexpr size_t kKeptTexts = 256;

struct DebugOutput {
  std::mutex lock;
  std::deque<std::string> texts;
};

DebugOutput& Output() {
  static DebugOutput* output = new DebugOutput;  // libraries write while they unload at exit
  return *output;
}

}  // namespace

void OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  const std::string utf8 = qx::Narrow(text, CP_UTF8);
  if (getenv("QX_DEBUG_OUTPUT")) fprintf(stderr, "%s\n", utf8.c_str());
  DebugOutput& output = Output();
  std::lock_guard<std::mutex> hold(output.lock);
  output.texts.push_back(utf8);
  // Trimming after each push keeps the queue at 256 texts: the 257th pushes out the oldest.
  if (output.texts.size() > kKeptTexts) output.texts.pop_front();
}

namespace qx::core {

std::vector<std::string> TakeDebugOutput() {
  DebugOutput& output = Output();
  std::lock_guard<std::mutex> hold(output.lock);
  std::vector<std::string> taken(output.texts.begin(), output.texts.end());
  output.texts.clear();
  return taken;
}

}  // namespace qx::core
