// Yarrowby's English language bundle ResourceENU_7_3.dll: the main dialog,
// the About box, the property pages, the pictures and the texts the program
// shows by number. Compiled by qxrc into an x86 resource-only module
// (resources/README.md has the language).

define IDOK 1
define IDCANCEL 2
define CBS_DROPDOWNLIST 0x0003
define BS_AUTOCHECKBOX 0x0003

language 0x0409

strings {
  101 "&About Yarrowby..."
  102 "Certificates"
  103 "Verifying the server's certificate needs at least one certificate in the certificate list."
  104 "Port Number"
  105 "The port number has been changed from 23 to 992, the usual port of telnet over SSL."
  106 "The port number has been changed from 992 back to 23, the usual telnet port."
  113 "The port number has been changed from 23 to 22, the usual SSH port."
  114 "The port number has been changed from 22 back to 23, the usual telnet port."
  115 "SSH Keys"
  116 "Please choose a private key with Private Key, or untick Log in with a private key."
  117 "The stored private key cannot be opened. Do you want to remove it and choose another one?"
  118 "The host keys of %s (port %u) have been fetched."
  119 "No host key could be fetched from %s (port %u)."
  120 "The port has been set to 1080, the usual port of a SOCKS proxy."
  121 "The port has been set to 8080, the usual port of an HTTP proxy."
  122 "The port has been set to 23, the usual telnet port."
  123 "SSH-1 key"
  124 "SSH-2 key"
  107 "Proxy Server"
  108 "A proxy server of this host names the host's own address and port."
  111 "Proxy Servers Only"
  112 "This host connects only through proxy servers, but no proxy server is entered."
  125 "Automatic Launch"
  129 "SSL"
  130 "SSL connections need the certificate manager, which is not installed on this device."
  131 "The certificate manager is not installed; the certificate list cannot be edited."
  132 "SSH"
  133 "SSH connections need the SSH extension, which is not installed on this device."
  134 "The SSH extension is not installed; host keys and private keys cannot be handled."
  126 "%1 already starts in session %3; %2 cannot start there too."
  140 "Load Balancing"
  141 "Load balancing needs at least two proxy servers."
  144 "New Host"
  145 "The terminal type list termtype.dat is missing or empty."
  146 "Yarrowby"
  147 "The host file was written by a newer version of the editor; settings it does not know are lost when it is saved."
  148 "Newer Host File"
  149 "The terminal configuration manager could not be started"
  150 "The host's own terminal configuration is removed; the host uses the common one."
  151 "Terminal Configuration"
  152 "Please enter a host address."
  153 "An IP address has four numbers separated by dots."
  154 "The numbers of an IP address must lie between 0 and 255; the first must be below 224 or between 240 and 254."
  155 "A host name cannot hold the character \"%c\" (%d)."
  156 "Please enter a port number between 1 and 65535."
  157 "Please enter an alias for the host."
  158 "Another host already has this alias."
  159 "Please enter an alias for the web host."
  160 "The start address must begin with http://, https://, ftp://, file:// or about:."
  161 "Please complete the start address after its beginning."
  167 "The allowed addresses are too long together; please remove some."
  165 "Please enter the telephone number of the dial-up connection, or remove its name."
  166 "Please enter the access point of the connection, or remove its name."
  168 "Please enter an IP address."
  169 "An IP address has four numbers separated by dots; a name is not accepted here."
  170 "Proxy Server"
  174 "None"
  175 "Session"
  176 "(none)"
  172 "HTTP Proxy"
  173 "HTTPS Proxy"
  179 "Dial-up"
  180 "Telephone number:"
  181 "Cellular (GPRS)"
  182 "Access point name:"
  186 "Private key files (*.ppk)|*.ppk|All files (*.*)|*.*||"
  190 "Load Private Key"
  183 "Page Insert"
  184 "The file cannot be read, or it is empty."
  185 "The file holds no text."
  187 "Web insert files (*.wif)|*.wif|All files (*.*)|*.*||"
  188 "Text files (*.txt;*.htm;*.html;*.js)|*.txt;*.htm;*.html;*.js|All files (*.*)|*.*||"
  189 "Add Insert from File"
  191 "Description"
  192 "Place"
  193 "Match Text"
  194 "Extra Text"
  195 "Length"
  196 "Pass Phrase"
  197 "The two pass phrases differ; please enter the same pass phrase twice."
  198 "No Pass Phrase"
  199 "The private key is stored without a pass phrase, so anybody who can read the file can use it. Store it so?"
  201 "None"
  202 "Top of the head"
  203 "Bottom of the head"
  204 "Top of the body"
  205 "Bottom of the body"
  214 "Direct connection"
  215 "The system's proxy settings"
  216 "Through a proxy server"
  217 "Host Properties"
  218 "No proxy"
  219 "SOCKS 4"
  220 "SOCKS 5"
  221 "HTTP"
  222 "Telnet"
  223 "Look names up on this device"
  224 "Let the proxy look names up"
  225 "Let the proxy look names up, else this device"
  901 "%1 could not be written; the file as it was before is kept."
  902 "The host whose terminal configuration was being edited has been deleted; the new configuration is not kept."
  904 "Every private key number is in use; no further private key can be stored."
  905 "The description is longer than the insert file can hold; it has been cut to its first %1 characters."
  906 "The host's alias is longer than the insert file can hold; its inserts are kept under its first %1 characters."
  903 "%1 holds 65536 bytes or more, more than a host's terminal configuration can hold; the host keeps its previous configuration."
}

