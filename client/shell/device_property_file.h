// The device-management agent's property file of name/value pairs, for
// callers that hold only a pointer (scripts, status screens, the session
// monitor).
#pragma once

#include "platform/windows.h"

class DevicePropertyFile {
 public:
  // A new, empty object; none without memory.
  static DevicePropertyFile* Create();
};

// Loads the file (the agent's registry location when the path is none or
// empty); negative on failure, E_INVALIDARG without an object.
HRESULT Load_device_property_file(DevicePropertyFile* file, const WCHAR* path, int create);
// The value of the first property of that name; none.
const WCHAR* Get_device_property(DevicePropertyFile* file, const WCHAR* name);
// Destroys the object; E_INVALIDARG without one.
HRESULT Release_device_property_file(DevicePropertyFile* file);
