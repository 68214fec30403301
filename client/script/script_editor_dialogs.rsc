// The on-device script editor's dialogs in the client's resource module
// VUDidaduv.sbx (listed in resources/VUDidaduv.rsc): the script list, the
// pages of the script sheet and of the action and argument editors, and
// the variable and parameter dialogs. The numbers are those the editor's
// code (shared/script/script_editor.h and its pages) uses.

define IDOK 1
define IDCANCEL 2
define STATIC 0xFFFF
define LIST_MULTIPLE 0x0800          // LBS_EXTENDEDSEL
define TREE_STYLE 0x0007             // TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT
define BUTTON WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
define CHECK WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
define RADIO WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON
define DROPLIST WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
define EDIT WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
// A description a person reads whole: wrapped to the control, scrolled (bar,
// wheel) when it is longer than the room; no tab stop, as a static has none.
define DESCRIPTION WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY
// An action's description, which can be longer than the room: Tab reaches
// it, so that the arrows and Page Down read on with keys alone.
define ACTION_DESCRIPTION DESCRIPTION | WS_TABSTOP
define LIST WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT
define PAGE WS_CHILD | WS_CAPTION

language 0x0409

// The script list: the loaded scripts, one line each.
dialog 227 {
  position 0 0 130 150
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Scripts"
  font 8 "Tahoma"
  control 1207 "ListBox" "" 4 4 122 94 style LIST | LIST_MULTIPLE
  control 1392 "SysTreeView32" "" 4 4 122 94
    style WS_CHILD | WS_BORDER | WS_TABSTOP | TREE_STYLE
  control 1405 "Button" "List view" 4 100 80 10 style CHECK
  control 1008 "Button" "&Edit" 4 113 38 14 style BUTTON
  control 1007 "Button" "&Add" 46 113 38 14 style BUTTON
  control 1012 "Button" "&Delete" 88 113 38 14 style BUTTON
  control 1013 "Button" "&Import" 4 131 29 14 style BUTTON
  control 1014 "Button" "E&xport" 35 131 29 14 style BUTTON
  control 1011 "Button" "D&one" 66 131 29 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 97 131 29 14 style BUTTON
}

dialog 228 {
  position 0 0 130 100
  style PAGE
  caption "General"
  font 8 "Tahoma"
  control STATIC "Static" "Script name:" 4 4 122 10
  control 1208 "Edit" "" 4 14 122 10 style EDIT
}

dialog 237 {
  position 0 0 130 100
  style PAGE
  caption "Activation"
  font 8 "Tahoma"
  control 1215 "Button" "Select from Menu" 4 4 122 10 style CHECK
  control 1219 "Button" "Called from Another Script" 4 12 122 10 style CHECK
  control 1217 "Button" "On Key Combination" 4 21 122 10 style CHECK
  control 1220 "ComboBox" "" 14 31 50 46 style DROPLIST
  control STATIC "Static" "Key:" 68 32 18 10
  control 1221 "Edit" "" 88 31 24 10 style EDIT | ES_UPPERCASE
  control 1216 "Button" "When Session Connects" 4 43 122 10 style CHECK
  control 1231 "Button" "On Barcode, MSR or RFID Scan" 4 53 122 10 style CHECK
  control STATIC "Static" "Scan String:" 14 62 46 10
  control 1232 "ComboBox" "" 62 61 64 46 style DROPLIST
  control STATIC "Static" "Scan Type:" 14 74 46 10
  control 1233 "ComboBox" "" 62 72 64 46 style DROPLIST
  control 1218 "Button" "On Screen Update" 4 86 122 10 style CHECK
}

dialog 221 {
  position 0 0 130 100
  style PAGE
  caption "Actions"
  font 8 "Tahoma"
  control 1184 "ListBox" "" 4 4 122 63 style LIST
  control 1008 "Button" "&Edit" 4 69 39 10 style BUTTON
  control 1183 "Button" "&Insert" 45 69 39 10 style BUTTON
  control 1007 "Button" "Insert &Blank" 86 69 40 10 style BUTTON
  control 1012 "Button" "&Delete" 4 80 39 10 style BUTTON
  control 1009 "Button" "Move &Up" 45 80 39 10 style BUTTON
  control 1010 "Button" "Move Do&wn" 86 80 40 10 style BUTTON
  control 1011 "Button" "E&xpand All" 4 90 60 10 style BUTTON
}

