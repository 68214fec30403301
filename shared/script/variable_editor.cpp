// The editor's services and shared helpers; variable and parameter editing:
// where a variable is used, the variable combo, the Edit Variable and Edit
// Parameter dialogs and the four list pages of the script sheet.
#include <cstdio>
#include <cstring>

#include "shared/script/action_table.h"
#include "shared/script/script_editor_internal.h"
#include "shared/script/script_text.h"
#include "shared/text/text.h"

namespace {

// One set for the whole process. A hook may be null, and the Editor_ functions below test each one
// before calling it.
ScriptEditorServices g_services;

// Control numbers of the list pages and the two dialogs.
constexpr int IDC_PAGE_DESCRIPTION = 1205;
constexpr int IDC_PAGE_LIST = 1206;
constexpr int IDC_EDIT = 1008;
constexpr int IDC_ADD = 1183;
constexpr int IDC_DELETE = 1012;
constexpr int IDC_MOVE_UP = 1009;
constexpr int IDC_MOVE_DOWN = 1010;
constexpr int IDC_NAME = 1293;
constexpr int IDC_PERSISTENT = 1294;
// CheckRadioButton clears the whole range from the first to the last number it is given, so the
// three type buttons must keep consecutive numbers, with Number first and Boolean last.
constexpr int IDC_TYPE_NUMBER = 1388;
constexpr int IDC_TYPE_STRING = 1389;
constexpr int IDC_TYPE_BOOLEAN = 1390;

// Tested twice: the Add button is disabled at this count, and Parameter_command checks it again
// before adding.
constexpr int kMaxParameters = 4;
// A persistent name carries a marker byte in the file's 100-byte field.
constexpr size_t kPersistentNameMax = kScriptNameMax - 1;

}  // namespace

// Copies the structure, so the caller's own may go away, but what its pointers lead to must
// remain. Run_editor_dialog takes the dialog templates from here, so this comes before the first
// dialog.
void Set_script_editor_services(const ScriptEditorServices& services) { g_services = services; }
const ScriptEditorServices& Script_editor_services() { return g_services; }

int Editor_message(HWND owner, const WCHAR* text, const WCHAR* caption, UINT style) {
  if (g_services.messageBox) return g_services.messageBox(owner, text, caption, style);
  return MessageBoxW(owner, text, caption, style);
}

// Without an input service the answer is 0 and `value` is left as it was.
int Editor_input(HWND owner, const WCHAR* prompt, const WCHAR* title, WCHAR* value, UINT maximumLength) {
  return g_services.inputDialog ? g_services.inputDialog(owner, prompt, title, value, maximumLength) : 0;
}

// Centers on the owner, or on the work area when there is no owner or its rectangle cannot be had.
// An owner from 100 to 500 and a window 300 wide give a left edge of 100 + (400 - 300) / 2 = 150.
void Editor_center(HWND window, HWND owner) {
  if (g_services.centerWindow) return g_services.centerWindow(window, owner);
  RECT area{}, rect{};
  if (!owner || !GetWindowRect(owner, &area)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  GetWindowRect(window, &rect);
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  MoveWindow(window, area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - h) / 2,
             w, h, TRUE);
}

void Editor_show_sip(int show) {
  if (g_services.showSip) g_services.showSip(show);
}
int Editor_sip_visible() { return g_services.sipVisible ? g_services.sipVisible() : 0; }
QX_Macro** Editor_loaded_scripts() { return g_services.loadedScripts; }

