/*
 * Answers queries about the system version, the processor and the user's interface language. The
 * version and architecture sit in atomics: the getters read them, and the setters in qx::sysinfo
 * replace them. ResetReported puts back the device's version and takes the architecture from the
 * current world. The language is not stored but worked out again from the environment on each
 * call.
 */
#include "platform/core/sysinfo.h"

#include <unistd.h>

#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/core/world.h"

namespace {

// The device this platform stands in for.
constexpr DWORD kMajor = 5, kMinor = 2, kBuild = 21234;
std::atomic<DWORD> g_major{kMajor}, g_minor{kMinor}, g_build{kBuild};
std::atomic<WORD> g_architecture{PROCESSOR_ARCHITECTURE_ARM};

}  // namespace

namespace {

struct LocaleId {
  const char* name;  // "ll" or "ll_RR"
  LANGID id;
};

// Regions first; a language alone gives its main form.
constexpr LocaleId kLocales[] = {
    {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009},
    {"de_DE", 0x0407}, {"de_CH", 0x0807}, {"de_AT", 0x0C07}, {"fr_FR", 0x040C},
    {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"it_IT", 0x0410},
    {"it_CH", 0x0810}, {"es_ES", 0x0C0A}, {"es_MX", 0x080A}, {"pt_BR", 0x0416},
    {"pt_PT", 0x0816}, {"nl_NL", 0x0413}, {"nl_BE", 0x0813}, {"zh_TW", 0x0404},
    {"zh_CN", 0x0804}, {"zh_HK", 0x0C04}, {"zh_SG", 0x1004}, {"sv_SE", 0x041D},
    {"en", 0x0409}, {"de", 0x0407}, {"fr", 0x040C}, {"it", 0x0410}, {"es", 0x0C0A},
    {"pt", 0x0416}, {"nl", 0x0413}, {"zh", 0x0804}, {"sv", 0x041D}, {"da", 0x0406},
    {"nb", 0x0414}, {"no", 0x0414}, {"fi", 0x040B}, {"pl", 0x0415}, {"cs", 0x0405},
    {"hu", 0x040E}, {"ru", 0x0419}, {"tr", 0x041F}, {"el", 0x0408}, {"he", 0x040D},
    {"ar", 0x0401}, {"ja", 0x0411}, {"ko", 0x0412}, {"th", 0x041E},
};

// Exact, case-sensitive search. No entry has the id 0, so 0 can stand for "not found" and the
// caller can test the result directly.
LANGID FindLocale(const std::string& name) {
  for (const LocaleId& entry : kLocales)
    if (name == entry.name) return entry.id;
  return 0;
}

}  // namespace

LANGID GetUserDefaultUILanguage() {
  const char* value = nullptr;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* set = getenv(variable);
    // A variable that is set but empty counts as unset, so an empty LC_ALL still lets LANG decide.
    if (set && *set) {
      value = set;
      break;
    }
  }
  if (!value) return 0x0409;
  // "ll_RR.codeset@modifier": the language and region decide.
  std::string name(value, strcspn(value, ".@"));
  // First the full name, then the language alone: "fr_LU.UTF-8" is cut to "fr_LU", which is not in
  // the table, and then "fr" gives 0x040C. A name without an underscore is looked up twice, as
  // find gives npos and substr keeps it whole.
  if (LANGID id = FindLocale(name)) return id;
  if (LANGID id = FindLocale(name.substr(0, name.find('_')))) return id;
  return 0x0409;
}

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  // The caller must fill in dwOSVersionInfoSize before the call. A larger size is accepted, but
  // just the fields of OSVERSIONINFOW are written.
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
  // Fields not assigned from here on, such as the address limits and the processor type, stay 0
  // from the clearing above.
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

// Reads InDesktopWorld, so a switch of world must change its flag before it calls this.
void ResetReported() {
  SetReportedVersion(kMajor, kMinor, kBuild);
  // The desktop tools run on a PC.
  g_architecture = qx::platform::InDesktopWorld() ? PROCESSOR_ARCHITECTURE_INTEL
                                                  : PROCESSOR_ARCHITECTURE_ARM;
}

}  // namespace qx::sysinfo
