/*
 * Lets the user give a terminal key value to a physical key in one emulation's table or in all of
 * them, working on private copies of the live key tables. Opening allocates two copies, one to
 * edit and one for undo, and shows a modeless dialog. Map starts a wait; the focused button then
 * forwards keystrokes to the terminal window, and the key path calls back here with the key found.
 * Saving writes the file first, then replaces the live tables, closes the dialog and frees the
 * copies. The shared state in g_KeymapEditor tells whether the editor is open and what it waits
 * for.
 */
#include "client/display/keymap_editor.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>

#include "client/display/display_services.h"
#include "client/display/key_names.h"
#include "client/display/key_test.h"
#include "client/display/keymap_editor_state.h"
#include "client/display/keymap_files.h"
#include "client/runtime/dialogs.h"
#include "client/runtime/folder_paths.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/runtime/modifier_keys.h"
#include "client/runtime/resource_ids.h"
#include "client/runtime/startup_state.h"
#include "platform/display/display.h"

// A non-null dialog means the editor is open. It waits for a key to map while target is 0 or more,
// and for the end of sticky detection while awaitedModifier is non-zero; Map_key sets one of the
// two, not both.
KeymapEditorState g_KeymapEditor;

namespace {

constexpr DWORD kLog = LOGMOD_KEYBOARD;
constexpr const WCHAR* kPrevProc = u"PrevProc";
constexpr const WCHAR* kCaption = u"Keymap Editor";

struct EmulationChoice {
  const WCHAR* name;
  int code;
};
// The codes double as table scopes: Map_key stores the selected one in target, which then indexes
// the working tables directly.
constexpr EmulationChoice kEmulations[] = {{u"All", kKeymapAll},   {u"5250", kKeymap5250}, {u"3270", kKeymap3270},
                                           {u"VT", kKeymapVt},     {u"HP", kKeymapHp},     {u"WEB", kKeymapWeb}};

// The emulation tables in the order the mapping lists name them.
struct EmulationTable {
  KeyTableScope scope;
  const WCHAR* name;
};
// The common table is left out here because the lists and the "All" mapping handle it separately,
// before they go through these five.
constexpr EmulationTable kEmulationTables[] = {
    {kKeyScope5250, u"5250"}, {kKeyScope3270, u"3270"}, {kKeyScopeVt, u"VT"}, {kKeyScopeHp, u"HP"},
    {kKeyScopeWeb, u"WEB"}};

// The arrays in the order the mapping lists go through them, with their
// prefixes.
struct ArrayForm {
  int array;
  const WCHAR* prefix;
};
// Keymap_editor_show_mapping picks entries by position (1 is Alt, 2 is Ctrl, 3 is Shift), so a
// change of order here must be made there too.
constexpr ArrayForm kArrayForms[] = {
    {kKeysPlain, u""}, {kKeysAlt, u"Alt + "}, {kKeysCtrl, u"Ctrl + "}, {kKeysShift, u"Shift + "}};

struct Pseudo {
  KeyCode code;
  WORD key;
  DWORD flag;
  const WCHAR* name;
};
// These values are not stored in a key table when mapped. Choosing one starts sticky detection for
// its virtual key, and the result is kept as its flag in the sticky word.
constexpr Pseudo kPseudoKeys[] = {{kKeyPseudoShift, VK_SHIFT, kDeviceStickyShift, u"Shift"},
                                  {kKeyPseudoCtrl, VK_CONTROL, kDeviceStickyCtrl, u"Ctrl"},
                                  {kKeyPseudoAlt, VK_MENU, kDeviceStickyAlt, u"Alt"}};

const Pseudo* Find_pseudo(DWORD value) {
  for (const Pseudo& pseudo : kPseudoKeys)
    if (pseudo.code == value) return &pseudo;
  return nullptr;
}
// Returns null for key 0, which is how a caller learns that no modifier is awaited.
const Pseudo* Find_pseudo_key(WORD key) {
  for (const Pseudo& pseudo : kPseudoKeys)
    if (pseudo.key == key) return &pseudo;
  return nullptr;
}

std::u16string Widened(const char* text) { return qx::Widen(text); }

std::u16string Control_text(HWND dialog, int id) {
  WCHAR text[128] = {};
  GetDlgItemTextW(dialog, id, text, static_cast<int>(std::size(text)));
  return text;
}

void Set_text(HWND dialog, const std::u16string& text) { SetDlgItemTextW(dialog, IDC_KEYMAP_TEXT, text.c_str()); }

// --- The emulation and value lists --------------------------------------------

int Selected_data(HWND dialog, int id) {
  const LRESULT index = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
  return index == CB_ERR ? -1 : static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETITEMDATA, index, 0));
}

