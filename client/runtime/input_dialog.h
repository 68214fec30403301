// The client's text-input dialog (template 3005 of the resource module,
// its procedure in shared/dialogs/input_dialog.h): with the soft input
// panel shown while it is open, a numeric range check, and the forms that
// run on a thread of their own.
#pragma once

#include "client/runtime/message_box.h"
#include "platform/windows.h"
#include "shared/dialogs/input_dialog.h"

// 1 when a value was accepted (and is in `value`), 0 otherwise.
int Show_input_dialog(HWND owner, const WCHAR* prompt, const WCHAR* title, WCHAR* value,
                      UINT minimumLength, UINT maximumLength, UINT options, INT rangeMinimum,
                      INT rangeMaximum);
int Show_input_dialog_default(HWND owner, const WCHAR* prompt, const WCHAR* title, WCHAR* value,
                              UINT maximumLength);
int Show_input_dialog_opts(HWND owner, const WCHAR* prompt, const WCHAR* title, WCHAR* value,
                           UINT minimumLength, UINT maximumLength, UINT options);

// The input dialog on a thread of its own; the record's value buffer holds
// the initial value copied in and receives the entered one. 1 when started.
int Start_input_dialog_thread(HWND owner, const WCHAR* prompt, const WCHAR* title,
                              const WCHAR* initialValue, UINT minimumLength, UINT maximumLength,
                              UINT options, AsyncDialogResult* record, INT rangeMinimum,
                              INT rangeMaximum);
int Start_input_dialog_thread_ex(HWND owner, const WCHAR* prompt, const WCHAR* title,
                                 const WCHAR* initialValue, UINT minimumLength,
                                 UINT maximumLength, UINT options, INT rangeMinimum,
                                 INT rangeMaximum, AsyncDialogResult* record);
