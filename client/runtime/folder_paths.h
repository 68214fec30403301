// Paths of files in the runtime's folders, as narrow device paths.
#pragma once

#include <cstddef>

constexpr size_t kFolderPathSize = 260;

// "<folder>\<name>"; false, with an empty path, when the folder is unknown
// or the path does not fit.
bool Make_folder_path(const char* folder, const char* name, char* path, size_t size);
// The same in the configuration folder.
bool Config_folder_path(const char* name, char* path, size_t size);
