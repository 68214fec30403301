// What the configuration layer asks of the layers above it: the readers of
// TERMCFG.BIN hand records to decoders, devices and emulations that live
// higher up, and the host settings pages show what the network and the
// extensions offer. The shell fills this table at start-up; a test may fill
// its own. Each default does nothing and answers "no" or 0, so the readers
// run with nothing above them.
//
// The table is written only before any thread starts and read afterwards,
// so it takes no lock.
#pragma once

#include <string>

#include "platform/windows.h"

struct HostProfile;
struct TerminalConfig;

struct ConfigServices {
  // --- Display: the pages' key picker and panel, the terminal info file ---
  // The text of a key and modifier as the keys page shows it (malloc'd, or null).
  WCHAR* (*format_key_assignment)(int key, BYTE modifier) = [](int, BYTE) -> WCHAR* { return nullptr; };
  // The dialog that waits for the key the user presses.
  int (*pick_key_assignment)(HWND owner, HMODULE module, const WCHAR* title, int* key, BYTE* modifier) =
      [](HWND, HMODULE, const WCHAR*, int*, BYTE*) { return 0; };
  // The input panel is raised while a settings sheet is open.
  int (*show_sip)(int show) = [](int) { return 0; };
  // Loading the record reads the terminal info file the display keeps.
  int (*read_terminal_info_file)() = [] { return 0; };

  // --- Emulation: code pages and the VT/HP settings ---
  // The display code pages offered for a script and use, as the session pages list them.
  int (*list_code_pages)(DWORD script, DWORD useKind, DWORD* out, int capacity) =
      [](DWORD, DWORD, DWORD*, int) { return 0; };
  int (*list_usable_code_pages)(DWORD* out, int capacity) = [](DWORD*, int) { return 0; };
  // A loaded record hands its VT/HP settings to the emulation.
  void (*load_vthp_config)(const TerminalConfig* config) = [](const TerminalConfig*) {};

  // --- Net: device addresses, logs, printers, host profiles, WAN entries ---
  // The device's IP address (returned) and MAC for the device record.
  DWORD (*get_device_addresses)(BYTE mac[6]) = [](BYTE*) -> DWORD { return 0; };
  // A chosen host profile takes effect on a session.
  int (*apply_host_profile)(int session, int hostIndex, const HostProfile* profile, int refreshOnly) =
      [](int, int, const HostProfile*, int) { return 0; };
  // A profile saved while sessions may run on it: its code pages take
  // effect on them at once.
  void (*host_profile_saved)(int hostIndex) = [](int) {};
  // The terminal types a profile may name, for the refusal's text.
  std::string (*supported_terminal_types)() = [] { return std::string(); };
  void (*set_network_log_append)(int append) = [](int) {};
  void (*set_network_log_file)(const char* path) = [](const char*) {};
  // A TCP printer named by the record, unless one is set already.
  void (*select_tcp_printer)(const char* text, int length) = [](const char*, int) {};
  int (*tcp_printer_configured)() = [] { return 0; };
  // The cellular page lists and checks the device's WAN connections.
  void (*wan_connections_add_to_combo_box)(HWND combo) = [](HWND) {};
  BOOL (*wan_connection_listed)(const WCHAR* name) = [](const WCHAR*) -> BOOL { return FALSE; };

  // --- Peripherals: secure links and the scanner's symbologies ---
  // The pages offer SSL and SSH only when their extensions are loaded.
  int (*is_ssh_extension_loaded)() = [] { return 0; };
  int (*is_ssl_cert_list_valid)() = [] { return 0; };
  int (*is_ssl_extension_loaded)() = [] { return 0; };
  // The scanning records and the load keep the scanner's symbology settings.
  void (*restore_symbology_defaults)(TerminalConfig* config) = [](TerminalConfig*) {};
  void (*save_symbology_info)(TerminalConfig* config) = [](TerminalConfig*) {};
  void (*update_scanning_parameters)(TerminalConfig* config, const BYTE** position, int* consumed, int length) =
      [](TerminalConfig*, const BYTE**, int*, int) {};
  void (*update_additional_scanning_parameters)(TerminalConfig* config, const BYTE** position, int* consumed,
                                                int length) = [](TerminalConfig*, const BYTE**, int*, int) {};
  // Whether the scanner restores its own settings after a session closes.
  int (*scanner_restores_settings)() = [] { return 0; };

  // --- Shell: the application, its devices and the host choice ---
  // The application's host settings sheet for a profile being edited.
  int (*edit_host_settings)(HWND owner, DWORD pageSet, int hostIndex, void* record) =
      [](HWND, DWORD, int, void*) { return 0; };
  // The taskbar is lent to a settings sheet and hidden again after it.
  BOOL (*lend_taskbar)() = []() -> BOOL { return FALSE; };
  void (*take_back_taskbar)() = [] {};
  // A loaded record sets the readers and the volume.
  int (*configure_msr_reader)() = [] { return 0; };
  void (*configure_rfid_reader)() = [] {};
  LONG (*set_volume_level)(int level) = [](int) -> LONG { return 0; };
  // The host type asked for when no host configuration was named.
  int (*show_host_type_dialog)() = [] { return 0; };
  void (*load_host_configuration)(int session, int hostIndex, int mode, int activate) = [](int, int, int, int) {};
  // A failure the user must see before the screen is up.
  void (*write_line_to_screen)(const char* text) = [](const char*) {};

  // The shell's decoders of the records the configuration reader does not
  // interpret itself; each answers 1 when it took the record.
  struct Decoders {
    int (*apply_hotkey_setting)(TerminalConfig* config, BYTE subcommand, const BYTE* data, int length) =
        [](TerminalConfig*, BYTE, const BYTE*, int) { return 0; };
    int (*apply_vthp_setting)(TerminalConfig* config, BYTE subcommand, const BYTE* data, int length) =
        [](TerminalConfig*, BYTE, const BYTE*, int) { return 0; };
    int (*ignore_vthp_setting)(BYTE subcommand, const BYTE* data, int length) =
        [](BYTE, const BYTE*, int) { return 0; };
    int (*parse_attribute_maps)(TerminalConfig* config, BYTE subcommand, const BYTE* data, int length) =
        [](TerminalConfig*, BYTE, const BYTE*, int) { return 0; };
    void (*reset_vthp_settings)(TerminalConfig* config) = [](TerminalConfig*) {};
    int (*termcfg_hook)(int value) = [](int) { return 0; };
  } decoders;
};

const ConfigServices& Config_services();
void Set_config_services(const ConfigServices& services);