namespace script_editor {

// UTF-16 takes at most one unit for each UTF-8 byte, so the byte count plus one is room enough. A
// null text or a failed conversion gives an empty string.
std::u16string Wide(const char* utf8) {
  if (!utf8) return {};
  const size_t length = std::strlen(utf8);
  std::u16string wide(length + 1, u'\0');
  const int count = Utf8_to_utf16(wide.data(), static_cast<int>(wide.size()), utf8, static_cast<int>(length));
  wide.resize(count > 0 ? static_cast<size_t>(count) : 0);
  return wide;
}

// One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair takes four for its two
// units, so three per unit suffice; the extra one leaves room for a terminator.
std::string Utf8(const std::u16string& wide) {
  std::string text(wide.size() * 3 + 1, '\0');
  const int count = Utf16_to_utf8(text.data(), static_cast<int>(text.size()), wide.c_str(),
                                  static_cast<int>(wide.size()));
  text.resize(count > 0 ? static_cast<size_t>(count) : 0);
  return text;
}

// The length Windows reports may be larger than the text, so the result is cut at its terminator.
// A missing control gives an empty string.
std::u16string Control_text(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  const int length = control ? GetWindowTextLengthW(control) : 0;
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  if (length) GetWindowTextW(control, text.data(), length + 1);
  text.resize(wcsnlen(text.c_str(), text.size()));
  return text;
}

// Converted first and passed with its byte count, because the name field is measured in bytes
// while an edit control counts UTF-16 units.
void Store_name_field(char* field, const std::u16string& name) {
  const std::string utf8 = Utf8(name);
  Copy_script_name(field, utf8.c_str(), static_cast<int>(utf8.size()));
}

void Set_control_text(HWND dialog, int id, const char* utf8) {
  SetDlgItemTextW(dialog, id, Wide(utf8).c_str());
}

void Tell(HWND owner, const std::u16string& text, const WCHAR* caption) {
  Editor_message(owner, text.c_str(), caption, MB_OK);
}

// "No" is the default button, so pressing Enter without reading declines.
bool Ask(HWND owner, const std::u16string& text, const WCHAR* caption) {
  return Editor_message(owner, text.c_str(), caption, MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

// Selects the whole text, so that typing replaces the refused entry.
void Back_to_field(HWND dialog, int id) {
  HWND field = GetDlgItem(dialog, id);
  if (!field) return;
  SetFocus(field);
  SendMessageW(field, EM_SETSEL, 0, -1);
}

// A dialog procedure hands a message's real result to Windows through DWL_MSGRESULT, and Windows
// uses it only when the procedure itself returns TRUE.
INT_PTR Answer(HWND dialog, LRESULT result) {
  SetWindowLongPtrW(dialog, DWL_MSGRESULT, result);
  return TRUE;
}

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE); }

// The script is tied to the page window by a property, which List_page_proc sets at WM_INITDIALOG
// and removes at WM_DESTROY. The page does not own the script.
QX_Macro* Page_script(HWND page) { return static_cast<QX_Macro*>(GetPropW(page, u"QX_Macro")); }
void Keep_page_script(HWND page, QX_Macro* script) { SetPropW(page, u"QX_Macro", script); }

// Modal: it returns after EndDialog, so `parameter` may point to a local variable of the caller. A
// dialog that cannot be created gives -1 or 0, which is why callers compare with 1.
INT_PTR Run_editor_dialog(int templateId, HWND owner, DLGPROC proc, LPARAM parameter) {
  return DialogBoxParamW(g_services.resources, MAKEINTRESOURCEW(templateId), owner, proc, parameter);
}

const char16_t* Kind_word(uint32_t kind) {
  return kind == SCRIPT_NODE_STRING_VARIABLE ? u"String" : kind == SCRIPT_NODE_NUMBER_VARIABLE ? u"Number" : u"Boolean";
}

// 0 marks an unknown type character, and the callers here then leave the variable lists alone. The
// reverse function below has no such answer: a kind other than 1 or 2 becomes Boolean.
uint32_t Kind_of_type_character(uint32_t typeCharacter) {
  return typeCharacter == kParameterString ? 1 : typeCharacter == kParameterNumber ? 2 : typeCharacter == kParameterBoolean ? 3 : 0;
}

uint32_t Type_character_of_kind(uint32_t kind) {
  return kind == 1 ? kParameterString : kind == 2 ? kParameterNumber : kParameterBoolean;
}

// 0 stands for "nothing selected", so an item whose data is 0 looks the same to the caller.
LPARAM Combo_data(HWND dialog, int id) {
  const LRESULT at = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
  return at == CB_ERR ? 0 : SendDlgItemMessageW(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(at), 0);
}

// When no item carries the data, the present selection stays as it is.
bool Select_combo_data(HWND dialog, int id, LPARAM data) {
  const LRESULT count = SendDlgItemMessageW(dialog, id, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (SendDlgItemMessageW(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data) {
      SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return true;
    }
  return false;
}

// The -1 for "no selection" can be passed on to the node lookups below, which refuse a negative
// index.
int Selected_line(HWND dialog, int id) {
  const LRESULT line = SendDlgItemMessageW(dialog, id, LB_GETCURSEL, 0, 0);
  return line == LB_ERR ? -1 : static_cast<int>(line);
}

// Names are unique across the three types together, hence the search of all three lists. `except`
// lets a variable under edit pass over itself, so that it does not clash with its own name.
QX_Macro_Variable* Find_any_variable_no_case(QX_Macro* script, const char* name,
                                             const QX_Macro_Variable* except) {
  for (uint32_t kind = 1; kind <= 3; ++kind)
    for (QX_Macro_Variable* variable = *Script_variable_list(script, kind); variable; variable = variable->next)
      if (variable != except && Compare_no_case(variable->name, name) == 0) return variable;
  return nullptr;
}

}  // namespace script_editor

using namespace script_editor;

// Bytes from 0x80 up belong to non-ASCII UTF-8 characters and pass, so "é" is accepted while "a b"
// is unusual for its space. The unsigned pointer matters: with a signed char these bytes would be
// negative and fail the test. An empty or null name gives 0.
int Is_unusual_name(const char* name) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name ? name : ""); *p; ++p) {
    const unsigned char c = *p;
    if (c >= 0x80) continue;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_')
      continue;
    return 1;
  }
  return 0;
}

// ------------------------------------------------------------ uses

namespace {

// Adds ".number" to the location: "3" with 2 becomes "3.2". `size` includes the terminator, and a
// step that does not fit is left out whole, so the text stays terminated and no number is cut in
// half.
void Append_step(WCHAR* location, int size, int number) {
  const size_t length = wcsnlen(location, static_cast<size_t>(size));
  char step[16];
  const int count = std::snprintf(step, sizeof step, ".%d", number);
  if (count <= 0 || length + static_cast<size_t>(count) + 1 > static_cast<size_t>(size)) return;
  for (int i = 0; i <= count; ++i) location[length + static_cast<size_t>(i)] = static_cast<WCHAR>(step[i]);
}

// Takes back the steps added while searching a nested action that turned out not to use the
// variable.
void Cut_to(WCHAR* location, size_t length) { location[length] = 0; }

bool Use_in_action(const QX_Macro* script, const QX_Macro_Action* action, const QX_Macro_Variable* variable,
                   WCHAR* location, int size, int depth);

bool Use_in_value(const QX_Macro* script, const QX_Macro_Value* value, int argument,
                  const QX_Macro_Variable* variable, WCHAR* location, int size, int depth) {
  const uint32_t source = value->valueKind & VALUE_SOURCE_MASK;
  if (source == VALUE_SOURCE_VARIABLE && value->payload.variable == variable) {
    Append_step(location, size, argument);
    return true;
  }
  // The depth limit ends the search in a script nested too deeply, or in one whose actions lead
  // back to themselves.
  if (source != VALUE_SOURCE_ACTION || !value->payload.action || depth >= kScriptNestingLimit) return false;
  const size_t kept = wcsnlen(location, static_cast<size_t>(size));
  Append_step(location, size, argument);
  if (Use_in_action(script, value->payload.action, variable, location, size, depth + 1)) return true;
  Cut_to(location, kept);
  return false;
}

// Holds only for a call whose callee is a constant text equal to the script's own name; a name
// that comes from a variable is not known here and does not count.
bool Is_self_call(const QX_Macro* script, const QX_Macro_Action* action) {
  const QX_Macro_Value& callee = action->values[0];
  return action->code == ACTION_CALL && callee.valueKind == VALUE_CONSTANT_STRING && callee.payload.text &&
         std::strcmp(callee.payload.text, script->name) == 0;
}

// Looks at the assigned variable first, then the arguments, then the exchange entries of a call.
// An assignment adds no step, so the location then names the action alone. Entries are numbered
// from 1 again, like arguments.
bool Use_in_action(const QX_Macro* script, const QX_Macro_Action* action, const QX_Macro_Variable* variable,
                   WCHAR* location, int size, int depth) {
  if (action->assigned == variable) return true;
  const int count = Get_action_signature(action->code);
  // Bounded by the array as well as by the signature, so that a signature count above the array's
  // size cannot lead past its end.
  for (int i = 0; i < count && i < kScriptValueCount; ++i)
    if (Use_in_value(script, &action->values[i], i + 1, variable, location, size, depth)) return true;
  if (action->code != ACTION_CALL) return false;
  const bool selfCall = Is_self_call(script, action);
  int position = 1;
  for (const QX_Macro_Exchange* entry = action->exchanges; entry; entry = entry->next, ++position) {
    if (Use_in_value(script, &entry->value, position, variable, location, size, depth)) return true;
    // In a call of the script by itself, an entry's name refers to a variable of this same script.
    // It is held as text, so it is matched by name where the other uses are matched by address.
    if (selfCall && entry->name[0] && std::strcmp(entry->name, variable->name) == 0) {
      Append_step(location, size, position);
      return true;
    }
  }
  return false;
}

// Writes the line number and leaves room for the terminator; a buffer of one unit gets an empty
// text.
void Start_location(WCHAR* location, int size, unsigned line) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", line);
  int i = 0;
  for (; text[i] && i + 1 < size; ++i) location[i] = static_cast<WCHAR>(text[i]);
  location[i] = 0;
}

}  // namespace

