// The client's resource module VUDidaduv.sbx. Compiled by qxrc at build
// time; see README.md for the language.

include "client/runtime/resource_ids.h"

// The parts of the module kept in scripts of their own.
script "dialogs.rsc"
script "password.rsc"
script "session_menus.rsc"
script "client/script/script_dialogs.rsc"
script "client/script/script_editor_dialogs.rsc"
script "client/shell/shell_dialogs.rsc"
script "client/display/keymap_dialogs.rsc"
script "client/display/keyboard_dialogs.rsc"
script "client/display/status_icons.rsc"
script "client/display/about_dialog.rsc"
script "client/config/host_dialogs.rsc"
script "client/config/host_option_pages.rsc"
script "client/config/cellular_dialogs.rsc"
script "client/web/web_dialogs.rsc"

language 0x0409

strings {
  // The product registry key is this prefix followed by "Sablirox".
  IDS_PRODUCT_KEY_PREFIX  "Software\\Quorvane\\"

  IDS_GLOBAL_TEXT_125     "Quorvane"
  IDS_GLOBAL_TEXT_126     "Sablirox"
  IDS_GLOBAL_TEXT_127     "Terminal Emulation"
  IDS_GLOBAL_TEXT_128     "IBM 5250"
  IDS_GLOBAL_TEXT_129     "IBM 3270"
  IDS_GLOBAL_TEXT_130     "VT100"
  IDS_GLOBAL_TEXT_131     "VT220"
  IDS_GLOBAL_TEXT_132     "xterm"
  IDS_GLOBAL_TEXT_133     "HP 700/92"
  IDS_GLOBAL_TEXT_134     "WEB"
  IDS_GLOBAL_TEXT_135     "Session"
  IDS_GLOBAL_TEXT_136     "Host"
  IDS_GLOBAL_TEXT_137     "Connected"
  IDS_GLOBAL_TEXT_138     "Not connected"
  IDS_GLOBAL_TEXT_139     "Connecting"
  IDS_GLOBAL_TEXT_140     "Ferrogate"

  IDS_TERMINAL_CLASS      "SabliroxTerminal"
  IDS_TERMINAL_TITLE      "Sablirox Terminal"
  IDS_INSTALL_FILE        "Sablirox.exe"

  IDS_GLOBAL_TEXT_155     "Config"
  IDS_GLOBAL_TEXT_156     "TERMCFG.BIN"
  IDS_GLOBAL_TEXT_157     "PROFILES.DAT"
  IDS_GLOBAL_TEXT_159     "SCRIPTS.BIN"
  IDS_GLOBAL_TEXT_160     "RESOURCE.BIN"

  IDS_BACKGROUND          "BLACK"
}

bitmap IDB_SPLASH "splash.bmp"

// The code-page library's notice behind the extension About pages.
dialog IDD_ABOUT_NOTICE_PAGE {
  position 0 0 135 119
  style WS_CHILD | WS_CAPTION
  caption "Language"
  font 8 "Tahoma"
  control IDC_ABOUT_NOTICE_TEXT "Edit" "" 0 0 135 119
    style WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN
}
