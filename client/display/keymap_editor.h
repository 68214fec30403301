// The Keymap Editor (dialog 306): maps a key with its modifier to a named
// value in one emulation's key table or in all of them, detects whether
// the device keyboard makes a modifier sticky by itself, offers one step
// of undo and saves the key-map text. One editor at a time; it is
// modeless, and the main loop gives it its dialog-manager turn
// (Keymap_editor_window). Keys reach it through the terminal window's key
// path (Keymap_editor_key, keymap_editor_keys.h).
#pragma once

#include <string>

#include "client/display/key_translation.h"
#include "platform/windows.h"

// The editor's emulation codes (emulation combo item data and the top byte
// of its start parameter); each is also the scope of its working table.
enum KeymapEmulation : int {
  kKeymapAll = kKeyScopeCommon,
  kKeymapVt = kKeyScopeVt,
  kKeymapHp = kKeyScopeHp,
  kKeymap5250 = kKeyScope5250,
  kKeymap3270 = kKeyScope3270,
  kKeymapWeb = kKeyScopeWeb,
};

// The private message that ends sticky-key detection.
constexpr UINT kMsgStickyDetectionEnd = 1127;

// Opens the editor on `emulation` (negative: "All" without a key) with
// `key` chosen in its value list. Nothing happens when the copies of the
// tables cannot be made.
void Open_keymap_editor(int emulation, int key);
// Closes the editor, saving first when `save` is set and there are
// changes; a failed save leaves it open. Reopens the key test on the item
// it came from.
void Save_device_keymap(BOOL save);
// The open editor's dialog, or null.
HWND Keymap_editor_dialog();
// Non-zero when the working tables or sticky flags differ from the live
// ones.
int Keymap_edit_changed();
// The working tables (and sticky flags into `sticky`) while the editor is
// open; null otherwise.
const KeyTable* Keymap_editor_working_tables(DWORD* sticky);
// The key-test item to return to when the editor closes.
void Set_keymap_editor_return_item(const std::u16string& item);

// The button procedure of the dialogs that wait for a key: while one
// waits, it asks for every key and hands key presses and releases to the
// terminal window (characters are dropped: the key tables, not the
// keyboard layout, say what a key gives); otherwise the button's own
// procedure (window property "PrevProc") runs.
LRESULT CALLBACK Keymap_edit_subclass_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void Subclass_key_wait_button(HWND button);

// "<name> (Key 0x%02X)", or "Key 0x%02X" for a key without a name.
std::u16string Key_name(BYTE key);
// "Value 0x%04X", or "Unicode Value 0x%04X" for entries of 0x10000 and more.
std::u16string Key_value_name(DWORD value);
// The editor's list of where `value` is mapped in its working tables (for
// the Shift, Ctrl and Alt pseudo-codes: whether the device makes the
// modifier sticky).
std::u16string List_key_mappings(DWORD value);
// Where `value` is mapped in one live table, as the key test shows it; for
// the common table with the emulations that differ.
std::u16string List_table_mappings(KeyTableScope scope, DWORD value);

// Appends formatted wide text.
void Append_format(std::u16string& text, const WCHAR* format, ...);

// The modifier-word bits the dialogs clear: held and latched Shift, Ctrl,
// Alt.
WORD Keymap_modifier_bits();
void Clear_app_modifiers(WORD bits);
// After a key dialog closed, keys go to the session again.
void Give_keys_back_to_terminal();
// Lays a key dialog over the terminal window: controls keep their rows and
// stretch with the width; `grow` (a control id) takes the height left.
void Layout_key_dialog(HWND dialog, int grow);
