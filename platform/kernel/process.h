// Processes: programs started from a device path, their handles and exit
// codes. See README.md (Processes).
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/kernel.h"

#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;
using STARTUPINFO = STARTUPINFOW;
using LPSTARTUPINFO = LPSTARTUPINFOW;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Starts the program a device path names: the host executable at that place
// of the device root (a binary or a script with its "#!" line). With an
// application name the command line is the whole argument vector, its first
// token standing for the program as on the desktop; without one the first
// token of the command line names the program. The command line is split
// by the desktop's rules (double quotes group, backslashes before a quote
// escape it). The child shares the device root, inherits no descriptor but
// standard input, output and error, and runs in `currentDirectory` (a
// device path) when one is given. CREATE_SUSPENDED is refused
// (ERROR_NOT_SUPPORTED). Both handles of `information` wait for the
// process's end; the thread handle stands for its first thread.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processSecurity,
                    LPSECURITY_ATTRIBUTES threadSecurity, BOOL inheritHandles, DWORD flags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startup,
                    LPPROCESS_INFORMATION information);
#define CreateProcess CreateProcessW
// STILL_ACTIVE while the process runs; then its exit status (0-255), or
// 128 plus the signal number for a process a signal ended.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);

namespace qx::kernel {

// The command line split as the desktop splits it.
std::vector<std::u16string> SplitCommandLine(const std::u16string& commandLine);

}  // namespace qx::kernel
