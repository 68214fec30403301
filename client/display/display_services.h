// What the display asks of the layers above it: the shell's host-screen
// writers, key path, view writers and message lines, the extensions and
// counters of peripherals, the WEB sessions, the scripts and the
// reformatter. The shell fills this table at start-up; a test may fill its
// own. Each default does nothing and answers "no" or 0 (no session shown,
// no extension, no script), so the display runs with nothing above it.
//
// The table is written only before any thread starts and read afterwards,
// so it takes no lock. The screen's road (planes written, cells drawn) goes
// through it once per update, never per cell.
#pragma once

#include "platform/windows.h"
#include "shared/screenview/terminal_config.h"

class CScreenView;
struct ScanDataRecord;

// The reformatter's mode of a local action that came from a scan.
constexpr int kLocalActionModeScan = 0;

// What the voice engine did with a scan.
enum class VoiceScan { kNoEngine, kNotReady, kNotTaken, kTaken };

struct DisplayServices {
  // --- Driver: what the display update and the idle operation ask on each
  // pass (display_driver.cpp, etn_emulator.cpp) ---
  struct Driver {
    // The host screens are written into the view by the shell's writers.
    void (*update_3270_display)() = [] {};
    void (*update_5250_display)() = [] {};
    void (*update_vthp_display)() = [] {};
    // A reformatted layout is brought up to date; nonzero when it shows.
    int (*update_screen_reformatting)() = [] { return 0; };
    // The screen capture the application object keeps records the view.
    void (*write_captured_screen)(CScreenView* view) = [](CScreenView*) {};
    // A script's capture records a cursor move.
    void (*capture_cursor_move)(int session, int row, int column) = [](int, int, int) {};
    // The reformatter's supporting actions go on, end and free with the display.
    void (*continue_screen_actions)() = [] {};
    void (*clear_screen_actions)() = [] {};
    void (*free_supporting_actions)() = [] {};
    void (*free_reformat_screens)() = [] {};
    int (*load_reformat_file)(const WCHAR* path) = [](const WCHAR*) { return 0; };
    // A scan's text as the reformatter's local action (mode kLocalActionModeScan).
    int (*perform_local_action)(int session, const WCHAR* action, int mode) =
        [](int, const WCHAR*, int) { return 0; };
    // The readers of peripherals work in the idle pass and stop with the display.
    void (*msr_do_work)() = [] {};
    void (*rfid_do_work)(int fieldLength) = [](int) {};
    void (*set_scanner_exit_state)() = [] {};
    // COM data follows the application's power state.
    bool (*on_battery)() = [] { return false; };
    // The shell's key path and idle routines run from the emulator's idle pass.
    int (*run_status_screen)() = [] { return 0; };
    int (*key_queue_empty)() = [] { return 1; };
    // False when no session has keys that may be taken now.
    bool (*next_key_session)(int* session) = [](int*) { return false; };
    void (*process_idle_routines)() = [] {};
    // A session's end is the shell's disconnect.
    void (*close_session_as_disconnected)(int session, int userRequest) = [](int, int) {};
    // The VT/HP screen of the session is in an HP mode (its keyboard file).
    bool (*vthp_hp_mode)(int session) = [](int) { return false; };
    // A VT hot-spot tap reports the cursor to the host.
    void (*report_vthp_cursor_position)(int session, int row, int column) = [](int, int, int) {};
  } driver;

  // --- Shell: the view's size, window and writers (full-screen menus) ---
  int (*resize_for_session)(int session) = [](int) { return 0; };
  void (*get_session_cursor)(int session, BYTE* row, BYTE* column) = [](int, BYTE*, BYTE*) {};
  int (*get_screen_rows)(int session) = [](int) { return 0; };
  int (*get_screen_columns)(int session) = [](int) { return 0; };
  void (*get_screen_window)(int* originColumn, int* originRow, int* visibleColumns, int* visibleRows) =
      [](int*, int*, int*, int*) {};
  void (*get_window_cursor)(int* row, int* column) = [](int*, int*) {};
  void (*redraw_screen_view)() = [] {};
  void (*show_cursor)() = [] {};
  void (*hide_cursor)() = [] {};
  void (*reset_screen_window)() = [] {};
  void (*move_screen_to_cursor)() = [] {};
  // The status icons need another band beside the terminal window.
  void (*layout_windows)() = [] {};
  void (*set_view_cursor)(int row, int column) = [](int, int) {};
  void (*set_view_origin)(int row, int column) = [](int, int) {};
  void (*write_line_to_screen)(const char* text) = [](const char*) {};
  void (*write_text_to_screen)(const char* text) = [](const char*) {};
  void (*write_char_to_screen)(WCHAR character) = [](WCHAR) {};
  void (*write_raw_char_to_screen)(WCHAR character) = [](WCHAR) {};
  int (*cursor_in_input_field)(int session) = [](int) { return 0; };

