// The cellular connection page of the host settings sheet and its dialogs
// in the client's resource module VUDidaduv.sbx (listed in
// resources/VUDidaduv.rsc). See resources/README.md for the language.

include "client/config/cellular_page_ids.h"

define IDOK 1
define IDCANCEL 2

language 0x0409

dialog IDD_PAGE_CELLULAR {
  position 0 0 130 100
  style WS_CHILD | WS_CAPTION
  caption "Cellular"
  font 8 "Tahoma"
  control IDC_WAN_USE "Button" "Use a cellular connection" 4 4 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_WAN_NAME_LABEL "Static" "Connection name:" 4 18 122 10
  control IDC_WAN_NAME "ComboBox" "" 4 28 122 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL
  control IDC_WAN_NEW "Button" "New" 4 44 58 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_WAN_DETAILS "Button" "Details..." 68 44 58 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_WAN_AUTO_DISCONNECT "Button" "Disconnect with the session" 4 64 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_WAN_USE_WLAN "Button" "Use the wireless LAN when present" 4 78 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
}

// The connection's kind and its access point name or number to dial.
dialog IDD_WAN_DETAILS {
  position 0 0 130 100
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Connection Details"
  font 8 "Tahoma"
  control IDC_WAN_KIND "ComboBox" "" 4 4 122 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_WAN_DETAILS_LABEL "Static" "" 4 20 122 18
  control IDC_WAN_DETAILS_TEXT "Edit" "" 4 40 122 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_WAN_IP_SETTINGS "Button" "IP Settings..." 4 58 58 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_WAN_CREDENTIALS "Button" "Credentials..." 68 58 58 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDOK "Button" "OK" 10 80 50 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 70 80 50 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_WAN_CREDENTIALS {
  position 0 0 130 100
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Credentials"
  font 8 "Tahoma"
  control 0xFFFF "Static" "User name:" 4 6 44 10
  control IDC_WAN_USER "Edit" "" 50 4 76 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Password:" 4 24 44 10
  control IDC_WAN_PASSWORD "Edit" "" 50 22 76 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD
  control 0xFFFF "Static" "Domain:" 4 42 44 10
  control IDC_WAN_DOMAIN "Edit" "" 50 40 76 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDOK "Button" "OK" 10 80 50 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 70 80 50 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_WAN_IP_SETTINGS {
  position 0 0 130 100
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "IP Settings"
  font 8 "Tahoma"
  control IDC_WAN_IP_AUTOMATIC "Button" "Address given by the network" 4 4 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON
  control IDC_WAN_IP_SPECIFIC "Button" "Use this address:" 4 16 122 10
    style WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON
  control IDC_WAN_IP_ADDRESS "Edit" "" 14 28 112 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL
  control IDC_WAN_SW_COMPRESSION "Button" "Software compression" 4 44 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_WAN_IP_HEADER_COMPRESSION "Button" "IP header compression" 4 56 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_WAN_NAME_SERVERS "Button" "Name Servers..." 4 68 70 12
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDOK "Button" "OK" 10 84 50 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 70 84 50 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

dialog IDD_WAN_NAME_SERVERS {
  position 0 0 130 100
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Name Servers"
  font 8 "Tahoma"
  control IDC_WAN_NS_AUTOMATIC "Button" "Name servers given by the network" 4 2 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON
  control IDC_WAN_NS_SPECIFIC "Button" "Use these name servers:" 4 13 122 10
    style WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON
  control IDC_WAN_DNS_LABEL "Static" "DNS:" 4 27 44 10
  control IDC_WAN_DNS "Edit" "" 50 25 76 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL
  control IDC_WAN_ALT_DNS_LABEL "Static" "Alt. DNS:" 4 41 44 10
  control IDC_WAN_ALT_DNS "Edit" "" 50 39 76 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_WAN_WINS_LABEL "Static" "WINS:" 4 55 44 10
  control IDC_WAN_WINS "Edit" "" 50 53 76 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_WAN_ALT_WINS_LABEL "Static" "Alt. WINS:" 4 69 44 10
  control IDC_WAN_ALT_WINS "Edit" "" 50 67 76 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDOK "Button" "OK" 10 84 50 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 70 84 50 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}
