// What the WEB sessions ask of the layers above them: the scripts a page
// starts and the shell's application object, scan path, device power and
// static objects. The shell fills this table at start-up; a test may fill
// its own. Each default does nothing and answers "no" (no script, no
// command, no application object), so the WEB sessions run with nothing
// above them.
//
// The table is written only before any thread starts and only read after,
// so it takes no lock.
#pragma once
#include "client/web/ida_actions.h"
#include "platform/windows.h"

class CScreenView;
struct QX_Macro;

// The power values a page's "BatteryNavigate" event reports.
struct WebPowerStatus {
  BYTE acLineStatus = 0;
  BYTE batteryPercent = 0;
  BYTE backupPercent = 0;
  BYTE batteryType = 255;
};

struct WebServices {
  // -- Script: a page's link or a changed page starts a script.
  QX_Macro* (*find_script_by_name)(const char* name) = [](const char*) -> QX_Macro* { return nullptr; };
  int (*script_can_run_from_link)(const QX_Macro* script) = [](const QX_Macro*) { return 0; };
  int (*activate_script)(QX_Macro* script, const char* arguments, int session, int stopOnChange) =
      [](QX_Macro*, const char*, int, int) { return 0; };
  int (*start_screen_update_scripts)(int session) = [](int) { return 0; };

  // -- Shell: the objects it owns (one owner fixes the order of construction).
  // The queue of page actions waiting for the main thread; without the
  // shell, an empty one.
  CDeferredActionQueue& (*deferred_actions)() = []() -> CDeferredActionQueue& {
    static CDeferredActionQueue none;
    return none;
  };
  WebPowerStatus (*power_notify)() = [] { return WebPowerStatus{}; };

  // -- Shell: scan data a page takes goes through the client's scan path.
  bool (*is_scanned_command)(const BYTE* data, int length, int* index, int* argument) =
      [](const BYTE*, int, int*, int*) { return false; };
  void (*apply_scan_handlers)(BYTE* data, int barcodeType, int* length, int capacity) = [](BYTE*, int, int*, int) {};

  // -- Shell: what a page's ida: actions and commands drive.
  int (*process_command_key)(WORD key) = [](WORD) { return 0; };
  void (*warm_boot_device)(int ask) = [](int) {};
  void (*cold_boot_device)(int ask) = [](int) {};
  int (*suspend_device)(int ask, int value, int force) = [](int, int, int) { return 0; };
  void (*display_kov_message)(const char* line1, const char* line2, const char* line3, const char* line4,
                              int holdLevel) = [](const char*, const char*, const char*, const char*, int) {};
  void (*refresh_active_session)(int session) = [](int) {};

  // -- Shell: the application object (each does nothing without one).
  CScreenView* (*view)() = []() -> CScreenView* { return nullptr; };
  void (*set_active_emulator)(int session) = [](int) {};
  void (*toggle_on_screen_keyboard)(int show) = [](int) {};
  // Modifier keys typed on a page are the terminal's too.
  HRESULT (*system_key_check)(WORD key, BOOL up, BOOL stickyKeys) = [](WORD, BOOL, BOOL) { return HRESULT{0}; };
  WORD (*modifier_keys)() = [] { return WORD{0}; };
  void (*set_modifier_keys)(WORD keys) = [](WORD) {};
  void (*update_cursor_type)() = [] {};
  // A tap on the page does not reach it while the input panel hides on a timer.
  BOOL (*hides_input_panel_on_timer)() = [] { return BOOL{FALSE}; };
};

const WebServices& Web_services();
void Set_web_services(const WebServices& services);
