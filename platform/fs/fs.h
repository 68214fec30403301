// The device's file system. Device paths use backslashes ("\Windows\x.txt");
// each component is matched without regard to case, and the whole tree
// lives under one host folder, the device root:
//   $QX_DEVICE_ROOT, else $XDG_DATA_HOME/sablirox/device,
//   else $HOME/.local/share/sablirox/device.
// A path can never leave the root (".." stops at it). Relative paths are
// taken from the device's root folder, as Windows CE has no current folder.
//
// In the desktop world (qx::platform::UseDesktopWorld) paths are host
// paths with either slash: "\srv\cfg" is the host's /srv/cfg; a path with
// a drive letter ("C:\cfg\x.dat") lies in a folder per letter under the
// desktop root (<desktop root>/drives/c/cfg/x.dat), never on the host's
// own root; relative paths follow the real current folder. Existing
// components still match without case, the exact spelling first, and a
// missing "name.exe" finds the host program "name". The desktop root,
// $QX_DESKTOP_ROOT, else $XDG_DATA_HOME/quorvane/desktop, else
// $HOME/.local/share/quorvane/desktop, takes the device root's place for
// the registry, mutex files and window sockets.
#pragma once

#include <cstdio>
#include <string>

#include "platform/core/wintypes.h"
#include "platform/kernel/kernel.h"
#include "platform/time/time.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u

// Errors of this module that the shared list does not carry.
#ifndef ERROR_NOT_SAME_DEVICE
#define ERROR_NOT_SAME_DEVICE 17L
#endif
#ifndef ERROR_GEN_FAILURE
#define ERROR_GEN_FAILURE 31L
#endif
#ifndef ERROR_NEGATIVE_SEEK
#define ERROR_NEGATIVE_SEEK 131L
#endif
#ifndef ERROR_FILENAME_EXCED_RANGE
#define ERROR_FILENAME_EXCED_RANGE 206L
#endif
#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267L
#endif

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwOID;
  WCHAR cFileName[MAX_PATH];
};
using WIN32_FIND_DATA = WIN32_FIND_DATAW;
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;
using LPWIN32_FIND_DATA = WIN32_FIND_DATAW*;

// Every WriteFile is one write() to the kernel (nothing is buffered in the
// process), so written data survives a crash of the program; with or
// without FILE_FLAG_WRITE_THROUGH. FlushFileBuffers reaches the disk.
// Share modes are enforced between the handles of this process.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
#define CreateFile CreateFileW
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, void* overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, void* overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, LPLONG distanceHigh, DWORD method);
BOOL SetEndOfFile(HANDLE file);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL FlushFileBuffers(HANDLE file);
BOOL GetFileTime(HANDLE file, LPFILETIME created, LPFILETIME accessed, LPFILETIME written);
BOOL SetFileTime(HANDLE file, const FILETIME* created, const FILETIME* accessed,
                 const FILETIME* written);

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);  // '*' and '?' wildcards
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL FindClose(HANDLE find);
#define FindFirstFile FindFirstFileW
#define FindNextFile FindNextFileW

DWORD GetFileAttributesW(LPCWSTR path);
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists);
BOOL MoveFileW(LPCWSTR from, LPCWSTR to);
// MoveFile; with MOVEFILE_REPLACE_EXISTING an existing file at `to` is
// replaced in one step, so a reader finds either the old or the new file,
// never none. Folders and read-only files are not replaced.
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
BOOL DeleteFileW(LPCWSTR path);
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectoryW(LPCWSTR path);
#define GetFileAttributes GetFileAttributesW
#define SetFileAttributes SetFileAttributesW
#define CopyFile CopyFileW
#define MoveFile MoveFileW
#define MoveFileEx MoveFileExW
#define DeleteFile DeleteFileW
#define CreateDirectory CreateDirectoryW
#define RemoveDirectory RemoveDirectoryW

// The current folder, process-wide. In the desktop world the real one, in
// its desktop form; the device has none, so there it is "\" and cannot be
// changed (ERROR_NOT_SUPPORTED).
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
BOOL SetCurrentDirectoryW(LPCWSTR path);
#define GetCurrentDirectory GetCurrentDirectoryW
#define SetCurrentDirectory SetCurrentDirectoryW

// The folder for temporary files, ending in a backslash: "\Temp\" on the
// device, the desktop root's Temp folder on the desktop. As Win32 the
// result is the length; a buffer too small gets nothing and the result is
// the size needed, terminator included.
DWORD GetTempPathW(DWORD size, LPWSTR buffer);
#define GetTempPath GetTempPathW
// "<folder>\<up to 3 characters of prefix><hex number>.TMP" into `buffer`
// (MAX_PATH characters). With `unique` 0 a number whose file does not
// exist is chosen and the file is created empty; else `unique` is used and
// nothing is created. Returns the number used, 0 on failure (last error).
UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR buffer);
#define GetTempFileName GetTempFileNameW

