// The SSH, proxy and Ferrogate pages, the terminal option pages and the
// serial printer page of the host settings sheet, with the Ferrogate
// server and user-defined printer dialogs, in the client's resource module
// VUDidaduv.sbx (listed in resources/VUDidaduv.rsc). See
// resources/README.md for the language.

include "client/config/host_dialog_ids.h"
include "client/config/host_option_ids.h"

define IDOK 1
define IDCANCEL 2

language 0x0409

strings {
  IDS_TESTING_MESSAGE_BEEP "Testing the message beep..."
  IDS_TESTING_ERROR_BEEP   "Testing the error beep..."
}

// ---------------------------------------------------------------------------
// Connection routes of a telnet host.

dialog IDD_PAGE_SSH_TUNNEL {
  position 0 0 130 100
  style WS_CHILD | WS_CAPTION
  caption "SSH Tunnel"
  font 8 "Tahoma"
  control 0xFFFF "Static" "SSH server address:" 4 4 122 10
  control IDC_SSH_ADDRESS "Edit" "" 4 14 122 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "SSH port:" 4 32 50 10
  control IDC_SSH_PORT "Edit" "" 56 30 40 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER
}

dialog IDD_PAGE_SSH_OPTIONS {
  position 0 0 130 100
  style WS_CHILD | WS_CAPTION
  caption "SSH Options"
  font 8 "Tahoma"
  control IDC_SSH_SAVE_PASSWORDS "Button" "Save passwords" 4 6 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
}

dialog IDD_PAGE_PROXY {
  position 0 0 130 112
  style WS_CHILD | WS_CAPTION
  caption "Proxy"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Type:" 4 5 26 10
  control IDC_PROXY_TYPE "ComboBox" "" 32 3 94 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 0xFFFF "Static" "Host:" 4 20 26 10
  control IDC_PROXY_HOST "Edit" "" 32 18 94 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Port:" 4 35 26 10
  control IDC_PROXY_HOST_PORT "Edit" "" 32 33 30 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER
  control 0xFFFF "Static" "DNS:" 66 35 20 10
  control IDC_PROXY_DNS "ComboBox" "" 88 33 38 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 0xFFFF "Static" "User:" 4 50 26 10
  control IDC_PROXY_USERNAME "Edit" "" 32 48 94 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Password:" 4 65 28 10
  control IDC_PROXY_PASS "Edit" "" 32 63 94 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD
  control 0xFFFF "Static" "Telnet command:" 4 79 122 10
  control IDC_PROXY_COMMAND "Edit" "" 4 89 122 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
}

dialog IDD_PAGE_SSH_LOGIN {
  position 0 0 130 100
  style WS_CHILD | WS_CAPTION
  caption "SSH Login"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Login name:" 4 4 122 10
  control IDC_SSH_LOGIN_NAME "Edit" "" 4 14 122 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Password:" 4 32 122 10
  control IDC_SSH_PASSWORD "Edit" "" 4 42 122 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD
}

dialog IDD_PAGE_FERROGATE {
  position 0 0 130 100
  style WS_CHILD | WS_CAPTION
  caption "Ferrogate"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Server 1:" 4 6 34 10
  control IDC_SERVER1_TYPE "ComboBox" "" 40 4 58 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_SERVER1_SETTINGS "Button" "..." 102 4 24 13
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_SERVER2_LABEL "Static" "Server 2:" 4 24 34 10
  control IDC_SERVER2_TYPE "ComboBox" "" 40 22 58 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_SERVER2_SETTINGS "Button" "..." 102 22 24 13
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_SERVER3_LABEL "Static" "Server 3:" 4 42 34 10
  control IDC_SERVER3_TYPE "ComboBox" "" 40 40 58 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_SERVER3_SETTINGS "Button" "..." 102 40 24 13
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_FERROGATE_ONLY "Button" "Use Ferrogate only" 4 60 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
}

