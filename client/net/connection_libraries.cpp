// The wrappers of the device's connection libraries.
#include "client/net/connection_libraries.h"

#include "client/net/net_services.h"

// Constant-initialised, so it holds before any static object is built.
GUID g_guidDestNetInternet = IID_DestNetInternet;

namespace {

// Slots of the two bindings, one per function.
enum ConnMgrSlot {
  // These ten values fill all kSlots entries of a binding. Another function needs a larger kSlots,
  // or Function answers null for it.
  kApiReadyEvent,
  kEnumDestinations,
  kEstablishConnectionSync,
  kReleaseConnection,
  kMapConRef,
  kQueryDetailedStatus,
  kLineRegister,
  kLineUnregister,
  kLineGetEquipmentState,
  kLineSetEquipmentState,
};
// Numbered from 0 again, so a slot has meaning only together with its own binding: slot 2 is
// kLineOpen here and kEstablishConnectionSync above.
enum TapiSlot { kLineInitializeEx, kLineShutdown, kLineOpen, kLineClose, kLineGetDevCaps, kLineNegotiateAPIVersion };

// Without a binding in the services table the answer is null, which the wrappers treat like a
// missing library.
FARPROC Bound_function(CDeviceLibraryBinding* binding, int slot, const char* name) {
  return binding ? binding->Function(slot, name) : nullptr;
}

// The cast is unchecked: F must match the signature and calling convention of the function called
// name.
template <class F>
F ConnMgrFunction(ConnMgrSlot slot, const char* name) {
  return reinterpret_cast<F>(Bound_function(Net_services().shell.conn_mgr_binding(), slot, name));
}

// Same lookup through the telephony binding; a slot of the other enum does not compile here.
template <class F>
F TapiFunction(TapiSlot slot, const char* name) {
  return reinterpret_cast<F>(Bound_function(Net_services().shell.tapi_binding(), slot, name));
}

}  // namespace

FARPROC CDeviceLibraryBinding::Function(int slot, const char* name) {
  // Needs no lock, as it touches no shared state.
  if (slot < 0 || slot >= kSlots) return nullptr;
  // Held over both load and lookup, so two threads making the first call cannot each load the
  // library and leave one reference unreleased.
  std::lock_guard<std::mutex> hold(m_lock);
  // A failed load is not remembered: the handle stays null and the next call tries again.
  if (!m_hModule) m_hModule = LoadLibraryW(m_pszName);
  if (!m_hModule) return nullptr;
  // The flag tells "not looked up yet" from "looked up and missing", which are both a null
  // pointer. A missing function is thus searched for once per load. The name counts only at that
  // first lookup, so a slot must keep the same name.
  if (!m_abLookedUp[slot]) {
    m_apfnFunctions[slot] = GetProcAddress(m_hModule, name);
    m_abLookedUp[slot] = true;
  }
  // The caller uses the pointer after the lock is released, so no call may still be running when
  // Unload frees the library.
  return m_apfnFunctions[slot];
}

// Pointers and flags are cleared with the handle; otherwise Function would hand out addresses
// inside a freed library. A later call loads it afresh, and a second Unload finds nothing to free.
void CDeviceLibraryBinding::Unload() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_hModule) FreeLibrary(m_hModule);
  m_hModule = nullptr;
  for (int i = 0; i < kSlots; ++i) {
    m_apfnFunctions[i] = nullptr;
    m_abLookedUp[i] = false;
  }
}

// The four cellular line wrappers share this binding, so their functions are dropped as well.
void Connmgr_unload() {
  if (CDeviceLibraryBinding* binding = Net_services().shell.conn_mgr_binding()) binding->Unload();
}

void Tapi_unload() {
  if (CDeviceLibraryBinding* binding = Net_services().shell.tapi_binding()) binding->Unload();
}

// A null result can mean a missing function or a null from the function itself.
HANDLE ConnMgrApiReadyEvent() {
  auto f = ConnMgrFunction<ConnMgrApiReadyEventFunction>(kApiReadyEvent, "ConnMgrApiReadyEvent");
  return f ? f() : nullptr;
}

HRESULT ConnMgrEnumDestinations(int index, CONNMGR_DESTINATION_INFO* info) {
  auto f = ConnMgrFunction<ConnMgrEnumDestinationsFunction>(kEnumDestinations, "ConnMgrEnumDestinations");
  return f ? f(index, info) : kConnMgrMissing;
}

// When the function is missing, neither connection nor status is written, so test the result
// before using them.
HRESULT ConnMgrEstablishConnectionSync(CONNMGR_CONNECTIONINFO* info, HANDLE* connection, DWORD timeoutMs,
                                       DWORD* status) {
  auto f = ConnMgrFunction<ConnMgrEstablishConnectionSyncFunction>(kEstablishConnectionSync,
                                                                   "ConnMgrEstablishConnectionSync");
  return f ? f(info, connection, timeoutMs, status) : kConnMgrMissing;
}

