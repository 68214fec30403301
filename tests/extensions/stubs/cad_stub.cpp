// A stand-in for the device's CAD.dll for Ormidev's tests: it counts the
// cold and warm boots asked of it.
#include <atomic>

#include "platform/windows.h"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::atomic<int> g_coldboots{0};
std::atomic<int> g_reboots{0};
std::atomic<int> g_rebootArgument{-1};
}  // namespace

STUB_EXPORT int CadStubColdboots() { return g_coldboots; }
STUB_EXPORT int CadStubReboots() { return g_reboots; }
STUB_EXPORT int CadStubRebootArgument() { return g_rebootArgument; }
STUB_EXPORT void Coldboot() { ++g_coldboots; }
STUB_EXPORT void Reboot(int argument) {
  g_rebootArgument = argument;
  ++g_reboots;
}
