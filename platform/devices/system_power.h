// The device's own power requests: the HAL reboot, the clean-boot flag and
// the system power states. The host is never rebooted or suspended: every
// request is recorded for the test control and answered as a device that
// cannot do it, or as done when a test says so.
#pragma once

#include <string>
#include <vector>

#include "platform/core/wintypes.h"

#define IOCTL_HAL_REBOOT 0x0101003Cu

// IOCTL_HAL_REBOOT: recorded; FALSE with ERROR_NOT_SUPPORTED (TRUE when the
// test control says the device can). Other codes: FALSE with
// ERROR_NOT_SUPPORTED, not recorded.
BOOL KernelIoControl(DWORD ioControlCode, LPVOID inBuffer, DWORD inSize, LPVOID outBuffer, DWORD outSize,
                     LPDWORD bytesReturned);
// Recorded only.
void SetCleanRebootFlag();

#define POWER_STATE_ON 0x00010000u
#define POWER_STATE_OFF 0x00020000u
#define POWER_STATE_CRITICAL 0x00040000u
#define POWER_STATE_BOOT 0x00080000u
#define POWER_STATE_IDLE 0x00100000u
#define POWER_STATE_SUSPEND 0x00200000u
#define POWER_STATE_RESET 0x00800000u
#define POWER_FORCE 0x00001000u

// Recorded; ERROR_NOT_SUPPORTED (ERROR_SUCCESS when the test control says
// the device can).
DWORD SetSystemPowerState(LPCWSTR state, DWORD flags, DWORD options);

// Restarts the idle time-outs (the device stays awake); recorded only.
void SystemIdleTimerReset();

namespace qx::devices {

struct SystemPowerRequest {
  enum Kind { kHalReboot, kCleanRebootFlag, kPowerState, kIdleTimerReset } kind;
  std::u16string state;  // kPowerState: the state name given (empty for none)
  DWORD flags = 0;       // kPowerState: POWER_STATE_... and POWER_FORCE
  DWORD options = 0;
};

// Test control: the requests made since the last call, oldest first; whether
// the requests are answered as done (false: as a device that cannot); and
// both back to their start.
std::vector<SystemPowerRequest> TakeSystemPowerRequests();
void SetSystemPowerRequestsSucceed(bool succeed);
void ResetSystemPowerForTest();

}  // namespace qx::devices
