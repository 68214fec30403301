// The host profile dialogs and the pages of the host settings property
// sheet in the client's resource module VUDidaduv.sbx (listed in
// resources/VUDidaduv.rsc). See resources/README.md for the language.

include "client/config/host_dialog_ids.h"

define IDOK 1
define IDCANCEL 2
define LVS_ICON 0x0000
define LVS_SINGLESEL 0x0004
define LVS_SHOWSELALWAYS 0x0008
define LVS_AUTOARRANGE 0x0100

language 0x0409

strings {
  IDS_HOST_SETTINGS_TITLE "Settings"
  IDS_PORT_SSL_ON  "The port was changed to 992 (the SSL default)."
  IDS_PORT_SSL_OFF "The port was changed to 23 (the Telnet default)."
  IDS_PORT_SSH_ON  "The port was changed to 22 (the SSH default)."
  IDS_PORT_SSH_OFF "The port was changed to 23 (the Telnet default)."
}

// The host of a session, chosen from a list.
dialog IDD_HOST_SELECT_LIST {
  position 0 0 130 130
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Select Host"
  font 8 "Tahoma"
  control IDC_HOST_LIST "ListBox" "" 4 4 122 102
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY
  control IDC_HOST_SELECT "Button" "Select" 10 111 50 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 70 111 50 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

// The same choice as icons; the dialog sizes itself to the work area and
// the list view fills it.
dialog IDD_HOST_SELECT_ICONS {
  position 0 0 130 130
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Select Host"
  font 8 "Tahoma"
  control IDC_HOST_ICONS "SysListView32" "" 4 4 122 122
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_ICON | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_AUTOARRANGE
  control IDOK "Button" "OK" 0 0 1 1
    style WS_CHILD
  control IDCANCEL "Button" "Cancel" 0 0 1 1
    style WS_CHILD
}

// The host profiles to add, edit and delete.
dialog IDD_HOST_MANAGE {
  position 0 0 130 130
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Host Profiles"
  font 8 "Tahoma"
  control IDC_HOST_LIST "ListBox" "" 4 4 122 84
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY
  control IDC_HOST_ADD "Button" "Add" 4 93 38 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HOST_EDIT "Button" "Edit" 46 93 38 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDC_HOST_DELETE "Button" "Delete" 88 93 38 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HOST_CLOSE "Button" "Close" 46 111 38 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

// One telnet host profile, without the SSL extension.
dialog IDD_HOST_EDIT {
  position 0 0 130 150
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Host Profile"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Alias:" 4 6 36 10
  control IDC_HOST_ALIAS "Edit" "" 42 4 84 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Address:" 4 22 36 10
  control IDC_HOST_ADDRESS "Edit" "" 42 20 84 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Port:" 4 38 36 10
  control IDC_HOST_PORT "Edit" "" 42 36 30 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER
  control 0xFFFF "Static" "Type:" 4 54 36 10
  control IDC_HOST_TYPE "ComboBox" "" 42 52 84 80
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_HOST_SSH "Button" "SSH" 4 70 50 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_HOST_SSH_TUNNEL "Button" "SSH tunnel" 60 70 66 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_HOST_CONFIG "Button" "Config" 4 114 38 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HOST_RESET "Button" "Reset" 46 114 38 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HOST_SAVE "Button" "Save" 4 132 58 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 68 132 58 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

// One telnet host profile with the SSL extension loaded.
dialog IDD_HOST_EDIT_SSL {
  position 0 0 130 150
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Host Profile"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Alias:" 4 6 36 10
  control IDC_HOST_ALIAS "Edit" "" 42 4 84 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Address:" 4 22 36 10
  control IDC_HOST_ADDRESS "Edit" "" 42 20 84 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Port:" 4 38 36 10
  control IDC_HOST_PORT "Edit" "" 42 36 30 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER
  control 0xFFFF "Static" "Type:" 4 54 36 10
  control IDC_HOST_TYPE "ComboBox" "" 42 52 84 80
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_HOST_SSL "Button" "SSL" 4 70 50 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_HOST_SSL_CHECK "Button" "Check certificate" 60 70 66 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_HOST_SSH "Button" "SSH" 4 84 50 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_HOST_SSH_TUNNEL "Button" "SSH tunnel" 60 84 66 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_HOST_CONFIG "Button" "Config" 4 114 38 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HOST_RESET "Button" "Reset" 46 114 38 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HOST_SAVE "Button" "Save" 4 132 58 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 68 132 58 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

// One WEB host profile.
dialog IDD_HOST_EDIT_WEB {
  position 0 0 130 150
  style WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME
  caption "Web Host Profile"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Alias:" 4 6 36 10
  control IDC_HOST_ALIAS "Edit" "" 42 4 84 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Start address:" 4 20 122 10
  control IDC_HOST_ADDRESS "Edit" "" 4 30 122 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Type:" 4 50 36 10
  control IDC_HOST_TYPE "ComboBox" "" 42 48 84 80
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_HOST_CONFIG "Button" "Config" 4 114 38 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HOST_RESET "Button" "Reset" 46 114 38 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_HOST_SAVE "Button" "Save" 4 132 58 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  control IDCANCEL "Button" "Cancel" 68 132 58 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
}

// The session pages of the host settings sheet.
dialog IDD_PAGE_CODE_PAGES {
  position 0 0 130 100
  style WS_CHILD | WS_CAPTION
  caption "Code Pages"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Code page:" 4 4 122 10
  control IDC_FIRST_CODE_PAGE "ComboBox" "" 4 14 122 80
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_SECOND_CODE_PAGE_LABEL "Static" "Host code page:" 4 34 122 10
  control IDC_SECOND_CODE_PAGE "ComboBox" "" 4 44 122 80
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
}

dialog IDD_PAGE_DEVICE_NAME {
  position 0 0 130 100
  style WS_CHILD | WS_CAPTION
  caption "Device Name"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Device name:" 4 4 122 10
  control IDC_DEVICE_NAME "Edit" "" 4 14 122 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
}

dialog IDD_PAGE_LU_NAME {
  position 0 0 130 100
  style WS_CHILD | WS_CAPTION
  caption "LU Name"
  font 8 "Tahoma"
  control 0xFFFF "Static" "LU or device name:" 4 4 122 10
  control IDC_DEVICE_NAME "Edit" "" 4 14 122 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
}

dialog IDD_PAGE_SIGN_ON {
  position 0 0 130 100
  style WS_CHILD | WS_CAPTION
  caption "Sign-On"
  font 8 "Tahoma"
  control 0xFFFF "Static" "User:" 4 6 50 10
  control IDC_SIGN_ON_USER "Edit" "" 56 4 70 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Password:" 4 22 50 10
  control IDC_SIGN_ON_PASSWORD "Edit" "" 56 20 70 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD
  control 0xFFFF "Static" "Program:" 4 38 50 10
  control IDC_SIGN_ON_PROGRAM "Edit" "" 56 36 70 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Menu:" 4 54 50 10
  control IDC_SIGN_ON_MENU "Edit" "" 56 52 70 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Library:" 4 70 50 10
  control IDC_SIGN_ON_LIBRARY "Edit" "" 56 68 70 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
}

dialog IDD_PAGE_LOGIN {
  position 0 0 130 100
  style WS_CHILD | WS_CAPTION
  caption "Login"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Login prompt:" 4 6 58 10
  control IDC_LOGIN_PROMPT "Edit" "" 64 4 62 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "User:" 4 20 58 10
  control IDC_LOGIN_ANSWER "Edit" "" 64 18 62 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Password prompt:" 4 34 58 10
  control IDC_PASSWORD_PROMPT "Edit" "" 64 32 62 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Password:" 4 48 58 10
  control IDC_PASSWORD_ANSWER "Edit" "" 64 46 62 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Command prompt:" 4 62 58 10
  control IDC_COMMAND_PROMPT "Edit" "" 64 60 62 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control 0xFFFF "Static" "Command:" 4 76 58 10
  control IDC_COMMAND_ANSWER "Edit" "" 64 74 62 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
}

dialog IDD_PAGE_NEGOTIATION {
  position 0 0 130 100
  style WS_CHILD | WS_CAPTION
  caption "Negotiation"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Telnet negotiation string:" 4 4 122 10
  control IDC_NEGOTIATION "Edit" "" 4 14 122 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
}

dialog IDD_PAGE_AUTO_LAUNCH {
  position 0 0 130 100
  style WS_CHILD | WS_CAPTION
  caption "Auto-Launch"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Start this host in:" 4 4 122 10
  control IDC_AUTO_LAUNCH "ComboBox" "" 4 14 122 80
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
}

// The WEB pages: the HTTP and HTTPS proxies share one template.
dialog IDD_PAGE_WEB_PROXY {
  position 0 0 130 110
  style WS_CHILD | WS_CAPTION
  caption "Proxy"
  font 8 "Tahoma"
  control IDC_PROXY_ACCESS "ComboBox" "" 4 4 122 60
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST
  control IDC_PROXY_SERVER_LABEL "Static" "Server:" 4 22 36 10
  control IDC_PROXY_SERVER "Edit" "" 42 20 84 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_PROXY_PORT_LABEL "Static" "Port:" 4 38 36 10
  control IDC_PROXY_PORT "Edit" "" 42 36 30 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER
  control IDC_PROXY_BYPASS "Button" "Bypass for local addresses" 4 52 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
  control IDC_PROXY_ACCOUNT_BOX "Button" "Account" 2 64 126 44
    style WS_CHILD | WS_VISIBLE | BS_GROUPBOX
  control IDC_PROXY_USER_LABEL "Static" "User:" 6 76 34 10
  control IDC_PROXY_USER "Edit" "" 42 74 82 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
  control IDC_PROXY_PASSWORD_LABEL "Static" "Password:" 6 92 34 10
  control IDC_PROXY_PASSWORD "Edit" "" 42 90 82 12
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD
}

dialog IDD_PAGE_WEB_FILTERS {
  position 0 0 130 110
  style WS_CHILD | WS_CAPTION
  caption "Web Filters"
  font 8 "Tahoma"
  control 0xFFFF "Static" "Allowed web servers:" 4 4 122 10
  control IDC_FILTER_LIST "ListBox" "" 4 14 122 58
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY
  control IDC_FILTER_ADD "Button" "Add" 4 76 58 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_FILTER_REMOVE "Button" "Remove" 68 76 58 14
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON
  control IDC_FILTER_ALLOW_LOCAL "Button" "Allow local addresses" 4 94 122 10
    style WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX
}
