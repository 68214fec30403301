// The script sheet: the "Script Editor" property sheet of one script with
// its General, Activation, Actions and Host Profiles pages (the variable
// and parameter pages are variable_editor.cpp), and the script tree's
// multiple selection.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "shared/script/action_table.h"
#include "shared/script/script_editor_internal.h"
#include "shared/script/script_text.h"
#include "shared/script/script_validation.h"
#include "shared/text/text.h"

using namespace script_editor;

namespace {

// General and Activation pages.
constexpr int IDC_SCRIPT_NAME = 1208;
constexpr int IDC_RUN_FROM_MENU = 1215;
constexpr int IDC_RUN_AT_CONNECT = 1216;
constexpr int IDC_HOT_KEY = 1217;
constexpr int IDC_SCREEN_UPDATE = 1218;
constexpr int IDC_CALLABLE = 1219;
constexpr int IDC_MODIFIER = 1220;
constexpr int IDC_KEY_VALUE = 1221;
constexpr int IDC_ON_SCAN = 1231;
constexpr int IDC_SCAN_STRING = 1232;
constexpr int IDC_SCAN_TYPE = 1233;
// Actions page.
constexpr int IDC_ACTION_LIST = 1184;
constexpr int IDC_EDIT = 1008;
constexpr int IDC_INSERT = 1183;
constexpr int IDC_INSERT_BLANK = 1007;
constexpr int IDC_DELETE = 1012;
constexpr int IDC_MOVE_UP = 1009;
constexpr int IDC_MOVE_DOWN = 1010;
constexpr int IDC_EXPAND = 1011;
// Host Profiles page.
constexpr int IDC_HOST_LIST = 1214;
constexpr int IDC_HOST_ADD = 1007;
constexpr int IDC_HOST_DELETE = 1012;

// Gives null until Init_context has stored the pointer. Dialogs receive messages before
// WM_INITDIALOG, so the page procedures test the result before they use it for a command or a
// notification.
ScriptPageContext* Context_of(HWND page) {
  return reinterpret_cast<ScriptPageContext*>(GetWindowLongPtrW(page, DWL_USER));
}

// For a property page, the lParam of WM_INITDIALOG is the page's PROPSHEETPAGEW, and the lParam
// inside that is the context Run_script_pages put there. The context belongs to that function's
// vector, so it is valid only while the sheet runs and must not be freed by the page.
ScriptPageContext* Init_context(HWND page, LPARAM lParam) {
  auto* context = reinterpret_cast<ScriptPageContext*>(reinterpret_cast<PROPSHEETPAGEW*>(lParam)->lParam);
  SetWindowLongPtrW(page, DWL_USER, reinterpret_cast<LONG_PTR>(context));
  Keep_page_script(page, context->script);
  SetPropW(page, u"RunFromGui", reinterpret_cast<HANDLE>(static_cast<intptr_t>(context->runFromGui ? 1 : 0)));
  return context;
}

// Window properties have to be removed before their window is gone. All pages that end here share
// the one list: removing a property that a page did not set does nothing, so a page need not know
// which ones it has.
void Forget_page(HWND page) {
  RemovePropW(page, u"QX_Macro");
  RemovePropW(page, u"RunFromGui");
  RemovePropW(page, u"List_Expanded");
  RemovePropW(page, u"GeneralPage");
}

// The General and the Activation page share one dialog procedure and most of its helpers. Whether
// a control exists is how that code tells which of the two templates it is working on.
bool Has(HWND page, int id) { return GetDlgItem(page, id) != nullptr; }


// The script itself is skipped by address, so keeping its name or changing only the case of its
// letters does not count as a clash. Without a loaded list there is nothing to clash with and the
// result is null.
QX_Macro* Find_other_script_no_case(const QX_Macro* script, const char* name) {
  QX_Macro** loaded = Editor_loaded_scripts();
  for (QX_Macro* other = loaded ? *loaded : nullptr; other; other = other->next)
    if (other != script && Compare_no_case(other->name, name) == 0) return other;
  return nullptr;
}

// ------------------------------------------------------------ General and Activation

void Fill_modifier_combo(HWND page, uint8_t modifier) {
  HWND combo = GetDlgItem(page, IDC_MODIFIER);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  const struct {
    const char16_t* text;
    uint8_t value;
  } items[] = {{u"<None>", kScriptModifierNone},
               {u"Alt", kScriptModifierAlt},
               {u"Ctrl", kScriptModifierControl},
               {u"Shift", kScriptModifierShift}};
  for (const auto& item : items) {
    // The data and the selection go to the index the combo returns, not to a running count, so
    // they stay on the right entry even if the combo sorts its strings.
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text));
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), item.value);
    if (item.value == modifier) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  }
}

// Keeps the controls to the combinations Apply_activation can store. Running on screen update
// excludes every other activation, the key fields need a ticked hot key, and the scan controls
// need at least one string and one number variable to choose from. Does nothing on the General
// page, which lacks these controls.
void Update_activation(HWND page, const QX_Macro* script) {
  if (!Has(page, IDC_SCREEN_UPDATE)) return;
  const bool screenUpdate = Checked(page, IDC_SCREEN_UPDATE);
  for (int id : {IDC_RUN_FROM_MENU, IDC_HOT_KEY, IDC_RUN_AT_CONNECT, IDC_CALLABLE}) Enable(page, id, !screenUpdate);
  const bool hotKey = !screenUpdate && Checked(page, IDC_HOT_KEY);
  Enable(page, IDC_MODIFIER, hotKey);
  Enable(page, IDC_KEY_VALUE, hotKey);
  const bool scan = !screenUpdate && script->strings && script->numbers;
  // Without a variable of both types the combos cannot supply a pair, so the tick is taken away as
  // well; left in place, it would stay ticked under a disabled box.
  if (!script->strings || !script->numbers) Check(page, IDC_ON_SCAN, false);
  for (int id : {IDC_ON_SCAN, IDC_SCAN_STRING, IDC_SCAN_TYPE}) Enable(page, id, scan);
}

void Refill_scan_combos(HWND page, QX_Macro* script) {
  // Both choices must be read before the combos are refilled, because refilling drops them. The
  // item data are the addresses of the script's variables; on the first call nothing is chosen yet
  // and the variables stored in the script decide.
  const LPARAM stringChoice = Combo_data(page, IDC_SCAN_STRING);
  const LPARAM numberChoice = Combo_data(page, IDC_SCAN_TYPE);
  Fill_variable_combo(GetDlgItem(page, IDC_SCAN_STRING), VALUE_STRING_VARIABLE, script, false, nullptr, true);
  Fill_variable_combo(GetDlgItem(page, IDC_SCAN_TYPE), VALUE_NUMBER_VARIABLE, script, false, nullptr, true);
  // The earlier choice, else the script's variable, else the first.
  if (!Select_combo_data(page, IDC_SCAN_STRING,
                         stringChoice ? stringChoice : reinterpret_cast<LPARAM>(script->scanDataVariable)))
    SendDlgItemMessageW(page, IDC_SCAN_STRING, CB_SETCURSEL, 0, 0);
  if (!Select_combo_data(page, IDC_SCAN_TYPE,
                         numberChoice ? numberChoice : reinterpret_cast<LPARAM>(script->scanTypeVariable)))
    SendDlgItemMessageW(page, IDC_SCAN_TYPE, CB_SETCURSEL, 0, 0);
}

