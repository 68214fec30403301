// Ormidev: the device extension library (kind 2). Every export forwards to
// one device object that lives as long as the library: a CorvalaDevice,
// which specialises the generic QXDevice with the maker's hardware library
// (itc50.dll) where it is present. The covering taskbar (taskbar.h) is
// created and called by the device object. The library carries the
// client's log writer and writes its own lines with it.
#pragma once

#include <string>

#include "shared/log/logging.h"
#include "shared/extension/extension_contract.h"
#include "platform/devices/system_power.h"

namespace ormidev {

constexpr DWORD kLogMask = 0x4000D0;
constexpr DWORD kTaskbarLogMask = 0x400050;
constexpr int kMaxRegisteredWindows = 10;

// The record exchanged with the taskbar service: size (16), mode, a word
// set to 1 when writing, a word set to 0 when writing.
struct TaskbarSettings {
  DWORD size;
  DWORD mode;
  DWORD write;
  DWORD reserved;
};

class QXTaskbarWnd;

using QuorvaneCallback = void (*)(POINT* point, void* data);
using AppKeyCallback = int (*)(UINT index, void* data);

class QXDevice {
 public:
  QXDevice();
  virtual ~QXDevice();
  QXDevice(const QXDevice&) = delete;
  QXDevice& operator=(const QXDevice&) = delete;

  // Slots 0-40, in order.
  virtual DWORD GetTelnetExtensionType() { return EXTENSION_DEVICE; }
  virtual BOOL GetExtensionInfo(ExtensionInfo* info);
  virtual BOOL GetAboutPropSheet(ExtensionAboutPage* page);
  virtual int RebootDevice(int kind);
  virtual int SuspendDevice(int ignored, int force);
  virtual int ShowTaskbar(int mode);
  virtual int IsTaskbarVisible();
  virtual int IsTaskbarRestricted();
  virtual int IsTaskbarLocked();
  virtual int CanUseTaskbarService();
  virtual int RegisterWithTaskbarService(HWND window);
  virtual int TaskbarNotifyIcon(DWORD message, void* record, int useSystem);
  virtual int SetQuorvaneCallback(QuorvaneCallback callback, void* data);
  virtual UINT GetAppKeyCount();
  virtual int SetAppKey(UINT index, const WCHAR* text);
  virtual int SetAppKeyCallback(AppKeyCallback callback, void* data);
  virtual const WCHAR* GetDeviceType() { return nullptr; }
  virtual const WCHAR* GetKeyboardLayoutId() { return nullptr; }
  virtual int GetDeviceKeyCount();
  virtual int GetBatteryType();
  virtual int GetPowerState();
  virtual int GetPowerStatePercent();
  virtual int SaveDefaultPowerTimeouts();
  virtual int RestoreDefaultPowerTimeouts();
  virtual int SetGwesPowerOffDisabled(int disabled);
  virtual int SetPowerACTimeout(DWORD seconds);
  virtual int SetPowerBatteryTimeout(DWORD seconds);
  virtual int IsGwesPowerOffDisabled();
  virtual int GetPowerACTimeout();
  virtual int GetPowerBatteryTimeout();
  virtual void SetBacklightIntensity(int) {}
  virtual int GetBacklightIntensity() { return -1; }
  virtual void SetBacklightState(int) {}
  virtual int GetBacklightState() { return 0; }
  virtual int GetBacklightIntensityLevels() { return -1; }
  virtual void SetContrast(int) {}
  virtual int GetContrast() { return -1; }
  virtual int GetContrastLevels() { return -1; }
  virtual void PreventSuspend(int flag);
  virtual int CanCheckComport(const WCHAR* port) { return port ? 1 : 0; }

  void SetModule(HMODULE module);
  HMODULE Module() const { return module_; }
  // Creates the covering taskbar object on first need; null when it fails.
  QXTaskbarWnd* Taskbar();

 protected:
  int SetTimeout(bool external, DWORD seconds);