// The Parameters and the three variable pages; the sheet names each.
dialog 226 {
  position 0 0 130 100
  style PAGE
  caption "Variables"
  font 8 "Tahoma"
  control 1205 "Edit" "" 4 2 122 34 style DESCRIPTION
  control 1206 "ListBox" "" 4 38 122 37 style LIST
  control 1008 "Button" "&Edit" 4 77 39 10 style BUTTON
  control 1183 "Button" "&Add" 45 77 39 10 style BUTTON
  control 1012 "Button" "&Delete" 86 77 40 10 style BUTTON
  control 1009 "Button" "Move &Up" 4 89 60 10 style BUTTON
  control 1010 "Button" "Move Do&wn" 66 89 60 10 style BUTTON
}

dialog 232 {
  position 0 0 130 100
  style PAGE
  caption "Host Profiles"
  font 8 "Tahoma"
  control STATIC "Static" "Run only with these host profiles (none: any):" 4 2 122 14
  control 1214 "ListBox" "" 4 17 122 66 style LIST
  control 1007 "Button" "&Add" 4 86 58 11 style BUTTON
  control 1012 "Button" "&Delete" 68 86 58 11 style BUTTON
}

dialog 222 {
  position 0 0 130 100
  style PAGE
  caption "Edit Action"
  font 8 "Tahoma"
  control STATIC "Static" "Action:" 4 2 122 8
  control 1185 "ComboBox" "" 4 10 122 69 style DROPLIST
  control 1205 "Edit" "" 4 24 122 42 style ACTION_DESCRIPTION
  control STATIC "Static" "Assign the result to:" 4 68 122 8
  control 1196 "ComboBox" "" 4 76 122 46 style DROPLIST
  control 1183 "Button" "Add &Variable" 66 89 60 11 style BUTTON
}

// The value pages keep the script sheet's height, so that their OK and
// Cancel stay above the soft input panel they show; Add Variable sits
// beside its list and Edit Action Values beside its radio button to leave
// the description room.
dialog 223 {
  position 0 0 130 100
  style PAGE
  caption "String Value"
  font 8 "Tahoma"
  control 1197 "Button" "&Constant String:" 4 1 122 9 style RADIO
  control 1198 "Edit" "" 14 10 112 12 style EDIT
  control 1199 "Button" "&Variable:" 4 24 122 9 style RADIO
  control 1200 "ComboBox" "" 14 33 60 46 style DROPLIST
  control 1007 "Button" "Add Variable" 76 33 50 12 style BUTTON
  control 1201 "Button" "&Action:" 4 47 50 9 style RADIO
  control 1202 "Button" "Edit Action Values" 56 46 70 10 style BUTTON
  control 1185 "ComboBox" "" 14 57 112 46 style DROPLIST
  control 1203 "Edit" "" 4 71 122 29 style ACTION_DESCRIPTION
}

dialog 224 {
  position 0 0 130 100
  style PAGE
  caption "Number Value"
  font 8 "Tahoma"
  control 1197 "Button" "&Constant Number:" 4 1 122 9 style RADIO
  control 1198 "Edit" "" 14 10 112 12 style EDIT
  control 1199 "Button" "&Variable:" 4 24 122 9 style RADIO
  control 1200 "ComboBox" "" 14 33 60 46 style DROPLIST
  control 1007 "Button" "Add Variable" 76 33 50 12 style BUTTON
  control 1201 "Button" "&Action:" 4 47 50 9 style RADIO
  control 1202 "Button" "Edit Action Values" 56 46 70 10 style BUTTON
  control 1185 "ComboBox" "" 14 57 112 46 style DROPLIST
  control 1203 "Edit" "" 4 71 122 29 style ACTION_DESCRIPTION
}

dialog 225 {
  position 0 0 130 100
  style PAGE
  caption "Boolean Value"
  font 8 "Tahoma"
  control 1204 "Button" "TRUE" 4 1 122 9 style RADIO
  control 1205 "Button" "FALSE" 4 11 122 9 style RADIO
  control 1199 "Button" "&Variable:" 4 24 122 9 style RADIO
  control 1200 "ComboBox" "" 14 33 60 46 style DROPLIST
  control 1007 "Button" "Add Variable" 76 33 50 12 style BUTTON
  control 1201 "Button" "&Action:" 4 47 50 9 style RADIO
  control 1202 "Button" "Edit Action Values" 56 46 70 10 style BUTTON
  control 1185 "ComboBox" "" 14 57 112 46 style DROPLIST
  control 1203 "Edit" "" 4 71 122 29 style ACTION_DESCRIPTION
}

