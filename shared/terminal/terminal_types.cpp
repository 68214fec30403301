/*
 * Keeps a working copy of the built-in terminal type table, finds a row's number by name and can
 * put the built-in rows back. The lookup reads the working copy, so a replaced name counts at once
 * and the built-in one it displaced no longer matches.
 */
#include "shared/terminal/terminal_types.h"

#include "shared/text/text.h"

namespace {

constexpr std::array<TerminalTypeEntry, kTerminalTypeCount> kBuiltInTypes = {{
    {"IBM-3477-FC", "5250", 1},  {"IBM-3477-FG", "5250", 1},  {"IBM-3180-2", "5250", 1},
    {"IBM-3179-2", "5250", 1},   {"IBM-3196-A1", "5250", 1},  {"IBM-5292-2", "5250", 1},
    {"IBM-5291-1", "5250", 1},   {"IBM-5251-11", "5250", 1},  {"IBM-5555-C01", "5250", 1},
    {"IBM-5555-B01", "5250", 1}, {"IBM-3279-5-E", "3279E", 1}, {"IBM-3278-5-E", "3278E", 1},
    {"IBM-3279-2-E", "3279E", 1}, {"IBM-3278-2-E", "3278E", 1}, {"IBM-3279-5", "3279", 1},
    {"IBM-3278-5", "3278", 1},   {"IBM-3279-2", "3279", 1},   {"IBM-3278-2", "3278", 1},
    {"HP", "HP", 0},             {"XTERM", "XTERM", 0},       {"VT220", "VT220", 0},
    {"VT100", "VT100", 0},       {"", " -- ", 0},             {"", " -- ", 0},
    {"", " -- ", 0},             {"", " -- ", 0},             {"WEB", "WEB", 0},
}};

}  // namespace

std::array<TerminalTypeEntry, kTerminalTypeCount> g_TerminalTypes = kBuiltInTypes;

void Reset_terminal_type_names() { g_TerminalTypes = kBuiltInTypes; }

int Terminal_type_index(const char* name) {
  if (!name) return -1;
  const bool none = Compare_no_case(name, "NONE") == 0;
  for (int index = 0; index < kTerminalTypeCount; ++index) {
    const char* rowName = g_TerminalTypes[index].name;
    // With the built-in rows, "NONE" gives 22, the first of four nameless rows. When two rows
    // carry the same name, the lower index wins.
    if (none ? rowName[0] == '\0' : Compare_no_case(name, rowName) == 0) return index;
  }
  return -1;
}
