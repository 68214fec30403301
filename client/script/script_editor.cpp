// The on-device script editor: the entry from the menu, the list of the
// loaded scripts (dialog 227), saving SCRIPTS.BIN on Done and reloading it
// on cancel. The sheets and dialogs below the list are shared/script's;
// they reach the client through the services filled here.
#include "client/script/script_editor.h"

#include <string>
#include <vector>

#include "client/config/host_profile_lookup.h"
#include "shared/sip/sip.h"
#include "client/net/monitor_notify.h"
#include "client/net/telnet_session.h"
#include "client/script/script_menu.h"
#include "client/script/script_runtime.h"
#include "client/script/script_services.h"
#include "client/script/script_triggers.h"
#include "client/runtime/dialogs.h"
#include "client/runtime/input_dialog.h"
#include "client/runtime/message_box.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"
#include "shared/script/script_editor.h"
#include "shared/script/script_export.h"
#include "shared/script/script_text.h"
#include "shared/script/scripts_file.h"

namespace {

constexpr int IDC_SCRIPT_LIST = 1207;
constexpr int IDC_SCRIPT_TREE = 1392;
constexpr int IDC_SHOW_LIST = 1405;
constexpr int IDC_DONE = 1011;
constexpr int IDC_EDIT = 1008;
constexpr int IDC_ADD = 1007;
constexpr int IDC_DELETE = 1012;
constexpr int IDC_IMPORT = 1013;
constexpr int IDC_EXPORT = 1014;

int Center(HWND window, HWND owner) { return Center_window(window, owner); }

int Input(HWND owner, const WCHAR* prompt, const WCHAR* title, WCHAR* value, UINT maximumLength) {
  // At least one character: a script always has a name.
  return Show_input_dialog(owner, prompt, title, value, 1, maximumLength, 0, 0, 0);
}

// -1 means that there is no terminal type to offer: the active session has no emulation or no
// telnet record.
int Active_terminal_type() {
  if (Session_emulation_type(g_nActiveSession) == EMULATION_NONE) return -1;
  const TelnetSession* telnet = Get_telnet_session(g_nActiveSession);
  return telnet ? telnet->terminal_type_index : -1;
}

}  // namespace

void Prepare_script_editor_services() {
  ScriptEditorServices services;
  services.resources = Get_resource_module();
  // The address of the list head is passed, not its value, so the shared code also sees scripts
  // added or removed later.
  services.loadedScripts = &g_pLoadedScripts;
  services.messageBox = Message_box;
  services.inputDialog = Input;
  services.centerWindow = [](HWND window, HWND owner) { Center(window, owner); };
  services.showSip = ShowSIP;
  services.sipVisible = IsSIPVisible;
  services.activeTerminalType = Active_terminal_type;
  services.hostProfileCount = Script_host_profile_count;
  services.hostProfileName = Script_host_profile_name;
  services.chooseHostProfile = Choose_script_host_profile;
  services.beep = [] { MessageBeep(MB_ICONEXCLAMATION); };
  Set_script_editor_services(services);
}

namespace {

// Compares addresses without reading through script, so a stale pointer or the list box's error
// value can be tested too. Current_script and Selected_scripts rely on this before they hand out
// item data as a script.
bool Is_loaded(const QX_Macro* script) {
  for (const QX_Macro* loaded = g_pLoadedScripts; loaded; loaded = loaded->next)
    if (loaded == script) return true;
  return false;
}

HWND List_of(HWND dialog) { return GetDlgItem(dialog, IDC_SCRIPT_LIST); }

// Goes by the caret, which in a multiple-selection list can rest on a line that is not selected.
// That is why Update_buttons looks at the selection count as well.
QX_Macro* Current_script(HWND dialog) {
  HWND list = List_of(dialog);
  const LRESULT caret = SendMessageW(list, LB_GETCARETINDEX, 0, 0);
  if (caret < 0) return nullptr;
  auto* script = reinterpret_cast<QX_Macro*>(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(caret), 0));
  return Is_loaded(script) ? script : nullptr;
}

