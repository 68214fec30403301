// Quillet's own resources: the main dialog and its dialogs, the tree's
// pictures, and the dialogs it takes from the client's script editor and
// shell (the script sheet's pages and the input dialog).

include "desktop/scriptedit/quillet_ids.h"

script "client/script/script_editor_dialogs.rsc"
script "resources/dialogs.rsc"

define IDYES 6
define IDNO 7
define QL_BUTTON WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
define QL_TREE_STYLE 0x002F          // buttons, lines, lines at root, label editing, selection always shown

language 0x0409

bitmap IDB_SCRIPT_TREE "script_tree.bmp"
bitmap IDB_SCRIPT_TEXT_TOOLS "script_text_tools.bmp"
icon IDI_QUILLET "quillet.ico"

dialog IDD_QUILLET_MAIN {
  position 0 0 312 214
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME
  caption "Script Editor"
  font 8 "Tahoma"
  control IDC_QL_TREE "SysTreeView32" "" 4 4 304 144
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | QL_TREE_STYLE
  control IDC_QL_SCRIPT_LIST "ListBox" "" 4 4 304 144
    style WS_CHILD | WS_BORDER | WS_VSCROLL | LBS_SORT | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | 0x0800
  control IDC_QL_DONE "Button" "Done" 4 154 48 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDC_QL_EDIT "Button" "&Edit..." 56 154 48 14 style QL_BUTTON
  control IDC_QL_ADD "Button" "&Add..." 108 154 48 14 style QL_BUTTON
  control IDC_QL_IMPORT "Button" "&Import..." 160 154 48 14 style QL_BUTTON
  control IDC_QL_EXPORT "Button" "E&xport..." 212 154 48 14 style QL_BUTTON
  control IDC_QL_DELETE "Button" "&Delete" 264 154 44 14 style QL_BUTTON
  control IDC_QL_EDIT_AS_TEXT "Button" "Edit As &Text..." 4 174 74 14 style QL_BUTTON
  control IDC_QL_ADD_AS_TEXT "Button" "Add As Te&xt..." 82 174 74 14 style QL_BUTTON
  control IDC_QL_IMPORT_TEXT "Button" "Import Te&xt..." 160 174 74 14 style QL_BUTTON
  control IDC_QL_SAVE_AS_TEXT "Button" "Save As Text..." 238 174 70 14 style QL_BUTTON
  control IDC_QL_RENAME_GROUP "Button" "&Rename Group..." 4 194 58 14 style QL_BUTTON
  control IDC_QL_MOVE_GROUP "Button" "&Move Group..." 66 194 58 14 style QL_BUTTON
  control IDC_QL_ADD_GROUP "Button" "Add &Group..." 128 194 58 14 style QL_BUTTON
  control IDC_QL_MOVE_SCRIPTS "Button" "Move &Script(s)..." 190 194 58 14 style QL_BUTTON
  control IDC_QL_COPY_SCRIPTS "Button" "&Copy Script(s)..." 252 194 56 14 style QL_BUTTON
}

dialog IDD_SELECT_HOST {
  position 0 0 180 130
  caption "Select Host"
  font 8 "Tahoma"
  control IDC_SELECT_HOST_LIST "ListBox" "" 6 6 168 96
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT
  control IDC_SELECT_HOST_OK "Button" "OK" 70 110 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 124 110 50 14 style QL_BUTTON
}

dialog IDD_ADD_GROUP {
  position 0 0 180 70
  caption "Add Group"
  font 8 "Tahoma"
  control 0xFFFF "Static" "&Group name:" 6 8 60 10 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_QL_GROUP_NAME "Edit" "" 6 20 168 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_QL_TOP_LEVEL "Button" "&Top-level group" 6 36 100 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1 "Button" "OK" 70 52 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 124 52 50 14 style QL_BUTTON
}

dialog IDD_MOVE_GROUP {
  position 0 0 180 150
  caption "Move Group"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Move to the group:" 6 6 120 10 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_QL_TARGET_LIST "ListBox" "" 6 18 168 108
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT
  control 1 "Button" "OK" 70 132 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 124 132 50 14 style QL_BUTTON
}

dialog IDD_COPY_SCRIPT {
  position 0 0 180 58
  caption "Copy Script"
  font 8 "Tahoma"
  control 0xFFFF "Static" "&New name:" 6 8 60 10 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_QL_COPY_NAME "Edit" "" 6 20 168 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1 "Button" "OK" 70 40 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 124 40 50 14 style QL_BUTTON
}

dialog IDD_CONFIRM_DELETE {
  position 0 0 200 74
  caption "Confirm Delete"
  font 8 "Tahoma"
  control IDC_QL_DELETE_TEXT "Static" "" 6 6 188 44 style WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX
  control IDYES "Button" "&Yes" 46 56 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDNO "Button" "&No" 104 56 50 14 style QL_BUTTON
}

dialog IDD_CONFIRM_DELETE_MANY {
  position 0 0 232 74
  caption "Confirm Delete"
  font 8 "Tahoma"
  control IDC_QL_DELETE_TEXT "Static" "" 6 6 220 44 style WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX
  control IDYES "Button" "&Yes" 6 56 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDC_QL_YES_TO_ALL "Button" "Yes To &All" 62 56 50 14 style QL_BUTTON
  control IDNO "Button" "&No" 118 56 50 14 style QL_BUTTON
  control 2 "Button" "Cancel" 174 56 50 14 style QL_BUTTON
}

dialog IDD_QUILLET_ABOUT {
  position 0 0 170 62
  caption "About Script Editor"
  font 8 "Tahoma"
  control IDC_QL_ABOUT_TEXT "Static" "Quillet Script Editor\nScripts for the Sablirox terminal client, kept in SCRIPTS.BIN and as script text."
    6 6 158 32 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control 1 "Button" "OK" 60 44 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
}

// The text box, the build log and the line indicator; the menu bar and the
// toolbar above them are made at run time and the boxes laid out below it.
dialog IDD_SCRIPT_TEXT {
  position 0 0 300 230
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX
  caption "Edit Script Text"
  font 8 "Tahoma"
  control IDC_TX_TEXT "Edit" "" 4 18 292 140
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN | ES_NOHIDESEL
  control IDC_TX_LOG "Edit" "" 4 162 292 52
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_READONLY | ES_NOHIDESEL
  control IDC_TX_LINE "Static" "Line 1" 236 217 60 10 style WS_CHILD | WS_VISIBLE | SS_RIGHT
}

dialog IDD_ERROR_HELP {
  position 0 0 280 246
  style WS_POPUP | WS_CAPTION | WS_SYSMENU
  caption "Script Editor Error Help"
  font 8 "Tahoma"
  control IDC_EH_NUMBER "Static" "" 6 6 40 10 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_EH_SHORT "Static" "" 48 6 226 10 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control 0xFFFF "Static" "Description:" 6 20 100 10 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_EH_DESCRIPTION "Edit" "" 6 30 268 36
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY
  control 0xFFFF "Static" "How to fix it:" 6 70 100 10 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_EH_HOW_TO_FIX "Edit" "" 6 80 268 36
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY
  control 0xFFFF "Static" "Example of the error:" 6 120 120 10 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_EH_EXAMPLE "Edit" "" 6 130 268 36
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY
  control 0xFFFF "Static" "The example fixed:" 6 170 120 10 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_EH_FIXED "Edit" "" 6 180 268 36
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY
  control 1 "Button" "OK" 224 226 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
}
