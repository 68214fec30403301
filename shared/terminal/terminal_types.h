// The built-in terminal type table: the only definition of the terminal
// type index. The names of the first rows can be replaced from
// termtype.dat; the families and IBM flags stay.
#pragma once

#include <array>

#include "platform/windows.h"

constexpr int kTerminalTypeCount = 27;
constexpr int kTerminalTypeNameSize = 21;
constexpr int kFirstVtHpTerminalType = 18;
constexpr int kLastVtHpTerminalType = 23;
constexpr int kWebTerminalType = 26;

struct TerminalTypeEntry {
  char name[kTerminalTypeNameSize];
  char family[kTerminalTypeNameSize];
  WORD ibm;  // the end-of-record mark cuts received data into records
};

extern std::array<TerminalTypeEntry, kTerminalTypeCount> g_TerminalTypes;

// 0 to 26, or -1. "NONE" (without case) gives the first row without a
// name; any other name is compared without case with each row in order.
int Terminal_type_index(const char* name);

// Test control: the built-in names again.
void Reset_terminal_type_names();
