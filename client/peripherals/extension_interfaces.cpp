// The interface objects as far as the shell uses them: each binds its
// library's export by name when it is called and answers its fixed value
// without it. The kinds' full interfaces come with the peripherals.
#include "client/peripherals/extension_interfaces.h"

#include <new>

#include "client/shell/logging.h"

CDeviceExtensionInterface* g_pDeviceExtension = nullptr;
CNetworkExtensionInterface* g_pNetworkExtension = nullptr;
CMsrExtensionInterface* g_pMsrExtension = nullptr;
CPrinterExtensionInterface* g_pPrinterExtension = nullptr;
CRfidExtensionInterface* g_pRfidExtension = nullptr;
CSslExtensionInterface* g_pSslExtension = nullptr;
CSshExtensionInterface* g_pSshExtension = nullptr;

namespace {

using IntNoArguments = int (*)();
using IntOneArgument = int (*)(DWORD);
using IntWindow = int (*)(HWND);
using VoidNoArguments = void (*)();

constexpr int kNoPowerState = 5;
constexpr int kNoPercent = 255;
constexpr int kNoBatteryType = 7;
// These two match TELNET_SHOWTASKBAR_HIDDEN and TELNET_SHOWTASKBAR_SPECIAL in the header and must
// stay equal to them, because ShowTaskbar stores its caller's value in the same field.
constexpr int kHidden = 2;
constexpr int kRestricted = 1;

// A null module gives null for every name, so an object without a module behaves like one whose
// library has no exports.
void* Bound(HMODULE module, const char* name) {
  return module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
}

// The caller spells out the function type, because an export's name says nothing about its
// signature; the compiler cannot notice a wrong one. The lookup is repeated on each call, so no
// pointer is kept that could outlive the module.
template <class Function, class... Arguments>
int Call_or(HMODULE module, const char* name, int missing, Arguments... arguments) {
  auto function = reinterpret_cast<Function>(Bound(module, name));
  return function ? function(arguments...) : missing;
}

}  // namespace

// The library's own Initialize export, when it has one, must agree.
BOOL CDeviceExtensionInterface::Initialize(HMODULE module, BOOL ownsModule) {
  // When the base class fails, the library's own Initialize is not run.
  if (!CTelnetExtensionInterface::Initialize(module, ownsModule)) return FALSE;
  auto initialize = reinterpret_cast<IntNoArguments>(Bound(module, "Initialize"));
  return !initialize || initialize() != 0;
}

// For the methods that must know whether an export exists before acting on it, or whose result is
// not an int and so does not fit Call_or.
void* CDeviceExtensionInterface::Export(const char* name) const { return Bound(m_hModule, name); }

int CDeviceExtensionInterface::RegisterWithTaskbarService(HWND window) {
  return Call_or<IntWindow>(m_hModule, "RegisterWithTaskbarService", 0, window);
}
int CDeviceExtensionInterface::SaveDefaultPowerTimeouts() {
  return Call_or<IntNoArguments>(m_hModule, "SaveDefaultPowerTimeouts", 0);
}
int CDeviceExtensionInterface::RestoreDefaultPowerTimeouts() {
  return Call_or<IntNoArguments>(m_hModule, "RestoreDefaultPowerTimeouts", 0);
}
int CDeviceExtensionInterface::SetPowerACTimeout(DWORD seconds) {
  return Call_or<IntOneArgument>(m_hModule, "SetPowerACTimeout", 0, seconds);
}
int CDeviceExtensionInterface::SetPowerBatteryTimeout(DWORD seconds) {
  return Call_or<IntOneArgument>(m_hModule, "SetPowerBatteryTimeout", 0, seconds);
}
int CDeviceExtensionInterface::GetPowerState() {
  return Call_or<IntNoArguments>(m_hModule, "GetPowerState", kNoPowerState);
}
int CDeviceExtensionInterface::GetPowerStatePercent() {
  // 255 lies outside 0 to 100, so it cannot be mistaken for a real percentage.
  return Call_or<IntNoArguments>(m_hModule, "GetPowerStatePercent", kNoPercent);
}
int CDeviceExtensionInterface::GetBatteryType() {
  return Call_or<IntNoArguments>(m_hModule, "GetBatteryType", kNoBatteryType);
}

