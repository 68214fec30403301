// The "Action Editor": the Edit Action page, the value pages (constant,
// variable or nested action), the Choose Value, Key, Scan Value and Call
// Arguments pages, and the "Argument Editor" of one exchange entry.
#include <cstdio>
#include <cstring>

#include "shared/script/action_table.h"
#include "shared/script/script_editor_internal.h"
#include "shared/script/script_text.h"
#include "shared/script/script_validation.h"
#include "shared/script/symbology_names.h"
#include "shared/terminal/key_names.h"
#include "shared/text/text.h"

using namespace script_editor;

namespace {

// Edit Action page.
constexpr int IDC_ACTION_COMBO = 1185;
// Control numbers repeat between the page templates: 1205 is this description and also IDC_FALSE,
// and 1185 is both the action list and the nested action list. That works because each page is a
// dialog of its own and GetDlgItem looks in one dialog. Pair an identifier with the page it is
// meant for.
constexpr int IDC_ACTION_HELP = 1205;
constexpr int IDC_ASSIGNMENT = 1196;
constexpr int IDC_ACTION_ADD_VARIABLE = 1183;
// Value pages.
constexpr int IDC_CONSTANT = 1197;
constexpr int IDC_CONSTANT_TEXT = 1198;
constexpr int IDC_TRUE = 1204;
constexpr int IDC_FALSE = 1205;
constexpr int IDC_VARIABLE = 1199;
constexpr int IDC_VARIABLE_COMBO = 1200;
constexpr int IDC_ADD_VARIABLE = 1007;
constexpr int IDC_NESTED = 1201;
constexpr int IDC_NESTED_COMBO = 1185;
constexpr int IDC_EDIT_VALUES = 1202;
constexpr int IDC_NESTED_HELP = 1203;
// Choose Value page.
constexpr int IDC_TYPE_NONE = 107;
constexpr int IDC_TYPE_NUMBER = 1388;
constexpr int IDC_TYPE_STRING = 1389;
constexpr int IDC_TYPE_BOOLEAN = 1390;
constexpr int IDC_TYPE_HINT = 1391;
// Key page.
constexpr int IDC_USE_EMULATION_KEY = 1223;
constexpr int IDC_EMULATION = 1225;
constexpr int IDC_EMULATION_KEY = 1226;
constexpr int IDC_SPECIFY_KEY = 1227;
constexpr int IDC_KEY_TEXT = 1221;
// Scan Value page.
constexpr int IDC_SCAN_NAME = 1234;
// Call Arguments page.
constexpr int IDC_CALLEE = 1211;
constexpr int IDC_EXCHANGES = 1210;
constexpr int IDC_EDIT = 1008;
constexpr int IDC_ADD = 1183;
constexpr int IDC_DELETE = 1012;
constexpr int IDC_MOVE_UP = 1009;
constexpr int IDC_MOVE_DOWN = 1010;
// Assignment page.
constexpr int IDC_CALLEE_VARIABLE = 1200;
constexpr int IDC_RETURN_VALUE = 1213;

constexpr uint32_t ACTION_GET_SCAN_TYPE_VALUE = 94;
constexpr uint32_t ACTION_SET_FIELD_SYMBOLOGY_ID = 122;
// Added to an action code before it is stored as combo item data, so that code 0 becomes 0x60000
// and differs from the 0 that Edit_nested_values and Show_nested_help take for "nothing chosen".
// Whoever reads the item data has to subtract it again.
constexpr LPARAM kActionItemBase = 0x60000;
// A Call keeps the name of the called script in values[0], so its optional values take values[1]
// to values[4].
constexpr int kMaxOptionals = 4;
// Serves two page procedures. Sent to the Edit Action page, it rebuilds just the optional pages of
// a Call; posted by the Assignment page to itself, it runs the setup that has to wait until the
// page exists.
constexpr UINT WM_REBUILD_OPTIONALS = WM_APP + 0x352;

// The emulation of the last key applied by name. Open_key_page falls back on it when the active
// terminal gives no usable type, so it carries over from one sheet to the next.
int g_keyEmulation = kDefaultKeyEmulation;

// What each page of the two sheets is made with; freed when the sheet lets
// the page go.
struct PageData {
  QX_Macro* script = nullptr;  // the script whose variables the page offers
  // Borrowed, not owned: the pages write straight into the action being edited. Run_action_editor
  // keeps a copy to put back after a cancel.
  QX_Macro_Action* action = nullptr;
  // Points into an action or an exchange entry, which must therefore outlive the sheet. A value
  // page rewrites it on PSN_APPLY; the Choose Value page also clears it as soon as another type is
  // picked.
  QX_Macro_Value* value = nullptr;
  // Two masks in one number: the VALUE_SOURCE_ bits say whether a constant, a variable or an
  // action may supply the value, and the VALUE_TYPE_ bits say which types it may have.
  uint32_t allowedType = 0;
  uint32_t typeNibble = 0;  // the value page's type: 1, 2, 4; 0 none
  // Set for the second and later operands of Boolean And. Such an operand may be left unused,
  // which is stored as the constant 1 because that does not change the result; orOperand does the
  // same for Boolean Or with 0.
  bool andOperand = false;
  bool orOperand = false;
  bool allowWaits = true;
  bool nested = false;
  // True when the edited action is the final one of its script, which limits the action list to
  // actions flagged ACTION_ENDS_SCRIPT.
  bool last = false;
  uint32_t chooseCode = 0;  // Return, Switch or Case: the Choose Value page
  // The page's own nested action, freed with the page. Editing works on it, so the real value
  // keeps its old action until PSN_APPLY hands this one over.
  QX_Macro_Action* scratch = nullptr;
  // The action code for which the values in `scratch` were made. When the combo shows another
  // code, those values do not belong to it, and Value_page_may_leave asks for them to be edited
  // first.
  uint32_t editedCode = 0;
  // Index into action->values that the Scan Value page reads and writes.
  int argument = 0;
  std::u16string title;
  // Call Arguments page.
  QX_Macro* callee = nullptr;
  // The page's own copy of the exchange entries, in the order listed. It replaces the action's
  // entries on PSN_APPLY and is freed with the page otherwise.
  QX_Macro_Exchange* working = nullptr;
  // Argument Editor.
  QX_Macro* caller = nullptr;
  QX_Macro_Exchange* entry = nullptr;
  // Variable kind for which the Initial Value page was last built. Choosing another variable of
  // the same kind can then keep that page and what was entered on it.
  uint32_t lastKind = 0;
};

// Reads the link before freeing the node, as the node's memory is gone afterwards. A null list is
// accepted.
void Free_exchange_list(QX_Macro_Exchange* entry) {
  while (entry) {
    QX_Macro_Exchange* next = entry->next;
    Free_script_exchange(entry, true);
    entry = next;
  }
}

// The property sheet calls this when a page is created and when it is released. Release is the one
// place where the page's data, its nested action and its working list are freed; clearing lParam
// keeps a second release from freeing them again. The result 1 matters on creation, where 0 would
// refuse the page.
UINT Release_page(HWND, UINT message, PROPSHEETPAGEW* page) {
  if (message == PSPCB_RELEASE && page) {
    auto* data = reinterpret_cast<PageData*>(page->lParam);
    if (data) {
      if (data->scratch) Free_script_action(data->scratch, true);
      Free_exchange_list(data->working);
      delete data;
    }
    page->lParam = 0;
  }
  return 1;
}

// Null until Init_data has stored the pointer. Dialogs receive some messages before WM_INITDIALOG,
// so the page procedures test the result before they use it.
PageData* Data_of(HWND page) { return reinterpret_cast<PageData*>(GetWindowLongPtrW(page, DWL_USER)); }

// For a property page the lParam of WM_INITDIALOG is the PROPSHEETPAGEW, whose own lParam holds
// the PageData given to Add_page or Run_sheet. The pointer goes into the window for Data_of, and
// the script, action and value are also published as window properties. A value page replaces the
// action property once it has made its `scratch`.
PageData* Init_data(HWND page, LPARAM lParam) {
  auto* data = reinterpret_cast<PageData*>(reinterpret_cast<PROPSHEETPAGEW*>(lParam)->lParam);
  SetWindowLongPtrW(page, DWL_USER, reinterpret_cast<LONG_PTR>(data));
  if (data) {
    Keep_page_script(page, data->script);
    SetPropW(page, u"QX_Macro_Action", data->scratch ? data->scratch : data->action);
    SetPropW(page, u"QX_Macro_Value", data->value);
  }
  return data;
}

// Window properties have to be removed before the window is gone, so the page procedures call this
// on WM_DESTROY. It drops the references only; the objects belong to others.
void Forget_page(HWND page) {
  for (const char16_t* name : {u"QX_Macro", u"QX_Macro_Action", u"QX_Macro_Value"}) RemovePropW(page, name);
}

// Takes over `data`: it is deleted here when the page cannot be created, and by Release_page
// otherwise. Callers must not touch it afterwards. The title is kept inside `data`, so its pointer
// stays good for as long as the page does; with an empty title the caption of the template is
// used.
bool Add_page(HWND sheet, int templateId, DLGPROC proc, PageData* data) {
  PROPSHEETPAGEW page{};
  page.dwSize = sizeof page;
  // Made at once: a page stores what it shows on PSN_APPLY, which a page
  // never made would not get, leaving its value unset.
  page.dwFlags = PSP_USECALLBACK | PSP_PREMATURE | (data->title.empty() ? 0 : PSP_USETITLE);
  page.hInstance = Script_editor_services().resources;
  page.pszTemplate = MAKEINTRESOURCEW(templateId);
  page.pszTitle = data->title.c_str();
  page.pfnDlgProc = proc;
  page.lParam = reinterpret_cast<LPARAM>(data);
  page.pfnCallback = Release_page;
  HPROPSHEETPAGE handle = CreatePropertySheetPageW(&page);
  if (!handle) {
    delete data;
    return false;
  }
  // The sheet owns the page from here on, and frees `data` with it.
  return SendMessageW(sheet, PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(handle)) != 0;
}

// A sheet without Apply that starts with one page made with `data`; the
// sheet's result. The page frees `data` when the sheet lets it go.
INT_PTR Run_sheet(int templateId, DLGPROC proc, PageData* data, HWND owner, const WCHAR* caption) {
  PROPSHEETPAGEW page{};
  page.dwSize = sizeof page;
  page.dwFlags = PSP_USECALLBACK;
  page.hInstance = Script_editor_services().resources;
  page.pszTemplate = MAKEINTRESOURCEW(templateId);
  page.pfnDlgProc = proc;
  page.lParam = reinterpret_cast<LPARAM>(data);
  page.pfnCallback = Release_page;
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
  header.hwndParent = owner;
  header.hInstance = Script_editor_services().resources;
  header.pszCaption = caption;
  header.nPages = 1;
  header.ppsp = &page;
  // On the desktop it opens as large as what it is opened from, as the
  // script sheet does, and its descriptions take the room.
  if (Script_editor_services().resizableSheet) {
    header.dwFlags |= PSH_USECALLBACK;
    header.pfnCallback = Resizable_sheet_callback;
  }
  const INT_PTR answer = PropertySheetW(&header);
  if (answer == -1) delete data;  // no sheet: nobody released the page
  return answer;
}

// Removes the page at index `keep` again and again, since the next page moves down into the same
// place. With keep 1 and pages 0 to 3, three removals leave just page 0. The loop ends when the
// sheet answers 0.
void Remove_pages_after(HWND sheet, int keep) {
  while (SendMessageW(sheet, PSM_REMOVEPAGE, static_cast<WPARAM>(keep), 0)) {
  }
}

std::u16string Action_name(uint32_t code) {
  const ScriptActionInfo* info = Script_action_info(code);
  return info ? Wide(info->name) : std::u16string();
}

std::u16string Action_help(uint32_t code) {
  const ScriptActionInfo* info = Script_action_info(code);
  return info && info->help ? Wide(info->help) : std::u16string();
}

// A Call stores the name of its target, not a pointer, so the script is looked up anew each time.
// Null comes back when the name is not a string constant or no loaded script has exactly that
// name; upper and lower case count as different. Callers have to handle null.
QX_Macro* Find_callee(const QX_Macro_Action* action) {
  const QX_Macro_Value& name = action->values[0];
  if (name.valueKind != VALUE_CONSTANT_STRING || !name.payload.text) return nullptr;
  QX_Macro** loaded = Editor_loaded_scripts();
  for (QX_Macro* script = loaded ? *loaded : nullptr; script; script = script->next)
    if (std::strcmp(script->name, name.payload.text) == 0) return script;
  return nullptr;
}

int Parameter_count(const QX_Macro* script) {
  int count = 0;
  for (const QX_Macro_Parameter* p = script ? script->parameters : nullptr; p; p = p->next) ++count;
  return count;
}

void Show(HWND page, int id, bool on) {
  if (HWND control = GetDlgItem(page, id)) ShowWindow(control, on ? SW_SHOW : SW_HIDE);
}

void Show_sip_if_hidden() {
  if (!Editor_sip_visible()) Editor_show_sip(1);
}

}  // namespace

