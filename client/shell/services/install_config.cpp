/*
 * Fills the table through which the configuration layer calls functions of the layers above it.
 * Many entries are plain function addresses; lambdas stand where a call needs an extra argument, a
 * global value or the application object. Since the table is filled before main, the lambdas read
 * such globals when they are called, not when they are installed.
 */
#include "client/config/config_services.h"
#include "client/display/key_picker.h"
#include "shared/sip/sip.h"
#include "client/display/terminal_info.h"
#include "client/emulation/codepage.h"
#include "client/emulation/vt_config.h"
#include "client/net/device_addresses.h"
#include "client/net/host_profile_apply.h"
#include "client/net/network_log_settings.h"
#include "client/net/tcp_printer.h"
#include "client/net/wan_connection.h"
#include "client/peripherals/link_extension_calls.h"
#include "client/peripherals/symbology_settings.h"
#include "client/shell/app.h"
#include "client/shell/config_decoders.h"
#include "client/shell/device_settings.h"
#include "client/shell/host_choice.h"
#include "client/shell/host_configuration.h"
#include "client/shell/idle.h"
#include "client/shell/screen_text.h"
#include "client/shell/services/install.h"
#include "client/shell/startup.h"

void Install_config_services() {
  // Built as a local and handed over at the end, so the configuration layer does not see a
  // half-filled table.
  ConfigServices s;
  s.format_key_assignment = Format_key_assignment;
  s.pick_key_assignment = Pick_key_assignment;
  s.show_sip = ShowSIP;
  s.read_terminal_info_file = Read_terminal_info_file;

  // The caller gives no code page state; the display's state is fetched on each call, so the list
  // follows its current value.
  s.list_code_pages = [](DWORD script, DWORD useKind, DWORD* out, int capacity) {
    return List_code_pages(Get_display_code_page_state(), script, useKind, out, capacity);
  };
  s.list_usable_code_pages = [](DWORD* out, int capacity) {
    return List_usable_code_pages(Get_display_code_page_state(), out, capacity);
  };
  s.load_vthp_config = Load_vthp_config;

  s.get_device_addresses = Get_device_addresses;
  s.apply_host_profile = Apply_host_profile;
  // This entry is named for the event, a saved host profile; what is bound to it applies the
  // profile's code pages.
  s.host_profile_saved = Apply_profile_code_pages;
  s.supported_terminal_types = Supported_terminal_types;
  s.set_network_log_append = Set_network_log_append;
  s.set_network_log_file = Set_network_log_file;
  s.select_tcp_printer = Select_tcp_printer;
  s.tcp_printer_configured = Tcp_printer_configured;
  s.wan_connections_add_to_combo_box = WanConnectionsAddToComboBox;
  s.wan_connection_listed = Wan_connection_listed;

  s.is_ssh_extension_loaded = Is_ssh_extension_loaded;
  s.is_ssl_cert_list_valid = Is_ssl_cert_list_valid;
  s.is_ssl_extension_loaded = Is_ssl_extension_loaded;
  s.restore_symbology_defaults = Restore_symbology_defaults;
  s.save_symbology_info = Save_symbology_info;
  s.update_scanning_parameters = Update_scanning_parameters;
  s.update_additional_scanning_parameters = Update_additional_scanning_parameters;
  // The flag is read at call time, so a change after installation is seen.
  s.scanner_restores_settings = [] { return int(g_bScannerRestoresSettings); };

  // Before the application object exists, or once the pointer is null again, the answer is 0 and
  // no dialog is opened.
  s.edit_host_settings = [](HWND owner, DWORD pageSet, int hostIndex, void* record) {
    return g_pApp ? g_pApp->EditHostSettings(owner, pageSet, hostIndex, record) : 0;
  };
  // FALSE tells the caller that no taskbar was lent, also when there is no application object.
  s.lend_taskbar = []() -> BOOL { return g_pApp ? g_pApp->LendTaskbar() : FALSE; };
  s.take_back_taskbar = [] {
    if (g_pApp) g_pApp->TakeBackTaskbar();
  };
  s.configure_msr_reader = Configure_msr_reader;
  s.configure_rfid_reader = Configure_rfid_reader;
  s.set_volume_level = Set_volume_level;
  s.show_host_type_dialog = Show_host_settings_choice;
  s.load_host_configuration = Load_host_configuration;
  s.write_line_to_screen = Write_line_to_screen;

  // The decoders are a nested block of the same table and must be filled before the table is
  // handed over below.
  s.decoders.apply_hotkey_setting = Apply_hotkey_setting;
  s.decoders.apply_vthp_setting = Apply_vthp_setting;
  s.decoders.ignore_vthp_setting = Ignore_vthp_setting;
  s.decoders.parse_attribute_maps = Parse_attribute_maps;
  s.decoders.reset_vthp_settings = Reset_vthp_settings;
  s.decoders.termcfg_hook = Termcfg_hook;
  Set_config_services(s);
}
