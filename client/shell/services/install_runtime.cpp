// The runtime's table: the record in force, the device's port and
// extensions, the emulations, the input panel and the shell's loop.
#include <cstring>

#include "client/config/terminal_config.h"
#include "shared/sip/sip.h"
#include "client/emulation/screen5250.h"
#include "client/emulation/vt_screen.h"
#include "client/net/com_port.h"
#include "client/net/device_io.h"
#include "client/net/file_helpers.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/scanner_interface.h"
#include "client/peripherals/voice_engine.h"
#include "client/shell/app.h"
#include "client/runtime/runtime_services.h"
#include "client/runtime/session.h"
#include "client/shell/services/install.h"
#include "client/shell/session_emulation.h"
#include "client/shell/shell_commands.h"
#include "client/shell/startup.h"
#include "client/shell/timeouts.h"
#include "client/shell/view_access.h"

namespace {

// Copies the needed settings out of g_pSettings into a value of the caller's own. Without a record
// it returns the defaults before present is set, so callers should look at present before relying
// on the rest. Each call reads the record afresh, so a result kept for long does not follow later
// changes.
RuntimeSettings Settings_in_force() {
  RuntimeSettings out;
  const TerminalConfig* record = g_pSettings;
  if (!record) return out;
  out.present = true;
  out.silent_mode = record->SilentMode;
  out.beep_volume = record->BeepVolume;
  // The three copies take their size from the destination, so the record's arrays must be at least
  // that large. If a size changes on one side, check the other.
  std::memcpy(out.sound_folder, record->SoundFolder, sizeof out.sound_folder);
  std::memcpy(out.error_beep_bytes, record->ErrorBeepBytes, sizeof out.error_beep_bytes);
  std::memcpy(out.message_beep_bytes, record->MessageBeepBytes, sizeof out.message_beep_bytes);
  out.scan_beep_frequency = record->ScanBeepFrequency;
  out.scan_beep_duration = record->ScanBeepDuration;
  out.scan_beep_hold = record->ScanBeepHold;
  out.scanner_sound_enabled = record->ScannerSoundEnabled;
  out.scan_as_keys = record->ScanAsKeys;
  return out;
}

}  // namespace

// The settings slot holds the function, not a result, so the configuration is read when the slot
// is called and need not be loaded at install time.
void Install_runtime_services() {
  RuntimeServices s;
  s.settings = Settings_in_force;
  s.com_port_is_open = Com_port_is_open;
  s.com_port_write = Com_port_write;
  s.com_poll_input = Com_poll_input;
  s.create_directory_path = Create_directory_path;
  // One slot serves two questions. With play false it only asks whether the device can sound a
  // tone at this volume, and frequency and duration are ignored. With play true it sounds the tone
  // and reports a nonzero result as true. Without a device extension both forms answer false.
  s.device_tone = [](bool play, DWORD frequency, DWORD duration, DWORD volume) {
    if (!g_pDeviceExtension) return false;
    if (!play) return g_pDeviceExtension->CanGenerateTone(volume);
    return g_pDeviceExtension->GenerateTone(frequency, duration, volume) != 0;
  };
  // False without a scanner extension, in which case module and resource are left as the caller
  // set them.
  s.scan_event_sound = [](HMODULE* module, LPCWSTR* resource) {
    return g_pScannerExtension && g_pScannerExtension->GetScanEventSound(0, module, resource);
  };
  // The client is the caller's and is used without a test, so it must not be null.
  s.pending_voice_scan = [](CVoiceEngineClient* client, int* length, int* symbology) {
    return client->PendingScan(length, symbology);
  };
  // True only when a screen exists and its bell setting is off. An unknown session answers false,
  // so a missing screen does not count as a silenced bell.
  s.vthp_bell_off = [](int session) {
    const ScreenVthp* screen = Get_vthp_screen(session);
    return screen && !screen->settings.bell;
  };
  s.set_attribute_byte_range = Set_attribute_byte_range;
  s.is_sip_visible = IsSIPVisible;
  s.get_sip_rect = GetSIPRect;
  s.show_sip = ShowSIP;
  s.pump_messages = [](int whileStopping) { return g_pApp ? g_pApp->PumpMessages(whileStopping) : 1; };
  s.pump_messages_while_waiting = Pump_messages_while_waiting;
  s.check_timeouts = Check_timeouts;
  s.redraw_screen_view = Redraw_screen_view;
  s.set_view_cursor = Set_view_cursor;
  s.get_session_cursor = Get_session_cursor;
  // The second argument is fixed at TRUE, which is the store flag that the peripherals table
  // leaves to its caller.
  s.set_desired_caps_lock = [](BOOL on) {
    if (CSablirox* app = Get_app()) app->SetDesiredCapsLock(on, TRUE);
  };
  Set_runtime_services(s);
}
