/*
 * Serves the reads and assignments of script variables, and keeps the persistent ones in one
 * global set that a file carries across restarts. A getter first gives a due save its chance, then
 * answers from the slot or, for a persistent variable, from the global entry of the same name. A
 * setter writes the slot, then the global entry, and a real change raises the changed flag and
 * starts the screen-update scripts. That flag and the tick count of the last attempt decide when a
 * later access writes the file, so the use of variables itself drives the saving.
 */
#include "client/script/script_values.h"

#include <cstring>

#include "client/script/script_triggers.h"
#include "shared/log/logging.h"
#include "client/runtime/problems.h"
#include "client/runtime/runtime_folders.h"
#include "client/runtime/session.h"
#include "platform/windows.h"
#include "shared/text/text.h"

PersistentLists g_PersistentVariables;
BYTE g_bPersistentVariablesChanged = 0;
DWORD g_dwPersistentVariablesSaved = 0;

namespace {

void Persistent_file_path(WCHAR* path) {
  // A null folder is printed as empty text, because %hs needs a string to read; a path that is too
  // long is cut and still terminated.
  StringCchPrintfW(path, MAX_PATH, u"%hs\\PersistentVars.bin",
                   g_pszConfigFolder ? g_pszConfigFolder : "");
}

bool Is_persistent(const QX_Macro_Variable* variable) { return variable && variable->persistent; }

// A global value changed: remembered for the next save, and scripts that
// wait for a screen change hear of it.
void Note_persistent_change() {
  g_bPersistentVariablesChanged = 1;
  Start_screen_update_scripts(g_nActiveSession);
}

// A number or boolean into the global entry of the variable (made when
// missing); an equal value changes nothing.
template <class Entry, class Value>
void Store_persistent(Entry* (*find)(const PersistentLists&, const char*),
                      Entry* (*add)(PersistentLists&, const QX_Macro_Variable&),
                      const QX_Macro_Variable& variable, Value value) {
  Entry* entry = find(g_PersistentVariables, variable.name);
  const bool made = !entry;
  if (made) entry = add(g_PersistentVariables, variable);
  // An entry just made counts as a change even when its value is 0, since the file does not hold
  // it yet. When the entry could not be added, only the script's own slot has the value.
  if (!entry || (!made && entry->value == value)) return;
  entry->value = value;
  Note_persistent_change();
}

// The number or boolean a script sees: its own, or the global one.
template <class Slot, class Entry>
decltype(Slot::value) Value_of(Slot* slot, Entry* (*find)(const PersistentLists&, const char*)) {
  Save_persistent_variables_when_due();
  if (!slot) return 0;
  if (!Is_persistent(slot->variable)) return slot->value;
  const Entry* entry = find(g_PersistentVariables, slot->variable->name);
  return entry ? entry->value : 0;
}

}  // namespace

int Load_persistent_variables() {
  WCHAR path[MAX_PATH];
  Persistent_file_path(path);
  PersistentLists read;
  bool opened = false;
  const int complete = Read_persistent_file(path, read, &opened);
  // Without an opened file the present lists stay; a file that opens but ends early still replaces
  // them with what was read.
  if (!opened) return 0;
  Free_persistent_lists(g_PersistentVariables);
  // The entries read now belong to the global set, so the local lists are not freed.
  g_PersistentVariables = read;
  if (!complete && Log_enabled(LOG_WARNING))
    Log_line(LOG_WARNING, LOGMOD_SCRIPT, "PersistentVars.bin ends early; later values are lost");
  return complete;
}