int Selected_emulation(HWND dialog) {
  const int code = Selected_data(dialog, IDC_KEYMAP_EMULATION);
  return code < 0 ? kKeymapAll : code;
}

// VT and any code without a case of its own share the VT220 names.
KeyNameFamily Family_of(int emulation) {
  switch (emulation) {
    case kKeymap5250: return kKeyNames5250;
    case kKeymap3270: return kKeyNames3270;
    case kKeymapHp: return kKeyNamesHp;
    case kKeymapWeb: return kKeyNamesWeb;
    default: return kKeyNamesVt220;
  }
}

bool List_has_name(const KeyNameList& list, const char* name) {
  for (int i = 0; i < list.count; ++i)
    if (std::strcmp(list.entries[i].name, name) == 0) return true;
  return false;
}

void Add_value(HWND combo, const KeyNameEntry& entry) {
  // The widened string is a temporary that lives until this statement ends, long enough for the
  // combo box to take its text. The returned index is needed because a sorted list may insert the
  // entry anywhere.
  const LRESULT index = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widened(entry.name).c_str()));
  // CB_ERR and CB_ERRSPACE are both negative, so a failed insertion gets no item data.
  if (index >= 0) SendMessageW(combo, CB_SETITEMDATA, index, entry.code);
}

bool Combo_has_code(HWND combo, KeyCode code) {
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (static_cast<KeyCode>(SendMessageW(combo, CB_GETITEMDATA, i, 0)) == code) return true;
  return false;
}

// Compares by code, not by name: when two lists name the same code differently, the name already
// in the combo box stays and the second is not offered.
void Add_missing_codes(HWND combo, const KeyNameList& list) {
  for (int i = 0; i < list.count; ++i)
    if (!Combo_has_code(combo, list.entries[i].code)) Add_value(combo, list.entries[i]);
}

// The values offered for the chosen emulation; the chosen text stays
// chosen where it is offered again.
void Fill_value_list(HWND dialog) {
  HWND combo = GetDlgItem(dialog, IDC_KEYMAP_KEY_LIST);
  // The text has to be read before CB_RESETCONTENT empties the combo box. It is remembered as text
  // because indexes change from one list to the next.
  const std::u16string previous = Control_text(dialog, IDC_KEYMAP_KEY_LIST);
  const bool all = IsDlgButtonChecked(dialog, IDC_KEYMAP_SHOW_ALL) == BST_CHECKED;
  const int emulation = Selected_emulation(dialog);
  const KeyNameList& common = Key_name_list(kKeyNamesCommon);
  const KeyNameList& characters = Key_name_list(kKeyNamesCharacters);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  if (emulation == kKeymapAll) {
    for (int i = 0; i < common.count; ++i) Add_value(combo, common.entries[i]);
    if (all)
      for (int i = 0; i < characters.count; ++i) Add_value(combo, characters.entries[i]);
  } else {
    const KeyNameList& family = Key_name_list(Family_of(emulation));
    for (int i = 0; i < family.count; ++i)
      if (all || !List_has_name(common, family.entries[i].name)) Add_value(combo, family.entries[i]);
    if (all) {
      Add_missing_codes(combo, common);
      Add_missing_codes(combo, characters);
    }
  }
  // A start index of -1 makes the search cover the whole list from its first entry. Without
  // earlier text, or when the text is not offered any more, the first entry is selected.
  const LRESULT found =
      previous.empty() ? CB_ERR : SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                               reinterpret_cast<LPARAM>(previous.c_str()));
  SendMessageW(combo, CB_SETCURSEL, found == CB_ERR ? 0 : found, 0);
}

// Leaves the selection as it was when the code is not in the list, so the list must be filled
// first.
void Select_value(HWND dialog, KeyCode code) {
  HWND combo = GetDlgItem(dialog, IDC_KEYMAP_KEY_LIST);
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    if (static_cast<KeyCode>(SendMessageW(combo, CB_GETITEMDATA, i, 0)) == code) {
      SendMessageW(combo, CB_SETCURSEL, i, 0);
      return;
    }
  }
}

// --- Waiting for a key ------------------------------------------------------------

// The labels' accelerators would take Alt+letter from the key awaited.
const WCHAR* const kLabels[][2] = {{u"&Emulation Type:", u"Emulation Type:"}, {u"&Key to Map:", u"Key to Map:"}};
// Runs parallel to kLabels: the same index must mean the same label in both.
constexpr int kLabelIds[] = {IDC_KEYMAP_EMULATION_LABEL, IDC_KEYMAP_KEY_LABEL};

