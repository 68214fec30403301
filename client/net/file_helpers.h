// File helpers on narrow paths (system code page), converted to wide for
// the file system.
#pragma once

// 1 when every folder of the path exists afterwards, else 0. One leading
// double quote is skipped; each prefix up to a backslash after the first
// is created when missing, then the whole path when text follows the last
// backslash.
int Create_directory_path(const char* path);