// One or two hexadecimal digits, not zero; the value or -1.
int Key_value(HWND page) {
  const std::u16string text = Control_text(page, IDC_KEY_VALUE);
  if (text.empty() || text.size() > 2) return -1;
  int value = 0;
  for (char16_t c : text) {
    const int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
    if (digit < 0) return -1;
    // Each digit shifts the earlier one up by four bits: "7B" gives 7, then 7 * 16 + 11 = 123.
    // With at most two digits the value cannot exceed 255.
    value = value * 16 + digit;
  }
  // "0" and "00" are refused like any bad text, because a hotKey of 0 in the script means that
  // there is none.
  return value ? value : -1;
}

// What a General or Activation page shows and has not stored yet differs
// from the script: a name typed, a box ticked, a key or a variable chosen.
bool General_page_differs(HWND page, const QX_Macro* script) {
  if (Has(page, IDC_SCRIPT_NAME) && Control_text(page, IDC_SCRIPT_NAME) != Wide(script->name)) return true;
  if (!Has(page, IDC_SCREEN_UPDATE)) return false;
  // A scan activation exists only when both variables are set, the same rule by which the box is
  // ticked when the page opens and by which Apply_activation stores the pair.
  const bool scan = script->scanDataVariable && script->scanTypeVariable;
  if (Checked(page, IDC_RUN_FROM_MENU) != (script->runFromMenu != 0) ||
      Checked(page, IDC_CALLABLE) != (script->callable != 0) ||
      Checked(page, IDC_RUN_AT_CONNECT) != (script->runAtConnect != 0) ||
      Checked(page, IDC_SCREEN_UPDATE) != (script->runOnScreenUpdate != 0) ||
      Checked(page, IDC_HOT_KEY) != (script->hotKey != 0) || Checked(page, IDC_ON_SCAN) != scan)
    return true;
  // Key and modifier count only while the hot key is ticked, so text left in the disabled fields
  // is no difference. Key_value gives -1 for an invalid key, which no masked key equals, so a
  // half-typed key counts as a change.
  if (Checked(page, IDC_HOT_KEY) &&
      (Key_value(page) != (script->hotKey & 0xFF) || Combo_data(page, IDC_MODIFIER) != script->hotKeyModifier))
    return true;
  // As with the key, the two combos matter only while the scan box is ticked; they show a choice
  // even for a script without scan activation.
  return Checked(page, IDC_ON_SCAN) &&
         (Combo_data(page, IDC_SCAN_STRING) != reinterpret_cast<LPARAM>(script->scanDataVariable) ||
          Combo_data(page, IDC_SCAN_TYPE) != reinterpret_cast<LPARAM>(script->scanTypeVariable));
}

// Leaving a page: false keeps it.
bool General_page_may_leave(HWND page, ScriptPageContext& context) {
  // Only the name is written to the script here, as soon as the page is left; the activation
  // settings are merely checked and wait for Apply_activation. If the sheet is cancelled later,
  // the caller's copy of the script brings the old name back.
  QX_Macro* script = context.script;
  if (Has(page, IDC_SCRIPT_NAME)) {
    char name[kScriptNameSize] = {};
    Store_name_field(name, Control_text(page, IDC_SCRIPT_NAME));
    if (!name[0]) {
      Tell(page, u"The script name cannot be blank.", u"Script Name Error");
      Back_to_field(page, IDC_SCRIPT_NAME);
      return false;
    }
    // The clash is looked for only under the flag that also enables the name field in
    // Open_general_page; without it the user cannot change the name, so there would be no way to
    // resolve the clash.
    if (context.runFromGui && Find_other_script_no_case(script, name)) {
      Tell(page, u"The script name is already in use by another script.", u"Script Name Error");
      Back_to_field(page, IDC_SCRIPT_NAME);
      return false;
    }
    if (Is_unusual_name(name) &&
        !Ask(page,
             u"Using characters other than numbers and letters in the script name is not recommended.\nDo you "
             u"want to keep this script name?",
             u"Script Name Warning")) {
      Back_to_field(page, IDC_SCRIPT_NAME);
      return false;
    }
    // Reached only when every check has passed, so a refused name leaves the script as it was.
    // Both fields are 100 bytes and the local one started zeroed.
    std::memcpy(script->name, name, sizeof name);
  }
  // With screen update ticked the hot key is not checked, since Apply_activation clears it in that
  // case and the user could not reach the disabled key field to correct it.
  if (Has(page, IDC_HOT_KEY) && Checked(page, IDC_HOT_KEY) && !Checked(page, IDC_SCREEN_UPDATE) && Key_value(page) < 0) {
    Tell(page, u"The key value is not valid.", u"Activation Error");
    Back_to_field(page, IDC_KEY_VALUE);
    return false;
  }
  return true;
}