// ------------------------------------------------------------ Fill_action_combo

int Fill_action_combo(HWND combo, uint32_t allowedType, const QX_Macro*, bool endingOnly, bool allowWaits) {
  // An allowedType of 0 means a top-level action, with no filter on its result. Any other value
  // asks for nested actions and must include VALUE_SOURCE_ACTION, or the combo is left untouched
  // and 0 is returned.
  if (!combo || (allowedType != 0 && !(allowedType & VALUE_SOURCE_ACTION))) return 0;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  int count = 0;
  for (uint32_t code = 0; code < static_cast<uint32_t>(kScriptActionCount); ++code) {
    const uint8_t flags = Get_action_flags(code);
    // A nested action has to yield one of the wanted types, so an action without a result drops
    // out here as well.
    if (allowedType && !(Get_action_result_type(code) & allowedType & VALUE_TYPE_MASK)) continue;
    if (endingOnly && !(flags & ACTION_ENDS_SCRIPT)) continue;
    if (!allowWaits && (flags & ACTION_WAITS)) continue;
    // The three Set actions are offered as steps of a script but not as a source for a value.
    if (allowedType && (code == ACTION_BOOLEAN_SET || code == ACTION_STRING_SET || code == ACTION_NUMBER_SET)) continue;
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Action_name(code).c_str()));
    if (at < 0) continue;
    // CB_ADDSTRING reports where the item landed, which may differ from the order of insertion in
    // a sorted list. The code is therefore attached to the reported position and later read back
    // from the item data, not from the index.
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), kActionItemBase + static_cast<LPARAM>(code));
    ++count;
  }
  if (count) SendMessageW(combo, CB_SETCURSEL, 0, 0);
  return count;
}

// ------------------------------------------------------------ value pages

namespace {

// Keeps the value's present type when that is allowed, so that opening a page does not change it.
// Otherwise the lowest allowed bit wins: with bits 2 and 4 allowed and an empty value, the answer
// is 2. With no type allowed at all it falls back to string.
uint32_t Page_type_for(uint32_t allowedType, const QX_Macro_Value* value) {
  const uint32_t allowed = allowedType & VALUE_TYPE_MASK;
  const uint32_t current = value ? value->valueKind & VALUE_TYPE_MASK : 0;
  if (current && (allowed & current) == current) return current;
  for (uint32_t bit : {1u, 2u, 4u})
    if (allowed & bit) return bit;
  return VALUE_TYPE_STRING;
}

int Template_for(uint32_t type) {
  return type == VALUE_TYPE_NUMBER ? IDD_SCRIPT_NUMBER_VALUE
         : type == VALUE_TYPE_BOOLEAN ? IDD_SCRIPT_BOOLEAN_VALUE
                                      : IDD_SCRIPT_STRING_VALUE;
}

// The text of a string constant as the edit shows it: a backslash doubled,
// a control character as a backslash and two hexadecimal digits.
std::u16string Escaped(const char* text) {
  std::u16string shown;
  for (char16_t c : Wide(text)) {
    if (c == u'\\') {
      shown += u"\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      // Two digits and the terminator. The characters that get here are below 0x20 or equal to
      // 0x7F, so two digits are enough; a tab is shown as \09.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(c));
      shown += u'\\';
      shown += static_cast<char16_t>(hex[0]);
      shown += static_cast<char16_t>(hex[1]);
    } else {
      shown += c;
    }
  }
  // The same limit is set on the edit control, so the text shown is never longer than what may be
  // typed there.
  if (shown.size() > static_cast<size_t>(kEscapedTextMax)) shown.resize(static_cast<size_t>(kEscapedTextMax));
  return shown;
}

// Gives 0 to 15, or -1 for another character. Callers test for a negative result before they use
// the digit.
int Hex_digit(char16_t c) {
  return c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
}

// Decodes the escapes of a string constant; the message of the first fault
// (empty when there is none).
std::u16string Decode_escapes(const std::u16string& text, std::string& utf8) {
  std::u16string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\\') {
      plain += text[i];
      continue;
    }
    // The doubled backslash has to be tested before the hexadecimal form. Typed \\41 becomes a
    // backslash followed by 41, while \41 becomes the letter A.
    if (i + 1 < text.size() && text[i + 1] == u'\\') {
      plain += u'\\';
      ++i;
      continue;
    }
    if (i + 2 < text.size() && Hex_digit(text[i + 1]) >= 0 && Hex_digit(text[i + 2]) >= 0) {
      const int byte = Hex_digit(text[i + 1]) * 16 + Hex_digit(text[i + 2]);
      // Script texts are handled as C strings, so a zero character would end the text early; it is
      // refused instead.
      if (byte == 0) return u"The character \"\\00\" is not allowed.";
      plain += static_cast<char16_t>(byte);
      i += 2;
      continue;
    }
    char message[160];
    // The position counts from 1, as a user would: a lone backslash at the start is reported at
    // position 1. `utf8` is left as it was on this path.
    std::snprintf(message, sizeof message,
                  "The backslash at position %d is not followed by another backslash or 2 hexadecimal characters.",
                  static_cast<int>(i + 1));
    return Wide(message);
  }
  utf8 = Utf8(plain);
  // Scripts keep their texts in bytes: the limit counts what the text takes.
  if (utf8.size() > static_cast<size_t>(kScriptTextMax)) {
    char message[80];
    std::snprintf(message, sizeof message, "The string is %d character(s) too long.",
                  static_cast<int>(utf8.size()) - kScriptTextMax);
    return Wide(message);
  }
  return {};
}

// "0x" and hexadecimal digits, or an optional sign and decimal digits.
bool Parse_number(const std::u16string& text, int32_t& number, uint8_t& hex) {
  // The prefix needs at least one digit after it. A bare 0x falls through to the decimal branch,
  // where the x makes it fail.
  if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    // Unsigned arithmetic covers the full 32 bits without signed overflow: 0xFFFFFFFF is collected
    // as it stands and stored as -1.
    uint32_t value = 0;
    for (size_t i = 2; i < text.size(); ++i) {
      const int digit = Hex_digit(text[i]);
      if (digit < 0) return false;
      value = value * 16 + static_cast<uint32_t>(digit);
    }
    number = static_cast<int32_t>(value);
    // Remembers the notation along with the number, so that the page can show 0x0A again where the
    // user typed it that way and not 10.
    hex = 1;
    return true;
  }
  size_t i = text.size() && (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
  // Refuses an empty text and a sign with nothing after it.
  if (i >= text.size()) return false;
  uint32_t value = 0;
  for (size_t j = i; j < text.size(); ++j) {
    if (text[j] < u'0' || text[j] > u'9') return false;
    value = value * 10 + static_cast<uint32_t>(text[j] - u'0');
  }
  // The minus is applied to the unsigned value: for -5 it computes 0 - 5 = 0xFFFFFFFB, which is -5
  // as a signed number.
  number = static_cast<int32_t>(text[0] == u'-' ? 0u - value : value);
  hex = 0;
  return true;
}

// True when a variable is the single permitted source, so neither a constant nor a nested action
// will do. Such a page cannot be left or applied without a chosen variable.
bool Only_variables(const PageData& data) { return (data.allowedType & VALUE_SOURCE_MASK) == VALUE_SOURCE_VARIABLE; }

// Sets the radio buttons one by one because their numbers are not consecutive: the constant's
// edit, the variable combo and others lie between them, which rules out CheckRadioButton. An id of
// 0 clears the whole group.
void Choose_radio(HWND page, int id) {
  for (int radio : {IDC_CONSTANT, IDC_TRUE, IDC_FALSE, IDC_VARIABLE, IDC_NESTED}) Check(page, radio, radio == id);
}

// The Choose Value page has one place for the string hint and the chosen
// action's description: the description while an action is chosen.
void Share_hint_place(HWND page, const PageData& data) {
  // Plain value pages have chooseCode 0 and keep their own layout. For a Return of type string the
  // hint shows until the nested action is chosen, then the description takes its place; for a
  // number or boolean the description place stays visible. Switch and Case take no nested action,
  // so they show the hint at most.
  if (!data.chooseCode) return;
  const bool offered = data.typeNibble != 0 && data.chooseCode == ACTION_RETURN;
  const bool chosen = offered && Checked(page, IDC_NESTED);
  const bool string = data.typeNibble == VALUE_TYPE_STRING;
  Show(page, IDC_TYPE_HINT, string && !chosen);
  Show(page, IDC_NESTED_HELP, offered && (chosen || !string));
}

