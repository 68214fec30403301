/*
 * Checks in a modeless dialog whether pressed keys arrive as the key codes they should. The list
 * is filled from the key-name tables; Start_test makes the selected item the code to wait for, and
 * Key_test_key compares each incoming key with it. A match moves to the next item and starts
 * again, a mismatch is reported while the test goes on, and the end entry stops it. g_test holds
 * the dialog and the running test, and g_KeyTestChoice carries the emulation of the item under
 * test. The dialog and the keymap editor are not open together: each open request brings forward
 * the one that is there, and mapping a key closes the test first.
 */
#include "client/display/key_test.h"

#include <algorithm>
#include <cstring>

#include "client/display/key_names.h"
#include "client/display/key_translation.h"
#include "client/display/keymap_editor.h"
#include "shared/log/logging.h"
#include "client/runtime/resource_ids.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"

namespace {

constexpr DWORD kLog = LOGMOD_KEYBOARD;
// Marks the first item of a group in the list's item data. It lies above the 16 bits of a key
// code, so readers of the code mask with 0xFFFF.
constexpr DWORD kGroupStart = 0x80000000u;
constexpr const WCHAR* kEndOfList = u"<End Of List>";
// Narrower than this, the running test's button says only "Cancel".
constexpr LONG kCancelTestWidth = 83;
// A keyboard has no other way out of a running test: every key is the key
// under test, so Escape failing twice in a row cancels it.
constexpr const WCHAR* kEscapeHint = u"(Escape twice cancels the test.)\r\n";

// A null dialog means the test is closed; tested has a meaning only while running is true.
struct KeyTestState {
  HWND dialog = nullptr;
  KeyCode tested = 0;
  bool running = false;
  // True when the last key received was an Escape that did not match; any other key sets it back.
  bool escapeFailed = false;
};
KeyTestState g_test;

// The families of the list after the common entries, with their prefixes.
struct FamilyPrefix {
  KeyNameFamily family;
  const char* prefix;
};
constexpr FamilyPrefix kFamilies[] = {{kKeyNames5250, "5250"}, {kKeyNames3270, "3270"}, {kKeyNamesVt100, "VT100"},
                                      {kKeyNamesVt220, "VT220"}, {kKeyNamesHp, "HP"},     {kKeyNamesWeb, "WEB"}};

// Code and name must both agree: the same code under another name is an entry of its own and stays
// in the list.
bool Has_entry(const KeyNameList& list, const KeyNameEntry& entry) {
  for (int i = 0; i < list.count; ++i)
    if (list.entries[i].code == entry.code && std::strcmp(list.entries[i].name, entry.name) == 0) return true;
  return false;
}

HWND List_of(HWND dialog) { return GetDlgItem(dialog, IDC_KEYMAP_KEY_LIST); }

// The prefix does more than inform: Emulation_of reads its first character back to find the item's
// emulation. A new prefix must start with a letter or digit that leads to the right case there.
void Add_item(HWND list, const char* prefix, const KeyNameEntry& entry) {
  WCHAR text[96];
  StringCchPrintfW(text, std::size(text), u"%hs - %hs", prefix, entry.name);
  const LRESULT index = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  const DWORD data = entry.code | (entry.group == kKeyGroupFirst ? kGroupStart : 0);
  // A negative index means the item was not added, so there is nothing to attach the code to.
  if (index >= 0) SendMessageW(list, CB_SETITEMDATA, index, static_cast<LPARAM>(data));
}

// Adds the common entries and the characters first, then each family without its hidden entries
// and without what is already under "All". VT100, HP and WEB also leave out what VT220 lists, so a
// key shared by these is tested once, as a VT220 key.
void Fill_list(HWND dialog) {
  HWND list = List_of(dialog);
  const KeyNameList& common = Key_name_list(kKeyNamesCommon);
  const KeyNameList& characters = Key_name_list(kKeyNamesCharacters);
  const KeyNameList& vt220 = Key_name_list(kKeyNamesVt220);
  for (const KeyNameList* own : {&common, &characters}) {
    for (int i = 0; i < own->count; ++i)
      if (own->entries[i].group != kKeyGroupHidden) Add_item(list, "All", own->entries[i]);
  }
  for (const FamilyPrefix& family : kFamilies) {
    const KeyNameList& names = Key_name_list(family.family);
    const bool belowVt220 = family.family == kKeyNamesVt100 || family.family == kKeyNamesHp || family.family == kKeyNamesWeb;
    for (int i = 0; i < names.count; ++i) {
      const KeyNameEntry& entry = names.entries[i];
      if (entry.group == kKeyGroupHidden || Has_entry(common, entry) || Has_entry(characters, entry)) continue;
      if (belowVt220 && Has_entry(vt220, entry)) continue;
      Add_item(list, family.prefix, entry);
    }
  }
  const LRESULT end = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kEndOfList));
  // The end entry carries no code; At_end knows it by its text.
  if (end >= 0) SendMessageW(list, CB_SETITEMDATA, end, 0);
}

