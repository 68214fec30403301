// What the connection layer asks of the layers above it. The shell fills
// this table at start-up; a test may fill its own. Each default does
// nothing and answers "no" (or what the caller's target answers when its
// extension or session is missing), so the transports run with nothing
// above them.
//
// The table is written before any thread starts and only read afterwards:
// it has no lock.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/windows.h"

struct Screen5250;
struct TelnetSession;
struct TerminalConfig;
struct TunnelLink;
class CDeviceLibraryBinding;

// The emulation records the session monitor sends (messages 45 to 49).
enum class MonitorRecord { VthpScreen, Screen5250, Passthrough5250, DataStream5250, Session3270 };

// One of them as the monitor sends it: the record's image in its declared
// size, and what its pointers address, which the monitor sends in a block
// behind it.
struct MonitorRecordView {
  std::vector<BYTE> image;
  const BYTE* data = nullptr;  // the screen's cells, the saved or the held data; null: none
  DWORD dataSize = 0;
  std::vector<BYTE> buffers;   // the VT/HP screen's HP buffers, when HP mode made them
};

// What the monitor's message 51 reports of a session's emulator object.
struct MonitorEmulatorState {
  int session = 0;
  int active = 0;
  HWND owner = nullptr;
  const WCHAR* statusText = nullptr;
  const WCHAR* keyboardPath = nullptr;
  const WCHAR* keyboardDescription = nullptr;
};

// A button of the active view as the monitor lists it (message 130).
struct MonitorButton {
  int id, session, kind, windowRelative, mode2, row, column, width;
  const WCHAR* caption;
};

// Sends a WEB resource to the console: session, URL, MIME type, bytes, length.
using MonitorWebContentSender = void (*)(int, const char16_t*, const char16_t*, const void*, int);

struct NetServices {
  // Secure links and the network adapter: the SSL, SSH and network
  // extensions are loaded by the peripherals. Defaults are each call's
  // "extension missing" answer.
  struct Link {
    bool (*network_extension_loaded)() = [] { return false; };
    int (*network_get_mac_address)(BYTE* buffer, WORD length) = [](BYTE*, WORD) { return -1; };
    DWORD (*network_get_ip_address)() = [] { return DWORD(0); };
    DWORD (*network_get_subnet_mask)(BYTE* work, DWORD length) = [](BYTE*, DWORD) { return DWORD(0); };
    int (*network_ping_address)(DWORD address, DWORD timeoutMs) = [](DWORD, DWORD) { return -1; };
    int (*network_adapter_status)() = [] { return 0; };
    DWORD (*network_adapter_signal_quality)() = [] { return DWORD(0xFFFFFFFF); };
    const char* (*get_adapter_essid)() = []() -> const char* { return nullptr; };
    int (*is_ssl_extension_loaded)() = [] { return 0; };
    int (*is_ssh_extension_loaded)() = [] { return 0; };
    void* (*ssl_open_connection)(SOCKET s, int verify, int accept, const char* sessionText) =
        [](SOCKET, int, int, const char*) -> void* { return nullptr; };
    int (*ssl_test_connection)(void* connection) = [](void*) { return -1; };
    int (*ssl_send_data)(void* connection, const BYTE* data, DWORD length) = [](void*, const BYTE*, DWORD) {
      return 1;
    };
    int (*ssl_receive_data)(void* connection, BYTE* buffer, DWORD length, DWORD* received) =
        [](void*, BYTE*, DWORD, DWORD*) { return 1; };
    bool (*ssl_close_connection)(void* connection, SOCKET s) = [](void*, SOCKET) { return false; };
    int (*ssh_test_connection)(void* connection) = [](void*) { return 1001; };
    int (*ssh_send_data)(void* connection, const BYTE* data, DWORD length) = [](void*, const BYTE*, DWORD) {
      return 1001;
    };
    int (*ssh_receive_data)(void* connection, BYTE* buffer, DWORD length, DWORD* received) =
        [](void*, BYTE*, DWORD, DWORD*) { return 1001; };
    void (*ssh_close_connection)(void* connection) = [](void*) {};
    // A session's SSH link (and the tunnel's local port), made by the SSH extension.
    TunnelLink* (*build_ssh_connection_settings)(int session, const TelnetSession* telnet,
                                                 const TerminalConfig* config, WORD* localPort) =
        [](int, const TelnetSession*, const TerminalConfig*, WORD*) -> TunnelLink* { return nullptr; };
  };