// Return, Switch and Case: the type, then the value. The page is a little
// wider so that the four types' captions stand whole in one row; the string
// hint and the chosen action's description share the last place.
dialog 330 {
  position 0 0 136 100
  style PAGE
  caption "Value"
  font 8 "Tahoma"
  control 107 "Button" "None" 2 1 27 9 style RADIO
  control 1388 "Button" "Number" 29 1 37 9 style RADIO
  control 1389 "Button" "String" 66 1 33 9 style RADIO
  control 1390 "Button" "Boolean" 99 1 37 9 style RADIO
  control 1197 "Button" "&Constant String:" 4 11 122 9 style RADIO
  control 1198 "Edit" "" 14 20 112 12 style EDIT
  control 1204 "Button" "TRUE" 4 11 60 9 style RADIO
  control 1205 "Button" "FALSE" 66 11 60 9 style RADIO
  control 1199 "Button" "&Variable:" 4 34 122 9 style RADIO
  control 1200 "ComboBox" "" 14 43 60 46 style DROPLIST
  control 1007 "Button" "Add Variable" 76 43 50 12 style BUTTON
  control 1201 "Button" "&Action:" 4 57 50 9 style RADIO
  control 1202 "Button" "Edit Action Values" 56 56 70 10 style BUTTON
  control 1185 "ComboBox" "" 14 67 112 46 style DROPLIST
  control 1391 "Static" "Escapes: \\\\ for a backslash, \\0D for a character." 4 81 122 19
  control 1203 "Edit" "" 4 81 122 19 style ACTION_DESCRIPTION
}

dialog 235 {
  position 0 0 130 100
  style PAGE
  caption "Key"
  font 8 "Tahoma"
  control 1223 "Button" "Use Emulation Key" 4 4 122 10 style RADIO
  control 1225 "ComboBox" "" 14 12 112 46 style DROPLIST
  control 1226 "ComboBox" "" 14 25 112 61 style DROPLIST
  control 1227 "Button" "Specify Key Value" 4 40 122 10 style RADIO
  control 1221 "Edit" "" 14 49 40 10 style EDIT | ES_UPPERCASE
}

dialog 260 {
  position 0 0 130 100
  style PAGE
  caption "Scan Value"
  font 8 "Tahoma"
  control STATIC "Static" "Scan type:" 4 4 122 10
  control 1234 "ComboBox" "" 4 12 122 69 style DROPLIST
}

dialog 230 {
  position 0 0 130 100
  style PAGE
  caption "Arguments"
  font 8 "Tahoma"
  control STATIC "Static" "Script to call:" 4 2 122 10
  control 1211 "ComboBox" "" 4 9 122 61 style DROPLIST
  control 1210 "ListBox" "" 4 21 122 54 style LIST
  control 1008 "Button" "&Edit" 4 77 39 10 style BUTTON
  control 1183 "Button" "&Add" 45 77 39 10 style BUTTON
  control 1012 "Button" "&Delete" 86 77 40 10 style BUTTON
  control 1009 "Button" "Move &Up" 4 89 60 10 style BUTTON
  control 1010 "Button" "Move Do&wn" 66 89 60 10 style BUTTON
}

dialog 231 {
  position 0 0 130 100
  style PAGE
  caption "Assignment"
  font 8 "Tahoma"
  control STATIC "Static" "Called script variable:" 4 4 122 10
  control 1200 "ComboBox" "" 4 12 122 61 style DROPLIST
  control 1213 "Button" "Return the value to the variable" 4 28 122 10 style CHECK
}

dialog 296 {
  position 0 0 130 64
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Edit Variable"
  font 8 "Tahoma"
  control STATIC "Static" "Variable name:" 4 4 122 10
  control 1293 "Edit" "" 4 15 122 12 style EDIT
  control 1294 "Button" "Persistent" 4 31 122 10 style CHECK
  control IDOK "Button" "OK" 12 46 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 68 46 50 14 style BUTTON
}

dialog 329 {
  position 0 0 130 76
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Edit Parameter"
  font 8 "Tahoma"
  control STATIC "Static" "Parameter name:" 4 4 122 10
  control 1293 "Edit" "" 4 15 122 12 style EDIT
  control 1390 "Button" "Boolean" 4 32 40 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON
  control 1388 "Button" "Number" 46 32 40 10 style WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON
  control 1389 "Button" "String" 88 32 38 10 style WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON
  control IDOK "Button" "OK" 12 56 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 68 56 50 14 style BUTTON
}
