// Ormidev.so loaded for a test with its exports bound, over a device root of
// the test's own, fake power-supply and backlight trees, and (when a test
// installs them) the platform's itc50 and a stand-in taskbar service.
#pragma once

#include <map>
#include <string>

#include "shared/extension/extension_contract.h"
#include "tests/support/device_test.h"

struct OrmidevExports {
  BOOL (*Initialize)() = nullptr;
  DWORD (*GetTelnetExtensionType)() = nullptr;
  BOOL (*GetExtensionInfo)(ExtensionInfo*) = nullptr;
  BOOL (*GetAboutPropSheet)(ExtensionAboutPage*) = nullptr;
  const WCHAR* (*GetDeviceType)() = nullptr;
  const WCHAR* (*GetKeyboardLayoutId)() = nullptr;
  BOOL (*GenerateToneAlt)(DWORD, DWORD) = nullptr;
  int (*GetDeviceKeyCount)() = nullptr;
  int (*ShowTaskbar)(int) = nullptr;
  int (*IsTaskbarHidden)() = nullptr;
  int (*IsTaskbarRestricted)() = nullptr;
  int (*IsTaskbarLocked)() = nullptr;
  int (*RegisterWithTaskbarService)(HWND) = nullptr;
  int (*TaskbarNotifyIcon)(DWORD, void*, int) = nullptr;
  int (*SetQuorvaneCallback)(void (*)(POINT*, void*), void*) = nullptr;
  int (*GetAppKeyCount)() = nullptr;
  int (*SetAppKey)(UINT, const WCHAR*) = nullptr;
  int (*SetAppKeyCallback)(int (*)(UINT, void*), void*) = nullptr;
  int (*RebootDevice)(int) = nullptr;
  int (*SuspendDevice)(int, int) = nullptr;
  int (*GetBatteryType)() = nullptr;
  int (*GetPowerState)() = nullptr;
  int (*GetPowerStatePercent)() = nullptr;
  int (*SaveDefaultPowerTimeouts)() = nullptr;
  int (*RestoreDefaultPowerTimeouts)() = nullptr;
  int (*SetPowerACTimeout)(DWORD) = nullptr;
  int (*SetPowerBatteryTimeout)(DWORD) = nullptr;
  int (*GetPowerACTimeout)() = nullptr;
  int (*GetPowerBatteryTimeout)() = nullptr;
  void (*PreventSuspend)(int) = nullptr;
  int (*CanCheckComport)(const WCHAR*) = nullptr;
  int (*RunProgram)(const WCHAR*, const WCHAR*) = nullptr;
};

class OrmidevTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads the library (after the test has laid out what its load reads).
  void Load();
  void Unload();
  // The platform's itc50 where the library looks for it (beside the
  // program), and the taskbar service stand-in in \Windows.
  void InstallItc50();
  HMODULE InstallTaskbarService();
  // A power supply of the fake tree: its files and values.
  void PowerSupply(const std::string& name, const std::map<std::string, std::string>& files);
  void Backlight(const std::string& name, int brightness, int maximum, int power);
  static bool SetDword(HKEY root, const char16_t* key, const char16_t* name, DWORD value);
  static bool SetString(HKEY root, const char16_t* key, const char16_t* name, const std::u16string& value);
  static bool ReadDword(HKEY root, const char16_t* key, const char16_t* name, DWORD& value);
  std::string AboutText();

  HMODULE library_ = nullptr;
  OrmidevExports x_;
  std::string powerRoot_;
  std::string backlightRoot_;
};
