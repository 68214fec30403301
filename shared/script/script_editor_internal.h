// What the editor's dialogs share among themselves.
#pragma once

#include <string>

#include "platform/windows.h"
#include "shared/script/script_editor.h"
#include "shared/script/script_model.h"

namespace script_editor {

std::u16string Wide(const char* utf8);
std::string Utf8(const std::u16string& wide);
std::u16string Control_text(HWND dialog, int id);
void Set_control_text(HWND dialog, int id, const char* utf8);

// The name typed, as UTF-8 cut at a character boundary into the 100-byte
// field; empty when nothing was typed.
void Store_name_field(char* field, const std::u16string& name);

// What a page of the script sheet is made with (its PROPSHEETPAGE's
// lParam): the script, and for the list pages the variable kind (1, 2, 3;
// 9 for the parameters).
struct ScriptPageContext {
  QX_Macro* script;
  uint32_t kind;
  bool runFromGui;
  // The script as the sheet found it, when Cancel asks before it drops
  // changes; null when it drops them without asking.
  const QX_Macro* original = nullptr;
};

// Cancel on a page of a sheet that asks: true keeps the sheet, as it is
// and on the same page, because the person answered No to dropping the
// changes (the script's, or what a page shows and has not stored yet).
bool Keep_sheet_on_cancel(HWND page, const ScriptPageContext& context);
// A page's list changed something not yet stored in the script.
void Mark_sheet_edited(HWND page);

void Tell(HWND owner, const std::u16string& text, const WCHAR* caption);
// A Yes/No question whose default is No; true for Yes.
bool Ask(HWND owner, const std::u16string& text, const WCHAR* caption);

// After a refusal told about a field: the keys go back to it, its text
// chosen, so the person types over what was refused.
void Back_to_field(HWND dialog, int id);

// A page's or dialog's answer to a value-returning message.
INT_PTR Answer(HWND dialog, LRESULT result);
bool Checked(HWND dialog, int id);
void Check(HWND dialog, int id, bool on);
void Enable(HWND dialog, int id, bool on);

// Where a page's script and kind are kept.
QX_Macro* Page_script(HWND page);
void Keep_page_script(HWND page, QX_Macro* script);

// Runs a dialog of the editor's templates; its result.
INT_PTR Run_editor_dialog(int templateId, HWND owner, DLGPROC proc, LPARAM parameter);

// The kind word of a variable list (1, 2, 3) and its name.
const char16_t* Kind_word(uint32_t kind);
uint32_t Kind_of_type_character(uint32_t typeCharacter);
uint32_t Type_character_of_kind(uint32_t kind);

// A combo box's chosen item data (0 for none); choosing the item with that
// data (false when none has it).
LPARAM Combo_data(HWND dialog, int id);
bool Select_combo_data(HWND dialog, int id, LPARAM data);

// The selected line of a list box, -1 for none.
int Selected_line(HWND dialog, int id);

// A name of `name`'s kind in any of the three lists, ignoring ASCII case.
QX_Macro_Variable* Find_any_variable_no_case(QX_Macro* script, const char* name,
                                             const QX_Macro_Variable* except);

// The desktop's resizable script sheet: the update-buttons and
// resize-page messages, the sheet's call-back (resizable frame, maximise
// box, OK and Cancel kept at the bottom right, the tab strip following the
// sheet) and a page's part: true when the message was the resize, which
// sizes the page, its list (`listId`) and moves what lies below the list.
constexpr UINT WM_SCRIPT_UPDATE_BUTTONS = 1175;
constexpr UINT WM_SCRIPT_RESIZE_PAGE = 1178;
int Resizable_sheet_callback(HWND sheet, UINT message, LPARAM lParam);
bool Follow_sheet_size(HWND page, UINT message, WPARAM wParam, LPARAM lParam, int listId);

}  // namespace script_editor