// Lets the user work just the controls that belong to the chosen radio button. It reads the
// buttons, so it has to run after Choose_radio. The constant's edit also needs constants to be
// allowed at all.
void Update_value_enabling(HWND page, const PageData& data) {
  const bool variable = Checked(page, IDC_VARIABLE), nested = Checked(page, IDC_NESTED);
  Enable(page, IDC_CONSTANT_TEXT, !variable && !nested && (data.allowedType & VALUE_SOURCE_CONSTANT));
  Enable(page, IDC_VARIABLE_COMBO, variable);
  Enable(page, IDC_NESTED_COMBO, nested);
  Enable(page, IDC_EDIT_VALUES, nested);
  Share_hint_place(page, data);
}

// Item data 0 means that no action is chosen, and the description is then emptied. The test has to
// come before the base is subtracted, or the 0 would turn into a meaningless code.
void Show_nested_help(HWND page) {
  const LPARAM data = Combo_data(page, IDC_NESTED_COMBO);
  SetDlgItemTextW(page, IDC_NESTED_HELP, data ? Action_help(static_cast<uint32_t>(data - kActionItemBase)).c_str() : u"");
}

// Sets the controls of a value page (or of the Choose Value page for its
// current type) from the value.
void Set_up_value_controls(HWND page, PageData& data) {
  // Starts with no source chosen, then proposes the constant, and lets a matching variable or
  // nested action override it. The order matters: each later step wins because Choose_radio clears
  // the earlier choice. `scratch` must already exist, as the nested part compares its code with
  // the list.
  const uint32_t type = data.typeNibble;
  const QX_Macro_Value* value = data.value;
  const bool constants = (data.allowedType & VALUE_SOURCE_CONSTANT) != 0;
  const bool variables = (data.allowedType & VALUE_SOURCE_VARIABLE) != 0;
  const bool nestedAllowed = (data.allowedType & VALUE_SOURCE_ACTION) != 0;
  Choose_radio(page, 0);
  if (type == VALUE_TYPE_STRING || type == VALUE_TYPE_NUMBER) {
    // Ten characters hold 0x and eight digits, the longest form a 32-bit number needs in
    // hexadecimal.
    SendDlgItemMessageW(page, IDC_CONSTANT_TEXT, EM_LIMITTEXT, type == VALUE_TYPE_STRING ? kEscapedTextMax : 10, 0);
    if (constants) Check(page, IDC_CONSTANT, true);
    if (type == VALUE_TYPE_STRING) {
      SetDlgItemTextW(page, IDC_CONSTANT_TEXT,
                      value->valueKind == VALUE_CONSTANT_STRING ? Escaped(value->payload.text).c_str() : u"");
    } else {
      char text[16] = "0";
      if (value->valueKind == VALUE_CONSTANT_NUMBER && value->numberFlag)
        std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value->payload.number));
      else if (value->valueKind == VALUE_CONSTANT_NUMBER)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value->payload.number));
      Set_control_text(page, IDC_CONSTANT_TEXT, text);
    }
  } else if (type == VALUE_TYPE_BOOLEAN) {
    // An optional operand of And or Or starts as unused: the True button is relabelled for that
    // meaning and checked, and the False button is hidden because a fixed constant would serve no
    // purpose here.
    const bool operand = data.andOperand || data.orOperand;
    const bool on = operand || (value->valueKind == VALUE_CONSTANT_BOOLEAN && value->payload.boolean);
    if (constants) Check(page, on ? IDC_TRUE : IDC_FALSE, true);
    if (operand) {
      SetDlgItemTextW(page, IDC_TRUE, u"Do Not Use This Value");
      Show(page, IDC_FALSE, false);
    }
  }
  for (int id : {IDC_CONSTANT, IDC_CONSTANT_TEXT, IDC_TRUE, IDC_FALSE}) Enable(page, id, constants);
  // Variables of the page's type.
  bool parameters = false;
  const int variableCount = variables && type ? Fill_variable_combo(GetDlgItem(page, IDC_VARIABLE_COMBO),
                                                                    VALUE_SOURCE_VARIABLE | type, data.script, false,
                                                                    &parameters, true)
                                              : 0;
  // With nothing to offer the combo is emptied, so that a later read of its item data cannot
  // return a variable of the previous type.
  if (!variableCount) SendDlgItemMessageW(page, IDC_VARIABLE_COMBO, CB_RESETCONTENT, 0, 0);
  Enable(page, IDC_VARIABLE, variableCount > 0);
  if (variableCount) {
    // The stored variable counts only if its type is the page's type and it is found in the list.
    // Items carry the variable's address, so the match is by identity and not by name.
    if ((value->valueKind & VALUE_SOURCE_MASK) == VALUE_SOURCE_VARIABLE && (value->valueKind & VALUE_TYPE_MASK) == type &&
        Select_combo_data(page, IDC_VARIABLE_COMBO, reinterpret_cast<LPARAM>(value->payload.variable)))
      Choose_radio(page, IDC_VARIABLE);
    // When a variable is the only permitted source its button is chosen even if the value holds
    // nothing yet; the first button would otherwise stay unset.
    if (Only_variables(data)) Choose_radio(page, IDC_VARIABLE);
  }
  SetDlgItemTextW(page, IDC_VARIABLE, parameters ? u"&Variable or Parameter:" : u"&Variable:");
  Enable(page, IDC_ADD_VARIABLE, variables && type);
  // Nested actions of the page's type.
  const int actionCount =
      nestedAllowed && type ? Fill_action_combo(GetDlgItem(page, IDC_NESTED_COMBO), VALUE_SOURCE_ACTION | type,
                                                data.script, false, data.allowWaits)
                            : 0;
  if (!actionCount) SendDlgItemMessageW(page, IDC_NESTED_COMBO, CB_RESETCONTENT, 0, 0);
  Enable(page, IDC_NESTED, actionCount > 0);
  // The code comes from the `scratch` copy, which Open_value_page filled from the value before
  // calling here.
  if (actionCount && (value->valueKind & VALUE_SOURCE_MASK) == VALUE_SOURCE_ACTION &&
      (value->valueKind & VALUE_TYPE_MASK) == type && data.scratch &&
      Select_combo_data(page, IDC_NESTED_COMBO, kActionItemBase + static_cast<LPARAM>(data.scratch->code)))
    Choose_radio(page, IDC_NESTED);
  Show_nested_help(page);
  Update_value_enabling(page, data);
}

void Open_value_page(HWND page, PageData& data) {
  // Copies the value's nested action, if it has one, so that editing it leaves the value alone
  // until PSN_APPLY. Setting editedCode to the copied code records that its arguments are already
  // filled in; for a new choice it stays behind and Value_page_may_leave notices.
  data.scratch = New_script_action();
  if (data.scratch && (data.value->valueKind & VALUE_SOURCE_MASK) == VALUE_SOURCE_ACTION && data.value->payload.action) {
    Copy_script_action(data.scratch, data.value->payload.action, data.script);
    data.editedCode = data.scratch->code;
  }
  SetPropW(page, u"QX_Macro_Action", data.scratch);
  // Published on the sheet, not on the page, so that the Assignment page can find this page and
  // ask which source is chosen.
  SetPropW(GetParent(page), u"Value_Page", page);
  Set_up_value_controls(page, data);
}

// Adds a variable of the page's type to the script, then refills the combo so that the new one is
// listed, and selects it by its address. The variable button has to be enabled here because it was
// disabled if the script had no such variable before.
void Add_variable_on_value_page(HWND page, PageData& data) {
  const uint32_t kind = Variable_kind_of_type(data.typeNibble);
  if (!kind) return;
  QX_Macro_Variable* variable = Add_variable_by_dialog(data.script, kind, page);
  if (!variable) return;
  Fill_variable_combo(GetDlgItem(page, IDC_VARIABLE_COMBO), VALUE_SOURCE_VARIABLE | data.typeNibble, data.script, false,
                      nullptr, true);
  Select_combo_data(page, IDC_VARIABLE_COMBO, reinterpret_cast<LPARAM>(variable));
  Enable(page, IDC_VARIABLE, true);
  Choose_radio(page, IDC_VARIABLE);
  Update_value_enabling(page, data);
}

// Opens a further Action Editor on a copy that carries the code chosen in the combo. Accepting
// copies the result into `scratch` and moves editedCode along; cancelling leaves `scratch` with
// its earlier values. The inner editor can open value pages of its own, so nesting goes as deep as
// the user takes it.
void Edit_nested_values(HWND page, PageData& data) {
  const LPARAM chosen = Combo_data(page, IDC_NESTED_COMBO);
  if (!chosen || !data.scratch) return;
  QX_Macro_Action* copy = New_script_action();
  if (!copy) return;
  Copy_script_action(copy, data.scratch, data.script);
  copy->code = static_cast<uint32_t>(chosen - kActionItemBase);
  if (Run_action_editor(data.script, copy, GetParent(page), true, data.allowWaits)) {
    Copy_script_action(data.scratch, copy, data.script);
    data.editedCode = data.scratch->code;
  }
  Free_script_action(copy, true);
}

// Leaving the page: false keeps it, with the reason told.
bool Value_page_may_leave(HWND page, PageData& data) {
  if (data.typeNibble == 0) return true;
  if (Only_variables(data) && !Checked(page, IDC_VARIABLE)) {
    // Instead of a message, the page offers to add the variable it lacks. The command is posted so
    // that the dialog opens after the sheet has had its answer to the present notification.
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_ADD_VARIABLE, BN_CLICKED), 0);
    return false;
  }
  if (Checked(page, IDC_CONSTANT) && data.typeNibble == VALUE_TYPE_STRING) {
    std::string utf8;
    const std::u16string fault = Decode_escapes(Control_text(page, IDC_CONSTANT_TEXT), utf8);
    if (!fault.empty()) {
      Tell(page, fault, u"String Error");
      Back_to_field(page, IDC_CONSTANT_TEXT);
      return false;
    }
  }
  if (Checked(page, IDC_CONSTANT) && data.typeNibble == VALUE_TYPE_NUMBER) {
    int32_t number;
    uint8_t hex;
    if (!Parse_number(Control_text(page, IDC_CONSTANT_TEXT), number, hex)) {
      Tell(page, u"The constant number is not a valid decimal or hexadecimal number.", u"Number Error");
      Back_to_field(page, IDC_CONSTANT_TEXT);
      return false;
    }
  }
  if (Checked(page, IDC_NESTED)) {
    // An action without arguments can be chosen and left at once. One with arguments must have
    // been through Edit_nested_values under this very code: after switching the combo from one
    // action to another, `scratch` still holds the values of the first.
    const auto code = static_cast<uint32_t>(Combo_data(page, IDC_NESTED_COMBO) - kActionItemBase);
    if (Get_action_signature(code) > 0 && code != data.editedCode) {
      Tell(page, u"The values for the action have not been edited.", u"Action Error");
      return false;
    }
  }
  return true;
}

