// Brantome's dialogs the document's commands open.

include "desktop/kbdesign/kb_ids.h"

language 0x0409

dialog IDD_KB_NAME {
  position 0 0 186 62
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Keyboard"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Enter new keyboard name:" 7 7 120 10 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_KB_NAME "Edit" "" 7 20 110 13
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_UPPERCASE
  control 1 "Button" "OK" 129 7 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 129 24 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_KB_DELETE {
  position 0 0 236 104
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Deleting Keyboard"
  font 8 "Tahoma"
  control 0xFFFF "Static" "After this keyboard is deleted, the keys that referenced it should be:" 7 7 222 18
    style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_KB_DELETE_KEYS "Button" "&deleted." 14 28 150 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON
  control IDC_KB_EMPTY_KEYS "Button" "assigned an &empty value." 14 42 150 10
    style WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON
  control IDC_KB_ASSIGN_KEYS "Button" "assigned to this &keyboard:" 14 56 110 10
    style WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON
  control IDC_KB_TARGET "ComboBox" "" 126 54 100 80
    style WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | WS_GROUP | CBS_DROPDOWNLIST
  control 1 "Button" "OK" 122 84 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 179 84 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}