// OK on the Activation page; false keeps the sheet open on it.
bool Apply_activation(HWND page, QX_Macro* script) {
  if (Checked(page, IDC_SCREEN_UPDATE)) {
    // The parameters go first because this step can be refused. Returning here leaves the
    // activation fields untouched, while the lines below clear everything that cannot go together
    // with running on screen update.
    if (!Remove_all_parameters(page, script, true)) return false;
    script->runOnScreenUpdate = 1;
    script->callable = script->runFromMenu = script->runAtConnect = 0;
    script->hotKey = 0;
    script->hotKeyModifier = 0;
    script->scanDataVariable = script->scanTypeVariable = nullptr;
    return true;
  }
  script->runOnScreenUpdate = 0;
  script->runFromMenu = Checked(page, IDC_RUN_FROM_MENU) ? 1 : 0;
  // An unticked box and an invalid key both end as -1 and are stored as no hot key with no
  // modifier, so the script does not hold a modifier without a key.
  const int key = Checked(page, IDC_HOT_KEY) ? Key_value(page) : -1;
  script->hotKey = static_cast<uint16_t>(key > 0 ? key : 0);
  script->hotKeyModifier = key > 0 ? static_cast<uint8_t>(Combo_data(page, IDC_MODIFIER)) : 0;
  script->runAtConnect = Checked(page, IDC_RUN_AT_CONNECT) ? 1 : 0;
  const bool scan = Checked(page, IDC_ON_SCAN);
  script->scanDataVariable = scan ? reinterpret_cast<QX_Macro_Variable*>(Combo_data(page, IDC_SCAN_STRING)) : nullptr;
  script->scanTypeVariable = scan ? reinterpret_cast<QX_Macro_Variable*>(Combo_data(page, IDC_SCAN_TYPE)) : nullptr;
  // The pair is kept whole or not at all: if either combo yields no variable, both pointers are
  // cleared, and the test below then sees a script without scan activation.
  if (!script->scanDataVariable || !script->scanTypeVariable) script->scanDataVariable = script->scanTypeVariable = nullptr;
  const bool callable = Checked(page, IDC_CALLABLE);
  // Asks only when nothing at all would start the script. A script with parameters is exempt
  // because it becomes callable below anyway. Answering yes returns false, which keeps the sheet
  // open so that the user can tick a method.
  if (!script->runFromMenu && !script->runAtConnect && !script->hotKey && !script->scanDataVariable && !callable &&
      !script->parameters &&
      Ask(page,
          u"This script can only be activated by calling it from another script, the Gridmorph, or a web "
          u"page.\n\nDo you want to add an activation method?",
          u"Activation Warning"))
    return false;
  // Parameters force the flag: a script that has them is stored as callable even with the box
  // unticked.
  script->callable = callable || script->parameters ? 1 : 0;
  return true;
}

// Fills whichever of the two pages this is: the name block runs on the General page, the modifier
// block on the Activation page.
void Open_general_page(HWND page, ScriptPageContext& context) {
  QX_Macro* script = context.script;
  if (Has(page, IDC_SCRIPT_NAME)) {
    if (!Editor_sip_visible()) Editor_show_sip(1);
    HWND sheet = GetParent(page);
    Editor_center(sheet, GetParent(sheet));
    SendDlgItemMessageW(page, IDC_SCRIPT_NAME, EM_LIMITTEXT, kScriptNameMax, 0);
    Set_control_text(page, IDC_SCRIPT_NAME, script->name);
    // The name can be edited only with runFromGui; otherwise it is shown but locked.
    Enable(page, IDC_SCRIPT_NAME, context.runFromGui);
  }
  if (Has(page, IDC_MODIFIER)) {
    Fill_modifier_combo(page, script->hotKeyModifier);
    SendDlgItemMessageW(page, IDC_KEY_VALUE, EM_LIMITTEXT, 2, 0);
    // The key is shown as two hexadecimal digits, the form Key_value reads back: 13 appears as
    // "0D" and 123 as "7B". Without a hot key the field stays empty instead of showing "00", which
    // Key_value would refuse.
    if (script->hotKey) {
      char text[8];
      std::snprintf(text, sizeof text, "%02X", script->hotKey & 0xFF);
      Set_control_text(page, IDC_KEY_VALUE, text);
    }
    Check(page, IDC_RUN_FROM_MENU, script->runFromMenu);
    Check(page, IDC_CALLABLE, script->callable);
    Check(page, IDC_HOT_KEY, script->hotKey != 0);
    Check(page, IDC_RUN_AT_CONNECT, script->runAtConnect);
    Check(page, IDC_SCREEN_UPDATE, script->runOnScreenUpdate);
    Check(page, IDC_ON_SCAN, script->scanDataVariable && script->scanTypeVariable);
    Refill_scan_combos(page, script);
    // Has to come last, because it decides from the ticks set above which controls are enabled.
    Update_activation(page, script);
  }
}

}  // namespace

// Serves both the General and the Activation template. Name and key are checked when the page is
// left, the activation is stored on OK, and the handlers that concern only one of the pages first
// look for one of its controls.
INT_PTR General_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  ScriptPageContext* context = Context_of(page);
  switch (message) {
    case WM_INITDIALOG:
      Open_general_page(page, *Init_context(page, lParam));
      // Marks the window so that Keep_sheet_on_cancel can find it among the children of the sheet
      // and ask General_page_differs about input that is not stored yet.
      SetPropW(page, u"GeneralPage", reinterpret_cast<HANDLE>(1));
      return TRUE;
    case WM_COMMAND:
      if (context && (LOWORD(wParam) == IDC_HOT_KEY || LOWORD(wParam) == IDC_SCREEN_UPDATE))
        Update_activation(page, context->script);
      return FALSE;
    case WM_NOTIFY: {
      if (!context) return FALSE;
      switch (reinterpret_cast<NMHDR*>(lParam)->code) {
        case PSN_SETACTIVE:
          // Variables may have been added or deleted on another page since this one was last
          // shown, so the combos are rebuilt first; Update_activation then decides from the new
          // lists whether a scan can be offered.
          if (Has(page, IDC_SCAN_STRING)) {
            Refill_scan_combos(page, context->script);
            Update_activation(page, context->script);
          }
          Editor_show_sip(0);
          return Answer(page, 0);
        // For PSN_KILLACTIVE a result of TRUE means that the page stays, the opposite sense of
        // General_page_may_leave, hence the swapped values.
        case PSN_KILLACTIVE: return Answer(page, General_page_may_leave(page, *context) ? FALSE : TRUE);
        case PSN_QUERYCANCEL: return Answer(page, Keep_sheet_on_cancel(page, *context) ? TRUE : FALSE);
        case PSN_APPLY:
          // PSNRET_INVALID stops the sheet from closing and returns the user to this page. The
          // General page has nothing left to store at this point, since its name was taken over
          // when the page was left.
          if (Has(page, IDC_SCREEN_UPDATE) && !Apply_activation(page, context->script))
            return Answer(page, PSNRET_INVALID);
          return Answer(page, PSNRET_NOERROR);
        default: return FALSE;
      }
    }
    case WM_DESTROY: Forget_page(page); return FALSE;
    default: return FALSE;
  }
}

// ------------------------------------------------------------ Actions

QX_Macro_Action* Get_selected_action_node(HWND list, int index, QX_Macro* script, QX_Macro_Action** previous) {
  if (previous) *previous = nullptr;
  if (!list || !script) return nullptr;
  for (int line = index; line >= 0; --line) {
    const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(line), 0);
    if (data == LB_ERR) return nullptr;
    QX_Macro_Action* before = nullptr;
    for (QX_Macro_Action* action = script->actions; action; before = action, action = action->next)
      if (reinterpret_cast<LRESULT>(action) == data) {
        if (previous) *previous = before;
        return action;
      }
  }
  return nullptr;
}