int Selected(HWND dialog) { return static_cast<int>(SendMessageW(List_of(dialog), CB_GETCURSEL, 0, 0)); }

std::u16string Item_text(HWND dialog, int index) {
  HWND list = List_of(dialog);
  const LRESULT length = SendMessageW(list, CB_GETLBTEXTLEN, index, 0);
  // An invalid index gives a negative length; this and an unexpectedly long text come back as an
  // empty string.
  if (length < 0 || length > 200) return {};
  // The extra character takes the terminator that the list writes, and the resize below removes it
  // again.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  SendMessageW(list, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

DWORD Item_data(HWND dialog, int index) {
  return static_cast<DWORD>(SendMessageW(List_of(dialog), CB_GETITEMDATA, index, 0));
}

// No selection (-1) counts as the end too, so callers need no check of their own before reading
// the item.
bool At_end(HWND dialog, int index) { return index < 0 || Item_text(dialog, index) == kEndOfList; }

// The emulation of an item by its first character, as a session's type.
struct ItemEmulation {
  DWORD type;
  bool hp;
  KeyTableScope scope;
  int editor;
};
// "VT100" and "VT220" both start with V and share one result; HP has the same session type and
// differs by the hp flag. "All" and an empty text fall to the common scope.
ItemEmulation Emulation_of(const std::u16string& text) {
  switch (text.empty() ? u'\0' : text[0]) {
    case u'3': return {EMULATION_3270, false, kKeyScope3270, kKeymap3270};
    case u'5': return {EMULATION_5250, false, kKeyScope5250, kKeymap5250};
    case u'H': return {EMULATION_VTHP, true, kKeyScopeHp, kKeymapHp};
    case u'V': return {EMULATION_VTHP, false, kKeyScopeVt, kKeymapVt};
    case u'W': return {EMULATION_WEB, false, kKeyScopeWeb, kKeymapWeb};
    default: return {EMULATION_NONE, false, kKeyScopeCommon, kKeymapAll};
  }
}

// The family lists a received code is named by while an item is tested.
const KeyNameList* Naming_list(const ItemEmulation& emulation) {
  switch (emulation.scope) {
    case kKeyScope5250: return &Key_name_list(kKeyNames5250);
    case kKeyScope3270: return &Key_name_list(kKeyNames3270);
    case kKeyScopeHp: return &Key_name_list(kKeyNamesHp);
    case kKeyScopeVt: return &Key_name_list(kKeyNamesVt220);
    case kKeyScopeWeb: return &Key_name_list(kKeyNamesWeb);
    default: return nullptr;
  }
}

// The tested emulation's own list is asked first, then the common keys, then the characters, so a
// code with several names appears under the one that fits the item. A code in none of them is
// shown as its number alone.
std::u16string Received_name(KeyCode code, const ItemEmulation& emulation) {
  std::u16string text;
  const KeyNameEntry* entry = nullptr;
  if (const KeyNameList* own = Naming_list(emulation)) entry = Find_key_name_by_code(*own, code);
  if (!entry) entry = Find_key_name_by_code(Key_name_list(kKeyNamesCommon), code);
  if (!entry) entry = Find_key_name_by_code(Key_name_list(kKeyNamesCharacters), code);
  if (entry) Append_format(text, u"%hs (0x%04X)", entry->name, code);
  else Append_format(text, u"0x%04X", code);
  return text;
}

// The status first, then where the selected item's code is mapped.
void Show(HWND dialog, const std::u16string& status) {
  const int index = Selected(dialog);
  std::u16string text = status;
  if (g_test.running) text += kEscapeHint;
  if (At_end(dialog, index)) {
    text += u"Keymap Testing Complete\t\n";
  } else {
    // Puts an empty line between status and mappings unless the status already ends with one. For
    // a text under four characters the start position wraps to a huge value, the search finds
    // nothing, and the line break is added.
    if (!text.empty() && text.find(u"\r\n\r\n", text.size() - 4) == std::u16string::npos) text += u"\r\n";
    const ItemEmulation emulation = Emulation_of(Item_text(dialog, index));
    text += List_table_mappings(emulation.scope, Item_data(dialog, index) & 0xFFFF);
  }
  SetDlgItemTextW(dialog, IDC_KEYMAP_TEXT, text.c_str());
}

// One button both starts and cancels, so its text has to follow g_test.running; callers change the
// flag first.
void Show_test_button(HWND dialog) {
  HWND button = GetDlgItem(dialog, IDC_KEY_TEST_TEST);
  RECT rect{};
  GetWindowRect(button, &rect);
  SetWindowTextW(button, !g_test.running ? u"&Test Key"
                         : rect.right - rect.left < kCancelTestWidth ? u"Cancel"
                                                                    : u"Cancel Test");
}

// Also safe to call when no test runs. Close_key_test passes null because the button is about to
// go with its window.
void Stop_test(HWND dialog) {
  g_test.running = false;
  g_test.tested = 0;
  g_test.escapeFailed = false;
  g_KeyTestChoice = {};
  Clear_app_modifiers(Keymap_modifier_bits());
  if (dialog) Show_test_button(dialog);
}

void Enable_buttons(HWND dialog) {
  const bool end = At_end(dialog, Selected(dialog));
  EnableWindow(GetDlgItem(dialog, IDC_KEY_TEST_TEST), !end);
  EnableWindow(GetDlgItem(dialog, IDC_KEY_TEST_SKIP), !end);
}

// Starts the test of the selected item; at the end of the list the test
// is over.
void Start_test(HWND dialog, const std::u16string& status) {
  const int index = Selected(dialog);
  Enable_buttons(dialog);
  // Reached when the last key has passed or a skip runs out of groups: the test stops by itself,
  // and the status given is dropped for the completion text.
  if (At_end(dialog, index)) {
    Stop_test(dialog);
    Show(dialog, u"");
    return;
  }
  const ItemEmulation emulation = Emulation_of(Item_text(dialog, index));
  g_test.tested = static_cast<KeyCode>(Item_data(dialog, index) & 0xFFFF);
  g_test.running = true;
  // Set before the next key can arrive, so that key is handled under the emulation of the new item
  // instead of the previous one.
  g_KeyTestChoice = {true, emulation.type, emulation.hp};
  Clear_app_modifiers(Keymap_modifier_bits());
  Show_test_button(dialog);
  Show(dialog, status);
  HWND button = GetDlgItem(dialog, IDC_KEY_TEST_TEST);
  // The test button is one of those Init_dialog gives to Subclass_key_wait_button. Left on the
  // list, the focus would let a pressed key change the selection.
  if (GetFocus() != button) SetFocus(button);
}

// CB_SETCURSEL sends no CBN_SELCHANGE, so On_selection does not run; callers must refresh the text
// or restart the test themselves.
void Select(HWND dialog, int index) {
  SendMessageW(List_of(dialog), CB_SETCURSEL, index, 0);
  Enable_buttons(dialog);
}

void On_selection(HWND dialog) {
  Enable_buttons(dialog);
  // Choosing another item during a test goes on with that item instead of cancelling.
  if (g_test.running) Start_test(dialog, u"Waiting for key combination....\r\n");
  else Show(dialog, u"");
}

void Skip(HWND dialog) {
  // Read before Stop_test clears it, as it decides below whether the test goes on in the next
  // group.
  const bool wasRunning = g_test.running;
  Stop_test(dialog);
  const int count = static_cast<int>(SendMessageW(List_of(dialog), CB_GETCOUNT, 0, 0));
  // Looks for the next group start after the selection. With 100 items, item 10 selected and a
  // start at 40, it stops at 40; with no further start it stops at 99, the end entry.
  int next = Selected(dialog) + 1;
  while (next < count - 1 && !(Item_data(dialog, next) & kGroupStart)) ++next;
  Select(dialog, std::min(next, count - 1));
  if (wasRunning) Start_test(dialog, u"Waiting for key combination....\r\n");
  else Show(dialog, u"");
}

void Map_key(HWND dialog) {
  const int index = Selected(dialog);
  if (At_end(dialog, index)) return;
  // Everything needed from the item is read before Close_key_test destroys the list.
  const std::u16string item = Item_text(dialog, index);
  const ItemEmulation emulation = Emulation_of(item);
  const int code = static_cast<int>(Item_data(dialog, index) & 0xFFFF);
  Close_key_test();
  Open_keymap_editor(emulation.editor, code);
  // Done only if the editor really opened. The text has the form that Open_key_test_at searches
  // for.
  if (Keymap_editor_dialog()) Set_keymap_editor_return_item(item);
}

// The step is limited to the end entry, where Start_test finishes the test.
void Pass(HWND dialog) {
  const int count = static_cast<int>(SendMessageW(List_of(dialog), CB_GETCOUNT, 0, 0));
  Select(dialog, std::min(Selected(dialog) + 1, count - 1));
  Start_test(dialog, u"Test Succeeded!\r\nWaiting for key combination....\r\n");
}

void Init_dialog(HWND dialog) {
  // Stored during WM_INITDIALOG, before CreateDialogParamW returns, so functions that read g_test
  // already find the dialog.
  g_test.dialog = dialog;
  Fill_list(dialog);
  Select(dialog, 0);
  for (int id : {IDC_KEY_TEST_TEST, IDC_KEY_TEST_SKIP, IDC_KEYMAP_MAP_KEY})
    Subclass_key_wait_button(GetDlgItem(dialog, id));
  Layout_key_dialog(dialog, IDC_KEYMAP_TEXT);
  Show_test_button(dialog);
  Show(dialog, u"");
}

INT_PTR CALLBACK Key_test_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      Init_dialog(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_KEYMAP_KEY_LIST:
          if (HIWORD(wParam) == CBN_SELCHANGE) On_selection(dialog);
          return TRUE;
        case IDC_KEY_TEST_TEST:
          if (g_test.running) {
            Stop_test(dialog);
            Show(dialog, u"Test cancelled.\r\n");
          } else {
            Start_test(dialog, u"Waiting for key combination....\r\n");
          }
          return TRUE;
        case IDC_KEY_TEST_SKIP:
          Skip(dialog);
          return TRUE;
        case IDC_KEYMAP_MAP_KEY:
          Map_key(dialog);
          return TRUE;
        case IDOK:
        case IDCANCEL:
          // The dialog is modeless, so it is closed with DestroyWindow by way of Close_key_test;
          // EndDialog belongs to modal ones.
          Close_key_test();
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

// The key code of a character the key tables deliver as Unicode, else 0.
KeyCode Special_code_of(WCHAR character) {
  // Relies on the special key codes being consecutive from kKeyEuroSign to kKeyYenSign.
  for (KeyCode code = kKeyEuroSign; code <= kKeyYenSign; ++code)
    if (Special_key_character(code) == character) return code;
  return 0;
}

}  // namespace

void Open_key_test() {
  if (g_test.dialog) {
    SetForegroundWindow(g_test.dialog);
    return;
  }
  if (HWND editor = Keymap_editor_dialog()) {
    SetForegroundWindow(editor);
    return;
  }
  HWND dialog = CreateDialogParamW(Get_resource_module(), MAKEINTRESOURCEW(IDD_KEY_TEST), Get_main_window(),
                                   Key_test_proc, 0);
  if (!dialog) {
    // Init_dialog may have stored a handle before creation failed; left there, it would make later
    // calls use a window that is gone.
    g_test.dialog = nullptr;
    if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, kLog, "The key test could not be created");
    return;
  }
  ShowWindow(dialog, SW_SHOW);
  if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, kLog, "Key test opened");
  Clear_app_modifiers(Keymap_modifier_bits());
}