  // Connection set-up chooses the session's code pages and the telnet
  // negotiation names them: the code-page tables are the emulation's.
  struct CodePages {
    DWORD (*get_display_code_page)(int session) = [](int) { return DWORD(0); };
    DWORD (*get_host_character_set_id)(int session) = [](int) { return DWORD(0); };
    DWORD (*get_host_code_page_id)(int session) = [](int) { return DWORD(0); };
    int (*session_set_display_code_page)(int session, DWORD codePage) = [](int, DWORD) { return 0; };
    int (*session_set_server_code_page)(int session, DWORD codePage) = [](int, DWORD) { return 0; };
    DWORD (*session_set_server_code_page_by_key)(int session, DWORD familyKind) = [](int, DWORD) {
      return DWORD(0);
    };
    DWORD (*session_set_default_display_code_page)(int session) = [](int) { return DWORD(0); };
    DWORD (*session_set_display_code_page_for_server)(int session, DWORD serverCodePage) = [](int, DWORD) {
      return DWORD(0);
    };
    // Code page `codePage`'s built-in EBCDIC-to-Unicode table, for the network log's text column.
    const WORD* (*builtin_ebcdic_to_unicode)(DWORD codePage) = [](DWORD) -> const WORD* { return nullptr; };
  };

  // What COM data, the printer and connection events read or do in a
  // session's screen record, which the emulation owns.
  struct Emulation {
    // COM data typed into a 5250 Com Data Field.
    Screen5250* (*get_5250_screen)(int session) = [](int) -> Screen5250* { return nullptr; };
    // Field `index`'s first position and length; false when the screen has no such field.
    bool (*get_5250_field)(const Screen5250* screen, int index, int* row, int* column, int* length) =
        [](const Screen5250*, int, int*, int*, int*) { return false; };
    // Puts the cursor at (row, column) and finds the field under it.
    void (*set_5250_cursor)(Screen5250* screen, int row, int column) = [](Screen5250*, int, int) {};
    void (*enter_5250_character)(Screen5250* screen, BYTE character) = [](Screen5250*, BYTE) {};
    void (*process_5250_field_exit)(Screen5250* screen) = [](Screen5250*) {};
    // COM data typed into a 3270 session.
    int (*enter_3270_character)(int session, BYTE character) = [](int, BYTE) { return 0; };
    int (*is_3270_keyboard_locked)(int session) = [](int) { return 0; };
    // Screen commands skip attribute positions, which carry no text.
    bool (*is_3270_attribute_position)(int session, int position) = [](int, int) { return false; };
    bool (*is_5250_attribute_byte)(int session, BYTE displayByte) = [](int, BYTE) { return false; };
    // COM data typed into a VT/HP session goes out through its send path.
    void (*vt_send_to_host)(int session, const BYTE* bytes, int length) = [](int, const BYTE*, int) {};
    // Whether the VT/HP session's printer controller holds the printer.
    bool (*vthp_printer_controller)(int session) = [](int) { return false; };
    // At connect, a VT/HP session that asks for it reports its screen size.
    void (*report_vthp_screen_size)(int session) = [](int) {};
    // The title a VT/HP host set, or null.
    const char* (*vthp_window_title)(int session) = [](int) -> const char* { return nullptr; };
    // A host profile's VT/HP terminal type sets the VT/HP layer's terminal class.
    void (*set_vthp_terminal_class)(int terminalType) = [](int) {};
  };

  // Scan data from COM, the keyboard, and the status messages of printing:
  // the display's.
  struct Display {
    void (*handle_scan_data)(const char* data, int length, int symbology) = [](const char*, int, int) {};
    int (*clear_screen_region)(int top, int left, int bottom, int right) = [](int, int, int, int) { return 0; };
    int (*show_sip)(int show) = [](int) { return 0; };
    int (*display_status_message)(int number) = [](int) { return 0; };
  };

  // Devices that follow the connection: the scanner, usage statistics,
  // symbology settings, the voice engine and the integrated printer.
  struct Peripherals {
    int (*turn_scanner_on)(int explicitRequest) = [](int) { return 0; };
    int (*turn_scanner_off)(int explicitRequest) = [](int) { return 0; };
    void (*statistics_session_connected)(int session, BYTE sslSupport, BYTE sshEnabled, BYTE sshKeyInUse,
                                         BYTE sshTunnel) = [](int, BYTE, BYTE, BYTE, BYTE) {};
    void (*statistics_session_disconnected)(int session) = [](int) {};
    void (*save_symbology_info)(TerminalConfig* config) = [](TerminalConfig*) {};
    // A closed session's voice dialogue is dropped when the voice engine is ready.
    void (*clear_voice_xml_file)() = [] {};
    // The integrated printer's extension; every answer is "no" without it.
    bool (*printer_connect)() = [] { return false; };
    bool (*printer_is_connected)() = [] { return false; };
    void (*printer_disconnect)() = [] {};
    bool (*printer_wake)() = [] { return false; };
    bool (*printer_send)(const BYTE* bytes, DWORD length) = [](const BYTE*, DWORD) { return false; };
    bool (*printer_flush)() = [] { return false; };
    DWORD (*printer_generic_error)() = [] { return DWORD(0); };
    DWORD (*printer_device_error)() = [] { return DWORD(0); };
    // The device's error text into `buffer` (`length` characters); false without it.
    bool (*printer_device_error_text)(char* buffer, int length) = [](char*, int) { return false; };
  };