int CDeviceExtensionInterface::ShowTaskbar(int state) {
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, LOGMOD_EXTENSION, "%s: nShowState %d",
             "CDeviceExtensionInterface::ShowTaskbar", state);
  auto show = reinterpret_cast<IntOneArgument>(Export("ShowTaskbar"));
  // The state is remembered only after the library has answered nonzero; otherwise both fields
  // below keep their values.
  if (!show || !show(static_cast<DWORD>(state))) return 0;
  // Stops IsTaskbarHidden and IsTaskbarRestricted from overwriting the state chosen here.
  m_bExplicitTaskbar = TRUE;
  m_nTaskbarState = state;
  return 1;
}

int CDeviceExtensionInterface::IsTaskbarHidden() {
  auto hidden = reinterpret_cast<IntNoArguments>(Export("IsTaskbarHidden"));
  if (!hidden) return 0;
  const bool answer = hidden() != 0;
  // Only an inferred state is adjusted. A "no" clears just the hidden state: a remembered 2
  // becomes 0, while a 1 from IsTaskbarRestricted is kept.
  if (!m_bExplicitTaskbar) {
    if (answer) m_nTaskbarState = kHidden;
    else if (m_nTaskbarState == kHidden) m_nTaskbarState = 0;
  }
  return answer ? 1 : 0;
}

int CDeviceExtensionInterface::IsTaskbarRestricted() {
  auto restricted = reinterpret_cast<IntNoArguments>(Export("IsTaskbarRestricted"));
  if (!restricted) return 0;
  const bool answer = restricted() != 0;
  // After a successful ShowTaskbar(2), a restricted taskbar still answers 1 here, but the
  // remembered state stays 2.
  if (!m_bExplicitTaskbar) {
    if (answer) m_nTaskbarState = kRestricted;
    else if (m_nTaskbarState == kRestricted) m_nTaskbarState = 0;
  }
  return answer ? 1 : 0;
}

void CDeviceExtensionInterface::CreateRegistryFile() {
  if (auto create = reinterpret_cast<VoidNoArguments>(Export("CreateRegistryFile"))) create();
}

// Looks for the export without calling it, so asking does not restart the device.
int CDeviceExtensionInterface::CanReboot() { return Export("RebootDevice") ? 1 : 0; }
int CDeviceExtensionInterface::RebootDevice(int kind) {
  return Call_or<IntOneArgument>(m_hModule, "RebootDevice", 0, static_cast<DWORD>(kind));
}
int CDeviceExtensionInterface::SuspendDevice(int value, int force) {
  using IntTwoArguments = int (*)(int, int);
  return Call_or<IntTwoArguments>(m_hModule, "SuspendDevice", 0, value, force);
}

int CDeviceExtensionInterface::GetDeviceKeyCount() {
  // -1 keeps a missing export apart from a library that counts 0 keys.
  return Call_or<IntNoArguments>(m_hModule, "GetDeviceKeyCount", -1);
}

const WCHAR* CDeviceExtensionInterface::GetKeyboardLayoutId() {
  // Call_or answers an int, which cannot carry a text pointer, so the export is looked up and
  // tested here directly.
  auto layout = reinterpret_cast<const WCHAR* (*)()>(Export("GetKeyboardLayoutId"));
  return layout ? layout() : nullptr;
}

void CNetworkExtensionInterface::Shutdown() {
  // A library without the export is simply left alone.
  if (auto shutdown = reinterpret_cast<VoidNoArguments>(Bound(m_hModule, "Shutdown"))) shutdown();
}
int CNetworkExtensionInterface::GetAdapterStatus(int adapter) {
  return Call_or<IntOneArgument>(m_hModule, "GetAdapterStatus", 0, static_cast<DWORD>(adapter));
}
DWORD CNetworkExtensionInterface::GetAdapterSignalQuality(int adapter) {
  // The -1 becomes 0xFFFFFFFF as a DWORD. Callers must compare it with that value, not test for a
  // negative number.
  return static_cast<DWORD>(Call_or<IntOneArgument>(m_hModule, "GetAdapterSignalQuality", -1,
                                                    static_cast<DWORD>(adapter)));
}

namespace {
// The printer library's exports as the client calls them; the leading 0 is
// the printer number, the other values are the caller's (always 0 here).
using PrinterValue = int (*)(int, int);
using PrinterTwoValues = int (*)(int, int, int);
using PrinterSend = int (*)(const BYTE*, DWORD);
using PrinterText = int (*)(char*, int);
}  // namespace