dialog IDD_FERROGATE_SERVER {
  position 0 0 130 150
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Ferrogate Server"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Address:" 4 5 32 10
  control IDC_SERVER_ADDRESS "Edit" "" 38 3 88 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Port:" 4 20 32 10
  control IDC_SERVER_PORT "Edit" "" 38 18 34 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER
  control IDC_SERVER_DISCONNECT_LABEL "Static" "Disconnect:" 4 35 40 10
  control IDC_SERVER_DISCONNECT "ComboBox" "" 46 33 80 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_SERVER_RECONNECT_LABEL "Static" "Reconnect string:" 4 49 122 10
  control IDC_SERVER_RECONNECT "Edit" "" 4 59 122 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_SERVER_SSL "Button" "SSL" 4 76 40 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_SERVER_SSL_CHECK "Button" "Check certificate" 46 76 80 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_SERVER_ENCRYPTION "Button" "Custom encryption" 4 90 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_SERVER_KEY_LABEL "Static" "Key:" 4 105 20 10
  control IDC_SERVER_KEY "Edit" "" 26 103 100 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDOK "Button" "OK" 4 130 58 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 68 130 58 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

// ---------------------------------------------------------------------------
// Terminal option pages.

dialog IDD_PAGE_SOUNDS {
  position 0 0 130 100
  style WS_CHILD | WS_CAPTION
  caption "Sounds"
  font 8 "Tahoma"
  control IDC_SOUNDS_OFF "Button" "Sounds off" 4 4 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_SOUNDS_SETTING10 "Button" "Beep on host messages" 4 16 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 0xFFFF "Static" "Message beep:" 4 30 122 10
  control IDC_MESSAGE_BEEP "ComboBox" "" 4 40 122 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL
  control 0xFFFF "Static" "Error beep:" 4 56 122 10
  control IDC_ERROR_BEEP "ComboBox" "" 4 66 122 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL
  control IDC_SOUNDS_TEST "Button" "Test" 4 84 36 13
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_SOUNDS_TESTING "Static" "" 44 86 82 10
}

dialog IDD_PAGE_PANNING {
  position 0 0 130 100
  style WS_CHILD | WS_CAPTION
  caption "Panning"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Left margin:" 4 5 60 10
  control IDC_PAN_LEFT "Edit" "" 90 3 36 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP
  control 0xFFFF "Static" "Right margin:" 4 20 60 10
  control IDC_PAN_RIGHT "Edit" "" 90 18 36 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP
  control 0xFFFF "Static" "Vertical:" 4 35 50 10
  control IDC_PAN_VERTICAL "ComboBox" "" 60 33 66 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 0xFFFF "Static" "Horizontal:" 4 50 50 10
  control IDC_PAN_HORIZONTAL "ComboBox" "" 60 48 66 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 0xFFFF "Static" "Rows to pan:" 4 65 60 10
  control IDC_PAN_103 "Edit" "" 90 63 36 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP
  control 0xFFFF "Static" "Columns to pan:" 4 80 60 10
  control IDC_PAN_104 "Edit" "" 90 78 36 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP
}

dialog IDD_PAGE_KEYS {
  position 0 0 130 112
  style WS_CHILD | WS_CAPTION
  caption "Keys"
  font 8 "Tahoma"
  control IDC_KEYS_MONOCHROME "Button" "Monochrome view" 4 3 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_KEYS_MENU_BAR "Button" "Show the menu bar" 4 14 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_KEYS_174 "Button" "Browser address bar" 4 25 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_KEYS_175 "Button" "Browser toolbar" 4 36 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_KEYS_217 "Button" "Browser scroll bars" 4 47 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_KEYS_218 "Button" "Drag to scroll" 14 58 112 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_KEYS_MENU_PICK "Button" "Menu key..." 4 71 54 13
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_KEYS_MENU_TEXT "Static" "" 62 73 64 10
  control IDC_KEYS_KEYBOARD_PICK "Button" "Keyboard key..." 4 88 54 13
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_KEYS_KEYBOARD_TEXT "Static" "" 62 90 64 10
}

dialog IDD_PAGE_SCREEN_FONT {
  position 0 0 130 100
  style WS_CHILD | WS_CAPTION
  caption "Screen Font"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Font:" 4 5 24 10
  control IDC_FONT_FACE "ComboBox" "" 30 3 96 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT
  control 0xFFFF "Static" "Size:" 4 20 24 10
  control IDC_FONT_SIZE "ComboBox" "" 30 18 30 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_FONT_WEIGHT "ComboBox" "" 66 18 60 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 0xFFFF "Static" "Margins (left, top, right, bottom):" 4 36 122 10
  control IDC_FONT_MARGIN205 "Edit" "" 4 48 28 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP
  control IDC_FONT_MARGIN207 "Edit" "" 35 48 28 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP
  control IDC_FONT_MARGIN206 "Edit" "" 66 48 28 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP
  control IDC_FONT_MARGIN208 "Edit" "" 97 48 28 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP
}

dialog IDD_PAGE_IBM_OPTIONS {
  position 0 0 130 100
  style WS_CHILD | WS_CAPTION
  caption "IBM Options"
  font 8 "Tahoma"
  control IDC_IBM_195 "Button" "Keep the cursor in fields" 4 4 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_IBM_SWAP_ENTER "Button" "Swap Enter and New Line" 4 18 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_IBM_SYSREQ "Button" "SysReq sends AID F0" 4 32 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
}

dialog IDD_PAGE_MESSAGES {
  position 0 0 130 100
  style WS_CHILD | WS_CAPTION
  caption "Messages"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Message line (1-28):" 4 5 80 10
  control IDC_MESSAGE_LINE "Edit" "" 90 3 36 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP
  control 0xFFFF "Static" "Acknowledge:" 4 20 50 10
  control IDC_MESSAGE_ACK_MODE "ComboBox" "" 56 18 70 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 0xFFFF "Static" "Acknowledge time (s):" 4 35 80 10
  control IDC_MESSAGE_ACK_TIME "Edit" "" 90 33 36 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP
  control 0xFFFF "Static" "Message beeps:" 4 50 80 10
  control IDC_MESSAGE_SETTING10 "Edit" "" 90 48 36 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER
  control IDC_MESSAGE_ENTER_RESETS "Button" "Enter resets the message" 4 66 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
}

dialog IDD_PAGE_COMMAND_KEYS {
  position 0 0 130 100
  style WS_CHILD | WS_CAPTION
  caption "Command Keys"
  font 8 "Tahoma"
  control IDC_COMMAND_89 "Button" "Command keys" 4 3 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_COMMAND_88 "Button" "Command key menu" 4 14 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 0xFFFF "Static" "Local data row:" 4 28 80 10
  control IDC_COMMAND_16 "Edit" "" 90 26 36 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP
  control 0xFFFF "Static" "Local data column:" 4 43 80 10
  control IDC_COMMAND_17 "Edit" "" 90 41 36 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP
  control IDC_COMMAND_FIXED_ORIGIN "Button" "Fixed origin" 4 57 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control 0xFFFF "Static" "Origin row:" 4 71 80 10
  control IDC_COMMAND_135 "Edit" "" 90 69 36 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP
  control 0xFFFF "Static" "Origin column:" 4 86 80 10
  control IDC_COMMAND_134 "Edit" "" 90 84 36 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP
}

dialog IDD_PAGE_VT_OPTIONS {
  position 0 0 130 100
  style WS_CHILD | WS_CAPTION
  caption "VT Options"
  font 8 "Tahoma"
  control IDC_VT_2 "Button" "Auto wrap" 4 4 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_VT_7 "Button" "Local echo" 4 18 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_VT_8 "Button" "New line on Enter" 4 32 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
}

// ---------------------------------------------------------------------------
// The serial printer.

dialog IDD_PAGE_SERIAL_PRINTER {
  position 0 0 130 112
  style WS_CHILD | WS_CAPTION
  caption "Printer"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Model:" 4 5 26 10
  control IDC_PRINTER_MODEL "ComboBox" "" 32 3 94 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 0xFFFF "Static" "Port:" 4 20 26 10
  control IDC_PRINTER_PORT "ComboBox" "" 32 18 40 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_PRINTER_BAUD "ComboBox" "" 76 18 50 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 0xFFFF "Static" "Parity, data, stop:" 4 35 122 10
  control IDC_PRINTER_PARITY "ComboBox" "" 4 45 50 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_PRINTER_DATA_BITS "ComboBox" "" 58 45 32 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_PRINTER_STOP_BITS "ComboBox" "" 94 45 32 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 0xFFFF "Static" "Wake-up:" 4 62 30 10
  control IDC_PRINTER_WAKE "Edit" "" 36 60 90 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_PRINTER_RTS_CTS "Button" "RTS/CTS" 4 77 50 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_PRINTER_XON_XOFF "Button" "XON/XOFF" 58 77 68 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_PRINTER_USER_DEFINED "Button" "User Defined..." 4 92 70 13
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_PRINTER_USER_DEFINED {
  position 0 0 130 120
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "User Defined Printer"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Baud:" 4 5 30 10
  control IDC_PRINTER_BAUD "ComboBox" "" 36 3 50 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 0xFFFF "Static" "Parity, data, stop:" 4 20 122 10
  control IDC_PRINTER_PARITY "ComboBox" "" 4 30 50 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_PRINTER_DATA_BITS "ComboBox" "" 58 30 32 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_PRINTER_STOP_BITS "ComboBox" "" 94 30 32 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control 0xFFFF "Static" "Wake-up:" 4 48 30 10
  control IDC_PRINTER_WAKE "Edit" "" 36 46 90 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_PRINTER_RTS_CTS "Button" "RTS/CTS" 4 64 50 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_PRINTER_XON_XOFF "Button" "XON/XOFF" 58 64 68 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_PRINTER_OK "Button" "OK" 4 100 58 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 68 100 58 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}