// The selected scripts, in list order.
std::vector<QX_Macro*> Selected_scripts(HWND dialog) {
  std::vector<QX_Macro*> scripts;
  HWND list = List_of(dialog);
  const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    // LB_GETSEL is positive for a selected line, 0 for another and negative on an error; the last
    // two are skipped.
    if (SendMessageW(list, LB_GETSEL, static_cast<WPARAM>(i), 0) <= 0) continue;
    auto* script = reinterpret_cast<QX_Macro*>(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    if (Is_loaded(script)) scripts.push_back(script);
  }
  return scripts;
}

// Editing works on the script at the caret, so it needs exactly one selected line, while exporting
// takes several. This has to run after a change of selection or content, or the buttons show an
// older state.
void Update_buttons(HWND dialog) {
  const bool current = Current_script(dialog) != nullptr;
  const LRESULT selected = SendMessageW(List_of(dialog), LB_GETSELCOUNT, 0, 0);
  const bool treeCaret = TreeView_GetSelection(GetDlgItem(dialog, IDC_SCRIPT_TREE)) != nullptr;
  EnableWindow(GetDlgItem(dialog, IDC_EDIT), current && selected == 1);
  EnableWindow(GetDlgItem(dialog, IDC_DELETE), (current && selected >= 1) || treeCaret);
  EnableWindow(GetDlgItem(dialog, IDC_EXPORT), current && selected >= 1);
}

void Refill(HWND dialog, const QX_Macro* select) {
  HWND list = List_of(dialog);
  Fill_script_list(list, g_pLoadedScripts, select, select);
  int line = 0;
  const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i)
    if (SendMessageW(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) line = i;
  if (count) SendMessageW(list, LB_SETCARETINDEX, static_cast<WPARAM>(line), 0);
  Update_buttons(dialog);
}

// The flag is a property of the dialog window: set here, asked for on cancel, and removed when the
// dialog starts and when it is destroyed. The value 1 means no more than "not null".
void Mark_changed(HWND dialog) { SetPropW(dialog, u"Changed", reinterpret_cast<HANDLE>(1)); }

// A letter typed in the list or the tree takes the button it underlines,
// as in the other dialogs, instead of moving among the scripts.
constexpr WCHAR kCharsTakenProc[] = u"QxCharsTakenProc";
// The dialog manager sends WM_GETDLGCODE to learn which keys a control wants. Without
// DLGC_WANTCHARS in the answer it tries letters as button mnemonics; the other bits stay, so a
// control that asks for arrow keys still gets them.
LRESULT CALLBACK Letters_for_buttons_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto previous = reinterpret_cast<WNDPROC>(GetPropW(window, kCharsTakenProc));
  if (!previous) return DefWindowProcW(window, message, wParam, lParam);
  const LRESULT result = CallWindowProcW(previous, window, message, wParam, lParam);
  if (message == WM_GETDLGCODE) return result & ~DLGC_WANTCHARS;
  // WM_NCDESTROY is the last message a window gets. The property goes after the previous procedure
  // has handled it, so the chain stays whole until then.
  if (message == WM_NCDESTROY) RemovePropW(window, kCharsTakenProc);
  return result;
}
void Give_letters_to_buttons(HWND control) {
  if (!control) return;
  // The property is set before the procedure is replaced, so the new procedure finds its
  // predecessor from the first message on. Call this once per control: a second call would store
  // the new procedure as its own predecessor and recurse without end.
  SetPropW(control, kCharsTakenProc, reinterpret_cast<HANDLE>(GetWindowLongPtrW(control, GWLP_WNDPROC)));
  SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Letters_for_buttons_proc));
}

void Show_list_or_tree(HWND dialog) {
  const bool list = IsDlgButtonChecked(dialog, IDC_SHOW_LIST) == BST_CHECKED;
  ShowWindow(List_of(dialog), list ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(dialog, IDC_SCRIPT_TREE), list ? SW_HIDE : SW_SHOW);
}

// The new record stays outside the loaded list until the dialog is accepted, so cancelling just
// has to release it. An accepted script goes to the head of the list and is therefore also the
// first record saved.
void Add_script(HWND dialog) {
  QX_Macro* script = Create_named_script("new");
  if (!script) return;
  // The dialog opens with an empty name instead of the one the record was created with.
  script->name[0] = 0;
  if (!Edit_script_dialog(script, dialog)) {
    Clear_script_record(script, true);
    return;
  }
  script->next = g_pLoadedScripts;
  g_pLoadedScripts = script;
  Mark_changed(dialog);
  Refill(dialog, script);
}

