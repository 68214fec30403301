// The device registry: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, kept in a
// readable text file in the device root ("registry.txt") that is replaced
// atomically on every change, so a crash mid-write leaves the old or the new
// hive, never half of one. Key names are matched without regard to case.
#pragma once

#include <string>
#include <vector>

#include "platform/core/wintypes.h"
#include "platform/kernel/kernel.h"
#include "platform/time/time.h"

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)
#define HKEY_USERS ((HKEY)(ULONG_PTR)0x80000003u)

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu
#define REG_OPTION_NON_VOLATILE 0u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

// Results are Win32 error codes (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND,
// ERROR_MORE_DATA, ERROR_INVALID_HANDLE, ERROR_NO_MORE_ITEMS ...).
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, DWORD access, PHKEY result);
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR className, DWORD options,
                     DWORD access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                     LPDWORD disposition);
LONG RegCloseKey(HKEY key);
// With a null data pointer only the size is answered; a buffer too small
// gives ERROR_MORE_DATA and the size needed.
LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD size);
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size);
LONG RegDeleteValueW(HKEY key, LPCWSTR name);
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);  // with all that lies below it
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD reserved,
                   LPWSTR className, LPDWORD classSize, FILETIME* written);
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD reserved,
                   LPDWORD type, LPBYTE data, LPDWORD dataSize);
LONG RegFlushKey(HKEY key);
#define RegOpenKeyEx RegOpenKeyExW
#define RegCreateKeyEx RegCreateKeyExW
#define RegQueryValueEx RegQueryValueExW
#define RegSetValueEx RegSetValueExW
#define RegDeleteValue RegDeleteValueW
#define RegDeleteKey RegDeleteKeyW
#define RegEnumKeyEx RegEnumKeyExW
#define RegEnumValue RegEnumValueW

namespace qx::registry {

// What went wrong with the registry file, for the program to tell its user:
// a damaged file (lines that do not parse: everything else is loaded, and
// the whole file as it was is kept in a dated copy beside it before any
// change replaces it), and a change that could not be saved (the call
// failed with ERROR_CANTWRITE). Each damaged file is noted once.
struct Problem {
  enum class Kind { kDamaged, kNotSaved };
  Kind kind;
  std::string file;    // the registry file
  std::string detail;  // kDamaged: the copy (empty when none could be made); kNotSaved: why
};
// The problems noted since the last call, oldest first.
std::vector<Problem> TakeProblems();
// Whether any waits to be taken (cheap enough to ask on every idle pass).
bool ProblemsWaiting();

// Test control: forget the in-memory hive and the problems noted, so the
// next call reads the file of the current device root again (as a restart
// of the process would).
void Reload();
}  // namespace qx::registry
