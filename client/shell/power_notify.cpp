#include "client/shell/power_notify.h"

#include "client/config/terminal_config.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/shell/standin_notice.h"

namespace {

constexpr unsigned kNever = 255;
bool g_warned = false;

void Warn_once() {
  Warn_not_available_once(&g_warned, LOGMOD_SHELL, "Power notifications");
}

}  // namespace

unsigned Power_timeout_seconds(unsigned minutes) {
  if (minutes == 0) return 1;
  if (minutes == kNever) return 0;
  return minutes * 60;
}

void Apply_power_timeouts(const TerminalConfig* settings) {
  if (!settings || !g_pDeviceExtension) return;
  g_pDeviceExtension->SetPowerACTimeout(Power_timeout_seconds(settings->PowerTimeoutExternal));
  g_pDeviceExtension->SetPowerBatteryTimeout(Power_timeout_seconds(settings->PowerTimeoutBattery));
}

// The platform has no power notification queues: a queue that cannot be
// created reports no event.
int Power_resumed_throttled() {
  Warn_once();
  return 0;
}

int Power_resumed() { return 0; }

int Battery_info_changed() { return 0; }

void Power_notify_init() { Warn_once(); }

void Power_notify_release() {}
