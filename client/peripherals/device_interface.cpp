// The device extension: battery and power, power time-outs, tones, the
// device key map, the shell taskbar and its notification icons, reboot and
// suspend.
#include <new>

#include "client/config/terminal_config.h"
#include "client/peripherals/extension_interfaces.h"
#include "shared/log/logging.h"

namespace {

constexpr int kNoBatteryType = 7;
constexpr int kNoPowerState = 5;
constexpr int kNoPercent = 255;

// Calls a bound export, or answers `missing` when its pointer is null. The wrappers choose a value
// that fits the question: 0 for the time-outs, -1 for the key count, 255 for the percentage, which
// lies beyond 100.
template <class Function, class... Arguments>
int Call_or(Function function, int missing, Arguments... arguments) {
  return function ? function(arguments...) : missing;
}

}  // namespace

CDeviceExtensionInterface* g_pDeviceExtension = nullptr;

BOOL CDeviceExtensionInterface::Initialize(HMODULE module, BOOL ownsModule) {
  // The base class goes first; when it fails, nothing is bound and the library's own Initialize is
  // not called.
  if (!CTelnetExtensionInterface::Initialize(module, ownsModule)) return FALSE;
  // A library without this export carries on. One that has it and answers 0 stops here, before the
  // other exports are bound.
  if (BindExport("Initialize", m_pfnInitialize) && !m_pfnInitialize()) return FALSE;
  // The results from here on are ignored on purpose: these exports are optional, and each wrapper
  // tests its own pointer when it is called. A new wrapper must do the same.
  BindExport("GetBatteryType", m_pfnGetBatteryType);
  BindExport("GetPowerState", m_pfnGetPowerState);
  BindExport("GetPowerStatePercent", m_pfnGetPowerStatePercent);
  BindExport("SaveDefaultPowerTimeouts", m_pfnSaveDefaultPowerTimeouts);
  BindExport("RestoreDefaultPowerTimeouts", m_pfnRestoreDefaultPowerTimeouts);
  BindExport("SetPowerACTimeout", m_pfnSetPowerACTimeout);
  BindExport("SetPowerBatteryTimeout", m_pfnSetPowerBatteryTimeout);
  BindExport("GenerateToneVolume", m_pfnGenerateToneVolume);
  BindExport("LoadOsKeyMap", m_pfnLoadOsKeyMap);
  BindExport("UnloadOsKeyMap", m_pfnUnloadOsKeyMap);
  BindExport("CreateRegistryFile", m_pfnCreateRegistryFile);
  BindExport("GetDeviceType", m_pfnGetDeviceType);
  BindExport("GetKeyboardLayoutId", m_pfnGetKeyboardLayoutId);
  BindExport("GetDeviceKeyCount", m_pfnGetDeviceKeyCount);
  BindExport("ShowTaskbar", m_pfnShowTaskbar);
  BindExport("IsTaskbarHidden", m_pfnIsTaskbarHidden);
  BindExport("IsTaskbarRestricted", m_pfnIsTaskbarRestricted);
  BindExport("RegisterWithTaskbarService", m_pfnRegisterWithTaskbarService);
  BindExport("TaskbarNotifyIcon", m_pfnTaskbarNotifyIcon);
  BindExport("RebootDevice", m_pfnRebootDevice);
  BindExport("SuspendDevice", m_pfnSuspendDevice);
  BindExport("GetPowerACTimeout", m_pfnGetPowerACTimeout);
  BindExport("GetPowerBatteryTimeout", m_pfnGetPowerBatteryTimeout);
  BindExport("SetBacklightIntensity", m_pfnSetBacklightIntensity);
  BindExport("GetBacklightIntensity", m_pfnGetBacklightIntensity);
  BindExport("GetBacklightIntensityLevels", m_pfnGetBacklightIntensityLevels);
  BindExport("SetBacklightState", m_pfnSetBacklightState);
  BindExport("GetBacklightState", m_pfnGetBacklightState);
  BindExport("SetContrast", m_pfnSetContrast);
  BindExport("GetContrast", m_pfnGetContrast);
  BindExport("GetContrastLevels", m_pfnGetContrastLevels);
  BindExport("GetQuorvaneDeviceID", m_pfnGetQuorvaneDeviceID);
  BindExport("SetQuorvaneCallback", m_pfnSetQuorvaneCallback);
  BindExport("GetAppKeyCount", m_pfnGetAppKeyCount);
  BindExport("SetAppKey", m_pfnSetAppKey);
  BindExport("SetAppKeyCallback", m_pfnSetAppKeyCallback);
  BindExport("GenerateToneAlt", m_pfnGenerateToneAlt);
  return TRUE;
}

