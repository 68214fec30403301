// What the system says about itself: its version and processor. The
// platform reports the device it stands in for (Windows CE 5.2 on ARM);
// tests can make it report another.
#pragma once

#include "platform/core/wintypes.h"

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
using OSVERSIONINFO = OSVERSIONINFOW;
using LPOSVERSIONINFOW = OSVERSIONINFOW*;
#define VER_PLATFORM_WIN32_CE 3u
BOOL GetVersionExW(LPOSVERSIONINFOW info);
#define GetVersionEx GetVersionExW

struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};
#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_ARM 5
void GetSystemInfo(SYSTEM_INFO* info);

// The user's interface language, from the host's locale: the first set of
// LC_ALL, LC_MESSAGES and LANG ("de_DE.UTF-8" is 0x0407, "zh_HK" 0x0C04);
// a language without a known region takes its main form ("de" 0x0407);
// unset, "C", "POSIX" or unknown is English (0x0409). Read on every call,
// so a test sets the variables.
using LANGID = WORD;
LANGID GetUserDefaultUILanguage();

// Memory of the system and of this process, in bytes (values above 4 GiB
// are reported as 4 GiB - 1, as on the device).
struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;  // percent of physical memory in use
  DWORD dwTotalPhys;
  DWORD dwAvailPhys;
  DWORD dwTotalPageFile;
  DWORD dwAvailPageFile;
  DWORD dwTotalVirtual;
  DWORD dwAvailVirtual;
};
using LPMEMORYSTATUS = MEMORYSTATUS*;
void GlobalMemoryStatus(LPMEMORYSTATUS status);

namespace qx::sysinfo {
// Test control: the version and processor architecture reported.
void SetReportedVersion(DWORD major, DWORD minor, DWORD build);
void SetReportedArchitecture(WORD architecture);
void ResetReported();
}  // namespace qx::sysinfo