// Unlike Get_selected_action_node this looks only at the given line and does not go upward.
// `previous` is null both for the first entry and when nothing is found, so a caller has to test
// the returned entry before it unlinks anything.
QX_Macro_Exchange* Get_selected_exchange_node(HWND list, int index, QX_Macro_Exchange* first,
                                              QX_Macro_Exchange** previous) {
  if (previous) *previous = nullptr;
  if (!list || index < 0) return nullptr;
  const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  if (data == LB_ERR) return nullptr;
  QX_Macro_Exchange* before = nullptr;
  for (QX_Macro_Exchange* entry = first; entry; before = entry, entry = entry->next)
    if (reinterpret_cast<LRESULT>(entry) == data) {
      if (previous) *previous = before;
      return entry;
    }
  return nullptr;
}

namespace {

bool Expanded(HWND page) { return GetPropW(page, u"List_Expanded") != nullptr; }

QX_Macro_Action* Selected_action(HWND page, QX_Macro* script, QX_Macro_Action** previous = nullptr) {
  return Get_selected_action_node(GetDlgItem(page, IDC_ACTION_LIST), Selected_line(page, IDC_ACTION_LIST), script,
                                  previous);
}

// The final action stays last: it can be edited, but not deleted or moved, and nothing may move
// below it. With the actions A, B and Return, A can only go down, B can only go up, and for Return
// only Edit is enabled.
void Update_actions(HWND page, QX_Macro* script) {
  QX_Macro_Action* previous = nullptr;
  QX_Macro_Action* action = Selected_action(page, script, &previous);
  const bool last = action && !action->next;
  Enable(page, IDC_EDIT, action);
  Enable(page, IDC_DELETE, action && !last);
  Enable(page, IDC_MOVE_UP, action && previous && !last);
  Enable(page, IDC_MOVE_DOWN, action && action->next && action->next->next);
}

// Needed after every change to the action chain, because the list lines hold addresses of the
// records. The buttons are updated afterwards, since they depend on the new selection and on the
// neighbours of the selected action.
void Refill_actions(HWND page, QX_Macro* script, const QX_Macro_Action* select) {
  Fill_action_list(GetDlgItem(page, IDC_ACTION_LIST), script, Expanded(page), select, nullptr);
  Update_actions(page, script);
}

// A Blank_Line after the selected action, before it when it is the last
// (nothing goes below the final action); the new action.
QX_Macro_Action* Insert_blank(HWND page, QX_Macro* script) {
  QX_Macro_Action* previous = nullptr;
  QX_Macro_Action* action = Selected_action(page, script, &previous);
  QX_Macro_Action* blank = New_script_action();
  if (!blank) return nullptr;
  blank->code = ACTION_BLANK_LINE;
  if (!action) {
    // Nothing selected: before the final action.
    QX_Macro_Action** link = &script->actions;
    while (*link && (*link)->next) link = &(*link)->next;
    // With A, B and Return the loop stops at the link that leads to Return, so the blank lands
    // between B and Return. In an empty body the link is still null and the blank becomes the only
    // action.
    blank->next = *link;
    *link = blank;
  } else if (!action->next) {
    blank->next = action;
    // There is no previous action when the selected one is also the only one; the blank then
    // becomes the head of the list.
    if (previous) previous->next = blank;
    else script->actions = blank;
  } else {
    blank->next = action->next;
    action->next = blank;
  }
  return blank;
}

// Whether the person confirmed the editor.
bool Edit_action(HWND page, QX_Macro* script, QX_Macro_Action* action) {
  if (!action) return false;
  QX_Macro_Action* copy = New_script_action();
  if (copy) Copy_script_action(copy, action, script);
  // The editor works on the record itself and not on the copy, so the action keeps its address and
  // its place in the chain. The copy taken above serves only to undo a cancelled edit.
  const bool confirmed = Run_action_editor(script, action, GetParent(page), false, true) != 0;
  // After a cancel the old contents are copied back only if the editor really changed something.
  // Variable references are re-bound to this same script.
  if (!confirmed && copy && !Actions_equal(copy, action)) Copy_script_action(action, copy, script);
  if (copy) Free_script_action(copy, true);
  Refill_actions(page, script, action);
  return confirmed;
}

// Insert, then Edit; a cancelled editor takes the new line away again, so
// that the list, its caret and the script are as they were.
void Insert_action(HWND page, QX_Macro* script) {
  HWND list = GetDlgItem(page, IDC_ACTION_LIST);
  // The selection and the scroll position are taken before the blank goes in, because the refills
  // that follow change both and a cancelled insertion has to restore them.
  QX_Macro_Action* selected = Selected_action(page, script);
  const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
  QX_Macro_Action* blank = Insert_blank(page, script);
  if (!blank) return;
  Refill_actions(page, script, blank);
  if (Edit_action(page, script, blank)) return;
  // Searches by link instead of by neighbour, since Insert_blank may have put the line after the
  // selected action, before it or at the head. All three cases are unlinked the same way.
  for (QX_Macro_Action** link = &script->actions; *link; link = &(*link)->next)
    if (*link == blank) {
      *link = blank->next;
      break;
    }
  // Cut off from the chain first, so that freeing the record cannot reach the actions that
  // followed it.
  blank->next = nullptr;
  Free_script_action(blank, true);
  Refill_actions(page, script, selected);
  // Has to follow the refill, which rebuilds the lines and would lose a position set earlier.
  if (top != LB_ERR) SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
}

void Delete_action(HWND page, QX_Macro* script) {
  QX_Macro_Action* previous = nullptr;
  QX_Macro_Action* action = Selected_action(page, script, &previous);
  // The final action cannot be deleted. This test also guarantees that `next` below exists, so
  // there is an action to select afterwards. The check is repeated here although the button is
  // disabled in that case.
  if (!action || !action->next) return;
  // A blank line holds nothing worth a question and goes at once.
  if (action->code != ACTION_BLANK_LINE &&
      !Ask(page, u"Are you sure you want to delete the action?", u"Confirm"))
    return;
  QX_Macro_Action* next = action->next;
  if (previous) previous->next = next;
  else script->actions = next;
  action->next = nullptr;
  Free_script_action(action, true);
  Refill_actions(page, script, next);
}

// Both directions are one operation, a swap of two neighbours: down swaps the selected action with
// the one after it, up swaps the previous one with it. Moving C up in A, B, C, Return finds the
// link to B, swaps B and C, and gives A, C, B, Return.
void Move_action(HWND page, QX_Macro* script, bool down) {
  QX_Macro_Action* previous = nullptr;
  QX_Macro_Action* action = Selected_action(page, script, &previous);
  if (!action || !action->next) return;
  QX_Macro_Action** link = &script->actions;
  // For the first action moving up, `previous` is null, so the loop runs to the terminating link
  // and stops there; `first` is then null and the function returns without a change.
  while (*link != (down ? action : previous)) {
    if (!*link) return;
    link = &(*link)->next;
  }
  // Swap the pair starting at *link; the final action never moves.
  QX_Macro_Action* first = *link;
  QX_Macro_Action* second = first ? first->next : nullptr;
  // If `second` has no successor it is the final action, and the swap would put `first` below it.
  if (!first || !second || !second->next) return;
  first->next = second->next;
  second->next = first;
  *link = second;
  Refill_actions(page, script, action);
}

void Action_command(HWND page, QX_Macro* script, int id, int code) {
  switch (id) {
    case IDC_ACTION_LIST:
      if (code == LBN_DBLCLK) Edit_action(page, script, Selected_action(page, script));
      else if (code == LBN_SELCHANGE) Update_actions(page, script);
      return;
    case IDC_EDIT: Edit_action(page, script, Selected_action(page, script)); return;
    case IDC_INSERT_BLANK:
      if (QX_Macro_Action* blank = Insert_blank(page, script)) Refill_actions(page, script, blank);
      return;
    case IDC_INSERT: Insert_action(page, script); return;
    case IDC_DELETE: Delete_action(page, script); return;
    case IDC_MOVE_UP: Move_action(page, script, false); return;
    case IDC_MOVE_DOWN: Move_action(page, script, true); return;
    case IDC_EXPAND: {
      // The property is changed before the list is refilled, because Refill_actions reads it to
      // choose the form of the lines. The caption names the opposite state, the one the next click
      // leads to.
      const bool expand = !Expanded(page);
      if (expand) SetPropW(page, u"List_Expanded", reinterpret_cast<HANDLE>(1));
      else RemovePropW(page, u"List_Expanded");
      SetDlgItemTextW(page, IDC_EXPAND, expand ? u"E&xpand Off" : u"E&xpand All");
      // The selected action is looked up in the old lines before they are replaced. A selected
      // detail line resolves to the action above it, so a selection survives the switch to the
      // short form.
      Refill_actions(page, script, Selected_action(page, script));
      return;
    }
    default: return;
  }
}

}  // namespace