// The main window: the host list, its buttons and the place of the
// property sheet (frame 1026). No page shown beside them marks A or D, so
// that Alt+A and Alt+D always reach Add and Delete. The move buttons'
// texts (their tooltips) begin with the arrow of their picture: where
// their cells hold no more (the text display), the arrow is what shows.
dialog 118 {
  position 0 0 440 262
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME
  caption "Yarrowby"
  font 8 "Tahoma"
  control 1000 "ListBox" "" 6 6 110 212
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY
  control 1087 "Button" "⇈ Move to the top" 6 222 24 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW
  control 1088 "Button" "↑ Move up" 34 222 24 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW
  control 1089 "Button" "↓ Move down" 62 222 24 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW
  control 1090 "Button" "⇊ Move to the bottom" 90 222 24 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW
  control 1002 "Button" "&Add" 6 242 52 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1003 "Button" "&Delete" 64 242 52 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1026 "Static" "" 122 6 312 230 style WS_CHILD | SS_BLACKFRAME
  control 1001 "Button" "OK" 322 242 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 380 242 54 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
}

// The About box; button 1074 shows the licence texts.
dialog 100 {
  position 0 0 200 70
  caption "About Yarrowby"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Yarrowby host profile editor" 10 10 180 10
  control 0xFFFF "Static" "Copyright Quorvane" 10 24 180 10
  control 1074 "Button" "&View Licenses..." 10 48 70 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control IDOK "Button" "OK" 134 48 56 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
}

// The configuration page: edit the host's own terminal configuration in
// the configuration manager, or remove it.
dialog 109 {
  position 0 0 300 200
  caption "Configuration"
  font 8 "Tahoma"
  control 0xFFFF "Static" "The host's own terminal configuration, used after the common one." 8 8 284 20
  control 1016 "Button" "&Edit Configuration..." 8 34 110 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1000 "Button" "&Reset Configuration" 8 54 110 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
}

// The other pages; the ones that are not built yet show their controls
// without function.
dialog 119 {
  position 0 0 300 200
  caption "Information"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Add a host with Add, or choose one in the list to edit its properties." 8 8 284 20
}

