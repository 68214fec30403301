// A device library for the tests: every device export the client binds,
// each answering a value the test sets ("name"), and counting its calls
// ("name calls"). Built without TaskbarNotifyIcon as qxtestdevicenoicon.
#include <cstdio>

#include "tests/client/peripherals/test_library_values.h"

using qx::test::library::Count;
using qx::test::library::Set;
using qx::test::library::Value;

namespace {

// Counts the call before looking up the answer, so a call the test makes fail with 0 is still
// counted. Answer("GetBatteryType", 4) counts under "GetBatteryType calls" and gives 4 unless the
// test has set "GetBatteryType".
int Answer(const char* name, intptr_t fallback = 1) {
  // Room for the longest name used here: "RestoreDefaultPowerTimeouts" is 27 characters, plus 6
  // for " calls" and the terminator, 34 in all. snprintf would cut a name of more than 57
  // characters, and its calls would then be counted under the shortened key.
  char calls[64];
  snprintf(calls, sizeof calls, "%s calls", name);
  Count(calls);
  return int(Value(name, fallback));
}

}  // namespace

QX_TEST_LIBRARY_CONTROL

QX_EXTENSION_EXPORT DWORD GetTelnetExtensionType() { return EXTENSION_DEVICE; }
// Only tells null from non-null; the record itself is left as the caller passed it.
QX_EXTENSION_EXPORT BOOL GetExtensionInfo(ExtensionInfo* info) { return info ? 1 : 0; }

QX_EXTENSION_EXPORT BOOL Initialize() { return Answer("Initialize"); }
QX_EXTENSION_EXPORT int GetBatteryType() { return Answer("GetBatteryType", 4); }
QX_EXTENSION_EXPORT int GetPowerState() { return Answer("GetPowerState", 2); }
QX_EXTENSION_EXPORT int GetPowerStatePercent() { return Answer("GetPowerStatePercent", 80); }
QX_EXTENSION_EXPORT int SaveDefaultPowerTimeouts() { return Answer("SaveDefaultPowerTimeouts"); }
QX_EXTENSION_EXPORT int RestoreDefaultPowerTimeouts() { return Answer("RestoreDefaultPowerTimeouts"); }
QX_EXTENSION_EXPORT int SetPowerACTimeout(DWORD seconds) {
  // The argument is stored before the answer is chosen, so the test can read it even when it makes
  // the call fail.
  Set("SetPowerACTimeout seconds", seconds);
  return Answer("SetPowerACTimeout");
}
QX_EXTENSION_EXPORT int SetPowerBatteryTimeout(DWORD seconds) {
  Set("SetPowerBatteryTimeout seconds", seconds);
  return Answer("SetPowerBatteryTimeout");
}
#ifndef QX_TEST_PLAIN_DEVICE
QX_EXTENSION_EXPORT BOOL GenerateToneVolume(DWORD frequency, DWORD duration, DWORD volume) {
  // Packs the three arguments into one decimal value: 2000, 150 and 5 become 2000150005. The parts
  // can be read back only while duration and volume stay below 1000. The casts come before the
  // multiplication because a 32-bit DWORD product would wrap from frequency 4295 on.
  Set("tone", intptr_t(frequency) * 1000000 + intptr_t(duration) * 1000 + volume);
  return Answer("GenerateToneVolume");
}
#endif
QX_EXTENSION_EXPORT BOOL GenerateToneAlt(DWORD frequency, DWORD duration) {
  // Same packing without a volume: 2000 and 150 become 2000150, readable while duration is below
  // 1000.
  Set("toneAlt", intptr_t(frequency) * 1000 + duration);
  return Answer("GenerateToneAlt");
}
// A null or empty path gives 0 without reaching Answer, so such a call is not counted.
QX_EXTENSION_EXPORT BOOL LoadOsKeyMap(LPCWSTR path) { return path && path[0] ? Answer("LoadOsKeyMap") : 0; }
QX_EXTENSION_EXPORT int UnloadOsKeyMap() { return Answer("UnloadOsKeyMap"); }
// The answer has nowhere to go in a void export; the count is the only trace of the call.
QX_EXTENSION_EXPORT void CreateRegistryFile() { Answer("CreateRegistryFile"); }
QX_EXTENSION_EXPORT const WCHAR* GetDeviceType() {
  // Called for its count alone; the text is fixed, and being a literal it stays valid as long as
  // the library is loaded.
  Answer("GetDeviceType");
  return u"Test device";
}
QX_EXTENSION_EXPORT const WCHAR* GetKeyboardLayoutId() {
  Answer("GetKeyboardLayoutId");
  return u"Numeric";
}
QX_EXTENSION_EXPORT int GetDeviceKeyCount() { return Answer("GetDeviceKeyCount", 42); }
QX_EXTENSION_EXPORT int ShowTaskbar(int state) {
  Set("ShowTaskbar state", state);
  return Answer("ShowTaskbar");
}
// Falls back to 0, unlike most answers here, so an unprepared test sees a taskbar that is neither
// hidden nor restricted.
QX_EXTENSION_EXPORT int IsTaskbarHidden() { return Answer("IsTaskbarHidden", 0); }
QX_EXTENSION_EXPORT int IsTaskbarRestricted() { return Answer("IsTaskbarRestricted", 0); }
QX_EXTENSION_EXPORT int RegisterWithTaskbarService(HWND) { return Answer("RegisterWithTaskbarService"); }
#ifndef QX_TEST_PLAIN_DEVICE
QX_EXTENSION_EXPORT int TaskbarNotifyIcon(DWORD message, void*, int useSystem) {
  Set("TaskbarNotifyIcon message", message);
  Set("TaskbarNotifyIcon useSystem", useSystem);
  return Answer("TaskbarNotifyIcon");
}
#endif
QX_EXTENSION_EXPORT int RebootDevice(int kind) {
  Set("RebootDevice kind", kind);
  return Answer("RebootDevice");
}
QX_EXTENSION_EXPORT int SuspendDevice(int value, int force) {
  Set("SuspendDevice value", value);
  Set("SuspendDevice force", force);
  return Answer("SuspendDevice");
}