int CDeviceExtensionInterface::GetBatteryType() { return Call_or(m_pfnGetBatteryType, kNoBatteryType); }
int CDeviceExtensionInterface::GetPowerState() { return Call_or(m_pfnGetPowerState, kNoPowerState); }
int CDeviceExtensionInterface::GetPowerStatePercent() { return Call_or(m_pfnGetPowerStatePercent, kNoPercent); }
int CDeviceExtensionInterface::SaveDefaultPowerTimeouts() { return Call_or(m_pfnSaveDefaultPowerTimeouts, 0); }
int CDeviceExtensionInterface::RestoreDefaultPowerTimeouts() {
  return Call_or(m_pfnRestoreDefaultPowerTimeouts, 0);
}
int CDeviceExtensionInterface::SetPowerACTimeout(DWORD seconds) {
  return Call_or(m_pfnSetPowerACTimeout, 0, seconds);
}
int CDeviceExtensionInterface::SetPowerBatteryTimeout(DWORD seconds) {
  return Call_or(m_pfnSetPowerBatteryTimeout, 0, seconds);
}

// ToneSetting 0 leaves the tones to the client's own tone generator.
int CDeviceExtensionInterface::GenerateTone(DWORD frequency, DWORD durationMs, DWORD volume) {
  // Missing settings count like ToneSetting 0, so a tone asked for before the configuration is
  // loaded answers 0.
  if (!g_pSettings || !g_pSettings->ToneSetting) return 0;
  // The export with a volume is preferred, and its answer is final: when it fails, the one without
  // a volume is not tried.
  if (m_pfnGenerateToneVolume) return m_pfnGenerateToneVolume(frequency, durationMs, volume) ? 1 : 0;
  if (m_pfnGenerateToneAlt) return m_pfnGenerateToneAlt(frequency, durationMs) ? 1 : 0;
  return 0;
}

// Follows the same order of tests as GenerateTone without playing anything, so the two must be
// changed together. For volume 0 the answer is false with the volume export, but true when only
// GenerateToneAlt is bound, since that one is not told the volume.
bool CDeviceExtensionInterface::CanGenerateTone(DWORD volume) const {
  if (!g_pSettings || !g_pSettings->ToneSetting) return false;
  if (m_pfnGenerateToneVolume) return volume > 0;
  return m_pfnGenerateToneAlt != nullptr;
}

int CDeviceExtensionInterface::LoadOsKeyMap(LPCWSTR path) {
  return m_pfnLoadOsKeyMap ? (m_pfnLoadOsKeyMap(path) ? 1 : 0) : 0;
}
int CDeviceExtensionInterface::UnloadOsKeyMap() { return Call_or(m_pfnUnloadOsKeyMap, 0); }

void CDeviceExtensionInterface::CreateRegistryFile() {
  if (m_pfnCreateRegistryFile) m_pfnCreateRegistryFile();
}

const WCHAR* CDeviceExtensionInterface::GetDeviceType() {
  return m_pfnGetDeviceType ? m_pfnGetDeviceType() : nullptr;
}
const WCHAR* CDeviceExtensionInterface::GetKeyboardLayoutId() {
  return m_pfnGetKeyboardLayoutId ? m_pfnGetKeyboardLayoutId() : nullptr;
}
int CDeviceExtensionInterface::GetDeviceKeyCount() { return Call_or(m_pfnGetDeviceKeyCount, -1); }

