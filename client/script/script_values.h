// The values of a running script's variables and the persistent ones
// behind them. Every read and every assignment of a script variable goes
// through these operations, so that a persistent variable always shows
// the one global value, which PersistentVars.bin in the configuration
// folder keeps across restarts: saved at most every 120000 ms while values
// change, and once more when the scripts are freed. A changed persistent
// value fires the active session's screen-update trigger. Main thread only.
#pragma once

#include <cstdint>

#include "shared/script/persistent_file.h"
#include "shared/script/script_model.h"

// One value slot per variable of a running script.
struct ScriptStringValue {
  ScriptStringValue* next;
  QX_Macro_Variable* variable;
  char text[kScriptTextBufferSize];
};
struct ScriptNumberValue {
  ScriptNumberValue* next;
  QX_Macro_Variable* variable;
  int32_t value;
};
struct ScriptBooleanValue {
  ScriptBooleanValue* next;
  QX_Macro_Variable* variable;
  uint8_t value;
};

constexpr DWORD kPersistentSaveIntervalMs = 120000;

// The global set.
extern PersistentLists g_PersistentVariables;
extern BYTE g_bPersistentVariablesChanged;
extern DWORD g_dwPersistentVariablesSaved;  // tick count of the last save

// PersistentVars.bin of the configuration folder. Loading replaces the
// lists when the file opens (1 when its end byte was reached); saving
// replaces the file in one step (1 on success; a failure keeps the old
// file).
int Load_persistent_variables();
int Save_persistent_variables();
// Saves when a value changed and more than 119999 ms passed since the last
// save; the changed flag is cleared only when the save succeeded, so a
// failed save is tried again when the next one is due.
void Save_persistent_variables_when_due();
// Saves when a value changed (whatever the time), then frees the lists.
void Free_persistent_variables();

// The value a script sees: its own, or for a persistent variable the
// global one (empty, 0 or FALSE when there is none).
const char* Get_string_value(ScriptStringValue* slot);
int32_t Get_number_value(ScriptNumberValue* slot);
uint8_t Get_boolean_value(ScriptBooleanValue* slot);
// Stores the first `length` bytes of the text (all of it for a negative
// length), at most 4299 and never half a character; a persistent variable
// stores it globally too.
void Set_string_value(ScriptStringValue* slot, const char* text, int length);
void Set_number_value(ScriptNumberValue* slot, int32_t value);
void Set_boolean_value(ScriptBooleanValue* slot, int value);
