// The password dialog of the client's resource module VUDidaduv.sbx: the
// prompt, the masked entry, OK and Cancel. See README.md for the language.

include "client/net/password_ids.h"

define IDOK 1
define IDCANCEL 2

language 0x0409

dialog IDD_PASSWORD_DIALOG {
  position 0 0 130 62
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Password"
  font 8 "Tahoma"
  control IDC_PASSWORD_PROMPT "Static" "Input Password:" 6 6 118 18
    style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_PASSWORD_EDIT "Edit" "" 6 26 118 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD
  control IDOK "Button" "OK" 12 44 50 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 68 44 50 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP
}
