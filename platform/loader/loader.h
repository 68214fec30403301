// Loading libraries at run time over dlopen. A name "X.dll" finds "X.so" in
// the same folder (device paths are mapped into the device root; a bare
// name is looked for beside the program's host executable, then in the
// device's install folder, then in the host's library path). A name
// without an extension gets ".dll". Loading a loaded module again gives
// the same handle and counts; FreeLibrary unloads at the last release.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"

using FARPROC = void (*)();

#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u
#define DONT_RESOLVE_DLL_REFERENCES 0x00000001u
// Dependencies are looked for beside the module first.
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u

// A library's entry point, `extern "C" BOOL DllMain(HINSTANCE, DWORD,
// LPVOID)`, when it exports one, is run with DLL_PROCESS_ATTACH when the
// library is first loaded (FALSE fails the load with ERROR_DLL_INIT_FAILED)
// and with DLL_PROCESS_DETACH at its last release.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1

// NULL with GetLastError 126 (ERROR_MOD_NOT_FOUND) when the file is missing
// or cannot be loaded. LOAD_LIBRARY_AS_DATAFILE reads the file's bytes
// instead (no code runs; such a module exports nothing).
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

namespace qx::loader {
// What GetModuleFileName reports for a module (null: the program); false
// with ERROR_MOD_NOT_FOUND for a module that is not loaded.
bool ModuleFileName(HMODULE module, std::u16string& path);
// The bytes of a module loaded as a data file, valid until it is freed;
// false for any other module.
bool ModuleBytes(HMODULE module, const BYTE*& data, size_t& size);
// The program's own resources: a resource-only module image linked into
// the program (the source qxrc --source writes registers it before main),
// which the resource calls then find for GetModuleHandle(nullptr) and a
// null module. The image must live as long as the process.
bool UseProgramResources(const BYTE* data, size_t size);
// The resource module of a loaded library whose reported file name is
// `path` (no case): the bytes of its "X.res"; false when there is none.
bool LoadedLibraryResources(const std::u16string& path, std::vector<BYTE>& bytes);

// True in a sanitized build, where FreeLibrary's last release leaves the
// library mapped (its code and globals stay for the leak check at exit).
bool LibrariesStayMapped();

// Test control: while hidden, a library of that file name (any case, with
// or without ".dll") cannot be loaded, as if it had been removed from the
// program's folder; modules loaded already stay. ShowAllLibraries ends
// every hiding.
void HideLibrary(const std::u16string& name);
void ShowAllLibraries();
}  // namespace qx::loader

// Resources of data-file modules (FindResource, LoadString, LoadMenu...).
#include "platform/loader/resource.h"
