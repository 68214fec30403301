// The script editor's dialogs, shared by the client's on-device editor and
// the desktop script editor: the script property sheet and its pages, the
// action and argument editors, the variable and parameter dialogs and the
// script tree's multiple selection. They hold no client state: what they
// need of the program they run in comes through `ScriptEditorServices`,
// which the program fills before its first editor opens (anything left
// empty falls back to the platform's plain calls).
#pragma once

#include <vector>

#include "platform/windows.h"
#include "shared/script/script_model.h"

// Template and control numbers of the editor's dialogs.
enum ScriptEditorTemplate : int {
  IDD_SCRIPT_ACTIONS = 221,
  IDD_SCRIPT_EDIT_ACTION = 222,
  IDD_SCRIPT_STRING_VALUE = 223,
  IDD_SCRIPT_NUMBER_VALUE = 224,
  IDD_SCRIPT_BOOLEAN_VALUE = 225,
  IDD_SCRIPT_VARIABLES = 226,
  IDD_SCRIPT_LIST = 227,
  IDD_SCRIPT_GENERAL = 228,
  IDD_SCRIPT_CALL_ARGUMENTS = 230,
  IDD_SCRIPT_ASSIGNMENT = 231,
  IDD_SCRIPT_HOSTS = 232,
  IDD_SCRIPT_KEY_VALUE = 235,
  IDD_SCRIPT_ACTIVATION = 237,
  IDD_SCRIPT_SCAN_VALUE = 260,
  IDD_SCRIPT_EDIT_VARIABLE = 296,
  IDD_SCRIPT_EDIT_PARAMETER = 329,
  IDD_SCRIPT_CHOOSE_VALUE = 330,
};

struct ScriptEditorServices {
  HINSTANCE resources = nullptr;        // holds the templates above
  QX_Macro** loadedScripts = nullptr;   // the list the editor changes in place
  int (*messageBox)(HWND owner, const WCHAR* text, const WCHAR* caption, UINT style) = nullptr;
  // 1 with the accepted text in `value` (room for maximumLength + 1).
  int (*inputDialog)(HWND owner, const WCHAR* prompt, const WCHAR* title, WCHAR* value,
                     UINT maximumLength) = nullptr;
  void (*centerWindow)(HWND window, HWND owner) = nullptr;
  int (*showSip)(int show) = nullptr;
  int (*sipVisible)() = nullptr;
  // The active session's terminal type index, -1 when it has no emulation.
  int (*activeTerminalType)() = nullptr;
  // The loaded host profiles' names (alias, or address without one).
  int (*hostProfileCount)() = nullptr;
  int (*hostProfileName)(int index, char* name, int size) = nullptr;
  // The host list dialog; 1 with the chosen profile's name.
  int (*chooseHostProfile)(HWND owner, char* name, int size) = nullptr;
  void (*beep)() = nullptr;
  // The desktop's "Script Editor" sheet may be resized by a person.
  bool resizableSheet = false;
};

void Set_script_editor_services(const ScriptEditorServices& services);

// A control's rectangle in its parent's client coordinates (for layouts).
RECT Rect_in_parent(HWND parent, HWND control);
const ScriptEditorServices& Script_editor_services();

// The services' calls, with their fallbacks.
int Editor_message(HWND owner, const WCHAR* text, const WCHAR* caption, UINT style);
int Editor_input(HWND owner, const WCHAR* prompt, const WCHAR* title, WCHAR* value, UINT maximumLength);
void Editor_center(HWND window, HWND owner);
void Editor_show_sip(int show);
int Editor_sip_visible();
QX_Macro** Editor_loaded_scripts();

// ---- variables and parameters

// 1 when a byte of the UTF-8 name is below 0x80 and neither an ASCII
// letter or digit nor '-', '.' or '_'.
int Is_unusual_name(const char* name);

// The first use of `variable` in body order: 1 and its location ("7",
// "7.2", "7.2.1"...) in `location` (of `size` units), or 0.
int Find_variable_use(const QX_Macro* script, const QX_Macro_Variable* variable, WCHAR* location,
                      int size);
int Find_variable_use_in_action(const QX_Macro* script, const QX_Macro_Action* action,
                                const QX_Macro_Variable* variable, WCHAR* location, int size);
int Find_variable_use_in_value(const QX_Macro* script, const QX_Macro_Value* value, int argument,
                               const QX_Macro_Variable* variable, WCHAR* location, int size);

// Adds the variables of the allowed type's nibble (1, 2, 4) to the combo
// box, item data the variable; the count added.
int Fill_variable_combo(HWND combo, uint32_t allowedType, const QX_Macro* script, bool keepItems,
                        bool* parameterVariablesSeen, bool includeParameterVariables);

int Edit_variable_dialog(QX_Macro* script, QX_Macro_Variable* variable, HWND owner);
// A new variable of that kind, named by a person in the Edit Variable dialog
// and appended to the script's list of its kind; null when cancelled.
QX_Macro_Variable* Add_variable_by_dialog(QX_Macro* script, uint32_t kind, HWND owner);
INT_PTR Edit_variable_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int Edit_parameter_dialog(QX_Macro* script, QX_Macro_Parameter* parameter, HWND owner);
INT_PTR Edit_parameter_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The record behind a list line, checked to belong to the script's list.
QX_Macro_Variable* Get_selected_variable_node(HWND list, int index, QX_Macro* script,
                                              QX_Macro_Variable** previous);
