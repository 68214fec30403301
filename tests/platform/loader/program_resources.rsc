// The own resources of the program-resources test: what a desktop tool
// keeps in its program rather than in a language bundle.

language 0x0409

strings {
  7 "Own text"
}

menu 154 {
  popup "&Advanced" {
    item 32778 "&EnableAccess"
    item 32812 "&SaveCSV"
  }
}

dialog 156 {
  position 0 0 160 60
  caption "Language Selection"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Select language:" 8 10 60 10
  control 1082 "ComboBox" "" 70 8 82 80 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST
  control 1 "Button" "OK" 40 40 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control 2 "Button" "Cancel" 98 40 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
}
