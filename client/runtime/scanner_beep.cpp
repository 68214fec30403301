// The good-read sound: the scanner extension's own sound, else the message
// beep.
#include "client/runtime/scanner_beep.h"

#include "client/runtime/beeps.h"
#include "client/runtime/runtime_services.h"
#include "client/runtime/session.h"
#include "platform/windows.h"

// Each path returns `value` as it came, so the result does not tell whether anything sounded.
int Play_scanner_beep(int value) {
  if (Session_emulation_type(g_nActiveSession) == EMULATION_VTHP &&
      Runtime_services().vthp_bell_off(g_nActiveSession))
    return value;
  // One copy, so the four tests below see the same record.
  const RuntimeSettings settings = Runtime_services().settings();
  if (!settings.present || settings.silent_mode || settings.scan_beep_hold || !settings.scanner_sound_enabled)
    return value;
  HMODULE module = nullptr;
  LPCWSTR resource = nullptr;
  // A yes without a module still falls back to the message beep.
  if (Runtime_services().scan_event_sound(&module, &resource) && module) {
    PlaySoundW(resource, module, SND_RESOURCE | SND_ASYNC | SND_NODEFAULT);
    return value;
  }
  Sound_message_beep_or_com();
  return value;
}
