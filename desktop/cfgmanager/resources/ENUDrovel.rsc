// Drovel's English language bundle ENUDrovel.dll: the main menu and its keys, the About
// box, the value dialogs, the find dialog, the maker-mode password dialog
// and the texts the program shows by number. Compiled by qxrc into an x86
// resource-only module (resources/README.md has the language).

define IDOK 1
define IDCANCEL 2
define IDC_STATIC 0xFFFF

language 0x0409

strings {
  57344 "Drovel"
  61448 "Access granted. The item commands are in the Edit menu, and every save writes the item catalogue too."
  61449 "The password is not correct."
  61450 "The configuration is larger than 99999 bytes and cannot be saved. Remove some values and save again."
  61451 "The item catalogue or the defaults file could not be read."
  61452 "Delete the item %1 and its values?"
  61453 "The value is not a number of the allowed size."
  61454 "A macro begins with four hex digits and a colon."
  61455 "Enter an even number of hex digits."
  61456 "Enter a value from %1!d! to %2!d!."
  61458 "Enter from %1!d! to %2!d! bytes."
  61459 "A backslash in a macro is followed by a second backslash or by four hex digits."
  61460 "Clear the default value? Yes clears it, No edits it."
  61461 "Nothing matches %1."
  61462 "Enter from %1!d! to %2!d! numbers."
  61464 "Enter from %1!d! to %2!d! characters."
  61465 "&Add Value"
  61466 "&Edit Value"
  61467 "&Remove Values"
  61470 "Scopes: "
  61471 "The item catalogue %1 could not be written and is kept as it was. The configuration itself is saved."
  61472 "A text of this type ends at its first zero byte: it cannot hold the character 00."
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
    item 32778 "&Enable Access..."
    separator
    item 57664 "&About Drovel..."
  }
}

accelerators 128 {
  "N" 57600 virtkey control
  "O" 57601 virtkey control
  "S" 57603 virtkey control
  "F" 57636 virtkey control
}

dialog 100 {
  position 0 0 200 60
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "About Drovel"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Drovel terminal configuration manager" 10 10 180 10
  control 0xFFFF "Static" "Copyright Quorvane" 10 24 180 10
  control IDOK "Button" "OK" 134 40 56 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
}

// Maker mode's password (field 1050); the label above its field, so that
// the text display shows it whole.
dialog 141 {
  position 0 0 180 62
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Enable Access"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Password:" 8 6 164 10
  control 1050 "Edit" "" 8 18 164 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD
  control IDOK "Button" "OK" 60 40 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 118 40 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
}

// A choice among an item's options (1061), or a typed value with the
// options offered (1073, ListOrScan).
dialog 147 {
  position 0 0 220 78
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Value"
  font 8 "Tahoma"
  control 1056 "Static" "" 8 8 204 18
  control 1061 "ComboBox" "" 8 30 204 100 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 1073 "ComboBox" "" 8 30 204 100
    style WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL
  control IDOK "Button" "OK" 100 56 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 158 56 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
}

// Free entry of a value (1067).
dialog 151 {
  position 0 0 220 78
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Value"
  font 8 "Tahoma"
  control 1056 "Static" "" 8 8 204 18
  control 1067 "Edit" "" 8 30 204 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1090 "Static" "" 8 44 204 10
  control IDOK "Button" "OK" 100 56 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 158 56 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
}

// Find, modeless: the text (1070), also the help (1072), find next (1071).
// The label stands above its field and the check box below the buttons, so
// that each keeps its row whole where a cell is wider than a letter (the
// text display).
dialog 152 {
  position 0 0 230 66
  caption "Find"
  font 8 "Tahoma"
  control IDC_STATIC "Static" "Fi&nd what:" 8 8 156 10
  control 1070 "Edit" "" 8 26 156 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1072 "Button" "Search the &help too" 8 48 156 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1071 "Button" "&Find Next" 170 8 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Close" 170 26 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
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
