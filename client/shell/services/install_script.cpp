/*
 * Fills a ScriptServices table with the host field, screen, button, key and device power functions
 * that scripts can call, then publishes it with Set_script_services. Almost all slots are direct
 * assignments; put_script_key is the exception, because it adds an argument.
 */
#include "client/reformat/host_fields.h"
#include "client/reformat/reformat_runtime.h"
#include "client/reformat/screen_actions.h"
#include "client/script/script_services.h"
#include "client/shell/device_power.h"
#include "client/shell/host_screen_writers.h"
#include "client/shell/idle.h"
#include "client/shell/key_input.h"
#include "client/runtime/session.h"
#include "client/shell/screen_buttons.h"
#include "client/shell/screen_geometry.h"
#include "client/shell/screen_text.h"
#include "client/shell/services/install.h"
#include "client/shell/session_emulation.h"
#include "client/shell/view_access.h"
#include "client/shell/view_window.h"

void Install_script_services() {
  ScriptServices s;
  s.collect_host_fields = Collect_host_fields;
  s.restart_supporting_actions = Restart_supporting_actions;
  s.update_screen_reformatting = Update_screen_reformatting;
  s.get_screen_rows = Get_screen_rows;
  s.get_screen_columns = Get_screen_columns;
  s.get_session_screen_size = Get_session_screen_size;
  s.copy_screen_text = Copy_screen_text;
  s.get_window_cursor = Get_window_cursor;
  s.get_screen_window = Get_screen_window;
  s.move_screen_to_cursor = Move_screen_to_cursor;
  s.redraw_screen_view = Redraw_screen_view;
  s.refresh_active_session = Refresh_active_session;
  s.display_kov_message = Display_kov_message;
  // Fixes the source as kKeySourceScript, so a key sent through this slot is marked as coming from
  // a script and the caller cannot claim another source. The result of Put_session_key is passed
  // back unchanged.
  s.put_script_key = [](int session, WORD key) { return Put_session_key(session, key, kKeySourceScript); };
  s.add_screen_button = Add_screen_button;
  s.add_bitmap_screen_button = Add_bitmap_screen_button;
  s.remove_screen_button = Remove_screen_button;
  s.remove_screen_button_by_text = Remove_screen_button_by_text;
  s.warm_boot_device = Warm_boot_device;
  s.cold_boot_device = Cold_boot_device;
  s.suspend_device = Suspend_device;
  Set_script_services(s);
}
