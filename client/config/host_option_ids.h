// Controls and strings of the SSH, proxy and Ferrogate pages, the terminal
// option pages and the serial printer page of the host settings sheet
// (client/config/host_option_pages.rsc). The page templates' numbers are in
// host_dialog_ids.h.
//
// Keep to plain "#define NAME number" lines: the resource compiler reads
// only those.
#pragma once

// Shown while the sounds page plays the message and the error beep.
#define IDS_TESTING_MESSAGE_BEEP 1
#define IDS_TESTING_ERROR_BEEP 76

// SSH tunnel, SSH options, proxy and SSH login pages.
#define IDC_SSH_ADDRESS 3108
#define IDC_SSH_PORT 1002
#define IDC_SSH_SAVE_PASSWORDS 1236
#define IDC_PROXY_TYPE 1237
#define IDC_PROXY_HOST 3108
#define IDC_PROXY_HOST_PORT 1002
#define IDC_PROXY_DNS 1238
#define IDC_PROXY_USERNAME 1208
#define IDC_PROXY_PASS 1014
#define IDC_PROXY_COMMAND 1241
#define IDC_SSH_LOGIN_NAME 1208
#define IDC_SSH_PASSWORD 1014

// Ferrogate servers page and the server dialog.
#define IDD_FERROGATE_SERVER 218
#define IDC_SERVER1_TYPE 1161
#define IDC_SERVER2_TYPE 1163
#define IDC_SERVER3_TYPE 1166
#define IDC_SERVER1_SETTINGS 1162
#define IDC_SERVER2_SETTINGS 1164
#define IDC_SERVER3_SETTINGS 1167
#define IDC_SERVER2_LABEL 1165
#define IDC_SERVER3_LABEL 1168
#define IDC_FERROGATE_ONLY 1169
#define IDC_SERVER_ADDRESS 1170
#define IDC_SERVER_PORT 3109
#define IDC_SERVER_DISCONNECT 1171
#define IDC_SERVER_RECONNECT 1172
#define IDC_SERVER_DISCONNECT_LABEL 1173
#define IDC_SERVER_RECONNECT_LABEL 1174
#define IDC_SERVER_SSL 215
#define IDC_SERVER_SSL_CHECK 216
#define IDC_SERVER_ENCRYPTION 1280
#define IDC_SERVER_KEY 1221
#define IDC_SERVER_KEY_LABEL 1281

// Sounds page.
#define IDC_SOUNDS_OFF 1043
#define IDC_SOUNDS_SETTING10 1107
#define IDC_MESSAGE_BEEP 1080
#define IDC_ERROR_BEEP 1081
#define IDC_SOUNDS_TEST 1060
#define IDC_SOUNDS_TESTING 1001

// Screen panning page.
#define IDC_PAN_LEFT 1052
#define IDC_PAN_RIGHT 1053
#define IDC_PAN_VERTICAL 1057
#define IDC_PAN_HORIZONTAL 1056
#define IDC_PAN_103 1126
#define IDC_PAN_104 1127

// Menu and keyboard keys page.
#define IDC_KEYS_MONOCHROME 1034
#define IDC_KEYS_MENU_BAR 1091
#define IDC_KEYS_174 1089
#define IDC_KEYS_175 1090
#define IDC_KEYS_217 1092
#define IDC_KEYS_218 1341
#define IDC_KEYS_MENU_PICK 1137
#define IDC_KEYS_MENU_TEXT 1128
#define IDC_KEYS_KEYBOARD_PICK 1138
#define IDC_KEYS_KEYBOARD_TEXT 1129

// Screen font page.
#define IDC_FONT_FACE 1009
#define IDC_FONT_SIZE 1008
#define IDC_FONT_WEIGHT 1010
#define IDC_FONT_MARGIN205 1113
#define IDC_FONT_MARGIN207 1115
#define IDC_FONT_MARGIN206 1114
#define IDC_FONT_MARGIN208 1116

// IBM options page.
#define IDC_IBM_195 1048
#define IDC_IBM_SWAP_ENTER 1047
#define IDC_IBM_SYSREQ 1046

// Messages page.
#define IDC_MESSAGE_LINE 1086
#define IDC_MESSAGE_ACK_MODE 1048
#define IDC_MESSAGE_ACK_TIME 1087
#define IDC_MESSAGE_SETTING10 1107
#define IDC_MESSAGE_ENTER_RESETS 1112

// Command keys and local data page.
#define IDC_COMMAND_89 1051
#define IDC_COMMAND_88 1050
#define IDC_COMMAND_16 1121
#define IDC_COMMAND_17 1122
#define IDC_COMMAND_FIXED_ORIGIN 1120
#define IDC_COMMAND_135 1060
#define IDC_COMMAND_134 1058

// VT options page.
#define IDC_VT_2 1058
#define IDC_VT_7 1020
#define IDC_VT_8 1021

// Serial printer page and the user-defined settings dialog.
#define IDD_PRINTER_USER_DEFINED 190
#define IDC_PRINTER_MODEL 1070
#define IDC_PRINTER_PORT 1017
#define IDC_PRINTER_BAUD 1001
#define IDC_PRINTER_PARITY 1003
#define IDC_PRINTER_DATA_BITS 1002
#define IDC_PRINTER_STOP_BITS 1004
#define IDC_PRINTER_WAKE 1141
#define IDC_PRINTER_RTS_CTS 1143
#define IDC_PRINTER_XON_XOFF 1153
#define IDC_PRINTER_USER_DEFINED 1159
#define IDC_PRINTER_OK 1155