dialog 120 {
  position 0 0 300 200
  caption "Host"
  font 8 "Tahoma"
  control 0xFFFF "Static" "A&lias:" 8 10 70 10
  control 1020 "Edit" "" 80 8 150 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Host addr&ess:" 8 26 70 10
  control 1015 "Edit" "" 80 24 150 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "&Port:" 236 26 20 10
  control 1021 "Edit" "" 258 24 34 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "&Terminal type:" 8 42 70 10
  control 1014 "ComboBox" "" 80 40 150 80 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 1002 "Button" "Use &SSL" 8 60 90 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1003 "Button" "&Verify the server's certificate" 100 60 130 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1004 "Button" "&Certificates..." 232 59 60 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1044 "Button" "Use SS&H" 8 80 90 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1060 "Button" "Through an SSH t&unnel" 100 80 130 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1063 "Static" "Tu&nnel address:" 20 98 58 10
  control 1061 "Edit" "" 80 96 150 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1064 "Static" "P&ort:" 236 98 20 10
  control 1062 "Edit" "" 258 96 34 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1039 "Button" "Connect through p&roxy servers only" 8 118 200 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1153 "Button" "&Balance the load over the proxy servers" 8 134 200 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
}

dialog 125 {
  position 0 0 300 200
  caption "Web Host"
  font 8 "Tahoma"
  control 0xFFFF "Static" "A&lias:" 8 10 70 10
  control 1020 "Edit" "" 80 8 150 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "&Start address:" 8 28 70 10
  control 1015 "Edit" "" 80 26 212 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "&Terminal type:" 8 46 70 10
  control 1014 "ComboBox" "" 80 44 150 80 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 1138 "Button" "" 8 64 200 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
}

dialog 135 {
  position 0 0 300 200
  caption "Web Proxy"
  font 8 "Tahoma"
  control 0xFFFF "Static" "&Connection:" 8 10 70 10
  control 1066 "ComboBox" "" 80 8 180 60 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 1079 "Static" "Proxy &server:" 8 28 70 10
  control 1069 "Edit" "" 80 26 150 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1080 "Static" "&Port:" 236 28 20 10
  control 1070 "Edit" "" 258 26 34 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1078 "Button" "&Bypass the proxy for local addresses" 80 44 212 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1094 "Static" "Proxy authentication" 8 64 200 10
  control 1095 "Static" "&User name:" 8 80 70 10
  control 1092 "Edit" "" 80 78 150 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1096 "Static" "Pass&word:" 8 98 70 10
  control 1093 "Edit" "" 80 96 150 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD
}

dialog 127 {
  position 0 0 300 200
  caption "Web Filter"
  font 8 "Tahoma"
  control 0xFFFF "Static" "The session may reach only these addresse&s:" 8 8 284 10
  control 1082 "ListBox" "" 8 20 220 130 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT
  control 1083 "Button" "&New..." 236 20 56 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1084 "Button" "&Remove" 236 38 56 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1085 "Button" "Allow &local files" 8 158 284 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
}

// One allowed address of a web host.
dialog 128 {
  position 0 0 220 70
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Allowed Address"
  font 8 "Tahoma"
  control 0xFFFF "Static" "&Address (a host name or an IP address):" 8 8 204 10
  control 1086 "Edit" "" 8 22 204 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDOK "Button" "OK" 96 48 56 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 156 48 56 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
}

// The page inserts of a web host, and the dialog of one insert.
dialog 141 {
  position 0 0 300 200
  caption "Page Inserts"
  font 8 "Tahoma"
  control 1143 "SysListView32" "" 8 8 284 150 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS
  control 1083 "Button" "Add from &File..." 8 164 70 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1145 "Button" "&Edit..." 82 164 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1084 "Button" "&Remove" 136 164 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1151 "Button" "&Import..." 190 164 50 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1152 "Button" "E&xport..." 244 164 48 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
}

dialog 142 {
  position 0 0 260 120
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Page Insert"
  font 8 "Tahoma"
  control 0xFFFF "Static" "&Description:" 8 10 64 10
  control 1146 "Edit" "" 76 8 176 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "&Place in the page:" 8 28 64 10
  control 1148 "ComboBox" "" 76 26 176 80 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 0xFFFF "Static" "&Match text:" 8 46 64 10
  control 1149 "Edit" "" 76 44 176 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "E&xtra text:" 8 64 64 10
  control 1150 "Edit" "" 76 62 176 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDOK "Button" "OK" 136 98 56 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 196 98 56 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
}