// Steps are appended to what `location` already holds, so the caller must pass terminated text: an
// empty one, or the line it is searching.
int Find_variable_use_in_value(const QX_Macro* script, const QX_Macro_Value* value, int argument,
                               const QX_Macro_Variable* variable, WCHAR* location, int size) {
  if (!script || !value || !variable || !location || size < 1) return 0;
  return Use_in_value(script, value, argument, variable, location, size, 0) ? 1 : 0;
}

int Find_variable_use_in_action(const QX_Macro* script, const QX_Macro_Action* action,
                                const QX_Macro_Variable* variable, WCHAR* location, int size) {
  if (!script || !action || !variable || !location || size < 1) return 0;
  return Use_in_action(script, action, variable, location, size, 0) ? 1 : 0;
}

// Lines count the script's top-level actions from 1, and the location is started afresh for each.
// The first use ends the search; when there is none the location is emptied.
int Find_variable_use(const QX_Macro* script, const QX_Macro_Variable* variable, WCHAR* location, int size) {
  if (!script || !variable || !location || size < 1) return 0;
  unsigned line = 1;
  for (const QX_Macro_Action* action = script->actions; action; action = action->next, ++line) {
    Start_location(location, size, line);
    if (Use_in_action(script, action, variable, location, size, 0)) return 1;
  }
  location[0] = 0;
  return 0;
}

// ------------------------------------------------------------ combo

int Fill_variable_combo(HWND combo, uint32_t allowedType, const QX_Macro* script, bool keepItems,
                        bool* parameterVariablesSeen, bool includeParameterVariables) {
  if (parameterVariablesSeen) *parameterVariablesSeen = false;
  if (!combo || !script) return 0;
  // A type that does not admit a variable, or has no variable kind, returns before the combo is
  // touched, so its old items remain even when `keepItems` is false.
  if (allowedType != 0 && !(allowedType & VALUE_SOURCE_VARIABLE)) return 0;
  const uint32_t kind = Variable_kind_of_type(allowedType & VALUE_TYPE_MASK);
  if (!kind) return 0;
  if (!keepItems) SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  int added = 0;
  for (QX_Macro_Variable* variable = *Script_variable_list(const_cast<QX_Macro*>(script), kind); variable;
       variable = variable->next) {
    // Reported even when such variables are left out, so the caller can tell that the script has
    // some which the combo does not show.
    if (variable->parameter) {
      if (parameterVariablesSeen) *parameterVariablesSeen = true;
      if (!includeParameterVariables) continue;
    }
    std::u16string name = Wide(variable->name);
    // Shortens the shown text alone; the item's data still leads to the record with its full name.
    if (name.size() > 199) name.resize(199);
    const LRESULT item = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    if (item == CB_ERR || item == CB_ERRSPACE) continue;
    // Uses the index CB_ADDSTRING returned, since a sorted combo may insert the item elsewhere
    // than at the end. The item holds a bare pointer and must not outlive the variable.
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(variable));
    ++added;
  }
  if (added) SendMessageW(combo, CB_SETCURSEL, 0, 0);
  return added;
}

// ------------------------------------------------------------ list nodes

QX_Macro_Variable* Get_selected_variable_node(HWND list, int index, QX_Macro* script,
                                              QX_Macro_Variable** previous) {
  if (previous) *previous = nullptr;
  if (!list || !script || index < 0) return nullptr;
  // The item's data is not trusted as a pointer but looked for in the script's lists. A line left
  // over from a removed record therefore gives null, not a dangling pointer.
  const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  if (data == LB_ERR || !data) return nullptr;
  for (uint32_t kind = 1; kind <= 3; ++kind) {
    QX_Macro_Variable* before = nullptr;
    for (QX_Macro_Variable* variable = *Script_variable_list(script, kind); variable;
         before = variable, variable = variable->next)
      if (reinterpret_cast<LRESULT>(variable) == data) {
        if (previous) *previous = before;
        return variable;
      }
  }
  return nullptr;
}

// The counterpart for parameters, which have a single list. `previous` is null both for the first
// parameter and when nothing was found, so the returned node must be checked as well.
QX_Macro_Parameter* Get_selected_parameter_node(HWND list, int index, QX_Macro* script,
                                                QX_Macro_Parameter** previous) {
  if (previous) *previous = nullptr;
  if (!list || !script || index < 0) return nullptr;
  const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  if (data == LB_ERR || !data) return nullptr;
  QX_Macro_Parameter* before = nullptr;
  for (QX_Macro_Parameter* parameter = script->parameters; parameter; before = parameter, parameter = parameter->next)
    if (reinterpret_cast<LRESULT>(parameter) == data && parameter->kind == SCRIPT_NODE_PARAMETER) {
      if (previous) *previous = before;
      return parameter;
    }
  return nullptr;
}

// ------------------------------------------------------------ moves and removal