// Edits here change the script directly, so there is nothing to store on PSN_APPLY; a cancelled
// sheet is undone from the caller's copy.
INT_PTR Actions_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Follow_sheet_size(page, message, wParam, lParam, IDC_ACTION_LIST)) return TRUE;
  ScriptPageContext* context = Context_of(page);
  switch (message) {
    case WM_INITDIALOG:
      context = Init_context(page, lParam);
      SetDlgItemTextW(page, IDC_EXPAND, u"E&xpand All");
      Refill_actions(page, context->script, context->script->actions);
      return TRUE;
    case WM_COMMAND:
      if (!context) return FALSE;
      Action_command(page, context->script, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_NOTIFY:
      if (context && reinterpret_cast<NMHDR*>(lParam)->code == PSN_QUERYCANCEL)
        return Answer(page, Keep_sheet_on_cancel(page, *context) ? TRUE : FALSE);
      if (!context || reinterpret_cast<NMHDR*>(lParam)->code != PSN_SETACTIVE) return FALSE;
      Editor_show_sip(0);
      // Refilled each time the page is shown, because the variables the actions refer to may have
      // been changed on another page. The selected action is kept.
      Refill_actions(page, context->script, Selected_action(page, context->script));
      return Answer(page, 0);
    case WM_DESTROY: Forget_page(page); return FALSE;
    default: return FALSE;
  }
}

// ------------------------------------------------------------ Host Profiles

namespace {

// Searches the whole list for an entry with exactly this text and gives its index or -1.
// LB_FINDSTRINGEXACT ignores case, so names that differ only in case count as the same line.
int Find_line(HWND list, const std::u16string& text) {
  const LRESULT found = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  return found == LB_ERR ? -1 : static_cast<int>(found);
}

void Update_hosts(HWND page) {
  Enable(page, IDC_HOST_DELETE, SendDlgItemMessageW(page, IDC_HOST_LIST, LB_GETCOUNT, 0, 0) > 0);
}

void Open_hosts_page(HWND page, QX_Macro* script) {
  HWND list = GetDlgItem(page, IDC_HOST_LIST);
  const ScriptEditorServices& services = Script_editor_services();
  const int count = services.hostProfileCount ? services.hostProfileCount() : 0;
  // First come the profiles the script uses, in the order of the host list, then the remaining
  // hosts of the script. With the profiles P, Q, R and the script hosts R, X, P, the lines are
  // added as P, R, X. Without the services the first pass adds nothing and the second one supplies
  // every line.
  for (int i = 0; i < count; ++i) {
    char name[kScriptNameSize] = {};
    if (!services.hostProfileName || !services.hostProfileName(i, name, kScriptNameSize)) continue;
    for (const QX_Macro_Host* host = script->hosts; host; host = host->next)
      if (std::strcmp(host->name, name) == 0)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(name).c_str()));
  }
  // A host that is gone from the host list (or not loaded here) stays with
  // the script until the user deletes it: Apply writes back what is listed.
  for (const QX_Macro_Host* host = script->hosts; host; host = host->next) {
    const std::u16string name = Wide(host->name);
    if (!name.empty() && Find_line(list, name) < 0)
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  if (SendMessageW(list, LB_GETCOUNT, 0, 0) > 0) SendMessageW(list, LB_SETCURSEL, 0, 0);
  Update_hosts(page);
}

// Replaces the script's host list by what the list box shows. The new chain is built completely
// before the old one is freed. An empty list box leaves a null list, which means any host.
void Apply_hosts(HWND page, QX_Macro* script) {
  HWND list = GetDlgItem(page, IDC_HOST_LIST);
  QX_Macro_Host* hosts = nullptr;
  QX_Macro_Host** tail = &hosts;
  const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length <= 0) continue;
    // LB_GETTEXTLEN does not count the terminator that LB_GETTEXT writes, hence the extra unit;
    // the resize below removes it again.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(wcsnlen(text.c_str(), text.size()));
    auto* host = static_cast<QX_Macro_Host*>(std::calloc(1, sizeof(QX_Macro_Host)));
    if (!host) continue;
    host->kind = SCRIPT_NODE_HOST;
    Store_name_field(host->name, text);
    *tail = host;
    // The tail always points at the link to fill next, which keeps the order of the lines. calloc
    // has left the new record's own link null, so the chain is terminated at every step.
    tail = &host->next;
  }
  while (QX_Macro_Host* old = script->hosts) {
    script->hosts = old->next;
    std::free(old);
  }
  script->hosts = hosts;
}

