/*
 * Fills a WebServices table with script, scan, power, key and view calls and publishes it with
 * Set_web_services. Its application lambdas read g_pApp when called and fall back to a neutral
 * answer or to doing nothing while it is null.
 */
#include "client/script/script_activation.h"
#include "client/script/script_triggers.h"
#include "client/shell/app.h"
#include "client/shell/command_key_check.h"
#include "client/shell/device_power.h"
#include "client/shell/power_notify.h"
#include "client/shell/scan_handlers.h"
#include "client/shell/scan_path.h"
#include "client/shell/screen_text.h"
#include "client/shell/services/install.h"
#include "client/shell/startup.h"
#include "client/shell/view_access.h"
#include "client/web/web_services.h"

void Install_web_services() {
  WebServices s;
  s.find_script_by_name = Find_script_by_name;
  s.script_can_run_from_link = Script_can_run_from_link;
  s.activate_script = Activate_script;
  s.start_screen_update_scripts = Start_screen_update_scripts;
  // Returns a reference to the one global queue. The return type is spelled out because a lambda
  // would otherwise deduce a plain value and try to copy the queue.
  s.deferred_actions = []() -> CDeferredActionQueue& { return g_DeferredActions; };
  // Builds a new status from four members of g_PowerNotify on each call, so the result is a
  // snapshot. The values are given by position and must stay in the member order of
  // WebPowerStatus.
  s.power_notify = [] {
    return WebPowerStatus{g_PowerNotify.acLineStatus, g_PowerNotify.batteryPercent, g_PowerNotify.backupPercent,
                          g_PowerNotify.batteryType};
  };
  s.is_scanned_command = Is_scanned_command;
  s.apply_scan_handlers = Apply_scan_handlers;
  s.process_command_key = Process_command_key;
  s.warm_boot_device = Warm_boot_device;
  s.cold_boot_device = Cold_boot_device;
  s.suspend_device = Suspend_device;
  s.display_kov_message = Display_kov_message;
  s.refresh_active_session = Refresh_active_session;
  // Null can mean no application or no view, so callers must test it.
  s.view = []() -> CScreenView* { return g_pApp ? g_pApp->View() : nullptr; };
  s.set_active_emulator = [](int session) {
    if (g_pApp) g_pApp->SetActiveEmulator(session);
  };
  s.toggle_on_screen_keyboard = [](int show) {
    if (g_pApp) g_pApp->ToggleOnScreenKeyboard(show);
  };
  // The fallback HRESULT{0} equals S_OK, so with no application the check reads as success.
  s.system_key_check = [](WORD key, BOOL up, BOOL stickyKeys) {
    return g_pApp ? g_pApp->SystemKeyCheck(key, up, stickyKeys) : HRESULT{0};
  };
  s.modifier_keys = [] { return g_pApp ? g_pApp->ModifierKeys() : WORD{0}; };
  s.set_modifier_keys = [](WORD keys) {
    if (g_pApp) g_pApp->SetModifierKeys(keys);
  };
  s.update_cursor_type = [] {
    if (g_pApp) g_pApp->UpdateCursorType();
  };
  s.hides_input_panel_on_timer = [] { return g_pApp ? g_pApp->HidesInputPanelOnTimer() : BOOL{FALSE}; };
  Set_web_services(s);
}
