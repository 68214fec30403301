// Until the device property file is read, no property can be found.
#include "client/shell/device_property_file.h"

#include <new>

#include "client/shell/standin_notice.h"

namespace {
// One flag for the whole process, so the notice does not come again for each object.
bool g_warned = false;
}  // namespace

// The caller owns the object until Release_device_property_file deletes it. Without memory the
// result is null, which loading and releasing answer with E_INVALIDARG.
DevicePropertyFile* DevicePropertyFile::Create() { return new (std::nothrow) DevicePropertyFile; }

HRESULT Load_device_property_file(DevicePropertyFile* file, const WCHAR* path, int create) {
  if (!file) return E_INVALIDARG;
  Warn_not_available_once(&g_warned, LOGMOD_SHELL, "The device property file");
  return E_FAIL;
}

const WCHAR* Get_device_property(DevicePropertyFile* file, const WCHAR* name) { return nullptr; }

HRESULT Release_device_property_file(DevicePropertyFile* file) {
  if (!file) return E_INVALIDARG;
  delete file;
  return 0;
}
