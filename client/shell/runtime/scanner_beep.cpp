// The good-read sound: the scanner extension's own sound, else the message
// beep.
#include "client/shell/runtime/scanner_beep.h"

#include "client/config/terminal_config.h"
#include "client/emulation/vt_screen.h"
#include "client/peripherals/scanner_interface.h"
#include "client/shell/runtime/beeps.h"
#include "client/shell/runtime/session.h"
#include "platform/windows.h"

// The result is the argument unchanged on every path, so it does not tell whether a sound was
// played.
int Play_scanner_beep(int value) {
  if (Session_emulation_type(g_nActiveSession) == EMULATION_VTHP) {
    const ScreenVthp* screen = Get_vthp_screen(g_nActiveSession);
    // Only a known screen with its bell off mutes the scan; without a screen the other settings
    // decide.
    if (screen && !screen->settings.bell) return value;
  }
  if (!g_pSettings || g_pSettings->SilentMode || g_pSettings->ScanBeepHold || !g_pSettings->ScannerSoundEnabled)
    return value;
  HMODULE module = nullptr;
  LPCWSTR resource = nullptr;
  // A successful call that yields no module still falls through to the message beep.
  if (g_pScannerExtension && g_pScannerExtension->GetScanEventSound(0, &module, &resource) && module) {
    // Asynchronous, so the scan does not wait for the sound to end.
    PlaySoundW(resource, module, SND_RESOURCE | SND_ASYNC | SND_NODEFAULT);
    return value;
  }
  Sound_message_beep_or_com();
  return value;
}
