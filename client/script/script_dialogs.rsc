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

// Script capture's screen check: the texts of the screen, "row,column" and
// the text; a tap chooses or unchooses one. OK needs one chosen.
dialog IDD_CAPTURE_SCREEN_CHECK {
  position 0 0 150 140
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Screen Check"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Choose the texts that identify this screen:" 4 4 142 10
    style WS_CHILD | WS_VISIBLE
  control IDC_CAPTURE_SCREEN_TEXTS "ListBox" "" 4 16 142 100
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | 0x0800 | 0x0080  // LBS_EXTENDEDSEL, LBS_USETABSTOPS
  control IDOK "Button" "OK" 20 121 50 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON | WS_DISABLED
  control IDCANCEL "Button" "Cancel" 80 121 50 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

// Script capture's field settings for the field under the cursor: a scan
// prefix, com data, appending, the accepted data IDs and symbologies.
dialog IDD_CAPTURE_FIELD_SETTINGS {
  position 0 0 150 196
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Field Settings"
  font 8 "Tahoma"
  control IDC_CAPTURE_PREFIX_ON "Button" "Prefix scan data:" 4 4 70 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_CAPTURE_PREFIX_TEXT "Edit" "" 76 3 70 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_CAPTURE_COM_DATA "Button" "Com data field" 4 18 70 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_CAPTURE_APPEND_SCAN "Button" "Append scan data" 76 18 70 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 0xFFFF "Static" "Data IDs:" 4 32 60 10
    style WS_CHILD | WS_VISIBLE
  control IDC_CAPTURE_DATA_ID_TEXT "Edit" "" 4 43 70 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_CAPTURE_DATA_ID_ADD "Button" "Add" 4 58 34 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_CAPTURE_DATA_ID_REMOVE "Button" "Remove" 40 58 34 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_CAPTURE_DATA_ID_LIST "ListBox" "" 78 32 68 40
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY
  control 0xFFFF "Static" "Symbologies:" 4 78 60 10
    style WS_CHILD | WS_VISIBLE
  control IDC_CAPTURE_SYMBOLOGY_CHOICE "ComboBox" "" 4 89 70 80
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_CAPTURE_SYMBOLOGY_ADD "Button" "Add" 4 104 34 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_CAPTURE_SYMBOLOGY_REMOVE "Button" "Remove" 40 104 34 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_CAPTURE_SYMBOLOGY_LIST "ListBox" "" 78 78 68 56
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY
  control IDC_CAPTURE_AND_DATA_ID "Button" "Symbology and data ID" 4 140 140 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDOK "Button" "OK" 20 176 50 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 80 176 50 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}
