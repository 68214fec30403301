// The terminal display services the shell calls: the display update of the
// active session, the key tables, the about and key dialogs, and the ways
// scan data reaches the runtime.
#pragma once

#include "platform/windows.h"

// Copies the active host screen into the view with the window origin.
void Update_terminal_display(int originColumn, int originRow, int flag);
void Idle_reformat_cursor_check();
void Load_keymap_files();
void Load_unicode_value_files();
void ShowAboutDialog(HWND owner);
void Open_keymap_editor(int key, int flag);
void Open_key_test();
// The keymap editor's modeless window, null while closed.
HWND Keymap_editor_window();
void Show_message_lines_wide(const WCHAR* text);
// The message box lines: the given texts (at most 20 characters each, null
// for none; with statusLine, "X-WAIT" first while the active session's
// input is inhibited); 1 when any line is shown. No texts: the box goes.
int Show_message_lines(const char* line1, const char* line2, const char* line3,
                       const char* line4, const char* line5, const char* line6, int statusLine);
// Clears the message lines, then the view.
void Clear_screen();
void Scan_data_complete(int scanner, WPARAM wParam, LPARAM lParam);
void Scan_data_from_record(WPARAM wParam, LPARAM record);
// 1 when the block was taken.
int Scan_data_from_shared_block(WPARAM wParam, LPARAM lParam);
