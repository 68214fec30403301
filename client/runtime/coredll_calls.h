// Functions of the device's core library that a device may lack, bound by
// name from "coredll.dll" on first use; each does nothing without it.
#pragma once
#include "platform/windows.h"
// Tells the window system to read its settings again (2: the keyboard's
// repeat rate).
void Notify_win_user_system(DWORD what);
// Tells the audio system to read its volume and click settings again.
void Audio_update_from_registry();
