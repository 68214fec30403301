// The browser commands of the menus and the on-screen buttons, and the
// client's modifier state as the browser hosts see it.
#pragma once

#include "platform/windows.h"

// WebConnectionUpdateMenu (web_connections.h) is defined here too.
// The context menu (menu 281) right-aligned at (x, y); its command goes to
// the main window. Nothing while the session monitor controls the device
// or while one is open.
void WebConnectionShowContextMenu(int session, int x, int y);
// A command of an on-screen button (43000-43999) of the session: 1 when a
// button with a callback has it (the callback is not called while the
// session monitor controls the device, unless `source` is -1), else 0.
int DispatchWebMenuCommand(int session, int command, int source);
// Ctrl, Alt and Shift: each set when its held or latched bit is.
void GetModifierKeyState(int* ctrl, int* alt, int* shift);
// Sets exactly the modifiers asked for, as held.
void SetModifierKeyState(int ctrl, int alt, int shift);
