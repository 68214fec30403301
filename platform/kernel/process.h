// Processes: programs started from a device path, their handles and exit
// codes. See README.md (Processes).
#pragma once

#include <cstdint>
#include <string>

#include "platform/kernel/kernel.h"

#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif
#ifndef ERROR_NOT_GUI_PROCESS
#define ERROR_NOT_GUI_PROCESS 1471L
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

// Starts a program. Its name is the application name, else the first word
// of the command line (split as CommandLineToArgvW splits it). On the
// device a name is a device path: the host executable at that place of the
// device root (a binary or a script with its "#!" line). On the desktop a
// bare name ("drovel.exe") is looked for beside the calling program, then
// taken as a path (a host or drive path, relative to the current folder);
// every component matches without case. Either way "x.exe" finds "x" when
// only that exists. A missing program gives ERROR_FILE_NOT_FOUND (or
// ERROR_PATH_NOT_FOUND for a missing folder), one that is not executable
// ERROR_ACCESS_DENIED, one the host cannot run ERROR_BAD_EXE_FORMAT.
// The host program gets the words after the first as its arguments and,
// if it is one of ours, the exact command line as GetCommandLine's (the
// application name when there is no command line). The child shares the
// device root (and desktop root), inherits no descriptor but standard
// input, output and error and the channel over which its platform reports
// its exit code and input idle, and runs in `currentDirectory` when one is
// given. CREATE_SUSPENDED is refused (ERROR_NOT_SUPPORTED). Both handles of
// `information` wait for the process's end; the thread handle stands for
// its first thread.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processSecurity,
                    LPSECURITY_ATTRIBUTES threadSecurity, BOOL inheritHandles, DWORD flags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startup,
                    LPPROCESS_INFORMATION information);
#define CreateProcess CreateProcessW
// STILL_ACTIVE while the process runs; then the signed 32-bit code its
// platform reported; for a program that reported none (not one of ours, or
// one that died first) its exit status (0-255), or 128 plus the signal
// number for a process a signal ended.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// Waits until the process's user-interface thread first waits for input
// on an empty message queue: 0 once it has (also after its end),
// WAIT_TIMEOUT when the time-out (platform clock) passes first, WAIT_FAILED
// when the process ended without ever waiting for input
// (ERROR_NOT_GUI_PROCESS) or the handle is not a process's
// (ERROR_INVALID_HANDLE).
DWORD WaitForInputIdle(HANDLE process, DWORD milliseconds);

namespace qx::kernel {

// The host executable a program name starts, by CreateProcess's rules;
// 0, or the error CreateProcess reports.
DWORD FindProgram(const std::u16string& name, std::string& hostPath);

// The started program's side of the channel to its parent (nothing
// happens when no parent of ours is listening): the code the process ends
// with, signed 32 bits, sent as it ends ...
void SendExitCode(int32_t code);
// ... and its first wait for input on an empty queue (the window module's
// message waits call it; only the first call sends).
void AnnounceInputIdle();
// ... and that it has taken the terminal it shares with its parent (the
// text display says so as it starts).
void AnnounceTerminalTaken();

// A child shares its parent's terminal. The parent's text display lends it
// to every child it starts (`lend`, before the child runs, true when lent)
// and is given it back (`giveBack`, once for each loan) when the child ends,
// or when the child first waits for input without having taken it. What
// `lend` puts in `typedAhead` (bytes the person typed that the parent has
// read but not given to its program) is the child's: its text display
// reads them first (`TakeTypedAhead`); a child that never took the terminal
// gives them back (`untaken`).
void SetTerminalLender(bool (*lend)(std::string& typedAhead), void (*giveBack)(const std::string& untaken));
// The bytes typed ahead that the parent handed on with its terminal, once.
std::string TakeTypedAhead();

}  // namespace qx::kernel