// The running program as the device knows it: its device path when its
// host file lies inside the device root, else "\Program Files\Sablirox\"
// followed by the program's name with ".exe" (for example
// "\Program Files\Sablirox\Sablirox.exe"); in the desktop world the
// program's real host path in desktop form plus ".exe"
// ("\opt\q\bin\drovel.exe"). A null module is the program; a
// loaded library reports its own device path when it was loaded from the
// device root, else "\Program Files\Sablirox\<name>.dll". The result is
// the length copied; a buffer too small gets the text cut and terminated,
// the result is `size` and GetLastError ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
#define GetModuleFileName GetModuleFileNameW

namespace qx::fs {

// The host folder that holds the device's file system; created, with the
// device's standard folders, on first use. Without QX_DEVICE_ROOT,
// XDG_DATA_HOME and HOME there is no folder only this user owns to put it
// in: the process says so on stderr and ends (exit code 1). An existing
// root that other users may read is told once on stderr; one that another
// user owns or may write is refused (said on stderr, exit code 1), and so
// are such folders "Program Files", "Program Files\Sablirox", its Config
// folder and "Windows" in it, whose libraries and settings are trusted,
// and, where the root lets others pass through it, any folder below it.
std::string DeviceRoot();
// Test control: use another root (created when missing).
void SetDeviceRoot(const std::string& hostFolder);

// The desktop world's root (created on first use) and its test control.
std::string DesktopRoot();
void SetDesktopRoot(const std::string& hostFolder);

// The roots hold passwords and private keys: whatever is created in them
// is for their owner alone.
constexpr unsigned kPrivateFileMode = 0600;
constexpr unsigned kPrivateFolderMode = 0700;
// Creates the host folder and its missing parents with kPrivateFolderMode;
// false with errno when it is not there afterwards.
bool CreatePrivateFolders(const std::string& hostFolder);

// The host path of a device path: each existing component matched without
// case (of names that differ only in case, which host tools can leave, the
// most recently written), missing ones kept as written. False for a path
// that is malformed (errno EINVAL) or on which an existing symbolic link
// leads out of the device root (errno EACCES).
bool MapPath(const WCHAR* devicePath, std::string& hostPath);
bool MapPath(const char* devicePath, std::string& hostPath);
// Opens a host path that MapPath gave as the file calls open it: beneath
// the device root whatever its folders name by then (openat2, or a walk of
// one name at a time from the root), a link as the last name refused
// unless O_DIRECTORY is asked. -1 with errno, EACCES for a way out.
int OpenMapped(const std::string& hostPath, int flags, unsigned mode = 0);
// The whole content of such a file, opened as OpenMapped opens it; false
// with errno when it cannot be opened or read.
bool ReadMapped(const std::string& hostPath, std::string& bytes);
// Removes the name a mapped host path ends in from its folder opened
// beneath the root (unlinkat, the name's link itself, never what it
// names); false with errno.
bool RemoveMapped(const std::string& hostPath);
// The device path of a host path below the device root; false outside it.
// In the desktop world every host path has a desktop path.
bool DevicePath(const std::string& hostPath, std::u16string& devicePath);
// The spelling of `name` among the entries of host folder `folder`,
// matched without case (the exact spelling wins); `name` when none.
std::string MatchEntry(const std::string& folder, const std::string& name);

// read() until `count` bytes or the end of the file, write() until all of
// `count`, retrying interruptions; `done` counts the bytes moved. False
// with errno on an error (ENOSPC for a write that moves nothing).
bool ReadFully(int fd, void* buffer, size_t count, size_t& done);
bool WriteFully(int fd, const void* buffer, size_t count, size_t& done);

// Test control: a full disk. After `bytes` more bytes have been written, by
// any file handle, stream from OpenFile opened while the limit is set, copy
// or registry save, every write moves what still fits and fails with
// ERROR_DISK_FULL (ENOSPC for streams). A negative count lifts the limit.
// Tests may run as root, where permissions cannot make a write fail.
void SetWriteLimit(int64_t bytes);

// The Win32 error for an errno. ENOENT becomes ERROR_PATH_NOT_FOUND when
// the folder of `hostPath` is missing, else ERROR_FILE_NOT_FOUND.
DWORD ErrorFromErrno(int error, const std::string& hostPath = {});

// The device folder the programs are reported in.
constexpr const char16_t* kInstallFolder = u"\\Program Files\\Sablirox";
// The program's device name (its host executable name plus ".exe").
std::u16string ProgramName();
// The host path of the running program's executable; empty when unknown.
std::string ProgramHostPath();

// fopen for device paths (narrow paths are in the system code page). A
// mode that writes fails with EACCES on a read-only file. With "t" in the
// mode the stream is text: CR LF reads as LF and a 0x1A byte ends the
// reading; LF is written as CR LF. Without it, bytes pass as they are.
FILE* OpenFile(const char* devicePath, const char* mode);
FILE* OpenFile(const WCHAR* devicePath, const char* mode);

}  // namespace qx::fs

// The C library's wide fopen, as OpenFile (a wide mode: "rt", "wb" ...).
FILE* _wfopen(const WCHAR* path, const WCHAR* mode);
