// Until the device power commands, the scanner reload and the voice engine
// exist, these do nothing.
#include "client/shell/device_power.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_SHELL, "Device power commands"); }
}  // namespace

void Update_voice_engine_screen(int flag) { (void)flag; }

void Warm_boot_device(int) { Warn_once(); }
void Cold_boot_device(int) { Warn_once(); }
void Suspend_device(int) { Warn_once(); }

int Restart_scanner() {
  Warn_once();
  return 0;
}

void Reapply_scanner_settings() {}