// Writes the controls into the value. A missing but required variable is refused before the value
// is cleared, so a refusal loses nothing. After the clearing, a source with no usable choice
// leaves the value empty.
bool Apply_value_page(HWND page, PageData& data) {
  QX_Macro_Value* value = data.value;
  const uint32_t type = data.typeNibble;
  if (Only_variables(data) && !(Checked(page, IDC_VARIABLE) && Combo_data(page, IDC_VARIABLE_COMBO))) {
    Tell(page, u"A boolean variable is needed for this action.", u"Action Error");
    return false;
  }
  // Releases the old contents first. The nested action chosen on the page survives this because
  // `scratch` is a separate copy.
  Clear_script_value(value);
  // Type 0 is a real choice on the Choose Value page, a Return without a value, and the cleared
  // value expresses it.
  if (type == 0) return true;
  if (Checked(page, IDC_VARIABLE)) {
    auto* variable = reinterpret_cast<QX_Macro_Variable*>(Combo_data(page, IDC_VARIABLE_COMBO));
    if (variable) {
      value->valueKind = VALUE_SOURCE_VARIABLE | type;
      value->payload.variable = variable;
    }
  } else if (Checked(page, IDC_NESTED)) {
    const LPARAM chosen = Combo_data(page, IDC_NESTED_COMBO);
    if (chosen && data.scratch) {
      data.scratch->code = static_cast<uint32_t>(chosen - kActionItemBase);
      value->valueKind = VALUE_SOURCE_ACTION | type;
      value->payload.action = data.scratch;
      data.scratch = New_script_action();  // the value owns the old one now
    }
  } else if (type == VALUE_TYPE_STRING && Checked(page, IDC_CONSTANT)) {
    std::string utf8;
    // The text was checked when the page was left; it is decoded again here because the check kept
    // no result. The value is set only if there is no fault.
    if (Decode_escapes(Control_text(page, IDC_CONSTANT_TEXT), utf8).empty()) Set_script_text_value(value, utf8.c_str());
  } else if (type == VALUE_TYPE_NUMBER && Checked(page, IDC_CONSTANT)) {
    int32_t number = 0;
    uint8_t hex = 0;
    if (Parse_number(Control_text(page, IDC_CONSTANT_TEXT), number, hex)) {
      value->valueKind = VALUE_CONSTANT_NUMBER;
      value->payload.number = number;
      value->numberFlag = hex;
    }
  } else if (type == VALUE_TYPE_BOOLEAN && (Checked(page, IDC_TRUE) || Checked(page, IDC_FALSE))) {
    value->valueKind = VALUE_CONSTANT_BOOLEAN;
    // "Do Not Use This Value" is stored as the operand that changes nothing: x And 1 is x, and x
    // Or 0 is x. For an ordinary boolean the True button decides.
    value->payload.boolean = data.andOperand ? 1 : data.orOperand ? 0 : Checked(page, IDC_TRUE) ? 1 : 0;
  }
  return true;
}

// Shared by the plain value page and the Choose Value page. The notifications follow the property
// sheet's convention: PSN_KILLACTIVE answered with TRUE keeps the page in front, and
// PSNRET_INVALID for PSN_APPLY keeps the sheet open.
INT_PTR Value_page_messages(HWND page, UINT message, WPARAM wParam, LPARAM lParam, PageData* data) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      switch (id) {
        case IDC_CONSTANT:
        case IDC_TRUE:
        case IDC_FALSE:
        case IDC_VARIABLE:
        case IDC_NESTED:
          if (HIWORD(wParam) == BN_CLICKED) {
            Choose_radio(page, id);
            Update_value_enabling(page, *data);
          }
          return TRUE;
        case IDC_ADD_VARIABLE: Add_variable_on_value_page(page, *data); return TRUE;
        case IDC_NESTED_COMBO:
          if (HIWORD(wParam) == CBN_SELCHANGE) Show_nested_help(page);
          return TRUE;
        case IDC_EDIT_VALUES: Edit_nested_values(page, *data); return TRUE;
        default: return FALSE;
      }
    }
    case WM_NOTIFY:
      switch (reinterpret_cast<NMHDR*>(lParam)->code) {
        case PSN_SETACTIVE:
          if (data->typeNibble == VALUE_TYPE_BOOLEAN || data->typeNibble == 0) Editor_show_sip(0);
          else Show_sip_if_hidden();
          return Answer(page, 0);
        case PSN_KILLACTIVE: return Answer(page, Value_page_may_leave(page, *data) ? FALSE : TRUE);
        case PSN_APPLY: return Answer(page, Apply_value_page(page, *data) ? PSNRET_NOERROR : PSNRET_INVALID);
        default: return FALSE;
      }
    default: return FALSE;
  }
}

}  // namespace

INT_PTR Value_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Follow_sheet_size(page, message, wParam, lParam, IDC_NESTED_HELP)) return TRUE;
  if (message == WM_INITDIALOG) {
    if (PageData* data = Init_data(page, lParam)) Open_value_page(page, *data);
    return TRUE;
  }
  if (message == WM_DESTROY) {
    Forget_page(page);
    // Another value page may have put itself in this property since. It is removed only while it
    // still names this page, or the newer page could not be found any more.
    if (GetPropW(GetParent(page), u"Value_Page") == page) RemovePropW(GetParent(page), u"Value_Page");
    return FALSE;
  }
  PageData* data = Data_of(page);
  return data ? Value_page_messages(page, message, wParam, lParam, data) : FALSE;
}

// Adds one page for one value. The type is settled before the page is made because it selects the
// dialog template. The caller keeps `value` and `script` alive until the sheet closes; a null
// title leaves the caption of the template.
void Add_value_page(QX_Macro* script, QX_Macro_Value* value, uint32_t allowedType, const WCHAR* title, HWND sheet,
                    bool andOperand, bool orOperand, bool allowWaits) {
  if (!script || !value || !sheet) return;
  auto* data = new PageData;
  data->script = script;
  data->value = value;
  data->allowedType = allowedType;
  data->typeNibble = Page_type_for(allowedType, value);
  data->andOperand = andOperand;
  data->orOperand = orOperand;
  data->allowWaits = allowWaits;
  if (title) data->title = title;
  Add_page(sheet, Template_for(data->typeNibble), Value_page_proc, data);
}

// ------------------------------------------------------------ Choose Value

namespace {

// One template holds the controls for every type, so changing the type means showing some and
// hiding others. The nested action controls appear just for a Return that has a type.
void Show_choose_controls(HWND page, const PageData& data) {
  const uint32_t type = data.typeNibble;
  const bool text = type == VALUE_TYPE_STRING || type == VALUE_TYPE_NUMBER;
  Show(page, IDC_CONSTANT, text);
  Show(page, IDC_CONSTANT_TEXT, text);
  Show(page, IDC_TRUE, type == VALUE_TYPE_BOOLEAN);
  Show(page, IDC_FALSE, type == VALUE_TYPE_BOOLEAN);
  for (int id : {IDC_VARIABLE, IDC_VARIABLE_COMBO, IDC_ADD_VARIABLE}) Show(page, id, type != 0);
  const bool nested = type != 0 && data.chooseCode == ACTION_RETURN;
  for (int id : {IDC_NESTED, IDC_NESTED_COMBO, IDC_EDIT_VALUES}) Show(page, id, nested);
  Share_hint_place(page, data);
  if (text) SetDlgItemTextW(page, IDC_CONSTANT, type == VALUE_TYPE_STRING ? u"&Constant String:" : u"&Constant Number:");
  CheckRadioButton(page, IDC_TYPE_NUMBER, IDC_TYPE_BOOLEAN,
                   type == VALUE_TYPE_NUMBER   ? IDC_TYPE_NUMBER
                   : type == VALUE_TYPE_STRING ? IDC_TYPE_STRING
                   : type == VALUE_TYPE_BOOLEAN ? IDC_TYPE_BOOLEAN
                                                : 0);
  // Set separately because its number, 107, lies outside the range from 1388 to 1390 that
  // CheckRadioButton covers.
  Check(page, IDC_TYPE_NONE, type == 0);
}

// Rebuilds allowedType from the new type before the controls are set up, as both the lists and the
// enabled state are derived from it. A Return may draw on each of the sources.
void Set_choose_type(HWND page, PageData& data, uint32_t type) {
  data.typeNibble = type;
  // Switch and Case take no nested action.
  data.allowedType = (data.chooseCode == ACTION_RETURN ? VALUE_SOURCE_MASK : VALUE_SOURCE_CONSTANT | VALUE_SOURCE_VARIABLE) | type;
  Show_choose_controls(page, data);
  Set_up_value_controls(page, data);
}

}  // namespace

INT_PTR Choose_value_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Follow_sheet_size(page, message, wParam, lParam, IDC_NESTED_HELP)) return TRUE;
  if (message == WM_INITDIALOG) {
    PageData* data = Init_data(page, lParam);
    if (!data) return TRUE;
    data->scratch = New_script_action();
    if (data->scratch && (data->value->valueKind & VALUE_SOURCE_MASK) == VALUE_SOURCE_ACTION && data->value->payload.action) {
      Copy_script_action(data->scratch, data->value->payload.action, data->script);
      data->editedCode = data->scratch->code;
    }
    SetPropW(page, u"QX_Macro_Action_Type", reinterpret_cast<HANDLE>(static_cast<uintptr_t>(data->chooseCode)));
    uint32_t type = data->value->valueKind & VALUE_TYPE_MASK;
    // A Return that has no value yet starts with the type the script returns elsewhere, as
    // reported by Get_script_return_kind; without one it stays at None.
    if (data->chooseCode == ACTION_RETURN && !type) type = Get_script_return_kind(data->script) & VALUE_TYPE_MASK;
    if (data->chooseCode != ACTION_RETURN) {
      Show(page, IDC_TYPE_NONE, false);
      Show(page, IDC_TYPE_BOOLEAN, false);
      // Switch and Case work with a number or a string. Any other type, including none, starts as
      // a number, and the buttons for None and Boolean are hidden.
      if (type != VALUE_TYPE_STRING) type = VALUE_TYPE_NUMBER;
    }
    Set_choose_type(page, *data, type);
    return TRUE;
  }
  if (message == WM_DESTROY) {
    Forget_page(page);
    RemovePropW(page, u"QX_Macro_Action_Type");
    return FALSE;
  }
  PageData* data = Data_of(page);
  if (!data) return FALSE;
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    const int id = LOWORD(wParam);
    // Stands for "no type button was clicked". Zero cannot serve for that, since it is the type
    // chosen by None.
    uint32_t type = 0xFF;
    if (id == IDC_TYPE_NONE) type = 0;
    if (id == IDC_TYPE_NUMBER) type = VALUE_TYPE_NUMBER;
    if (id == IDC_TYPE_STRING) type = VALUE_TYPE_STRING;
    if (id == IDC_TYPE_BOOLEAN) type = VALUE_TYPE_BOOLEAN;
    if (type != 0xFF) {
      // Another type starts afresh: no choice, no nested action, no text.
      if (data->scratch) Free_script_action(data->scratch, true);
      data->scratch = New_script_action();
      data->editedCode = 0;
      data->allowWaits = false;
      // The value is emptied at once and not on PSN_APPLY, so the lists set up next find nothing
      // of the old type in it. After a cancel, Run_action_editor brings the old value back from
      // its copy.
      Clear_script_value(data->value);
      SetDlgItemTextW(page, IDC_CONSTANT_TEXT, u"");
      Set_choose_type(page, *data, type);
      return TRUE;
    }
  }
  return Value_page_messages(page, message, wParam, lParam, data);
}

