// Stand-in for the part of Quillet that is not built yet: the script text
// editor (the .qxt dialog). It tells once that it is not available yet and
// does nothing else.
#pragma once

#include "platform/windows.h"

// The Edit Script Text dialog's procedure: ends the dialog it is given (if
// any) with IDCANCEL.
INT_PTR Script_text_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
