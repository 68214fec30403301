/*
 * Answers questions about the scripts in a session's slots and starts a script chosen by hand.
 * Choose_menu_script counts the loaded scripts that may start: one is activated at once, several
 * open a modal dialog that writes its choice through a pointer held as a window property. The last
 * choice of a session is kept as a plain pointer into the loaded list, so it has to be forgotten
 * when that list is freed. A generation counter tells whether the list was replaced while the
 * dialog was open.
 */
#include "client/script/script_menu.h"

#include "shared/sip/sip.h"
#include "client/script/script_activation.h"
#include "client/script/script_instance.h"
#include "client/script/script_runtime.h"
#include "client/script/script_state.h"
#include "client/script/script_triggers.h"
#include "client/runtime/dialogs.h"
#include "client/runtime/resource_ids.h"
#include "client/runtime/startup_state.h"
#include "shared/text/text.h"

namespace {

constexpr const WCHAR* kResultProperty = u"QX_Macro_Pointer";
constexpr const WCHAR* kSessionProperty = u"Session";
constexpr int kListNameSize = 200;  // characters shown of a name, the terminator included

// Borrowed pointers, null until a choice is made in the dialog. Fill_list compares them with the
// loaded scripts and does not follow them.
QX_Macro* g_apLastMenuScript[kMaxSessions] = {};

bool Is_menu_script(const QX_Macro* script, int session) {
  return script->runFromMenu && Script_can_start_in_session(script, session, 0);
}

int Dialog_session(HWND dialog) {
  // Session 0 is stored as a null handle and reads back as 0; the -1 of a dialog without a choice
  // record survives the casts too.
  return static_cast<int>(reinterpret_cast<intptr_t>(GetPropW(dialog, kSessionProperty)));
}

void Fill_list(HWND dialog, int session) {
  HWND list = GetDlgItem(dialog, IDC_MENU_SCRIPT_LIST);
  const QX_Macro* last = session >= 0 && session < kMaxSessions ? g_apLastMenuScript[session] : nullptr;
  for (QX_Macro* script = g_pLoadedScripts; script; script = script->next) {
    if (!Is_menu_script(script, session)) continue;
    WCHAR name[kListNameSize];
    Utf8_to_utf16(name, kListNameSize, script->name, -1);
    const LRESULT item = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // A list that cannot take the string answers with a negative code; the script is then left
    // out.
    if (item < 0) continue;
    // The script travels with its row, so the choice stays right even if the list sorts its rows
    // or two scripts show the same name.
    SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(script));
    if (script == last) {
      SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(item), 0);
      EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
    }
  }
  // Without a last choice the first script is selected, so that Return
  // starts what the person sees instead of doing nothing.
  if (SendMessageW(list, LB_GETCOUNT, 0, 0) > 0 && SendMessageW(list, LB_GETCURSEL, 0, 0) == LB_ERR) {
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
  }
}

void Choose_selected(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_MENU_SCRIPT_LIST);
  const LRESULT item = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (item < 0) return;
  auto* script = reinterpret_cast<QX_Macro*>(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(item), 0));
  // The address is stored here but not followed, which matters when the scripts were reloaded
  // under the open dialog.
  if (auto** result = static_cast<QX_Macro**>(GetPropW(dialog, kResultProperty))) *result = script;
  const int session = Dialog_session(dialog);
  if (session >= 0 && session < kMaxSessions) g_apLastMenuScript[session] = script;
  EndDialog(dialog, IDOK);
}

}  // namespace

int Session_has_running_scripts(int session) {
  return session >= 0 && session < kMaxSessions && g_abSessionConnected[session] &&
         g_abSessionHasScripts[session];
}

int Is_script_running_in_session(int session, const QX_Macro* script) {
  if (session < 0 || session >= kMaxSessions || !script) return 0;
  // Goes from each slot's top instance through its callers, so a script waiting for one it called
  // still counts as running: with A calling B in one slot, both are found.
  for (int slot = 0; slot < kScriptSlotsPerSession; ++slot)
    for (const QX_Macro_Instance* instance = g_apScriptSlots[Script_slot_index(session, slot)]; instance;
         instance = instance->caller)
      if (instance->script == script) return 1;
  return 0;
}

int Count_menu_scripts(int session) {
  if (Find_free_script_slot(session) < 0) return 0;
  int count = 0;
  for (const QX_Macro* script = g_pLoadedScripts; script; script = script->next)
    if (Is_menu_script(script, session)) ++count;
  return count;
}

INT_PTR Menu_script_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto* choice = reinterpret_cast<const MenuScriptChoice*>(lParam);
      Center_window(dialog, Get_main_window());
      SetPropW(dialog, kResultProperty, choice ? choice->result : nullptr);
      SetPropW(dialog, kSessionProperty,
               reinterpret_cast<HANDLE>(static_cast<intptr_t>(choice ? choice->session : -1)));
      // OK stays greyed until Fill_list or a selection change finds a selected row.
      EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
      Fill_list(dialog, choice ? choice->session : -1);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_MENU_SCRIPT_LIST:
          if (HIWORD(wParam) == LBN_SELCHANGE) {
            const LRESULT item = SendMessageW(GetDlgItem(dialog, IDC_MENU_SCRIPT_LIST), LB_GETCURSEL, 0, 0);
            EnableWindow(GetDlgItem(dialog, IDOK), item >= 0);
          } else if (HIWORD(wParam) == LBN_DBLCLK) {
            Choose_selected(dialog);
          }
          return TRUE;
        case IDOK:
          Choose_selected(dialog);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_DESTROY:
      RemovePropW(dialog, kResultProperty);
      RemovePropW(dialog, kSessionProperty);
      return FALSE;
    default:
      return FALSE;
  }
}

void Choose_menu_script(int session) {
  // A count above 0 also proves that the session is in range, since Find_free_script_slot gives -1
  // otherwise; the index below relies on it.
  const int count = Count_menu_scripts(session);
  if (count == 0) return;
  QX_Macro* chosen = nullptr;
  if (count == 1) {
    for (QX_Macro* script = g_pLoadedScripts; script && !chosen; script = script->next)
      if (Is_menu_script(script, session)) chosen = script;
  } else {
    ShowSIP(0);
    const DWORD generation = g_dwScriptsGeneration;
    MenuScriptChoice choice{&chosen, session};
    const INT_PTR result = DialogBoxParamW(Get_resource_module(), MAKEINTRESOURCEW(IDD_MENU_SCRIPT),
                                           Get_main_window(), Menu_script_dialog_proc,
                                           reinterpret_cast<LPARAM>(&choice));
    // The scripts may have been reloaded while the chooser was open.
    if (generation != g_dwScriptsGeneration) {
      // Choose_selected may have remembered a script of the freed list after Free_all_scripts had
      // cleared the entries. The local choice can be just as stale, so nothing is activated.
      g_apLastMenuScript[session] = nullptr;
      return;
    }
    if (result != IDOK) return;
  }
  if (chosen) Activate_script(chosen, nullptr, session, 0);
}

void Forget_menu_script_choices() {
  for (QX_Macro*& script : g_apLastMenuScript) script = nullptr;
}