void Edit_script(HWND dialog) {
  QX_Macro* script = Current_script(dialog);
  if (!script) return;
  // The changed flag is set when the dialog reports a change, but the list is refilled either way,
  // with the edited script selected.
  if (Edit_script_dialog_changed(script, dialog)) Mark_changed(dialog);
  Refill(dialog, script);
}

// The scripts chosen in the list leave it after a question (default No).
void Delete_scripts(HWND dialog) {
  const std::vector<QX_Macro*> chosen = Selected_scripts(dialog);
  if (chosen.empty()) return;
  const WCHAR* text = chosen.size() == 1 ? u"Do you want to delete the selected script?"
                                         : u"Do you want to delete the selected scripts?";
  if (Message_box(dialog, text, u"Delete Scripts", MB_YESNO | MB_DEFBUTTON2) != IDYES) return;
  // Nothing keeps a pointer to a script while the editor runs but these.
  Drop_pending_scan_data();
  // This and the step of the generation number come before the first release, because afterwards a
  // remembered pointer would lead to freed memory.
  Forget_menu_script_choices();
  ++g_dwScriptsGeneration;
  for (QX_Macro* script : chosen) {
    // link is the address of the pointer that leads to a script, the list head included, so the
    // first script needs no case of its own. With A, B, C and B chosen, link ends at A's next,
    // which is then set to C.
    for (QX_Macro** link = &g_pLoadedScripts; *link; link = &(*link)->next)
      if (*link == script) {
        *link = script->next;
        break;
      }
    // The script is cut off from the chain before its release, so it no longer leads to scripts
    // that stay loaded.
    script->next = nullptr;
    Clear_script_record(script, true);
  }
  Mark_changed(dialog);
  Refill(dialog, nullptr);
}

void Export_scripts(HWND dialog) {
  for (QX_Macro* script : Selected_scripts(dialog)) Export_script_file(script, dialog);
}

// The codes given to EndDialog are read by Run_script_editor: 1 saves the list, 2 makes it reload
// the file.
INT_PTR Script_list_command(HWND dialog, int id, int code) {
  switch (id) {
    case IDC_SCRIPT_LIST:
      if (code == LBN_SELCHANGE) Update_buttons(dialog);
      if (code == LBN_DBLCLK) Edit_script(dialog);
      return TRUE;
    case IDC_SHOW_LIST: Show_list_or_tree(dialog); return TRUE;
    case IDC_DONE: EndDialog(dialog, 1); return TRUE;
    case IDC_EDIT: Edit_script(dialog); return TRUE;
    case IDC_ADD: Add_script(dialog); return TRUE;
    case IDC_DELETE: Delete_scripts(dialog); return TRUE;
    case IDC_IMPORT:
      // A null return leaves the list and the changed flag alone; otherwise the returned script is
      // the one selected after the refill.
      if (QX_Macro* imported = Import_script_files(dialog, &g_pLoadedScripts)) {
        Mark_changed(dialog);
        Refill(dialog, imported);
      }
      return TRUE;
    case IDC_EXPORT: Export_scripts(dialog); return TRUE;
    // The Escape key arrives here as well. Without a change the dialog closes at once; after one,
    // No keeps it open with the edits.
    case IDCANCEL:
      if (GetPropW(dialog, u"Changed") &&
          Message_box(dialog, u"Do you want to discard all changes?", u"Discard Changes?", MB_YESNO) == IDNO)
        return TRUE;
      EndDialog(dialog, 2);
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

INT_PTR Script_list_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      Center_window(dialog, GetParent(dialog));
      RemovePropW(dialog, u"Changed");
      CheckDlgButton(dialog, IDC_SHOW_LIST, BST_CHECKED);
      Show_list_or_tree(dialog);
      Refill(dialog, g_pLoadedScripts);
      HWND tree = GetDlgItem(dialog, IDC_SCRIPT_TREE);
      if (tree) {
        // The tree gets two layers. Script_tree_proc goes on first, with the original procedure
        // kept in a property, and Give_letters_to_buttons then wraps it, so a message meets the
        // letter filter before the tree procedure.
        SetPropW(tree, u"OldTreeView", reinterpret_cast<HANDLE>(GetWindowLongPtrW(tree, GWLP_WNDPROC)));
        SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Script_tree_proc));
        Set_editor_script_tree(tree);
      }
      Give_letters_to_buttons(tree);
      Give_letters_to_buttons(List_of(dialog));
      return TRUE;
    }
    case WM_COMMAND: return Script_list_command(dialog, LOWORD(wParam), HIWORD(wParam));
    case WM_SCRIPT_TREE_SELECTION: Update_buttons(dialog); return TRUE;
    case WM_NOTIFY:
      // The Delete button depends on the tree's selection, which can change without a command from
      // the list.
      if (reinterpret_cast<NMHDR*>(lParam)->idFrom == IDC_SCRIPT_TREE) Update_buttons(dialog);
      return FALSE;
    case WM_DESTROY: RemovePropW(dialog, u"Changed"); return FALSE;
    default: return FALSE;
  }
}

