// What the threaded message box and input dialog share: recognising the
// window they opened and looking for it while the caller's thread keeps
// handling its messages.
#pragma once

#include "client/runtime/message_box.h"

// A dialog window ("#32770" or "Dialog") whose title (read up to 100
// characters) is `title`.
bool Is_async_dialog_window(HWND window, const WCHAR* title);

// Brings the owner forward when neither it nor the main window (nor a child
// of either) is in front, then looks for the dialog up to 20 times, 50 ms
// apart, handling pending messages around each wait; the window found goes
// into the record. Stops early when the dialog's thread has ended.
void Find_async_window(HWND owner, const WCHAR* title, AsyncDialogResult* record, HANDLE thread);
