// A stand-in for a vendor's network library (Havrik.dll, Quendo.dll) that
// Network gives way to: its Initialize answers what the test sets and
// counts its calls.
#include "platform/windows.h"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int g_answer = 1;
int g_calls = 0;
}  // namespace

STUB_EXPORT void VendorStubSetAnswer(int answer) { g_answer = answer; }
STUB_EXPORT int VendorStubCalls() { return g_calls; }
STUB_EXPORT BOOL Initialize() {
  ++g_calls;
  return g_answer;
}
