// PersistentVars.bin: the values of the scripts' persistent variables, one
// global set identified by variable type and name. Format byte 1, then
// records (u8 kind 1 string, 2 number, 3 boolean; u8 name length 1-99 and
// the name; u8 value length and the value: a string's bytes, 4 bytes of a
// number, 1 byte 0/1 of a boolean), then a kind byte 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/windows.h"
#include "shared/script/script_model.h"

constexpr BYTE kPersistentFileFormat = 1;
// A string keeps at most this many bytes in the file (its length is one
// byte); longer values are cut at a character boundary.
constexpr int kPersistentFileTextMax = 255;

struct PersistentString {
  PersistentString* next;
  QX_Macro_Variable variable;  // a copy of the script's record: kind 1, name
  char value[kScriptTextBufferSize];
};

struct PersistentNumber {
  PersistentNumber* next;
  QX_Macro_Variable variable;  // kind 2
  int32_t value;
};

struct PersistentBoolean {
  PersistentBoolean* next;
  QX_Macro_Variable variable;  // kind 3
  uint8_t value;               // 0 or 1
};

// The three lists, newest entry first.
struct PersistentLists {
  PersistentString* strings = nullptr;
  PersistentNumber* numbers = nullptr;
  PersistentBoolean* booleans = nullptr;
};

// The entry of a name, compared without regard to ASCII case; none.
PersistentString* Find_persistent_string(const PersistentLists& lists, const char* name);
PersistentNumber* Find_persistent_number(const PersistentLists& lists, const char* name);
PersistentBoolean* Find_persistent_boolean(const PersistentLists& lists, const char* name);
// A new entry at the head of its list, for a copy of `variable` marked
// persistent, with an empty, 0 or FALSE value; none when out of memory.
PersistentString* Add_persistent_string(PersistentLists& lists, const QX_Macro_Variable& variable);
PersistentNumber* Add_persistent_number(PersistentLists& lists, const QX_Macro_Variable& variable);
PersistentBoolean* Add_persistent_boolean(PersistentLists& lists,
                                          const QX_Macro_Variable& variable);
void Free_persistent_lists(PersistentLists& lists);

// Reads the bytes of the file into the lists, each record a new entry at
// the head of its list; 1 when the end byte was reached, 0 at the first
// record that fails (the entries before it stay). String values take 0-255
// bytes (an empty text is written as 0).
int Parse_persistent_variables(const BYTE* data, size_t size, PersistentLists& lists);
// The bytes of the file: the strings, then the numbers, then the booleans,
// each list from its head; false for an entry whose name is not 1-99 bytes.
bool Build_persistent_file(const PersistentLists& lists, std::string& out);

// The file at a device path: read (existing file only, no sharing; 0 when
// it cannot be opened, `opened` then false and the lists as they were),
// and written through a
// temporary file beside it that then replaces it in one step, so that a
// failed write keeps the old file (1 written, 0 not).
int Read_persistent_file(const WCHAR* path, PersistentLists& lists, bool* opened = nullptr);
int Write_persistent_file(const WCHAR* path, const PersistentLists& lists);
