// The full-screen modes of the terminal screen: the program diagnostics
// (full-screen mode 1), host test mode's dialogue (mode 4) and the
// emulation configuration menu (mode 5). Each key step answers 0 when its
// mode has finished.
#pragma once

#include "platform/windows.h"

// Program diagnostics (diagnostics.cpp).
void Enter_diagnostics();
void Exit_diagnostics();
int Diagnostics_key();
void Show_diagnostics_menu();
int Diagnostics_menu_key();
// State 3 (keyboard test) or 5 (Windows keyboard test).
void Show_keyboard_test(int state);
int Keyboard_test_key();
int Windows_keyboard_test_key();
void Show_scan_test();
int Scan_test_data();
// The line shown for a symbology code.
const char* Barcode_type_name(int code);

// Host test mode (host_test_mode.cpp): the dialogue asks "Enter test
// mode? ", the access code, the strings, cycles and dwell times, then the
// runtime runs the test until the statistics end it.
void Prompt_test_mode(int flag);
int Test_mode_password_key();
void Test_mode_password_prompt(WORD key);
void Enter_test_strings(WORD key);
void Enter_test_data(WORD key);
void Choose_test_cycles(WORD key);
void Enter_dwell_times(WORD key);
void Show_test_mode_start(WORD key);
void Show_test_mode_statistics();
void Reset_test_mode();

// The emulation configuration menu (login_options_menu.cpp): the login
// values of TERMINFO.DAT.
void Show_login_options_menu();
void Show_emulation_config_menu();
int Login_options_menu_key();

// Test control: each mode closed, without touching the screen.
void Reset_diagnostics();
void Reset_test_mode_dialogue();
void Reset_login_options_menu();