void Show_label_accelerators(HWND dialog, bool shown) {
  for (size_t i = 0; i < std::size(kLabelIds); ++i) SetDlgItemTextW(dialog, kLabelIds[i], kLabels[i][shown ? 0 : 1]);
}

void Update_undo(HWND dialog) {
  KeymapEditorState& editor = g_KeymapEditor;
  // Compares contents instead of noting that a change was made, so mapping a key to the value it
  // already had leaves Undo disabled.
  const bool differs = editor.workingSticky != editor.undoSticky ||
                       std::memcmp(editor.working, editor.undo, sizeof(KeyTable) * kKeyScopeCount) != 0;
  EnableWindow(GetDlgItem(dialog, IDC_KEYMAP_UNDO), differs);
}

// Starts one of two waits, depending on the chosen value: a Shift, Ctrl or Alt pseudo-code starts
// sticky detection, and any other value waits for the key that shall produce it. The wait ends
// later, through Keymap_editor_show_mapping, End_sticky_detection, Cancel_wait or
// Keymap_editor_too_large.
void Map_key(HWND dialog) {
  KeymapEditorState& editor = g_KeymapEditor;
  Process_pending_messages();
  // What was pending may have closed the editor or started a wait itself.
  if (!editor.dialog || Keymap_editor_waiting()) return;
  Show_label_accelerators(dialog, false);
  // Modifiers left over from before the wait would otherwise be taken as part of the awaited key
  // combination.
  Clear_app_modifiers(Keymap_modifier_bits());
  const int value = Selected_data(dialog, IDC_KEYMAP_KEY_LIST);
  if (const Pseudo* pseudo = Find_pseudo(static_cast<DWORD>(value))) {
    editor.awaitedModifier = pseudo->key;
    // Detection compares these two counts, so both must start from zero.
    editor.presses = editor.releases = 0;
    std::u16string prompt;
    // A terminal sends a modifier only with another key, never alone.
    if (qx::display::DrawsBoxes())
      Append_format(prompt,
                    u"A terminal cannot send the %s key alone. Press the Enter key: %s stays a normal key, "
                    u"not a device sticky key.",
                    pseudo->name, pseudo->name);
    else
      Append_format(prompt, u"Press and release the %s key, followed by the Enter key.", pseudo->name);
    Set_text(dialog, prompt);
  } else {
    // The target table is fixed here, while the value to store is read from the list when the key
    // arrives.
    editor.target = Selected_emulation(dialog);
    Set_text(dialog, u"Press the key combination desired....");
  }
  if (Log_enabled(LOG_INFO))
    Log_line(LOG_INFO, kLog, "Keymap Editor waits for %s", editor.awaitedModifier ? "a sticky modifier" : "a key");
  // The Map button's window procedure is the one that forwards keystrokes during a wait; with the
  // focus on another control the awaited key would not get there.
  SetFocus(GetDlgItem(dialog, IDC_KEYMAP_MAP_KEY));
}

void Cancel_wait(HWND dialog) {
  End_keymap_wait();
  std::u16string text = u"Key detection cancelled!\r\n\r\n";
  text += List_key_mappings(static_cast<DWORD>(Selected_data(dialog, IDC_KEYMAP_KEY_LIST)));
  Set_text(dialog, text);
}

// Decides from the counts gathered by Keymap_editor_key. One press and one release before the
// closing key (1 and 1) mean a normal key; one press with no release yet (1 and 0) means that the
// device holds the modifier itself. With 0 and 0 nothing was seen, and a normal key is assumed.
void End_sticky_detection(HWND dialog) {
  KeymapEditorState& editor = g_KeymapEditor;
  const Pseudo* pseudo = Find_pseudo_key(editor.awaitedModifier);
  // The message is posted, so it can arrive after the wait was cancelled or after an earlier copy
  // of it ended the detection. awaitedModifier is then 0, and nothing may be changed.
  if (!pseudo) return;
  // The snapshot must be taken before workingSticky changes, and it replaces the previous one;
  // that is why there is a single step of undo. Tables and flags are saved together so that Undo
  // restores a matching pair.
  std::memcpy(editor.undo, editor.working, sizeof(KeyTable) * kKeyScopeCount);
  editor.undoSticky = editor.workingSticky;
  std::u16string text;
  if (editor.releases < editor.presses) {
    text = u"Device sticky key detected.\r\n\r\n";
    editor.workingSticky |= pseudo->flag;
  } else {
    text = editor.presses > 0 ? u"Normal key detected.\r\n\r\n" : u"No modifier keypress detected.\r\nNormal key assumed.\r\n\r\n";
    editor.workingSticky &= ~pseudo->flag;
  }
  if (Log_enabled(LOG_INFO))
    Log_line(LOG_INFO, kLog, "Sticky detection of key %u: %d presses, %d releases", pseudo->key, editor.presses,
             editor.releases);
  // This zeroes the counts, so the decision and the log line above have to come first. The pseudo
  // pointer stays valid because it points into a constant table.
  End_keymap_wait();
  text += List_key_mappings(pseudo->code);
  Set_text(dialog, text);
  Update_undo(dialog);
}

