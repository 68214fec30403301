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
  61450 "The configuration is larger than 99999 bytes and cannot be saved. Remove some values and save again."
  61451 "The item catalogue or the defaults file could not be read."
  61453 "The value is not a number of the allowed size."
  61454 "A macro begins with four hex digits and a colon."
  61455 "Enter an even number of hex digits."
  61456 "Enter a value from %1!d! to %2!d!."
  61458 "Enter from %1!d! to %2!d! bytes."
  61459 "A backslash in a macro is followed by a second backslash or by four hex digits."
  61461 "Nothing matches %1."
  61462 "Enter from %1!d! to %2!d! numbers."
  61464 "Enter from %1!d! to %2!d! characters."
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
    item 32795 "&Add Value"
    item 32796 "&Edit Value"
    item 32797 "&Remove Values"
    separator
    item 57636 "&Find...\tCtrl+F"
  }
  popup "&View" {
    item 32808 "&Folders"
    item 32781 "Show &Scopes"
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

bitmap 128 "drovel_toolbar.bmp"
toolbar 128 16 15 {
  button 57600
  button 57601
  button 57603
  separator
  button 57636
  separator
  button 57664
}

// The six images of the settings tree.
bitmap 150 "drovel_tree.bmp"