// Leaves allowedType and typeNibble unset. They depend on the stored value and the script, so the
// page works them out on WM_INITDIALOG through Set_choose_type.
void Add_choose_value_page(QX_Macro* script, QX_Macro_Value* value, HWND sheet, uint32_t actionCode) {
  if (!script || !value || !sheet) return;
  auto* data = new PageData;
  data->script = script;
  data->value = value;
  data->chooseCode = actionCode;
  data->allowWaits = true;
  Add_page(sheet, IDD_SCRIPT_CHOOSE_VALUE, Choose_value_page_proc, data);
}

// ------------------------------------------------------------ Key page

namespace {

struct Emulation {
  const char16_t* name;
  int terminalType;
};
constexpr Emulation kEmulations[] = {{u"5250/5555 Emulation", 7}, {u"3270 Emulation", 17},
                                     {u"VT220/XTERM Emulation", 20}, {u"VT100 Emulation", 21},
                                     {u"HP Emulation", 18},          {u"WEB Emulation", 26}};

// Lists the key names of the emulation chosen in the other combo, which must therefore be filled
// first. An emulation without a list leaves the combo empty, and entries without a name or number
// are passed over. If `select` is not found, as with the 0 given after a change of emulation, the
// first key is chosen.
void Fill_key_combo(HWND page, DWORD select) {
  HWND combo = GetDlgItem(page, IDC_EMULATION_KEY);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  const KeyNameList* list = Key_name_list_for_terminal_type(static_cast<int>(Combo_data(page, IDC_EMULATION)));
  for (int i = 0; list && i < list->count; ++i) {
    const KeyNameEntry& entry = list->entries[i];
    if (!entry.name || !entry.id) continue;
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(entry.name).c_str()));
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(entry.id));
  }
  if (!Select_combo_data(page, IDC_EMULATION_KEY, static_cast<LPARAM>(select))) SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

void Update_key_page(HWND page) {
  const bool byName = Checked(page, IDC_USE_EMULATION_KEY);
  Enable(page, IDC_EMULATION, byName);
  Enable(page, IDC_EMULATION_KEY, byName);
  Enable(page, IDC_KEY_TEXT, !byName);
}

// The hexadecimal digits of the edit; 0 when there are none or another
// character stands among them.
uint32_t Key_text_value(HWND page) {
  const std::u16string text = Control_text(page, IDC_KEY_TEXT);
  uint32_t value = 0;
  for (char16_t c : text) {
    const int digit = Hex_digit(c);
    // Zero doubles as the sign of a bad entry, so 0000 is refused just like an empty text. With
    // the edit limited to four characters the result is at most 0xFFFF.
    if (digit < 0) return 0;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return text.empty() ? 0 : value;
}

// A key number has two forms. From 1 to 0xFFFF it is a plain code, shown as four digits. From
// 0x10000 on, the top byte may name the terminal type and the low bits the key: 0x1100001B has
// 0x11 = 17 on top, which selects the 3270 entry, and key 0x1B. A stored terminal type takes
// precedence over that of the active session.
void Open_key_page(HWND page, PageData& data) {
  const QX_Macro_Value& value = data.action->values[0];
  const uint32_t number = value.valueKind == VALUE_CONSTANT_NUMBER ? static_cast<uint32_t>(value.payload.number) : 0;
  const ScriptEditorServices& services = Script_editor_services();
  int emulation = services.activeTerminalType ? services.activeTerminalType() : -1;
  if (emulation < 0 || emulation == 23) emulation = g_keyEmulation;
  if (number >= 0x10000 && (number >> 24) < 27) emulation = static_cast<int>(number >> 24);
  HWND combo = GetDlgItem(page, IDC_EMULATION);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  // The entries are compared by their key name list and not by terminal type, so a type that is
  // not in kEmulations itself still finds the entry that shares its list.
  const KeyNameList* wanted = Key_name_list_for_terminal_type(emulation);
  int chosen = 0;
  for (int i = 0; i < static_cast<int>(sizeof kEmulations / sizeof kEmulations[0]); ++i) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kEmulations[i].name));
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), kEmulations[i].terminalType);
    if (wanted && Key_name_list_for_terminal_type(kEmulations[i].terminalType) == wanted && !chosen) chosen = i;
  }
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
  // Must come after the emulation is selected, because the key list is chosen by it. The mask
  // strips the terminal type and keeps the low 17 bits.
  Fill_key_combo(page, number & 0x1FFFF);
  SendDlgItemMessageW(page, IDC_KEY_TEXT, EM_LIMITTEXT, 4, 0);
  if (number >= 1 && number <= 0xFFFF) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", number);
    Set_control_text(page, IDC_KEY_TEXT, text);
    CheckRadioButton(page, IDC_USE_EMULATION_KEY, IDC_SPECIFY_KEY, IDC_SPECIFY_KEY);
  } else {
    CheckRadioButton(page, IDC_USE_EMULATION_KEY, IDC_SPECIFY_KEY, IDC_USE_EMULATION_KEY);
  }
  Update_key_page(page);
}

}  // namespace

INT_PTR Key_value_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    if (PageData* data = Init_data(page, lParam)) Open_key_page(page, *data);
    return TRUE;
  }
  if (message == WM_DESTROY) {
    Forget_page(page);
    return FALSE;
  }
  PageData* data = Data_of(page);
  if (!data) return FALSE;
  if (message == WM_COMMAND) {
    switch (LOWORD(wParam)) {
      case IDC_USE_EMULATION_KEY:
      case IDC_SPECIFY_KEY:
        CheckRadioButton(page, IDC_USE_EMULATION_KEY, IDC_SPECIFY_KEY, LOWORD(wParam));
        Update_key_page(page);
        Editor_show_sip(LOWORD(wParam) == IDC_SPECIFY_KEY ? 1 : 0);
        return TRUE;
      case IDC_EMULATION:
        if (HIWORD(wParam) == CBN_SELCHANGE) Fill_key_combo(page, 0);
        return TRUE;
      default: return FALSE;
    }
  }
  if (message != WM_NOTIFY) return FALSE;
  switch (reinterpret_cast<NMHDR*>(lParam)->code) {
    case PSN_KILLACTIVE:
      // Checked here so that PSN_APPLY can store the number without a further test.
      if (Checked(page, IDC_SPECIFY_KEY) && !Key_text_value(page)) {
        Tell(page, u"The key value is not a valid hexadecimal number.", u"Error");
        Back_to_field(page, IDC_KEY_TEXT);
        return Answer(page, TRUE);
      }
      return Answer(page, FALSE);
    case PSN_APPLY: {
      QX_Macro_Value& value = data->action->values[0];
      Clear_script_value(&value);
      value.valueKind = VALUE_CONSTANT_NUMBER;
      // Marks the number as hexadecimal, the notation in which keys are shown.
      value.numberFlag = 1;
      if (Checked(page, IDC_SPECIFY_KEY)) {
        value.payload.number = static_cast<int32_t>(Key_text_value(page));
      } else {
        const int emulation = static_cast<int>(Combo_data(page, IDC_EMULATION));
        // Puts the terminal type in the top byte and the key below it: type 17 and key 0x1B give
        // 0x1100001B. Open_key_page takes the number apart in the same way, so both must change
        // together.
        value.payload.number = static_cast<int32_t>((static_cast<uint32_t>(emulation) << 24) |
                                                    static_cast<uint32_t>(Combo_data(page, IDC_EMULATION_KEY)));
        g_keyEmulation = emulation;
      }
      return Answer(page, PSNRET_NOERROR);
    }
    default: return FALSE;
  }
}

// ------------------------------------------------------------ Scan Value page

INT_PTR Scan_type_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    PageData* data = Init_data(page, lParam);
    if (!data) return TRUE;
    HWND combo = GetDlgItem(page, IDC_SCAN_NAME);
    int count = 0;
    const SymbologyName* table = Symbology_name_table(&count);
    for (int i = 0; i < count; ++i) {
      // Compares with the previous entry only, which relies on the table keeping names of the same
      // identifier next to each other.
      if (i > 0 && table[i].value == table[i - 1].value) continue;  // the first name of each identifier
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(table[i].name).c_str()));
    }
    if (data->action->code == ACTION_SET_FIELD_SYMBOLOGY_ID)
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"ANY"));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    const QX_Macro_Value& value = data->action->values[data->argument];
    if (value.valueKind == VALUE_CONSTANT_STRING && value.payload.text) {
      const LRESULT items = SendMessageW(combo, CB_GETCOUNT, 0, 0);
      for (LRESULT i = 0; i < items; ++i) {
        // Room for 63 characters and the terminator. Longer names are skipped before the copy,
        // since CB_GETLBTEXT does not check the size of the buffer.
        WCHAR text[64] = {};
        if (SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= 64) continue;
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        // The stored name is matched without regard to case, so a spelling that differs only in
        // case still selects its entry. If nothing matches, the first item stays selected.
        if (Compare_no_case(Utf8(text).c_str(), value.payload.text) == 0) {
          SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
          break;
        }
      }
    }
    return TRUE;
  }
  if (message == WM_DESTROY) {
    Forget_page(page);
    return FALSE;
  }
  PageData* data = Data_of(page);
  if (!data || message != WM_NOTIFY || reinterpret_cast<NMHDR*>(lParam)->code != PSN_APPLY) return FALSE;
  Set_script_text_value(&data->action->values[data->argument], Utf8(Control_text(page, IDC_SCAN_NAME)).c_str());
  return Answer(page, PSNRET_NOERROR);
}

void Add_scan_type_page(QX_Macro* script, QX_Macro_Action* action, HWND sheet) {
  if (!script || !action || !sheet) return;
  auto* data = new PageData;
  data->script = script;
  data->action = action;
  // For ACTION_SET_FIELD_SYMBOLOGY_ID the name is the second argument, otherwise the first.
  // Build_pages picks this page at the same two positions.
  data->argument = action->code == ACTION_SET_FIELD_SYMBOLOGY_ID ? 1 : 0;
  Add_page(sheet, IDD_SCRIPT_SCAN_VALUE, Scan_type_page_proc, data);
}

// ------------------------------------------------------------ Call