void Host_command(HWND page, int id) {
  HWND list = GetDlgItem(page, IDC_HOST_LIST);
  if (id == IDC_HOST_ADD) {
    const ScriptEditorServices& services = Script_editor_services();
    char name[kScriptNameSize] = {};
    if (!services.chooseHostProfile || !services.chooseHostProfile(page, name, kScriptNameSize) || !name[0]) return;
    const std::u16string wide = Wide(name);
    // A host that is already listed is only selected, so choosing it twice does not add a second
    // line.
    int line = Find_line(list, wide);
    if (line < 0) line = static_cast<int>(SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str())));
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
    Update_hosts(page);
  } else if (id == IDC_HOST_DELETE) {
    const int line = Selected_line(page, IDC_HOST_LIST);
    if (line < 0) return;
    SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(line), 0);
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    if (count > 0) SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(std::min(line, count - 1)), 0);
    Update_hosts(page);
  }
}

}  // namespace

INT_PTR Host_profiles_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Follow_sheet_size(page, message, wParam, lParam, IDC_HOST_LIST)) return TRUE;
  ScriptPageContext* context = Context_of(page);
  switch (message) {
    case WM_INITDIALOG:
      context = Init_context(page, lParam);
      Open_hosts_page(page, context->script);
      return TRUE;
    case WM_COMMAND:
      if (!context || (LOWORD(wParam) != IDC_HOST_ADD && LOWORD(wParam) != IDC_HOST_DELETE)) return FALSE;
      Host_command(page, LOWORD(wParam));
      // Host changes exist only in the list box until PSN_APPLY, so comparing the scripts would
      // not notice them. The mark makes Keep_sheet_on_cancel ask nevertheless.
      Mark_sheet_edited(page);
      return TRUE;
    case WM_NOTIFY:
      if (!context) return FALSE;
      switch (reinterpret_cast<NMHDR*>(lParam)->code) {
        case PSN_SETACTIVE: Editor_show_sip(0); return Answer(page, 0);
        case PSN_APPLY: Apply_hosts(page, context->script); return Answer(page, PSNRET_NOERROR);
        case PSN_QUERYCANCEL: return Answer(page, Keep_sheet_on_cancel(page, *context) ? TRUE : FALSE);
        default: return FALSE;
      }
    case WM_DESTROY: Forget_page(page); return FALSE;
    default: return FALSE;
  }
}

// ------------------------------------------------------------ the sheet

void script_editor::Mark_sheet_edited(HWND page) {
  // The mark is set on the sheet and not on the page, so that a cancel seen by another page finds
  // it too.
  SetPropW(GetParent(page), u"ScriptEdited", reinterpret_cast<HANDLE>(1));
}

// True keeps the sheet open. Changes can sit in three places: edits marked on the sheet, edits
// already made in the script, and input on a General or Activation page that has not been stored.
// The question appears only if one of them differs.
bool script_editor::Keep_sheet_on_cancel(HWND page, const ScriptPageContext& context) {
  // Edit_script_pages passes no original; its sheets close on Cancel without a question.
  if (!context.original) return false;
  HWND sheet = GetParent(page);
  bool changed = GetPropW(sheet, u"ScriptEdited") || !Scripts_equal(context.script, context.original);
  // The pages are child windows of the sheet, including those not shown at the moment, so input on
  // a page the user has left is compared as well. The search ends at the first difference.
  for (HWND other = GetWindow(sheet, GW_CHILD); other && !changed; other = GetWindow(other, GW_HWNDNEXT))
    changed = GetPropW(other, u"GeneralPage") && General_page_differs(other, context.script);
  if (!changed) return false;
  if (!Ask(sheet, u"Do you really want to discard your changes?", u"Script Changed")) return true;
  RemovePropW(sheet, u"ScriptEdited");
  return false;
}

int Script_sheet_callback(HWND sheet, UINT message, LPARAM lParam) {
  return Script_editor_services().resizableSheet ? Resizable_sheet_callback(sheet, message, lParam) : 0;
}

int Edit_script_dialog(QX_Macro* script, HWND owner) { return Edit_script_dialog_ex(script, owner, true); }

int Edit_script_dialog_changed(QX_Macro* script, HWND owner) {
  if (!script) return 0;
  QX_Macro* before = New_script_record();
  // Without a copy there is nothing to compare with, so the plain answer of the dialog is returned
  // and OK counts as a change.
  if (!before) return Edit_script_dialog(script, owner);
  Copy_script_record(before, script);
  // The comparison is made only after OK; an OK that leaves the script equal to its former state
  // gives 0.
  const int changed = Edit_script_dialog(script, owner) && !Scripts_equal(script, before) ? 1 : 0;
  Clear_script_record(before, true);
  return changed;
}

namespace {

// One page of a sheet. `kind` reaches the page through its context and lets one procedure serve
// several node kinds, `flags` are additional PSP_ flags, and without a `title` the caption of the
// dialog template is used.
struct PageSpec {
  int templateId;
  DLGPROC proc;
  uint32_t kind;
  DWORD flags;
  const char16_t* title;
};

// Runs a sheet of the given pages over the script; the sheet's answer.
INT_PTR Run_script_pages(QX_Macro* script, HWND owner, bool runFromGui, const char16_t* caption,
                         const std::vector<PageSpec>& specs, bool resizable, const QX_Macro* original = nullptr) {
  // Sized once up front, because each page keeps the address of its context and a growing vector
  // would move them. The sheet is modal, so both vectors outlive every page.
  std::vector<ScriptPageContext> contexts(specs.size());
  std::vector<PROPSHEETPAGEW> pages(specs.size());
  for (size_t i = 0; i < specs.size(); ++i) {
    contexts[i] = {script, specs[i].kind, runFromGui, original};
    pages[i] = PROPSHEETPAGEW{};
    pages[i].dwSize = sizeof(PROPSHEETPAGEW);
    pages[i].dwFlags = specs[i].flags | (specs[i].title ? PSP_USETITLE : 0);
    pages[i].hInstance = Script_editor_services().resources;
    pages[i].pszTemplate = MAKEINTRESOURCEW(specs[i].templateId);
    pages[i].pszTitle = specs[i].title;
    pages[i].pfnDlgProc = specs[i].proc;
    pages[i].lParam = reinterpret_cast<LPARAM>(&contexts[i]);
  }
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof header;
  // PSH_NOAPPLYNOW removes the Apply button, so PSN_APPLY comes only with OK. The callback is used
  // only when PSH_USECALLBACK is set, that is for a resizable sheet.
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | (resizable ? PSH_USECALLBACK : 0);
  header.hwndParent = owner;
  header.hInstance = Script_editor_services().resources;
  header.pszCaption = caption;
  header.nPages = static_cast<UINT>(pages.size());
  header.ppsp = pages.data();
  header.pfnCallback = Script_sheet_callback;
  return PropertySheetW(&header);
}

const PageSpec kVariablePages[] = {
    {IDD_SCRIPT_VARIABLES, Variables_page_proc, SCRIPT_NODE_BOOLEAN_VARIABLE, 0, u"Boolean Variables"},
    {IDD_SCRIPT_VARIABLES, Variables_page_proc, SCRIPT_NODE_NUMBER_VARIABLE, 0, u"Number Variables"},
    {IDD_SCRIPT_VARIABLES, Variables_page_proc, SCRIPT_NODE_STRING_VARIABLE, 0, u"String Variables"},
};

// Brings the input panel back to the state it had before the sheet opened, since the pages show
// and hide it themselves.
void Restore_sip(bool wasShown) {
  if (!wasShown) Editor_show_sip(0);
  else if (!Editor_sip_visible()) Editor_show_sip(1);
}

}  // namespace

