// A German language bundle of Yarrowby for the tests: the main dialog, the
// information page and a few texts, enough to see that the German
// bundle, not the English one, was loaded.
define IDOK 1
define IDCANCEL 2

language 0x0407

strings {
  144 "Neuer Host"
  146 "Yarrowby"
  217 "Host-Eigenschaften"
}

dialog 118 {
  position 0 0 440 262
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Yarrowby (Deutsch)"
  font 8 "Tahoma"
  control 1000 "ListBox" "" 6 6 110 212 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY
  control 1087 "Button" "Ganz nach oben" 6 222 24 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1088 "Button" "Nach oben" 34 222 24 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1089 "Button" "Nach unten" 62 222 24 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1090 "Button" "Ganz nach unten" 90 222 24 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1002 "Button" "&Neu" 6 242 52 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1003 "Button" "&L\u00f6schen" 64 242 52 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1026 "Static" "" 122 6 312 230 style WS_CHILD | SS_BLACKFRAME
  control 1001 "Button" "OK" 322 242 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Abbrechen" 380 242 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
}

dialog 119 {
  position 0 0 300 200
  caption "Information"
  font 8 "Tahoma"
  control 0xFFFF "Static" "W\u00e4hlen Sie einen Host." 8 8 284 20
}
