// The shell's message texts and the general text-input dialog of the
// client's resource module VUDidaduv.sbx. See README.md for the language.

include "client/runtime/dialog_ids.h"
include "shared/dialogs/input_dialog_ids.h"

define IDOK 1

language 0x0409

strings {
  IDS_ERROR_CAPTION "Error"
}

// The input dialog: a prompt, one edit control in use (the plain one or one
// of the three alternatives the caller's options choose) and OK. The dialog
// grows to fit a long prompt.
dialog IDD_INPUT_DIALOG {
  position 0 0 130 62
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Input"
  font 8 "Tahoma"
  control IDC_INPUT_PROMPT "Static" "" 6 6 118 18
    style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_INPUT_EDIT "Edit" "" 6 26 118 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_INPUT_EDIT_UPPER "Edit" "" 6 26 118 12
    style WS_CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_UPPERCASE
  control IDC_INPUT_EDIT_LOWER "Edit" "" 6 26 118 12
    style WS_CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_LOWERCASE
  control IDC_INPUT_EDIT_NUMBER "Edit" "" 6 26 118 12
    style WS_CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_NUMBER
  control IDOK "Button" "OK" 40 44 50 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
}