void Move_optionals_to_values(QX_Macro* script, QX_Macro_Action* action) {
  // Prepares a Call for editing: positional entries leave the exchange list and their values go to
  // values[1] onwards, where the optional pages edit them. From positional A, named n, positional
  // B come values[1] = A, values[2] = B and a list holding just n. Entries past the fourth
  // positional one are freed without being copied. Settle_values turns the values back into
  // entries after the sheet.
  if (!action || action->code != ACTION_CALL) return;
  int slot = 1;
  // `link` is the address of the pointer that leads to the current entry, so the first entry is
  // unlinked like the others. It moves on only past entries that stay; after a removal it already
  // points to the next one.
  for (QX_Macro_Exchange** link = &action->exchanges; *link;) {
    QX_Macro_Exchange* entry = *link;
    if (!entry->positional) {
      link = &entry->next;
      continue;
    }
    if (slot <= kMaxOptionals) Copy_script_value(&action->values[slot++], &entry->value, script);
    *link = entry->next;
    // Detached before it is freed, so that the entry no longer refers to the rest of the list.
    entry->next = nullptr;
    Free_script_exchange(entry, true);
  }
}

namespace {

// The Edit Action page of the sheet a page is in.
HWND Action_page_of(HWND page) { return static_cast<HWND>(GetPropW(GetParent(page), u"Edit_Action_Page")); }

// Makes separate entries in the same order, so that the page and the action can each free their
// own. The memory is zeroed and the node kinds are set before copying, which gives the copy
// function a valid empty entry to fill. An entry that cannot be allocated is left out.
QX_Macro_Exchange* Copy_exchange_list(const QX_Macro_Exchange* source, const QX_Macro* script) {
  QX_Macro_Exchange* first = nullptr;
  QX_Macro_Exchange** tail = &first;
  for (; source; source = source->next) {
    auto* copy = static_cast<QX_Macro_Exchange*>(std::calloc(1, sizeof(QX_Macro_Exchange)));
    if (!copy) continue;
    copy->kind = SCRIPT_NODE_EXCHANGE;
    copy->value.kind = SCRIPT_NODE_VALUE;
    Copy_script_exchange(copy, source, script);
    *tail = copy;
    tail = &copy->next;
  }
  return first;
}

// Parameters receive their values through the optional pages, so only variables that are not
// parameters can be the target of an assignment. Without such a variable there is nothing to add.
bool Has_plain_variables(const QX_Macro* script) {
  for (const QX_Macro_Variable* list : {script->strings, script->numbers, script->booleans})
    for (const QX_Macro_Variable* variable = list; variable; variable = variable->next)
      if (!variable->parameter) return true;
  return false;
}

// The entry behind the selected line, or null. `previous` receives the one before it, which
// deleting and moving need because the list is linked in one direction.
QX_Macro_Exchange* Selected_entry(HWND page, PageData& data, QX_Macro_Exchange** previous = nullptr) {
  return Get_selected_exchange_node(GetDlgItem(page, IDC_EXCHANGES), Selected_line(page, IDC_EXCHANGES), data.working,
                                    previous);
}

// Refills the list with `select` chosen, then sets the buttons from what is now selected. Moving
// up needs an entry before it, moving down one after it. Editing also depends on the called script
// having plain variables, since the Argument Editor lets the user pick one of them.
void Update_call_page(HWND page, PageData& data, const QX_Macro_Exchange* select) {
  Fill_exchange_list(GetDlgItem(page, IDC_EXCHANGES), data.working, select, nullptr);
  QX_Macro_Exchange* previous = nullptr;
  QX_Macro_Exchange* entry = Selected_entry(page, data, &previous);
  const bool add = data.callee && Has_plain_variables(data.callee);
  Enable(page, IDC_ADD, add);
  Enable(page, IDC_EDIT, add && entry);
  Enable(page, IDC_DELETE, add && entry);
  Enable(page, IDC_MOVE_UP, entry && previous);
  Enable(page, IDC_MOVE_DOWN, entry && entry->next);
}

// The name goes into the action first, because the Edit Action page finds the called script by
// that name when it rebuilds the optional pages. The message is sent, not posted, so those pages
// are in place on return. The working list is then taken afresh from the action, which drops
// changes to it that were not applied.
void Choose_callee(HWND page, PageData& data) {
  data.callee = reinterpret_cast<QX_Macro*>(Combo_data(page, IDC_CALLEE));
  if (data.callee) Set_script_text_value(&data.action->values[0], data.callee->name);
  SetPropW(page, u"QX_Macro_Callee", data.callee);
  if (HWND actionPage = Action_page_of(page)) SendMessageW(actionPage, WM_REBUILD_OPTIONALS, 0, 0);
  Free_exchange_list(data.working);
  data.working = Copy_exchange_list(data.action->exchanges, data.script);
  Update_call_page(page, data, data.working);
}

void Open_call_page(HWND page, PageData& data) {
  // Has to happen before Choose_callee, whose rebuilt optional pages read values[1] to values[4].
  Move_optionals_to_values(data.script, data.action);
  SetPropW(page, u"QX_Macro_Caller", data.script);
  HWND combo = GetDlgItem(page, IDC_CALLEE);
  // Null when the Call names no script yet. The edited script is then the one looked for at the
  // end, if it had to be added here.
  const char* named = data.action->values[0].valueKind == VALUE_CONSTANT_STRING ? data.action->values[0].payload.text : nullptr;
  QX_Macro** loaded = Editor_loaded_scripts();
  bool selfListed = false;
  LRESULT chosen = -1;
  for (QX_Macro* script = loaded ? *loaded : nullptr; script; script = script->next) {
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(script->name).c_str()));
    if (at < 0) continue;
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(script));
    if (script == data.script) selfListed = true;
    if (named && std::strcmp(script->name, named) == 0) chosen = at;
  }
  if (!selfListed) {
    // A new script calls itself before it is in the list.
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(data.script->name).c_str()));
    if (at >= 0) {
      SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(data.script));
      if (chosen < 0) chosen = at;
    }
  }
  if (chosen >= 0) {
    // The list may have moved it when the edited script went in.
    const QX_Macro* target = named ? nullptr : data.script;
    // Adding an item to a sorted combo can shift the others, so the position noted above may be
    // out of date. The item is looked up again through its item data, by name when the action has
    // one and by address otherwise.
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      auto* script = reinterpret_cast<QX_Macro*>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
      if ((named && std::strcmp(script->name, named) == 0) || script == target) {
        chosen = i;
        break;
      }
    }
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
  }
  Choose_callee(page, data);
}

// Compares each pair of entries once. A called variable may receive one value only, and a caller's
// variable may take back one result only; with two, the order of the entries would decide which
// one remains.
bool Call_page_may_leave(HWND page, PageData& data) {
  for (const QX_Macro_Exchange* a = data.working; a; a = a->next)
    for (const QX_Macro_Exchange* b = a->next; b; b = b->next) {
      if (std::strcmp(a->name, b->name) == 0) {
        Tell(page, u"Called script variable \"" + Wide(a->name) + u"\" is assigned a value more than once.", u"Error");
        return false;
      }
      // The source of both values must be a variable before payload.variable is read, since the
      // payload is shared by the different kinds of value.
      const bool bothReturn = a->returnFlag && b->returnFlag &&
                              (a->value.valueKind & VALUE_SOURCE_MASK) == VALUE_SOURCE_VARIABLE &&
                              (b->value.valueKind & VALUE_SOURCE_MASK) == VALUE_SOURCE_VARIABLE;
      if (bothReturn && a->value.payload.variable == b->value.payload.variable) {
        Tell(page, u"Variable \"" + Wide(a->value.payload.variable->name) + u"\" is assigned a return value more than once.",
             u"Error");
        return false;
      }
    }
  return true;
}

void Apply_call_page(PageData& data) {
  QX_Macro_Action* action = data.action;
  if (data.callee) Set_script_text_value(&action->values[0], data.callee->name);
  // Entries of another node kind stay in front.
  QX_Macro_Exchange* kept = nullptr;
  QX_Macro_Exchange** tail = &kept;
  // Takes the old list apart from the front: exchange entries are freed, as the working list
  // replaces them, and the rest are collected in their old order.
  while (QX_Macro_Exchange* entry = action->exchanges) {
    action->exchanges = entry->next;
    entry->next = nullptr;
    if (entry->kind == SCRIPT_NODE_EXCHANGE) {
      Free_script_exchange(entry, true);
    } else {
      *tail = entry;
      tail = &entry->next;
    }
  }
  *tail = data.working;
  // The action owns the working list from here on. The page must let go of it before it takes a
  // new copy, or both would free the same entries.
  data.working = nullptr;
  action->exchanges = kept;
  data.working = Copy_exchange_list(kept, data.script);  // what the page goes on showing
}

// Looks up the selection before acting, so each command works on the entry that was selected when
// it arrived.
void Call_command(HWND page, PageData& data, int id, int code) {
  QX_Macro_Exchange* previous = nullptr;
  QX_Macro_Exchange* entry = Selected_entry(page, data, &previous);
  switch (id) {
    case IDC_CALLEE:
      if (code == CBN_SELCHANGE) Choose_callee(page, data);
      return;
    case IDC_EXCHANGES:
      // A double click does the same as the Edit button, by way of the same branch.
      if (code == LBN_DBLCLK) Call_command(page, data, IDC_EDIT, BN_CLICKED);
      else if (code == LBN_SELCHANGE) Update_call_page(page, data, entry);
      return;
    case IDC_ADD: {
      if (!data.callee) return;
      auto* added = static_cast<QX_Macro_Exchange*>(std::calloc(1, sizeof(QX_Macro_Exchange)));
      if (!added) return;
      added->kind = SCRIPT_NODE_EXCHANGE;
      added->value.kind = SCRIPT_NODE_VALUE;
      // A new assignment begins with the return option set. Run_argument_editor clears it again if
      // the value accepted is not a variable.
      added->returnFlag = 1;
      // The entry is not in the list yet, so a cancel just has to free it.
      if (!Run_argument_editor(data.script, data.callee, added, GetParent(page))) {
        Free_script_exchange(added, true);
        return;
      }
      QX_Macro_Exchange** tail = &data.working;
      while (*tail) tail = &(*tail)->next;
      *tail = added;
      Update_call_page(page, data, added);
      return;
    }
    case IDC_EDIT:
      if (entry && data.callee) Run_argument_editor(data.script, data.callee, entry, GetParent(page));
      // Refreshed after a cancel as well; the entry is then back to its earlier contents.
      Update_call_page(page, data, entry);
      return;
    case IDC_DELETE:
      if (!entry) return;
      if (previous) previous->next = entry->next;
      else data.working = entry->next;
      entry->next = nullptr;
      Free_script_exchange(entry, true);
      // The selection moves to the entry before the deleted one, or to the new first entry when
      // the first was deleted. An emptied list gives null.
      Update_call_page(page, data, previous ? previous : data.working);
      return;
    case IDC_MOVE_UP:
    case IDC_MOVE_DOWN: {
      if (!entry) return;
      // Both moves swap an entry with its successor; moving up just starts one entry earlier. In
      // A, B, C, moving C up takes first = B and second = C, and gives A, C, B. There is no
      // `first` when the top entry is to move up, and no successor when the bottom one is to move
      // down.
      QX_Macro_Exchange* first = id == IDC_MOVE_UP ? previous : entry;
      if (!first || !first->next) return;
      QX_Macro_Exchange** link = &data.working;
      while (*link != first) link = &(*link)->next;
      QX_Macro_Exchange* second = first->next;
      first->next = second->next;
      second->next = first;
      *link = second;
      Update_call_page(page, data, entry);
      return;
    }
    default: return;
  }
}

}  // namespace

