// Gridmorph's collection, import and comment dialogs and their strings.
// The program links this script with its own; the tests link it alone.

include "desktop/reformatdesign/gridmorph_ids.h"

language 0x0409

strings {
  198 "Do you want to delete the screen information you already have loaded?\n\nSelect New if you want to delete the already-loaded screen information and use the new screen information.\n\nSelect Merge if you want to merge the new screen information into an existing collection or into a new collection."
  199 "\"New Collection\""
  216 "\"Use Default Collections\""
}

dialog IDD_ADD_COLLECTION {
  position 0 0 230 64
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Add Collection"
  font 8 "Tahoma"
  control 0xFFFF "Static" "&New collection name:" 7 7 160 9 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_COLLECTION_NAME "Edit" "" 7 18 160 13
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_TOP_LEVEL "Button" "&Top-level collection" 7 38 120 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1 "Button" "OK" 174 7 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 174 24 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HELP_ADD_COLLECTION "Button" "&Help" 174 41 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_SELECT_COLLECTION {
  position 0 0 220 180
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Select Screen Collection"
  font 8 "Tahoma"
  control IDC_COLLECTION_TREE "SysTreeView32" "" 7 7 150 166
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP
  control 1 "Button" "OK" 163 7 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 163 24 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_IMPORT_CONFIRM {
  position 0 0 250 112
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Gridmorph"
  font 8 "Tahoma"
  control IDC_IMPORT_TEXT "Static" "" 7 7 236 76 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_IMPORT_MERGE "Button" "&Merge" 28 91 58 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDC_IMPORT_NEW "Button" "&New" 96 91 58 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control 2 "Button" "&Cancel" 164 91 58 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_SCREEN_COMMENTS {
  position 0 0 260 150
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Screen Comments"
  font 8 "Tahoma"
  control IDC_SCREEN_COMMENT "Edit" "" 7 7 246 116
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN
  control 1 "Button" "OK" 146 129 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 203 129 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}
