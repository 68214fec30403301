// Device services: the service manager's calls over a model of the
// services that run, by device name ("ABC1:"). No host service is ever
// started. See README.md (Services).
#pragma once

#include <string>
#include <vector>

#include "platform/core/wintypes.h"

#ifndef ERROR_DEV_NOT_EXIST
#define ERROR_DEV_NOT_EXIST 55L
#endif
#ifndef ERROR_SERVICE_ALREADY_RUNNING
#define ERROR_SERVICE_ALREADY_RUNNING 1056L
#endif

namespace qx::devices {

// The running service whose device name is `prefix` ("ABC1:", any case);
// INVALID_HANDLE_VALUE with ERROR_DEV_NOT_EXIST when none runs. The DLL
// name, when asked for, is the service's `Dll` value (empty without one),
// within `*dllChars` characters.
HANDLE GetServiceHandle(LPWSTR prefix, LPWSTR dllName, DWORD* dllChars);
// Starts the service registered under HKEY_LOCAL_MACHINE\Services\<key>:
// its device name is the `Prefix` value, the `Index` value in decimal
// and ':'. NULL with the last error for a key without them
// (ERROR_FILE_NOT_FOUND), a device name that runs already
// (ERROR_SERVICE_ALREADY_RUNNING) or a refusal the test control set.
HANDLE ActivateService(LPCWSTR key, DWORD clientInfo);
// Stops the running service; FALSE with ERROR_INVALID_HANDLE for a handle
// that is not one, or the error the test control set.
BOOL DeregisterService(HANDLE service);

// Test controls.
struct RunningService {
  std::u16string deviceName;
  std::u16string key;  // empty for one a test said runs
};
// Marks a device name as running (as if started before the program).
void RunService(const std::u16string& deviceName);
// The next activations of `key` fail with `error` (0 ends it).
void RefuseServiceActivation(const std::u16string& key, DWORD error);
// Deregistering `deviceName` fails with `error` (0 ends it).
void RefuseServiceRemoval(const std::u16string& deviceName, DWORD error);
std::vector<RunningService> RunningServices();
void ResetServices();

}  // namespace qx::devices
