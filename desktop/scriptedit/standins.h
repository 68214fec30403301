// Stand-ins for the parts of Quillet that are not built yet: the script
// text editor and its import (the .qxt dialog). Each tells once that its
// facility is not available yet and does nothing else.
#pragma once

#include "platform/windows.h"

// The Edit Script Text dialog's procedure: ends the dialog it is given (if
// any) with IDCANCEL.
INT_PTR Script_text_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Imports chosen .qxt files: none imported (0).
int Import_script_text_files(HWND owner);
