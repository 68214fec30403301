// The device's connection libraries, which a device may lack: the
// Connection Manager and the cellular line ("CellCore.DLL") and the
// telephony line functions ("CoreDLL.DLL"). Each function is called through
// a wrapper of the same name that loads its library on first use (one
// handle per library), looks the function up once, and answers a fixed
// failure value when the library or the function is missing.
#pragma once

#include <mutex>

#include "platform/devices/connection_manager.h"
#include "platform/windows.h"

// What the Connection Manager wrappers answer without the function.
constexpr HRESULT kConnMgrMissing = E_FAIL;
// What the line wrappers answer without the function.
constexpr LONG kLineMissing = LINEERR_OPERATIONUNAVAIL;

// One library bound by name: its handle and the functions looked up so far.
class CDeviceLibraryBinding {
 public:
  static constexpr int kSlots = 10;
  explicit constexpr CDeviceLibraryBinding(const WCHAR* name) : m_pszName(name) {}
  ~CDeviceLibraryBinding() { Unload(); }
  CDeviceLibraryBinding(const CDeviceLibraryBinding&) = delete;
  CDeviceLibraryBinding& operator=(const CDeviceLibraryBinding&) = delete;

  // The function in `slot` (the caller's numbering), looked up by `name`
  // the first time after the library loaded; null when either is missing.
  FARPROC Function(int slot, const char* name);
  // Frees the library and forgets every function.
  void Unload();

 private:
  const WCHAR* m_pszName;
  std::mutex m_lock;
  HMODULE m_hModule = nullptr;
  FARPROC m_apfnFunctions[kSlots] = {};
  bool m_abLookedUp[kSlots] = {};
};

// The Internet destination, copied into a process-wide identifier.
extern GUID g_guidDestNetInternet;

// The Connection Manager binding (CellCore) and the TAPI binding (CoreDLL)
// are static objects of the shell, which hands them to the wrappers through
// the services table; these free their libraries.
void Connmgr_unload();
void Tapi_unload();

// "CellCore.DLL": a null handle (ready event) or E_FAIL without the function.
HANDLE ConnMgrApiReadyEvent();
HRESULT ConnMgrEnumDestinations(int index, CONNMGR_DESTINATION_INFO* info);
HRESULT ConnMgrEstablishConnectionSync(CONNMGR_CONNECTIONINFO* info, HANDLE* connection, DWORD timeoutMs,
                                       DWORD* status);
HRESULT ConnMgrReleaseConnection(HANDLE connection, LONG cache);
HRESULT ConnMgrMapConRef(ConnMgrConRefTypeEnum type, LPCWSTR reference, GUID* destination);
HRESULT ConnMgrQueryDetailedStatus(CONNMGR_CONNECTION_DETAILED_STATUS* buffer, DWORD* size);
// "CellCore.DLL": 0x80000049 without the function.
LONG lineRegister(HLINE line, DWORD mode, LPCWSTR operatorName, DWORD format);
LONG lineUnregister(HLINE line);
LONG lineGetEquipmentState(HLINE line, DWORD* equipment, DWORD* radio);
LONG lineSetEquipmentState(HLINE line, DWORD state);
// "CoreDLL.DLL": 0x80000049 without the function.
LONG lineInitializeEx(HLINEAPP* app, HINSTANCE instance, LINECALLBACK callback, LPCWSTR appName,
                      DWORD* deviceCount, DWORD* apiVersion, LINEINITIALIZEEXPARAMS* params);
LONG lineShutdown(HLINEAPP app);
LONG lineOpen(HLINEAPP app, DWORD device, HLINE* line, DWORD apiVersion, DWORD extVersion,
              DWORD_PTR callbackInstance, DWORD privileges, DWORD mediaModes, const void* callParams);
LONG lineClose(HLINE line);
LONG lineGetDevCaps(HLINEAPP app, DWORD device, DWORD apiVersion, DWORD extVersion, LINEDEVCAPS* caps);
LONG lineNegotiateAPIVersion(HLINEAPP app, DWORD device, DWORD lowVersion, DWORD highVersion,
                             DWORD* apiVersion, LINEEXTENSIONID* extension);