  // WEB sessions are opened, driven and closed by the web layer.
  struct Web {
    int (*create_web_connection)(int session, TelnetSession* telnet) = [](int, TelnetSession*) { return 0; };
    int (*web_connection_navigate)(int session, const char* url, const char* frame, int rememberAsHome) =
        [](int, const char*, const char*, int) { return 0; };
    const WCHAR* (*web_connection_get_title)(int session) = [](int) -> const WCHAR* { return nullptr; };
    int (*close_web_connection)(int session, int closingAll) = [](int, int) { return 0; };
  };

  // Connect scripts, script capture and reformatting follow the connection.
  struct Scripts {
    void (*start_connect_scripts)(int session) = [](int) {};
    void (*abort_script_capture)(int session) = [](int) {};
    void (*disable_reformatting)(int session) = [](int) {};
  };

  // Subsystem 1: the screen writers, the host-data dispatcher, keys, the
  // idle pass and the application's objects.
  struct Shell {
    // Status lines and waits written on the session's screen.
    void (*write_line_to_screen)(const char* text) = [](const char*) {};
    void (*write_text_to_screen)(const char* text) = [](const char*) {};
    void (*display_kov_message)(const char* line1, const char* line2, const char* line3, const char* line4,
                                int holdLevel) = [](const char*, const char*, const char*, const char*, int) {};
    void (*reset_screen_window)() = [] {};
    void (*set_view_cursor)(int row, int column) = [](int, int) {};
    void (*set_view_origin)(int row, int column) = [](int, int) {};
    void (*move_screen_to_cursor)() = [] {};
    void (*redraw_screen_view)() = [] {};
    int (*get_screen_rows)(int session) = [](int) { return 0; };
    int (*get_screen_columns)(int session) = [](int) { return 0; };
    // A session that connects or closes changes what the view shows.
    void (*refresh_active_session)(int session) = [](int) {};
    int (*resize_for_session)(int session) = [](int) { return 0; };
    void (*remove_screen_buttons)(int session, int kind) = [](int, int) {};
    int (*show_speech_indicator)(int session) = [](int) { return 0; };
    void (*show_session_notice)(int session, const char* line1, const char* line2) = [](int, const char*,
                                                                                        const char*) {};
    void (*mark_session_new_connection)(int session) = [](int) {};
    // Host data goes to the session's emulation, which the shell starts and closes.
    void (*process_host_data)(int session, BYTE* data, int length, int endOfRecord, int more) =
        [](int, BYTE*, int, int, int) {};
    int (*start_session_emulation)(int session, DWORD type) = [](int, DWORD) { return 0; };
    void (*close_session_emulation)(int session) = [](int) {};
    // Host profiles: which profile a session uses, and loading its files.
    int (*session_host_index)(int session) = [](int) { return 0; };
    int (*host_profile_exists)(int session, int profileIndex) = [](int, int) { return 0; };
    void (*load_host_configuration)(int session, int hostIndex, int mode, int activate) = [](int, int, int,
                                                                                              int) {};
    int (*expand_terminal_id)(char* buffer, int size, const char* templateText, int session) =
        [](char*, int, const char*, int) { return 0; };
    // Keys: COM data and printer prompts go through the key dispatcher.
    void (*send_host_key)(int session, WORD key) = [](int, WORD) {};
    void (*process_session_key)(int session, WORD key) = [](int, WORD) {};
    int (*input_is_inhibited)(int session) = [](int) { return 0; };
    void (*post_print_key)(int session) = [](int) {};
    void (*process_keyboard_input)() = [] {};
    // Long waits keep the idle pass and the device's time-outs going.
    void (*check_timeouts)(int activity) = [](int) {};
    void (*process_idle_routines)() = [] {};
    int (*network_available)() = [] { return 0; };
    // The last disconnect on low memory ends the client through the main window.
    void (*post_memory_exit)() = [] {};
    // The device libraries' bindings are static objects of the shell (one
    // owner fixes their construction order); null without it.
    CDeviceLibraryBinding* (*conn_mgr_binding)() = []() -> CDeviceLibraryBinding* { return nullptr; };
    CDeviceLibraryBinding* (*tapi_binding)() = []() -> CDeviceLibraryBinding* { return nullptr; };
  };