// The records are collected in memory before the disk is touched, and the loop stops at the first
// one that fails. An empty list is saved too, as a file without records.
int Save_scripts_file(HWND owner) {
  if (!g_szScriptsFileName[0]) return 0;
  std::string bytes;
  bool complete = true;
  for (const QX_Macro* script = g_pLoadedScripts; script && complete; script = script->next)
    complete = Append_script_record(bytes, script);
  // The whole file is written beside SCRIPTS.BIN first; only a complete
  // one takes its place.
  std::u16string temporary(g_szScriptsFileName);
  // Keeps the directory with its separator: \Flash\SCRIPTS.BIN gives \Flash\tempmacros.bin, and a
  // bare file name gives tempmacros.bin alone.
  const size_t slash = temporary.find_last_of(u"\\/");
  temporary = (slash == std::u16string::npos ? std::u16string() : temporary.substr(0, slash + 1)) + u"tempmacros.bin";
  if (!complete || !Write_file_replacing(g_szScriptsFileName, bytes, temporary.c_str())) {
    Message_box(owner,
                u"The scripts could not be saved: SCRIPTS.BIN is left as it was. The changes stay loaded until the "
                u"scripts are reloaded.",
                u"Edit Scripts Error", MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  Monitor_send_scripts_file();
  return 1;
}

// Refuses to open while a script runs or is being captured in one of the sessions, because the
// editor can free or replace the loaded scripts that a running one still uses.
void Run_script_editor(HWND owner) {
  for (int session = 0; session < kMaxSessions; ++session) {
    bool running = false;
    for (int slot = 0; slot < kScriptSlotsPerSession; ++slot)
      running = running || g_apScriptSlots[Script_slot_index(session, slot)] != nullptr;
    if (running) {
      Message_box(owner, u"The scripts cannot be edited because a script is currently running.",
                  u"Edit Scripts Error", MB_OK);
      return;
    }
    if (Script_capture_active(session)) {
      Message_box(owner, u"The scripts cannot be edited because a script is currently being captured.",
                  u"Edit Scripts Error", MB_OK);
      return;
    }
  }
  Prepare_script_editor_services();
  // Stays set until the saving or reloading below is done, not just while the dialog is open,
  // because the loaded list is still read or replaced in that time.
  g_bScriptEditorBusy = 1;
  ShowSIP(0);
  const INT_PTR result =
      DialogBoxParamW(Get_resource_module(), MAKEINTRESOURCEW(IDD_SCRIPT_LIST), owner, Script_list_dialog_proc, 0);
  ShowSIP(0);
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  if (g_szScriptsFileName[0]) {
    // 1 comes from Done. Any other result, the -1 of a dialog that could not be created included,
    // drops the loaded scripts and reads the file again.
    if (result == 1) {
      Save_scripts_file(owner);
    } else {
      WCHAR path[MAX_PATH];
      // The load reads its path from this copy, so whatever the two calls below do to the global
      // name cannot affect it.
      StringCchCopyW(path, MAX_PATH, g_szScriptsFileName);
      Free_all_scripts();
      Load_scripts_file(path, 0);
    }
  }
  SetCursor(previous);
  g_bScriptEditorBusy = 0;
  Script_services().refresh_active_session(g_nActiveSession);
}
