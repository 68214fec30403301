/*
 * Builds one EmulationServices table whose slots point at display, peripheral and shell functions,
 * then publishes it with Set_emulation_services. Code that holds the table reaches those functions
 * through its slots rather than by name. The slots are plain assignments that do not depend on one
 * another, so their order is free; only the publishing call has to come last.
 */
#include "client/shell/services/install.h"

#include "client/display/scan_data_entry.h"
#include "client/display/screen_region.h"
#include "client/display/terminal_display.h"
#include "client/display/terminal_info.h"
#include "client/emulation/emulation_services.h"
#include "client/peripherals/rfid_commands.h"
#include "client/peripherals/scanner_control.h"
#include "client/peripherals/scanner_requests.h"
#include "client/peripherals/speech_engines.h"
#include "client/peripherals/symbology_settings.h"
#include "client/peripherals/usage_counters.h"
#include "client/shell/answerback.h"
#include "client/shell/host_keys.h"
#include "client/shell/idle.h"
#include "client/shell/incoming_message.h"
#include "client/shell/key_dispatch.h"
#include "client/shell/message_lines.h"
#include "client/runtime/session.h"
#include "client/shell/scan_handlers.h"
#include "client/shell/screen_buttons.h"
#include "client/shell/screen_checks.h"
#include "client/shell/screen_font.h"
#include "client/shell/screen_text.h"
#include "client/shell/session_emulation.h"
#include "client/shell/timeouts.h"
#include "client/shell/view_access.h"
#include "client/shell/view_window.h"
#include "client/shell/vthp_display.h"

// Works on a local table and hands it over in one step, so a half-filled table is not published. A
// slot added to EmulationServices needs a line here as well, otherwise it keeps whatever the
// struct's own definition gives it. A function's signature has to convert to its slot's type, so a
// mismatch shows up here as a build error.
void Install_emulation_services() {
  EmulationServices s;
  s.set_view_cursor = Set_view_cursor;
  s.get_view_origin = Get_view_origin;
  s.get_screen_window = Get_screen_window;
  s.cursor_in_visible_window = Cursor_in_visible_window;
  s.cursor_needs_panning = Cursor_needs_panning;
  s.move_screen_to_cursor = Move_screen_to_cursor;
  // Bound to the variant that runs after host data, the same function the net table puts in its
  // slot of this name, so both tables lead to one sizing path.
  s.resize_for_session = Resize_for_session_after_host_data;
  s.show_cursor = Show_cursor;
  s.hide_cursor = Hide_cursor;
  // The three character writers are separate functions. Where two slots share a type a swap would
  // still compile, so compare the names on both sides when editing.
  s.write_char_to_screen = Write_char_to_screen;
  s.write_raw_char_to_screen = Write_raw_char_to_screen;
  s.write_char_with_attribute = Write_char_with_attribute;
  s.write_text_at = Write_text_at;
  s.get_vthp_default_colors = Get_vthp_default_colors;

  s.display_message_number = Display_message_number;
  s.display_kov_message = Display_kov_message;
  s.shown_message_number = Shown_message_number;
  s.write_line_to_screen = Write_line_to_screen;
  s.reset_screen_window = Reset_screen_window;
  s.display_incoming_message = Display_incoming_message;

  s.input_is_inhibited = Input_is_inhibited;
  s.send_host_key = Send_host_key;
  s.connect_on_first_key = Connect_on_first_key;
  s.check_timeouts = Check_timeouts;
  s.terminal_id_matches = Terminal_id_matches;
  s.parse_print_data = Parse_print_data;
  s.cursor_in_last_field = Cursor_in_last_field;
  s.expand_terminal_id = Expand_terminal_id;
  s.apply_scan_handlers = Apply_scan_handlers;

  s.add_screen_button = Add_screen_button;
  s.add_bitmap_screen_button = Add_bitmap_screen_button;
  s.remove_screen_button_by_text = Remove_screen_button_by_text;
  s.remove_screen_buttons = Remove_screen_buttons;
  s.set_screen_font = Set_screen_font;
  s.get_screen_font_face = Get_screen_font_face;
  s.get_screen_font_size = Get_screen_font_size;

  s.clear_screen = Clear_screen;
  s.clear_screen_region = Clear_screen_region;
  s.symbology_code_from_type = Symbology_code_from_type;
  s.symbology_type_from_code = Symbology_type_from_code;
  s.get_terminfo_login_option = Get_terminfo_login_option;

  s.turn_scanner_on = Turn_scanner_on;
  s.turn_scanner_off = Turn_scanner_off;
  s.turn_scanner_off_forward_trigger = Turn_scanner_off_forward_trigger;
  s.rfid_field_entered = Rfid_field_entered;
  s.rfid_handle_host_command = Rfid_handle_host_command;
  s.flash_scan_led = Flash_scan_led;
  s.set_scanner_extension_state = Set_scanner_extension_state;
  s.save_symbology_info = Save_symbology_info;
  s.tts_engine_speak_ansi = Tts_engine_speak_ansi;
  s.count_transaction = Count_transaction;

  s.note_screen_changed_for_reformatter = Note_screen_changed_for_reformatter;
  Set_emulation_services(s);
}