INT_PTR Call_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    if (PageData* data = Init_data(page, lParam)) Open_call_page(page, *data);
    return TRUE;
  }
  if (message == WM_DESTROY) {
    Forget_page(page);
    RemovePropW(page, u"QX_Macro_Callee");
    RemovePropW(page, u"QX_Macro_Caller");
    return FALSE;
  }
  PageData* data = Data_of(page);
  if (!data) return FALSE;
  if (message == WM_COMMAND) {
    Call_command(page, *data, LOWORD(wParam), HIWORD(wParam));
    return TRUE;
  }
  if (message != WM_NOTIFY) return FALSE;
  switch (reinterpret_cast<NMHDR*>(lParam)->code) {
    case PSN_SETACTIVE: Editor_show_sip(0); return Answer(page, 0);
    case PSN_KILLACTIVE: return Answer(page, Call_page_may_leave(page, *data) ? FALSE : TRUE);
    case PSN_APPLY: Apply_call_page(*data); return Answer(page, PSNRET_NOERROR);
    default: return FALSE;
  }
}

// ------------------------------------------------------------ Argument Editor

namespace {

// Replaces the sheet's second page by a value page that fits the called variable's type. The value
// itself comes from the caller, so the page offers the caller's variables and not those of the
// called script.
void Add_initial_value_page(HWND page, PageData& data, const QX_Macro_Variable* variable) {
  HWND sheet = GetParent(page);
  Remove_pages_after(sheet, 1);
  if (!variable) return;
  const uint32_t type = variable->kind == SCRIPT_NODE_STRING_VARIABLE   ? uint32_t{VALUE_TYPE_STRING}
                        : variable->kind == SCRIPT_NODE_NUMBER_VARIABLE ? uint32_t{VALUE_TYPE_NUMBER}
                                                                        : uint32_t{VALUE_TYPE_BOOLEAN};
  Add_value_page(data.caller, &data.entry->value, VALUE_SOURCE_MASK | type, u"Initial Value", sheet, false, false, true);
  data.lastKind = variable->kind;
}

void Open_assignment_page(HWND page, PageData& data) {
  Show_sip_if_hidden();
  HWND sheet = GetParent(page);
  Editor_center(sheet, GetParent(sheet));
  HWND combo = GetDlgItem(page, IDC_CALLEE_VARIABLE);
  // One list for each of the three kinds of variable. Parameters are left out, as they are filled
  // by the optional values of the Call.
  for (uint32_t kind : {1u, 2u, 3u})
    for (QX_Macro_Variable* variable = *Script_variable_list(data.callee, kind); variable; variable = variable->next) {
      if (variable->parameter) continue;
      const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(variable->name).c_str()));
      if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(variable));
    }
  // The -1 makes the search cover the whole list. A new entry has no name that matches, and the
  // first variable is then selected.
  const LRESULT named =
      SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(Wide(data.entry->name).c_str()));
  SendMessageW(combo, CB_SETCURSEL, named >= 0 ? static_cast<WPARAM>(named) : 0, 0);
  Check(page, IDC_RETURN_VALUE, data.entry->returnFlag);
  // A result can only be handed back into a variable, so the box is disabled for the other
  // sources.
  Enable(page, IDC_RETURN_VALUE, (data.entry->value.valueKind & VALUE_SOURCE_MASK) == VALUE_SOURCE_VARIABLE);
  Add_initial_value_page(page, data, reinterpret_cast<QX_Macro_Variable*>(Combo_data(page, IDC_CALLEE_VARIABLE)));
}

}  // namespace

INT_PTR Assignment_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    if (PageData* data = Init_data(page, lParam)) {
      // The value page comes after this one is made.
      PostMessageW(page, WM_REBUILD_OPTIONALS, 0, 0);
      (void)data;
    }
    return TRUE;
  }
  if (message == WM_DESTROY) {
    Forget_page(page);
    return FALSE;
  }
  PageData* data = Data_of(page);
  if (!data) return FALSE;
  switch (message) {
    case WM_REBUILD_OPTIONALS: Open_assignment_page(page, *data); return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_CALLEE_VARIABLE && HIWORD(wParam) == CBN_SELCHANGE) {
        auto* variable = reinterpret_cast<QX_Macro_Variable*>(Combo_data(page, IDC_CALLEE_VARIABLE));
        // Only a change of kind needs a new value page. The old value is cleared then, since its
        // type would not fit the new variable.
        if (variable && variable->kind != data->lastKind) {
          Clear_script_value(&data->entry->value);
          Add_initial_value_page(page, *data, variable);
        }
        return TRUE;
      }
      return FALSE;
    case WM_NOTIFY:
      switch (reinterpret_cast<NMHDR*>(lParam)->code) {
        case PSN_SETACTIVE: {
          Editor_show_sip(0);
          // Asks the value page for the source chosen at this moment, because the entry itself
          // receives it only on PSN_APPLY. Coming back from that page thus updates the box.
          HWND valuePage = static_cast<HWND>(GetPropW(GetParent(page), u"Value_Page"));
          Enable(page, IDC_RETURN_VALUE, valuePage && Checked(valuePage, IDC_VARIABLE));
          return Answer(page, 0);
        }
        case PSN_APPLY: {
          auto* variable = reinterpret_cast<QX_Macro_Variable*>(Combo_data(page, IDC_CALLEE_VARIABLE));
          if (variable) Copy_script_name(data->entry->name, variable->name);
          data->entry->returnFlag = Checked(page, IDC_RETURN_VALUE) ? 1 : 0;
          return Answer(page, PSNRET_NOERROR);
        }
        default: return FALSE;
      }
    default: return FALSE;
  }
}

// Edits `entry` in place, with a copy kept aside in case the sheet is cancelled. Returns 1 when
// accepted and 0 otherwise, which tells Call_command whether to keep a new entry. `data` is given
// up to Run_sheet and must not be used afterwards.
int Run_argument_editor(QX_Macro* caller, QX_Macro* callee, QX_Macro_Exchange* entry, HWND owner) {
  if (!caller || !callee || !entry) return 0;
  auto* copy = static_cast<QX_Macro_Exchange*>(std::calloc(1, sizeof(QX_Macro_Exchange)));
  if (!copy) return 0;
  copy->kind = SCRIPT_NODE_EXCHANGE;
  copy->value.kind = SCRIPT_NODE_VALUE;
  Copy_script_exchange(copy, entry, caller);
  auto* data = new PageData;
  data->script = caller;
  data->caller = caller;
  data->callee = callee;
  data->entry = entry;
  const INT_PTR answer = Run_sheet(IDD_SCRIPT_ASSIGNMENT, Assignment_page_proc, data, owner, u"Argument Editor");
  int result = 0;
  if (answer == 1) {
    // The box may still be checked from when a variable was chosen, so the flag is dropped here if
    // the accepted value is of another source.
    if ((entry->value.valueKind & VALUE_SOURCE_MASK) != VALUE_SOURCE_VARIABLE) entry->returnFlag = 0;
    result = 1;
  } else if (!Exchanges_equal(copy, entry)) {
    // The entry can be part of the working list while it is edited. Its link is saved and put back
    // so that restoring the contents cannot cut the list or redirect it.
    QX_Macro_Exchange* next = entry->next;
    Copy_script_exchange(entry, copy, caller);
    entry->next = next;
  }
  Free_script_exchange(copy, true);
  return result;
}

// ------------------------------------------------------------ Edit Action page

namespace {

// Offers the variables that can take the action's result. For a Call the type is not fixed by the
// action but by what the called script returns, so this has to run again when another script is
// chosen. An assigned variable that no longer fits the type is dropped.
void Update_assignment(HWND page, PageData& data) {
  QX_Macro_Action* action = data.action;
  uint32_t resultType = Get_action_result_type(action->code);
  if (action->code == ACTION_CALL) resultType = Get_script_return_kind(Find_callee(action)) & VALUE_TYPE_MASK;
  const uint32_t type = resultType & VALUE_TYPE_MASK;
  HWND combo = GetDlgItem(page, IDC_ASSIGNMENT);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  Enable(page, IDC_ASSIGNMENT, type != 0);
  Enable(page, IDC_ACTION_ADD_VARIABLE, type != 0);
  if (!type) {
    action->assigned = nullptr;
    return;
  }
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"<None>"));
  // Item data 0 reads back as a null pointer, so choosing <None> removes the assignment without a
  // special case.
  SendMessageW(combo, CB_SETITEMDATA, 0, 0);
  Fill_variable_combo(combo, VALUE_SOURCE_VARIABLE | type, data.script, true, nullptr, true);
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  if (action->assigned && action->assigned->kind == Variable_kind_of_type(type) &&
      Select_combo_data(page, IDC_ASSIGNMENT, reinterpret_cast<LPARAM>(action->assigned)))
    return;
  action->assigned = nullptr;
}

// Adds one value page per parameter of the called script, at most four. Page n is titled "Optional
// n" and edits values[n]; values[0] holds the script's name.
void Add_optional_pages(HWND sheet, PageData& data) {
  QX_Macro* callee = Find_callee(data.action);
  int number = 1;
  for (const QX_Macro_Parameter* parameter = callee ? callee->parameters : nullptr;
       parameter && number <= kMaxOptionals; parameter = parameter->next, ++number) {
    const uint32_t type = VALUE_SOURCE_MASK | (parameter->typeCharacter & VALUE_TYPE_MASK);
    const std::u16string title = u"Optional " + std::u16string(1, static_cast<char16_t>(u'0' + number));
    Add_value_page(data.script, &data.action->values[number], type, title.c_str(), sheet, false, false, data.allowWaits);
  }
}

