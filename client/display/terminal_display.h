// The terminal display services the runtime calls: the display update of
// the active session, clearing the screen, moving the cursor for scripts,
// the monitor and the stylus, the version screen and the end of the
// display, the idle check of a reformatted layout's cursor, and the message
// lines over the screen. Beside them the about dialog and the ways scan
// data reaches the scan input (scan_data_entry.h).
#pragma once

#include "platform/windows.h"

// --- The display driver -------------------------------------------------------
// Resizes the view to the session's screen, clears message lines that need
// not stay, places the visible window (the origin given, kept inside the
// screen), copies the host screen into the view and redraws everything when
// a reformatted screen was applied or `force` is set.
void Update_terminal_display(int originColumn, int originRow, int force);
// Clears the message lines, then the view.
void Clear_screen();
// Moves the active session's cursor (the host's too) as the user or a
// script asks.
void Move_session_cursor(int row, int column);
// 0 when it moved the cursor; nonzero when it already stood there.
int Move_cursor_if_changed(int row, int column);
void Show_version_screen();
// 0.
int End_terminal_display();
void Idle_reformat_cursor_check();
// Performs a narrow local action text (at most 2999 characters are taken)
// from the source `mode` (client/reformat/local_actions.h); `session`
// chooses the owner of error boxes. Nonzero when performed.
int Perform_local_action_text(int session, const char* action, int mode);

// --- Message lines --------------------------------------------------------------
// Up to six lines of at most 20 characters (null for none), after the status
// line: "-- Session Locked --" while the session monitor holds the device,
// else with `statusLine` "X-WAIT" while the active session's input is
// inhibited. 1 when a line was shown; with no line at all the box stays as
// it is (shown message lines are cleared first).
int Show_message_lines(const char* line1, const char* line2, const char* line3,
                       const char* line4, const char* line5, const char* line6, int statusLine);
int Show_message_lines_wide(const WCHAR* line1, const WCHAR* line2 = nullptr,
                            const WCHAR* line3 = nullptr, const WCHAR* line4 = nullptr,
                            const WCHAR* line5 = nullptr, const WCHAR* line6 = nullptr,
                            int statusLine = 0);
// Removes the message lines; the screen under them is drawn again.
void Clear_message_lines();

// --- Key tables, dialogs and scan entries ---------------------------------------
// The key-map files (keymap_files.h), the Keymap Editor (keymap_editor.h)
// and the key test (key_test.h): the entries the shell calls, declared here
// without the key tables' types (tests that include X11 have a KeyCode of
// their own).
void Load_keymap_files();
void Load_unicode_value_files();
void Open_keymap_editor(int emulation, int key);
void Open_key_test();
// The About sheet (about_dialog.cpp): the client's page, then the
// extensions' pages; returns when the sheet closes.
void ShowAboutDialog(HWND owner);
INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int CALLBACK AboutSheetCallback(HWND sheet, UINT event, LPARAM lParam);
// The modeless key dialog that is open (the Keymap Editor or the key test),
// to which the main loop gives its dialog-manager turn; null while none is.
HWND Keymap_editor_window();
// The scanner window's entries of scan data: a finished scan fetched from
// the scanner (posted to the main window as one record, message 9463), a
// record a library sends, and the shared scan block "QXScanPage%08X" of an
// outside scanner driver (the parameter its number; 0 when there is none).
void Scan_data_complete(int scanner, WPARAM wParam, LPARAM lParam);
void Scan_data_from_record(WPARAM wParam, LPARAM record);
int Scan_data_from_shared_block(WPARAM wParam, LPARAM parameter);
