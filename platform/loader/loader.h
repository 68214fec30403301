// Loading libraries at run time over dlopen. A name "X.dll" finds "X.so" in
// the same folder (device paths are mapped into the device root; a bare
// name is looked for beside the program, then in the host's library path).
#pragma once

#include "platform/core/wintypes.h"

using FARPROC = void (*)();

#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u
#define DONT_RESOLVE_DLL_REFERENCES 0x00000001u

// NULL with GetLastError 126 (ERROR_MOD_NOT_FOUND) when the file is missing
// or cannot be loaded.
HMODULE LoadLibraryW(LPCWSTR name);
HMODULE LoadLibraryExW(LPCWSTR name, HANDLE reserved, DWORD flags);
#define LoadLibrary LoadLibraryW
#define LoadLibraryEx LoadLibraryExW
// NULL with GetLastError 127 (ERROR_PROC_NOT_FOUND) for a missing export.
FARPROC GetProcAddressW(HMODULE module, LPCWSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
HMODULE GetModuleHandleW(LPCWSTR name);  // null name: the program
#define GetModuleHandle GetModuleHandleW
