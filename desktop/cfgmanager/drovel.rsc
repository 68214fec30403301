// What Drovel keeps in its own module: the language selection dialog,
// which runs before any language bundle is loaded, the maker's item
// setup, option list and help dialogs, and the Advanced menu.
define IDOK 1
define IDCANCEL 2
define CBS_DROPDOWNLIST 0x0003
define IDC_STATIC 0xFFFF
define BOX WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN
define FIELD WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
define CHECK WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
define PUSH WS_CHILD | WS_VISIBLE | WS_TABSTOP

dialog 156 {
  position 0 0 180 64
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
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

// An item's definition.
dialog 131 {
  position 0 0 300 168
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Item Setup"
  font 8 "Tahoma"
  control IDC_STATIC "Static" "Command:" 8 10 44 10
  control 1010 "Edit" "" 56 8 36 12 style FIELD
  control IDC_STATIC "Static" "Subcommand:" 100 10 48 10
  control 1009 "Edit" "" 150 8 36 12 style FIELD
  control IDC_STATIC "Static" "Type:" 194 10 22 10
  control 1007 "ComboBox" "" 218 8 74 160 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_STATIC "Static" "Min:" 8 28 44 10
  control 1054 "Edit" "" 56 26 36 12 style FIELD
  control IDC_STATIC "Static" "Max:" 100 28 48 10
  control 1055 "Edit" "" 150 26 36 12 style FIELD
  control IDC_STATIC "Static" "Order:" 194 28 22 10
  control 1046 "Edit" "" 218 26 36 12 style FIELD
  control IDC_STATIC "Static" "Name:" 8 46 44 10
  control 1011 "Edit" "" 56 44 236 12 style FIELD
  control IDC_STATIC "Static" "Prompt:" 8 64 44 10
  control 1012 "Edit" "" 56 62 236 12 style FIELD
  control IDC_STATIC "Static" "Tree path:" 8 82 44 10
  control 1034 "ComboBox" "" 56 80 236 80
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL
  control IDC_STATIC "Static" "Scope:" 8 100 44 10
  control 1045 "Edit" "" 56 98 236 12 style FIELD
  control 1048 "Button" "Hi&dden" 56 118 60 10 style CHECK
  control 1065 "Button" "Re&quired" 120 118 60 10 style CHECK
  control 1049 "Button" "&Multiple Entries" 184 118 90 10 style CHECK
  control 1052 "Button" "&List" 8 146 54 14 style PUSH
  control 1051 "Button" "Edit &Help" 66 146 54 14 style PUSH
  control IDOK "Button" "OK" 180 146 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 238 146 54 14 style PUSH
}

// An item's option list; the up-down moves the selected entry.
dialog 140 {
  position 0 0 250 170
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "List"
  font 8 "Tahoma"
  control 1057 "Edit" "" 8 8 170 12 style FIELD
  control 1029 "ListBox" "" 8 26 170 136
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT
  control 1031 "Button" "&Add" 186 8 56 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 1033 "Button" "&Remove" 186 26 56 14 style PUSH
  control 1068 "Button" "&Copy" 186 44 56 14 style PUSH
  control 1069 "Button" "&Paste" 186 62 56 14 style PUSH
  control IDC_STATIC "Static" "Order:" 186 84 30 10
  control 1047 "msctls_updown32" "" 218 80 12 20 style WS_CHILD | WS_VISIBLE
  control 1060 "Button" "&Done" 186 130 56 14 style PUSH
  control IDCANCEL "Button" "Cancel" 186 148 56 14 style PUSH
}

// An item's help.
dialog 155 {
  position 0 0 300 246
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
  caption "Help"
  font 8 "Tahoma"
  control IDC_STATIC "Static" "Title:" 8 10 50 10
  control 1074 "Edit" "" 62 8 230 12 style FIELD
  control IDC_STATIC "Static" "Body:" 8 26 50 10
  control 1075 "Edit" "" 62 24 230 50 style BOX
  control IDC_STATIC "Static" "Options:" 8 80 50 10
  control 1077 "Edit" "" 62 78 230 36 style BOX
  control IDC_STATIC "Static" "Example(s):" 8 120 50 10
  control 1076 "Edit" "" 62 118 230 36 style BOX
  control IDC_STATIC "Static" "Reference:" 8 162 50 10
  control 1078 "Edit" "" 62 160 230 12 style FIELD
  control IDC_STATIC "Static" "Range:" 8 178 50 10
  control 1079 "Edit" "" 62 176 230 12 style FIELD
  control IDC_STATIC "Static" "Default:" 8 194 50 10
  control 1080 "Edit" "" 62 192 230 12 style FIELD
  control IDC_STATIC "Static" "Copyright:" 8 210 50 10
  control 1081 "Edit" "" 62 208 230 12 style FIELD
  control IDOK "Button" "OK" 180 226 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 238 226 54 14 style PUSH
}