int CPrinterExtensionInterface::Connect() {
  // Of the three zeros, the first is the answer without the export, the second the printer number
  // and the third the value. Any nonzero answer becomes 1.
  return Call_or<PrinterValue>(m_hModule, "PRINTER_Connect", 0, 0, 0) ? 1 : 0;
}
int CPrinterExtensionInterface::IsConnected() {
  // One zero more than in Connect, because this export takes two values after the printer number.
  return Call_or<PrinterTwoValues>(m_hModule, "PRINTER_IsConnected", 0, 0, 0, 0) ? 1 : 0;
}
int CPrinterExtensionInterface::Disconnect() {
  // The library's answer is passed on unchanged here, not reduced to 1 or 0 as in Connect.
  return Call_or<IntNoArguments>(m_hModule, "PRINTER_Disconnect", 0);
}
int CPrinterExtensionInterface::SendWakeupString() {
  return Call_or<PrinterValue>(m_hModule, "PRINTER_SendWakeupString", 0, 0, 0) ? 1 : 0;
}
int CPrinterExtensionInterface::Send(const BYTE* bytes, DWORD length) {
  // PRINTER_Send takes no printer number: the bytes and their length directly follow the missing
  // answer.
  return Call_or<PrinterSend>(m_hModule, "PRINTER_Send", 0, bytes, length) ? 1 : 0;
}
int CPrinterExtensionInterface::Flush() {
  return Call_or<PrinterValue>(m_hModule, "PRINTER_Flush", 0, 0, 0) ? 1 : 0;
}
DWORD CPrinterExtensionInterface::GetGenericError() {
  // A 0 may come from the library or stand for a missing export; the caller cannot tell which.
  return static_cast<DWORD>(Call_or<PrinterTwoValues>(m_hModule, "PRINTER_GetGenericError", 0, 0, 0, 0));
}
DWORD CPrinterExtensionInterface::GetDeviceSpecificError() {
  return static_cast<DWORD>(
      Call_or<PrinterTwoValues>(m_hModule, "PRINTER_GetDeviceSpecificError", 0, 0, 0, 0));
}
int CPrinterExtensionInterface::GetDeviceSpecificErrorString(char* buffer, int length) {
  // Without the export the buffer is not touched, so a caller that shows it regardless of the
  // answer must clear it first.
  return Call_or<PrinterText>(m_hModule, "PRINTER_GetDeviceSpecificErrorString", 0, buffer, length);
}

void CShutdownExtensionInterface::Shutdown() {
  // The export's name comes from the object's m_pszShutdown, so one body serves libraries whose
  // shutdown exports are named differently.
  if (auto shutdown = reinterpret_cast<VoidNoArguments>(Bound(m_hModule, m_pszShutdown))) shutdown();
}

void CSslExtensionInterface::AddRandomEvent(const MSG* message) {
  using AddEvent = void (*)(const MSG*);
  // Without the export the message is dropped and the caller is not told.
  if (auto add = reinterpret_cast<AddEvent>(Bound(m_hModule, "SSL_AddRandomEvent"))) add(message);
}

void CSshExtensionInterface::AddRandomEvent(const MSG* message) {
  using AddEvent = void (*)(const MSG*);
  // Separate from the SSL call: an event meant for both libraries has to be handed to each.
  if (auto add = reinterpret_cast<AddEvent>(Bound(m_hModule, "SSH_AddRandomEvent"))) add(message);
}

// The factories return the common base type, and null when memory runs out. The object still needs
// its Initialize with a module before its exports can be found.
CTelnetExtensionInterface* Create_device_interface() { return new (std::nothrow) CDeviceExtensionInterface; }
CTelnetExtensionInterface* Create_scanner_interface() { return new (std::nothrow) CScannerExtensionInterface; }
CTelnetExtensionInterface* Create_network_interface() { return new (std::nothrow) CNetworkExtensionInterface; }
CTelnetExtensionInterface* Create_msr_interface() { return new (std::nothrow) CMsrExtensionInterface; }
CTelnetExtensionInterface* Create_printer_interface() { return new (std::nothrow) CPrinterExtensionInterface; }
CTelnetExtensionInterface* Create_rfid_interface() { return new (std::nothrow) CRfidExtensionInterface; }
CTelnetExtensionInterface* Create_ssl_interface() { return new (std::nothrow) CSslExtensionInterface; }
CTelnetExtensionInterface* Create_ssh_interface() { return new (std::nothrow) CSshExtensionInterface; }

// These let callers skip the null test on the global. Their 0 covers a missing extension, a
// missing export and a "no" from the library alike.
int Show_taskbar(int state) { return g_pDeviceExtension ? g_pDeviceExtension->ShowTaskbar(state) : 0; }
int Is_taskbar_hidden() { return g_pDeviceExtension ? g_pDeviceExtension->IsTaskbarHidden() : 0; }
int Is_taskbar_restricted() { return g_pDeviceExtension ? g_pDeviceExtension->IsTaskbarRestricted() : 0; }
