#include "platform/core/sysinfo.h"

#include <unistd.h>

#include <atomic>

namespace {

// The device this platform stands in for.
constexpr DWORD kMajor = 5, kMinor = 2, kBuild = 21234;
std::atomic<DWORD> g_major{kMajor}, g_minor{kMinor}, g_build{kBuild};
std::atomic<WORD> g_architecture{PROCESSOR_ARCHITECTURE_ARM};

}  // namespace

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->dwMajorVersion = g_major;
  info->dwMinorVersion = g_minor;
  info->dwBuildNumber = g_build;
  info->dwPlatformId = VER_PLATFORM_WIN32_CE;
  info->szCSDVersion[0] = 0;
  return TRUE;
}

void GetSystemInfo(SYSTEM_INFO* info) {
  if (!info) return;
  *info = {};
  info->wProcessorArchitecture = g_architecture;
  info->dwPageSize = static_cast<DWORD>(sysconf(_SC_PAGESIZE));
  info->dwNumberOfProcessors = static_cast<DWORD>(sysconf(_SC_NPROCESSORS_ONLN));
  info->dwActiveProcessorMask = 1;
  info->dwAllocationGranularity = 65536;
}

namespace qx::sysinfo {

void SetReportedVersion(DWORD major, DWORD minor, DWORD build) {
  g_major = major;
  g_minor = minor;
  g_build = build;
}

void SetReportedArchitecture(WORD architecture) { g_architecture = architecture; }

void ResetReported() {
  SetReportedVersion(kMajor, kMinor, kBuild);
  g_architecture = PROCESSOR_ARCHITECTURE_ARM;
}

}  // namespace qx::sysinfo