HRESULT ConnMgrReleaseConnection(HANDLE connection, LONG cache) {
  auto f = ConnMgrFunction<ConnMgrReleaseConnectionFunction>(kReleaseConnection, "ConnMgrReleaseConnection");
  return f ? f(connection, cache) : kConnMgrMissing;
}

HRESULT ConnMgrMapConRef(ConnMgrConRefTypeEnum type, LPCWSTR reference, GUID* destination) {
  auto f = ConnMgrFunction<ConnMgrMapConRefFunction>(kMapConRef, "ConnMgrMapConRef");
  return f ? f(type, reference, destination) : kConnMgrMissing;
}

HRESULT ConnMgrQueryDetailedStatus(CONNMGR_CONNECTION_DETAILED_STATUS* buffer, DWORD* size) {
  auto f = ConnMgrFunction<ConnMgrQueryDetailedStatusFunction>(kQueryDetailedStatus, "ConnMgrQueryDetailedStatus");
  return f ? f(buffer, size) : kConnMgrMissing;
}

// This and the next three wrappers use the Connection Manager binding, although they take the same
// line handle type that lineOpen fills from the telephony binding.
LONG lineRegister(HLINE line, DWORD mode, LPCWSTR operatorName, DWORD format) {
  auto f = ConnMgrFunction<lineRegisterFunction>(kLineRegister, "lineRegister");
  return f ? f(line, mode, operatorName, format) : kLineMissing;
}

LONG lineUnregister(HLINE line) {
  auto f = ConnMgrFunction<lineUnregisterFunction>(kLineUnregister, "lineUnregister");
  return f ? f(line) : kLineMissing;
}

// Without the function, equipment and radio keep what the caller put there.
LONG lineGetEquipmentState(HLINE line, DWORD* equipment, DWORD* radio) {
  auto f = ConnMgrFunction<lineGetEquipmentStateFunction>(kLineGetEquipmentState, "lineGetEquipmentState");
  return f ? f(line, equipment, radio) : kLineMissing;
}

LONG lineSetEquipmentState(HLINE line, DWORD state) {
  auto f = ConnMgrFunction<lineSetEquipmentStateFunction>(kLineSetEquipmentState, "lineSetEquipmentState");
  return f ? f(line, state) : kLineMissing;
}

// The telephony calls start here: the application handle it fills is what lineNegotiateAPIVersion,
// lineGetDevCaps and lineOpen take, and lineShutdown ends its use.
LONG lineInitializeEx(HLINEAPP* app, HINSTANCE instance, LINECALLBACK callback, LPCWSTR appName,
                      DWORD* deviceCount, DWORD* apiVersion, LINEINITIALIZEEXPARAMS* params) {
  auto f = TapiFunction<lineInitializeExFunction>(kLineInitializeEx, "lineInitializeEx");
  return f ? f(app, instance, callback, appName, deviceCount, apiVersion, params) : kLineMissing;
}

LONG lineShutdown(HLINEAPP app) {
  auto f = TapiFunction<lineShutdownFunction>(kLineShutdown, "lineShutdown");
  return f ? f(app) : kLineMissing;
}

LONG lineOpen(HLINEAPP app, DWORD device, HLINE* line, DWORD apiVersion, DWORD extVersion,
              DWORD_PTR callbackInstance, DWORD privileges, DWORD mediaModes, const void* callParams) {
  auto f = TapiFunction<lineOpenFunction>(kLineOpen, "lineOpen");
  return f ? f(app, device, line, apiVersion, extVersion, callbackInstance, privileges, mediaModes, callParams)
           : kLineMissing;
}

LONG lineClose(HLINE line) {
  auto f = TapiFunction<lineCloseFunction>(kLineClose, "lineClose");
  return f ? f(line) : kLineMissing;
}

// TAPI expects the caller to set dwTotalSize in caps beforehand.
LONG lineGetDevCaps(HLINEAPP app, DWORD device, DWORD apiVersion, DWORD extVersion, LINEDEVCAPS* caps) {
  auto f = TapiFunction<lineGetDevCapsFunction>(kLineGetDevCaps, "lineGetDevCaps");
  return f ? f(app, device, apiVersion, extVersion, caps) : kLineMissing;
}

// The version it yields is the one to pass to lineOpen and lineGetDevCaps.
LONG lineNegotiateAPIVersion(HLINEAPP app, DWORD device, DWORD lowVersion, DWORD highVersion,
                             DWORD* apiVersion, LINEEXTENSIONID* extension) {
  auto f = TapiFunction<lineNegotiateAPIVersionFunction>(kLineNegotiateAPIVersion, "lineNegotiateAPIVersion");
  return f ? f(app, device, lowVersion, highVersion, apiVersion, extension) : kLineMissing;
}
