// The shell's dialogs in the client's resource module VUDidaduv.sbx
// (listed in resources/VUDidaduv.rsc). See resources/README.md for the
// language.

include "client/runtime/resource_ids.h"

define IDOK 1

language 0x0409

// The scripts running in the sessions, one row each; the dialog is sized
// to the work area when it opens and lays its controls out itself.
dialog IDD_RUNNING_SCRIPTS {
  position 0 0 160 130
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Running Scripts"
  font 8 "Tahoma"
  control IDC_RUNNING_SCRIPTS_LIST "SysListView32" "" 4 4 152 100
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS
  control IDOK "Button" "OK" 12 110 60 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDC_RUNNING_SCRIPTS_CANCEL "Button" "Cancel Script(s)" 88 110 60 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON
}
