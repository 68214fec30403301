// The document test program's resources: the notes document's string,
// menu, accelerators and toolbar (resource 320), its form (330) and the
// commands' prompts.

language 0x0409

strings {
  320 "Notes\nNote\nNote\nNote Files (*.qxn)\n.qxn\nQxNotes.Document\nQx Note"
  57600 "Create a new note file\nNew"
  57601 "Open an existing note file\nOpen"
  57603 "Save the active note file\nSave"
  57604 "Save the note file under a new name\nSave As"
  57607 "Print the notes\nPrint"
  57609 "Show the printed pages\nPrint Preview"
  57606 "Choose a printer\nPrint Setup"
  57665 "Quit the program\nExit"
  57664 "Tell about the program\nAbout"
  32771 "Add a line to the notes\nAdd Line"
  32772 "Remove the last line\nRemove Line"
  32773 "Show the notes in bold\nBold"
  32774 "How many lines the notes hold\nLines"
  32775 "A command nobody handles\nUnhandled"
  32776 "Lines: 0000"
}

menu 320 {
  popup "&File" {
    item 57600 "&New\tCtrl+N"
    item 57601 "&Open...\tCtrl+O"
    item 57603 "&Save\tCtrl+S"
    item 57604 "Save &As..."
    separator
    item 57607 "&Print...\tCtrl+P"
    item 57609 "Print Pre&view"
    item 57606 "P&rint Setup..."
    separator
    item 57616 "Recent File" grayed
    separator
    item 57665 "E&xit"
  }
  popup "&Edit" {
    item 32771 "&Add Line\tCtrl+L"
    item 32772 "&Remove Line\tCtrl+D"
    separator
    item 32773 "&Bold"
    item 32774 "Lines"
    item 32775 "&Unhandled"
  }
  popup "&View" {
    item 59392 "&Toolbar"
    item 59393 "&Status Bar"
  }
  popup "&Help" {
    item 57667 "&Help Topics"
    item 57664 "&About Notes..."
  }
}

accelerators 320 {
  "N" 57600 virtkey control
  "O" 57601 virtkey control
  "S" 57603 virtkey control
  "P" 57607 virtkey control
  "L" 32771 virtkey control
  "D" 32772 virtkey control
  VK_F1 57670 virtkey
  VK_F6 57680 virtkey
  VK_F6 57681 virtkey shift
}

bitmap 320 "notes_toolbar.bmp"
toolbar 320 16 15 {
  button 57600
  button 57601
  button 57603
  separator
  button 32771
  button 32772
  button 32773
  separator
  button 57607
}

dialog 330 {
  position 0 0 160 40
  style WS_CHILD | DS_CONTROL
  font 8 "Tahoma"
  control 1200 "Static" "New &line:" 4 6 36 10
  control 1201 "Edit" "" 42 4 70 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1202 "Button" "Add" 116 3 40 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
}