  // The session monitor: the console reads and drives everything above.
  struct Monitor {
    // Messages 45-49: the emulation owns those records and their layouts.
    bool (*record)(int session, MonitorRecord kind, MonitorRecordView* out) = [](int, MonitorRecord,
                                                                                 MonitorRecordView*) {
      return false;
    };

    // The display: the lock line, the console's cursor, the view's status
    // icons, buttons (message 130) and geometry.
    int (*show_message_lines)(const char*, const char*, const char*, const char*, const char*, const char*, int) =
        [](const char*, const char*, const char*, const char*, const char*, const char*, int) { return 0; };
    void (*move_session_cursor)(int row, int column) = [](int, int) {};
    // The window over the host screen is the shell's.
    int (*cursor_in_visible_window)() = [] { return 0; };
    // The active view's status icon (0 signal, 1 battery); -1 without a view.
    int (*indicator_state)(int which) = [](int) { return -1; };
    // The main view's signal and battery icons, cleared when the console goes.
    void (*set_signal_state)(int state) = [](int) {};
    void (*set_battery_state)(int state) = [](int) {};
    // Calls `each` for every button of the active view.
    void (*each_screen_button)(void (*each)(const MonitorButton&)) = [](void (*)(const MonitorButton&)) {};
    // The active view's origin and visible size, in the reformatted planes; false without a view.
    bool (*view_geometry)(DWORD* originColumn, DWORD* originRow, DWORD* columns, DWORD* rows) =
        [](DWORD*, DWORD*, DWORD*, DWORD*) { return false; };

    // The application object: the active session, its menu and screen, and
    // the sessions' emulator objects (message 51, disconnects).
    void (*set_active_emulator)(int session) = [](int) {};
    void (*build_session_menu)() = [] {};
    int (*resize_screen)(int session, int force) = [](int, int) { return 0; };
    void (*disconnect_session)(int session, int userRequest) = [](int, int) {};
    bool (*emulator_state)(int session, MonitorEmulatorState* out) = [](int, MonitorEmulatorState*) {
      return false;
    };

    // Scripts: the loaded scripts run by name, their slots, and SCRIPTS.BIN
    // (messages 70, 71), all kept by the script layer.
    int (*activate_script_named)(int session, const char* name, size_t length) = [](int, const char*, size_t) {
      return 0;
    };
    void (*cancel_script_slot)(int session, int slot) = [](int, int) {};
    void (*report_all_running_scripts)() = [] {};
    const WCHAR* (*scripts_file_name)() = []() -> const WCHAR* { return u""; };
    void (*request_scripts_reload)() = [] {};

    // WEB sessions: the pages, resources and elements the console asks for
    // are the web layer's.
    HWND (*web_connection_get_document_window)(int session) = [](int) -> HWND { return nullptr; };
    void (*run_script_link)(int session, const char* request) = [](int, const char*) {};
    void (*web_connection_report_pages)(int session, int resend) = [](int, int) {};
    int (*web_connection_navigate_post_data)(int session, const char* frame, const char* url, const BYTE* data,
                                             int length) = [](int, const char*, const char*, const BYTE*, int) {
      return 0;
    };
    // Hands the stored resource of `url` to `send`; false when none is stored.
    bool (*send_web_item)(int session, const WCHAR* url, MonitorWebContentSender send) =
        [](int, const WCHAR*, MonitorWebContentSender) { return false; };
    int (*web_connection_focus_element)(int session, const char* frame, const char* element) =
        [](int, const char*, const char*) { return 0; };
    void (*web_connection_focus_and_set_element)(int session, const char* frame, const char* element,
                                                 const char* value) = [](int, const char*, const char*,
                                                                         const char*) {};
    void (*web_connection_set_element)(int session, const char* frame, const char* element, const char* value) =
        [](int, const char*, const char*, const char*) {};
  };

  Link link;
  CodePages code_pages;
  Emulation emulation;
  Display display;
  Peripherals peripherals;
  Web web;
  Scripts scripts;
  Shell shell;
  Monitor monitor;
};

const NetServices& Net_services();
void Set_net_services(const NetServices& services);
