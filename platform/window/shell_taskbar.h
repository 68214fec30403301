// The device shell's taskbar: a window of class "HHTaskBar" across the
// bottom of the screen (26 pixels high) with a tray child of class
// "HHTrayWnd", on a thread of its own that pumps its messages; the work
// area ends above it. A device program shown by the sdl display gets it
// with its first top-level window when QX_SHELL_TASKBAR is 1 (the device
// model with a taskbar); tests start it themselves. Programs
// find it by its class, and the device library covers it with its own bar.
#pragma once

#include "platform/core/wintypes.h"

namespace qx::window {

constexpr int kShellTaskbarHeight = 26;

// Starts it once per process (later calls answer the same window); null
// when the window could not be made.
HWND StartShellTaskbar();
// The taskbar window, or null while none runs.
HWND ShellTaskbar();
// Ends its thread and gives the work area back (tests).
void StopShellTaskbar();
// Called for every top-level window a program makes: starts the taskbar
// when QX_SHELL_TASKBAR is 1, the program is the device's and the display
// shows windows.
void StartShellTaskbarWhereShown();

}  // namespace qx::window
