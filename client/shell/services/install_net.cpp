/*
 * Assembles the NetServices table through which its users reach the emulations, peripherals, web
 * connections, scripts and shell. Install_net_services creates one table, passes nested groups by
 * reference to the helpers above it, and publishes the result once with Set_net_services.
 * Functions that already fit a slot are assigned directly, while small lambdas add a lookup, a
 * null test or a default first. The session and printer lambdas fetch their record or pointer at
 * call time, so they follow later changes to it. The monitor group is left alone here.
 */
#include "client/display/scan_data_entry.h"
#include "client/display/screen_region.h"
#include "shared/sip/sip.h"
#include "client/display/status_messages.h"
#include "client/emulation/codepage.h"
#include "client/emulation/keys5250.h"
#include "client/emulation/screen5250.h"
#include "client/emulation/session3270.h"
#include "client/emulation/translation_tables.h"
#include "client/emulation/vt_config.h"
#include "client/emulation/vt_output.h"
#include "client/emulation/vt_screen.h"
#include "client/emulation/vt_vendor.h"
#include "client/net/connection_libraries.h"
#include "client/net/net_services.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/link_extension_calls.h"
#include "client/peripherals/scanner_control.h"
#include "client/peripherals/session_statistics.h"
#include "client/peripherals/symbology_settings.h"
#include "client/peripherals/voice_engine.h"
#include "client/reformat/reformat_runtime.h"
#include "client/script/connect_scripts.h"
#include "client/shell/answerback.h"
#include "client/shell/app.h"
#include "client/shell/connect_notices.h"
#include "client/shell/host_choice.h"
#include "client/shell/host_configuration.h"
#include "client/shell/host_keys.h"
#include "client/shell/idle.h"
#include "client/shell/key_dispatch.h"
#include "client/runtime/session.h"
#include "client/shell/screen_buttons.h"
#include "client/shell/screen_geometry.h"
#include "client/shell/screen_text.h"
#include "client/shell/services/install.h"
#include "client/shell/session_emulation.h"
#include "client/shell/startup.h"
#include "client/shell/static_objects.h"
#include "client/shell/timeouts.h"
#include "client/shell/view_access.h"
#include "client/shell/view_window.h"
#include "client/web/web_connect.h"
#include "client/web/web_session_close.h"
#include "shared/terminal/terminal_types.h"

