// The log file a running script keeps (Logging_On): plain lines of UTF-8,
// indented by nesting, with control characters written as "\XX".
#pragma once

#include <cstdio>

#include "platform/windows.h"

// Longest line written (indent and escapes counted); the rest is dropped.
constexpr int kScriptLogLineMax = 3990;

// Nothing without a file; else two blanks per indent level, the formatted
// text with every byte below 32 as a backslash and two upper-case hex
// digits, up to 3990 characters (never half a character), then CR LF.
void Script_log(FILE* file, int indent, const char* format, ...);
// "Logging <event> for script \"<name>\" at YYYY-MM-DD hh:mm:ss" in local
// time (Started, Terminated, Suspended, Resumed).
void Script_log_event(FILE* file, const char* event, const char* name);
// Opens a script log at a device path (display code page): emptied when
// `overwrite`, else appended to. A file that starts empty begins with the
// UTF-8 byte order mark. None when it cannot be opened.
FILE* Open_script_log_file(const char* path, bool overwrite);
