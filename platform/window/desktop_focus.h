// A program of the desktop outside the device (the sdl display's window
// lost the desktop's focus to it) holds the device's foreground: the
// foreground window is then a window of no process of the device, which
// the device's programs cannot use but see as someone else's.
#pragma once

#include "platform/core/wintypes.h"

namespace qx::window {
// Set by the sdl display on losing and regaining the desktop's focus; a
// program that takes the foreground itself ends it too.
void SetDesktopProgramInFront(bool inFront);
bool DesktopProgramInFront();
// The foreground window while a desktop program is in front.
HWND DesktopProgramWindow();
}  // namespace qx::window
