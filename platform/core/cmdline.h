// Command lines as Windows programs see them: one line of text that the
// program splits itself.
#pragma once

#include <string>
#include <vector>

#include "platform/core/wintypes.h"

// Local memory: the heap blocks some calls hand out (CommandLineToArgvW).
#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u
HLOCAL LocalAlloc(UINT flags, size_t bytes);
HLOCAL LocalFree(HLOCAL memory);  // null on success

// Splits a command line as Windows programs split theirs:
// - the first word is the program: up to the next blank, or in double
//   quotes up to the next double quote, backslashes as they are;
// - then words are separated by blanks and tabs; double quotes group
//   blanks into a word and are removed; inside quotes "" is one quote;
// - 2n backslashes before a double quote become n and the quote groups;
//   2n+1 become n and a literal quote; other backslashes are literal;
// - an unbalanced quote runs to the end of the line.
// An empty line gives the program's own module file name. The result is
// one LocalAlloc block (free it with LocalFree) of `*count` pointers, a
// null pointer and the texts; null with ERROR_INVALID_PARAMETER when
// `count` is null.
LPWSTR* CommandLineToArgvW(LPCWSTR line, int* count);

// The exact command line the program was started with, program first.
LPWSTR GetCommandLineW();
#define GetCommandLine GetCommandLineW

namespace qx::platform {
// The words of a command line, program first, as CommandLineToArgvW gives
// them (an empty line gives none).
std::vector<std::u16string> SplitCommandLine(const std::u16string& line);
// Records the line GetCommandLine returns (a program's start-up does).
void SetCommandLine(const std::u16string& line);
// True when the platform of the parent that started this program gave its
// exact line (QX_COMMAND_LINE, taken and removed from the environment
// before main, so the programs this one starts do not see it); that line
// is then GetCommandLine's.
bool CommandLineFromParent();
// The part of a command line after the program's word, as WinMain gets it.
std::u16string ArgumentsOf(const std::u16string& line);
}  // namespace qx::platform
