// The passwords the configuration sets for configuration screens and exit,
// asked in the password dialog (template 3004 of the resource module).
#pragma once

#include "platform/windows.h"

constexpr int kPasswordAdvancedConfig = 0;
constexpr int kPasswordTerminalConfig = 1;
constexpr int kPasswordExit = 2;
constexpr int kPasswordCurrentConfig = 3;
// A correct entry of kinds 0, 1 and 3 is not asked again for this long.
constexpr DWORD kPasswordRememberedMs = 900000;

// 1 when the action may go on (no password set, the kind's password given
// less than 15 minutes ago, or the right one entered, in any letter case),
// 0 after a wrong entry (with a message box) or a cancel. The prompt
// replaces the kind's default; the password text is used only for kinds
// other than 0-3.
int Prompt_for_password(HWND owner, int kind, const WCHAR* prompt, const char* password);
// The dialog procedure of the password dialog: the prompt into control
// 1140; OK with an empty entry ends as Cancel.
INT_PTR Password_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Test control: no correct entry remembered.
void Reset_password_memory();
