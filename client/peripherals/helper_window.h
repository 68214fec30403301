// The hidden windows through which a peripheral's own threads (or its
// library's) reach the main thread: a popup of 100 x 100 at 0,0 of a class
// registered once per process, owned by the thread that makes it.
#pragma once

#include "platform/windows.h"

// Null when the window cannot be made.
HWND Create_helper_window(const WCHAR* className, const WCHAR* windowName, WNDPROC procedure);
