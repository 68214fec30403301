// The key dialogs of the client's resource module VUDidaduv.sbx (listed in
// resources/VUDidaduv.rsc): the key picker, the Keymap Editor and the key
// test. The editor and the key test lay themselves over the terminal
// window when they open, stretching with its width; see resources/README.md
// for the language.

include "client/runtime/resource_ids.h"

define IDOK 1
define IDCANCEL 2

language 0x0409

// The key picker: the key field takes every key; the button ends the
// dialog with what the field shows.
dialog IDD_KEY_PICKER {
  position 0 0 120 56
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Select Key"
  font 8 "Tahoma"
  control IDC_KEY_PICKER_PROMPT "Static" "Press the key with its modifier:" 4 4 112 10
    style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_KEY_PICKER_FIELD "Edit" "" 4 16 112 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_READONLY
  control IDCANCEL "Button" "OK" 35 36 50 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
}

dialog IDD_KEYMAP_EDITOR {
  position 0 0 130 160
  style WS_POPUP | WS_CAPTION | WS_SYSMENU
  caption "Keymap Editor"
  font 8 "Tahoma"
  control IDC_KEYMAP_EMULATION_LABEL "Static" "&Emulation Type:" 4 6 58 10
    style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_KEYMAP_EMULATION "ComboBox" "" 64 4 62 12
    style WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST
  control IDC_KEYMAP_KEY_LABEL "Static" "&Key to Map:" 4 22 58 10
    style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_KEYMAP_KEY_LIST "ComboBox" "" 64 20 62 12
    style WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST
  control IDC_KEYMAP_SHOW_ALL "Button" "&Show All Keys" 4 36 80 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_KEYMAP_MAP_KEY "Button" "&Map Key" 4 50 58 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_KEYMAP_UNDO "Button" "&Undo" 68 50 58 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_KEYMAP_TEXT "Edit" "" 4 68 122 70
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY
  control IDOK "Button" "OK" 4 142 58 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDCANCEL "Button" "Cancel" 68 142 58 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_KEY_TEST {
  position 0 0 130 150
  style WS_POPUP | WS_CAPTION | WS_SYSMENU
  caption "Key Test"
  font 8 "Tahoma"
  control IDC_KEYMAP_KEY_LIST "ComboBox" "" 4 4 122 12
    style WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST
  control IDC_KEY_TEST_TEST "Button" "&Test Key" 4 20 38 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_KEY_TEST_SKIP "Button" "&Skip Key" 46 20 38 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_KEYMAP_MAP_KEY "Button" "&Map Key" 88 20 38 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_KEYMAP_TEXT "Edit" "" 4 38 122 90
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY
  control IDCANCEL "Button" "Close" 46 132 38 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}
