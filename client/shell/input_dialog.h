// The general text-input dialog (template 3005 of the resource module):
// a prompt, an edit control with length limits, an optional password
// mask, alternative edit styles and a numeric range check.
#pragma once

#include "client/shell/message_box.h"
#include "platform/windows.h"

// Option bits.
constexpr UINT kInputPassword = 0x1;  // each character shown as '*'
constexpr UINT kInputAlternative1 = 0x2;  // edit control 1228 instead of 1161
constexpr UINT kInputAlternative2 = 0x4;  // edit control 1229
constexpr UINT kInputNumber = 0x8;  // edit control 1230, and the range check

// The record behind one input dialog; kept in the window property
// "InputDlgData" while the dialog exists.
struct InputDialogData {
  HWND owner;
  const WCHAR* prompt;
  const WCHAR* title;
  WCHAR* value;  // holds maximumLength + 1 characters
  UINT minimumLength;
  UINT maximumLength;
  UINT options;
  INT rangeMinimum;
  INT rangeMaximum;
  UINT editControlId;
};

// 1 when a value was accepted (and is in `value`), 0 otherwise.
int Show_input_dialog(HWND owner, const WCHAR* prompt, const WCHAR* title, WCHAR* value,
                      UINT minimumLength, UINT maximumLength, UINT options, INT rangeMinimum,
                      INT rangeMaximum);
int Show_input_dialog_default(HWND owner, const WCHAR* prompt, const WCHAR* title, WCHAR* value,
                              UINT maximumLength);
int Show_input_dialog_opts(HWND owner, const WCHAR* prompt, const WCHAR* title, WCHAR* value,
                           UINT minimumLength, UINT maximumLength, UINT options);
INT_PTR Input_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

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
