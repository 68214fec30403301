/*
 * Prepares a device on which the Ormidev library can be loaded and called through a table of its
 * exports. SetUp points the platform at scratch power-supply and backlight folders; a test then
 * fills these and the registry through the helpers, and calls Load last, because the library may
 * read them while loading. After that the test works through the bound function pointers, which
 * are good only until Unload. TearDown unloads the library first and then takes the folders away
 * from the platform.
 */
#include "tests/extensions/ormidev_fixture.h"

#include <filesystem>
#include <fstream>

#include "platform/devices/backlight.h"
#include "platform/gdi/gdi_draw.h"
#include "tests/extensions/about_page.h"
#include "tests/extensions/bind_export.h"

namespace {

// The line end matches the kernel's own sysfs files, whose values also end in one. An existing
// file is replaced, so a test can change a value by writing it again.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path) << text << "\n";
}
}  // namespace

void OrmidevTest::SetUp() {
  DeviceTest::SetUp();
  // Real glyphs, as the client has them (fonts-dejavu-core), so that drawn
  // texts can be told apart.
  static const int faces = qx::gdi::RegisterMachineFonts();
  (void)faces;
  powerRoot_ = qx::test::MakeScratchFolder("power");
  backlightRoot_ = qx::test::MakeScratchFolder("backlight");
  qx::devices::SetPowerSupplyRoot(powerRoot_);
  qx::devices::SetBacklightRoot(backlightRoot_);
  // Power state is kept by the platform for the whole process, so what an earlier test left is
  // cleared before this one starts.
  qx::devices::ResetSystemPowerForTest();
}

void OrmidevTest::TearDown() {
  // The library goes first, while the folders and the device root it may still use are in place.
  Unload();
  qx::devices::SetPowerSupplyRoot("");
  qx::devices::SetBacklightRoot("");
  DeviceTest::TearDown();
}

// SetUp does not call this, so that a test can lay out its files first. A failed assertion here
// returns from Load alone; the test body goes on unless it checks for the failure. A second Load
// without Unload would overwrite the handle and lose a reference.
void OrmidevTest::Load() {
  library_ = LoadLibraryW(u"Ormidev.dll");
  ASSERT_NE(library_, nullptr);
  Bind_export(library_, "Initialize", x_.Initialize);
  Bind_export(library_, "GetTelnetExtensionType", x_.GetTelnetExtensionType);
  Bind_export(library_, "GetExtensionInfo", x_.GetExtensionInfo);
  Bind_export(library_, "GetAboutPropSheet", x_.GetAboutPropSheet);
  Bind_export(library_, "GetDeviceType", x_.GetDeviceType);
  Bind_export(library_, "GetKeyboardLayoutId", x_.GetKeyboardLayoutId);
  Bind_export(library_, "GenerateToneAlt", x_.GenerateToneAlt);
  Bind_export(library_, "GetDeviceKeyCount", x_.GetDeviceKeyCount);
  Bind_export(library_, "ShowTaskbar", x_.ShowTaskbar);
  Bind_export(library_, "IsTaskbarHidden", x_.IsTaskbarHidden);
  Bind_export(library_, "IsTaskbarRestricted", x_.IsTaskbarRestricted);
  Bind_export(library_, "IsTaskbarLocked", x_.IsTaskbarLocked);
  Bind_export(library_, "RegisterWithTaskbarService", x_.RegisterWithTaskbarService);
  Bind_export(library_, "TaskbarNotifyIcon", x_.TaskbarNotifyIcon);
  Bind_export(library_, "SetQuorvaneCallback", x_.SetQuorvaneCallback);
  Bind_export(library_, "GetAppKeyCount", x_.GetAppKeyCount);
  Bind_export(library_, "SetAppKey", x_.SetAppKey);
  Bind_export(library_, "SetAppKeyCallback", x_.SetAppKeyCallback);
  Bind_export(library_, "RebootDevice", x_.RebootDevice);
  Bind_export(library_, "SuspendDevice", x_.SuspendDevice);
  Bind_export(library_, "GetBatteryType", x_.GetBatteryType);
  Bind_export(library_, "GetPowerState", x_.GetPowerState);
  Bind_export(library_, "GetPowerStatePercent", x_.GetPowerStatePercent);
  Bind_export(library_, "SaveDefaultPowerTimeouts", x_.SaveDefaultPowerTimeouts);
  Bind_export(library_, "RestoreDefaultPowerTimeouts", x_.RestoreDefaultPowerTimeouts);
  Bind_export(library_, "SetPowerACTimeout", x_.SetPowerACTimeout);
  Bind_export(library_, "SetPowerBatteryTimeout", x_.SetPowerBatteryTimeout);
  Bind_export(library_, "GetPowerACTimeout", x_.GetPowerACTimeout);
  Bind_export(library_, "GetPowerBatteryTimeout", x_.GetPowerBatteryTimeout);
  Bind_export(library_, "PreventSuspend", x_.PreventSuspend);
  Bind_export(library_, "CanCheckComport", x_.CanCheckComport);
  Bind_export(library_, "RunProgram", x_.RunProgram);
}

