// What the scripts decide about keys: hot keys that start scripts, and
// sessions whose keyboard a script has disabled.
#pragma once

#include "platform/windows.h"

// 1 when a script took the key (modifier: 18 Alt, 17 Ctrl, 16 Shift, 0).
int Start_hot_key_scripts(int session, WORD key, BYTE modifier);
// Set by a script that disables a session's keyboard (sessions 0-3).
extern BYTE g_abKeyboardDisabledByScripts[4];
// Non-zero while a script keeps the session's keyboard disabled.
int Keyboard_disabled_by_scripts(int session);
