// itc50.so: the device maker's hardware library as the device library binds
// it by name ("itc50.dll"), answering from Linux. Its success code is
// 0x01910000; a refused request answers 0xC1910001.
#include "platform/devices/backlight.h"
#include "platform/devices/power.h"
#include "platform/devices/sound.h"
#include "platform/devices/system_power.h"

#define ITC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr DWORD kSuccess = 0x01910000u;
constexpr DWORD kRefused = 0xC1910001u;
// ITCPowerStatus's first value on outside power, and its second value by
// battery level.
constexpr DWORD kOnExternalPower = 0x01910019u;
constexpr DWORD kBatteryGood = 0x0191001Bu;
constexpr DWORD kBatteryLow = 0x0191001Cu;
constexpr DWORD kBatteryVeryLow = 0x0191001Du;
constexpr DWORD kOnBattery = 0x0191001Au;
constexpr DWORD kBatteryUnknown = 0x0191001Eu;
// The volume tones play at (0-255 of the wave output).
constexpr DWORD kNormalToneVolume = 192;

}  // namespace

// (line, battery level, charging, reserved): each may be null.
ITC_EXPORT DWORD ITCPowerStatus(DWORD* line, DWORD* level, DWORD* charging, DWORD* reserved) {
  SYSTEM_POWER_STATUS_EX2 status{};
  if (!GetSystemPowerStatusEx2(&status, sizeof status, TRUE)) return kRefused;
  if (line) *line = status.ACLineStatus == AC_LINE_ONLINE ? kOnExternalPower : kOnBattery;
  if (level) {
    const BYTE flag = status.BatteryFlag;
    *level = flag & BATTERY_FLAG_NO_BATTERY ? kBatteryUnknown
             : flag & BATTERY_FLAG_CRITICAL ? kBatteryVeryLow
             : flag & BATTERY_FLAG_LOW      ? kBatteryLow
             : flag & BATTERY_FLAG_HIGH     ? kBatteryGood
                                            : kBatteryUnknown;
  }
  if (charging) *charging = status.BatteryFlag & BATTERY_FLAG_CHARGING ? 1 : 0;
  if (reserved) *reserved = 0;
  return kSuccess;
}

// 0 with the value; 1 without a backlight.
ITC_EXPORT DWORD ITCGetScreenBrightness(DWORD* level) {
  const qx::devices::Backlight light = qx::devices::ReadBacklight();
  if (!light.present || !level) return 1;
  *level = light.brightness;
  return 0;
}

ITC_EXPORT DWORD ITCGetMaxScreenBrightness(DWORD* maximum) {
  const qx::devices::Backlight light = qx::devices::ReadBacklight();
  if (!light.present || !maximum) return 1;
  *maximum = light.maximum;
  return 0;
}

ITC_EXPORT DWORD ITCSetScreenBrightness(DWORD level) {
  return qx::devices::SetBacklightBrightness(level) ? kSuccess : kRefused;
}

ITC_EXPORT DWORD ITCGetScreenLight(DWORD* on) {
  const qx::devices::Backlight light = qx::devices::ReadBacklight();
  if (!light.present || !on) return 1;
  *on = light.lit ? 1 : 0;
  return 0;
}

ITC_EXPORT DWORD ITCSetScreenLight(DWORD on, DWORD) {
  return qx::devices::SetBacklightLit(on != 0) ? kSuccess : kRefused;
}

// The host is never rebooted or suspended: the requests are the platform's
// recorded power requests.
ITC_EXPORT DWORD ITCWarmBoot() {
  return KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr) ? kSuccess : kRefused;
}

ITC_EXPORT DWORD ITCColdBoot() {
  SetCleanRebootFlag();
  return KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr) ? kSuccess : kRefused;
}

ITC_EXPORT DWORD ITCSuspend() {
  return SetSystemPowerState(nullptr, POWER_STATE_SUSPEND, 0) == ERROR_SUCCESS ? kSuccess : kRefused;
}

ITC_EXPORT DWORD ITCIsAudioToneSupported() { return waveOutGetNumDevs() > 0 ? 1 : 0; }

ITC_EXPORT DWORD ITC_GetToneVolumeNormal() { return kNormalToneVolume; }

// Plays on the calling thread; the volume is 0-255 of the wave output.
ITC_EXPORT DWORD ITCAudioPlayTone(DWORD frequency, DWORD duration, DWORD volume) {
  const int level = static_cast<int>(volume > 255 ? 255 : volume);
  return qx::devices::PlayToneWave(static_cast<int>(frequency > 20000 ? 20001 : frequency), duration, level) ==
                 MMSYSERR_NOERROR
             ? kSuccess
             : kRefused;
}
