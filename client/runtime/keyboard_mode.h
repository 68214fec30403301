// Which on-screen keyboard the user chose.
#pragma once

#include "platform/windows.h"

constexpr int kKeyboardModeEmulation = 0;
constexpr int kKeyboardModeNumeric = 1;
constexpr int kKeyboardModeInputPanel = 2;

extern int32_t g_nKeyboardMode;
