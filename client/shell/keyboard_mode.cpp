/*
 * Defines the shared keyboard mode, which starts as kKeyboardModeEmulation.
 */
#include "client/shell/keyboard_mode.h"

int32_t g_nKeyboardMode = kKeyboardModeEmulation;