namespace {

template <class Node>
Node* Unlink(Node*& head, Node* node) {
  // Walks the links, not the nodes, so that removing the head needs no special case. The removed
  // node belongs to the caller; null means it was not in the list.
  for (Node** link = &head; *link; link = &(*link)->next)
    if (*link == node) {
      *link = node->next;
      node->next = nullptr;
      return node;
    }
  return nullptr;
}

template <class Node>
void Swap_with_next(Node*& head, Node* node) {
  for (Node** link = &head; *link; link = &(*link)->next)
    if (*link == node) {
      Node* after = node->next;
      if (!after) return;
      node->next = after->next;
      after->next = node;
      *link = after;
      return;
    }
}

template <class Node>
Node* Before(Node* head, Node* node) {
  // Null for the head. A node that is not in the list would give the last member, so callers pass
  // one that Selected has just found there.
  Node* before = nullptr;
  for (Node* at = head; at && at != node; at = at->next) before = at;
  return before;
}

template <class Node>
void Append(Node*& head, Node* node) {
  // Writes no end mark: the node must come with a null `next`, as the freshly zeroed records of
  // the callers do.
  Node** link = &head;
  while (*link) link = &(*link)->next;
  *link = node;
}

QX_Macro_Variable* Find_exact(QX_Macro_Variable* list, const char* name) {
  for (QX_Macro_Variable* variable = list; variable; variable = variable->next)
    if (std::strcmp(variable->name, name) == 0) return variable;
  return nullptr;
}

// A parameter and its variable are tied by type and name alone, with no pointer between them.
// Whoever changes one must change the other, or this lookup fails from then on.
QX_Macro_Variable* Parameter_variable(QX_Macro* script, const QX_Macro_Parameter* parameter, bool ignoreCase) {
  const uint32_t kind = Kind_of_type_character(parameter->typeCharacter);
  if (!kind) return nullptr;
  QX_Macro_Variable* list = *Script_variable_list(script, kind);
  if (!ignoreCase) return Find_exact(list, parameter->name);
  for (QX_Macro_Variable* variable = list; variable; variable = variable->next)
    if (Compare_no_case(variable->name, parameter->name) == 0) return variable;
  return nullptr;
}

// Releases the record and nothing else. It must be out of its list first, and no action may still
// point to it, which is why the deletions check for uses beforehand.
void Free_variable(QX_Macro_Variable* variable) { std::free(variable); }

// An empty result means "not used"; a null variable, as from a parameter without one, gives the
// same.
std::u16string Use_location(const QX_Macro* script, const QX_Macro_Variable* variable) {
  WCHAR location[256] = {};
  return variable && Find_variable_use(script, variable, location, 256) ? std::u16string(location) : std::u16string();
}

}  // namespace

// Moves the record itself rather than a copy, so its address stays the same. It goes to the head
// of the new list. `name` must be the one the record holds now, compared with case.
void Move_variable_to_type(QX_Macro* script, uint32_t oldType, uint32_t newType, const char* name) {
  const uint32_t from = Kind_of_type_character(oldType), to = Kind_of_type_character(newType);
  if (!script || !name || !from || !to) return;
  QX_Macro_Variable** list = Script_variable_list(script, from);
  QX_Macro_Variable* variable = Find_exact(*list, name);
  if (!variable || !Unlink(*list, variable)) return;
  variable->kind = to;
  QX_Macro_Variable** target = Script_variable_list(script, to);
  variable->next = *target;
  *target = variable;
}

// Goes through the parameters twice: the first pass looks for uses and changes nothing, so a
// refusal leaves the script whole; the second removes them. A script without parameters gives 1 as
// well.
int Remove_all_parameters(HWND owner, QX_Macro* script, bool screenUpdateForm) {
  if (!script) return 0;
  for (QX_Macro_Parameter* parameter = script->parameters; parameter; parameter = parameter->next) {
    const std::u16string location = Use_location(script, Parameter_variable(script, parameter, true));
    if (location.empty()) continue;
    std::u16string text = screenUpdateForm
                              ? u"Activation \"On Screen Update\" cancels \"Called from Another Script\" and removes "
                                u"all parameters.\n\n"
                              : u"Disabling the Activation \"Called from Another Script\" removes all parameters.\n\n";
    text += u"The parameter \"" + Wide(parameter->name) + u"\" cannot be deleted because it is being used by the "
            u"action on line " + location + u".";
    Tell(owner, text, u"Parameter Deletion Error");
    return 0;
  }
  while (QX_Macro_Parameter* parameter = script->parameters) {
    // A parameter of unknown type has no list to search, so the parameter alone is removed.
    const uint32_t kind = Kind_of_type_character(parameter->typeCharacter);
    if (kind) {
      QX_Macro_Variable** list = Script_variable_list(script, kind);
      if (QX_Macro_Variable* variable = Find_exact(*list, parameter->name)) Free_variable(Unlink(*list, variable));
    }
    // The head moves on before the record is freed, because `next` lies inside it.
    script->parameters = parameter->next;
    std::free(parameter);
  }
  return 1;
}

// ------------------------------------------------------------ Edit Variable

namespace {

// Lives on the stack of Edit_variable_dialog while the modal dialog runs, and reaches the dialog
// procedure through the creation parameter.
struct VariableDialog {
  QX_Macro* script;
  QX_Macro_Variable* variable;
};

struct ParameterDialog {
  QX_Macro* script;
  QX_Macro_Parameter* parameter;
};

// The checks after the name is stored; a refusal says why.
bool Variable_acceptable(HWND owner, QX_Macro* script, QX_Macro_Variable* variable) {
  if (!variable->name[0]) {
    Tell(owner, u"The variable name cannot be blank.", u"Variable Name Error");
    return false;
  }
  // The variable itself is left out of the search, so changing the case of its own name, abc to
  // ABC, is accepted here.
  if (QX_Macro_Variable* other = Find_any_variable_no_case(script, variable->name, variable)) {
    const std::u16string kind = other->kind == 1 ? u"string" : other->kind == 2 ? u"number" : u"boolean";
    Tell(owner, u"The variable name is already in use by a " + kind + u" variable.", u"Variable Name Error");
    return false;
  }
  // A persistent name is written with a marker byte in the same field.
  if (variable->persistent && std::strlen(variable->name) > kPersistentNameMax) {
    Tell(owner, u"The name of a persistent variable cannot be longer than 98 bytes.", u"Variable Name Error");
    return false;
  }
  // Asked after the firm refusals, so that the user is not consulted about a name that could not
  // be taken anyway.
  if (Is_unusual_name(variable->name) &&
      !Ask(owner,
           u"Using characters other than numbers and letters in the variable name is not recommended.\nDo you "
           u"want to keep this variable name?",
           u"Variable Name Warning"))
    return false;
  return true;
}

}  // namespace