namespace {

// SSL gets open, test, send, receive and close slots; SSH gets the last four plus a settings
// builder, so the two sets do not match slot for slot.
void Install_link(NetServices::Link& l) {
  l.network_extension_loaded = Network_extension_loaded;
  l.network_get_mac_address = Network_get_mac_address;
  l.network_get_ip_address = Network_get_ip_address;
  l.network_get_subnet_mask = Network_get_subnet_mask;
  l.network_ping_address = Network_ping_address;
  l.network_adapter_status = Network_adapter_status;
  l.network_adapter_signal_quality = Network_adapter_signal_quality;
  l.get_adapter_essid = Get_adapter_essid;
  l.is_ssl_extension_loaded = Is_ssl_extension_loaded;
  l.is_ssh_extension_loaded = Is_ssh_extension_loaded;
  l.ssl_open_connection = Ssl_open_connection;
  l.ssl_test_connection = Ssl_test_connection;
  l.ssl_send_data = Ssl_send_data;
  l.ssl_receive_data = Ssl_receive_data;
  l.ssl_close_connection = Ssl_close_connection;
  l.ssh_test_connection = Ssh_test_connection;
  l.ssh_send_data = Ssh_send_data;
  l.ssh_receive_data = Ssh_receive_data;
  l.ssh_close_connection = Ssh_close_connection;
  l.build_ssh_connection_settings = Build_ssh_connection_settings;
}

void Install_code_pages(NetServices::CodePages& c) {
  c.get_display_code_page = Get_display_code_page;
  c.get_host_character_set_id = Get_host_character_set_id;
  c.get_host_code_page_id = Get_host_code_page_id;
  c.session_set_display_code_page = Session_set_display_code_page;
  c.session_set_server_code_page = Session_set_server_code_page;
  c.session_set_server_code_page_by_key = Session_set_server_code_page_by_key;
  c.session_set_default_display_code_page = Session_set_default_display_code_page;
  c.session_set_display_code_page_for_server = Session_set_display_code_page_for_server;
  // A code page without a built-in table yields null, not a substitute table, so the caller has to
  // test the pointer before indexing it.
  c.builtin_ebcdic_to_unicode = [](DWORD codePage) -> const WORD* {
    const BuiltinEbcdicTable* table = Find_builtin_ebcdic_table(codePage);
    return table ? table->toUnicode : nullptr;
  };
}

void Install_emulation(NetServices::Emulation& e) {
  e.get_5250_screen = Get_5250_screen;
  // Copies one field's position and length out by index. With field_count 3, indexes 0 to 2
  // succeed, while 3 or -1 returns false and leaves the three outputs untouched, so they may be
  // read only after true. The screen pointer is used at once and must not be null.
  e.get_5250_field = [](const Screen5250* screen, int index, int* row, int* column, int* length) {
    if (index < 0 || index >= screen->field_count) return false;
    const Field5250& field = screen->fields[index];
    *row = field.row;
    *column = field.column;
    *length = field.length;
    return true;
  };
  // The new row and column are stored before Locate_5250_cursor_field runs on the same screen, so
  // the lookup works from the new position. Writing the two members elsewhere without that call
  // would skip the field lookup.
  e.set_5250_cursor = [](Screen5250* screen, int row, int column) {
    screen->cursor_row = row;
    screen->cursor_column = column;
    Locate_5250_cursor_field(screen);
  };
  e.enter_5250_character = Enter_5250_character;
  e.process_5250_field_exit = Process_5250_field_exit;
  e.enter_3270_character = Enter_3270_character;
  e.is_3270_keyboard_locked = Is_3270_keyboard_locked;
  // The session lookup and the upper limit are tested before attrs is read: a missing session, or
  // a position equal to k3270PlaneSize, answers false. The mask keeps just the field attribute
  // bit, and the comparison turns it into a bool.
  e.is_3270_attribute_position = [](int session, int position) {
    const Session3270* s = Get_3270_session(session);
    return s && position < k3270PlaneSize && (s->attrs[position] & k3270PlaneFieldAttribute) != 0;
  };
  e.is_5250_attribute_byte = Is_5250_attribute_byte;
  // Bytes for a session without a VT screen are dropped, and the caller is not told, since nothing
  // is returned.
  e.vt_send_to_host = [](int session, const BYTE* bytes, int length) {
    if (ScreenVthp* vt = Get_vthp_screen(session)) Vt_send_to_host(vt, bytes, length, 0);
  };
  e.vthp_printer_controller = [](int session) {
    const ScreenVthp* vt = Get_vthp_screen(session);
    return vt && vt->printer_controller;
  };
  // Two conditions must hold: the session has a VT screen, and its settings ask for size reports.
  // Otherwise the call does nothing.
  e.report_vthp_screen_size = [](int session) {
    ScreenVthp* screen = Get_vthp_screen(session);
    if (screen && screen->settings.screen_size_report) Report_screen_size_vendor(screen);
  };
  // Null means there is no such screen, which differs from a screen whose title is empty. The text
  // is the screen's own and not a copy made here.
  e.vthp_window_title = [](int session) -> const char* {
    const ScreenVthp* screen = Get_vthp_screen(session);
    return screen ? screen->window_title : nullptr;
  };
  // Turns a terminal type into a class by its distance from kFirstVtHpTerminalType: distance 0
  // gives VT_CLASS_HP, 1 VT_CLASS_XTERM, 2 VT_CLASS_VT220 and 3 VT_CLASS_VT100. The array order
  // therefore has to follow the numbering of the types, and the caller must pass one of these
  // four. The result goes into the shared g_VthpConfig, not into one session's screen.
  e.set_vthp_terminal_class = [](int terminalType) {
    static const int16_t kVtClassOfType[] = {VT_CLASS_HP, VT_CLASS_XTERM, VT_CLASS_VT220, VT_CLASS_VT100};
    g_VthpConfig.settings.terminal_class = kVtClassOfType[terminalType - kFirstVtHpTerminalType];
  };
}

void Install_display(NetServices::Display& d) {
  d.handle_scan_data = Handle_scan_data;
  d.clear_screen_region = Clear_screen_region;
  d.show_sip = ShowSIP;
  d.display_status_message = Display_status_message;
}

void Install_peripherals(NetServices::Peripherals& p) {
  p.turn_scanner_on = Turn_scanner_on;
  p.turn_scanner_off = Turn_scanner_off;
  p.statistics_session_connected = Statistics_session_connected;
  p.statistics_session_disconnected = Statistics_session_disconnected;
  p.save_symbology_info = Save_symbology_info;
  // The file is cleared by passing null, and only when the client exists and reports itself ready;
  // the pointer test has to come first.
  p.clear_voice_xml_file = [] {
    if (g_pVoiceEngineClient && g_pVoiceEngineClient->IsReady()) g_pVoiceEngineClient->SetXmlFile(nullptr);
  };
  // The printer slots test g_pPrinterExtension before use. Without the extension the yes-or-no
  // calls answer false, so the caller cannot tell a missing extension from a failed call.
  p.printer_connect = [] { return g_pPrinterExtension && g_pPrinterExtension->Connect(); };
  p.printer_is_connected = [] { return g_pPrinterExtension && g_pPrinterExtension->IsConnected(); };
  p.printer_disconnect = [] {
    if (g_pPrinterExtension) g_pPrinterExtension->Disconnect();
  };
  p.printer_wake = [] { return g_pPrinterExtension && g_pPrinterExtension->SendWakeupString(); };
  p.printer_send = [](const BYTE* bytes, DWORD length) {
    return g_pPrinterExtension && g_pPrinterExtension->Send(bytes, length);
  };
  p.printer_flush = [] { return g_pPrinterExtension && g_pPrinterExtension->Flush(); };
  // Zero is also the answer when no extension is loaded, so it does not prove that a printer is
  // there.
  p.printer_generic_error = [] { return g_pPrinterExtension ? g_pPrinterExtension->GetGenericError() : 0; };
  p.printer_device_error = [] {
    return g_pPrinterExtension ? g_pPrinterExtension->GetDeviceSpecificError() : 0;
  };
  // On false for a missing extension the buffer has not been written, so it should be read only
  // after true.
  p.printer_device_error_text = [](char* buffer, int length) {
    return g_pPrinterExtension && g_pPrinterExtension->GetDeviceSpecificErrorString(buffer, length);
  };
}

void Install_web(NetServices::Web& w) {
  w.create_web_connection = CreateWebConnection;
  w.web_connection_navigate = WebConnectionNavigate;
  w.web_connection_get_title = WebConnectionGetTitle;
  w.close_web_connection = CloseWebConnection;
}

void Install_scripts(NetServices::Scripts& s) {
  s.start_connect_scripts = Start_connect_scripts;
  s.abort_script_capture = Abort_script_capture;
  s.disable_reformatting = Disable_reformatting;
}

void Install_shell(NetServices::Shell& s) {
  s.write_line_to_screen = Write_line_to_screen;
  s.write_text_to_screen = Write_text_to_screen;
  s.display_kov_message = Display_kov_message;
  s.reset_screen_window = Reset_screen_window;
  s.set_view_cursor = Set_view_cursor;
  s.set_view_origin = Set_view_origin;
  s.move_screen_to_cursor = Move_screen_to_cursor;
  s.redraw_screen_view = Redraw_screen_view;
  s.get_screen_rows = Get_screen_rows;
  s.get_screen_columns = Get_screen_columns;
  s.refresh_active_session = Refresh_active_session;
  // Each event of a pass's reads sizes the view at the pass's end, once.
  s.resize_for_session = Resize_for_session_after_host_data;
  s.remove_screen_buttons = Remove_screen_buttons;
  s.show_speech_indicator = Show_speech_indicator;
  s.show_session_notice = Show_session_notice;
  s.mark_session_new_connection = Mark_session_new_connection;
  s.process_host_data = Process_host_data;
  s.start_session_emulation = Start_session_emulation;
  s.close_session_emulation = Close_session_emulation;
  s.session_host_index = Session_host_index;
  s.host_profile_exists = Host_profile_exists;
  s.load_host_configuration = Load_host_configuration;
  s.expand_terminal_id = Expand_terminal_id;
  s.send_host_key = Send_host_key;
  s.process_session_key = Process_session_key;
  s.input_is_inhibited = Input_is_inhibited;
  s.post_print_key = Post_print_key;
  s.process_keyboard_input = Process_keyboard_input;
  s.check_timeouts = Check_timeouts;
  s.process_idle_routines = Process_idle_routines;
  s.network_available = Network_available;
  // PostMessage queues the message and returns without waiting for it to be handled. With no main
  // window the request is dropped.
  s.post_memory_exit = [] {
    if (HWND window = Get_main_window()) PostMessage(window, kMsgMemoryExit, 0, 0);
  };
  // This slot and the next return the address of the global object itself, so changes made through
  // the pointer are seen by its other users.
  s.conn_mgr_binding = [] { return &g_ConnMgrBinding; };
  s.tapi_binding = [] { return &g_TapiBinding; };
}

}  // namespace

// The helpers write straight into the members of s, and none reads what another has set, so only
// Set_net_services has a fixed place, at the end.
void Install_net_services() {
  NetServices s;
  Install_link(s.link);
  Install_code_pages(s.code_pages);
  Install_emulation(s.emulation);
  Install_display(s.display);
  Install_peripherals(s.peripherals);
  Install_web(s.web);
  Install_scripts(s.scripts);
  Install_shell(s.shell);
  Set_net_services(s);
}
