// The general text-input dialog (template 3005, "Input Data"): a prompt,
// an edit control with length limits, an optional password mask and
// alternative edit styles. Its procedure is shared by the client (which
// adds the soft input panel, the numeric range check and the threaded
// forms, client/runtime/input_dialog.h) and the desktop script editor.
#pragma once

#include "platform/windows.h"
#include "shared/dialogs/input_dialog_ids.h"

// Option bits.
constexpr UINT kInputPassword = 0x1;      // each character shown as '*'
constexpr UINT kInputAlternative1 = 0x2;  // edit control 1228 instead of 1161
constexpr UINT kInputAlternative2 = 0x4;  // edit control 1229
constexpr UINT kInputNumber = 0x8;        // edit control 1230, and the range check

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

INT_PTR Input_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// How the dialog is placed when it opens: the program's own rule (the
// client centres over its terminal window); without one, centred on the
// work area.
void Set_input_dialog_centering(BOOL (*center)(HWND dialog, HWND owner));

// Size of a text in a control's font, wrapped to `limit` pixels: lines
// break at line feeds and wrap at blanks; a line without a blank wider than
// the limit counts as ceil(width / limit) lines of the limit's width.
SIZE Measure_dialog_text(HWND control, const WCHAR* text, int limit);

// Runs the dialog from the module's template 3005 over the record: 1 when
// a value of at least the minimum length was accepted (it is in `value`),
// 0 otherwise.
int Run_input_dialog(HINSTANCE module, InputDialogData& data);
