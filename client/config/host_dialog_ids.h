// Resources of the host profile dialogs and the host settings property
// sheet in the client's resource module (client/config/host_dialogs.rsc).
// The template numbers and control ids are the ones the dialogs and pages
// address.
//
// Keep to plain "#define NAME number" lines: the resource compiler reads
// only those.
#pragma once

// Strings: the sheet's title after the host's name, and the port changes
// that the SSL and SSH check boxes make.
#define IDS_HOST_SETTINGS_TITLE 49
#define IDS_PORT_SSL_ON 203
#define IDS_PORT_SSL_OFF 204
#define IDS_PORT_SSH_ON 205
#define IDS_PORT_SSH_OFF 206

// Host profile dialogs.
#define IDD_HOST_SELECT_LIST 106
#define IDD_HOST_SELECT_ICONS 45000
#define IDD_HOST_MANAGE 107
#define IDD_HOST_EDIT 262
#define IDD_HOST_EDIT_SSL 263
#define IDD_HOST_EDIT_WEB 279
#define IDC_HOST_LIST 1009
#define IDC_HOST_ICONS 44000
#define IDC_HOST_SELECT 1013
#define IDC_HOST_ADD 1007
#define IDC_HOST_EDIT 1008
#define IDC_HOST_DELETE 1012
#define IDC_HOST_CLOSE 1011
#define IDC_HOST_ALIAS 1001
#define IDC_HOST_ADDRESS 3108
#define IDC_HOST_PORT 1002
#define IDC_HOST_TYPE 1005
#define IDC_HOST_SSL 215
#define IDC_HOST_SSL_CHECK 216
#define IDC_HOST_SSH 217
#define IDC_HOST_SSH_TUNNEL 218
#define IDC_HOST_SAVE 1010
#define IDC_HOST_CONFIG 1108
#define IDC_HOST_RESET 1147

// Session pages.
#define IDD_PAGE_CODE_PAGES 213
#define IDC_FIRST_CODE_PAGE 1156
#define IDC_SECOND_CODE_PAGE 1157
#define IDC_SECOND_CODE_PAGE_LABEL 1160
#define IDD_PAGE_DEVICE_NAME 179
#define IDD_PAGE_LU_NAME 339
#define IDC_DEVICE_NAME 1099
#define IDD_PAGE_SIGN_ON 291
#define IDC_SIGN_ON_USER 1085
#define IDC_SIGN_ON_PASSWORD 1014
#define IDC_SIGN_ON_PROGRAM 1086
#define IDC_SIGN_ON_MENU 1087
#define IDC_SIGN_ON_LIBRARY 1088
#define IDD_PAGE_LOGIN 178
#define IDC_LOGIN_PROMPT 1084
#define IDC_LOGIN_ANSWER 1085
#define IDC_PASSWORD_PROMPT 1086
#define IDC_PASSWORD_ANSWER 1014
#define IDC_COMMAND_PROMPT 1087
#define IDC_COMMAND_ANSWER 1031
#define IDD_PAGE_NEGOTIATION 184
#define IDC_NEGOTIATION 1119
#define IDD_PAGE_AUTO_LAUNCH 284
#define IDC_AUTO_LAUNCH 1258

// WEB pages.
#define IDD_PAGE_WEB_PROXY 278
#define IDC_PROXY_ACCESS 1242
#define IDC_PROXY_SERVER_LABEL 1243
#define IDC_PROXY_SERVER 1244
#define IDC_PROXY_PORT_LABEL 1245
#define IDC_PROXY_PORT 1246
#define IDC_PROXY_BYPASS 1247
#define IDC_PROXY_ACCOUNT_BOX 1248
#define IDC_PROXY_USER 1272
#define IDC_PROXY_PASSWORD 1273
#define IDC_PROXY_USER_LABEL 1274
#define IDC_PROXY_PASSWORD_LABEL 1275
#define IDD_PAGE_WEB_FILTERS 283
#define IDC_FILTER_LIST 1255
#define IDC_FILTER_ADD 1256
#define IDC_FILTER_REMOVE 1257
#define IDC_FILTER_ALLOW_LOCAL 1247

// The connection route, terminal option and serial printer pages; their
// templates and controls are in host_option_pages.rsc and host_option_ids.h.
#define IDD_PAGE_SSH_TUNNEL 264
#define IDD_PAGE_SSH_OPTIONS 265
#define IDD_PAGE_PROXY 266
#define IDD_PAGE_SSH_LOGIN 267
#define IDD_PAGE_FERROGATE 217
#define IDD_PAGE_VT_OPTIONS 120
#define IDD_PAGE_IBM_OPTIONS 124
#define IDD_PAGE_MESSAGES 182
#define IDD_PAGE_SCREEN_FONT 129
#define IDD_PAGE_KEYS 130
#define IDD_PAGE_COMMAND_KEYS 135
#define IDD_PAGE_PANNING 180
#define IDD_PAGE_SOUNDS 122
#define IDD_PAGE_SERIAL_PRINTER 131
