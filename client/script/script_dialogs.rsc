// The scripting engine's dialogs in the client's resource module
// VUDidaduv.sbx (listed in resources/VUDidaduv.rsc). See resources/README.md
// for the language.

include "client/runtime/resource_ids.h"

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
// the text; a tap chooses or unchooses one. OK needs one chosen. Sized for
// the device's 240-pixel-wide screen.
dialog IDD_CAPTURE_SCREEN_CHECK {
  position 0 0 136 140
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Screen Check"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Mark the texts that identify this screen (tap them, or Down), then OK:" 4 2 128 18
    style WS_CHILD | WS_VISIBLE
  control IDC_CAPTURE_SCREEN_TEXTS "ListBox" "" 4 22 128 94
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | 0x0800 | 0x0080  // LBS_EXTENDEDSEL, LBS_USETABSTOPS
  control IDOK "Button" "OK" 14 121 50 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON | WS_DISABLED
  control IDCANCEL "Button" "Cancel" 72 121 50 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

// Script capture's field settings for the field under the cursor: a scan
// prefix, com data, appending, the accepted data IDs and symbologies. It
// stays at the top of the screen, above the input panel it types with.
dialog IDD_CAPTURE_FIELD_SETTINGS {
  position 0 0 136 128
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Field Settings"
  font 8 "Tahoma"
  control IDC_CAPTURE_PREFIX_ON "Button" "Prefix" 4 3 34 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_CAPTURE_PREFIX_TEXT "Edit" "" 40 2 92 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_CAPTURE_COM_DATA "Button" "Com data" 4 16 56 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_CAPTURE_APPEND_SCAN "Button" "Append scan" 62 16 70 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_CAPTURE_DATA_ID_TEXT "Edit" "" 4 28 54 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_CAPTURE_DATA_ID_ADD "Button" "Add" 60 28 34 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_CAPTURE_DATA_ID_REMOVE "Button" "Remove" 96 28 36 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_CAPTURE_DATA_ID_LIST "ListBox" "" 4 42 128 20
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY
  control IDC_CAPTURE_SYMBOLOGY_CHOICE "ComboBox" "" 4 64 54 80
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_CAPTURE_SYMBOLOGY_ADD "Button" "Add" 60 64 34 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_CAPTURE_SYMBOLOGY_REMOVE "Button" "Remove" 96 64 36 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_CAPTURE_SYMBOLOGY_LIST "ListBox" "" 4 78 128 20
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY
  control IDC_CAPTURE_AND_DATA_ID "Button" "Symbology and data ID" 4 100 128 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDOK "Button" "OK" 14 112 50 13
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 72 112 50 13
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}