void Undo(HWND dialog) {
  KeymapEditorState& editor = g_KeymapEditor;
  std::memcpy(editor.working, editor.undo, sizeof(KeyTable) * kKeyScopeCount);
  editor.workingSticky = editor.undoSticky;
  // Both copies are equal now, so there is nothing further to undo, and the undone change cannot
  // be brought back.
  EnableWindow(GetDlgItem(dialog, IDC_KEYMAP_UNDO), FALSE);
  Set_text(dialog, List_key_mappings(static_cast<DWORD>(Selected_data(dialog, IDC_KEYMAP_KEY_LIST))));
}

// Tests the same condition as Keymap_editor_waiting; a new kind of wait would have to be added to
// both.
bool Waiting() { return g_KeymapEditor.target >= 0 || g_KeymapEditor.awaitedModifier != 0; }

void Close_asking(HWND dialog) {
  // During a wait, the first Cancel ends just the wait and keeps the editor open with its changes;
  // a second one goes on to close it.
  if (Waiting()) {
    Cancel_wait(dialog);
    return;
  }
  if (!Keymap_edit_changed()) {
    Save_device_keymap(FALSE);
    return;
  }
  switch (Message_box(dialog, u"Do you want to save your changes?", kCaption, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES: Save_device_keymap(TRUE); break;
    case IDNO: Save_device_keymap(FALSE); break;
    // Cancel in the question leaves the editor open with its changes untouched.
    default: break;
  }
}

void Init_dialog(HWND dialog, LPARAM parameter) {
  // Set during WM_INITDIALOG, before CreateDialogParamW returns to Open_keymap_editor, so that
  // code called from here already sees an open editor.
  g_KeymapEditor.dialog = dialog;
  // Undoes the packing in Open_keymap_editor: 0x02000041 splits into emulation 2 and key value
  // 0x41.
  const int emulation = static_cast<int>((parameter >> 24) & 0xFF);
  const KeyCode key = static_cast<KeyCode>(parameter & 0xFFFFFF);
  HWND combo = GetDlgItem(dialog, IDC_KEYMAP_EMULATION);
  for (const EmulationChoice& choice : kEmulations) {
    const LRESULT index = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.name));
    SendMessageW(combo, CB_SETITEMDATA, index, choice.code);
    if (choice.code == emulation) SendMessageW(combo, CB_SETCURSEL, index, 0);
  }
  if (SendMessageW(combo, CB_GETCURSEL, 0, 0) == CB_ERR) SendMessageW(combo, CB_SETCURSEL, 0, 0);
  // A requested value may be missing from the short list, so the full list is switched on. The box
  // must be ticked before Fill_value_list reads it, and Select_value can find the value only after
  // the list is filled.
  if (parameter & 0xFFFFFF) CheckDlgButton(dialog, IDC_KEYMAP_SHOW_ALL, BST_CHECKED);
  Fill_value_list(dialog);
  if (parameter & 0xFFFFFF) Select_value(dialog, key);
  EnableWindow(GetDlgItem(dialog, IDC_KEYMAP_UNDO), FALSE);
  Subclass_key_wait_button(GetDlgItem(dialog, IDC_KEYMAP_MAP_KEY));
  Layout_key_dialog(dialog, IDC_KEYMAP_TEXT);
  Set_text(dialog, List_key_mappings(static_cast<DWORD>(Selected_data(dialog, IDC_KEYMAP_KEY_LIST))));
}