dialog 112 {
  position 0 0 300 200
  caption "Proxy Server"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Server &type:" 8 10 70 10
  control 1029 "ComboBox" "" 80 8 150 80 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 1034 "Static" "Addr&ess:" 8 28 70 10
  control 1015 "Edit" "" 80 26 150 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1035 "Static" "&Port:" 236 28 20 10
  control 1021 "Edit" "" 258 26 34 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1002 "Button" "Use &SSL" 8 46 70 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1003 "Button" "&Verify the server's certificate" 80 46 150 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1004 "Button" "&Certificates..." 232 45 60 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1037 "Static" "D&isconnect:" 8 68 70 10
  control 1038 "ComboBox" "" 80 66 150 60 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 1036 "Static" "&Reconnect string:" 8 86 70 10
  control 1028 "Edit" "" 80 84 212 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1079 "Static" "Write %XX for a byte of hexadecimal value XX, %% for a percent sign." 80 98 212 18
  control 1104 "Button" "Reconnect a&utomatically" 8 122 200 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1099 "Button" "Custom e&ncryption" 8 142 90 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1101 "Static" "&Key:" 100 144 20 10
  control 1100 "Edit" "" 122 142 170 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD
}

// The proxy server pages' texts.
strings {
  127 "Custom Encryption"
  128 "The encryption key must have at least 8 characters, each a letter, digit, blank or sign of plain ASCII other than the double quote (\")."
  135 "A proxy server of a host that uses SSH without a tunnel needs SSL or custom encryption."
  162 "The reconnect string holds an invalid character at position %d. Write %%XX for a byte of hexadecimal value XX, and %%%% for a percent sign."
  163 "The reconnect string holds a character at position %d that does not fit in one byte. Write it as %%XX bytes."
  164 "The reconnect string is %d bytes too long; it can hold at most 512 bytes."
  200 "Never"
  206 "On a network error"
  207 "When the session ends"
  208 "Always"
  209 "None"
  210 "Version 2.x"
  211 "Version 3.x"
  212 "Version 4.x"
  213 "Alternate telnet host"
}


dialog 114 {
  position 0 0 300 200
  caption "SSH"
  font 8 "Tahoma"
  control 1058 "Button" "Log in with a &private key" 8 8 160 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1047 "Button" "Private &Key..." 212 7 80 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1102 "Static" "Known &host keys:" 8 28 200 10
  control 1048 "ListBox" "" 8 40 284 80 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT
  control 1049 "Button" "&Fetch from Host" 8 124 80 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1050 "Button" "&Remove" 92 124 60 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control 1051 "Button" "A&ccept hosts whose key is not listed" 8 146 284 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1059 "Button" "Remember pass&words" 8 162 284 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
}

dialog 122 {
  position 0 0 300 200
  caption "Proxy"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Proxy &type:" 8 10 70 10
  control 1066 "ComboBox" "" 80 8 150 80 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 0xFFFF "Static" "&Host:" 8 28 70 10
  control 1069 "Edit" "" 80 26 150 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "&Port:" 236 28 20 10
  control 1070 "Edit" "" 258 26 34 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "&Name lookup:" 8 46 70 10
  control 1071 "ComboBox" "" 80 44 150 60 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 0xFFFF "Static" "&User name:" 8 64 70 10
  control 1067 "Edit" "" 80 62 150 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Pass&word:" 8 82 70 10
  control 1068 "Edit" "" 80 80 150 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD
  control 0xFFFF "Static" "Telnet &command:" 8 100 70 10
  control 1072 "Edit" "" 80 98 212 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
}

