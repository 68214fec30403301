/*
 * Answers the memory query from Linux's sysinfo, scaling its counts by the reported unit and
 * capping the results to 32 bits.
 */
#include <sys/sysinfo.h>

#include <cstdint>

#include "platform/core/sysinfo.h"

namespace {

DWORD Clamp32(uint64_t value) { return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(value); }

}  // namespace

void GlobalMemoryStatus(LPMEMORYSTATUS status) {
  if (!status) return;
  struct sysinfo info {};
  sysinfo(&info);
  // A unit of 0 counts as one byte, so the totals are not multiplied away to nothing.
  const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
  const uint64_t total = info.totalram * unit;
  const uint64_t available = (info.freeram + info.bufferram) * unit;
  status->dwLength = sizeof *status;
  // The used share: 250 available of 1000 gives 100 - 25 = 75.
  status->dwMemoryLoad = total ? static_cast<DWORD>(100 - available * 100 / total) : 0;
  status->dwTotalPhys = Clamp32(total);
  status->dwAvailPhys = Clamp32(available);
  status->dwTotalPageFile = Clamp32(info.totalswap * unit);
  status->dwAvailPageFile = Clamp32(info.freeswap * unit);
  // The device's 32-bit process space.
  status->dwTotalVirtual = 0x7FFFFFFFu;
  status->dwAvailVirtual = Clamp32(available < 0x7FFFFFFFull ? available : 0x7FFFFFFFull);
}