void Open_key_test_at(const std::u16string& item) {
  Open_key_test();
  HWND dialog = g_test.dialog;
  // Still null when creation failed or when the keymap editor was open and came forward instead.
  if (!dialog) return;
  // Starting at -1 searches the whole list. If the text is not found, the selection stays as it
  // was.
  const LRESULT found = SendMessageW(List_of(dialog), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(item.c_str()));
  if (found == CB_ERR) return;
  Select(dialog, static_cast<int>(found));
  Show(dialog, u"");
}

void Close_key_test() {
  HWND dialog = g_test.dialog;
  if (!dialog) return;
  Stop_test(nullptr);
  // Cleared before the window is destroyed, so a call arriving during destruction sees the test as
  // closed and returns at once.
  g_test.dialog = nullptr;
  DestroyWindow(dialog);
  Give_keys_back_to_terminal();
}

HWND Key_test_dialog() { return g_test.dialog; }

bool Key_test_running() { return g_test.dialog && g_test.running; }

// Returns 1 when the test has used up the key, right or wrong, and 0 when no test runs and the key
// should take its normal way.
int Key_test_key(WORD key, int kind) {
  if (!Key_test_running()) return 0;
  HWND dialog = g_test.dialog;
  const ItemEmulation emulation = Emulation_of(Item_text(dialog, Selected(dialog)));
  KeyCode code = key;
  std::u16string failure;
  if (kind == kKeyTestCharacter) {
    // A character arrives as a UTF-16 unit and must become a key code before it can be compared;
    // one without a code fails at once and is reported by its number.
    code = Special_code_of(key);
    if (!code)
      Append_format(failure, u"Key detection failure!\r\nReceived U0x%04X instead of 0x%04X\r\n", key, g_test.tested);
  }
  // The match comes before the Escape check, so Escape can itself be the key under test without
  // cancelling anything.
  if (failure.empty() && code == g_test.tested) {
    if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, kLog, "Key test: 0x%04X passed", code);
    g_test.escapeFailed = false;
    Pass(dialog);
    return 1;
  }
  // While F5 is tested, a first Escape is reported as a failure and sets the flag, and a second
  // one directly after it cancels. Another wrong key in between clears the flag, and the count
  // starts again.
  if (failure.empty() && code == kKeyEscape && g_test.escapeFailed) {
    Stop_test(dialog);
    Show(dialog, u"Test cancelled.\r\n");
    return 1;
  }
  g_test.escapeFailed = failure.empty() && code == kKeyEscape;
  if (failure.empty())
    Append_format(failure, u"Key detection failure!\r\nReceived %s instead of 0x%04X\r\n\r\n",
                  Received_name(code, emulation).c_str(), g_test.tested);
  if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, kLog, "Key test: 0x%04X instead of 0x%04X", key, g_test.tested);
  Show(dialog, failure);
  return 1;
}
