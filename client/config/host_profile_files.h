// profiles.dat is shared with the desktop tools; termtype.dat, which
// renames the client's loaded terminal types, stays with the client.
#pragma once

#include "shared/hostprofile/host_profile_files.h"

constexpr int kTerminalTypeFileLines = 27;
constexpr int kTerminalTypeFileNameMax = 17;

// Replaces the names of the terminal type table by the lines of the file,
// 27 at most; the number of lines read.
int Read_termtype_file(const char* path);