// OK and Cancel do not end the dialog here; they go through Save_device_keymap, which destroys it,
// because a modeless dialog is not closed with EndDialog. While a wait runs, Map and Undo are
// ignored and OK merely cancels the wait.
INT_PTR CALLBACK Keymap_editor_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      Init_dialog(dialog, lParam);
      return TRUE;
    case kMsgStickyDetectionEnd:
      End_sticky_detection(dialog);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      switch (id) {
        case IDC_KEYMAP_EMULATION:
          if (code == CBN_SELCHANGE) Fill_value_list(dialog);
          return TRUE;
        case IDC_KEYMAP_KEY_LIST:
          if (code == CBN_SELCHANGE)
            Set_text(dialog, List_key_mappings(static_cast<DWORD>(Selected_data(dialog, IDC_KEYMAP_KEY_LIST))));
          return TRUE;
        case IDC_KEYMAP_SHOW_ALL:
          if (code == BN_CLICKED) Fill_value_list(dialog);
          return TRUE;
        case IDC_KEYMAP_MAP_KEY:
          if (code == BN_CLICKED && !Waiting()) Map_key(dialog);
          return TRUE;
        case IDC_KEYMAP_UNDO:
          if (code == BN_CLICKED && !Waiting()) Undo(dialog);
          return TRUE;
        case IDOK:
          if (Waiting()) Cancel_wait(dialog);
          else Save_device_keymap(TRUE);
          return TRUE;
        case IDCANCEL:
          Close_asking(dialog);
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}

// Also works when just one of the two allocations succeeded, since deleting null does nothing.
// Clearing the pointers makes List_key_mappings fall back to the live tables.
void Free_copies() {
  delete[] g_KeymapEditor.working;
  delete[] g_KeymapEditor.undo;
  g_KeymapEditor.working = nullptr;
  g_KeymapEditor.undo = nullptr;
}

void Append_mapping_line(std::u16string& text, const WCHAR* scope, const WCHAR* prefix, BYTE key) {
  Append_format(text, u"%s%s%s\r\n", scope, prefix, Key_name(key).c_str());
}

}  // namespace

// --- Editor state -------------------------------------------------------------------

void End_keymap_wait() {
  KeymapEditorState& editor = g_KeymapEditor;
  // Resets the fields of both kinds of wait, so callers need not know which one was running.
  editor.target = -1;
  editor.awaitedModifier = 0;
  editor.presses = editor.releases = 0;
  if (editor.dialog) Show_label_accelerators(editor.dialog, true);
}

void Keymap_editor_show_mapping(BYTE key, WORD modifiers) {
  KeymapEditorState& editor = g_KeymapEditor;
  HWND dialog = editor.dialog;
  const DWORD value = static_cast<WORD>(Selected_data(dialog, IDC_KEYMAP_KEY_LIST));
  // Kept before the tables change, so that Undo returns to the state just before this mapping.
  std::memcpy(editor.undo, editor.working, sizeof(KeyTable) * kKeyScopeCount);
  editor.undoSticky = editor.workingSticky;
  // One array is chosen even if several modifiers are down: Alt wins over Ctrl, and Ctrl over
  // Shift. Ctrl+Alt+F5 is therefore stored, and shown, as Alt + F5.
  const ArrayForm* form = &kArrayForms[0];
  if (modifiers & kAltDown) form = &kArrayForms[1];
  else if (modifiers & kCtrlDown) form = &kArrayForms[2];
  else if (modifiers & kShiftDown) form = &kArrayForms[3];
  const int target = editor.target;
  editor.working[target].keys[form->array][key] = value;
  // "All" overwrites the entry in the five emulation tables as well, which removes any differing
  // value an emulation had for this key and modifier.
  if (target == kKeyScopeCommon) {
    for (const EmulationTable& table : kEmulationTables) editor.working[table.scope].keys[form->array][key] = value;
  }
  if (Log_enabled(LOG_INFO))
    Log_line(LOG_INFO, kLog, "Keymap editor: key 0x%02X %lsin table %d is now 0x%04X", key, form->prefix, target,
             value);
  End_keymap_wait();
  std::u16string text;
  Append_format(text, u"Key Detected:  %s%s\r\n\r\n", form->prefix, Key_name(key).c_str());
  text += List_key_mappings(value);
  Set_text(dialog, text);
  Update_undo(dialog);
}

void Keymap_editor_too_large(WORD key) {
  // The wait ends before the message box opens, so that keys pressed while it is shown are not
  // taken as the awaited key.
  End_keymap_wait();
  WCHAR message[128];
  StringCchPrintfW(message, std::size(message), u"The key value %u is too large.  Try again with a different key.",
                   static_cast<unsigned>(key));
  Message_box(g_KeymapEditor.dialog, message, u"Keymap Error", MB_OK | MB_ICONEXCLAMATION);
}

// --- The editor -------------------------------------------------------------------------

