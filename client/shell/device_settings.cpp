// The device volume and the card and tag readers.
#include "client/shell/device_settings.h"

#include "client/peripherals/extension_interfaces.h"
#include "client/runtime/coredll_calls.h"
#include "client/runtime/volume_state.h"

namespace {
// A fifth of the full range: five steps make 0xFFFFFFFF, with 0x3333 a step in each channel's 16
// bits.
constexpr DWORD kVolumeStep = 0x33333333u;
}  // namespace

// Level 1 gives 0, level 3 gives 0x66666666, and 6 or more gives the maximum. Level 0 or below
// changes nothing and still returns 0.
LONG Set_volume_level(int level) {
  if (level <= 0) return 0;
  const DWORD value = level >= 6 ? 0xFFFFFFFFu : static_cast<DWORD>(level - 1) * kVolumeStep;
  HKEY key = nullptr;
  const LONG opened = Open_volume_key(&key);
  if (opened != ERROR_SUCCESS) return opened;
  VolumeState& state = g_VolumeState;
  // The values found before the first change are saved once, and only when both can be read; later
  // calls keep them.
  if (!state.volume.saved || !state.mute.saved) {
    DWORD volume = 0, mute = 0;
    if (Read_dword_value(key, u"Volume", &volume) && Read_dword_value(key, u"Mute", &mute)) {
      state.volume = {volume, 1};
      state.mute = {mute, 1};
    }
  }
  if (Write_dword_value(key, u"Volume", value) == ERROR_SUCCESS) {
    Write_dword_value(key, u"Mute", state.mute.value | 0x02);
    Audio_update_from_registry();
    waveOutSetVolume(nullptr, value);
  }
  RegCloseKey(key);
  return 0;
}

int Get_volume_level() {
  HKEY key = nullptr;
  if (Open_volume_key(&key) != ERROR_SUCCESS) return 0;
  DWORD volume = 0;
  const bool read = Read_dword_value(key, u"Volume", &volume);
  RegCloseKey(key);
  // The reverse of Set_volume_level: 0x66666666 gives 2 + 1 = 3. Values between steps round down,
  // and 0 means unreadable.
  return read ? static_cast<int>(volume / kVolumeStep) + 1 : 0;
}

int Configure_msr_reader() { return g_pMsrExtension ? g_pMsrExtension->Configure() : 0; }

void Configure_rfid_reader() {
  if (g_pRfidExtension) g_pRfidExtension->Configure();
}

bool Is_msr_key(WORD key) { return Msr_check_key(key) != 0; }
