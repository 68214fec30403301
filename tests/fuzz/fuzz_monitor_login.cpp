// Fuzz target of the session-monitor login step: bytes in pieces of the
// sizes the input picks. A reply is never longer than a unit, the input
// buffer never holds more than one, and an ended exchange stays ended.
#include <cstdint>
#include <cstdlib>

#include "client/net/monitor_login.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  BYTE hash[kMonitorHashSize];
  Monitor_hash_password("fuzz", hash);
  MonitorLoginContext context;
  Monitor_login_init(&context, 0, hash);
  size_t at = 1;
  int ended = 0;
  while (at < size) {
    size_t part = 1 + data[at] % 44;
    ++at;
    if (part > size - at) part = size - at;
    BYTE reply[kMonitorUnitSize];
    DWORD replyLength = 0;
    const int result = Monitor_login_step(&context, reply, &replyLength, data + at, DWORD(part));
    at += part;
    if (replyLength > kMonitorUnitSize || context.inputCount > kMonitorUnitSize) abort();
    if (result < 0 || result > 3) abort();
    if (ended && result == kLoginStepContinue) abort();
    if (result == kLoginStepRefused || result == kLoginStepError) ended = 1;
  }
  return 0;
}
