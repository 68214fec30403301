/*
 * Fills a PeripheralsServices table with shell and reformatting functions and publishes it with
 * Set_peripherals_services. The lambdas that need the application read g_pApp on each call, so the
 * table can be installed before the application object exists.
 */
#include "client/peripherals/peripherals_services.h"
#include "client/reformat/local_actions.h"
#include "client/shell/app.h"
#include "client/shell/connect_notices.h"
#include "client/shell/device_power.h"
#include "client/shell/host_screen_writers.h"
#include "client/shell/scan_handlers.h"
#include "client/shell/screen_text.h"
#include "client/shell/services/install.h"
#include "client/shell/startup.h"
#include "client/shell/static_objects.h"
#include "client/shell/timeouts.h"

void Install_peripherals_services() {
  PeripheralsServices s;
  s.perform_local_action = Perform_local_action;
  s.extension_manager = []() -> CExtensionManager& { return g_ExtensionManager; };
  s.copy_screen_text = Copy_screen_text;
  s.display_kov_message = Display_kov_message;
  s.set_speech_indicator = Set_speech_indicator;
  s.update_voice_engine_screen = Update_voice_engine_screen;
  s.run_scan_handler = Run_scan_handler;
  s.check_timeouts = Check_timeouts;
  s.warm_boot_device = Warm_boot_device;
  // With no application there is no loop to run, and the answer is 1, not 0.
  s.pump_messages = [](int whileStopping) { return g_pApp ? g_pApp->PumpMessages(whileStopping) : 1; };
  s.set_active_emulator = [](int session) {
    if (g_pApp) g_pApp->SetActiveEmulator(session);
  };
  // Reads as no modifiers when there is no application. WORD{0} keeps the fallback in the type of
  // the key mask, where a plain 0 would be an int.
  s.modifier_keys = [] { return g_pApp ? g_pApp->ModifierKeys() : WORD{0}; };
  s.set_modifier_keys = [](WORD keys) {
    if (g_pApp) g_pApp->SetModifierKeys(keys);
  };
  // The caller decides on store here, unlike the runtime table's one-argument slot, which passes
  // TRUE.
  s.set_desired_caps_lock = [](BOOL on, BOOL store) {
    if (g_pApp) g_pApp->SetDesiredCapsLock(on, store);
  };
  s.update_cursor_type = [] {
    if (g_pApp) g_pApp->UpdateCursorType();
  };
  Set_peripherals_services(s);
}
