// Caps Lock as the emulations and settings want it, and the device's key
// and screen clicks.
#include "client/runtime/keyboard_switches.h"

#include "client/runtime/coredll_calls.h"
#include "client/runtime/runtime_services.h"
#include "client/runtime/volume_state.h"

// The application object's wish, then the keyboard follows it.
void Set_caps_lock_state(int state) {
  Runtime_services().set_desired_caps_lock(state ? TRUE : FALSE);
}

void Set_click_sounds(int level) {
  VolumeState& state = g_VolumeState;
  const BYTE on = level != 0 ? 1 : 0;
  if (on == state.clicksOn) return;
  HKEY key = nullptr;
  if (Open_volume_key(&key) != ERROR_SUCCESS) return;
  const DWORD value = on ? 0x10002u : 0;
  state.clicksOn = on;
  DWORD original = 0;
  if (!state.key.saved && Read_dword_value(key, u"Key", &original)) state.key = {original, 1};
  Write_dword_value(key, u"Key", value);
  if (!state.screen.saved && Read_dword_value(key, u"Screen", &original)) state.screen = {original, 1};
  Write_dword_value(key, u"Screen", value);
  RegCloseKey(key);
  Audio_update_from_registry();
}