// The context is null until WM_INITDIALOG stores it in the window. Messages that arrive earlier
// fall through to the default case without using it.
INT_PTR Edit_variable_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* context = reinterpret_cast<VariableDialog*>(GetWindowLongPtrW(dialog, DWL_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWL_USER, lParam);
      context = reinterpret_cast<VariableDialog*>(lParam);
      Editor_center(dialog, GetParent(dialog));
      // Limits UTF-16 units, not bytes; a name of non-ASCII characters can reach the field's byte
      // limit sooner.
      SendDlgItemMessageW(dialog, IDC_NAME, EM_LIMITTEXT, kScriptNameMax, 0);
      Set_control_text(dialog, IDC_NAME, context->variable->name);
      Check(dialog, IDC_PERSISTENT, context->variable->persistent);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        // A refused name keeps the dialog and what was typed; the variable
        // keeps its own until a name is taken.
        QX_Macro_Variable* variable = context->variable;
        char kept[kScriptNameSize];
        std::memcpy(kept, variable->name, sizeof kept);
        const uint8_t keptPersistent = variable->persistent;
        // Stored before it is checked, because the checks read the record: they see the name in
        // the form the field holds. The copy taken above undoes this on a refusal.
        Store_name_field(variable->name, Control_text(dialog, IDC_NAME));
        variable->persistent = Checked(dialog, IDC_PERSISTENT) ? 1 : 0;
        if (Variable_acceptable(dialog, context->script, variable)) {
          EndDialog(dialog, 1);
          return TRUE;
        }
        std::memcpy(variable->name, kept, sizeof kept);
        variable->persistent = keptPersistent;
        Back_to_field(dialog, IDC_NAME);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

// Gives 1 only when OK was accepted; a cancelled dialog and one that could not be created both
// give 0.
int Edit_variable_dialog(QX_Macro* script, QX_Macro_Variable* variable, HWND owner) {
  if (!script || !variable) return 0;
  VariableDialog context{script, variable};
  return Run_editor_dialog(IDD_SCRIPT_EDIT_VARIABLE, owner, Edit_variable_dialog_proc,
                           reinterpret_cast<LPARAM>(&context)) == 1
             ? 1
             : 0;
}

// The new record joins the list only after the dialog has accepted it, so a cancelled one can
// simply be freed. On success the script's list owns it and the caller gets a pointer for
// selecting its line.
QX_Macro_Variable* Add_variable_by_dialog(QX_Macro* script, uint32_t kind, HWND owner) {
  QX_Macro_Variable** list = Script_variable_list(script, kind);
  if (!list) return nullptr;
  // Zeroed memory gives an empty name, an unset persistent flag and the null `next` that Append
  // relies on.
  auto* added = static_cast<QX_Macro_Variable*>(std::calloc(1, sizeof(QX_Macro_Variable)));
  if (!added) return nullptr;
  added->kind = kind;
  if (!Edit_variable_dialog(script, added, owner)) {
    Free_variable(added);
    return nullptr;
  }
  Append(*list, added);
  return added;
}

// ------------------------------------------------------------ Edit Parameter

INT_PTR Edit_parameter_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* context = reinterpret_cast<ParameterDialog*>(GetWindowLongPtrW(dialog, DWL_USER));
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWL_USER, lParam);
      context = reinterpret_cast<ParameterDialog*>(lParam);
      Editor_center(dialog, GetParent(dialog));
      SendDlgItemMessageW(dialog, IDC_NAME, EM_LIMITTEXT, kScriptNameMax, 0);
      Set_control_text(dialog, IDC_NAME, context->parameter->name);
      const uint32_t type = context->parameter->typeCharacter;
      // A type that is neither Number nor String shows as Boolean, and OK reads the buttons back
      // by the same rule.
      CheckRadioButton(dialog, IDC_TYPE_NUMBER, IDC_TYPE_BOOLEAN,
                       type == kParameterNumber ? IDC_TYPE_NUMBER
                       : type == kParameterString ? IDC_TYPE_STRING
                                                  : IDC_TYPE_BOOLEAN);
      return TRUE;
    }
    case WM_COMMAND: {
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      if (LOWORD(wParam) != IDOK) return FALSE;
      QX_Macro_Parameter* parameter = context->parameter;
      const uint32_t type = Checked(dialog, IDC_TYPE_NUMBER)   ? kParameterNumber
                            : Checked(dialog, IDC_TYPE_STRING) ? kParameterString
                                                               : kParameterBoolean;
      char name[kScriptNameSize] = {};
      Store_name_field(name, Control_text(dialog, IDC_NAME));
      // Nothing changed counts as a cancel, so the caller does no work. For a new parameter, OK
      // with the name still blank and the type still Boolean ends here too, ahead of the message
      // about blank names.
      if (std::strcmp(name, parameter->name) == 0 && type == parameter->typeCharacter) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      // A refused name keeps the dialog and what was typed.
      if (!name[0]) {
        Tell(dialog, u"The parameter name cannot be blank.", u"Parameter Name Error");
        Back_to_field(dialog, IDC_NAME);
        return TRUE;
      }
      if (Is_unusual_name(name) &&
          !Ask(dialog,
               u"Using characters other than numbers and letters in the parameter name is not "
               u"recommended.\nDo you want to keep this parameter name?",
               u"Parameter Name Warning")) {
        Back_to_field(dialog, IDC_NAME);
        return TRUE;
      }
      // Written after all the checks, so unlike the variable dialog a refusal has nothing to
      // restore.
      std::memcpy(parameter->name, name, sizeof name);
      parameter->typeCharacter = type;
      // Kept in step with the type character; Add_parameter creates the variable from this kind.
      parameter->variableKind = Kind_of_type_character(type);
      // The caller marks the script callable once the name is taken: a name
      // it refuses as in use must leave the script as it was.
      EndDialog(dialog, 1);
      return TRUE;
    }
    default: return FALSE;
  }
}

