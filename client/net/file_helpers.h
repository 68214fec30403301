// File helpers on narrow paths (system code page), converted to wide for
// the file system. Each keeps the system's error code of its last attempt
// for the caller (File_helper_error).
#pragma once

#include "platform/windows.h"

// 0 when the folder exists or was created, -1 otherwise. A drive prefix up
// to ':' is skipped; a path that then does not begin with a backslash fails
// with error 3 (path not found).
int Create_directory(const char* path);
// 1 when every folder of the path exists afterwards, else 0. One leading
// double quote is skipped; each prefix up to a backslash after the first
// is created when missing, then the whole path when text follows the last
// backslash.
int Create_directory_path(const char* path);
// -1 when the file is missing, or when mode 2 or 6 (write access) is asked
// of a read-only file; 0 otherwise.
int Check_file_access(const char* path, int mode);
// 0 on success, 1 on failure.
int Delete_file(const char* path);
int Move_file(const char* from, const char* to);
// The system error code the last helper kept.
DWORD File_helper_error();
