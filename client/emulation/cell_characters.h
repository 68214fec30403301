// What the cells of a 5250 or 3270 screen show: the screens keep local
// codes, and a code reaches the display through the session's own tables.
#pragma once

#include "platform/windows.h"

// A 5250 or 3270 session's local-to-host table and its conversion flags;
// both null for other sessions.
struct LocalCodeTables {
  const BYTE* toHost = nullptr;
  const BYTE* flags = nullptr;
};
LocalCodeTables Local_code_tables(int session);
// The character a local code of an IBM session shows: a code the flags mark
// through its host byte and the server code page (a blank when that gives
// nothing), any other through the IBM display table.
WCHAR Ibm_cell_character(int session, const LocalCodeTables& tables, BYTE local);
// The blank of an IBM session's display.
WCHAR Ibm_blank(int session);
