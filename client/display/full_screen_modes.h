// The key steps of the full-screen modes (diagnostics, host test mode's
// access code, the login options menu) and the test statistics. Each key
// step answers 0 when its mode has finished.
#pragma once

// Opens the diagnostics screens (full-screen mode 1) and leaves them.
void Enter_diagnostics();
void Exit_diagnostics();
int Diagnostics_key();
// Asks for host test mode's access code (full-screen mode 4).
void Prompt_test_mode(int flag);
int Test_mode_password_key();
int Login_options_menu_key();
void Show_login_options_menu();
void Show_test_mode_statistics();