dialog 113 {
  position 0 0 300 200
  caption "Language"
  font 8 "Tahoma"
  control 0xFFFF "Static" "D&evice code page:" 8 10 80 10
  control 1041 "ComboBox" "" 90 8 202 120 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 1040 "Static" "&Host code page:" 8 30 80 10
  control 1042 "ComboBox" "" 90 28 202 120 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 1103 "Static" "&Keyboard type:" 8 50 80 10
  control 1044 "ComboBox" "" 90 48 202 120 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 1043 "Static" "Double-byte host code pages are offered because a double-byte 5250 terminal type (IBM-5555) is installed." 8 72 284 20
}

dialog 105 {
  position 0 0 300 200
  caption "IBM 5250"
  font 8 "Tahoma"
  control 0xFFFF "Static" "The device name the host gives this display (empty: the host chooses)." 8 8 284 20
  control 0xFFFF "Static" "D&evice name:" 8 34 70 10
  control 1019 "Edit" "" 80 32 210 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
}

dialog 140 {
  position 0 0 300 200
  caption "IBM 3270"
  font 8 "Tahoma"
  control 0xFFFF "Static" "The LU name this terminal asks the host for (empty: the host chooses)." 8 8 284 20
  control 0xFFFF "Static" "&LU name:" 8 34 70 10
  control 1019 "Edit" "" 80 32 210 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
}

dialog 106 {
  position 0 0 300 200
  caption "VT"
  font 8 "Tahoma"
  control 0xFFFF "Static" "The terminal type sent to the host when it asks (empty: the terminal type's own name)." 8 8 284 20
  control 0xFFFF "Static" "&Terminal type sent:" 8 34 70 10
  control 1018 "Edit" "" 80 32 120 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
}

dialog 104 {
  position 0 0 300 200
  caption "Automatic Login"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Prompt" 80 8 100 10
  control 0xFFFF "Static" "Answer" 186 8 70 10
  control 0xFFFF "Static" "&Login:" 8 24 70 10
  control 1004 "Edit" "" 80 22 100 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1008 "Edit" "" 186 22 70 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1011 "Button" "Device" 260 22 38 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 0xFFFF "Static" "&Password:" 8 42 70 10
  control 1006 "Edit" "" 80 40 100 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1009 "Edit" "" 186 40 70 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD
  control 1012 "Button" "Device" 260 40 38 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 0xFFFF "Static" "&Command:" 8 60 70 10
  control 1007 "Edit" "" 80 58 100 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1010 "Edit" "" 186 58 70 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1013 "Button" "Device" 260 58 38 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 0xFFFF "Static" "In the password and the command, \\\\ stands for a backslash and \\ with two hexadecimal digits for that character (\\0D a carriage return). Device sends the answer stored on the terminal device itself." 8 80 284 40
}

dialog 136 {
  position 0 0 300 200
  caption "Automatic Login"
  font 8 "Tahoma"
  control 0xFFFF "Static" "&User:" 8 10 70 10
  control 1067 "Edit" "" 80 8 80 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "&Password:" 8 28 70 10
  control 1068 "Edit" "" 80 26 80 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD
  control 0xFFFF "Static" "P&rogram:" 8 46 70 10
  control 1069 "Edit" "" 80 44 80 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "&Menu:" 8 64 70 10
  control 1070 "Edit" "" 80 62 80 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Current &library:" 8 82 70 10
  control 1071 "Edit" "" 80 80 80 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
}

dialog 134 {
  position 0 0 300 200
  caption "Automatic Launch"
  font 8 "Tahoma"
  control 0xFFFF "Static" "The session that connects to this host by itself when the terminal starts." 8 8 284 20
  control 0xFFFF "Static" "&Session:" 8 34 70 10
  control 1091 "ComboBox" "" 80 32 150 80 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
}

