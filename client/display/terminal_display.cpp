// Until the key tables, their dialogs and the scan entries are built, these
// do nothing.
#include "client/display/terminal_display.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_DISPLAY, "The key tables and dialogs"); }
}  // namespace

void Load_keymap_files() { Warn_once(); }
void Load_unicode_value_files() {}
void ShowAboutDialog(HWND) { Warn_once(); }
void Open_keymap_editor(int, int) { Warn_once(); }
void Open_key_test() { Warn_once(); }
HWND Keymap_editor_window() { return nullptr; }
void Scan_data_complete(int, WPARAM, LPARAM) {}
void Scan_data_from_record(WPARAM, LPARAM) {}
int Scan_data_from_shared_block(WPARAM, LPARAM) { return 0; }
