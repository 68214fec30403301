// The shell's full-screen switches of a top-level window: the taskbar, the
// input panel button and the Start icon. The state is kept per window for
// the displays and the test control; the desktop draws no such buttons.
#pragma once

#include "platform/core/wintypes.h"

#define SHFS_SHOWTASKBAR 0x0001u
#define SHFS_HIDETASKBAR 0x0002u
#define SHFS_SHOWSIPBUTTON 0x0004u
#define SHFS_HIDESIPBUTTON 0x0008u
#define SHFS_SHOWSTARTICON 0x0010u
#define SHFS_HIDESTARTICON 0x0020u

BOOL SHFullScreen(HWND window, DWORD state);

namespace qx::window {
// Test control: whether the window's input panel button shows (true until
// hidden).
bool SipButtonShown(HWND window);
}  // namespace qx::window
