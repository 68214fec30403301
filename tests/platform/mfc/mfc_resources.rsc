// The framework test program's own resources: the dialog the data
// exchange tests fill in and the string a format is loaded from.

language 0x0409

strings {
  300 "%1 and %2 both start session %3!d!."
}

dialog 200 {
  position 0 0 200 150
  caption "Exchange"
  font 8 "Tahoma"
  control 1001 "Edit" "" 8 8 100 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1002 "Edit" "" 8 24 100 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1003 "Button" "Secure" 8 40 100 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1004 "Button" "VT" 8 54 40 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON
  control 1005 "Button" "5250" 50 54 40 10 style WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON
  control 1006 "Button" "3270" 92 54 40 10 style WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON
  control 1007 "ComboBox" "" 8 68 100 60 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | CBS_DROPDOWNLIST
  control 1008 "ListBox" "" 8 84 100 30 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP
  control 1 "Button" "OK" 40 130 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 98 130 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
}

dialog 210 {
  position 0 0 160 80
  caption "Host"
  font 8 "Tahoma"
  control 1101 "Edit" "" 8 8 100 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
}

dialog 211 {
  position 0 0 160 80
  caption "Terminal"
  font 8 "Tahoma"
  control 1102 "Edit" "" 8 8 100 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
}

dialog 220 {
  position 0 0 270 130
  caption "Hosts"
  font 8 "Tahoma"
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  control 1000 "ListBox" "" 4 4 60 96 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LBS_NOTIFY
  control 1087 "Button" "Up" 4 104 20 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1026 "Static" "" 70 4 196 96 style WS_CHILD
  control 1 "Button" "OK" 156 110 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 212 110 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
}

dialog 212 {
  position 0 0 160 80
  caption "Web"
  font 8 "Tahoma"
  control 1103 "Edit" "" 8 8 140 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
}

// The faces of a bitmap button, and a menu.
bitmap 400 "arrow_up.bmp"
bitmap 401 "arrow_down.bmp"

menu 410 {
  popup "&File" {
    item 57600 "&New"
    separator
    item 57665 "E&xit"
  }
}

dialog 230 {
  position 0 0 200 100
  caption "Inserts"
  font 8 "Tahoma"
  control 1143 "SysListView32" "" 4 4 192 80 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS
}

// The notes document of the document framework's test program.
script "notes_resources.rsc"