  HMODULE module_ = nullptr;
  QXTaskbarWnd* taskbar_window_ = nullptr;
  CRITICAL_SECTION lock_;
  int use_shell_fullscreen_ = 0;
  HWND main_window_ = nullptr;
  DWORD shell_timeout_ = 4;
  int last_mode_ = 0;
  DWORD saved_gwes_off_ = 0;
  DWORD saved_ac_timeout_ = 0;
  DWORD saved_battery_timeout_ = 180;
  HMODULE core_library_ = nullptr;
  BOOL (*status_ex_)(PSYSTEM_POWER_STATUS_EX, BOOL) = nullptr;
  DWORD (*status_ex2_)(PSYSTEM_POWER_STATUS_EX2, DWORD, BOOL) = nullptr;
  DWORD (*set_power_state_)(LPCWSTR, DWORD, DWORD) = nullptr;
  HWND registered_windows_[kMaxRegisteredWindows] = {};
  int registered_count_ = 0;
  HMODULE service_library_ = nullptr;
  BOOL (*QXRegisterStartupApp_)() = nullptr;
  BOOL (*QXUnregisterStartupApp_)() = nullptr;
  BOOL (*QXRegisterWindow_)(HWND) = nullptr;
  BOOL (*QXUnregisterWindow_)(HWND) = nullptr;
  BOOL (*QXGetTaskbarSettings_)(HWND, TaskbarSettings*) = nullptr;
  BOOL (*QXSetTaskbarSettings_)(HWND, TaskbarSettings*) = nullptr;
  BOOL (*QXRefresh_)() = nullptr;
  int (*QXNotifyIcon_)(DWORD, void*, int) = nullptr;

  // The keep-awake counters of PreventSuspend.
  DWORD elapsed_ = 0;
  DWORD interval_ = 45000;
  DWORD last_tick_ = 0;
};

class CorvalaDevice : public QXDevice {
 public:
  ~CorvalaDevice() override;
  // Loads itc50.dll beside the program, else from \Windows; always 1.
  BOOL Initialize();
  int RebootDevice(int kind) override;
  int SuspendDevice(int ignored, int force) override;
  const WCHAR* GetDeviceType() override { return u"Corvala"; }
  const WCHAR* GetKeyboardLayoutId() override;
  int GetPowerState() override;
  void SetBacklightIntensity(int level) override;
  int GetBacklightIntensity() override;
  void SetBacklightState(int on) override;
  int GetBacklightState() override;
  int GetBacklightIntensityLevels() override;
  BOOL GenerateToneAlt(DWORD frequency, DWORD duration);

 private:
  HMODULE itc_ = nullptr;
  DWORD (*ITCPowerStatus_)(DWORD*, DWORD*, DWORD*, DWORD*) = nullptr;
  DWORD (*ITCGetScreenBrightness_)(DWORD*) = nullptr;
  DWORD (*ITCSetScreenBrightness_)(DWORD) = nullptr;
  DWORD (*ITCGetScreenLight_)(DWORD*) = nullptr;
  DWORD (*ITCSetScreenLight_)(DWORD, DWORD) = nullptr;
  DWORD (*ITCGetMaxScreenBrightness_)(DWORD*) = nullptr;
  DWORD (*ITCWarmBoot_)() = nullptr;
  DWORD (*ITCColdBoot_)() = nullptr;
  DWORD (*ITCSuspend_)() = nullptr;
  DWORD (*ITCIsAudioToneSupported_)() = nullptr;
  DWORD (*ITCAudioPlayTone_)(DWORD, DWORD, DWORD) = nullptr;
  DWORD (*ITC_GetToneVolumeNormal_)() = nullptr;
  WCHAR layout_[32] = {};
};

// The device object; null before process attach.
extern CorvalaDevice* g_pDevice;

// Registry helpers: a DWORD value (false when missing or of another type),
// a string value (false likewise).
bool Read_dword(HKEY root, const WCHAR* key, const WCHAR* name, DWORD& value);
bool Read_string(HKEY root, const WCHAR* key, const WCHAR* name, std::u16string& value, DWORD maxBytes = 1024);
bool Write_dword(HKEY root, const WCHAR* key, const WCHAR* name, DWORD value);

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The About page's text from the string resources (about.cpp).
std::u16string Build_about_text(QXDevice* device, HMODULE module);

}  // namespace ormidev
