/*
 * Fills the table through which the display layer reaches the emulation displays, reformatter,
 * peripherals, scripts, web connections and shell. The entries the display driver works with form
 * a nested block, and the rest stand in the table itself. Functions that already fit are entered
 * directly; lambdas drop results, add fixed arguments or turn a missing application, extension or
 * voice engine into an answer the display can test. These objects are looked up on each call,
 * because the table is filled before main, and it is handed over once complete.
 */
#include "client/display/display_services.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/extension_manager.h"
#include "client/peripherals/link_extension_calls.h"
#include "client/peripherals/msr_reader.h"
#include "client/peripherals/reader_work.h"
#include "client/peripherals/rfid_reader.h"
#include "client/peripherals/scan_beep.h"
#include "client/peripherals/scanner_control.h"
#include "client/peripherals/scanner_interface.h"
#include "client/peripherals/symbology_settings.h"
#include "client/peripherals/usage_counters.h"
#include "client/peripherals/voice_engine.h"
#include "client/reformat/closing_actions.h"
#include "client/reformat/local_actions.h"
#include "client/reformat/reformat_runtime.h"
#include "client/reformat/screen_actions.h"
#include "client/script/screen_capture.h"
#include "client/script/script_capture.h"
#include "client/script/script_state.h"
#include "client/script/script_triggers.h"
#include "client/shell/app.h"
#include "client/shell/command_key_check.h"
#include "client/shell/host_screen_writers.h"
#include "client/shell/idle.h"
#include "client/shell/key_dispatch.h"
#include "client/shell/key_input.h"
#include "client/shell/message_line_state.h"
#include "client/shell/message_lines.h"
#include "client/shell/resource_images.h"
#include "client/runtime/session.h"
#include "client/shell/scan_path.h"
#include "client/shell/screen_geometry.h"
#include "client/shell/screen_text.h"
#include "client/shell/services/install.h"
#include "client/shell/session_disconnect.h"
#include "client/shell/session_emulation.h"
#include "client/shell/session_runtime.h"
#include "client/shell/shell_commands.h"
#include "client/shell/static_objects.h"
#include "client/shell/status_screens.h"
#include "client/shell/timeouts.h"
#include "client/shell/view_access.h"
#include "client/shell/view_window.h"
#include "client/shell/vthp_display.h"
#include "client/web/web_connection.h"
#include "client/web/web_connections.h"

// The two constants name the same mode on either side of the table, and Perform_local_action is
// entered without a wrapper that could translate one into the other. The build stops if their
// values part.
static_assert(kLocalActionModeScan == kLocalActionFromScan);

