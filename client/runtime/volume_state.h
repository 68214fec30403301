// The device's volume and key-click settings that the client changes,
// with the original values saved for Restore_volume_settings.
#pragma once
#include "client/runtime/registry_values.h"
#include "platform/windows.h"

struct SavedVolumeValue {
  DWORD value;
  BYTE saved;
};

struct VolumeState {
  SavedVolumeValue key;
  SavedVolumeValue screen;
  SavedVolumeValue volume;
  SavedVolumeValue mute;
  BYTE clicksOn;  // the current key-click state
};
extern VolumeState g_VolumeState;

// "ControlPanel\Volume" of HKEY_CURRENT_USER, opened for reading and
// writing; ERROR_SUCCESS or the registry's code.
LONG Open_volume_key(HKEY* key);
