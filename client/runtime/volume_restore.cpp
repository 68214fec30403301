// Puts back the volume and key-click values the client changed.
#include "client/runtime/volume_restore.h"

#include "client/runtime/coredll_calls.h"
#include "client/runtime/volume_state.h"

VolumeState g_VolumeState = {};

// Creates the key when it does not exist yet; on success the caller must close it.
LONG Open_volume_key(HKEY* key) {
  DWORD disposition = 0;
  return RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key,
                         &disposition);
}

namespace {

// Writes one value back if it is marked saved. A non-null mute marks the volume entry, which also
// sets the wave output.
void Restore(SavedVolumeValue* saved, LPCWSTR name, SavedVolumeValue* mute) {
  if (!saved->saved) return;
  HKEY key = nullptr;
  // The saved marks stay set here, so a later call can try again.
  if (Open_volume_key(&key) != ERROR_SUCCESS) return;
  Write_dword_value(key, name, saved->value);
  if (mute && mute->saved) Write_dword_value(key, u"Mute", mute->value);
  Audio_update_from_registry();
  if (mute) waveOutSetVolume(nullptr, saved->value);
  RegCloseKey(key);
  // Cleared once written, so a second restore does not overwrite newer settings.
  saved->saved = 0;
  if (mute) mute->saved = 0;
}

}  // namespace

void Restore_volume_settings() {
  VolumeState& state = g_VolumeState;
  Restore(&state.key, u"Key", nullptr);
  Restore(&state.screen, u"Screen", nullptr);
  Restore(&state.volume, u"Volume", &state.mute);
}
