// The key steps of the full-screen modes (diagnostics, host test mode's
// access code, the login options menu) and the test statistics. Each key
// step answers 0 when its mode has finished.
#pragma once

int Diagnostics_key();
int Test_mode_password_key();
int Login_options_menu_key();
void Show_login_options_menu();
void Show_test_mode_statistics();
