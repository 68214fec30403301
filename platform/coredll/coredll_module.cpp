// coredll.so: the device's core library as programs bind it by name
// ("coredll.dll"), for functions a device may lack. It forwards each
// export to the platform under its plain name.
#include <type_traits>

#include "platform/devices/connection_manager.h"
#include "platform/devices/power.h"
#include "platform/devices/services.h"
#include "platform/devices/sound.h"
#include "platform/devices/system_power.h"
#include "platform/ui/sip.h"
#include "platform/window/window.h"

#define COREDLL_EXPORT extern "C" __attribute__((visibility("default")))

// Telephony lines.
COREDLL_EXPORT LONG lineInitializeEx(HLINEAPP* app, HINSTANCE instance, LINECALLBACK callback, LPCWSTR appName,
                                     DWORD* deviceCount, DWORD* apiVersion, LINEINITIALIZEEXPARAMS* params) {
  return qx::devices::lineInitializeEx(app, instance, callback, appName, deviceCount, apiVersion, params);
}

COREDLL_EXPORT LONG lineShutdown(HLINEAPP app) { return qx::devices::lineShutdown(app); }

COREDLL_EXPORT LONG lineNegotiateAPIVersion(HLINEAPP app, DWORD device, DWORD lowVersion, DWORD highVersion,
                                            DWORD* apiVersion, LINEEXTENSIONID* extension) {
  return qx::devices::lineNegotiateAPIVersion(app, device, lowVersion, highVersion, apiVersion, extension);
}

COREDLL_EXPORT LONG lineGetDevCaps(HLINEAPP app, DWORD device, DWORD apiVersion, DWORD extVersion,
                                   LINEDEVCAPS* caps) {
  return qx::devices::lineGetDevCaps(app, device, apiVersion, extVersion, caps);
}

COREDLL_EXPORT LONG lineOpen(HLINEAPP app, DWORD device, HLINE* line, DWORD apiVersion, DWORD extVersion,
                             DWORD_PTR callbackInstance, DWORD privileges, DWORD mediaModes,
                             const void* callParams) {
  return qx::devices::lineOpen(app, device, line, apiVersion, extVersion, callbackInstance, privileges,
                               mediaModes, callParams);
}

COREDLL_EXPORT LONG lineClose(HLINE line) { return qx::devices::lineClose(line); }

// The window system's and the audio system's settings, read again.
COREDLL_EXPORT void NotifyWinUserSystem(DWORD what) { qx::window::NotifyWinUserSystem(what); }

COREDLL_EXPORT void AudioUpdateFromRegistry() { qx::devices::AudioUpdateFromRegistry(); }

// The soft input panel.
COREDLL_EXPORT DWORD SipStatus() { return qx::ui::SipStatus(); }
COREDLL_EXPORT BOOL SipShowIM(DWORD flags) { return qx::ui::SipShowIM(flags); }
COREDLL_EXPORT BOOL SipGetInfo(SIPINFO* info) { return qx::ui::SipGetInfo(info); }
COREDLL_EXPORT BOOL SipSetInfo(SIPINFO* info) { return qx::ui::SipSetInfo(info); }
COREDLL_EXPORT BOOL SipGetCurrentIM(ImClsid* method) { return qx::ui::SipGetCurrentIM(method); }
COREDLL_EXPORT BOOL SipEnumIM(IMENUMPROC proc) { return qx::ui::SipEnumIM(proc); }

// Device services.
COREDLL_EXPORT HANDLE GetServiceHandle(LPWSTR prefix, LPWSTR dllName, DWORD* dllChars) {
  return qx::devices::GetServiceHandle(prefix, dllName, dllChars);
}

COREDLL_EXPORT HANDLE ActivateService(LPCWSTR key, DWORD clientInfo) {
  return qx::devices::ActivateService(key, clientInfo);
}

COREDLL_EXPORT BOOL DeregisterService(HANDLE service) { return qx::devices::DeregisterService(service); }

// Power. The platform's functions of these names are C++ functions of the
// global namespace; the exports, C functions of the same names and types,
// stand in a namespace of their own, so both may be declared and callers
// that bind them by name call them through their own type.
namespace qx::coredll_exports {
COREDLL_EXPORT BOOL GetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX status, BOOL update) {
  return ::GetSystemPowerStatusEx(status, update);
}

COREDLL_EXPORT DWORD GetSystemPowerStatusEx2(PSYSTEM_POWER_STATUS_EX2 status, DWORD length, BOOL update) {
  return ::GetSystemPowerStatusEx2(status, length, update);
}

COREDLL_EXPORT DWORD SetSystemPowerState(LPCWSTR state, DWORD flags, DWORD options) {
  return ::SetSystemPowerState(state, flags, options);
}
}  // namespace qx::coredll_exports
static_assert(std::is_same_v<decltype(&qx::coredll_exports::GetSystemPowerStatusEx), decltype(&::GetSystemPowerStatusEx)>);
static_assert(std::is_same_v<decltype(&qx::coredll_exports::GetSystemPowerStatusEx2), decltype(&::GetSystemPowerStatusEx2)>);
static_assert(std::is_same_v<decltype(&qx::coredll_exports::SetSystemPowerState), decltype(&::SetSystemPowerState)>);
