// Until the key-map files, their dialogs and the scan entries are built,
// these do nothing.
#include "client/display/terminal_display.h"

#include "client/display/key_translation.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
bool g_keymapFilesWarned = false;
void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_DISPLAY, "The key tables and dialogs"); }
}  // namespace

// The key tables get their defaults; the device's character file and key-map
// texts are not read yet.
void Load_keymap_files() {
  Init_all_key_tables();
  Warn_not_available_once(&g_keymapFilesWarned, LOGMOD_KEYBOARD, "Reading key-map files");
}
void Load_unicode_value_files() {}
void ShowAboutDialog(HWND) { Warn_once(); }
void Open_keymap_editor(int, int) { Warn_once(); }
void Open_key_test() { Warn_once(); }
HWND Keymap_editor_window() { return nullptr; }
void Scan_data_complete(int, WPARAM, LPARAM) {}
void Scan_data_from_record(WPARAM, LPARAM) {}
int Scan_data_from_shared_block(WPARAM, LPARAM) { return 0; }
