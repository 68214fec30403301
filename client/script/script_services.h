// What the scripts ask of the layers above them: the reformatter's fields
// and actions and the shell's screen, view, keys, buttons and device power.
// The shell fills this table at start-up; a test may fill its own. Each
// default does nothing and answers "no" (no text, no button, no screen), so
// the scripts run with nothing above them.
//
// The table is written only before any thread starts and only read after,
// so it takes no lock.
#pragma once
#include "client/display/screen_button.h"
#include "platform/windows.h"

struct HostFieldEntry;
struct QX_Macro_Instance;

struct ScriptServices {
  // -- Reformat: a capture reads the host's fields, a screen's support
  // actions restart, and a changed screen is reformatted.
  int (*collect_host_fields)(int session, DWORD type, HostFieldEntry* fields, int capacity) =
      [](int, DWORD, HostFieldEntry*, int) { return 0; };
  int (*restart_supporting_actions)(int session, int position, QX_Macro_Instance* caller) =
      [](int, int, QX_Macro_Instance*) { return 0; };
  int (*update_screen_reformatting)() = [] { return 0; };

  // -- Shell: the screen a script reads and the view it moves.
  int (*get_screen_rows)(int session) = [](int) { return 0; };
  int (*get_screen_columns)(int session) = [](int) { return 0; };
  void (*get_session_screen_size)(int session, int* rows, int* columns) = [](int, int*, int*) {};
  int (*copy_screen_text)(int row, int first, int last, WCHAR* buffer, int size) =
      [](int, int, int, WCHAR*, int) { return 0; };
  void (*get_window_cursor)(int* row, int* column) = [](int*, int*) {};
  void (*get_screen_window)(int* originColumn, int* originRow, int* visibleColumns, int* visibleRows) =
      [](int*, int*, int*, int*) {};
  void (*move_screen_to_cursor)() = [] {};
  void (*redraw_screen_view)() = [] {};
  void (*refresh_active_session)(int session) = [](int) {};
  void (*display_kov_message)(const char* line1, const char* line2, const char* line3, const char* line4,
                              int holdLevel) = [](const char*, const char*, const char*, const char*, int) {};

  // -- Shell: keys a script types go in as the script's own.
  int (*put_script_key)(int session, WORD key) = [](int, WORD) { return 0; };

  // -- Shell: the buttons a script or a capture puts on the screen.
  int (*add_screen_button)(int session, int kind, int option, const char* caption, int row, int column, int width,
                           CScreenButton::Callback callback, DWORD_PTR userValue) =
      [](int, int, int, const char*, int, int, int, CScreenButton::Callback, DWORD_PTR) { return 0; };
  int (*add_bitmap_screen_button)(int session, int kind, int option, const char* bitmapName, int row, int column,
                                  CScreenButton::Callback callback, DWORD_PTR userValue) =
      [](int, int, int, const char*, int, int, CScreenButton::Callback, DWORD_PTR) { return 0; };
  int (*remove_screen_button)(int identifier) = [](int) { return 0; };
  int (*remove_screen_button_by_text)(const char* caption, int session, int kind) =
      [](const char*, int, int) { return 0; };

  // -- Shell: a script may restart or suspend the device.
  void (*warm_boot_device)(int ask) = [](int) {};
  void (*cold_boot_device)(int ask) = [](int) {};
  int (*suspend_device)(int ask, int value, int force) = [](int, int, int) { return 0; };
};

const ScriptServices& Script_services();
void Set_script_services(const ScriptServices& services);
