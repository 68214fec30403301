// A device extension library for the shell's tests: the reboot and suspend
// exports, recording what they were asked and answering what the test set
// through QxTestDeviceControl.
#include <cstdint>

#include "extensions/include/extension_contract.h"
#include "tests/client/shell/test_device_control.h"

namespace {
TestDeviceControl g_control;
}  // namespace

QX_EXTENSION_EXPORT uint32_t GetTelnetExtensionType() { return EXTENSION_DEVICE; }
QX_EXTENSION_EXPORT int32_t UnloadWhenDone() { return 1; }

QX_EXTENSION_EXPORT int32_t GetExtensionInfo(ExtensionInfo* info) {
  if (!info) return 0;
  info->majorVersion = 1;
  info->minorVersion = 0;
  const char16_t text[] = u"Test device";
  for (unsigned i = 0; i < sizeof text / sizeof text[0]; ++i) info->description[i] = text[i];
  return 1;
}

QX_EXTENSION_EXPORT int32_t RebootDevice(int32_t kind) {
  g_control.rebootKinds.push_back(kind);
  return g_control.rebootAnswer;
}

QX_EXTENSION_EXPORT int32_t SuspendDevice(int32_t value, int32_t force) {
  g_control.suspends.push_back({value, force});
  return g_control.suspendAnswer;
}

QX_EXTENSION_EXPORT TestDeviceControl* QxTestDeviceControl() { return &g_control; }
