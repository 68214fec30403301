// The integrated printer through the printer extension library.
#include <new>

#include "client/peripherals/extension_interfaces.h"
#include "client/runtime/startup_state.h"

CPrinterExtensionInterface* g_pPrinterExtension = nullptr;

BOOL CPrinterExtensionInterface::Initialize(HMODULE module, BOOL ownsModule) {
  if (!CTelnetExtensionInterface::Initialize(module, ownsModule)) return FALSE;
  // These eight exports must all be present. The single & keeps looking up the rest after one is
  // missing.
  const bool required = BindExport("PRINTER_Initialize", m_pfnInitialize) &
                        BindExport("PRINTER_Shutdown", m_pfnShutdown) &
                        BindExport("PRINTER_Connect", m_pfnConnect) &
                        BindExport("PRINTER_IsConnected", m_pfnIsConnected) &
                        BindExport("PRINTER_Disconnect", m_pfnDisconnect) &
                        BindExport("PRINTER_Send", m_pfnSend) &
                        BindExport("PRINTER_SendWakeupString", m_pfnSendWakeupString) &
                        BindExport("PRINTER_Flush", m_pfnFlush);
  if (!required) return FALSE;
  // The error queries are optional; without them the methods below answer 0.
  BindExport("PRINTER_GetGenericError", m_pfnGetGenericError);
  BindExport("PRINTER_GetDeviceSpecificError", m_pfnGetDeviceSpecificError);
  BindExport("PRINTER_GetDeviceSpecificErrorString", m_pfnGetDeviceSpecificErrorString);
  // The binding succeeds whatever the library answers here. The answer is kept because Shutdown
  // calls the library only when it is nonzero.
  m_nInitialised = m_pfnInitialize(Get_terminal_window(), 0);
  return TRUE;
}

// Any nonzero answer of the library becomes 1, and a missing export counts as 0. The other calls
// that end in "? 1 : 0" follow the same rule.
int CPrinterExtensionInterface::Connect(int value) { return m_pfnConnect && m_pfnConnect(0, value) ? 1 : 0; }
int CPrinterExtensionInterface::IsConnected(int a, int b) {
  return m_pfnIsConnected && m_pfnIsConnected(0, a, b) ? 1 : 0;
}
// Passes the library's own answer on instead of reducing it to 0 or 1.
int CPrinterExtensionInterface::Disconnect() { return m_pfnDisconnect ? m_pfnDisconnect() : 0; }
int CPrinterExtensionInterface::SendWakeupString(int value) {
  return m_pfnSendWakeupString && m_pfnSendWakeupString(0, value) ? 1 : 0;
}
int CPrinterExtensionInterface::Send(const BYTE* bytes, DWORD length) {
  return m_pfnSend && m_pfnSend(bytes, length) ? 1 : 0;
}
int CPrinterExtensionInterface::Flush(int value) { return m_pfnFlush && m_pfnFlush(0, value) ? 1 : 0; }
DWORD CPrinterExtensionInterface::GetGenericError(int a, int b) {
  // A 0 can mean either that the library reported 0 or that it lacks the export.
  return m_pfnGetGenericError ? static_cast<DWORD>(m_pfnGetGenericError(0, a, b)) : 0;
}
DWORD CPrinterExtensionInterface::GetDeviceSpecificError(int a, int b) {
  return m_pfnGetDeviceSpecificError ? static_cast<DWORD>(m_pfnGetDeviceSpecificError(0, a, b)) : 0;
}
int CPrinterExtensionInterface::GetDeviceSpecificErrorString(char* buffer, int length) {
  // The library is not handed a null or empty buffer; on this path the buffer stays untouched, so
  // the caller must not read it after a 0.
  if (!m_pfnGetDeviceSpecificErrorString || !buffer || length <= 0) return 0;
  return m_pfnGetDeviceSpecificErrorString(buffer, length);
}

void CPrinterExtensionInterface::Shutdown() {
  // Makes a second call do nothing, since the flag is cleared below.
  if (!m_nInitialised) return;
  if (m_pfnShutdown) m_pfnShutdown();
  m_nInitialised = 0;
}

CTelnetExtensionInterface* Create_printer_interface() { return new (std::nothrow) CPrinterExtensionInterface; }
