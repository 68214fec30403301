// What Lumquist keeps in its own module: the document string, menu,
// accelerators and toolbar of the frame (128), the item form (130), the
// tree's pictures (131), the rename dialog (133) and the about box. The
// empty module that becomes a new RESOURCE.BIN (132) is made by the build
// and added by the script it writes beside this one.
include "desktop/resedit/lumquist_ids.h"
define IDOK 1
define IDCANCEL 2
define BS_BITMAP 0x0080

language 0x0409

strings {
  128 "Lumquist\n\nLumquist\n\n\nLumquist.Document\nLumquist Document"
  57600 "Create a new resource file\nNew"
  57601 "Open an existing resource file\nOpen"
  57603 "Save the active resource file\nSave"
  57665 "Quit the program\nExit"
  57664 "Tell about the program\nAbout"
  32771 "Remove the selected resource\nRemove"
  32772 "Play the selected sound\nPlay"
}

menu 128 {
  popup "&File" {
    item 57600 "&New\tCtrl+N"
    item 57601 "&Open...\tCtrl+O"
    item 57603 "&Save\tCtrl+S"
    separator
    item 57665 "E&xit"
  }
  popup "&View" {
    item 59392 "&Toolbar"
    item 59393 "&Status Bar"
  }
  popup "&Help" {
    item 57664 "&About Lumquist..."
  }
}

// The standard edit keys are listed as the frame always had them; no
// command stands behind them.
accelerators 128 {
  "N" 57600 virtkey control
  "O" 57601 virtkey control
  "S" 57603 virtkey control
  VK_DELETE 32771 virtkey
  "P" 32772 virtkey alt
  VK_RETURN 32772 virtkey control
  VK_F6 57680 virtkey
  VK_F6 57681 virtkey shift
  "Z" 57643 virtkey control
  "X" 57635 virtkey control
  "C" 57634 virtkey control
  "V" 57637 virtkey control
}

bitmap 128 "resources/toolbar.bmp"
toolbar 128 16 15 {
  button 57600
  button 57601
  button 57603
}

bitmap 131 "resources/tree_images.bmp"

dialog 130 {
  position 0 0 220 200
  style WS_CHILD | DS_CONTROL
  font 8 "Tahoma"
  control IDC_ADDBITMAP "Button" "Add new bitmap" 7 7 70 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control IDC_ADDSOUND "Button" "Add new sound" 84 7 70 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control IDC_NAMELABEL "Static" "Name:" 7 32 50 8
  control IDC_NAMEVALUE "Static" "" 62 32 150 8 style WS_CHILD | WS_VISIBLE | SS_NOPREFIX
  control IDC_TYPELABEL "Static" "Type:" 7 44 50 8
  control IDC_TYPEVALUE "Static" "" 62 44 150 8 style WS_CHILD | WS_VISIBLE | SS_NOPREFIX
  control IDC_BYTESLABEL "Static" "Bytes:" 7 56 50 8
  control IDC_BYTESVALUE "Static" "" 62 56 150 8
  control IDC_HEIGHTLABEL "Static" "Pixel height:" 7 68 50 8
  control IDC_HEIGHTVALUE "Static" "" 62 68 150 8
  control IDC_WIDTHLABEL "Static" "Pixel width:" 7 80 50 8
  control IDC_WIDTHVALUE "Static" "" 62 80 150 8
  control IDC_COLORSLABEL "Static" "Colors:" 7 92 50 8 style WS_CHILD
  control IDC_COLORSVALUE "Static" "" 62 92 150 8 style WS_CHILD
  control IDC_ANCHOR "Button" "" 7 96 50 14 style WS_CHILD
  control IDC_REMOVE "Button" "Remove" 7 96 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control IDC_RENAME "Button" "Rename" 62 96 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control IDC_PLAY "Button" "Play" 117 68 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control IDC_PREVIEW "Button" "" 7 118 32 32 style WS_CHILD | WS_VISIBLE | BS_BITMAP
}

dialog 133 {
  position 0 0 200 90
  caption "Rename Resource"
  font 8 "Tahoma"
  control IDC_RENAMETEXT "Static" "" 7 7 186 32 style WS_CHILD | WS_VISIBLE | SS_NOPREFIX
  control IDC_RENAMEEDIT "Edit" "" 7 44 186 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDOK "Button" "OK" 88 68 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 143 68 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
}

dialog IDD_ABOUTBOX {
  position 0 0 200 60
  caption "About Lumquist"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Lumquist, the editor of the client's resource module." 7 10 186 10
  control IDOK "Button" "OK" 143 38 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
}
