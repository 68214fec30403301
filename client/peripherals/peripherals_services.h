// What the peripherals ask of the layers above them: the reformatter's local
// actions and the shell's screen, scan handlers, device power and
// application object. The shell fills this table at start-up; a test may
// fill its own. Each default does nothing and answers "no" (no text, no
// handler, no application object), so the peripherals run with nothing
// above them.
//
// The table is written only before any thread starts and only read after,
// so it takes no lock.
#pragma once
#include "client/peripherals/extension_manager.h"
#include "platform/windows.h"

struct ScanItem;

struct PeripheralsServices {
  // -- Reformat: a recognised phrase may be a local action of the screen.
  int (*perform_local_action)(int session, const WCHAR* text, int mode) = [](int, const WCHAR*, int) { return 0; };

  // -- Shell: the objects it owns.
  // The extension manager is a static object of the shell (one owner fixes
  // the order of construction); without the shell, an empty one.
  CExtensionManager& (*extension_manager)() = []() -> CExtensionManager& {
    static CExtensionManager none;
    return none;
  };

  // -- Shell: the screen and the session's indicators.
  int (*copy_screen_text)(int row, int first, int last, WCHAR* buffer, int size) =
      [](int, int, int, WCHAR*, int) { return 0; };
  void (*display_kov_message)(const char* line1, const char* line2, const char* line3, const char* line4,
                              int holdLevel) = [](const char*, const char*, const char*, const char*, int) {};
  void (*set_speech_indicator)(int session, int state) = [](int, int) {};
  // A scan the voice engine took is shown on its own screen.
  int (*update_voice_engine_screen)(int flag) = [](int) { return 0; };
  // An RFID read goes through the handler its settings name.
  int (*run_scan_handler)(int barcodeType, const ScanItem& item, BYTE* data, int* length, int original,
                          int capacity) = [](int, const ScanItem&, BYTE*, int*, int, int) { return 0; };
  // Long engine calls keep the session's time-outs running.
  void (*check_timeouts)(int activity) = [](int) {};
  // A voice command may restart the device.
  void (*warm_boot_device)(int ask) = [](int) {};

  // -- Shell: the application object (each does nothing without one).
  // A wait for the scanner keeps the application's messages flowing.
  int (*pump_messages)(int whileStopping) = [](int) { return 1; };
  void (*set_active_emulator)(int session) = [](int) {};
  WORD (*modifier_keys)() = [] { return WORD{0}; };
  void (*set_modifier_keys)(WORD keys) = [](WORD) {};
  void (*set_desired_caps_lock)(BOOL on, BOOL store) = [](BOOL, BOOL) {};
  void (*update_cursor_type)() = [] {};
};

const PeripheralsServices& Peripherals_services();
void Set_peripherals_services(const PeripheralsServices& services);