void Open_keymap_editor(int emulation, int key) {
  KeymapEditorState& editor = g_KeymapEditor;
  // A second call just brings the open editor to the front; its emulation and key arguments are
  // not applied, and unsaved changes stay.
  if (editor.dialog) {
    SetForegroundWindow(editor.dialog);
    return;
  }
  Close_key_test();
  // The copies are made before the dialog because its initialisation already lists mappings from
  // them. They belong to the editor state until Free_copies.
  editor.working = new (std::nothrow) KeyTable[kKeyScopeCount];
  editor.undo = new (std::nothrow) KeyTable[kKeyScopeCount];
  if (!editor.working || !editor.undo) {
    Free_copies();
    return;
  }
  std::memcpy(editor.working, g_KeyTables, sizeof g_KeyTables);
  std::memcpy(editor.undo, g_KeyTables, sizeof g_KeyTables);
  editor.workingSticky = editor.undoSticky = g_dwDeviceStickyKeys;
  editor.target = -1;
  editor.awaitedModifier = 0;
  // Packs both arguments into one dialog parameter, with the emulation in the top byte and the key
  // value in the low 24 bits: emulation 2 with key 0x41 gives 0x02000041. A negative emulation
  // gives 0, which means no value is preselected.
  const LPARAM parameter =
      emulation < 0 ? 0 : static_cast<LPARAM>((static_cast<DWORD>(key) & 0xFFFFFF) | (static_cast<DWORD>(emulation) << 24));
  HWND dialog = CreateDialogParamW(Get_resource_module(), MAKEINTRESOURCEW(IDD_KEYMAP_EDITOR), Get_main_window(),
                                   Keymap_editor_proc, parameter);
  if (!dialog) {
    if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, kLog, "The Keymap Editor could not be created");
    // Init_dialog may have stored the handle before creation failed; left in place, it would make
    // the editor count as open.
    editor.dialog = nullptr;
    Free_copies();
    return;
  }
  ShowWindow(dialog, SW_SHOW);
  if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, kLog, "Keymap Editor opened on emulation %d, key 0x%04X", emulation, key);
  Display_services().set_desired_caps_lock(FALSE, FALSE, TRUE);
  Clear_app_modifiers(Keymap_modifier_bits() | kCapsLockBit);
}

void Save_device_keymap(BOOL save) {
  KeymapEditorState& editor = g_KeymapEditor;
  if (!editor.dialog) return;
  // Without changes, saving just closes the editor and does not write the file.
  if (save && Keymap_edit_changed()) {
    char path[kKeymapPathSize];
    if (*Keymap_path()) {
      qx_snprintf(path, sizeof path, "%s", Keymap_path());
    } else if (!Config_folder_path("KeyMap.asc", path, sizeof path)) {
      path[0] = '\0';
    }
    // The file is written while the editor still counts as open, so Keymap_editor_working_tables
    // still hands out the edited tables. On failure the live tables and flags are unchanged, and
    // the editor stays open with the changes.
    if (!Save_keymap_file(path)) return;
    g_dwDeviceStickyKeys = editor.workingSticky;
    std::memcpy(g_KeyTables, editor.working, sizeof g_KeyTables);
  }
  // Has to run while editor.dialog is still set, because it restores the label texts in that
  // dialog.
  End_keymap_wait();
  HWND dialog = editor.dialog;
  // Cleared before the window is destroyed, so that code running during the destruction already
  // finds the editor closed.
  editor.dialog = nullptr;
  DestroyWindow(dialog);
  Free_copies();
  Clear_app_modifiers(Keymap_modifier_bits());
  Give_keys_back_to_terminal();
  std::u16string item;
  // The swap empties returnItem before the key test opens, so the next time the editor closes it
  // does not return to an old item.
  item.swap(editor.returnItem);
  if (!item.empty()) Open_key_test_at(item);
}

HWND Keymap_editor_dialog() { return g_KeymapEditor.dialog; }

int Keymap_edit_changed() {
  const KeymapEditorState& editor = g_KeymapEditor;
  if (!editor.dialog || !editor.working) return 0;
  // Compares with the live tables, not with the undo copy, so changing a key and then setting it
  // back by hand counts as no change.
  return editor.workingSticky != g_dwDeviceStickyKeys || std::memcmp(editor.working, g_KeyTables, sizeof g_KeyTables) != 0;
}

// The returned tables still belong to the editor and are freed when it closes, so callers must not
// keep the pointer. When null is returned, the sticky output is not written.
const KeyTable* Keymap_editor_working_tables(DWORD* sticky) {
  const KeymapEditorState& editor = g_KeymapEditor;
  if (!editor.dialog || !editor.working) return nullptr;
  if (sticky) *sticky = editor.workingSticky;
  return editor.working;
}

void Set_keymap_editor_return_item(const std::u16string& item) { g_KeymapEditor.returnItem = item; }

HWND Keymap_editor_window() {
  if (HWND editor = Keymap_editor_dialog()) return editor;
  return Key_test_dialog();
}

// --- The waiting button -----------------------------------------------------------------

