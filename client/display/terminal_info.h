// TERMINFO.DAT: the three login values (user name, password, command) that
// the VT/HP automatic login sends for a "*TERM*" reply. 303 bytes, three
// zero-terminated fields of 101 bytes.
#pragma once

#include <cstddef>

#include "platform/windows.h"

// Clears the values and reads the file from the configuration folder; 1
// when a whole record was read. Called when the configuration is reset.
int Read_terminal_info_file();
// Writes the 303 bytes (readable by the owner only); 1 when written. A
// failed write leaves the file as it was.
int Write_terminal_info_file();
// Login value 1 to 3 into `out` (terminated, cut to `size`); empty for
// another number.
void Get_terminfo_login_option(int option, char* out, size_t size);
// Stores login value 1 to 3 (cut to 100 bytes); another number is ignored.
void Set_terminfo_login_option(int option, const char* value);