int Save_persistent_variables() {
  // Told once until a save goes through again: the scripts retry when due.
  constexpr int kPersistentSaveKey = 3;
  WCHAR path[MAX_PATH];
  Persistent_file_path(path);
  if (Write_persistent_file(path, g_PersistentVariables)) {
    Forget_problem(kPersistentSaveKey);
    return 1;
  }
  // Taken at once, because the logging and text calls below may overwrite the thread's last error.
  const DWORD error = GetLastError();
  if (Log_enabled(LOG_WARNING))
    Log_line(LOG_WARNING, LOGMOD_SCRIPT, "PersistentVars.bin could not be saved (error %lu); the old file is kept",
             error);
  Tell_problem_once(kPersistentSaveKey, "The scripts' persistent variables could not be saved to " + Shown_path(path) +
                                            (error == ERROR_DISK_FULL ? " (the disk is full)" : "") +
                                            "; the file keeps the values saved before, and the save is tried again.");
  return 0;
}

void Save_persistent_variables_when_due() {
  if (!g_bPersistentVariablesChanged) return;
  const DWORD now = GetTickCount();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 it is
  // 0x200, so 512 ms.
  if (now - g_dwPersistentVariablesSaved < kPersistentSaveIntervalMs) return;
  // Set before the attempt, so a failing save is also tried only once per interval and not at
  // every access to a variable.
  g_dwPersistentVariablesSaved = now;
  if (Save_persistent_variables()) g_bPersistentVariablesChanged = 0;
}

void Free_persistent_variables() {
  if (g_bPersistentVariablesChanged && Save_persistent_variables())
    g_bPersistentVariablesChanged = 0;
  Free_persistent_lists(g_PersistentVariables);
}

const char* Get_string_value(ScriptStringValue* slot) {
  Save_persistent_variables_when_due();
  if (!slot) return "";
  if (!Is_persistent(slot->variable)) return slot->text;
  const PersistentString* entry =
      Find_persistent_string(g_PersistentVariables, slot->variable->name);
  return entry ? entry->value : "";
}

int32_t Get_number_value(ScriptNumberValue* slot) {
  return Value_of(slot, Find_persistent_number);
}

uint8_t Get_boolean_value(ScriptBooleanValue* slot) {
  return Value_of(slot, Find_persistent_boolean);
}

void Set_string_value(ScriptStringValue* slot, const char* text, int length) {
  if (slot) {
    // No text is an empty one, whatever length came with it.
    if (!text) {
      text = "";
      length = 0;
    }
    const int kept = Utf8_fit_length(text, length, kScriptTextMax);
    std::memcpy(slot->text, text, static_cast<size_t>(kept));
    slot->text[kept] = 0;
    if (Is_persistent(slot->variable)) {
      PersistentString* entry =
          Find_persistent_string(g_PersistentVariables, slot->variable->name);
      bool changed = false;
      if (!entry) {
        entry = Add_persistent_string(g_PersistentVariables, *slot->variable);
        changed = entry != nullptr;
      } else {
        // Compared with the text as cut to fit, not with the caller's, so assigning the same
        // overlong text twice changes nothing the second time.
        changed = std::strcmp(entry->value, slot->text) != 0;
      }
      if (entry && changed) {
        // One byte more than the text, to take the terminator along.
        std::memcpy(entry->value, slot->text, static_cast<size_t>(kept) + 1);
        Note_persistent_change();
      }
    }
  }
  Save_persistent_variables_when_due();
}

void Set_number_value(ScriptNumberValue* slot, int32_t value) {
  if (slot) {
    slot->value = value;
    if (Is_persistent(slot->variable))
      Store_persistent(Find_persistent_number, Add_persistent_number, *slot->variable, value);
  }
  Save_persistent_variables_when_due();
}

void Set_boolean_value(ScriptBooleanValue* slot, int value) {
  // Any non-zero value becomes 1, so that setting 1 and then 2 is not seen as a change.
  const uint8_t stored = value ? 1 : 0;
  if (slot) {
    slot->value = stored;
    if (Is_persistent(slot->variable))
      Store_persistent(Find_persistent_boolean, Add_persistent_boolean, *slot->variable, stored);
  }
  Save_persistent_variables_when_due();
}
