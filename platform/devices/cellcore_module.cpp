// CellCore.so: the cellular library that programs bind by name as
// "CellCore.dll". It exports the Connection Manager's functions and the
// cellular line's equipment state and registration under their plain
// names, forwarding to the platform.
#include "platform/devices/connection_manager.h"

// C linkage keeps each name unmangled, so a lookup by plain name finds it; default visibility
// keeps it exported even in a build that hides symbols by default.
#define CELLCORE_EXPORT extern "C" __attribute__((visibility("default")))

// The qualification matters in each of these wrappers: an unqualified call would find the wrapper
// itself and recurse without end.
CELLCORE_EXPORT HANDLE ConnMgrApiReadyEvent() { return qx::devices::ConnMgrApiReadyEvent(); }

CELLCORE_EXPORT HRESULT ConnMgrEnumDestinations(int index, CONNMGR_DESTINATION_INFO* info) {
  return qx::devices::ConnMgrEnumDestinations(index, info);
}

CELLCORE_EXPORT HRESULT ConnMgrEstablishConnectionSync(CONNMGR_CONNECTIONINFO* info, HANDLE* connection,
                                                       DWORD timeoutMs, DWORD* status) {
  return qx::devices::ConnMgrEstablishConnectionSync(info, connection, timeoutMs, status);
}

CELLCORE_EXPORT HRESULT ConnMgrReleaseConnection(HANDLE connection, LONG cache) {
  return qx::devices::ConnMgrReleaseConnection(connection, cache);
}

// Binding by name checks no types, so a change to a signature here must be matched in the function
// types of connection_manager.h that callers cast to.
CELLCORE_EXPORT HRESULT ConnMgrMapConRef(ConnMgrConRefTypeEnum type, LPCWSTR reference, GUID* destination) {
  return qx::devices::ConnMgrMapConRef(type, reference, destination);
}

CELLCORE_EXPORT HRESULT ConnMgrQueryDetailedStatus(CONNMGR_CONNECTION_DETAILED_STATUS* buffer, DWORD* size) {
  return qx::devices::ConnMgrQueryDetailedStatus(buffer, size);
}

// The line functions answer 0 or a negative LINEERR value, not an HRESULT.
CELLCORE_EXPORT LONG lineRegister(HLINE line, DWORD mode, LPCWSTR operatorName, DWORD format) {
  return qx::devices::lineRegister(line, mode, operatorName, format);
}

CELLCORE_EXPORT LONG lineUnregister(HLINE line) { return qx::devices::lineUnregister(line); }

CELLCORE_EXPORT LONG lineGetEquipmentState(HLINE line, DWORD* equipment, DWORD* radio) {
  return qx::devices::lineGetEquipmentState(line, equipment, radio);
}

CELLCORE_EXPORT LONG lineSetEquipmentState(HLINE line, DWORD state) {
  return qx::devices::lineSetEquipmentState(line, state);
}