// Changes the parameter record and not the variable behind it. The caller must then check the name
// against the variables and carry the change over, or put the old state back.
int Edit_parameter_dialog(QX_Macro* script, QX_Macro_Parameter* parameter, HWND owner) {
  if (!script || !parameter) return 0;
  ParameterDialog context{script, parameter};
  return Run_editor_dialog(IDD_SCRIPT_EDIT_PARAMETER, owner, Edit_parameter_dialog_proc,
                           reinterpret_cast<LPARAM>(&context)) == 1
             ? 1
             : 0;
}

// ------------------------------------------------------------ list pages

namespace {

const char16_t* Page_description(uint32_t kind) {
  switch (kind) {
    case SCRIPT_NODE_BOOLEAN_VARIABLE:
      return u"Boolean variables default to FALSE unless assigned a different value by the script calling this "
             u"script.  Use the Boolean_Set action to assign the variable a different initial value.";
    case SCRIPT_NODE_NUMBER_VARIABLE:
      return u"Number variables default to 0 unless assigned a different value by the script calling this "
             u"script.  Use the Number_Set action to assign the variable a different initial value.";
    case SCRIPT_NODE_STRING_VARIABLE:
      return u"String variables default to an empty string (\"\") unless assigned a different value by the "
             u"script calling this script.  Use the String_Set action to assign the variable a different "
             u"initial value.";
    default:
      return u"Parameters types may be Boolean, Number, or String.  When there are parameters, the activation "
             u"\"Called from another script\" is automatically set when you save the script.";
  }
}

// Null until WM_INITDIALOG has stored the context, so List_page_proc tests it before use.
ScriptPageContext* Context_of(HWND page) {
  return reinterpret_cast<ScriptPageContext*>(GetWindowLongPtrW(page, DWL_USER));
}

HWND Page_list(HWND page) { return GetDlgItem(page, IDC_PAGE_LIST); }

int Parameter_count(const QX_Macro* script) {
  int count = 0;
  for (const QX_Macro_Parameter* parameter = script->parameters; parameter; parameter = parameter->next) ++count;
  return count;
}

// The record of the selected line (variable or parameter) and whether one
// is before and after it in its list.
struct Selection {
  // Points to a variable or a parameter, depending on the page's kind; the command functions cast
  // it back accordingly. Null when no line is selected.
  void* node = nullptr;
  bool hasPrevious = false;
  bool hasNext = false;
};

Selection Selected(HWND page, ScriptPageContext& context) {
  Selection selection;
  const int line = Selected_line(page, IDC_PAGE_LIST);
  if (context.kind == SCRIPT_NODE_PARAMETER) {
    QX_Macro_Parameter* previous = nullptr;
    QX_Macro_Parameter* parameter = Get_selected_parameter_node(Page_list(page), line, context.script, &previous);
    // Parameters are all kept in one list, so the neighbours in that list decide whether the line
    // can move.
    selection = {parameter, previous != nullptr, parameter && parameter->next};
  } else {
    QX_Macro_Variable* previous = nullptr;
    QX_Macro_Variable* variable = Get_selected_variable_node(Page_list(page), line, context.script, &previous);
    // The list shows no parameter variables: neighbours are the shown ones.
    const int count = static_cast<int>(SendMessageW(Page_list(page), LB_GETCOUNT, 0, 0));
    selection = {variable, variable && line > 0, variable && line + 1 < count};
  }
  return selection;
}

// Works from the present selection, so it has to run after every change of list or selection. On
// the parameter page it also changes the script: one that has parameters is marked callable.
void Update_list_buttons(HWND page, ScriptPageContext& context) {
  const Selection selection = Selected(page, context);
  Enable(page, IDC_EDIT, selection.node);
  Enable(page, IDC_DELETE, selection.node);
  Enable(page, IDC_MOVE_UP, selection.hasPrevious);
  Enable(page, IDC_MOVE_DOWN, selection.hasNext);
  if (context.kind == SCRIPT_NODE_PARAMETER) {
    if (context.script->parameters) context.script->callable = 1;
    Enable(page, IDC_ADD, Parameter_count(context.script) < kMaxParameters);
  }
}

void Refill(HWND page, ScriptPageContext& context, const void* select) {
  if (context.kind == SCRIPT_NODE_PARAMETER)
    Fill_parameter_list(Page_list(page), context.script, static_cast<const QX_Macro_Parameter*>(select), nullptr);
  else
    Fill_variable_list(Page_list(page), context.kind, context.script, static_cast<const QX_Macro_Variable*>(select),
                       nullptr);
  // Comes after the filling, since the buttons depend on the selection that it leaves.
  Update_list_buttons(page, context);
}

// The shown variable next to `variable` in the direction; parameter
// variables in between are not shown and are stepped over.
QX_Macro_Variable* Shown_neighbour(QX_Macro_Variable* list, QX_Macro_Variable* variable, bool after) {
  // With a, p, b in the list and p a parameter variable, the neighbour after a is b and the one
  // before b is a. Null at either end.
  QX_Macro_Variable* found = nullptr;
  bool passed = false;
  for (QX_Macro_Variable* at = list; at; at = at->next) {
    if (at == variable) {
      passed = true;
      if (!after) return found;
      continue;
    }
    if (at->parameter) continue;
    if (after && passed) return at;
    if (!after) found = at;
  }
  return nullptr;
}

template <class Node>
void Swap_nodes(Node*& head, Node* a, Node* b) {
  // Exchanges two members of one list, wherever they are.
  if (!a || !b || a == b) return;
  Node** linkA = nullptr;
  Node** linkB = nullptr;
  // Both links are found before anything is changed; if one node is missing, the list stays as it
  // was.
  for (Node** link = &head; *link; link = &(*link)->next) {
    if (*link == a) linkA = link;
    if (*link == b) linkB = link;
  }
  if (!linkA || !linkB) return;
  // Also right for neighbours. In a, b, c the first swap makes the head b and a's `next` a itself;
  // the second gives a the link to c and b the link to a, so the list reads b, a, c.
  std::swap(*linkA, *linkB);
  std::swap(a->next, b->next);
}

// Actions reach their variables by pointer and need no update after a rename, but the entries of a
// self-call carry the variable's name as text and would keep the old one.
void Rename_self_call_entries(QX_Macro* script, const char* oldName, const char* newName) {
  for (QX_Macro_Action* action = script->actions; action; action = action->next) {
    if (!Is_self_call(script, action)) continue;
    for (QX_Macro_Exchange* entry = action->exchanges; entry; entry = entry->next)
      if (std::strcmp(entry->name, oldName) == 0) Copy_script_name(entry->name, newName);
  }
}

void Variable_command(HWND page, ScriptPageContext& context, int id) {
  QX_Macro* script = context.script;
  QX_Macro_Variable** list = Script_variable_list(script, context.kind);
  // Looked up before the command runs, and null without a selection. Adding works all the same,
  // while the other commands then return.
  auto* variable = static_cast<QX_Macro_Variable*>(Selected(page, context).node);
  switch (id) {
    case IDC_ADD:
      if (QX_Macro_Variable* added = Add_variable_by_dialog(script, context.kind, page)) Refill(page, context, added);
      return;
    case IDC_EDIT: {
      if (!variable) return;
      char oldName[kScriptNameSize];
      std::memcpy(oldName, variable->name, sizeof oldName);
      const auto oldPersistent = variable->persistent;
      if (Edit_variable_dialog(script, variable, page)) {
        Rename_self_call_entries(script, oldName, variable->name);
      } else {
        // A refused name may have come with a changed check box.
        std::memcpy(variable->name, oldName, sizeof oldName);
        variable->persistent = oldPersistent;
      }
      Refill(page, context, variable);
      return;
    }
    case IDC_DELETE: {
      if (!variable) return;
      // A deleted variable that an action still points to would leave that action with a dangling
      // pointer, so one use is enough to refuse.
      const std::u16string location = Use_location(script, variable);
      if (!location.empty()) {
        Tell(page, u"The variable cannot be deleted.  It is being used by the action on line " + location + u".",
             u"Variable Deletion Error");
        return;
      }
      const int line = Selected_line(page, IDC_PAGE_LIST);
      Free_variable(Unlink(*list, variable));
      Refill(page, context, nullptr);
      const int count = static_cast<int>(SendMessageW(Page_list(page), LB_GETCOUNT, 0, 0));
      if (count > 0) SendMessageW(Page_list(page), LB_SETCURSEL, static_cast<WPARAM>(std::min(line, count - 1)), 0);
      // Repeated because LB_SETCURSEL sends no LBN_SELCHANGE, so the buttons would still reflect
      // the state before the selection.
      Update_list_buttons(page, context);
      return;
    }
    case IDC_MOVE_UP:
    case IDC_MOVE_DOWN:
      if (!variable) return;
      // At the first or last shown line the neighbour is null, and Swap_nodes then does nothing.
      Swap_nodes(*list, variable, Shown_neighbour(*list, variable, id == IDC_MOVE_DOWN));
      Refill(page, context, variable);
      return;
    default: return;
  }
}

// A parameter's name and type as they were before the dialog.
struct ParameterState {
  char name[kScriptNameSize];
  uint32_t type;
  uint32_t kind;
  // Name, type character and kind are taken together, since Restore must bring back all three for
  // the parameter to match its variable again.
  void Keep(const QX_Macro_Parameter* p) {
    std::memcpy(name, p->name, sizeof name);
    type = p->typeCharacter;
    kind = p->variableKind;
  }
  void Restore(QX_Macro_Parameter* p) const {
    std::memcpy(p->name, name, sizeof name);
    p->typeCharacter = type;
    p->variableKind = kind;
  }
};

// A parameter consists of two records: itself, and a variable of the same name and type that the
// actions use. Both are added or neither: up to the second allocation each failure frees the
// parameter and leaves the script alone.
void Add_parameter(HWND page, ScriptPageContext& context) {
  QX_Macro* script = context.script;
  auto* parameter = static_cast<QX_Macro_Parameter*>(std::calloc(1, sizeof(QX_Macro_Parameter)));
  if (!parameter) return;
  parameter->kind = SCRIPT_NODE_PARAMETER;
  parameter->typeCharacter = kParameterBoolean;
  parameter->variableKind = SCRIPT_NODE_BOOLEAN_VARIABLE;
  if (!Edit_parameter_dialog(script, parameter, page)) {
    std::free(parameter);
    return;
  }
  // Nothing is excepted from the search, because the new name has no variable of its own yet.
  if (QX_Macro_Variable* other = Find_any_variable_no_case(script, parameter->name, nullptr)) {
    Tell(page,
         u"The parameter name cannot be added because there already is a " + std::u16string(Kind_word(other->kind)) +
             u" " + (other->parameter ? u"Parameter" : u"Variable") + u" with the name " + Wide(other->name) + u".",
         u"Parameter Add Error");
    std::free(parameter);
    return;
  }
  auto* variable = static_cast<QX_Macro_Variable*>(std::calloc(1, sizeof(QX_Macro_Variable)));
  if (!variable) {
    std::free(parameter);
    return;
  }
  variable->kind = parameter->variableKind;
  // This mark keeps the variable off the variable pages, which show the script's other variables.
  variable->parameter = 1;
  std::memcpy(variable->name, parameter->name, sizeof variable->name);
  QX_Macro_Variable** list = Script_variable_list(script, variable->kind);
  // The variable goes to the head of its list, where its place is not shown, while the parameter
  // goes to the end of the visible one.
  variable->next = *list;
  *list = variable;
  Append(script->parameters, parameter);
  script->callable = 1;
  Refill(page, context, parameter);
}

void Edit_parameter(HWND page, ScriptPageContext& context, QX_Macro_Parameter* parameter) {
  QX_Macro* script = context.script;
  ParameterState before;
  before.Keep(parameter);
  // Found before the dialog runs, because afterwards the parameter may carry a new name or type
  // that no longer leads to the variable.
  QX_Macro_Variable* variable = Parameter_variable(script, parameter, false);
  if (!Edit_parameter_dialog(script, parameter, page)) {
    before.Restore(parameter);
    return;
  }
  if (parameter->typeCharacter != before.type) {
    // An action using the variable was built for its type, so a type change is refused while one
    // exists. A new name does not matter to pointers and is not refused for this reason.
    const std::u16string location = Use_location(script, variable);
    if (!location.empty()) {
      Tell(page, u"The parameter type cannot be changed because it is being used by the action on line " + location +
                     u".",
           u"Parameter Edit Error");
      before.Restore(parameter);
      return;
    }
  }
  if (std::strcmp(parameter->name, before.name) != 0) {
    // Its own variable counts too: abc to ABC is refused.
    if (QX_Macro_Variable* other = Find_any_variable_no_case(script, parameter->name, nullptr)) {
      Tell(page,
           u"The parameter name cannot be changed because it is being used by the " +
               std::u16string(Kind_word(other->kind)) + u" " + (other->parameter ? u"Parameter" : u"Variable") + u" " +
               Wide(other->name) + u".",
           u"Parameter Edit Error");
      before.Restore(parameter);
      return;
    }
  }
  if (variable) {
    // The name is copied first, because Move_variable_to_type finds the record by the name it is
    // given, and that must already be the new one.
    std::memcpy(variable->name, parameter->name, sizeof variable->name);
    if (parameter->typeCharacter != before.type)
      Move_variable_to_type(script, before.type, parameter->typeCharacter, variable->name);
  }
  Refill(page, context, parameter);
}

void Parameter_command(HWND page, ScriptPageContext& context, int id) {
  QX_Macro* script = context.script;
  auto* parameter = static_cast<QX_Macro_Parameter*>(Selected(page, context).node);
  switch (id) {
    case IDC_ADD:
      if (Parameter_count(script) < kMaxParameters) Add_parameter(page, context);
      return;
    case IDC_EDIT:
      if (parameter) Edit_parameter(page, context, parameter);
      return;
    case IDC_DELETE: {
      if (!parameter) return;
      // Must precede the removal of the parameter, whose name and type are the only way to its
      // variable.
      QX_Macro_Variable* variable = Parameter_variable(script, parameter, false);
      const std::u16string location = Use_location(script, variable);
      if (!location.empty()) {
        Tell(page, u"The parameter cannot be deleted.  It is being used by the action on line " + location + u".",
             u"Parameter Deletion Error");
        return;
      }
      if (variable) Free_variable(Unlink(*Script_variable_list(script, variable->kind), variable));
      std::free(Unlink(script->parameters, parameter));
      Refill(page, context, nullptr);
      return;
    }
    case IDC_MOVE_UP:
      // For the first parameter Before gives null, and Swap_nodes leaves the order alone.
      if (parameter) Swap_nodes(script->parameters, parameter, Before(script->parameters, parameter));
      Refill(page, context, parameter);
      return;
    case IDC_MOVE_DOWN:
      if (parameter) Swap_nodes(script->parameters, parameter, parameter->next);
      Refill(page, context, parameter);
      return;
    default: return;
  }
}

// Serves the variable pages and the parameter page alike; the kind in the page's context decides
// which records it lists and which command function runs.
INT_PTR List_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Follow_sheet_size(page, message, wParam, lParam, IDC_PAGE_LIST)) return TRUE;
  ScriptPageContext* context = Context_of(page);
  switch (message) {
    case WM_SCRIPT_UPDATE_BUTTONS:
      if (context) Update_list_buttons(page, *context);
      return TRUE;
    case WM_INITDIALOG: {
      // At WM_INITDIALOG a property page receives its PROPSHEETPAGEW, whose own lParam carries the
      // context. The page keeps the pointer without owning it.
      context = reinterpret_cast<ScriptPageContext*>(reinterpret_cast<PROPSHEETPAGEW*>(lParam)->lParam);
      SetWindowLongPtrW(page, DWL_USER, reinterpret_cast<LONG_PTR>(context));
      Keep_page_script(page, context->script);
      SetDlgItemTextW(page, IDC_PAGE_DESCRIPTION, Page_description(context->kind));
      Refill(page, *context, nullptr);
      // Nothing was selected in the filling, so the first line is chosen here and the buttons are
      // then set a second time to match it.
      if (SendMessageW(Page_list(page), LB_GETCOUNT, 0, 0) > 0) SendMessageW(Page_list(page), LB_SETCURSEL, 0, 0);
      Update_list_buttons(page, *context);
      return TRUE;
    }
    case WM_NOTIFY:
      if (context && reinterpret_cast<NMHDR*>(lParam)->code == PSN_QUERYCANCEL)
        return Answer(page, Keep_sheet_on_cancel(page, *context) ? TRUE : FALSE);
      if (!context || reinterpret_cast<NMHDR*>(lParam)->code != PSN_SETACTIVE) return FALSE;
      Editor_show_sip(0);
      // Other pages may have changed the script meanwhile, so the list is rebuilt on each
      // activation. The old selection passes through the lookup in Selected, so a record removed
      // since then comes back as null.
      Refill(page, *context, Selected(page, *context).node);
      return Answer(page, 0);
    case WM_COMMAND: {
      if (!context) return FALSE;
      const int id = LOWORD(wParam);
      if (id == IDC_PAGE_LIST) {
        if (HIWORD(wParam) == LBN_DBLCLK) {
          // Posted, so that the modal dialog opens after the list box has finished with its double
          // click.
          PostMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_EDIT, BN_CLICKED), 0);
        } else if (HIWORD(wParam) == LBN_SELCHANGE) {
          Update_list_buttons(page, *context);
        }
        return TRUE;
      }
      if (id != IDC_ADD && id != IDC_EDIT && id != IDC_DELETE && id != IDC_MOVE_UP && id != IDC_MOVE_DOWN) return FALSE;
      if (context->kind == SCRIPT_NODE_PARAMETER)
        Parameter_command(page, *context, id);
      else
        Variable_command(page, *context, id);
      return TRUE;
    }
    case WM_DESTROY: RemovePropW(page, u"QX_Macro"); return FALSE;
    default: return FALSE;
  }
}

}  // namespace

// Identical to the parameter page's entry below, because the page's context and not the procedure
// tells the kinds apart.
INT_PTR Variables_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return List_page_proc(page, message, wParam, lParam);
}

INT_PTR Parameters_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return List_page_proc(page, message, wParam, lParam);
}