void OrmidevTest::Unload() {
  if (library_) FreeLibrary(library_);
  // Clearing the handle lets a test unload early and TearDown call this again without a second
  // release. The pointers in x_ keep their old values and must not be called until the next Load.
  library_ = nullptr;
}

void OrmidevTest::InstallItc50() {
  InstallBuiltFile(u"\\Program Files\\Sablirox\\itc50.so", QX_BUILT_BIN_DIR, "itc50.so");
}

HMODULE OrmidevTest::InstallTaskbarService() {
  InstallBuiltFile(u"\\Windows\\QXTBApi.so", QX_BUILT_BIN_DIR, "test_taskbar_service_stub.so");
  return LoadLibraryW(u"\\Windows\\QXTBApi.dll");
}

void OrmidevTest::PowerSupply(const std::string& name, const std::map<std::string, std::string>& files) {
  const std::string folder = powerRoot_ + "/" + name;
  std::filesystem::create_directories(folder);
  // Files named in an earlier call but not in this one stay, so a second call for the same supply
  // changes single values.
  for (const auto& [file, value] : files) WriteText(folder + "/" + file, value);
}

void OrmidevTest::Backlight(const std::string& name, int brightness, int maximum, int power) {
  const std::string folder = backlightRoot_ + "/" + name;
  std::filesystem::create_directories(folder);
  WriteText(folder + "/brightness", std::to_string(brightness));
  WriteText(folder + "/max_brightness", std::to_string(maximum));
  WriteText(folder + "/bl_power", std::to_string(power));
}

// Creates the key if it is not there. False means that the key could not be opened or the value
// not written, so callers should check it.
bool OrmidevTest::SetDword(HKEY root, const char16_t* key, const char16_t* name, DWORD value) {
  HKEY opened = nullptr;
  if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr) != ERROR_SUCCESS)
    return false;
  const bool ok =
      RegSetValueExW(opened, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
  RegCloseKey(opened);
  return ok;
}

bool OrmidevTest::SetString(HKEY root, const char16_t* key, const char16_t* name, const std::u16string& value) {
  HKEY opened = nullptr;
  if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr) != ERROR_SUCCESS)
    return false;
  const bool ok = RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * 2)) == ERROR_SUCCESS;
  RegCloseKey(opened);
  return ok;
}

// Does not create the key. A missing key, a missing value, one larger than four bytes or one of
// another type gives false, and value is then not to be used.
bool OrmidevTest::ReadDword(HKEY root, const char16_t* key, const char16_t* name, DWORD& value) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = sizeof value;
  const bool ok = RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                      ERROR_SUCCESS &&
                  type == REG_DWORD;
  RegCloseKey(opened);
  return ok;
}

std::string OrmidevTest::AboutText() { return About_page_text(x_.GetAboutPropSheet); }
