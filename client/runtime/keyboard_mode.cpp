/*
 * Holds the shared keyboard choice, which starts at kKeyboardModeEmulation.
 */
#include "client/runtime/keyboard_mode.h"

int32_t g_nKeyboardMode = kKeyboardModeEmulation;
