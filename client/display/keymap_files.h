// The device's key-map files: the binary character file (CharData.bin),
// the key-map text chosen by the device's keyboard layout (KeyMap.asc,
// KeyMap<N>.asc, <N>KeyMap.asc, <layout>.kmp) and its writer, and the two
// display character files (IBMUni.asc, VTUni.asc).
#pragma once

#include <cstddef>
#include <cstdio>

#include "client/display/key_translation.h"

constexpr size_t kKeymapPathSize = 260;
constexpr size_t kKeymapDescriptionSize = 100;  // 99 characters and the end
// The description of a key-map text that does not begin with a comment.
constexpr const char* kDefaultKeymapDescription = "Device Keymap File";

// Builds the six key tables: defaults, the character file, then the first
// key-map text found (messages for a missing layout file or KeyMap.asc).
void Load_keymap_files();
// The two display tables back to the identity, then IBMUni.asc and
// VTUni.asc of the program folder where present.
void Load_unicode_value_files();

// The path of the key-map text the last load tried (its file name is the
// one the editor saves to), empty before a load; and its description.
const char* Keymap_path();
const char* Keymap_description();

// Writes the key map (the editor's working tables while it is open, else
// the live ones) as the file of that name in the configuration folder,
// keeping an existing one as a numbered backup. 1 on success; 0 after the
// error message, with the target as it was.
int Save_keymap_file(const char* path);
// The same for given tables and sticky flags.
int Save_keymap_tables(const char* path, const KeyTable tables[kKeyScopeCount], DWORD sticky);

// The whole key-map text: the description, the [STICKY] section, the common
// table and the emulation tables that differ from it. 1, or 0 on a write
// error.
int Write_keymap_text(FILE* file, const KeyTable tables[kKeyScopeCount], DWORD sticky, const char* description);
// One table's sections: the lines whose entries differ from what its
// defaults and the common section already give. `common` and
// `commonDefaults` are null for the common table itself. 1, or 0 on a write
// error.
int Write_keymap_sections(FILE* file, const KeyTable& table, const KeyTable& defaults, const KeyTable* common,
                          const KeyTable* commonDefaults, KeyTableScope scope);
// "0x%02X = 0x%04X // <key> -> <value>" (with "<modifier> + " before the key
// name when given); the value named by the scope's own key-name list first.
int Format_keymap_line(FILE* file, BYTE key, DWORD value, const char* modifier, KeyTableScope scope);
// The name of a table value as key-map lines give it.
void Keymap_value_name(DWORD value, KeyTableScope scope, char* buffer, size_t size);

// The key-map text grammar over `length` bytes, applied to `tables` (which
// the caller has filled) and `sticky`; the description (or the default one)
// goes to `description` (kKeymapDescriptionSize bytes) when given.
void Parse_keymap_text(const char* text, size_t length, KeyTable tables[kKeyScopeCount], DWORD* sticky,
                       char* description);
// The records of a character file's bytes, applied to all six tables. false
// when the count does not fit the bytes (nothing is applied then).
bool Apply_char_data(const BYTE* bytes, size_t size, KeyTable tables[kKeyScopeCount]);
// "KEY = VALUE" lines of a display character file applied to `table`.
void Parse_unicode_value_text(const char* text, size_t length, WORD table[256]);