QX_Macro_Parameter* Get_selected_parameter_node(HWND list, int index, QX_Macro* script,
                                                QX_Macro_Parameter** previous);

// Moves the variable named exactly `name` from the list of the old type
// character to the front of the new type's list.
void Move_variable_to_type(QX_Macro* script, uint32_t oldType, uint32_t newType, const char* name);

// 1 when every parameter and its variable were removed; 0, with the reason
// told and nothing removed, when a parameter variable is in use.
int Remove_all_parameters(HWND owner, QX_Macro* script, bool screenUpdateForm);

INT_PTR Variables_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR Parameters_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// ---- the script sheet

// Runs the "Script Editor" sheet over the script (changed in place); 1
// when confirmed and valid, 0 when cancelled (the script as before).
int Edit_script_dialog(QX_Macro* script, HWND owner);
// The same, naming whether the name may be changed (0: script capture
// names a script the user may not rename).
int Edit_script_dialog_ex(QX_Macro* script, HWND owner, bool runFromGui);
// The sheet over an existing script; 1 only when it was confirmed and left
// the script other than it was (a list then marks itself changed).
int Edit_script_dialog_changed(QX_Macro* script, HWND owner);
// The text editor's smaller sheets over one part of the script: the three
// variable pages ("Script Editor"), the activation page with them
// ("Activations"), or the host profile page ("Script Editor"). 1 for OK
// (the script changed in place), 0 for Cancel (the script as before).
enum class ScriptPageSet { Variables, Activations, HostProfiles };
int Edit_script_pages(QX_Macro* script, HWND owner, ScriptPageSet set);
INT_PTR General_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR Actions_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR Host_profiles_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
int Script_sheet_callback(HWND sheet, UINT message, LPARAM lParam);

// The action behind a line of the action list: a line of an argument, an
// exchange entry or a nested action counts for the nearest line at or
// above it that shows an action of the body.
QX_Macro_Action* Get_selected_action_node(HWND list, int index, QX_Macro* script, QX_Macro_Action** previous);
QX_Macro_Exchange* Get_selected_exchange_node(HWND list, int index, QX_Macro_Exchange* first,
                                              QX_Macro_Exchange** previous);

// ---- the script tree (items: script names as text, non-zero data for
// scripts, zero for groups)

// Sent to the tree's parent whenever a press changed the selection.
constexpr UINT WM_SCRIPT_TREE_SELECTION = WM_APP + 0x351;

int Get_tree_item_text(HWND tree, HTREEITEM item, WCHAR* wide, char* utf8);  // 100 units / bytes each
int Tree_item_is_script(HWND tree, HTREEITEM item);
QX_Macro* Find_script_for_tree_item(HWND tree, HTREEITEM item, QX_Macro* scripts);
// The selected script items in tree order (child before sibling), with the
// scripts below a selected group when asked; the top item is not taken.
std::vector<HTREEITEM> Collect_selected_tree_items(HWND tree, bool withGroups);
std::vector<QX_Macro*> Collect_scripts_from_tree(HWND tree, const std::vector<HTREEITEM>& items, QX_Macro* scripts);
std::vector<QX_Macro*> Get_scripts_in_tree_order(HWND tree, QX_Macro* scripts);
void Set_editor_script_tree(HWND tree);
std::vector<QX_Macro*> Get_editor_scripts_in_tree_order(QX_Macro* scripts);
void Clear_tree_selection(HWND tree);
void Select_tree_range(HWND tree, HTREEITEM anchor, HTREEITEM pressed);
// Put in front of the tree's own procedure (kept in the "OldTreeView"
// property): Ctrl and Shift presses select several items.
LRESULT Script_tree_proc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam);

// ---- the action and argument editors

// Runs the "Action Editor" over the action (changed in place); 1 when
// confirmed, 0 when cancelled (the action as before). `nested`: the action
// is a value's; `allowWaits`: actions that wait for an answer may be chosen.
int Run_action_editor(QX_Macro* script, QX_Macro_Action* action, HWND owner, bool nested, bool allowWaits);
int Fill_action_combo(HWND combo, uint32_t allowedType, const QX_Macro* script, bool endingOnly, bool allowWaits);
void Add_value_page(QX_Macro* script, QX_Macro_Value* value, uint32_t allowedType, const WCHAR* title, HWND sheet,
                    bool andOperand, bool orOperand, bool allowWaits);
void Add_choose_value_page(QX_Macro* script, QX_Macro_Value* value, HWND sheet, uint32_t actionCode);
void Add_scan_type_page(QX_Macro* script, QX_Macro_Action* action, HWND sheet);
int Run_argument_editor(QX_Macro* caller, QX_Macro* callee, QX_Macro_Exchange* entry, HWND owner);
// The first four positional exchange entries of a Call become its values
// 2 to 5; every positional entry leaves the list.
void Move_optionals_to_values(QX_Macro* script, QX_Macro_Action* action);
INT_PTR Action_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR Value_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR Choose_value_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR Key_value_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR Scan_type_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR Call_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR Assignment_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The emulation the Key page starts with when the session has none.
constexpr int kDefaultKeyEmulation = 20;