LRESULT CALLBACK Keymap_edit_subclass_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Fetched before the switch because WM_DESTROY removes the property, yet that message still has
  // to be passed on to the button's own procedure below.
  auto previous = reinterpret_cast<WNDPROC>(GetPropW(window, kPrevProc));
  const bool waiting = Keymap_editor_waiting() || Key_test_running();
  switch (message) {
    case WM_GETDLGCODE:
      // Without this answer the dialog manager would use Tab, Enter, Esc and the arrow keys for
      // itself, and they could neither be mapped nor end sticky detection.
      if (waiting) return DLGC_WANTALLKEYS;
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Returning here also keeps the key from the button and from default handling, so Space does
      // not click the button and Alt or F10 does not activate a menu.
      if (waiting) return SendMessageW(Get_terminal_window(), message, wParam, lParam);
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      // The release of a modifier always reaches the key path, so that the
      // modifier word never keeps a key held that is up.
      if (waiting || wParam == VK_SHIFT || wParam == VK_CONTROL || wParam == VK_MENU) {
        const LRESULT result = SendMessageW(Get_terminal_window(), message, wParam, lParam);
        // Outside a wait the release goes on to the button as well, after the terminal window has
        // seen it.
        if (waiting) return result;
      }
      break;
    case WM_CHAR:
    case WM_DEADCHAR:
    case WM_SYSCHAR:
    case WM_SYSDEADCHAR:
      if (waiting) return 0;
      break;
    case WM_DESTROY: {
      RemovePropW(window, kPrevProc);
      if (previous) SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
      break;
    }
    default:
      break;
  }
  return previous ? CallWindowProcW(previous, window, message, wParam, lParam)
                  : DefWindowProcW(window, message, wParam, lParam);
}

void Subclass_key_wait_button(HWND button) {
  // Subclassing twice would store this procedure as its own predecessor, and forwarding a message
  // would then recurse without end.
  if (!button || GetPropW(button, kPrevProc)) return;
  const LONG_PTR previous =
      SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Keymap_edit_subclass_proc));
  SetPropW(button, kPrevProc, reinterpret_cast<HANDLE>(previous));
}

// --- Texts --------------------------------------------------------------------------------

void Append_format(std::u16string& text, const WCHAR* format, ...) {
  // One call has room for 255 characters and the terminator, so longer texts are built from
  // several calls.
  WCHAR line[256];
  va_list args;
  va_start(args, format);
  qx_vsnwprintf(line, std::size(line), format, args);
  va_end(args);
  text += line;
}

std::u16string Key_name(BYTE key) {
  std::u16string text;
  if (const char* name = Virtual_key_name(key)) Append_format(text, u"%hs (Key 0x%02X)", name, key);
  else Append_format(text, u"Key 0x%02X", key);
  return text;
}

std::u16string Key_value_name(DWORD value) {
  std::u16string text;
  // The upper half only marks the entry as Unicode and is masked off for display: 0x100E9 is shown
  // as "Unicode Value 0x00E9".
  if (value >= 0x10000) Append_format(text, u"Unicode Value 0x%04X", value & 0xFFFF);
  else Append_format(text, u"Value 0x%04X", value);
  return text;
}

std::u16string List_key_mappings(DWORD value) {
  const KeymapEditorState& editor = g_KeymapEditor;
  std::u16string text;
  if (const Pseudo* pseudo = Find_pseudo(value)) {
    Append_format(text, (editor.workingSticky & pseudo->flag) ? u"%s is a device sticky key.\r\n"
                                                              : u"%s is not a device sticky key.\r\n",
                  pseudo->name);
    return text;
  }
  // While the copies exist, unsaved changes show up in the list; otherwise the live tables are
  // read.
  const KeyTable* tables = editor.working ? editor.working : g_KeyTables;
  for (int key = 0; key < kVirtualKeyCount; ++key) {
    for (const ArrayForm& form : kArrayForms) {
      const DWORD common = tables[kKeyScopeCommon].keys[form.array][key];
      // A match in the common table gives one "All" line, followed by the emulations that differ
      // for this key and modifier. If "All" has the value on F5 and VT has another, the F5 line is
      // followed by a line for VT with its own value.
      if (common == value) {
        Append_mapping_line(text, u"All - ", form.prefix, static_cast<BYTE>(key));
        for (const EmulationTable& table : kEmulationTables) {
          const DWORD entry = tables[table.scope].keys[form.array][key];
          if (entry != common)
            Append_format(text, u"    (%s is %s)\r\n", table.name, Key_value_name(entry).c_str());
        }
        // Emulations with the same value are covered by the "All" line; without this they would be
        // listed a second time.
        continue;
      }
      for (const EmulationTable& table : kEmulationTables) {
        if (tables[table.scope].keys[form.array][key] != value) continue;
        std::u16string scope = table.name;
        scope += u" - ";
        Append_mapping_line(text, scope.c_str(), form.prefix, static_cast<BYTE>(key));
      }
    }
  }
  if (text.empty()) text = u"No Key Mappings\r\n";
  return text;
}