// Edits the script in place and gives 1 only when it was confirmed and passed validation. In every
// other case the contents are put back from the copy, and without memory for that copy the sheet
// is not opened at all.
int Edit_script_dialog_ex(QX_Macro* script, HWND owner, bool runFromGui) {
  if (!script) return 0;
  QX_Macro* copy = New_script_record();
  if (!copy) return 0;
  Copy_script_record(copy, script);
  const bool sipWasShown = Editor_sip_visible() != 0;
  // PSP_PREMATURE creates the Activation page together with the sheet. It therefore takes part in
  // PSN_APPLY, and with it in the checks of Apply_activation, even if the user never opens it.
  const std::vector<PageSpec> specs = {
      {IDD_SCRIPT_GENERAL, General_page_proc, 0, 0, nullptr},
      {IDD_SCRIPT_ACTIVATION, General_page_proc, 0, PSP_PREMATURE, nullptr},
      {IDD_SCRIPT_VARIABLES, Parameters_page_proc, SCRIPT_NODE_PARAMETER, 0, u"Parameters"},
      {IDD_SCRIPT_ACTIONS, Actions_page_proc, 0, 0, nullptr},
      kVariablePages[0],
      kVariablePages[1],
      kVariablePages[2],
      {IDD_SCRIPT_HOSTS, Host_profiles_page_proc, 0, 0, nullptr},
  };
  int result = 0;
  for (;;) {
    // Cancel asks on the sheet itself, before it closes (Keep_sheet_on_cancel).
    const INT_PTR answer = Run_script_pages(script, owner, runFromGui, u"Script Editor", specs, true, copy);
    if (answer == 1) {
      // A script that fails validation opens the sheet again with the user's edits still in it.
      // The copy remains the state from before the first round, so a later Cancel undoes the edits
      // of all rounds.
      if (!ValidateScript(script, owner, nullptr, 0)) continue;
      result = 1;
      break;
    }
    // Reached for every answer other than 1, so a sheet that could not be created also leaves the
    // script as it was.
    Copy_script_record(script, copy);
    break;
  }
  Restore_sip(sipWasShown);
  Clear_script_record(copy, true);
  return result;
}

// A smaller sheet over the same pages, with the same copy for undoing. Unlike
// Edit_script_dialog_ex it does not run the validator after OK and does not ask before it discards
// changes.
int Edit_script_pages(QX_Macro* script, HWND owner, ScriptPageSet set) {
  if (!script) return 0;
  QX_Macro* copy = New_script_record();
  if (!copy) return 0;
  Copy_script_record(copy, script);
  const bool sipWasShown = Editor_sip_visible() != 0;
  std::vector<PageSpec> specs;
  const char16_t* caption = u"Script Editor";
  if (set == ScriptPageSet::Activations) {
    caption = u"Activations";
    specs.push_back({IDD_SCRIPT_ACTIVATION, General_page_proc, 0, 0, nullptr});
  }
  // Only the host set stands alone. Every other set gets the three variable pages, which for
  // Activations follow the activation page.
  if (set == ScriptPageSet::HostProfiles) specs.push_back({IDD_SCRIPT_HOSTS, Host_profiles_page_proc, 0, 0, nullptr});
  else specs.insert(specs.end(), std::begin(kVariablePages), std::end(kVariablePages));
  const int result = Run_script_pages(script, owner, true, caption, specs, false) == 1 ? 1 : 0;
  if (!result) Copy_script_record(script, copy);
  Restore_sip(sipWasShown);
  Clear_script_record(copy, true);
  return result;
}

// ------------------------------------------------------------ the script tree

namespace {

HWND g_editorTree = nullptr;
// The fixed end of a Shift range. It is kept across successive Shift clicks, so that each one
// spans from the same item, and reset by a click without Shift or with Ctrl.
HTREEITEM g_anchor = nullptr;

// Gives 0 when the item cannot be read, so a failure counts as not selected. Callers mask the
// result with TVIS_SELECTED.
UINT Item_state(HWND tree, HTREEITEM item) {
  TVITEMW get{};
  get.mask = TVIF_HANDLE | TVIF_STATE;
  get.hItem = item;
  get.stateMask = TVIS_SELECTED;
  return TreeView_GetItem(tree, &get) ? get.state : 0;
}

// A tree view has only one selected item of its own. Setting the state bit directly marks further
// items without moving that one, which is what the multiple selection rests on.
void Set_selected(HWND tree, HTREEITEM item, bool on) {
  TVITEMW set{};
  set.mask = TVIF_HANDLE | TVIF_STATE;
  set.hItem = item;
  set.stateMask = TVIS_SELECTED;
  set.state = on ? TVIS_SELECTED : 0;
  TreeView_SetItem(tree, &set);
}

// Child before sibling; a group's selection reaches the scripts below it.
void Walk(HWND tree, HTREEITEM item, bool groupSelected, bool withGroups, HTREEITEM top, std::vector<HTREEITEM>& out) {
  for (; item; item = TreeView_GetNextSibling(tree, item)) {
    const bool selected = (Item_state(tree, item) & TVIS_SELECTED) != 0;
    const bool script = Tree_item_is_script(tree, item) != 0;
    // Groups are not collected themselves; they only pass their selection on. The starting item is
    // left out, but its children are still visited.
    if (item != top && script && (selected || groupSelected)) out.push_back(item);
    // The flag is worked out for each item and handed only to its children, so a selected group
    // does not affect its siblings. If a group holding A and B is selected and neither script is,
    // both are collected with `withGroups` and neither without it.
    Walk(tree, TreeView_GetChild(tree, item), groupSelected || (withGroups && selected && !script), withGroups, top,
         out);
  }
}

HTREEITEM Item_at(HWND tree, LPARAM point) {
  // The coordinates are signed 16-bit values packed into one parameter; without the casts a
  // negative one would become a large positive number.
  TVHITTESTINFO hit{{static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))}, 0, nullptr};
  return TreeView_HitTest(tree, &hit);
}