// Every export has the type the client binds it by.
QX_EXPORT_TYPE(GetTelnetExtensionType, GetTelnetExtensionTypeFunction);
QX_EXPORT_TYPE(GetExtensionInfo, GetExtensionInfoFunction);
QX_EXPORT_TYPE(Initialize, DeviceInitializeFunction);
QX_EXPORT_TYPE(GetBatteryType, DeviceIntFunction);
QX_EXPORT_TYPE(GetPowerState, DeviceIntFunction);
QX_EXPORT_TYPE(GetPowerStatePercent, DeviceIntFunction);
QX_EXPORT_TYPE(SaveDefaultPowerTimeouts, DeviceIntFunction);
QX_EXPORT_TYPE(RestoreDefaultPowerTimeouts, DeviceIntFunction);
QX_EXPORT_TYPE(SetPowerACTimeout, DeviceSecondsFunction);
QX_EXPORT_TYPE(SetPowerBatteryTimeout, DeviceSecondsFunction);
#ifndef QX_TEST_PLAIN_DEVICE
// These two need the same condition as their definitions, since the plain build has no such names
// to check.
QX_EXPORT_TYPE(GenerateToneVolume, GenerateToneVolumeFunction);
QX_EXPORT_TYPE(TaskbarNotifyIcon, TaskbarNotifyIconFunction);
#endif
QX_EXPORT_TYPE(GenerateToneAlt, GenerateToneAltFunction);
QX_EXPORT_TYPE(LoadOsKeyMap, LoadOsKeyMapFunction);
QX_EXPORT_TYPE(UnloadOsKeyMap, DeviceIntFunction);
QX_EXPORT_TYPE(CreateRegistryFile, DeviceVoidFunction);
QX_EXPORT_TYPE(GetDeviceType, DeviceTextFunction);
QX_EXPORT_TYPE(GetKeyboardLayoutId, DeviceTextFunction);
QX_EXPORT_TYPE(GetDeviceKeyCount, DeviceIntFunction);
QX_EXPORT_TYPE(ShowTaskbar, ShowTaskbarFunction);
QX_EXPORT_TYPE(IsTaskbarHidden, DeviceIntFunction);
QX_EXPORT_TYPE(IsTaskbarRestricted, DeviceIntFunction);
QX_EXPORT_TYPE(RegisterWithTaskbarService, RegisterWithTaskbarServiceFunction);
QX_EXPORT_TYPE(RebootDevice, RebootDeviceFunction);
QX_EXPORT_TYPE(SuspendDevice, SuspendDeviceFunction);
