// Brantome's dialogs the document's commands open.

include "desktop/kbdesign/kb_ids.h"

language 0x0409

// Each label keeps a row of its own (the buttons and the list beside its
// field or below it), so that it is read whole where a cell is wider than a
// letter (the text display).
dialog IDD_KB_NAME {
  position 0 0 186 62
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Keyboard"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Enter new keyboard name:" 7 7 172 10 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_KB_NAME "Edit" "" 7 22 110 13
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_UPPERCASE
  control 1 "Button" "OK" 129 21 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 129 39 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_KB_DELETE {
  position 0 0 236 116
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Deleting Keyboard"
  font 8 "Tahoma"
  control 0xFFFF "Static" "After this keyboard is deleted, the keys that referenced it should be:" 7 7 222 18
    style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_KB_DELETE_KEYS "Button" "&deleted." 14 28 150 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON
  control IDC_KB_EMPTY_KEYS "Button" "assigned an &empty value." 14 42 150 10
    style WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON
  control IDC_KB_ASSIGN_KEYS "Button" "assigned to this &keyboard:" 14 56 150 10
    style WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON
  control IDC_KB_TARGET "ComboBox" "" 26 70 100 80
    style WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | WS_GROUP | CBS_DROPDOWNLIST
  control 1 "Button" "OK" 122 96 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 179 96 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

// ---- the program (0x0040 is the up-down control's UDS_HORZ, 0x0010 the
// trackbar's TBS_NOTICKS, 0x0040 on a button BS_ICON): document string, menus, toolbars, accelerators,
// prompts, the property form, About and the artwork (make_artwork.sh).

icon IDR_BRANTOME "brantome.ico"
icon IDI_KB_LEFT "left.ico"
icon IDI_KB_UP "up.ico"
icon IDI_KB_RIGHT "right.ico"
icon IDI_KB_DOWN "down.ico"
bitmap IDB_KB_FRAME_CORNER "frame_corner.bmp"
bitmap IDB_KB_FRAME_LEFT "frame_left.bmp"
bitmap IDB_KB_FRAME_TOP "frame_top.bmp"
bitmap IDR_BRANTOME "toolbar128.bmp"
bitmap IDR_BRANTOME_ADMIN "toolbar129.bmp"

strings {
  IDR_BRANTOME "Brantome\nKeyboard\nKeyboard\nKeyboard Files (*.kb)\n.kb\nBrantome.Document\nBrantome Keyboard"
  IDS_KB_CONFIRM_DELETE "Are you sure that you want to delete the %s keyboard?\nThere are %d key(s) pointing to this keyboard."
  IDS_KB_NAME_IN_USE "Sorry, that name is all ready being used by another keyboard."
  32775 "Show keyboard normal size.\nZoom 1x"
  32776 "Show keyboard double size.\nZoom 2x"
  32777 "Show keyboard triple size.\nZoom 3x"
  32778 "Show keyboard quadruple size.\nZoom 4x"
  32779 "Add a new key to the current keyboard.\nAdd Key"
  32780 "Remove the selected key from the current keyboard.\nDelete Key"
  32781 "Highlight the next key on the keyboard.\nNext Key"
  32782 "Add a new keyboard.\nNew Keyboard"
  32783 "Delete the current keyboard.\nDelete Keyboard"
  32784 "Rename the current keyboard.\nRename Keyboard"
  32785 "Highlight the previous key on the keyboard.\nPrevious Key"
  32794 "Put keys in order by rows from upper left to lower right.\nReorder Keys"
  32795 "Makes the selected keyboard the default keyboard for numeric fields.\nDefault Numeric"
  32796 "Makes the selected keyboard the default keyboard.\nDefault Alpha"
  32801 "Reset the Keyboard File to its default Keyboards.\nReset Keyboard File"
}

menu IDR_BRANTOME {
  popup "&File" {
    item 57603 "&Save\tCtrl+S"
    item 32801 "&Reset Keyboard File"
    separator
    item 57607 "&Print...\tCtrl+P"
    item 57609 "Print Pre&view"
    item 57606 "Pr&int Setup..."
    separator
    item 57665 "E&xit"
  }
  popup "&Edit" {
    item 57643 "&Undo\tCtrl+Z" grayed
    separator
    item 57635 "Cu&t\tCtrl+X"
    item 57634 "&Copy\tCtrl+C"
    item 57637 "&Paste\tCtrl+V"
  }
  popup "&Keyboard" {
    item 32782 "&New Keyboard"
    item 32783 "&Delete Keyboard"
    item 32784 "R&ename Keyboard"
    item 32796 "Default A&lpha"
    item 32795 "Default N&umeric"
    separator
    item 32779 "&Add Key\tCtrl+K"
    item 32780 "&Remove Key\tDel"
    separator
    item 32781 "Ne&xt Key\tTab"
    item 32785 "&Previous Key\tShift+Tab"
    item 32794 "Re&order Keys"
  }
  popup "&View" {
    item 59392 "&Toolbar"
    item 59393 "&Status Bar"
    popup "&Zoom" {
      item 32775 "1X"
      item 32776 "2X"
      item 32777 "3X"
      item 32778 "4X"
    }
  }
  popup "&Help" {
    item 57667 "&Help Topics"
    item 57664 "&About Brantome..."
  }
}

menu IDR_BRANTOME_ADMIN {
  popup "&File" {
    item 57600 "&New\tCtrl+N"
    item 57601 "&Open...\tCtrl+O"
    item 57603 "&Save\tCtrl+S"
    item 57604 "Save &As..."
    item 32801 "&Reset Keyboard File"
    separator
    item 57607 "&Print...\tCtrl+P"
    item 57609 "Print Pre&view"
    item 57606 "Pr&int Setup..."
    separator
    item 57616 "Recent File" grayed
    separator
    item 57665 "E&xit"
  }
  popup "&Edit" {
    item 57643 "&Undo\tCtrl+Z" grayed
    separator
    item 57635 "Cu&t\tCtrl+X"
    item 57634 "&Copy\tCtrl+C"
    item 57637 "&Paste\tCtrl+V"
  }
  popup "&Keyboard" {
    item 32782 "&New Keyboard"
    item 32783 "&Delete Keyboard"
    item 32784 "R&ename Keyboard"
    item 32796 "Default A&lpha"
    item 32795 "Default N&umeric"
    separator
    item 32779 "&Add Key\tCtrl+K"
    item 32780 "&Remove Key\tDel"
    separator
    item 32781 "Ne&xt Key\tTab"
    item 32785 "&Previous Key\tShift+Tab"
    item 32794 "Re&order Keys"
  }
  popup "&View" {
    item 59392 "&Toolbar"
    item 59393 "&Status Bar"
    popup "&Zoom" {
      item 32775 "1X"
      item 32776 "2X"
      item 32777 "3X"
      item 32778 "4X"
    }
  }
  popup "&Help" {
    item 57667 "&Help Topics"
    item 57664 "&About Brantome..."
  }
}

accelerators IDR_BRANTOME {
  "C" 57634 virtkey control
  VK_INSERT 57634 virtkey control
  "X" 57635 virtkey control
  VK_DELETE 57635 virtkey shift
  "V" 57637 virtkey control
  VK_INSERT 57637 virtkey shift
  "Z" 57643 virtkey control
  VK_BACK 57643 virtkey alt
  "K" 32779 virtkey control
  "N" 57600 virtkey control
  "O" 57601 virtkey control
  "P" 57607 virtkey control
  "S" 57603 virtkey control
  VK_F1 57670 virtkey
  VK_F1 57669 virtkey shift
  VK_F6 57680 virtkey
  VK_F6 57681 virtkey shift
}

toolbar IDR_BRANTOME 16 15 {
  button 57603
  separator
  button 57635
  button 57634
  button 57637
  separator
  button 57607
  separator
  button 32796
  button 32795
  separator
  separator
}

toolbar IDR_BRANTOME_ADMIN 16 15 {
  button 57600
  button 57601
  button 57603
  separator
  button 57635
  button 57634
  button 57637
  separator
  button 57607
  separator
  button 32796
  button 32795
}

dialog IDD_KB_ABOUT {
  position 0 0 180 62
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "About Brantome"
  font 8 "Tahoma"
  control 1100 "Static" "" 8 8 20 20 style WS_CHILD | WS_VISIBLE | SS_ICON
  control 0xFFFF "Static" "Brantome Version 1.0\nKeyboard designer for the Sablirox terminal client" 36 8 136 26
    style WS_CHILD | WS_VISIBLE | SS_LEFT
  control 1 "Button" "OK" 122 42 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
}

dialog IDD_KB_FORM {
  position 0 0 200 300
  style WS_CHILD | DS_CONTROL
  font 8 "Tahoma"
  control 0xFFFF "Button" "Keyboard" 2 2 196 62 style WS_CHILD | WS_VISIBLE | BS_GROUPBOX
  control IDC_KB_KEYBOARDS "ComboBox" "" 8 13 104 100
    style WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST
  control IDC_KB_TEMPORARY "Button" "Temporary" 120 14 70 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 0xFFFF "Static" "Size:" 8 31 18 8 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_KB_HEIGHT_TEXT "Static" "HeightHere" 28 31 20 8 style WS_CHILD | WS_VISIBLE | SS_RIGHT
  control IDC_KB_HEIGHT_SPIN "msctls_updown32" "" 50 27 9 14 style WS_CHILD | WS_VISIBLE
  control IDC_KB_WIDTH_TEXT "Static" "WidthHere" 62 31 20 8 style WS_CHILD | WS_VISIBLE | SS_RIGHT
  control IDC_KB_WIDTH_SPIN "msctls_updown32" "" 84 29 18 10 style WS_CHILD | WS_VISIBLE | 0x0040
  control ID_KB_NEW_KEYBOARD "Button" "New Keyboard" 120 27 70 13 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control IDC_KB_DELETE_BUTTON "Button" "Delete Keyboard" 120 43 70 13 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 0xFFFF "Static" "Preferred Font:" 8 47 50 8 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_KB_FONT "Edit" "" 58 45 56 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Button" "Graphic" 2 66 196 64 style WS_CHILD | WS_VISIBLE | BS_GROUPBOX
  control IDC_KB_GRAPHIC_TEXT "Static" "None" 8 78 180 8 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_KB_IMPORT "Button" "Import" 8 89 40 13 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control IDC_KB_REMOVE_PICTURE "Button" "Remove" 52 89 40 13 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control IDC_KB_SIZE_TO_PICTURE "Button" "Size Keyboard to Graphic" 96 89 94 13
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control IDC_KB_BLEND "msctls_trackbar32" "" 8 104 182 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | 0x0010
  control 0xFFFF "Static" "Show Buttons Only" 8 117 70 8 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control 0xFFFF "Static" "Show Graphics Only" 120 117 70 8 style WS_CHILD | WS_VISIBLE | SS_RIGHT
  control 0xFFFF "Button" "Key" 2 132 196 166 style WS_CHILD | WS_VISIBLE | BS_GROUPBOX
  control 0xFFFF "Static" "Label:" 8 145 22 8 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_KB_LABEL "Edit" "" 32 143 64 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_KB_REVERSE "Button" "Reverse" 104 144 50 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 0xFFFF "Static" "Row:" 8 160 16 8 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_KB_KEY_ROW "Static" "RowHere" 26 160 18 8 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control 0xFFFF "Static" "Col:" 50 160 14 8 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_KB_KEY_COL "Static" "ColHere" 66 160 18 8 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control 0xFFFF "Static" "Height:" 92 160 24 8 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_KB_KEY_HEIGHT "Static" "HeightHere" 118 160 18 8 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control 0xFFFF "Static" "Width:" 144 160 22 8 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_KB_KEY_WIDTH "Static" "WidthHere" 168 160 22 8 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_KB_KEY_RADIO "Button" "Key" 8 174 30 10 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON
  control IDC_KB_NORMAL "Button" "Normal" 44 174 36 10 style WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON
  control IDC_KB_KEYBOARD_RADIO "Button" "Keyboard" 86 174 44 10 style WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON
  control IDC_KB_HIDE_RADIO "Button" "Hide" 136 174 30 10 style WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON
  control IDC_KB_VALUE_NAMES "ComboBox" "" 8 188 108 120
    style WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | WS_GROUP | CBS_DROPDOWNLIST | CBS_SORT
  control IDC_KB_EMULATIONS "ComboBox" "" 120 188 70 100
    style WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_SORT
  control IDC_KB_VALUE "Edit" "" 8 205 36 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_KB_FORMAT "ComboBox" "" 48 205 62 60 style WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST
  control IDC_KB_TARGETS "ComboBox" "" 120 205 70 100
    style WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST
  control 0xFFFF "Static" "Fine Adjustments:" 8 224 60 8 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_KB_FINE_MODE "ComboBox" "" 70 222 90 60
    style WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST
  control IDC_KB_UP "Button" "" 28 238 18 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | 0x0040
  control IDC_KB_LEFT "Button" "" 8 252 18 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | 0x0040
  control IDC_KB_RIGHT "Button" "" 48 252 18 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | 0x0040
  control IDC_KB_DOWN "Button" "" 28 266 18 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | 0x0040
  control 0xFFFF "Static" "Adjust Distance:" 76 240 60 8 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control IDC_KB_DISTANCE "msctls_trackbar32" "" 76 250 112 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | 0x0010
  control 0xFFFF "Static" "1" 78 264 8 8 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control 0xFFFF "Static" "10" 178 264 10 8 style WS_CHILD | WS_VISIBLE | SS_LEFT
  control ID_KB_NEXT_KEY "Button" "Next Key" 8 282 56 13 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control ID_KB_ADD_KEY "Button" "New Key" 70 282 56 13 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control ID_KB_REMOVE_KEY "Button" "Delete Key" 132 282 56 13 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
}