void Tell_parent(HWND tree) { SendMessageW(GetParent(tree), WM_SCRIPT_TREE_SELECTION, 0, reinterpret_cast<LPARAM>(tree)); }

}  // namespace

int Get_tree_item_text(HWND tree, HTREEITEM item, WCHAR* wide, char* utf8) {
  WCHAR text[kScriptNameSize] = {};
  TVITEMW get{};
  get.mask = TVIF_HANDLE | TVIF_TEXT;
  get.hItem = item;
  get.pszText = text;
  get.cchTextMax = kScriptNameSize;
  if (!TreeView_GetItem(tree, &get)) return 0;
  // Copies the whole buffer, so `wide` needs room for 100 units regardless of the length of the
  // text; `utf8` is likewise a full name field.
  if (wide) std::memcpy(wide, text, sizeof text);
  if (utf8) Store_name_field(utf8, text);
  return 1;
}

// The item's parameter is what tells the two apart: it is non-zero for a script and zero for a
// group. An item that cannot be read counts as no script.
int Tree_item_is_script(HWND tree, HTREEITEM item) {
  TVITEMW get{};
  get.mask = TVIF_HANDLE | TVIF_PARAM;
  get.hItem = item;
  return TreeView_GetItem(tree, &get) && get.lParam != 0 ? 1 : 0;
}

// Matches by the displayed text, with case, and gives the first script of that name. Items and
// scripts are tied together only by the name, so the two have to be renamed together.
QX_Macro* Find_script_for_tree_item(HWND tree, HTREEITEM item, QX_Macro* scripts) {
  char name[kScriptNameSize] = {};
  if (!Get_tree_item_text(tree, item, nullptr, name)) return nullptr;
  for (QX_Macro* script = scripts; script; script = script->next)
    if (std::strcmp(script->name, name) == 0) return script;
  return nullptr;
}

std::vector<HTREEITEM> Collect_selected_tree_items(HWND tree, bool withGroups) {
  std::vector<HTREEITEM> items;
  // The whole tree from its first item; that item itself (the editor's
  // root entry) is never taken.
  HTREEITEM top = TreeView_GetRoot(tree);
  Walk(tree, top, false, withGroups, top, items);
  return items;
}

std::vector<QX_Macro*> Collect_scripts_from_tree(HWND tree, const std::vector<HTREEITEM>& items, QX_Macro* scripts) {
  std::vector<QX_Macro*> found;
  // Items without a matching script are left out, so the result can be shorter than `items`; the
  // order stays that of the items.
  for (HTREEITEM item : items)
    if (QX_Macro* script = Find_script_for_tree_item(tree, item, scripts)) found.push_back(script);
  return found;
}

std::vector<QX_Macro*> Get_scripts_in_tree_order(HWND tree, QX_Macro* scripts) {
  return Collect_scripts_from_tree(tree, Collect_selected_tree_items(tree, true), scripts);
}

void Set_editor_script_tree(HWND tree) { g_editorTree = tree; }

std::vector<QX_Macro*> Get_editor_scripts_in_tree_order(QX_Macro* scripts) {
  return g_editorTree ? Get_scripts_in_tree_order(g_editorTree, scripts) : std::vector<QX_Macro*>{};
}

void Clear_tree_selection(HWND tree) {
  for (HTREEITEM item = TreeView_GetFirstVisible(tree); item; item = TreeView_GetNextVisible(tree, item))
    Set_selected(tree, item, false);
}

// Works for either order of the two ends, because whichever is met first opens the range and the
// other closes it. In A to E with the anchor D and a click on B, B opens, C lies inside, D closes,
// and A and E are deselected.
void Select_tree_range(HWND tree, HTREEITEM anchor, HTREEITEM pressed) {
  bool inside = false;
  for (HTREEITEM item = TreeView_GetFirstVisible(tree); item; item = TreeView_GetNextVisible(tree, item)) {
    const bool edge = item == anchor || item == pressed;
    if (edge && !inside) {
      inside = true;
      Set_selected(tree, item, true);
      // A range of one item has no second end to close it, so it is closed at once; otherwise
      // everything below would be selected.
      if (anchor == pressed) inside = false;
      continue;
    }
    Set_selected(tree, item, inside || edge);
    if (edge) inside = false;
  }
  TreeView_SelectItem(tree, pressed);
  // Moving the tree's own selection takes the selected state from the item that had it, which may
  // be the anchor, so the anchor is marked again.
  Set_selected(tree, anchor, true);
}

LRESULT Script_tree_proc(HWND tree, UINT message, WPARAM wParam, LPARAM lParam) {
  auto own = reinterpret_cast<WNDPROC>(GetPropW(tree, u"OldTreeView"));
  if (!own) return DefWindowProcW(tree, message, wParam, lParam);
  // The last message the window gets. The property and the stored handles are dropped before the
  // message is passed on, while the window still exists.
  if (message == WM_NCDESTROY) {
    RemovePropW(tree, u"OldTreeView");
    if (g_editorTree == tree) g_editorTree = nullptr;
    g_anchor = nullptr;
    return CallWindowProcW(own, tree, message, wParam, lParam);
  }
  if (message != WM_LBUTTONDOWN) return CallWindowProcW(own, tree, message, wParam, lParam);
  HTREEITEM pressed = Item_at(tree, lParam);
  // The click is not passed to the control, which would select this item alone. Only its state is
  // toggled, and the other marked items keep theirs.
  if (wParam & MK_CONTROL) {
    if (pressed) Set_selected(tree, pressed, !(Item_state(tree, pressed) & TVIS_SELECTED));
    g_anchor = nullptr;
    Tell_parent(tree);
    return 0;
  }
  if (wParam & MK_SHIFT) {
    // Has to be read before the control handles the click, since that moves its selection to the
    // pressed item and the start of the range would be lost.
    if (!g_anchor) g_anchor = TreeView_GetSelection(tree);
    const LRESULT handled = CallWindowProcW(own, tree, message, wParam, lParam);
    // Marked after the control's own handling, which would otherwise undo part of the range.
    if (pressed && g_anchor) Select_tree_range(tree, g_anchor, pressed);
    Tell_parent(tree);
    return handled;
  }
  // The control knows only its one selected item, so the other marks have to be removed here. A
  // click on the item that is already current leaves the multiple selection in place.
  if (pressed != TreeView_GetSelection(tree)) Clear_tree_selection(tree);
  g_anchor = nullptr;
  const LRESULT handled = CallWindowProcW(own, tree, message, wParam, lParam);
  // Sent after the control has handled the click, so that the parent reads the final selection.
  Tell_parent(tree);
  return handled;
}