dialog 137 {
  position 0 0 300 200
  caption "WAN"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Connection &name:" 8 10 80 10
  control 1109 "Edit" "" 90 8 120 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "&Kind:" 8 28 80 10
  control 1111 "ComboBox" "" 90 26 120 60 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 1120 "Static" "" 8 44 284 10
  control 1112 "Edit" "" 90 56 202 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "&User name:" 8 76 80 10
  control 1123 "Edit" "" 90 74 120 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Pass&word:" 8 94 80 10
  control 1093 "Edit" "" 90 92 120 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD
  control 0xFFFF "Static" "D&omain:" 8 112 80 10
  control 1126 "Edit" "" 90 110 202 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1105 "Button" "&Replace a connection of the same name" 8 130 284 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1137 "Button" "Use a wireless &LAN when there is one" 8 146 284 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1108 "Button" "Dis&connect when the session ends" 8 162 200 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1128 "Button" "&TCP/IP..." 222 178 70 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
}

dialog 121 {
  position 0 0 300 200
  caption "SSH Login"
  font 8 "Tahoma"
  control 0xFFFF "Static" "&User name:" 8 10 70 10
  control 1008 "Edit" "" 80 8 150 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "&Password:" 8 28 70 10
  control 1009 "Edit" "" 80 26 150 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD
}

// The TCP/IP settings of a WAN connection.
dialog 138 {
  position 0 0 260 200
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "TCP/IP Settings"
  font 8 "Tahoma"
  control 1129 "Button" "Obtain an IP address &automatically" 8 8 244 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON | WS_GROUP
  control 1130 "Button" "&Use this IP address:" 8 22 120 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON
  control 1131 "Static" "IP address:" 20 38 70 10
  control 1132 "Edit" "" 100 36 152 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1116 "Button" "&Software compression" 8 54 244 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX
  control 1117 "Button" "IP &header compression" 8 68 244 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 1133 "Button" "Obtain name servers a&utomatically" 8 86 244 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON | WS_GROUP
  control 1134 "Button" "Use these &name servers:" 8 100 140 12 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON
  control 1135 "Static" "DNS:" 20 116 78 10
  control 1136 "Edit" "" 100 114 152 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1118 "Static" "Alternate DNS:" 20 132 78 10
  control 1119 "Edit" "" 100 130 152 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1110 "Static" "WINS:" 20 148 78 10
  control 1113 "Edit" "" 100 146 152 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 1114 "Static" "Alternate WINS:" 20 164 78 10
  control 1115 "Edit" "" 100 162 152 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDOK "Button" "OK" 136 182 56 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 196 182 56 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
}

// The private key dialog and its pass-phrase prompt.
dialog 115 {
  position 0 0 280 170
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Private Key"
  font 8 "Tahoma"
  control 1073 "Static" "" 8 8 264 10
  control 0xFFFF "Static" "Public key:" 8 22 70 10
  control 1052 "Edit" "" 8 32 264 36 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY
  control 0xFFFF "Static" "Key type:" 8 74 70 10
  control 1053 "Edit" "" 80 72 192 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | ES_READONLY
  control 0xFFFF "Static" "&Comment:" 8 90 70 10
  control 1054 "Edit" "" 80 88 192 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "&Pass phrase:" 8 106 70 10
  control 1055 "Edit" "" 80 104 192 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD
  control 0xFFFF "Static" "Pass phrase &again:" 8 122 70 10
  control 1056 "Edit" "" 80 120 192 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD
  control 3 "Button" "&Load..." 8 148 60 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
  control IDOK "Button" "OK" 156 148 56 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 216 148 56 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
}

dialog 116 {
  position 0 0 220 80
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Pass Phrase"
  font 8 "Tahoma"
  control 1057 "Static" "" 8 8 204 20
  control 1055 "Edit" "" 8 32 204 12 style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD
  control IDOK "Button" "OK" 96 58 56 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 156 58 56 14 style WS_CHILD | WS_VISIBLE | WS_TABSTOP
}

// The move buttons' faces and the program's icon.
bitmap 130 "move_up.bmp"
bitmap 131 "move_top.bmp"
bitmap 132 "move_bottom.bmp"
bitmap 133 "move_down.bmp"
icon 110 "yarrowby.ico"
