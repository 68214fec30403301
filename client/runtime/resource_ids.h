// Resources of the client's resource module VUDidaduv.sbx, by id. The
// module's script (resources/VUDidaduv.rsc) includes this file, and a test
// checks that the built module holds every id listed here by its prefix:
// IDS_ a string, IDD_ a dialog, IDR_ a menu, IDB_ a bitmap, IDC_ a control
// of some dialog. Code that loads a resource names it from here.
//
// Keep to plain "#define NAME number" lines: the resource compiler reads
// only those.
#pragma once

// Start-up: the product key prefix (its text before "Sablirox" must match
// the fallback key "Software\Quorvane\%s").
#define IDS_PRODUCT_KEY_PREFIX 124
// Start-up: sixteen texts kept with the global names.
#define IDS_GLOBAL_TEXT_125 125
#define IDS_GLOBAL_TEXT_126 126
#define IDS_GLOBAL_TEXT_127 127
#define IDS_GLOBAL_TEXT_128 128
#define IDS_GLOBAL_TEXT_129 129
#define IDS_GLOBAL_TEXT_130 130
#define IDS_GLOBAL_TEXT_131 131
#define IDS_GLOBAL_TEXT_132 132
#define IDS_GLOBAL_TEXT_133 133
#define IDS_GLOBAL_TEXT_134 134
#define IDS_GLOBAL_TEXT_135 135
#define IDS_GLOBAL_TEXT_136 136
#define IDS_GLOBAL_TEXT_137 137
#define IDS_GLOBAL_TEXT_138 138
#define IDS_GLOBAL_TEXT_139 139
#define IDS_GLOBAL_TEXT_140 140
// Start-up: the terminal window's class name and title.
#define IDS_TERMINAL_CLASS 144
#define IDS_TERMINAL_TITLE 145
// Start-up: a file of the install folder, kept as its full path.
#define IDS_INSTALL_FILE 153
// Start-up: five texts kept with the global names.
#define IDS_GLOBAL_TEXT_155 155
#define IDS_GLOBAL_TEXT_156 156
#define IDS_GLOBAL_TEXT_157 157
#define IDS_GLOBAL_TEXT_159 159
#define IDS_GLOBAL_TEXT_160 160
// Start-up: "WHITE" gives the main window a white background.
#define IDS_BACKGROUND 165

// The application object: the splash bitmap and the menu bar's menu.
#define IDB_SPLASH 120
// The status indicators' command bar strips: 16 x 16 images in the order of
// the indicators' image numbers (client/display/status_icons.cpp).
#define IDB_STATUS_STRIP_COLOUR 248
#define IDB_STATUS_STRIP_MONO 259
#define IDR_MENU_BAR 171
// The options menu's Scripting pop-up (resources/session_menus.rsc).
#define IDR_SCRIPT_MENU 233
#define IDR_WEB_MENU 281
// The WEB message overlay (client/web/web_dialogs.rsc): six lines of at
// most 20 characters laid over a page.
#define IDD_WEB_MESSAGE 282
#define IDC_WEB_MESSAGE_LINE1 1249
#define IDC_WEB_MESSAGE_LINE2 1250
#define IDC_WEB_MESSAGE_LINE3 1251
#define IDC_WEB_MESSAGE_LINE4 1252
#define IDC_WEB_MESSAGE_LINE5 1253
#define IDC_WEB_MESSAGE_LINE6 1254
// The About dialog's own first page: the operating system and the version.
#define IDD_ABOUT_PAGE 115
#define IDC_ABOUT_VERSION 1020
#define IDC_ABOUT_SYSTEM 1041
// The extension manager's About page: a notice in one edit control.
#define IDD_ABOUT_NOTICE_PAGE 261
#define IDC_ABOUT_NOTICE_TEXT 1235

// The chooser of menu scripts (client/script/script_dialogs.rsc): the list
// of the scripts that may start, OK and Cancel.
#define IDD_MENU_SCRIPT 229
#define IDC_MENU_SCRIPT_LIST 1209

// Script capture (client/script/script_dialogs.rsc): the screen check, a
// list of the screen's texts to choose from; the field settings of the
// field under the cursor.
#define IDD_CAPTURE_SCREEN_CHECK 234
#define IDC_CAPTURE_SCREEN_TEXTS 1222
#define IDD_CAPTURE_FIELD_SETTINGS 285
#define IDC_CAPTURE_PREFIX_ON 1260
#define IDC_CAPTURE_APPEND_SCAN 1261
#define IDC_CAPTURE_COM_DATA 1262
#define IDC_CAPTURE_PREFIX_TEXT 1263
#define IDC_CAPTURE_DATA_ID_TEXT 1264
#define IDC_CAPTURE_DATA_ID_REMOVE 1265
#define IDC_CAPTURE_AND_DATA_ID 1266
#define IDC_CAPTURE_SYMBOLOGY_REMOVE 1267
#define IDC_CAPTURE_SYMBOLOGY_CHOICE 1268
#define IDC_CAPTURE_DATA_ID_LIST 1269
#define IDC_CAPTURE_DATA_ID_ADD 1270
#define IDC_CAPTURE_SYMBOLOGY_ADD 1271
#define IDC_CAPTURE_SYMBOLOGY_LIST 1032

// The running-scripts dialog of the Scripting menu (client/shell/
// shell_dialogs.rsc): the list of the scripts running in the sessions, OK
// and "Cancel Script(s)".
#define IDD_RUNNING_SCRIPTS 340
#define IDC_RUNNING_SCRIPTS_LIST 1030
#define IDC_RUNNING_SCRIPTS_CANCEL 1402

// The key dialogs (client/display/keymap_dialogs.rsc): the key picker, the
// Keymap Editor and the key test. The key list, Map Key and the text are
// the same controls in the editor and the key test.
#define IDD_KEY_PICKER 185
// The on-screen keyboard's container (client/display/keyboard_dialogs.rsc).
#define IDD_ONSCREEN_KEYBOARD 168
#define IDD_KEYMAP_EDITOR 306
#define IDD_KEY_TEST 318
#define IDC_KEY_PICKER_FIELD 1135
#define IDC_KEY_PICKER_PROMPT 1136
#define IDC_KEYMAP_EMULATION 1225
#define IDC_KEYMAP_KEY_LIST 1226
#define IDC_KEYMAP_MAP_KEY 1337
#define IDC_KEYMAP_TEXT 1338
#define IDC_KEYMAP_SHOW_ALL 1339
#define IDC_KEYMAP_EMULATION_LABEL 1340
#define IDC_KEYMAP_KEY_LABEL 1341
#define IDC_KEYMAP_UNDO 1373
#define IDC_KEY_TEST_SKIP 1374
#define IDC_KEY_TEST_TEST 1375