void Install_display_services() {
  DisplayServices s;

  // A reference into the table, not a second table: entries set through d are part of what is
  // handed over at the end.
  DisplayServices::Driver& d = s.driver;
  d.update_3270_display = Update_3270_display;
  d.update_5250_display = Update_5250_display;
  d.update_vthp_display = Update_vthp_display;
  d.update_screen_reformatting = Update_screen_reformatting;
  // Both the application and its screen capture must exist; otherwise the display's call does
  // nothing.
  d.write_captured_screen = [](CScreenView* view) {
    const CSablirox* app = Get_app();
    if (app && app->ScreenCapture()) Write_captured_screen(app->ScreenCapture(), view);
  };
  d.capture_cursor_move = Capture_cursor_move;
  d.continue_screen_actions = Continue_screen_actions;
  // Passing null in place of a set of actions is how the current ones are cleared.
  d.clear_screen_actions = [] { Set_screen_actions(nullptr); };
  d.free_supporting_actions = Free_supporting_actions;
  d.free_reformat_screens = Free_reformat_screens;
  d.load_reformat_file = Load_reformat_file;
  d.perform_local_action = Perform_local_action;
  // The wrapper returns nothing, so the display cannot depend on a result of the reader's work.
  d.msr_do_work = [] { Msr_do_work(); };
  d.rfid_do_work = [](int fieldLength) { Rfid_do_work(fieldLength); };
  d.set_scanner_exit_state = Set_scanner_exit_state;
  // Without an application object the answer is false, the same as for a device not on battery.
  d.on_battery = [] {
    const CSablirox* app = Get_app();
    return app && app->OnBattery();
  };
  d.run_status_screen = Run_status_screen;
  d.key_queue_empty = Key_queue_empty;
  // Splits one result in two: the session goes out through the pointer and the return value says
  // whether there is one. The pointer is written in both cases, so after false it holds
  // kNoKeySession and must not be used as an index.
  d.next_key_session = [](int* session) {
    *session = Next_key_session();
    return *session != kNoKeySession;
  };
  d.process_idle_routines = Process_idle_routines;
  d.close_session_as_disconnected = Close_session_as_disconnected;
  // The planes are a local that the call fills; hpClass is read only after the call succeeded,
  // since it has no dependable value otherwise. A session without VTHP planes counts as not in HP
  // mode.
  d.vthp_hp_mode = [](int session) {
    VthpScreenPlanes vt;
    return Get_vthp_screen_planes(session, &vt) && vt.hpClass;
  };
  d.report_vthp_cursor_position = Report_vthp_cursor_position;

  s.resize_for_session = Resize_for_session;
  s.get_session_cursor = Get_session_cursor;
  s.get_screen_rows = Get_screen_rows;
  s.get_screen_columns = Get_screen_columns;
  s.get_screen_window = Get_screen_window;
  s.get_window_cursor = Get_window_cursor;
  s.redraw_screen_view = Redraw_screen_view;
  s.show_cursor = Show_cursor;
  s.hide_cursor = Hide_cursor;
  s.reset_screen_window = Reset_screen_window;
  s.move_screen_to_cursor = Move_screen_to_cursor;
  // The application's layout call takes an argument the display does not know of; it is fixed at 0
  // here.
  s.layout_windows = [] {
    if (CSablirox* app = Get_app()) app->LayoutWindows(0);
  };
  s.set_view_cursor = Set_view_cursor;
  s.set_view_origin = Set_view_origin;
  s.write_line_to_screen = Write_line_to_screen;
  s.write_text_to_screen = Write_text_to_screen;
  s.write_char_to_screen = Write_char_to_screen;
  s.write_raw_char_to_screen = Write_raw_char_to_screen;
  s.cursor_in_input_field = Cursor_in_input_field;

  s.draw_message_box = Draw_message_box;
  s.message_lines_must_stay = Message_lines_must_stay;
  s.display_kov_message = Display_kov_message;
  s.display_message_number = Display_message_number;
  s.update_input_indicators = Update_input_indicators;
  s.input_is_inhibited = Input_is_inhibited;

  s.put_key = PutKey;
  s.queue_key_string = Queue_key_string;
  s.add_key = AddKey;
  s.add_unicode_key = AddUnicodeKey;
  // The result of handling the input, if there is one, is dropped here.
  s.handle_session_input = [](int session) { Handle_session_input(session); };
  s.process_command_key = Process_command_key;
  s.clear_modifier_bits = [](WORD bits) {
    if (CSablirox* app = Get_app()) app->ClearModifierBits(bits);
  };
  // The three flags are passed on in the same order; without an application object the request is
  // lost and is not repeated later.
  s.set_desired_caps_lock = [](BOOL on, BOOL store, BOOL pump) {
    if (CSablirox* app = Get_app()) app->SetDesiredCapsLock(on, store, pump);
  };
  s.create_menu_bar_window = Create_menu_bar_window;
  // FALSE covers two cases: the taskbar was not hidden by the application, or there is no
  // application to ask.
  s.hid_taskbar = []() -> BOOL {
    const CSablirox* app = Get_app();
    return app ? app->HidTaskbar() : FALSE;
  };
  s.set_hid_taskbar = [](BOOL hid) {
    if (CSablirox* app = Get_app()) app->SetHidTaskbar(hid);
  };
  // The bitmap is written only when the answer is true. After false the caller's variable keeps
  // its old value, so the answer must be tested first.
  s.splash_shown = [](HBITMAP* bitmap) {
    const CSablirox* app = Get_app();
    if (!app || !app->SplashShown()) return false;
    *bitmap = app->SplashBitmap();
    return true;
  };
  s.load_resource_bin_bitmap = Load_resource_bin_bitmap;

  s.status_screen_hook = Status_screen_hook;
  s.post_menu_command_40027 = Post_menu_command_40027;
  s.check_timeouts = Check_timeouts;
  s.erase_last_echo = Erase_last_echo;
  s.send_test_string = Send_test_string;
  s.find_scan_handler = Find_scan_handler;

  // Null means that no device extension is loaded, so callers must test the text before using it.
  // The return type is written out because the two branches, a string pointer and nullptr, are to
  // give one type.
  s.device_type = []() -> const WCHAR* { return g_pDeviceExtension ? g_pDeviceExtension->GetDeviceType() : nullptr; };
  s.keyboard_layout_id = []() -> const WCHAR* {
    return g_pDeviceExtension ? g_pDeviceExtension->GetKeyboardLayoutId() : nullptr;
  };
  // -1 stands for no device extension and so stays distinct from an extension that reports 0 keys.
  s.device_key_count = [] { return g_pDeviceExtension ? g_pDeviceExtension->GetDeviceKeyCount() : -1; };
  // The return value says whether an extension took the call, and its own answer goes into
  // *result. An extension that answers 0 thus still gives true, while without an extension *result
  // is left untouched.
  s.device_notify_icon = [](DWORD message, NOTIFYICONDATAW* data, int* result) {
    if (!g_pDeviceExtension) return false;
    *result = g_pDeviceExtension->TaskbarNotifyIcon(message, data, 1);
    return true;
  };
  s.is_taskbar_hidden = Is_taskbar_hidden;
  s.show_taskbar = Show_taskbar;
  // The extension manager is a global object, so it needs no null test; it is asked on each call
  // and the count follows its state at that time.
  s.get_about_page_count = [] { return g_ExtensionManager.GetAboutPageCount(); };
  s.get_about_pages = [](PROPSHEETPAGEW* pages) { return g_ExtensionManager.GetAboutPages(pages); };
  s.get_adapter_essid = Get_adapter_essid;
  s.turn_scanner_on = Turn_scanner_on;
  s.get_decoded_data = Get_decoded_data;
  s.scan_beep_held = Scan_beep_held;
  // The comparison turns the flag into a plain bool, read at the time of the call.
  s.upc_a_flag = [] { return g_bUpcAFlag != 0; };
  s.count_barcode_scan = Count_barcode_scan;
  s.count_msr_scan = Count_msr_scan;
  s.count_rfid_scan = Count_rfid_scan;
  // The order of the tests gives four distinct answers: no engine, an engine that is not ready,
  // data taken and data not taken. The scan is offered to the engine only after IsReady, and the
  // pointer is read once into a local so that all steps use the same engine.
  s.voice_scan_data = [](const char* data, int length, int symbology) {
    CVoiceEngineClient* voice = g_pVoiceEngineClient;
    if (!voice) return VoiceScan::kNoEngine;
    if (!voice->IsReady()) return VoiceScan::kNotReady;
    return voice->NotifyScanData(data, length, symbology) ? VoiceScan::kTaken : VoiceScan::kNotTaken;
  };

  s.web_connection_show_message = WebConnectionShowMessage;
  s.web_connection_activate = WebConnectionActivate;
  s.web_connection_get_document_window = WebConnectionGetDocumentWindow;
  s.web_connection_print_complete = WebConnectionPrintComplete;
  s.web_connection_handle_scan_data = WebConnectionHandleScanData;

  s.start_scan_data_script = Start_scan_data_script;
  s.start_screen_update_scripts = Start_screen_update_scripts;
  s.script_input_waiting = [](int session) {
    // The range test comes first because the session goes into the index of the script input
    // array. A negative number or one of kMaxSessions and above has no waiting script.
    if (session < 0 || session >= kMaxSessions) return false;
    // One slot with an input is enough: the first one found ends the search, and false follows
    // when the session's slots are all empty.
    for (int slot = 0; slot < kScriptSlotsPerSession; ++slot)
      if (g_apScriptInputs[Script_slot_index(session, slot)]) return true;
    return false;
  };

  // This comes last, when the driver block and the other entries above are set.
  Set_display_services(s);
}