void Build_pages(HWND page, PageData& data, bool optionalsOnly) {
  HWND sheet = GetParent(page);
  QX_Macro_Action* action = data.action;
  SetDlgItemTextW(page, IDC_ACTION_HELP, Action_help(action->code).c_str());
  Update_assignment(page, data);
  if (optionalsOnly) {
    // Page 0 is Edit Action and page 1 is Call Arguments. Both must stay, as the Arguments page is
    // the one that sent the request and is still waiting for it to finish.
    Remove_pages_after(sheet, 2);
    Add_optional_pages(sheet, data);
    return;
  }
  Remove_pages_after(sheet, 1);
  // Zeroed, because a type of 0 below means that an argument gets no page.
  uint32_t types[kScriptValueCount] = {};
  const int count = Get_action_signature(action->code, nullptr, types);
  const ScriptActionInfo* info = Script_action_info(action->code);
  for (int i = 0; i < count && i < kScriptValueCount; ++i) {
    if (action->code == ACTION_CALL) {
      // The Arguments page adds the optional pages of the called script.
      if (i == 0) {
        auto* call = new PageData;
        call->script = data.script;
        call->action = action;
        call->allowWaits = data.allowWaits;
        Add_page(sheet, IDD_SCRIPT_CALL_ARGUMENTS, Call_page_proc, call);
      }
      // A Call gets a single page here. That page is created at once, chooses its script while
      // opening, and so asks this page to add the optional ones.
      break;
    }
    if (action->code == ACTION_KEYPRESS_KEY && i == 0) {
      auto* key = new PageData;
      key->script = data.script;
      key->action = action;
      Add_page(sheet, IDD_SCRIPT_KEY_VALUE, Key_value_page_proc, key);
      continue;
    }
    if ((action->code == ACTION_GET_SCAN_TYPE_VALUE && i == 0) || (action->code == ACTION_SET_FIELD_SYMBOLOGY_ID && i == 1)) {
      Add_scan_type_page(data.script, action, sheet);
      continue;
    }
    if ((action->code == ACTION_RETURN || action->code == ACTION_SWITCH || action->code == ACTION_CASE) && i == 0) {
      Add_choose_value_page(data.script, &action->values[0], sheet, action->code);
      continue;
    }
    if (!types[i]) continue;
    const std::u16string title = info && info->argumentNames[i] ? Wide(info->argumentNames[i]) : std::u16string();
    Add_value_page(data.script, &action->values[i], types[i], title.empty() ? nullptr : title.c_str(), sheet,
                   action->code == ACTION_BOOLEAN_AND && i >= 1, action->code == ACTION_BOOLEAN_OR && i >= 1,
                   data.allowWaits);
  }
}

void Open_action_page(HWND page, PageData& data) {
  Show_sip_if_hidden();
  HWND sheet = GetParent(page);
  // Set before Build_pages, because a Call Arguments page created there looks it up at once to
  // have the optional pages added.
  SetPropW(sheet, u"Edit_Action_Page", page);
  Editor_center(sheet, GetParent(sheet));
  HWND combo = GetDlgItem(page, IDC_ACTION_COMBO);
  Fill_action_combo(combo, 0, data.script, data.last, data.allowWaits);
  if (!Select_combo_data(page, IDC_ACTION_COMBO, kActionItemBase + static_cast<LPARAM>(data.action->code)))
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
  // Read back from the combo, because the filters may have left the old code out: a last action
  // that does not end the script is replaced by the first one on offer.
  data.action->code = static_cast<uint32_t>(Combo_data(page, IDC_ACTION_COMBO) - kActionItemBase);
  // For a nested action the outer value page has already chosen the code, so here only its
  // arguments can be edited. Action_page_may_leave also recognises a nested action by this
  // disabled combo.
  Enable(page, IDC_ACTION_COMBO, !data.nested);
  Build_pages(page, data, false);
}

void Add_variable_for_result(HWND page, PageData& data) {
  uint32_t type = Get_action_result_type(data.action->code);
  if (data.action->code == ACTION_CALL) type = Get_script_return_kind(Find_callee(data.action));
  const uint32_t kind = Variable_kind_of_type(type & VALUE_TYPE_MASK);
  if (!kind) return;
  QX_Macro_Variable* variable = Add_variable_by_dialog(data.script, kind, page);
  if (!variable) return;
  // Assigned before the rebuild, so that Update_assignment finds and selects it. The value pages
  // are made anew too, and their lists then include the new variable.
  data.action->assigned = variable;
  Build_pages(page, data, false);
}

bool Action_page_may_leave(HWND page, PageData& data) {
  // The result of a nested action goes to the value that contains it, so no variable is asked for.
  if (!IsWindowEnabled(GetDlgItem(page, IDC_ACTION_COMBO))) return true;
  const uint32_t code = data.action->code;
  uint32_t resultType = Get_action_result_type(code);
  if (code == ACTION_CALL) resultType = Get_script_return_kind(Find_callee(data.action)) & VALUE_TYPE_MASK;
  if (resultType && !(Get_action_flags(code) & ACTION_RESULT_OPTIONAL) && !data.action->assigned) {
    Tell(page, u"The result of this action must be assigned to a variable.", u"Action Error");
    return false;
  }
  return true;
}

}  // namespace

INT_PTR Action_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // The description takes what the sheet grows by, so that it reads whole.
  if (Follow_sheet_size(page, message, wParam, lParam, IDC_ACTION_HELP)) return TRUE;
  if (message == WM_INITDIALOG) {
    if (PageData* data = Init_data(page, lParam)) Open_action_page(page, *data);
    return TRUE;
  }
  if (message == WM_DESTROY) {
    Forget_page(page);
    RemovePropW(GetParent(page), u"Edit_Action_Page");
    return FALSE;
  }
  PageData* data = Data_of(page);
  if (!data) return FALSE;
  switch (message) {
    case WM_REBUILD_OPTIONALS: Build_pages(page, *data, true); return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_ACTION_COMBO:
          if (HIWORD(wParam) == CBN_SELCHANGE) {
            data->action->code = static_cast<uint32_t>(Combo_data(page, IDC_ACTION_COMBO) - kActionItemBase);
            Build_pages(page, *data, false);
            MSG pending;
            // Rebuilding the pages can leave messages waiting, and they are handled before the
            // command returns. This also dispatches input for other windows of the thread. WM_QUIT
            // is posted again, since taking it from the queue here would hide it from the outer
            // message loop.
            while (PeekMessageW(&pending, nullptr, 0, 0, PM_REMOVE)) {
              if (pending.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(pending.wParam));
                break;
              }
              TranslateMessage(&pending);
              DispatchMessageW(&pending);
            }
          }
          return TRUE;
        case IDC_ASSIGNMENT:
          if (HIWORD(wParam) == CBN_SELCHANGE)
            data->action->assigned = reinterpret_cast<QX_Macro_Variable*>(Combo_data(page, IDC_ASSIGNMENT));
          return TRUE;
        case IDC_ACTION_ADD_VARIABLE: Add_variable_for_result(page, *data); return TRUE;
        default: return FALSE;
      }
    case WM_NOTIFY:
      switch (reinterpret_cast<NMHDR*>(lParam)->code) {
        case PSN_SETACTIVE: Editor_show_sip(0); return Answer(page, 0);
        case PSN_KILLACTIVE: return Answer(page, Action_page_may_leave(page, *data) ? FALSE : TRUE);
        default: return FALSE;
      }
    default: return FALSE;
  }
}

// ------------------------------------------------------------ Run_action_editor

namespace {

// Counts from 1. Zero means that the action is not in the script's own list, as with one not
// inserted yet; Run_action_editor then neither treats it as the last line nor validates it.
int Line_of(const QX_Macro* script, const QX_Macro_Action* action) {
  int line = 1;
  for (const QX_Macro_Action* at = script->actions; at; at = at->next, ++line)
    if (at == action) return line;
  return 0;
}

// After the sheet: a Call's optional values go back into positional
// entries; other actions drop the values past their arguments.
void Settle_values(QX_Macro* script, QX_Macro_Action* action) {
  if (action->code == ACTION_CALL) {
    if (QX_Macro* callee = Find_callee(action)) {
      // Limits the index to the last element of values, however many parameters the called script
      // has.
      const int last = std::min(1 + Parameter_count(callee), kScriptValueCount - 1);
      QX_Macro_Exchange** tail = &action->exchanges;
      while (*tail) tail = &(*tail)->next;
      for (int i = 1; i <= last; ++i) {
        const QX_Macro_Value& value = action->values[i];
        // The first empty value ends the list, because positional entries are matched by their
        // order and cannot express a gap. With values 1 and 2 filled and 3 empty, two entries are
        // made.
        if (value.valueKind == VALUE_NONE) break;
        auto* entry = static_cast<QX_Macro_Exchange*>(std::calloc(1, sizeof(QX_Macro_Exchange)));
        if (!entry) break;
        entry->kind = SCRIPT_NODE_EXCHANGE;
        entry->value.kind = SCRIPT_NODE_VALUE;
        entry->positional = 1;
        Copy_script_value(&entry->value, &value, script);
        // A variable passed as an optional value is also marked to take the result back; constants
        // and nested actions cannot.
        entry->returnFlag = (value.valueKind & VALUE_SOURCE_MASK) == VALUE_SOURCE_VARIABLE ? 1 : 0;
        *tail = entry;
        tail = &entry->next;
      }
    }
    for (int i = 1; i < kScriptValueCount; ++i) Clear_script_value(&action->values[i]);
    return;
  }
  // Raises a negative argument count to 0, so that the clearing starts at a valid index. It
  // removes what an earlier choice of action left behind.
  const int count = std::max(Get_action_signature(action->code), 0);
  for (int i = count; i < kScriptValueCount; ++i) Clear_script_value(&action->values[i]);
}

}  // namespace

// Edits the action in place and keeps a copy for a cancel. Edit_nested_values calls it again for a
// nested action, with `nested` set. Returns 1 when the sheet was accepted and 0 otherwise,
// including when the sheet could not be opened.
int Run_action_editor(QX_Macro* script, QX_Macro_Action* action, HWND owner, bool nested, bool allowWaits) {
  if (!script || !action) return 0;
  QX_Macro_Action* copy = New_script_action();
  if (!copy) return 0;
  Copy_script_action(copy, action, script);
  const bool sipWasShown = Editor_sip_visible() != 0;
  auto* data = new PageData;
  data->script = script;
  data->action = action;
  data->nested = nested;
  data->allowWaits = allowWaits;
  const int line = nested ? 0 : Line_of(script, action);
  // Only an action found in the script's list can count as the last one; a null `next` alone also
  // fits an action that has not been inserted.
  data->last = line && !action->next;
  const INT_PTR answer = Run_sheet(IDD_SCRIPT_EDIT_ACTION, Action_page_proc, data, owner, u"Action Editor");
  if (answer != 1 && !Actions_equal(copy, action)) Copy_script_action(action, copy, script);
  // Runs after a cancel too, since merely opening the Call Arguments page moves positional entries
  // into values. It follows the restoring, so that it works on the final contents.
  Settle_values(script, action);
  Free_script_action(copy, true);
  // The pages switch the sip on and off as they become active, so its earlier state is put back
  // here.
  if (!sipWasShown) Editor_show_sip(0);
  else if (!Editor_sip_visible()) Editor_show_sip(1);
  if (line) {
    const std::u16string label = Wide(std::to_string(line).c_str());
    ValidateAction(action, script, nested ? 0 : 1, label.c_str(), owner, nullptr, 0);
  }
  return answer == 1 ? 1 : 0;
}
