// What the runtime asks of the layers above it: the settings record, the
// device's ports and extensions, the emulations, the input panel and the
// shell's own loop. The shell fills this table at start-up; a test may fill
// its own. Each default does nothing and answers "no" (no record loaded, no
// port, no extension, no application object), so the runtime runs with
// nothing above it.
//
// The table is written only before any thread starts and only read after,
// so it takes no lock.
#pragma once
#include "platform/windows.h"

class CVoiceEngineClient;

// The settings the runtime's beeps, sounds and key queue read from the
// record in force, copied on every call so a changed record is seen at once.
struct RuntimeSettings {
  bool present = false;  // false: no record is loaded
  BYTE silent_mode = 0;
  BYTE beep_volume = 0;
  char sound_folder[50] = {};
  char error_beep_bytes[50] = {};
  char message_beep_bytes[50] = {};
  WORD scan_beep_frequency = 0;
  WORD scan_beep_duration = 0;
  BYTE scan_beep_hold = 0;
  BYTE scanner_sound_enabled = 0;
  BYTE scan_as_keys = 0;
};

struct RuntimeServices {
  // -- Configuration: the record is config's.
  RuntimeSettings (*settings)() = [] { return RuntimeSettings{}; };

  // -- Device: the COM port and the file helpers are net's, the extensions
  // peripherals'.
  // The "COM:" beep option writes its bytes to the COM port.
  int (*com_port_is_open)() = [] { return 0; };
  int (*com_port_write)(const BYTE* bytes, int length) = [](const BYTE*, int) { return 0; };
  // A wait for a key also reads COM data.
  int (*com_poll_input)() = [] { return 0; };
  // The configuration folder is made with its parents.
  int (*create_directory_path)(const char* path) = [](const char*) { return 0; };
  // A tone on the device extension: with `play` false only whether it can
  // sound one at that volume, with `play` true whether it did.
  bool (*device_tone)(bool play, DWORD frequency, DWORD duration, DWORD volume) =
      [](bool, DWORD, DWORD, DWORD) { return false; };
  // The scanner extension's own good-read sound.
  bool (*scan_event_sound)(HMODULE* module, LPCWSTR* resource) = [](HMODULE*, LPCWSTR*) { return false; };
  // A scan the voice engine heard and has not yet handed over.
  const WCHAR* (*pending_voice_scan)(CVoiceEngineClient* client, int* length, int* symbology) =
      [](CVoiceEngineClient*, int*, int*) -> const WCHAR* { return nullptr; };

  // -- Emulation: the VT/HP screen and the 5250 attribute range.
  // A VT/HP session's screen may have its bell (and good-read sound) off.
  bool (*vthp_bell_off)(int session) = [](int) { return false; };
  // EBCDIC.BIN's tables fix which bytes the 5250 screen takes as attributes.
  void (*set_attribute_byte_range)(BYTE first) = [](BYTE) {};

  // -- Display: dialogs stay clear of the input panel and raise it for text.
  int (*is_sip_visible)() = [] { return 0; };
  int (*get_sip_rect)(RECT* rect) = [](RECT*) { return 0; };
  int (*show_sip)(int show) = [](int) { return 0; };

  // -- Shell: the application object, the message loop and the view.
  // The application object's pump; non-zero when there is none.
  int (*pump_messages)(int whileStopping) = [](int) { return 1; };
  // One round of messages during a wait for a key; non-zero ends the wait.
  int (*pump_messages_while_waiting)() = [] { return 0; };
  void (*check_timeouts)(int activity) = [](int) {};
  void (*redraw_screen_view)() = [] {};
  void (*set_view_cursor)(int row, int column) = [](int, int) {};
  void (*get_session_cursor)(int session, BYTE* row, BYTE* column) = [](int, BYTE*, BYTE*) {};
  // The application object keeps the wanted Caps Lock state.
  void (*set_desired_caps_lock)(BOOL on) = [](BOOL) {};
};

const RuntimeServices& Runtime_services();
void Set_runtime_services(const RuntimeServices& services);