  // --- Shell: message lines and notices ---
  void (*draw_message_box)(int drawnByDisplayUpdate) = [](int) {};
  int (*message_lines_must_stay)() = [] { return 0; };
  void (*display_kov_message)(const char* line1, const char* line2, const char* line3, const char* line4,
                              int hold) = [](const char*, const char*, const char*, const char*, int) {};
  void (*display_message_number)(int message, int lines, int width, int holdLevel) = [](int, int, int, int) {};
  void (*update_input_indicators)() = [] {};
  int (*input_is_inhibited)(int session) = [](int) { return 0; };

  // --- Shell: the key path and the application object ---
  int (*put_key)(WORD key, int kind) = [](WORD, int) { return 0; };
  int (*queue_key_string)(const WCHAR* text, int kind) = [](const WCHAR*, int) { return 0; };
  int (*add_key)(WORD key) = [](WORD) { return 0; };
  void (*handle_session_input)(int session) = [](int) {};
  int (*add_unicode_key)(WCHAR character) = [](WCHAR) { return 0; };
  int (*process_command_key)(WORD key) = [](WORD) { return 0; };
  void (*clear_modifier_bits)(WORD bits) = [](WORD) {};
  void (*set_desired_caps_lock)(BOOL on, BOOL store, BOOL pump) = [](BOOL, BOOL, BOOL) {};
  HWND (*create_menu_bar_window)(HINSTANCE instance, HWND parent, HMENU menu) =
      [](HINSTANCE, HWND, HMENU) -> HWND { return nullptr; };
  // Whether the application hid the taskbar, kept while the About sheet shows it.
  BOOL (*hid_taskbar)() = []() -> BOOL { return FALSE; };
  void (*set_hid_taskbar)(BOOL hid) = [](BOOL) {};
  // While the application shows its start-up picture: true, with the picture.
  bool (*splash_shown)(HBITMAP* bitmap) = [](HBITMAP*) { return false; };
  HBITMAP (*load_resource_bin_bitmap)(const WCHAR* name) = [](const WCHAR*) -> HBITMAP { return nullptr; };

  // --- Shell: status screens, test mode, scan handlers, timeouts ---
  int (*status_screen_hook)(int value) = [](int) { return 0; };
  void (*post_menu_command_40027)() = [] {};
  void (*check_timeouts)(int activity) = [](int) {};
  void (*erase_last_echo)() = [] {};
  void (*send_test_string)(int session) = [](int) {};
  bool (*find_scan_handler)(WORD key, const ScanHandlerValue** record) =
      [](WORD, const ScanHandlerValue**) { return false; };

  // --- Peripherals: the device and extension manager, scanner, counters, voice ---
  const WCHAR* (*device_type)() = []() -> const WCHAR* { return nullptr; };
  const WCHAR* (*keyboard_layout_id)() = []() -> const WCHAR* { return nullptr; };
  int (*device_key_count)() = [] { return -1; };
  // False without a device extension: the caller uses the system's icons.
  bool (*device_notify_icon)(DWORD message, NOTIFYICONDATAW* data, int* result) =
      [](DWORD, NOTIFYICONDATAW*, int*) { return false; };
  int (*is_taskbar_hidden)() = [] { return 0; };
  int (*show_taskbar)(int state) = [](int) { return 0; };
  int (*get_about_page_count)() = [] { return 0; };
  int (*get_about_pages)(PROPSHEETPAGEW* pages) = [](PROPSHEETPAGEW*) { return 0; };
  const char* (*get_adapter_essid)() = []() -> const char* { return nullptr; };
  int (*turn_scanner_on)(int explicitRequest) = [](int) { return 0; };
  const ScanDataRecord* (*get_decoded_data)(int scanner, WPARAM wParam, LPARAM lParam) =
      [](int, WPARAM, LPARAM) -> const ScanDataRecord* { return nullptr; };
  bool (*scan_beep_held)() = [] { return false; };
  bool (*upc_a_flag)() = [] { return false; };
  void (*count_barcode_scan)(int session) = [](int) {};
  void (*count_msr_scan)(int session) = [](int) {};
  void (*count_rfid_scan)(int session) = [](int) {};
  VoiceScan (*voice_scan_data)(const char* data, int length, int symbology) =
      [](const char*, int, int) { return VoiceScan::kNoEngine; };

  // --- Web: the WEB session of the active slot ---
  void (*web_connection_show_message)(int session, const WCHAR* text, int tapToClose) =
      [](int, const WCHAR*, int) {};
  void (*web_connection_activate)(int session) = [](int) {};
  HWND (*web_connection_get_document_window)(int session) = [](int) -> HWND { return nullptr; };
  void (*web_connection_print_complete)(int session, int success) = [](int, int) {};
  bool (*web_connection_handle_scan_data)(int session, const BYTE* data, int length, int symbology, int replay) =
      [](int, const BYTE*, int, int, int) { return false; };

  // --- Script: scripts started by scans and screen updates, input dialogs ---
  int (*start_scan_data_script)(int session, const char* data, int length, int scanType) =
      [](int, const char*, int, int) { return 0; };
  int (*start_screen_update_scripts)(int session) = [](int) { return 0; };
  bool (*script_input_waiting)(int session) = [](int) { return false; };
};

const DisplayServices& Display_services();
void Set_display_services(const DisplayServices& services);
