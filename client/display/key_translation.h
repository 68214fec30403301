// From a virtual key and the modifier word to a KeyCode or a character:
// the six key tables (one per key-map scope), their built-in defaults, the
// choice of table for the active session, and what a table entry delivers.
#pragma once

#include "client/display/key_codes.h"

// A key-table entry (32-bit): bit 31 set, or any value of 0x10000 or more,
// is a UTF-16 character in the low half; a smaller value is a KeyCode; 0
// swallows the key.
constexpr DWORD kKeyEntryUnicode = 0x80000000u;
constexpr DWORD Unicode_key_entry(WCHAR character) { return kKeyEntryUnicode | character; }

// The four arrays of a table, indexed by virtual key, in this order.
enum KeyArray : int { kKeysPlain = 0, kKeysShift, kKeysCtrl, kKeysAlt, kKeyArrayCount };

struct KeyTable {
  DWORD keys[kKeyArrayCount][kVirtualKeyCount];
};

// The key-map scopes, in the order the tables are built. The common table
// serves sessions without emulation and is the reference for the others.
enum KeyTableScope : int {
  kKeyScopeCommon = 0,
  kKeyScopeVt,
  kKeyScopeHp,
  kKeyScope5250,
  kKeyScope3270,
  kKeyScopeWeb,
  kKeyScopeCount
};
extern KeyTable g_KeyTables[kKeyScopeCount];

// While the key test runs it, not the active session, says which table
// keys use (emulation as a session's type; hpMode for VT/HP).
struct KeyTableTestChoice {
  bool running = false;
  DWORD emulation = 0;
  bool hpMode = false;
};
extern KeyTableTestChoice g_KeyTestChoice;

// The built-in defaults: every entry the unmapped code of its modifier,
// then the US keyboard's characters and the PC keyboard's scan codes.
void Init_key_table(KeyTable* table);
// The defaults with the WEB table's browser keys over them.
void Init_web_key_table(KeyTable* table);
// All six tables with their defaults (the start of the key-map load).
void Init_all_key_tables();

// The scope of an emulation: 5250, 3270, VT or HP (by hpMode), WEB, or the
// common table for anything else.
KeyTableScope Key_scope_for(DWORD emulation, bool hpMode);
// The table for the active session (or the key test).
KeyTable* Get_key_tables();

// The entry for a virtual key under the modifier word: Alt wins over Ctrl,
// Ctrl over Shift; Caps Lock inverts Shift for the letter keys only. A key
// beyond the table gives 0. Always 1.
int TranslateVirtualKey(WORD key, WORD modifiers, DWORD* value);

// What AddVirtualKey does with a table entry.
enum class KeyDeliveryKind { kSwallow, kKey, kUnicode };
struct KeyDelivery {
  KeyDeliveryKind kind;
  WORD value;  // the KeyCode or the UTF-16 character
};
KeyDelivery Key_delivery_for(DWORD entry);
// The character of a special-character code (0xCE36-0xCE3C), else 0.
WCHAR Special_key_character(KeyCode code);
