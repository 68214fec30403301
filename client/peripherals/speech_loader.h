// Finding and loading a speech engine library: its path from the registry,
// from a remembered-path file or a default, its component libraries, and
// the loader's SystemPath, in which an engine whose own libraries could not
// be found has its folder registered for the next start.
#pragma once

#include <string>

#include "client/peripherals/extension_manager.h"

constexpr int kEnginePathSize = 260;  // characters with the terminator

// A REG_SZ value of at most 520 bytes under HKEY_LOCAL_MACHINE; a value of
// another type counts as missing.
bool Read_machine_text(const WCHAR* subkey, const WCHAR* name, WCHAR* out, int capacity);
bool Path_exists(const WCHAR* path);
// `ExtensionDllPath` of the key, else `ExtensionDllPathAlt`: the first that
// names an existing file.
bool Read_engine_path(const WCHAR* subkey, WCHAR path[kEnginePathSize]);
// The engine path remembered in `fileName` of the configuration folder:
// UTF-16 without byte-order mark, at most 520 bytes, cut at 259
// characters. False without a configuration folder or file.
bool Read_engine_path_file(const char* fileName, WCHAR path[kEnginePathSize]);
// Writes the path (with its terminator) to the file unless it holds it
// already (compared without case).
void Keep_engine_path_file(const char* fileName, const WCHAR* path);
// The folder of a path, with its last backslash; empty without one.
std::u16string Folder_of(const WCHAR* path);
// Adds the folder to HKEY_LOCAL_MACHINE\Loader `SystemPath` unless it is
// there already: at the end, or (prepend) first with the old strings
// dropped from the end until the value fits 520 bytes. Sets *reboot once
// the key is open.
void Register_engine_folder(const std::u16string& folder, bool prepend, BOOL* reboot);
// Loads a component library from the folder; null when it cannot.
HMODULE Load_engine_component(const std::u16string& folder, const WCHAR* name);
// Loads the engine at `loadPath` as an extension of `type` made by
// `factory`; a library that fails because one of its own libraries is
// missing has `folder` registered (see above). The first loaded object of
// the type, or null.
CTelnetExtensionInterface* Load_engine_library(DWORD type, ExtensionFactory factory, const WCHAR* loadPath,
                                               const std::u16string& folder, bool prepend, BOOL* reboot);
