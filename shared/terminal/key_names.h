// The names of key codes: one list per emulation family, a common list and
// a character list, for key maps, the key test, key pickers and captured
// scripts; and the names of the virtual keys in key-map texts.
#pragma once

#include <cstddef>

#include "shared/terminal/key_codes.h"

// A name id is 0x10000 plus the key's name number; 0 for unnumbered names.
constexpr DWORD Key_name_id(int number) { return 0x10000u + static_cast<DWORD>(number); }

// Group marks of an entry.
constexpr int32_t kKeyGroupFirst = 1;    // the first key of a group
constexpr int32_t kKeyGroupSame = 0;     // in the group of the key before
constexpr int32_t kKeyGroupHidden = -1;  // not offered in the key test

struct KeyNameEntry {
  DWORD id;
  const char* name;
  KeyCode code;
  int32_t group;
};

enum KeyNameFamily : int {
  kKeyNames5250 = 0,
  kKeyNames3270,
  kKeyNamesVt100,
  kKeyNamesVt220,  // also xterm and the other VT types
  kKeyNamesHp,
  kKeyNamesWeb,
  kKeyNamesCommon,
  kKeyNamesCharacters,
  kKeyNameFamilyCount
};

struct KeyNameList {
  KeyNameFamily family;
  const char* label;  // "5250", "3270", "VT100", "VT220", "HP", "WEB", "Common", "Characters"
  const KeyNameEntry* entries;
  int count;
};

const KeyNameList& Key_name_list(KeyNameFamily family);
// The list of a terminal type index (0-26), or none beyond that range.
const KeyNameList* Key_name_list_for_terminal_type(int terminalTypeIndex);

// The first entry with that name id or that code, or none.
const KeyNameEntry* Find_key_name_by_id(const KeyNameList& list, DWORD id);
const KeyNameEntry* Find_key_name_by_code(const KeyNameList& list, KeyCode code);

// The key-map name of a virtual key ("RETURN", "PAGE_UP", ...), or none.
const char* Virtual_key_name(BYTE key);
// The name, or "Key 0x%02X" for a key without one; false when it does not
// fit the buffer (which then holds an empty string).
bool Format_virtual_key_name(BYTE key, char* buffer, size_t size);