std::u16string List_table_mappings(KeyTableScope scope, DWORD value) {
  std::u16string text;
  // Reads the live tables, so changes not yet saved in the editor do not appear here, unlike in
  // List_key_mappings.
  const KeyTable& table = g_KeyTables[scope];
  for (int key = 0; key < kVirtualKeyCount; ++key) {
    for (const ArrayForm& form : kArrayForms) {
      const DWORD entry = table.keys[form.array][key];
      if (entry != value) continue;
      Append_mapping_line(text, u"", form.prefix, static_cast<BYTE>(key));
      // Differences are listed just for the common table; an emulation's own table is shown by
      // itself.
      if (scope != kKeyScopeCommon) continue;
      for (const EmulationTable& other : kEmulationTables) {
        const DWORD otherEntry = g_KeyTables[other.scope].keys[form.array][key];
        if (otherEntry != entry)
          Append_format(text, u"    (%s is %s)\r\n", other.name, Key_value_name(otherEntry).c_str());
      }
    }
  }
  if (text.empty()) text = u"No Key Mappings\r\n";
  return text;
}

// --- Shared by the key dialogs --------------------------------------------------------------

WORD Keymap_modifier_bits() { return kAltDown | kCtrlDown | kShiftDown; }

void Clear_app_modifiers(WORD bits) {
  Display_services().clear_modifier_bits(bits);
}

void Give_keys_back_to_terminal() {
  if (HWND terminal = Get_terminal_window()) SetFocus(terminal);
}

void Layout_key_dialog(HWND dialog, int grow) {
  HWND terminal = Get_terminal_window();
  RECT area;
  // With no terminal window, or one under 50 pixels in either direction, the dialog keeps the size
  // and layout of its template.
  if (!terminal || !GetWindowRect(terminal, &area) || area.right - area.left < 50 || area.bottom - area.top < 50)
    return;
  RECT before;
  GetClientRect(dialog, &before);
  const LONG oldWidth = before.right - before.left;
  const LONG oldHeight = before.bottom - before.top;
  // The old width is the divisor in the scaling below.
  if (oldWidth <= 0) return;
  struct Placed {
    HWND control;
    RECT rect;
  };
  Placed placed[24];
  int count = 0;
  // If no child has the id to grow, the boundary stays at the old client height, so controls
  // inside the old area keep their rows.
  LONG growBottom = oldHeight;
  // Positions are gathered before any control moves, because growBottom must be known first and
  // the growing control may come late in the window order. The array holds 24 children; further
  // ones would stay where they are.
  for (HWND child = GetWindow(dialog, GW_CHILD); child && count < static_cast<int>(std::size(placed));
       child = GetWindow(child, GW_HWNDNEXT)) {
    RECT rect;
    GetWindowRect(child, &rect);
    // GetWindowRect gives screen coordinates, while MoveWindow expects a child's position relative
    // to its parent's client area.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    if (GetDlgCtrlID(child) == grow) growBottom = rect.bottom;
    placed[count++] = {child, rect};
  }
  MoveWindow(dialog, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
  RECT after;
  GetClientRect(dialog, &after);
  const LONG width = after.right - after.left;
  // The growing control takes the height gained; what lies below it moves
  // down with it.
  const LONG extra = std::max<LONG>(0, (after.bottom - after.top) - oldHeight);
  for (int i = 0; i < count; ++i) {
    RECT rect = placed[i].rect;
    // Both edges are scaled, not the left edge and the width, so controls that touched still touch
    // after rounding. Going from 400 to 800 pixels wide, edges 20 and 120 become 40 and 240.
    const LONG left = rect.left * width / oldWidth;
    const LONG right = rect.right * width / oldWidth;
    if (GetDlgCtrlID(placed[i].control) == grow) {
      // With 200 pixels gained, a text control from 100 to 250 now ends at 450, and a button whose
      // top was at 260 moves to 460, which keeps the gap of 10.
      rect.bottom += extra;
    } else if (rect.top >= growBottom) {
      rect.top += extra;
      rect.bottom += extra;
    }
    MoveWindow(placed[i].control, left, rect.top, right - left, rect.bottom - rect.top, TRUE);
  }
}
