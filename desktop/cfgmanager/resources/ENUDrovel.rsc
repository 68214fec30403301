// Drovel's English language bundle ENUDrovel.dll: the main menu, the About
// box, the maker-mode password dialog and the texts the program shows by
// number. Compiled by qxrc into an x86 resource-only module
// (resources/README.md has the language). Further dialogs and texts join
// as the program grows.

define IDOK 1
define IDCANCEL 2

language 0x0409

strings {
  57344 "Drovel"
  61465 "&Add Value"
  61466 "&Edit Value"
  61467 "&Remove Values"
  61470 "Scopes: "
}

menu 128 {
  popup "&File" {
    item 57600 "&New\tCtrl+N"
    item 57601 "&Open...\tCtrl+O"
    item 57603 "&Save\tCtrl+S"
    item 57604 "Save &As..."
    separator
    item 57665 "E&xit"
  }
  popup "&Edit" {
    item 57636 "&Find...\tCtrl+F"
  }
  popup "&Help" {
    item 57664 "&About Drovel..."
  }
}

dialog 100 {
  position 0 0 200 60
  caption "About Drovel"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Drovel terminal configuration manager" 10 10 180 10
  control 0xFFFF "Static" "Copyright Quorvane" 10 24 180 10
  control IDOK "Button" "OK" 134 40 56 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
}

// Maker mode's password (field 1050).
dialog 141 {
  position 0 0 180 56
  caption "Enable Access"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Password:" 8 10 44 10
  control 1050 "Edit" "" 54 8 118 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD
  control IDOK "Button" "OK" 60 34 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 118 34 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
}
