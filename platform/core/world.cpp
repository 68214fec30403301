#include "platform/core/world.h"

#include <atomic>

#include "platform/core/codepage.h"
#include "platform/core/sysinfo.h"

namespace qx::platform {
namespace {
std::atomic<bool> g_desktop{false};
}  // namespace

void UseDesktopWorld() {
  g_desktop = true;
  qx::sysinfo::ResetReported();
}

bool InDesktopWorld() { return g_desktop; }

void UseDeviceWorld() {
  g_desktop = false;
  qx::sysinfo::ResetReported();
}

std::u16string CommandLineOf(int argc, char** argv) {
  std::u16string line;
  for (int i = 1; i < argc; ++i) {
    std::u16string arg = qx::WidenUtf8(argv[i]);
    if (!line.empty()) line += u' ';
    if (arg.find(u' ') != std::u16string::npos)
      line += u'"' + arg + u'"';
    else
      line += arg;
  }
  return line;
}

}  // namespace qx::platform
