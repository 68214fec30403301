// What Drovel keeps in its own module: the language selection dialog,
// which runs before any language bundle is loaded, and the Advanced menu.
define IDOK 1
define IDCANCEL 2
define CBS_DROPDOWNLIST 0x0003

dialog 156 {
  position 0 0 180 64
  caption "Language Selection"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Select language:" 8 10 64 10
  control 1082 "ComboBox" "" 76 8 96 120 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDOK "Button" "OK" 62 42 52 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 120 42 52 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
}

menu 154 {
  popup "&Advanced" {
    item 32778 "&EnableAccess"
    item 32812 "&SaveCSV"
  }
}
