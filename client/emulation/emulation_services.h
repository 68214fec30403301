// What the emulations ask of the layers above them (display, peripherals,
// reformat, the shell). The shell fills this table at start-up; a test may
// fill its own. Each default does nothing and answers "no" or 0, so the
// parsers run with nothing above them.
//
// The table is written before any thread starts and only read afterwards,
// so it has no lock.
#pragma once

#include "platform/windows.h"

struct ScreenVthp;
struct TerminalConfig;

struct EmulationServices {
  using ScreenButtonCallback = void (*)(int id, DWORD_PTR userValue);

  // The screen view and its window belong to the shell: the parsers move the
  // view's cursor, write the local message cells and follow the window.
  void (*set_view_cursor)(int row, int column) = [](int, int) {};
  void (*get_view_origin)(int* row, int* column) = [](int*, int*) {};
  void (*get_screen_window)(int* originColumn, int* originRow, int* visibleColumns, int* visibleRows) =
      [](int*, int*, int*, int*) {};
  int (*cursor_in_visible_window)() = [] { return 0; };
  int (*cursor_needs_panning)() = [] { return 0; };
  void (*move_screen_to_cursor)() = [] {};
  int (*resize_for_session)(int session) = [](int) { return 0; };
  void (*show_cursor)() = [] {};
  void (*hide_cursor)() = [] {};
  void (*write_char_to_screen)(WCHAR character) = [](WCHAR) {};
  void (*write_raw_char_to_screen)(WCHAR character) = [](WCHAR) {};
  void (*write_char_with_attribute)(WCHAR character, WORD attribute) = [](WCHAR, WORD) {};
  void (*write_text_at)(int column, int row, int length, const char* text, WORD attribute) =
      [](int, int, int, const char*, WORD) {};
  // The VT/HP colours of a cleared cell follow the active session's
  // terminal type, which the shell's record decoders know.
  BYTE (*get_vthp_default_colors)() = [] { return BYTE{0}; };

  // Messages on the screen are the shell's (message lines, the KOV box,
  // the window reset and the one-line notices).
  void (*display_message_number)(int message, int lines, int width, int holdLevel) = [](int, int, int, int) {};
  void (*display_kov_message)(const char* line1, const char* line2, const char* line3, const char* line4,
                              int holdLevel) = [](const char*, const char*, const char*, const char*, int) {};
  // The emulator message the message lines show, -1 none or other text.
  int (*shown_message_number)() = [] { return -1; };
  void (*write_line_to_screen)(const char* text) = [](const char*) {};
  void (*reset_screen_window)() = [] {};
  int (*display_incoming_message)(int session, int acknowledge) = [](int, int) { return 0; };

  // Keys, checks of a received screen and the time-out pass are the shell's.
  int (*input_is_inhibited)(int session) = [](int) { return 0; };
  void (*send_host_key)(int session, WORD key) = [](int, WORD) {};
  void (*connect_on_first_key)(int session) = [](int) {};
  void (*check_timeouts)(int activity) = [](int) {};
  int (*terminal_id_matches)(int session, const BYTE* plane) = [](int, const BYTE*) { return 0; };
  int (*parse_print_data)(int session, const BYTE* plane) = [](int, const BYTE*) { return 0; };
  int (*cursor_in_last_field)() = [] { return 0; };
  int (*expand_terminal_id)(char* buffer, int size, const char* templateText, int session) =
      [](char*, int, const char*, int) { return 0; };
  // Scan data goes through the user's scan handlers before a field takes it.
  void (*apply_scan_handlers)(BYTE* data, int barcodeType, int* length, int capacity) =
      [](BYTE*, int, int*, int) {};

  // Host commands of the VT vendor set drive the shell's screen buttons and font.
  int (*add_screen_button)(int session, int kind, int option, const char* caption, int row, int column, int width,
                           ScreenButtonCallback callback, DWORD_PTR userValue) =
      [](int, int, int, const char*, int, int, int, ScreenButtonCallback, DWORD_PTR) { return 0; };
  int (*add_bitmap_screen_button)(int session, int kind, int option, const char* bitmapName, int row, int column,
                                  ScreenButtonCallback callback, DWORD_PTR userValue) =
      [](int, int, int, const char*, int, int, ScreenButtonCallback, DWORD_PTR) { return 0; };
  int (*remove_screen_button_by_text)(const char* caption, int session, int kind) =
      [](const char*, int, int) { return 0; };
  void (*remove_screen_buttons)(int session, int kind) = [](int, int) {};
  void (*set_screen_font)(const char* face, int pointSize) = [](const char*, int) {};
  const char* (*get_screen_font_face)() = [] { return ""; };
  int (*get_screen_font_size)() = [] { return 0; };

  // The display draws the HP screens' regions and knows the scan symbologies
  // and the terminal-information options.
  void (*clear_screen)() = [] {};
  int (*clear_screen_region)(int top, int left, int bottom, int right) = [](int, int, int, int) { return 0; };
  int (*symbology_code_from_type)(int type) = [](int) { return 0; };
  int (*symbology_type_from_code)(int identifier) = [](int) { return 0; };
  void (*get_terminfo_login_option)(int option, char* out, size_t size) = [](int, char*, size_t) {};

  // The scanner, RFID reader, speech and usage counters are peripherals:
  // the host's screens and commands switch and feed them.
  int (*turn_scanner_on)(int explicitRequest) = [](int) { return 0; };
  int (*turn_scanner_off)(int explicitRequest) = [](int) { return 0; };
  int (*turn_scanner_off_forward_trigger)(int explicitRequest) = [](int) { return 0; };
  void (*rfid_field_entered)(int length, int column, int row) = [](int, int, int) {};
  void (*rfid_handle_host_command)(ScreenVthp* record, const BYTE* data, int from, int final) =
      [](ScreenVthp*, const BYTE*, int, int) {};
  void (*flash_scan_led)(int value, int on, int off, int count) = [](int, int, int, int) {};
  void (*set_scanner_extension_state)(int state, int flag) = [](int, int) {};
  void (*save_symbology_info)(TerminalConfig* config) = [](TerminalConfig*) {};
  int (*tts_engine_speak_ansi)(int session, const char* text, int wait, UINT_PTR completion) =
      [](int, const char*, int, UINT_PTR) { return 0; };
  void (*count_transaction)(int session) = [](int) {};

  // The reformatter re-checks a screen the host changed.
  void (*note_screen_changed_for_reformatter)(int session) = [](int) {};
};

const EmulationServices& Emulation_services();
void Set_emulation_services(const EmulationServices& services);
