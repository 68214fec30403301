/*
 * Connects the shared reformatter to the client by supplying view cells, script variables,
 * character tests and the message box. The three plane readers share one bounds check, Fits, and
 * return null when it fails, so callers must test the pointer before reading.
 */
#include "client/reformat/reformat_services.h"

#include "client/display/screen_view.h"
#include "client/emulation/unicode_text.h"
#include "client/script/script_values.h"
#include "client/runtime/message_box.h"
#include "client/runtime/session.h"
#include "shared/reformat/reformat_io.h"

bool CScreenViewCells::Fits(int row, int column, int count) const {
  if (!view_ || count < 0 || !view_->IsValidCell(row, column)) return false;
  // The planes run row after row with a terminator cell each.
  const long stride = view_->GetColumns() + 1L;
  // A range may run on into later rows, and terminator cells count. A view of 24 by 80 has a
  // stride of 81 and 1944 cells: from (23, 0) a count of 81 ends at 1944 and fits, 82 does not.
  return row * stride + column + count <= view_->GetRows() * stride;
}

const WORD* CScreenViewCells::Chars(int row, int column, int count) {
  return Fits(row, column, count) ? view_->GetCharCell(row, column) : nullptr;
}

const ScriptingChars* CScreenViewCells::Scripting(int row, int column, int count) {
  return Fits(row, column, count) ? view_->GetScriptingCharCell(row, column) : nullptr;
}

const DisplayAttribute* CScreenViewCells::Attributes(int row, int column, int count) {
  return Fits(row, column, count) ? view_->GetAttributeCell(row, column) : nullptr;
}

bool CScreenViewCells::Cursor(int* row, int* column) {
  if (!view_) return false;
  *row = view_->GetCursorRow();
  *column = view_->GetCursorColumn();
  return true;
}

namespace {

// The script engine's persistent lists, searched by kind.
int Find_variable(void*, int kind, const char* name, ReformatVariable* value) {
  // The value is written only when the name is found; a miss or an unknown kind returns 0 and
  // leaves it untouched.
  const PersistentLists& lists = g_PersistentVariables;
  if (kind == kVariableString) {
    const PersistentString* entry = Find_persistent_string(lists, name);
    if (entry) value->text = entry->value;
    return entry != nullptr;
  }
  if (kind == kVariableNumber) {
    const PersistentNumber* entry = Find_persistent_number(lists, name);
    if (entry) value->number = entry->value;
    return entry != nullptr;
  }
  const PersistentBoolean* entry = kind == kVariableBoolean ? Find_persistent_boolean(lists, name) : nullptr;
  if (entry) value->boolean = entry->value;
  return entry != nullptr;
}

// Uses the session active at the time of the call, so the answer can differ after a session
// switch.
int Is_wide(void*, WCHAR character) { return Session_is_wide_character(g_nActiveSession, character); }

int Is_thai_base(void*, WCHAR character) { return Is_thai_consonant(character); }

int Is_thai_cell(void*, const WCHAR* characters, int count) {
  return Is_thai_cell_sequence(characters, count);
}

const ReformatServices kServices{nullptr, Find_variable, Is_wide, Is_thai_base, Is_thai_cell};

}  // namespace

const ReformatServices* Client_reformat_services() { return &kServices; }

void Install_reformat_message_box() { Set_reformat_message_box_hook(Message_box); }
