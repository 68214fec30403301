// The passwords the configuration sets for configuration screens and exit.
#pragma once

#include "platform/windows.h"

constexpr int kPasswordAdvancedConfig = 0;
constexpr int kPasswordTerminalConfig = 1;
constexpr int kPasswordExit = 2;
constexpr int kPasswordCurrentConfig = 3;

// 1 when the action may go on (no password set, or the right one entered),
// 0 after a wrong entry or a cancel. The prompt replaces the kind's default;
// the password text is used only for kinds other than 0-3.
int Prompt_for_password(HWND owner, int kind, const WCHAR* prompt, const char* password);