int CDeviceExtensionInterface::ShowTaskbar(int state) {
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, LOGMOD_EXTENSION, "%s: nShowState %d", "CDeviceExtensionInterface::ShowTaskbar",
             state);
  // A missing export or a refusal leaves the remembered state as it was.
  if (!m_pfnShowTaskbar || !m_pfnShowTaskbar(state)) return 0;
  // From here on the state is the client's own choice. No method sets this back, so the two
  // queries below still report what the library says but no longer change m_nTaskbarState.
  m_bExplicitTaskbar = TRUE;
  m_nTaskbarState = state;
  return 1;
}

int CDeviceExtensionInterface::IsTaskbarHidden() {
  if (!m_pfnIsTaskbarHidden) return 0;
  const bool hidden = m_pfnIsTaskbarHidden() != 0;
  // Until the client sets a state, it is inferred from the answers. "Not hidden" resets only a
  // remembered hidden state: 2 becomes 0, but 1, found by IsTaskbarRestricted, stays 1.
  if (!m_bExplicitTaskbar) {
    if (hidden) m_nTaskbarState = TELNET_SHOWTASKBAR_HIDDEN;
    else if (m_nTaskbarState == TELNET_SHOWTASKBAR_HIDDEN) m_nTaskbarState = TELNET_SHOWTASKBAR_NORMAL;
  }
  return hidden ? 1 : 0;
}

int CDeviceExtensionInterface::IsTaskbarRestricted() {
  if (!m_pfnIsTaskbarRestricted) return 0;
  const bool restricted = m_pfnIsTaskbarRestricted() != 0;
  // The mirror of IsTaskbarHidden: "not restricted" turns 1 into 0 and leaves 2 alone. If the
  // library says yes to both questions, the one asked last decides the state.
  if (!m_bExplicitTaskbar) {
    if (restricted) m_nTaskbarState = TELNET_SHOWTASKBAR_SPECIAL;
    else if (m_nTaskbarState == TELNET_SHOWTASKBAR_SPECIAL) m_nTaskbarState = TELNET_SHOWTASKBAR_NORMAL;
  }
  return restricted ? 1 : 0;
}

int CDeviceExtensionInterface::RegisterWithTaskbarService(HWND window) {
  // Each call replaces the kept answer, so a later failed registration also stops the icons in
  // TaskbarNotifyIcon.
  m_nTaskbarRegistration = Call_or(m_pfnRegisterWithTaskbarService, 0, window);
  return m_nTaskbarRegistration;
}

int CDeviceExtensionInterface::TaskbarNotifyIcon(DWORD message, NOTIFYICONDATAW* data, int useSystem) {
  // Registration alone is not enough: the state must also have become 1, through ShowTaskbar(1) or
  // a positive IsTaskbarRestricted. A later successful ShowTaskbar(0) stops the icons again,
  // including the removal of one already added.
  if (m_nTaskbarState != TELNET_SHOWTASKBAR_SPECIAL || !m_nTaskbarRegistration) return 0;
  if (m_pfnTaskbarNotifyIcon) return m_pfnTaskbarNotifyIcon(message, data, useSystem);
  // The shell has no counterpart to useSystem, so it is dropped on this path.
  return Shell_NotifyIconW(message, data) ? 1 : 0;
}

int CDeviceExtensionInterface::RebootDevice(int kind) { return Call_or(m_pfnRebootDevice, 0, kind); }
int CDeviceExtensionInterface::SuspendDevice(int value, int force) {
  return Call_or(m_pfnSuspendDevice, 0, value, force);
}

// Answers null when memory runs out, so the result must be checked before it is initialised.
CTelnetExtensionInterface* Create_device_interface() { return new (std::nothrow) CDeviceExtensionInterface; }

// A 0 from these three does not tell a missing extension from a refusal or a plain "no".
int Show_taskbar(int state) { return g_pDeviceExtension ? g_pDeviceExtension->ShowTaskbar(state) : 0; }
int Is_taskbar_hidden() { return g_pDeviceExtension ? g_pDeviceExtension->IsTaskbarHidden() : 0; }
int Is_taskbar_restricted() { return g_pDeviceExtension ? g_pDeviceExtension->IsTaskbarRestricted() : 0; }
