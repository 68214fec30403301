// The scripting engine's dialogs in the client's resource module
// VUDidaduv.sbx (listed in resources/VUDidaduv.rsc). See resources/README.md
// for the language.

include "client/shell/resource_ids.h"

define IDOK 1
define IDCANCEL 2

language 0x0409

// The chooser of the Scripting menu: the scripts that may start now, by
// name; a double click chooses as OK does.
dialog IDD_MENU_SCRIPT {
  position 0 0 130 110
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Run Script"
  font 8 "Tahoma"
  control IDC_MENU_SCRIPT_LIST "ListBox" "" 4 4 122 82
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY
  control IDOK "Button" "OK" 10 91 50 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 70 91 50 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}
