// Yarrowby's English language bundle ResourceENU_7_3.dll: the main dialog,
// the About box and the texts the program shows by number. Compiled by
// qxrc into an x86 resource-only module (resources/README.md has the
// language). Further pages and texts join as the program grows.

define IDOK 1
define IDCANCEL 2

language 0x0409

strings {
  101 "&About Yarrowby..."
  107 "Proxy Server"
  108 "A proxy server entry names the host itself."
  111 "Proxy Server"
  112 "This host connects only through a proxy server, but none is entered."
  125 "Automatic Launch"
  126 "%1 already starts in session %3; %2 cannot start there too."
  140 "Load Balancing"
  141 "Load balancing needs at least two proxy servers."
  144 "New Host"
  145 "The terminal type list termtype.dat is missing or empty."
  146 "Yarrowby"
  147 "The host file was written by a newer version; some settings may be lost."
  148 "Yarrowby"
  149 "The configuration manager could not be started"
  150 "The host's terminal configuration is removed."
  151 "Terminal Configuration"
  170 "Proxy Server"
  172 "HTTP Proxy"
  173 "HTTPS Proxy"
  217 "Yarrowby"
}

// The main window: the host list, its buttons and the place of the
// property sheet (frame 1026).
dialog 118 {
  position 0 0 420 260
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME
  caption "Yarrowby"
  font 8 "Tahoma"
  control 1000 "ListBox" "" 6 6 110 208
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY
  control 1087 "Button" "Top" 6 218 26 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1088 "Button" "Up" 34 218 26 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1089 "Button" "Down" 62 218 26 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1090 "Button" "Bottom" 90 218 26 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1002 "Button" "&Add" 6 238 52 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1003 "Button" "&Delete" 64 238 52 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1026 "Static" "" 122 6 292 226 style WS_CHILD | SS_BLACKFRAME
  control 1001 "Button" "OK" 302 238 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 360 238 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
}

// The About box; button 1074 shows the licence texts.
dialog 100 {
  position 0 0 200 70
  caption "About Yarrowby"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Yarrowby host profile editor" 10 10 180 10
  control 0xFFFF "Static" "Copyright Quorvane" 10 24 180 10
  control 1074 "Button" "&Licences..." 10 48 60 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control IDOK "Button" "OK" 134 48 56 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
}
